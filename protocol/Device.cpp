#include "protocol/Device.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "text/TextConversions.h"
#include "protocol/DeviceRegistry.h"
#include "protocol/ModbusCrc.h"

namespace {

const char* const kStreamPrefix = "takqxqzi";
const char* const kDataReceiveError = "Data receive error";

IDeviceEvents& EventsOf(TProtocolContext& ctx) {
    static IDeviceEvents none;
    return ctx.Events ? *ctx.Events : none;
}

bool IsModbus(const TProtocolContext& ctx) { return ctx.ProtocolMode.load() == 1; }

// Upper-case hex of a number, at least two digits.
std::string Hex2(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(value));
    return buf;
}

std::string AsciiFrame(const std::string& address, const std::string& code) {
    return "#" + address + code + "\r";
}

// A six-byte Modbus request finished with its CRC. The CRC work area is a
// local one: the shared frame area belongs to the receive path.
std::string Modbus6(uint8_t addr, uint8_t fn, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
    std::array<uint8_t, 255> work{};
    const char bytes[6] = {static_cast<char>(addr), static_cast<char>(fn), static_cast<char>(b2),
                           static_cast<char>(b3),   static_cast<char>(b4), static_cast<char>(b5)};
    return WithCrcOfFirstSixBytes(work, std::string(bytes, 6));
}

// Write of the command register 0x00BC with two characters ("ON", "FX", ...).
std::string ModbusCommand(uint8_t addr, const char* code) {
    return Modbus6(addr, 0x06, 0x00, 0xBC, static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]));
}

std::string ModbusRead(uint8_t addr, uint16_t reg, uint16_t count) {
    return Modbus6(addr, 0x03, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
                   static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF));
}

// The send gate: closes it and writes the bytes when it was open. The
// outstanding-request flags are raised between the two, so they are set
// only for a request that really goes out and before its answer can arrive.
template <class OnAccepted>
bool GatedSend(TProtocolContext& ctx, const std::string& wire, OnAccepted&& onAccepted) {
    bool open = true;
    if (!ctx.ReadyToSend.compare_exchange_strong(open, false)) return false;
    onAccepted();
    if (ctx.Port) ctx.Port->SendString(wire);  // a failed write still leaves the gate closed
    return true;
}

bool GatedSend(TProtocolContext& ctx, const std::string& wire) {
    return GatedSend(ctx, wire, [] {});
}

// Up to len characters from 1-based position pos; empty past the end.
std::string Mid(const std::string& text, size_t pos, size_t len) {
    if (pos < 1 || pos > text.size()) return std::string();
    return text.substr(pos - 1, len);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A five-character text value as a 16-bit count.
bool ParseTextCount(std::string_view digits, uint16_t& count) {
    if (digits.size() == 5 && std::all_of(digits.begin(), digits.end(), IsDigit)) {
        unsigned v = 0;
        for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 0xFFFF) return false;
        count = static_cast<uint16_t>(v);
        return true;
    }
    int v = 0;
    if (!TryStrToInt(std::string(digits), v) || v < 0 || v > 0xFFFF) return false;
    count = static_cast<uint16_t>(v);
    return true;
}

size_t RecordLength(bool shortRecords) { return shortRecords ? 4 : 7; }

// Number of records in the text: each found "!" takes a record length of
// characters away from the text, while the text is at least one record long.
int CountRecords(std::string_view text, bool shortRecords) {
    const size_t L = RecordLength(shortRecords);
    size_t kept = 0;  // characters ahead of a found "!" stay in the count's copy
    size_t pos = 0;
    int count = 0;
    while (kept + (text.size() - pos) > L - 1) {
        const size_t p = text.find('!', pos);
        if (p == std::string_view::npos) break;
        kept += p - pos;
        pos = std::min(p + L, text.size());
        ++count;
    }
    return count;
}

// Takes the first record of text[pos..]: everything up to the end of the
// record is consumed (pos moves past it) whether or not the record is valid.
bool ExtractAt(std::string_view text, size_t& pos, bool shortRecords, uint16_t& count) {
    const size_t p = text.find('!', pos);
    if (p == std::string_view::npos) return false;
    const size_t L = RecordLength(shortRecords);
    const size_t end = p + L - 1;  // where the carriage return belongs
    bool ok = false;
    if (end < text.size() && text[end] == '\r') {
        if (shortRecords) {
            count = static_cast<uint16_t>(static_cast<uint8_t>(text[p + 1]) * 256 + static_cast<uint8_t>(text[p + 2]));
            ok = true;
        } else {
            ok = ParseTextCount(text.substr(p + 1, 5), count);
        }
    }
    pos = std::min(p + L, text.size());
    return ok;
}

// A result value from 1-based position 6 of an FR/LR answer.
uint16_t ResultValue(const std::string& text, bool shortRecords) {
    if (shortRecords) {
        if (text.size() < 7) throw TConversionError("Result value missing in the answer");
        return static_cast<uint16_t>(static_cast<uint8_t>(text[5]) * 256 + static_cast<uint8_t>(text[6]));
    }
    const std::string digits = Mid(text, 6, 5);
    uint16_t count = 0;
    if (!ParseTextCount(digits, count)) throw TConversionError("'" + digits + "' is not a valid result value");
    return count;
}

double ToDouble(const std::string& text, char separator) {
    try {
        return static_cast<double>(Str2Float(text, separator));
    } catch (const TConvertError& e) {
        throw TConversionError(e.what());
    }
}

// Reply codes of parameter answers and the field each fills.
struct ParamField {
    const char* code;
    uint16_t TDevice::*word;
    uint8_t TDevice::*byte;
    std::string TDevice::*text;
};

#define W(c, f) {c, &TDevice::f, nullptr, nullptr}
#define B(c, f) {c, nullptr, &TDevice::f, nullptr}
#define T(c, f) {c, nullptr, nullptr, &TDevice::f}
const ParamField kParamFields[] = {
    W("R01", NetworkAddress), W("R02", GaugeOnOff), W("R03", AnalogExit), W("R04", ByteFormat), W("R05", Uart),
    B("R06", PeriodLo), B("R07", PeriodHi), W("R08", Constant), B("R09", TimeLo), B("R0A", TimeHi),
    W("R0B", TypeData), W("R0C", MiddlePoint), W("R0D", MedianPoint), B("R0E", pred_rez), W("R0F", Brightness),
    B("R11", LowLevelAnalogExitLo), B("R12", LowLevelAnalogExitHi), B("R13", HighLevelAnalogExitLo),
    B("R14", HighLevelAnalogExitHi), B("R15", DiscreteOutputs),
    B("R16", FirstDiffFirstDiscreetExitLo), B("R17", FirstDiffFirstDiscreetExitHi),
    B("R18", SecondDiffFirstDiscreetExitLo), B("R19", SecondDiffFirstDiscreetExitHi),
    B("R1A", FirstDiffSecondDiscreetExitLo), B("R1B", FirstDiffSecondDiscreetExitHi),
    B("R1C", SecondDiffSecondDiscreetExitLo), B("R1D", SecondDiffSecondDiscreetExitHi),
    W("R1E", SinchroM), W("R1F", QuickFix), B("R20", exp_t_max_LB), B("R21", exp_t_max_MB), W("R22", priority),
    B("R23", FixDiapAO_LB), B("R24", FixDiapAO_MB), B("R25", FixDiapDO_LB), B("R26", FixDiapDO_MB),
    B("R50", KT7_IP_1), B("R51", KT7_IP_2), B("R52", KT7_IP_3), B("R53", KT7_IP_4),
    B("R54", KT7_GWIP_1), B("R55", KT7_GWIP_2), B("R56", KT7_GWIP_3), B("R57", KT7_GWIP_4),
    B("R58", KT7_MASK_1), B("R59", KT7_MASK_2), B("R5A", KT7_MASK_3), B("R5B", KT7_MASK_4),
    B("R5C", KT7_IPdest_1), B("R5D", KT7_IPdest_2), B("R5E", KT7_IPdest_3), B("R5F", KT7_IPdest_4),
    T("R60", KT7_MAC_1), T("R61", KT7_MAC_2), T("R62", KT7_MAC_3), T("R63", KT7_MAC_4), T("R64", KT7_MAC_5),
    T("R65", KT7_MAC_6), T("R66", KT7_RemoteMAC_1), T("R67", KT7_RemoteMAC_2), T("R68", KT7_RemoteMAC_3),
    T("R69", KT7_RemoteMAC_4), T("R6A", KT7_RemoteMAC_5), T("R6B", KT7_RemoteMAC_6),
    B("R6C", KT7_RemotePort_1), B("R6D", KT7_RemotePort_2), B("R6E", KT7_LocalPort_1), B("R6F", KT7_LocalPort_2),
    B("R70", AutoStream), W("W01", NetworkAddress),
};
#undef W
#undef B
#undef T

const char* ModbusExceptionText(uint8_t code) {
    switch (code) {
        case 1: return "Error (0x01): invalid command.";
        case 2: return "Error (0x02): the register address is not available.";
        case 3: return "Error (0x03): invalid data value.";
        case 4: return "Error (0x04): flash write error.";
        case 5: return "Error (0x05): invalid number of registers.";
        case 6: return "Error (0x06): attempting to write to the registers for reading.";
        case 7: return "Error (0x07): attempting to write to reserved registers.";
        default: return nullptr;
    }
}

int32_t BigEndian32(const uint8_t* p) {
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] * 256 + p[1]); }

}  // namespace

int ModbusBlockRegisters(int firmwareLevel) {
    if (firmwareLevel >= 6) return 0x26;
    if (firmwareLevel >= 4) return 0x16;
    if (firmwareLevel == 3) return 0x13;
    if (firmwareLevel == 2) return 0x12;
    return 0x10;
}

std::string SearchProbeFrame(int address, int protocolMode) {
    if (protocolMode == 1) return ModbusRead(static_cast<uint8_t>(address), 0x0010, 1);
    return AsciiFrame(Hex2(address), "R01");
}

TDevice::TDevice(TProtocolContext& ctx, const std::string& addressText) : AdressStr(addressText), ctx_(ctx) {
    EventsOf(ctx_).DeviceCreated();
}

uint8_t TDevice::AddressByte() const { return MyHexOrZero(AdressStr); }

double TDevice::CountToMm(uint16_t count) const {
    const double raw = pred_rez == 1 ? static_cast<double>(count) - 25000.0 : static_cast<double>(count);
    return raw * Range / 50000.0;
}

// --- Send gate ---

bool TDevice::SendCommand(const std::string& frame) { return GatedSend(ctx_, frame); }

bool TDevice::GateOpen() const { return ctx_.ReadyToSend.load(); }

// --- Command methods ---

namespace {

// The command register write in Modbus mode, "#" + address + code + "\r" otherwise.
bool SendCode(TDevice& d, TProtocolContext& ctx, const char* code) {
    d.DCommand = IsModbus(ctx) ? ModbusCommand(d.AddressByte(), code) : AsciiFrame(d.AdressStr, code);
    return GatedSend(ctx, d.DCommand);
}

}  // namespace

bool TDevice::SwitchOn() { return SendCode(*this, ctx_, "ON"); }
bool TDevice::SwitchOff() { return SendCode(*this, ctx_, "OF"); }
bool TDevice::SaveToFlash() { return SendCode(*this, ctx_, "FL"); }
bool TDevice::SetParmDefault() { return SendCode(*this, ctx_, "DF"); }
bool TDevice::SwitchResult() { return SendCode(*this, ctx_, "FX"); }

bool TDevice::Read_No_xx(int number) {
    DCommand = AsciiFrame(AdressStr, "R" + Hex2(number));
    return GatedSend(ctx_, DCommand);
}

bool TDevice::Read_No_0E() {
    if (!IsModbus(ctx_)) {
        DCommand = AsciiFrame(AdressStr, "R0E");
        return GatedSend(ctx_, DCommand);
    }
    DCommand = ModbusRead(AddressByte(), 0x0023, 1);
    return GatedSend(ctx_, DCommand, [this] { ctx_.MbWaitPredRez = true; });
}

bool TDevice::WriteParam(int number, const std::string& data) {
    const std::string target = ctx_.GetWriteTargetAddress();
    if (!IsModbus(ctx_)) {
        DCommand = AsciiFrame(target, "W" + Hex2(number) + data);
        return GatedSend(ctx_, DCommand);
    }
    const uint8_t addr = MyHexOrZero(target);
    if (ctx_.ModbusFlagsWritePending) {
        auto byteAt = [&](size_t i) { return i < data.size() ? static_cast<uint8_t>(data[i]) : uint8_t{0}; };
        DCommand = Modbus6(addr, 0x06, 0x00, 0x00, byteAt(0), byteAt(1));
        return GatedSend(ctx_, DCommand);
    }
    // Multiple-register write from 0x0010; Modbus allows at most 123 registers.
    const size_t K = std::min<size_t>(data.size() / 2, 123);
    mb_version_for_RW_all_N = std::string(1, static_cast<char>(K));
    std::string frame;
    frame += static_cast<char>(addr);
    frame += '\x10';
    frame += '\x00';
    frame += '\x10';
    frame += '\x00';
    frame += static_cast<char>(K);
    frame += static_cast<char>(2 * K);
    frame += data.substr(0, 2 * K);
    std::array<uint8_t, 255> work{};
    std::copy(frame.begin(), frame.end(), work.begin());
    const uint16_t swapped = SwappedFrameCrc(work, static_cast<int>(frame.size()));
    frame += static_cast<char>(swapped >> 8);
    frame += static_cast<char>(swapped & 0xFF);
    DCommand = frame;
    return GatedSend(ctx_, DCommand);
}

bool TDevice::ReadSwitchResult() {
    if (!IsModbus(ctx_)) return SendCode(*this, ctx_, "FR");
    DCommand = ModbusRead(AddressByte(), 0x0100, 1);
    return GatedSend(ctx_, DCommand, [this] { ctx_.MbWaitSwitchResult = true; });
}

bool TDevice::ReadLastResult() {
    if (!IsModbus(ctx_)) return SendCode(*this, ctx_, "LR");
    DCommand = ModbusRead(AddressByte(), 0x0101, 1);
    return GatedSend(ctx_, DCommand, [this] { ctx_.MbWaitLastResult = true; });
}

bool TDevice::ReadIdent() {
    bool sent;
    if (!IsModbus(ctx_)) {
        sent = SendCode(*this, ctx_, "ID");
    } else {
        DCommand = ModbusRead(AddressByte(), 0x00BD, 0x0B);
        sent = GatedSend(ctx_, DCommand, [this] { ctx_.MbWaitIdent = true; });
    }
    // The identification is asked right after a search: give the sensor its
    // answer time, whatever the gate said.
    if (ctx_.SleepMs) ctx_.SleepMs(std::max(ctx_.SearchDelay.load(), 10));
    return sent;
}

bool TDevice::StartThreadResult() {
    threadResultIsExec = true;
    DCommand = AsciiFrame(AdressStr, "ST");
    return GatedSend(ctx_, DCommand);
}

bool TDevice::StopThreadResult() {
    // The filler ahead of the frame lets a streaming sensor resynchronise.
    DCommand = AsciiFrame(AdressStr, "SB");
    return GatedSend(ctx_, kStreamPrefix + DCommand);
}

bool TDevice::ReadAllSwitchResult() {
    DCommand = IsModbus(ctx_) ? ModbusCommand(0x00, "FX") : AsciiFrame("00", "FX");
    return ctx_.Port ? ctx_.Port->SendString(DCommand) : false;
}

bool TDevice::Read_Flag_modbus() {
    DCommand = ModbusRead(AddressByte(), 0x0000, 1);
    return GatedSend(ctx_, DCommand, [this] {
        ctx_.MbWaitAllParams = false;
        ctx_.MbWaitFlags = true;
    });
}

bool TDevice::ReadAllParam_modbus() {
    ctx_.ClearRxBuffer();
    const int n = ModbusBlockRegisters(ctx_.FirmwareLevel.load());
    mb_version_for_RW_all_N = std::string(1, static_cast<char>(n));
    DCommand = ModbusRead(AddressByte(), 0x0010, static_cast<uint16_t>(n));
    return GatedSend(ctx_, DCommand, [this] {
        ctx_.MbWaitFlags = false;
        ctx_.MbWaitAllParams = true;
    });
}

// --- ASCII answers ---

int TDevice::ValueCount(const std::string& text) const {
    return CountRecords(text, ctx_.ShortStreamRecords.load());
}

bool TDevice::ExtractValue(uint16_t& count, std::string& text) {
    size_t pos = 0;
    const bool ok = ExtractAt(text, pos, ctx_.ShortStreamRecords.load(), count);
    text.erase(0, pos);
    std::lock_guard<std::recursive_mutex> g(ctx_.RxLock);
    ctx_.RxBuffer = text;  // an incomplete record waits there for its other bytes
    return ok;
}

void TDevice::GetAnswer(std::string text) {
    IDeviceEvents& ev = EventsOf(ctx_);
    const std::string head = "!" + AdressStr;

    if (text == head + "ON\r") ev.StatusText(0, "  Sensor on");
    if (text == head + "OF\r") ev.StatusText(0, "  Sensor off");
    if (text == head + "SB\r") threadResultIsExec = false;
    if (text == head + "DF\r") {
        {
            std::lock_guard<std::mutex> g(ctx_.ReceiveSection);
            ctx_.DefaultsAckPending = false;
        }
        ev.StatusText(1, "The defaults are set");
        ev.DefaultsSet();
    }
    if (text == head + "FX\r") {
        ev.ResultsRow(TResultsRowKind::Latched, *this);
        ev.StatusText(1, "The result is latched");
    }

    const std::string first5 = text.substr(0, 5);
    if (first5 == head + "FR") {
        wdSwitchResult = ResultValue(text, ctx_.ShortStreamRecords.load());
        SwitchedResult = CountToMm(wdSwitchResult);
        ev.ResultsRow(TResultsRowKind::ReadFromLatch, *this);
        ev.StatusText(1, "The result is read from the latch");
    } else if (first5 == head + "LR") {
        wdLastResult = ResultValue(text, ctx_.ShortStreamRecords.load());
        LastResult = CountToMm(wdLastResult);
        ev.ResultsRow(TResultsRowKind::LastResult, *this);
        ev.StatusText(1, "The last result has been read");
    } else {
        if (text.compare(0, 3, "%" + AdressStr) == 0 && AdressStr.size() == 2) {
            // Converted in full before anything is stored, so a bad number
            // leaves the identification as it was.
            const char sep = ctx_.DecimalSeparator.load();
            const std::string model = Mid(text, 4, 10);
            const double shortBound = ToDouble(Mid(text, 15, 6), sep);
            const double range = ToDouble(Mid(text, 22, 7), sep);
            const bool emergency = text.size() >= 30 && text[29] == '!';
            const int32_t serial = StrToInt(Mid(text, 32, 7));
            Model = model;
            ShortBound = shortBound;
            Range = range;
            Emergency = emergency;
            SerialNumber = serial;
        }
        if (text.size() >= 6 && text.compare(0, 3, head) == 0 && AdressStr.size() == 2) {
            const std::string_view code = std::string_view(text).substr(3, 3);
            for (const ParamField& f : kParamFields) {
                if (code != f.code) continue;
                const std::string data = text.substr(6, 2);
                if (f.word) this->*f.word = MyHex(data);
                if (f.byte) this->*f.byte = MyHex(data);
                if (f.text) this->*f.text = data;
                break;
            }
        }
        ctx_.StreamQuiet = false;
        if (threadResultIsExec) {
            // Stream records carry no address: "!" + value + "\r" each.
            const bool shortRecords = ctx_.ShortStreamRecords.load();
            std::string_view records(text);
            const size_t start = records.find('!');
            if (start != std::string_view::npos) records.remove_prefix(start);
            const int n = CountRecords(records, shortRecords);
            size_t pos = 0;
            uint16_t last = 0;
            for (int i = 0; i < n; ++i) {
                ctx_.StreamQuiet = false;
                uint16_t count = 0;
                if (ExtractAt(records, pos, shortRecords, count)) {
                    ev.AddStreamReading(count);
                    last = count;
                } else {
                    ev.ReceiveError(kDataReceiveError);
                }
            }
            // What is left (an incomplete record) waits in the receive buffer
            // for its remaining bytes. This holds also when no record was
            // complete: a two-byte value may contain 0x0D, which made the
            // dispatcher hand over a piece that ends inside a record.
            if (n > 0 || start != std::string_view::npos) {
                std::lock_guard<std::recursive_mutex> g(ctx_.RxLock);
                ctx_.RxBuffer.assign(records.substr(pos));
            }
            ev.ShowLastStreamReading(last);
        }
    }

    ctx_.ReadyToSend = true;
}

// --- Modbus answers ---

void TDevice::GetAnswer_modbus() {
    IDeviceEvents& ev = EventsOf(ctx_);
    const std::array<uint8_t, 255>& f = ctx_.ModbusFrame;

    if (f[1] & 0x80) {
        ctx_.MbWaitLastResult = false;
        ctx_.MbWaitSwitchResult = false;
        ctx_.MbWaitIdent = false;
        ctx_.MbWaitFlags = false;
        ctx_.MbWaitAllParams = false;
        ctx_.ModbusFlagsWritePending = false;
        ctx_.MbWaitPredRez = false;
        if (const char* text = ModbusExceptionText(f[2])) ev.Message(text);
    } else if (f[1] == 0x03) {
        const uint8_t* d = &f[3];
        if (ctx_.MbWaitLastResult) {
            wdLastResult = Word(d);
            LastResult = CountToMm(wdLastResult);
            ev.ResultsRow(TResultsRowKind::LastResult, *this);
            ev.StatusText(1, "The last result has been read");
            ctx_.MbWaitLastResult = false;
        } else if (ctx_.MbWaitSwitchResult) {
            wdSwitchResult = Word(d);
            SwitchedResult = CountToMm(wdSwitchResult);
            ev.ResultsRow(TResultsRowKind::ReadFromLatch, *this);
            ev.StatusText(1, "The lock result was received");
            ctx_.ClearRxBuffer();
            ctx_.MbWaitSwitchResult = false;
        } else {
            if (ctx_.MbWaitIdent) {
                // The frame area holds the same bytes as the receive buffer.
                Model.assign(reinterpret_cast<const char*>(d), 10);
                ShortBound = BigEndian32(d + 10) / 1000.0;
                Range = BigEndian32(d + 14) / 1000.0;
                SerialNumber = BigEndian32(d + 18);
                ctx_.ClearRxBuffer();
                ctx_.MbWaitIdent = false;
            }
            const int level = ctx_.FirmwareLevel.load();
            if (ctx_.MbWaitFlags) {
                const uint8_t flags = d[1];
                GaugeOnOff = flags & 0x01;
                AnalogExit = (flags >> 1) & 0x01;
                if (level != 0) SinchroM = (flags >> 2) & 0x01;
                if (level >= 6) AutoStream = (flags >> 3) & 0x01;
                ctx_.MbWaitFlags = false;
            } else if (ctx_.MbWaitAllParams) {
                // Register r sits at d[2(r - 0x10)], high byte first. A register
                // is taken only when the level has it and the answer carries it
                // (the level-3 block of 19 registers ends before 0x0023).
                const int byteCount = f[2];
                auto has = [&](int reg, int fromLevel) {
                    return level >= fromLevel && 2 * (reg - 0x10) + 2 <= byteCount;
                };
                if (has(0x10, 0)) NetworkAddress = Word(d + 0);
                if (has(0x11, 0)) ByteFormat = Word(d + 2);
                if (has(0x12, 0)) Uart = Word(d + 4);
                if (has(0x13, 0)) PeriodHi = d[6], PeriodLo = d[7];
                if (has(0x14, 0)) Constant = Word(d + 8);
                if (has(0x15, 0)) TimeHi = d[10], TimeLo = d[11];
                if (has(0x16, 0)) TypeData = Word(d + 12);
                if (has(0x17, 0)) MiddlePoint = Word(d + 14);
                if (has(0x18, 0)) MedianPoint = Word(d + 16);
                if (has(0x19, 0)) LowLevelAnalogExitHi = d[18], LowLevelAnalogExitLo = d[19];
                if (has(0x1A, 0)) HighLevelAnalogExitHi = d[20], HighLevelAnalogExitLo = d[21];
                if (has(0x1B, 0)) DiscreteOutputs = d[23];
                if (has(0x1C, 0)) FirstDiffFirstDiscreetExitHi = d[24], FirstDiffFirstDiscreetExitLo = d[25];
                if (has(0x1D, 0)) SecondDiffFirstDiscreetExitHi = d[26], SecondDiffFirstDiscreetExitLo = d[27];
                if (has(0x1E, 0)) FirstDiffSecondDiscreetExitHi = d[28], FirstDiffSecondDiscreetExitLo = d[29];
                if (has(0x1F, 0)) SecondDiffSecondDiscreetExitHi = d[30], SecondDiffSecondDiscreetExitLo = d[31];
                if (has(0x20, 2)) exp_t_max_MB = d[32], exp_t_max_LB = d[33];
                if (has(0x21, 2)) priority = d[35];
                if (has(0x22, 3)) QuickFix = Word(d + 36);
                if (has(0x23, 3)) pred_rez = d[39];
                if (has(0x24, 4)) FixDiapAO_MB = d[40], FixDiapAO_LB = d[41];
                if (has(0x25, 4)) FixDiapDO_MB = d[42], FixDiapDO_LB = d[43];
                if (has(0x35, 6)) {
                    uint8_t* const ip[16] = {&KT7_IP_1,     &KT7_IP_2,     &KT7_IP_3,     &KT7_IP_4,
                                             &KT7_GWIP_1,   &KT7_GWIP_2,   &KT7_GWIP_3,   &KT7_GWIP_4,
                                             &KT7_MASK_1,   &KT7_MASK_2,   &KT7_MASK_3,   &KT7_MASK_4,
                                             &KT7_IPdest_1, &KT7_IPdest_2, &KT7_IPdest_3, &KT7_IPdest_4};
                    for (int i = 0; i < 16; ++i) *ip[i] = d[44 + i];
                    std::string* const mac[12] = {&KT7_MAC_1,       &KT7_MAC_2,       &KT7_MAC_3,
                                                  &KT7_MAC_4,       &KT7_MAC_5,       &KT7_MAC_6,
                                                  &KT7_RemoteMAC_1, &KT7_RemoteMAC_2, &KT7_RemoteMAC_3,
                                                  &KT7_RemoteMAC_4, &KT7_RemoteMAC_5, &KT7_RemoteMAC_6};
                    for (int i = 0; i < 12; ++i) *mac[i] = Hex2(d[60 + i]);
                    KT7_RemotePort_1 = d[72], KT7_RemotePort_2 = d[73];
                    KT7_LocalPort_1 = d[74], KT7_LocalPort_2 = d[75];
                }
                ctx_.MbWaitAllParams = false;
            } else if (ctx_.MbWaitPredRez && level >= 3) {
                pred_rez = d[1];
                ctx_.MbWaitPredRez = false;
            }
        }
    } else if (f[1] == 0x06) {
        if (ctx_.ModbusFlagsWritePending) {
            ctx_.ModbusFlagsWritePending = false;
        } else {
            const char code[3] = {static_cast<char>(f[4]), static_cast<char>(f[5]), '\0'};
            const std::string_view c(code, 2);
            if (c == "ON") {
                ev.StatusText(0, "  Sensor on");
            } else if (c == "OF") {
                ev.StatusText(0, "  Sensor off");
            } else if (c == "FX") {
                ev.ResultsRow(TResultsRowKind::Latched, *this);
                ev.StatusText(1, "The result is latched");
            } else if (c == "DF") {
                {
                    std::lock_guard<std::mutex> g(ctx_.ReceiveSection);
                    ctx_.DefaultsAckPending = false;
                }
                ev.StatusText(1, "The defaults are set");
                ev.DefaultsSet();
            }
        }
    } else if (f[1] == 0x10) {
        NetworkAddress = f[0];
    }

    ctx_.ReadyToSend = true;
}
