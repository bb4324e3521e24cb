// The register map: one entry per identifier, one place per register byte.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "protocol/Device.h"
#include "protocol/RegisterMap.h"

namespace {

// Identifiers must rise strictly, which rules out repeats. Each entry points at exactly one of a
// word, a byte or a text field, and looking up its identifier returns that same entry. 0x10 and
// 0x71 have no entry.
TEST(RegisterMap, EachIdentifierOnceWithOneField) {
    int previous = -1;
    for (const TRegisterField& f : RegisterMap()) {
        SCOPED_TRACE(int(f.Id));
        EXPECT_GT(int(f.Id), previous);  // ascending, no repeats
        previous = f.Id;
        EXPECT_EQ((f.Word != nullptr) + (f.Byte != nullptr) + (f.Text != nullptr), 1);
        EXPECT_EQ(RegisterFieldOfId(f.Id), &f);
    }
    EXPECT_EQ(RegisterFieldOfId(0x10), nullptr);
    EXPECT_EQ(RegisterFieldOfId(0x71), nullptr);
}

// A word claims both halves of its register and a flag bit claims its bit in the flags register,
// so any overlap fails an insert. Every block field must lie inside the level 6 block.
TEST(RegisterMap, NoTwoFieldsShareARegisterByteOrFlag) {
    std::set<std::pair<int, int>> taken;  // (register, 0 high / 1 low / 2 + bit of the flags)
    for (const TRegisterField& f : RegisterMap()) {
        SCOPED_TRACE(int(f.Id));
        switch (f.Part) {
            case TRegisterPart::Word:
                EXPECT_TRUE(taken.insert({f.Register, 0}).second);
                EXPECT_TRUE(taken.insert({f.Register, 1}).second);
                break;
            case TRegisterPart::HighByte: EXPECT_TRUE(taken.insert({f.Register, 0}).second); break;
            case TRegisterPart::LowByte: EXPECT_TRUE(taken.insert({f.Register, 1}).second); break;
            case TRegisterPart::FlagBit:
                EXPECT_TRUE(taken.insert({kModbusFlagsRegister, 2 + f.Register}).second);
                break;
            case TRegisterPart::None: break;
        }
        if (f.Part != TRegisterPart::None && f.Part != TRegisterPart::FlagBit) {
            EXPECT_GE(f.Register, kModbusBlockStart);
            EXPECT_LT(f.Register, kModbusBlockStart + ModbusBlockRegisterCount(6));
        }
    }
}

TEST(RegisterMap, StoresAndReadsBackEachKindOfField) {
    TProtocolContext ctx;
    TDevice d(ctx, "01");
    const uint8_t block[] = {0x12, 0x34};  // register 0x0010
    // Two bytes at offset 0 form register 0x0010, stored big-endian as 0x1234 in identifier 0x01.
    ASSERT_TRUE(StoreFromModbusBlock(d, *RegisterFieldOfId(0x01), block, 2, 0));
    EXPECT_EQ(IdentifierValue(d, 0x01), 0x1234u);
    EXPECT_FALSE(StoreFromModbusBlock(d, *RegisterFieldOfId(0x01), block, 1, 0));  // too short
    EXPECT_FALSE(StoreFromModbusBlock(d, *RegisterFieldOfId(0x20), block, 2, 6));  // not carried

    StoreAsciiValue(d, *RegisterFieldOfId(0x60), "ab");  // text fields keep the digits as sent
    EXPECT_EQ(d.KT7_MAC_1, "ab");
    EXPECT_EQ(FieldText(d, *RegisterFieldOfId(0x60)), "ab");
    // A byte field parses its text as hex, so "7F" stores 0x7F.
    StoreAsciiValue(d, *RegisterFieldOfId(0x06), "7F");
    EXPECT_EQ(d.PeriodLo, 0x7F);

    // 0x08 is bit 3, which sets AutoStream at level 6. At level 5 the store is refused and the
    // earlier value stays.
    EXPECT_TRUE(StoreFromModbusFlags(d, *RegisterFieldOfId(0x70), 0x08, 6));
    EXPECT_EQ(d.AutoStream, 1);
    EXPECT_FALSE(StoreFromModbusFlags(d, *RegisterFieldOfId(0x70), 0x00, 5));  // level 6 on
    EXPECT_EQ(d.AutoStream, 1);
}

}  // namespace
