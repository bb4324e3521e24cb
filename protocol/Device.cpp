#include "protocol/Device.h"

#include <algorithm>
#include <string_view>

#include "protocol/ModbusCrc.h"
#include "protocol/RegisterMap.h"
#include "text/HexText.h"
#include "text/NumberText.h"

namespace {

const char* const kStreamPrefix = "takqxqzi";
const char* const kDataReceiveError = "Data receive error";

IDeviceEvents& EventsOf(TProtocolContext& ctx) {
    static IDeviceEvents none;
    return ctx.Events ? *ctx.Events : none;
}

bool IsModbus(const TProtocolContext& ctx) { return ctx.ProtocolMode.load() == 1; }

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

// The identifier of a parameter answer "!" + address + code + two hex digits:
// "Rnn" answers a read, "W01" confirms a new address.
const TRegisterField* FieldOfAnswerCode(std::string_view code) {
    if (code == "W01") return RegisterFieldOfId(0x01);
    if (code.size() != 3 || code[0] != 'R') return nullptr;
    const int hi = HexDigitValue(code[1]), lo = HexDigitValue(code[2]);
    // Only the upper-case form the sensor sends names an identifier.
    if (hi < 0 || lo < 0 || HexByteText(unsigned(hi * 16 + lo)) != code.substr(1)) return nullptr;
    return RegisterFieldOfId(static_cast<uint8_t>(hi * 16 + lo));
}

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

std::string SearchProbeFrame(int address, int protocolMode) {
    if (protocolMode == 1) return ModbusRead(static_cast<uint8_t>(address), 0x0010, 1);
    return AsciiFrame(HexNumberText(static_cast<unsigned>(address)), "R01");
}

TDevice::TDevice(TProtocolContext& ctx, const std::string& addressText) : AdressStr(addressText), ctx_(ctx) {
    EventsOf(ctx_).DeviceCreated();
}

uint8_t TDevice::AddressByte() const { return HexByteOrZero(AdressStr); }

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
    DCommand = AsciiFrame(AdressStr, "R" + HexByteText(static_cast<unsigned>(number)));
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
        DCommand = AsciiFrame(target, "W" + HexByteText(static_cast<unsigned>(number)) + data);
        return GatedSend(ctx_, DCommand);
    }
    const uint8_t addr = HexByteOrZero(target);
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
    // Cleared before the request goes out, so only an answer to this request sets it.
    if (!IsModbus(ctx_)) {
        DCommand = AsciiFrame(AdressStr, "ID");
        sent = GatedSend(ctx_, DCommand, [this] { Identified = false; });
    } else {
        DCommand = ModbusRead(AddressByte(), 0x00BD, 0x0B);
        sent = GatedSend(ctx_, DCommand, [this] {
            Identified = false;
            ctx_.MbWaitIdent = true;
        });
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
    const int n = ModbusBlockRegisterCount(ctx_.FirmwareLevel.load());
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
            const double shortBound = static_cast<double>(Str2Float(Mid(text, 15, 6), sep));
            const double range = static_cast<double>(Str2Float(Mid(text, 22, 7), sep));
            const bool emergency = text.size() >= 30 && text[29] == '!';
            const int32_t serial = StrToInt(Mid(text, 32, 7));
            Model = model;
            ShortBound = shortBound;
            Range = range;
            Emergency = emergency;
            SerialNumber = serial;
            Identified = true;
        }
        if (text.size() >= 6 && text.compare(0, 3, head) == 0 && AdressStr.size() == 2) {
            if (const TRegisterField* field = FieldOfAnswerCode(std::string_view(text).substr(3, 3)))
                StoreAsciiValue(*this, *field, text.substr(6, 2));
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
                std::string_view rest = records.substr(pos);
                // Five-digit records hold no carriage return before their end,
                // so a rest with one is a line that is no record (an answer of
                // another kind): it is dropped, not kept to be read again.
                if (!shortRecords) {
                    const size_t cr = rest.rfind('\r');
                    if (cr != std::string_view::npos) rest.remove_prefix(cr + 1);
                }
                std::lock_guard<std::recursive_mutex> g(ctx_.RxLock);
                ctx_.RxBuffer.assign(rest);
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
        ctx_.ForgetAllModbusRequests();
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
                // Eleven registers, 22 bytes; a shorter answer is not an
                // identification (what follows its data is a stale frame).
                if (f[2] >= 22) {
                    // The frame area holds the same bytes as the receive buffer.
                    Model.assign(reinterpret_cast<const char*>(d), 10);
                    ShortBound = BigEndian32(d + 10) / 1000.0;
                    Range = BigEndian32(d + 14) / 1000.0;
                    SerialNumber = BigEndian32(d + 18);
                    Identified = true;
                }
                ctx_.ClearRxBuffer();
                ctx_.MbWaitIdent = false;
            }
            const int level = ctx_.FirmwareLevel.load();
            if (ctx_.MbWaitFlags) {
                for (const TRegisterField& field : RegisterMap()) StoreFromModbusFlags(*this, field, d[1], level);
                ctx_.MbWaitFlags = false;
            } else if (ctx_.MbWaitAllParams) {
                // A register is taken only when the level has it and the answer
                // carries it (the level-3 block of 19 registers ends before 0x0023).
                const int byteCount = f[2];
                for (const TRegisterField& field : RegisterMap())
                    StoreFromModbusBlock(*this, field, d, byteCount, level);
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
