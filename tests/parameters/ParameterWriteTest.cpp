// What a parameter write sends: the ASCII commands in order at every level,
// the Modbus flags value and register block, and the value rules.

#include <gtest/gtest.h>

#include "tests/support/SampleParameters.h"
#include "parameters/ParameterWrite.h"
#include "protocol/Device.h"
#include "text/NumberText.h"

namespace {

// Tests BuildWritePlan on SampleForm(): the ordered ASCII (id, value) commands at firmware levels
// 0 to 6, the After actions on the address and baud-rate commands, the cell-to-hex value rules,
// the Modbus flags value and register block, and the refusal of unsendable values with
// TConversionError. Each Expected row pairs an id with its hex value and the first level that
// sends it. The level test filters kSampleWrite by that level, keeping table order. Pairs and
// BlockBytes turn a plan and kSampleBlock into forms that compare directly.
struct Expected {
    uint8_t id;
    const char* value;
    int fromLevel;
};

// The write of SampleForm(), in order; 1F carries the latching box ("01") below
// level 4 and the latching mode 7 from level 4.
const Expected kSampleWrite[] = {
    {0x01, "0A", 0}, {0x02, "01", 0}, {0x03, "01", 0}, {0x06, "39", 0}, {0x07, "30", 0},
    {0x08, "07", 0}, {0x09, "01", 0}, {0x0A, "02", 0}, {0x0C, "10", 0}, {0x0B, "01", 0},
    {0x0D, "05", 0}, {0x0E, "01", 3}, {0x11, "40", 0}, {0x12, "9C", 0}, {0x13, "D2", 0},
    {0x14, "04", 0}, {0x15, "21", 0}, {0x16, "02", 0}, {0x17, "01", 0}, {0x18, "04", 0},
    {0x19, "03", 0}, {0x1A, "06", 0}, {0x1B, "05", 0}, {0x1C, "08", 0}, {0x1D, "07", 0},
    {0x1E, "01", 1}, {0x1F, "??", 1}, {0x20, "2C", 2}, {0x21, "01", 2}, {0x22, "01", 2},
    {0x23, "E8", 4}, {0x24, "03", 4}, {0x25, "D0", 4}, {0x26, "07", 4},
    {0x50, "C0", 5}, {0x51, "A8", 5}, {0x52, "01", 5}, {0x53, "0A", 5},
    {0x54, "C0", 5}, {0x55, "A8", 5}, {0x56, "01", 5}, {0x57, "01", 5},
    {0x58, "FF", 5}, {0x59, "FF", 5}, {0x5A, "FF", 5}, {0x5B, "00", 5},
    {0x5C, "0A", 5}, {0x5D, "00", 5}, {0x5E, "00", 5}, {0x5F, "C8", 5},
    {0x60, "01", 5}, {0x61, "23", 5}, {0x62, "45", 5}, {0x63, "67", 5}, {0x64, "89", 5}, {0x65, "AB", 5},
    {0x66, "0C", 5}, {0x67, "0D", 5}, {0x68, "0E", 5}, {0x69, "0F", 5}, {0x6A, "A0", 5}, {0x6B, "B1", 5},
    {0x6C, "01", 5}, {0x6D, "F6", 5}, {0x6E, "12", 5}, {0x6F, "34", 5}, {0x70, "01", 5},
    {0x05, "02", 0},
};

// The level-6 register block of SampleForm(), from register 0x10.
const uint16_t kSampleBlock[38] = {
    0x000A, 0x0000, 0x0002, 0x3039, 0x0007, 0x0201, 0x0001, 0x0010, 0x0005, 0x9C40,
    0x04D2, 0x0021, 0x0102, 0x0304, 0x0506, 0x0708, 0x012C, 0x0001, 0x0007, 0x0001,
    0x03E8, 0x07D0, 0xC0A8, 0x010A, 0xC0A8, 0x0101, 0xFFFF, 0xFF00, 0x0A00, 0x00C8,
    0x0123, 0x4567, 0x89AB, 0x0C0D, 0x0E0F, 0xA0B1, 0x01F6, 0x1234,
};

// Drops each command's After action so two plans compare only by id and value, in send order.
std::vector<std::pair<uint8_t, std::string>> Pairs(const TWritePlan& plan) {
    std::vector<std::pair<uint8_t, std::string>> out;
    for (const auto& s : plan.Ascii) out.emplace_back(s.Id, s.Value);
    return out;
}

// Each register goes high byte first, so 0x9C40 becomes 0x9C then 0x40; registers counts from the
// start of kSampleBlock, so 22 yields the first 44 bytes.
std::string BlockBytes(int registers) {
    std::string b;
    for (int i = 0; i < registers; ++i) {
        b += char(kSampleBlock[i] >> 8);
        b += char(kSampleBlock[i] & 0xFF);
    }
    return b;
}

TEST(ParameterWrite, AsciiSequenceAtEveryLevel) {
    // The counts follow from the table: 25 rows from level 0, then +2 at 1 (1E, 1F), +3 at 2, +1
    // at 3 (0E), +4 at 4, +33 at 5 (0x50 to 0x70) and nothing new at 6.
    const int counts[] = {25, 27, 30, 31, 35, 68, 68};
    for (int level = 0; level <= 6; ++level) {
        SCOPED_TRACE(level);
        std::vector<std::pair<uint8_t, std::string>> expected;
        for (const Expected& e : kSampleWrite) {
            if (level < e.fromLevel) continue;
            std::string value = e.value;
            // For 0x1F the level, not the row, decides what is compared.
            if (e.id == 0x1F) value = level >= 4 ? "07" : "01";
            expected.emplace_back(e.id, value);
        }
        // The '.' argument is the decimal separator used when reading the cells; ValueRules also
        // passes ','.
        const TWritePlan plan = BuildWritePlan(SampleForm(), level, '.');
        EXPECT_EQ(Pairs(plan), expected);
        EXPECT_EQ(int(plan.Ascii.size()), counts[level]);
    }
}

TEST(ParameterWrite, AddressFirstBaudRateLastWithTheirFollowUps) {
    TParamFormState form = SampleForm();
    // "012" must parse as decimal 12, giving the text "12" and the hex "0C".
    form.Cells[0] = "012";
    form.Cells[3] = "9600 baud";
    const TWritePlan plan = BuildWritePlan(form, 0, '.');
    EXPECT_EQ(plan.NewAddress, 12);
    EXPECT_EQ(plan.NewAddressText, "12");
    EXPECT_EQ(plan.NewAddressHex, "0C");
    EXPECT_EQ(plan.BaudRate, 9600);
    ASSERT_EQ(plan.Ascii.size(), 25u);
    EXPECT_EQ(plan.Ascii[0].Id, 0x01);
    EXPECT_EQ(plan.Ascii[0].Value, "0C");
    EXPECT_EQ(plan.Ascii[0].After, TAfterSend::RetargetAddress);
    EXPECT_EQ(plan.Ascii[1].After, TAfterSend::ConfirmAddress);
    EXPECT_EQ(plan.Ascii.back().Id, 0x05);
    EXPECT_EQ(plan.Ascii.back().Value, "01");
    EXPECT_EQ(plan.Ascii.back().After, TAfterSend::FollowBaudRate);
    // Only the first, second and last commands carry a follow-up; everything between must be None.
    for (size_t i = 2; i + 1 < plan.Ascii.size(); ++i) EXPECT_EQ(plan.Ascii[i].After, TAfterSend::None);
}

// Row 4 is a tenths value sent as two bytes, low byte to 0x06 and high byte to 0x07: "0.1" gives 1
// (01, 00), "6553.5" gives 65535 (FF, FF) and "12,3" with ',' gives 123 (0x7B). Text matching is
// exact, so "on" and "averaging" still map to 00.
TEST(ParameterWrite, ValueRules) {
    struct Case {
        int row;
        const char* text;
        char separator;
        uint8_t id;
        const char* value;
    };
    const Case cases[] = {
        {4, "0.1", '.', 0x06, "01"},       {4, "0.1", '.', 0x07, "00"},
        {4, "6553.5", '.', 0x06, "FF"},    {4, "6553.5", '.', 0x07, "FF"},
        {4, "0,5", '.', 0x06, "05"},       {4, "12,3", ',', 0x06, "7B"},
        {4, "0.29", '.', 0x06, "02"},      // truncated, not rounded
        {3, "115200", '.', 0x05, "05"},    {3, "921600 baud", '.', 0x05, "08"},
        {14, "averaging over n values", '.', 0x0B, "00"},
        {14, "averaging", '.', 0x0B, "00"}, {14, "median filtering", '.', 0x0B, "01"},
        {1, "Off", '.', 0x02, "00"},       {1, "on", '.', 0x02, "00"},
        {2, "disabled", '.', 0x03, "00"},  {18, "in its pure form", '.', 0x0E, "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " row " + std::to_string(c.row));
        TParamFormState form = SampleForm();
        form.Cells[size_t(c.row)] = c.text;
        // Level 6 is used so that every id in the cases is part of the write.
        const TWritePlan plan = BuildWritePlan(form, 6, c.separator);
        bool found = false;
        for (const auto& s : plan.Ascii)
            if (s.Id == c.id) {
                EXPECT_EQ(s.Value, c.value);
                found = true;
            }
        // A missing id would otherwise pass silently, because the value check only runs when the
        // id is found.
        EXPECT_TRUE(found);
    }
}

TEST(ParameterWrite, ControlsWithoutSelectionWriteZero) {
    TParamFormState form = SampleForm();
    // A value of -1 means no selection, and each such control must write 00.
    form.FirstDiscreteOutput = -1;
    form.SecondDiscreteOutput = 2;
    form.Triggering = -1;
    form.Priority = 0;
    form.LatchingMode = -1;
    form.AutoStream = TCheckState::Unchecked;
    // Port 502 is 0x01F6, so it goes out as 0x6C = 01 and 0x6D = F6.
    form.Port[PortDestination] = "502";
    const auto pairs = Pairs(BuildWritePlan(form, 6, '.'));
    auto value = [&](uint8_t id) {
        for (const auto& p : pairs)
            if (p.first == id) return p.second;
        return std::string("missing");
    };
    EXPECT_EQ(value(0x15), "02");
    EXPECT_EQ(value(0x1E), "00");
    EXPECT_EQ(value(0x1F), "00");
    EXPECT_EQ(value(0x22), "00");
    EXPECT_EQ(value(0x70), "00");
    EXPECT_EQ(value(0x6C), "01");
    EXPECT_EQ(value(0x6D), "F6");

    form.LatchingOn = false;
    // At level 3, index 26 is 0x1F: 11 leading ids, 0E, then thirteen ids 11 to 1D, then 1E. Below
    // level 4 the latching box decides, so switching it off gives 00.
    EXPECT_EQ(Pairs(BuildWritePlan(form, 3, '.'))[26], (std::pair<uint8_t, std::string>{0x1F, "00"}));
}

TEST(ParameterWrite, MacGroupsAreWrittenInUpperCase) {
    TParamFormState form = SampleForm();
    form.Mac[MacSensor] = "ab-cd-ef-01-23-45";
    const TWritePlan plan = BuildWritePlan(form, 6, '.');
    std::string sent;
    for (const auto& s : plan.Ascii)
        if (s.Id >= 0x60 && s.Id <= 0x65) sent += s.Value;
    EXPECT_EQ(sent, "ABCDEF012345");
    // The sensor MAC starts at register 0x2E, which is byte offset 2 × (0x2E − 0x10) = 60 in the
    // block, and its six bytes fill three registers.
    EXPECT_EQ(plan.ModbusBlockData.substr(2 * (0x2E - 0x10), 6), "\xAB\xCD\xEF\x01\x23\x45");
}

TEST(ParameterWrite, ModbusBlockAtLevelsFourAndSix) {
    const TWritePlan six = BuildWritePlan(SampleForm(), 6, '.');
    EXPECT_EQ(six.ModbusBlockData, BlockBytes(38));
    const TWritePlan four = BuildWritePlan(SampleForm(), 4, '.');
    // Level 4 sends only the first 22 of the 38 level-6 registers, with the same values.
    EXPECT_EQ(four.ModbusBlockData, BlockBytes(22));
}

TEST(ParameterWrite, ModbusBlockLengthFollowsTheLevel) {
    // Level 7 is included only here; it yields the same 38 registers as level 6.
    const int registers[] = {16, 16, 18, 19, 22, 22, 38, 38};
    for (int level = 0; level <= 7; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(ModbusBlockRegisterCount(level), registers[level]);
        EXPECT_EQ(ModbusBlockData(SampleForm(), level, '.').size(), 2u * registers[level]);
    }
}

// Flag bits: power on 1, analog output enabled 2, triggering 4, auto-stream 8. So 0x0A in the
// first case is 2 + 8, with trigger 0 setting no bit, and 0x05 at level 4 is 1 + 4.
TEST(ParameterWrite, ModbusFlagsValue) {
    struct Case {
        const char* power;
        const char* analog;
        int trigger;
        TCheckState autoStream;
        int level;
        uint8_t flags;
    };
    const Case cases[] = {
        {"Off", "enabled", 0, TCheckState::Checked, 6, 0x0A},
        {"On", "enabled", 1, TCheckState::Checked, 6, 0x0F},
        {"On", "disabled", 1, TCheckState::Checked, 4, 0x05},   // no auto-stream bit below 6
        {"On", "enabled", 1, TCheckState::Unchecked, 0, 0x03},  // no triggering bit at 0
        {"Off", "disabled", -1, TCheckState::Grayed, 6, 0x00},
    };
    for (const Case& c : cases) {
        TParamFormState form = SampleForm();
        form.Cells[1] = c.power;
        form.Cells[2] = c.analog;
        form.Triggering = c.trigger;
        form.AutoStream = c.autoStream;
        const TWritePlan plan = BuildWritePlan(form, c.level, '.');
        EXPECT_EQ(plan.ModbusFlags, c.flags) << c.power << " " << c.analog << " level " << c.level;
        // The flags go out as one register, a zero high byte followed by the flags.
        EXPECT_EQ(plan.ModbusFlagsData, std::string({'\0', char(c.flags)}));
    }
}

// Each case breaks exactly one value of an otherwise sendable form, and all are built at level 6
// so every value is converted.
TEST(ParameterWrite, ValuesThatCannotBeSentAreRefused) {
    struct Case {
        void (*change)(TParamFormState&);
    };
    const Case cases[] = {
        {[](TParamFormState& f) { f.Cells[0] = "x"; }},
        {[](TParamFormState& f) { f.Cells[0] = "256"; }},
        {[](TParamFormState& f) { f.Cells[4] = "abc"; }},
        {[](TParamFormState& f) { f.Cells[4] = "7000"; }},
        {[](TParamFormState& f) { f.Cells[7] = "65536"; }},
        {[](TParamFormState& f) { f.Ip[IpMask][2] = -1; }},
        {[](TParamFormState& f) { f.Mac[MacDestination] = "0C-0D-0E-0F-A0-B "; }},
        {[](TParamFormState& f) { f.Port[PortSource] = "-1"; }},
    };
    // The index is printed so a failing case can be identified.
    for (size_t i = 0; i < std::size(cases); ++i) {
        TParamFormState form = SampleForm();
        cases[i].change(form);
        EXPECT_THROW(BuildWritePlan(form, 6, '.'), TConversionError) << "case " << i;
    }
    // Ethernet values are not part of a write below level 5.
    TParamFormState form = SampleForm();
    // At level 4 the Ethernet values are never converted, so an empty MAC must not cause a
    // refusal.
    form.Mac[MacSensor] = kEmptyMacText;
    EXPECT_NO_THROW(BuildWritePlan(form, 4, '.'));
}

// Only the exact texts "On" and "enabled" give 01; an empty cell or a differently capitalised
// "Enabled" gives 00.
TEST(ParameterWrite, CellRoutines) {
    EXPECT_EQ(CellOnOff_to_01("On"), "01");
    EXPECT_EQ(CellOnOff_to_01("Off"), "00");
    EXPECT_EQ(CellOnOff_to_01(""), "00");
    EXPECT_EQ(Cell_EnabDisab_to_01("enabled"), "01");
    EXPECT_EQ(Cell_EnabDisab_to_01("Enabled"), "00");
}

}  // namespace
