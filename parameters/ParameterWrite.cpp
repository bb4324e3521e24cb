/*
 * Turns the tab model into write data. EncodeParam is the single conversion from a TParamDef's
 * coding to bytes, given in the order of its Ids. BuildWritePlan walks kWriteOrder to build the
 * ASCII steps. ModbusFlagsValue and ModbusBlockData reuse EncodeParam and RegisterFieldOfId to put
 * the same bytes into flag bits and block registers. A value that does not convert throws
 * TConversionError through Bad, so a plan is either built whole or not at all.
 */
#include "parameters/ParameterWrite.h"

#include <cmath>

#include "text/HexText.h"
#include "text/NetworkText.h"
#include "text/NumberText.h"

namespace {

// Order of the ASCII write: address first (every later command must already
// use it), baud rate last (the port follows the sensor to its new rate).
constexpr TParam kWriteOrder[] = {
    TParam::Address,        TParam::PowerOnState,   TParam::AnalogOutput,  TParam::Period,
    TParam::Thinning,       TParam::SignalAbsence,  TParam::AveragingPoints, TParam::FilterType,
    TParam::MedianPoints,   TParam::PreliminaryResult, TParam::AnalogLowLimit, TParam::AnalogHighLimit,
    TParam::DiscreteOutputs, TParam::Swing1Output1, TParam::Swing2Output1, TParam::Swing1Output2,
    TParam::Swing2Output2,  TParam::Triggering,     TParam::Latching,      TParam::ExposureTime,
    TParam::Priority,       TParam::FixedRangeAnalog, TParam::FixedRangeDigital, TParam::SensorIp,
    TParam::GatewayIp,      TParam::SubnetMask,     TParam::DestinationIp, TParam::SensorMac,
    TParam::DestinationMac, TParam::DestinationPort, TParam::SourcePort,   TParam::AutoStream,
    TParam::BaudRate,
};

// Block register 0x11, which is set to 0 after all parameters are placed, whatever a field put
// there.
constexpr int kByteFormatRegister = 0x11;

[[noreturn]] void Bad(const TParamDef& def, const std::string& text) {
    throw TConversionError("'" + text + "' is not a valid value for " + def.Key);
}

// Rejects text that does not parse, negatives and values above max. The max is 255 for one
// identifier and 65535 for a pair.
long long Integer(const TParamDef& def, const std::string& text, long long max) {
    long long v = 0;
    if (!TryParseDecimal(text, v) || v < 0 || v > max) Bad(def, text);
    return v;
}

// For 1000 (0x03E8), LowHigh gives {0xE8, 0x03} and HighLow gives {0x03, 0xE8}.
std::vector<uint8_t> LowHigh(long long v) { return {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)}; }
std::vector<uint8_t> HighLow(long long v) { return {uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)}; }

// Puts one byte of a parameter where the register map keeps its field.
void PlaceInBlock(std::vector<uint16_t>& regs, const TRegisterField& field, uint8_t byte) {
    // Fields outside the level's block are dropped silently. Word replaces the whole register,
    // leaving the high byte at 0. HighByte and LowByte keep the other half, so two parameters can
    // share one register; other parts such as FlagBit are not placed here.
    const int index = field.Register - kModbusBlockStart;
    if (index < 0 || index >= int(regs.size())) return;
    uint16_t& reg = regs[size_t(index)];
    switch (field.Part) {
        case TRegisterPart::Word: reg = byte; break;
        case TRegisterPart::HighByte: reg = uint16_t((reg & 0x00FF) | byte << 8); break;
        case TRegisterPart::LowByte: reg = uint16_t((reg & 0xFF00) | byte); break;
        default: break;
    }
}

// The register-map field of each identifier of a parameter.
template <class F>
void ForEachField(const TParamDef& def, F&& f) {
    // Identifiers with no register field are skipped. i stays the index into Ids, so it still
    // matches EncodeParam's byte order.
    for (size_t i = 0; i < def.Ids.size(); ++i)
        if (const TRegisterField* field = RegisterFieldOfId(def.Ids[i])) f(i, *field);
}

}  // namespace

// An exact, case-sensitive match; any other text, including an empty one, gives "00".
std::string CellOnOff_to_01(const std::string& cell) { return cell == "On" ? "01" : "00"; }
std::string Cell_EnabDisab_to_01(const std::string& cell) { return cell == "enabled" ? "01" : "00"; }

uint16_t EncodePeriod(const std::string& text, char decimalSeparator) {
    bool ok = false;
    const long double t = Str2Float(text, ok, decimalSeparator);
    const double tenths = static_cast<double>(t * 10);
    // "6553.5" gives exactly 65535, while "6553.6" reaches 65536 and is rejected. Negative and NaN
    // results also fail the test. "0.05" truncates to 0.
    if (!ok || !(tenths >= 0 && tenths < 65536)) Bad(ParamDef(TParam::Period), text);
    return static_cast<uint16_t>(std::trunc(tenths));
}

std::vector<uint8_t> EncodeParam(const TParamFormState& form, const TParamDef& def, int level,
                                 char decimalSeparator) {
    level = ClampLevel(level);
    // Parameters outside the grid get an empty cell; their codings read other form fields instead.
    const std::string cell = def.GridRow >= 0 ? form.Cells[size_t(def.GridRow)] : std::string();
    switch (def.Coding) {
        case TCoding::Decimal:
            // Pairs are written low byte first: 50000 (0xC350) gives {0x50, 0xC3}.
            if (def.Ids.size() == 1) return {uint8_t(Integer(def, cell, 255))};
            return LowHigh(Integer(def, cell, 65535));
        case TCoding::Choice:
            // Only the second shown text encodes 1; any other text gives 0. For the radio groups,
            // only index 1 gives 1, so -1 (no selection) gives 0.
            if (def.GridRow >= 0) return {uint8_t(cell == def.Shown[1] ? 1 : 0)};
            return {uint8_t((def.Param == TParam::Triggering ? form.Triggering : form.Priority) == 1)};
        case TCoding::Baud:
            return {uint8_t(BaudCodeOfText(cell))};
        case TCoding::Period:
            return LowHigh(EncodePeriod(cell, decimalSeparator));
        case TCoding::OutputPeriod:
            // Computed from rows 4 and 5, so the output period has nothing of its own to send.
            return {};
        case TCoding::Discrete: {
            // Indices outside 0..2, including -1, count as 0. First 2 and second 1 give 2 * 16 + 1
            // = 0x21.
            auto digit = [](int i) { return i >= 0 && i <= 2 ? i : 0; };
            return {uint8_t(digit(form.FirstDiscreteOutput) * 16 + digit(form.SecondDiscreteOutput))};
        }
        case TCoding::Latching:
            // From level 4 the mode index is sent, with values outside 0..9 sent as 0. Below level
            // 4 the check box gives 0 or 1.
            if (level >= 4) return {uint8_t(form.LatchingMode >= 0 && form.LatchingMode <= 9 ? form.LatchingMode : 0)};
            return {uint8_t(form.LatchingOn ? 1 : 0)};
        case TCoding::Ip: {
            std::vector<uint8_t> b;
            for (int octet : form.Ip[size_t(def.EditIndex)]) {
                // An empty octet (-1) throws, and the message carries the whole address text.
                if (octet < 0 || octet > 255) Bad(def, IpOctetsText(form.Ip[size_t(def.EditIndex)]));
                b.push_back(uint8_t(octet));
            }
            return b;
        }
        case TCoding::Mac: {
            const std::string& text = form.Mac[size_t(def.EditIndex)];
            const std::string twelve = MacDigitsOfEditText(text);
            std::vector<uint8_t> b;
            for (size_t i = 0; i < 12; i += 2) {
                // i + 1 < size guards both digits of a pair, so fewer than 12 digits throws. A
                // negative digit value also rejects the text. The digits "001A..." give bytes
                // 0x00, 0x1A and so on.
                const int hi = i + 1 < twelve.size() ? HexDigitValue(twelve[i]) : -1;
                const int lo = i + 1 < twelve.size() ? HexDigitValue(twelve[i + 1]) : -1;
                if (hi < 0 || lo < 0) Bad(def, text);
                b.push_back(uint8_t(hi * 16 + lo));
            }
            return b;
        }
        case TCoding::Port:
            // Ports go high byte first, unlike Decimal pairs: 502 (0x01F6) gives {0x01, 0xF6}.
            return HighLow(Integer(def, form.Port[size_t(def.EditIndex)], 65535));
        case TCoding::AutoStream:
            // Grayed sends 0, the same as unchecked.
            return {uint8_t(form.AutoStream == TCheckState::Checked ? 1 : 0)};
    }
    return {};
}

uint8_t ModbusFlagsValue(const TParamFormState& form, int level) {
    uint8_t flags = 0;
    for (const auto& def : ParamTable()) {
        ForEachField(def, [&](size_t i, const TRegisterField& field) {
            // Only FlagBit fields at or above their ModbusFromLevel count. Register holds the bit
            // number, so an encoded 1 at field index i sets bit 1 << Register.
            if (field.Part != TRegisterPart::FlagBit || ClampLevel(level) < field.ModbusFromLevel) return;
            if (EncodeParam(form, def, level, '.').at(i) == 1) flags |= uint8_t(1u << field.Register);
        });
    }
    return flags;
}

std::string ModbusBlockData(const TParamFormState& form, int level, char decimalSeparator) {
    const int count = ModbusBlockRegisterCount(level);
    // Registers that no parameter fills are sent as 0.
    std::vector<uint16_t> regs(size_t(count), 0);
    for (const auto& def : ParamTable()) {
        // Only parameters with a register inside the level's block are encoded.
        bool inBlock = false;
        ForEachField(def, [&](size_t, const TRegisterField& field) {
            const bool inRegister = field.Part == TRegisterPart::Word || field.Part == TRegisterPart::HighByte ||
                                    field.Part == TRegisterPart::LowByte;
            if (inRegister && field.Register - kModbusBlockStart < count) inBlock = true;
        });
        if (!inBlock) continue;
        const std::vector<uint8_t> bytes = EncodeParam(form, def, level, decimalSeparator);
        // at() raises an exception on a mismatch between fields and encoded bytes, rather than
        // reading past the end.
        ForEachField(def, [&](size_t i, const TRegisterField& field) { PlaceInBlock(regs, field, bytes.at(i)); });
    }
    // This runs after the parameter loop, so register 0x11 is always sent as 0.
    regs[kByteFormatRegister - kModbusBlockStart] = 0;
    std::string data;
    // Each register goes out high byte first: 0x03E8 becomes 0x03, 0xE8.
    for (uint16_t r : regs) {
        data += char(r >> 8);
        data += char(r & 0xFF);
    }
    return data;
}

TWritePlan BuildWritePlan(const TParamFormState& form, int level, char decimalSeparator) {
    level = ClampLevel(level);
    TWritePlan plan;
    const TParamDef& address = ParamDef(TParam::Address);
    // The address is encoded on its own first, since it fixes the new address texts. For example,
    // 26 gives "26" and "1A".
    plan.NewAddress = EncodeParam(form, address, level, decimalSeparator).at(0);
    plan.NewAddressText = std::to_string(plan.NewAddress);
    plan.NewAddressHex = HexByteText(unsigned(plan.NewAddress));

    for (TParam p : kWriteOrder) {
        const TParamDef& def = ParamDef(p);
        // Parameters above the level are skipped, which is what makes the command count differ per
        // level.
        if (!ParamExists(def, level)) continue;
        const std::vector<uint8_t> bytes = EncodeParam(form, def, level, decimalSeparator);
        for (size_t i = 0; i < def.Ids.size(); ++i) {
            TAfterSend after = TAfterSend::None;
            // The address command retargets the frames, and the power-on command that follows it
            // confirms the address. The baud-rate command, sent last, makes the port follow the
            // new rate.
            if (p == TParam::Address) after = TAfterSend::RetargetAddress;
            if (p == TParam::PowerOnState) after = TAfterSend::ConfirmAddress;
            if (p == TParam::BaudRate) after = TAfterSend::FollowBaudRate;
            plan.Ascii.push_back({def.Ids[i], HexByteText(bytes[i]), after});
        }
    }

    plan.ModbusFlags = ModbusFlagsValue(form, level);
    // The flags register is written as two bytes: 0x00, then the flags.
    plan.ModbusFlagsData = std::string{'\0', char(plan.ModbusFlags)};
    plan.ModbusBlockData = ModbusBlockData(form, level, decimalSeparator);
    plan.BaudRate = BaudRateOfText(form.Cells[size_t(ParamDef(TParam::BaudRate).GridRow)]);
    return plan;
}
