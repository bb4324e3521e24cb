/*
 * Maps each sensor parameter identifier to the TDevice member that holds it and to its place in
 * the Modbus register block or flags register. That table is then used to store ASCII answers,
 * Modbus block bytes and flag bits into a device. Each entry points at exactly one member: a
 * 16-bit word, a byte or a text. Part and Register say where in a Modbus answer the value sits,
 * and the level fields hold fields back below a firmware level.
 */
#include "protocol/RegisterMap.h"

#include <algorithm>

#include "protocol/Device.h"
#include "text/HexText.h"

namespace {

using P = TRegisterPart;

// Each macro fills the three member-pointer slots so that exactly one is set: W a uint16_t field,
// B a uint8_t field, T a std::string field.
#define W(f) &TDevice::f, nullptr, nullptr
#define B(f) nullptr, &TDevice::f, nullptr
#define T(f) nullptr, nullptr, &TDevice::f

// Read level, Modbus place and Modbus level of each identifier. Pairs of
// bytes: the lower identifier is the low byte, except for the Ethernet
// addresses and ports, which are in network order (lower identifier first,
// so in the high byte). Built on first use, so it is ready for any caller.
const std::vector<TRegisterField>& Map() {
    // Entries read Id, member pointer, read level, Part, Register (the bit number for FlagBit) and
    // Modbus level. Each Id appears once, and 0x10 and 0x27..0x4F are absent. The Ethernet entries
    // have read level 5 but Modbus level 6.
    static const std::vector<TRegisterField> map = {
        {0x01, W(NetworkAddress), 0, P::Word, 0x10, 0},
        {0x02, W(GaugeOnOff), 0, P::FlagBit, 0, 0},
        {0x03, W(AnalogExit), 0, P::FlagBit, 1, 0},
        {0x04, W(ByteFormat), 0, P::Word, 0x11, 0},
        {0x05, W(Uart), 0, P::Word, 0x12, 0},
        {0x06, B(PeriodLo), 0, P::LowByte, 0x13, 0},
        {0x07, B(PeriodHi), 0, P::HighByte, 0x13, 0},
        {0x08, W(Constant), 0, P::Word, 0x14, 0},
        {0x09, B(TimeLo), 0, P::LowByte, 0x15, 0},
        {0x0A, B(TimeHi), 0, P::HighByte, 0x15, 0},
        {0x0B, W(TypeData), 0, P::Word, 0x16, 0},
        {0x0C, W(MiddlePoint), 0, P::Word, 0x17, 0},
        {0x0D, W(MedianPoint), 0, P::Word, 0x18, 0},
        {0x0E, B(pred_rez), 3, P::LowByte, 0x23, 3},
        {0x0F, W(Brightness), -1, P::None, -1, 0},  // answered, never asked by the parameter read
        {0x11, B(LowLevelAnalogExitLo), 0, P::LowByte, 0x19, 0},
        {0x12, B(LowLevelAnalogExitHi), 0, P::HighByte, 0x19, 0},
        {0x13, B(HighLevelAnalogExitLo), 0, P::LowByte, 0x1A, 0},
        {0x14, B(HighLevelAnalogExitHi), 0, P::HighByte, 0x1A, 0},
        {0x15, B(DiscreteOutputs), 0, P::LowByte, 0x1B, 0},
        {0x16, B(FirstDiffFirstDiscreteOutputLo), 0, P::LowByte, 0x1C, 0},
        {0x17, B(FirstDiffFirstDiscreteOutputHi), 0, P::HighByte, 0x1C, 0},
        {0x18, B(SecondDiffFirstDiscreteOutputLo), 0, P::LowByte, 0x1D, 0},
        {0x19, B(SecondDiffFirstDiscreteOutputHi), 0, P::HighByte, 0x1D, 0},
        {0x1A, B(FirstDiffSecondDiscreteOutputLo), 0, P::LowByte, 0x1E, 0},
        {0x1B, B(FirstDiffSecondDiscreteOutputHi), 0, P::HighByte, 0x1E, 0},
        {0x1C, B(SecondDiffSecondDiscreteOutputLo), 0, P::LowByte, 0x1F, 0},
        {0x1D, B(SecondDiffSecondDiscreteOutputHi), 0, P::HighByte, 0x1F, 0},
        {0x1E, W(SinchroM), 1, P::FlagBit, 2, 1},
        {0x1F, W(QuickFix), 1, P::Word, 0x22, 3},
        {0x20, B(exp_t_max_LB), 2, P::LowByte, 0x20, 2},
        {0x21, B(exp_t_max_MB), 2, P::HighByte, 0x20, 2},
        {0x22, W(priority), 2, P::LowByte, 0x21, 2},
        {0x23, B(FixDiapAO_LB), 4, P::LowByte, 0x24, 4},
        {0x24, B(FixDiapAO_MB), 4, P::HighByte, 0x24, 4},
        {0x25, B(FixDiapDO_LB), 4, P::LowByte, 0x25, 4},
        {0x26, B(FixDiapDO_MB), 4, P::HighByte, 0x25, 4},
        {0x50, B(KT7_IP_1), 5, P::HighByte, 0x26, 6},
        {0x51, B(KT7_IP_2), 5, P::LowByte, 0x26, 6},
        {0x52, B(KT7_IP_3), 5, P::HighByte, 0x27, 6},
        {0x53, B(KT7_IP_4), 5, P::LowByte, 0x27, 6},
        {0x54, B(KT7_GWIP_1), 5, P::HighByte, 0x28, 6},
        {0x55, B(KT7_GWIP_2), 5, P::LowByte, 0x28, 6},
        {0x56, B(KT7_GWIP_3), 5, P::HighByte, 0x29, 6},
        {0x57, B(KT7_GWIP_4), 5, P::LowByte, 0x29, 6},
        {0x58, B(KT7_MASK_1), 5, P::HighByte, 0x2A, 6},
        {0x59, B(KT7_MASK_2), 5, P::LowByte, 0x2A, 6},
        {0x5A, B(KT7_MASK_3), 5, P::HighByte, 0x2B, 6},
        {0x5B, B(KT7_MASK_4), 5, P::LowByte, 0x2B, 6},
        {0x5C, B(KT7_IPdest_1), 5, P::HighByte, 0x2C, 6},
        {0x5D, B(KT7_IPdest_2), 5, P::LowByte, 0x2C, 6},
        {0x5E, B(KT7_IPdest_3), 5, P::HighByte, 0x2D, 6},
        {0x5F, B(KT7_IPdest_4), 5, P::LowByte, 0x2D, 6},
        {0x60, T(KT7_MAC_1), 5, P::HighByte, 0x2E, 6},
        {0x61, T(KT7_MAC_2), 5, P::LowByte, 0x2E, 6},
        {0x62, T(KT7_MAC_3), 5, P::HighByte, 0x2F, 6},
        {0x63, T(KT7_MAC_4), 5, P::LowByte, 0x2F, 6},
        {0x64, T(KT7_MAC_5), 5, P::HighByte, 0x30, 6},
        {0x65, T(KT7_MAC_6), 5, P::LowByte, 0x30, 6},
        {0x66, T(KT7_RemoteMAC_1), 5, P::HighByte, 0x31, 6},
        {0x67, T(KT7_RemoteMAC_2), 5, P::LowByte, 0x31, 6},
        {0x68, T(KT7_RemoteMAC_3), 5, P::HighByte, 0x32, 6},
        {0x69, T(KT7_RemoteMAC_4), 5, P::LowByte, 0x32, 6},
        {0x6A, T(KT7_RemoteMAC_5), 5, P::HighByte, 0x33, 6},
        {0x6B, T(KT7_RemoteMAC_6), 5, P::LowByte, 0x33, 6},
        {0x6C, B(KT7_RemotePort_1), 5, P::HighByte, 0x34, 6},
        {0x6D, B(KT7_RemotePort_2), 5, P::LowByte, 0x34, 6},
        {0x6E, B(KT7_LocalPort_1), 5, P::HighByte, 0x35, 6},
        {0x6F, B(KT7_LocalPort_2), 5, P::LowByte, 0x35, 6},
        {0x70, B(AutoStream), 5, P::FlagBit, 3, 6},
    };
    return map;
}

#undef W
#undef B
#undef T

// A value into whichever field is set (text fields get two hex digits).
void Store(TDevice& dev, const TRegisterField& f, unsigned value) {
    // Only one pointer is set per entry, so one branch writes; narrowing keeps the low 8 or 16
    // bits, for example 0x1234 into a byte field stores 0x34.
    if (f.Word) dev.*f.Word = static_cast<uint16_t>(value);
    if (f.Byte) dev.*f.Byte = static_cast<uint8_t>(value);
    if (f.Text) dev.*f.Text = HexByteText(value);
}

}  // namespace

const std::vector<TRegisterField>& RegisterMap() { return Map(); }

const TRegisterField* RegisterFieldOfId(uint8_t id) {
    const auto& map = Map();
    // Linear search; an identifier not in the table, such as 0x10, gives nullptr.
    auto it = std::find_if(map.begin(), map.end(), [id](const TRegisterField& f) { return f.Id == id; });
    return it == map.end() ? nullptr : &*it;
}

uint32_t FieldValue(const TDevice& dev, const TRegisterField& field) {
    if (field.Word) return dev.*field.Word;
    if (field.Byte) return dev.*field.Byte;
    return 0;
}

// Text fields read as 0, and so do unknown identifiers here, so a 0 alone does not show that a
// value was stored.
uint32_t IdentifierValue(const TDevice& dev, uint8_t id) {
    const TRegisterField* f = RegisterFieldOfId(id);
    return f ? FieldValue(dev, *f) : 0;
}

const std::string& FieldText(const TDevice& dev, const TRegisterField& field) {
    // A function-local empty string gives non-text fields a reference that stays valid after
    // return.
    static const std::string empty;
    return field.Text ? dev.*field.Text : empty;
}

void StoreAsciiValue(TDevice& dev, const TRegisterField& field, const std::string& twoHexDigits) {
    if (field.Text) {
        dev.*field.Text = twoHexDigits;
        return;
    }
    // Numeric fields get the number that HexByteOrZero makes of the two digits.
    Store(dev, field, HexByteOrZero(twoHexDigits));
}

bool StoreFromModbusBlock(TDevice& dev, const TRegisterField& field, const uint8_t* block, int byteCount,
                          int level) {
    // Flag-bit fields come from the flags register and entries with Part None have no Modbus
    // place, so both are refused, as is any field above the given level; for example pred_rez
    // (Modbus level 3) is skipped at level 2.
    if (field.Part == P::None || field.Part == P::FlagBit || level < field.ModbusFromLevel) return false;
    // Registers are two bytes each, big-endian, counted from kModbusBlockStart; a field three
    // registers past it starts at byte 6.
    const int offset = 2 * (field.Register - kModbusBlockStart);
    // Registers before the block start or past byteCount are skipped, so a short block leaves
    // later fields untouched.
    if (offset < 0 || offset + 2 > byteCount) return false;
    const uint8_t* r = block + offset;
    switch (field.Part) {
        // High byte first: bytes 01 2C give 300.
        case P::Word: Store(dev, field, unsigned(r[0]) * 256u + r[1]); break;
        case P::HighByte: Store(dev, field, r[0]); break;
        // LowByte takes the second byte; priority, a word field, is filled this way too, so it
        // gets only that byte.
        default: Store(dev, field, r[1]); break;
    }
    return true;
}

bool StoreFromModbusFlags(TDevice& dev, const TRegisterField& field, uint16_t flags, int level) {
    if (field.Part != P::FlagBit || level < field.ModbusFromLevel) return false;
    // Bit Register of the flags word: flags 0x0006 give GaugeOnOff 0, AnalogExit 1 and SinchroM 1
    // (bit 2, when level is at least 1).
    Store(dev, field, (flags >> field.Register) & 1u);
    return true;
}

// Number of registers in the block for a firmware level: 0x10 up to level 1 (negative levels
// included), 0x12 at 2, 0x13 at 3, 0x16 at 4 and 5, and 0x26 from 6.
int ModbusBlockRegisterCount(int level) {
    if (level >= 6) return 0x26;
    if (level >= 4) return 0x16;
    if (level == 3) return 0x13;
    if (level == 2) return 0x12;
    return 0x10;
}
