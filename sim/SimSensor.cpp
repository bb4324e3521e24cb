/*
 * Simulates one sensor: a 0x71-byte parameter array indexed by identifier, a result generator, and
 * two request handlers. HandleAscii serves '#'-framed text commands; HandleModbus serves register
 * reads, writes and the command register. Both share the parameters, the on/off state, the latched
 * result and the streaming flag, so a setting written over one protocol reads back over the other.
 * Register access goes through ReadRegister and WriteRegisters, which map block registers to
 * identifier pairs via RegisterIds. Each reply carries the rate it travels at and whether it must
 * wait for a rate change; configured faults alter or suppress replies.
 */
#include "sim/SimSensor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/SimProtocol.h"

using namespace sim;

namespace {

// Result codes for no data and out of range, both above the 0..50000 span Measure produces from
// its generator.
constexpr uint16_t kNoData = 65534;
constexpr uint16_t kOutOfRange = 65535;

constexpr int kRegFlags = 0x0000;
constexpr int kRegBlock = 0x0010;
constexpr int kRegPredRez = 0x0023;
constexpr int kRegCommand = 0x00BC;
constexpr int kRegIdent = 0x00BD;
// Identification takes 11 registers (22 bytes): 10 model characters plus three 32-bit values from
// IdentRegisters.
constexpr int kIdentCount = 11;
constexpr int kRegLatched = 0x0100;
constexpr int kRegLast = 0x0101;

// Modbus exception codes the sensors use.
constexpr int kExcFunction = 1;
constexpr int kExcAddress = 2;
constexpr int kExcValue = 3;
constexpr int kExcCount = 5;
constexpr int kExcReadOnly = 6;

// Big-endian value of the two bytes at pos; every caller has already checked the frame length.
uint16_t Be16(const std::string& f, size_t pos) {
    return static_cast<uint16_t>((static_cast<uint8_t>(f[pos]) << 8) | static_cast<uint8_t>(f[pos + 1]));
}

void PutBe16(std::string& s, int v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}

void PutBe32(std::string& s, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Most significant byte first: -1 gives FF FF FF FF.
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((u >> shift) & 0xFF);
}

// Below level 4 the preliminary result type (0x0023) is a register of its own,
// not part of the block: a request must start at it.
bool OutsideBlock(int reg, int level) { return reg == kRegPredRez && level < 4; }

// Writes that start on these registers get exception 6 rather than 2.
bool IsReadOnlyRegister(int reg) {
    return (reg >= kRegIdent && reg < kRegIdent + kIdentCount) || reg == kRegLatched || reg == kRegLast;
}

}  // namespace

// Built from the configuration alone; identifiers not set here stay 0, and 0x50..0x70 is filled
// only for Ethernet sensors or level 5 and up.
std::array<uint8_t, 0x71> TSimSensor::DefaultParams(const TSimSensorConfig& c) {
    std::array<uint8_t, 0x71> p{};
    // Splits a 16-bit value over two identifiers, low byte at loId.
    auto put16 = [&p](int loId, int hiId, int v) {
        p[loId] = static_cast<uint8_t>(v & 0xFF);
        p[hiId] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    p[0x01] = static_cast<uint8_t>(c.address);
    p[0x02] = 1;                 // on after power-up
    p[0x03] = 0;                 // analog output disabled
    p[0x04] = 0;                 // byte format
    p[0x05] = static_cast<uint8_t>(BaudCode(115200));
    put16(0x06, 0x07, 20);       // period 2.0 ms
    p[0x08] = 1;                 // no thinning
    put16(0x09, 0x0A, 100);      // 100 ms without signal
    p[0x0B] = 0;                 // averaging
    p[0x0C] = 1;
    p[0x0D] = 3;
    p[0x0E] = c.predRez;
    p[0x0F] = 0x80;              // brightness
    put16(0x11, 0x12, 0);
    put16(0x13, 0x14, 50000);
    p[0x15] = 0x00;
    put16(0x16, 0x17, 10000);
    put16(0x18, 0x19, 20000);
    put16(0x1A, 0x1B, 30000);
    put16(0x1C, 0x1D, 40000);
    p[0x1E] = 0;
    p[0x1F] = 0;
    put16(0x20, 0x21, 3000);     // maximum exposure, us
    p[0x22] = 0;
    put16(0x23, 0x24, 0);
    put16(0x25, 0x26, 0);
    if (c.ethernet || c.level >= 5) {
        const uint8_t ip[4] = {192, 168, 0, static_cast<uint8_t>(2 + c.address % 250)};
        const uint8_t gw[4] = {192, 168, 0, 1};
        const uint8_t mask[4] = {255, 255, 255, 0};
        const uint8_t dst[4] = {192, 168, 0, 2};
        for (int i = 0; i < 4; ++i) {
            p[0x50 + i] = ip[i];
            p[0x54 + i] = gw[i];
            p[0x58 + i] = mask[i];
            p[0x5C + i] = dst[i];
        }
        const uint32_t s = static_cast<uint32_t>(c.serial);
        // The last three MAC bytes are the low 24 bits of the serial.
        const uint8_t mac[6] = {0x02, 0x4B, 0x54, static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 8),
                                static_cast<uint8_t>(s)};
        for (int i = 0; i < 6; ++i) {
            p[0x60 + i] = mac[i];
            p[0x66 + i] = 0xFF;  // results to every station
        }
        p[0x6C] = 603 >> 8;      // destination port 603, where the program listens
        p[0x6D] = 603 & 0xFF;
        p[0x6E] = 502 >> 8;      // source port 502
        p[0x6F] = 502 & 0xFF;
        p[0x70] = 0;
    }
    return p;
}

TSimSensor::TSimSensor(const TSimSensorConfig& config, uint32_t seed) : config_(config), rng_(seed) {
    params_ = DefaultParams(config_);
    // The configured rate replaces the default and falls back to 115200 when it is not a line
    // rate. RestoreDefaults later returns to 115200, not to config_.baud.
    params_[0x05] = static_cast<uint8_t>(BaudCode(config_.baud) ? BaudCode(config_.baud) : BaudCode(115200));
    // Identifier 02 from DefaultParams is 1, so a new sensor starts switched on.
    on_ = params_[0x02] == 1;
}

int TSimSensor::Baud() const {
    int b = BaudFromCode(params_[0x05]);
    return b > 0 ? b : 115200;
}

// Identifiers outside the array, or absent at this level, read as -1.
int TSimSensor::Param(int id) const {
    if (id < 0 || id >= static_cast<int>(params_.size()) || !IdExists(id, Level())) return -1;
    return params_[id];
}

void TSimSensor::RestoreDefaults() {
    // Only the address survives a defaults command; the rate in 05 and every other identifier
    // return to DefaultParams.
    uint8_t address = params_[0x01];
    params_ = DefaultParams(config_);
    params_[0x01] = address;
}

uint16_t TSimSensor::Measure(double t) {
    // A switched-off sensor always reports no data, even when a fixed result is configured.
    if (!on_) return kNoData;
    // A non-negative fixedResult replaces the generator and draws no random numbers.
    if (config_.fixedResult >= 0) return static_cast<uint16_t>(config_.fixedResult);
    double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    // About 1% of draws give no data and another 1% give out of range.
    if (r < 0.01) return kNoData;
    if (r < 0.02) return kOutOfRange;
    // A target swinging slowly through most of the range, with a faster ripple and noise.
    const double pi = 3.14159265358979;
    // At t = 0 both sines are 0, so pos is 25000 plus noise; the slow term spans 7000..43000 and
    // the ripple adds up to 3000 either way.
    double pos = 25000 + 18000 * std::sin(2 * pi * t / 5.0) + 3000 * std::sin(2 * pi * t / 0.7) +
                 std::normal_distribution<double>(0.0, 40.0)(rng_);
    pos = std::clamp(pos, 0.0, 50000.0);
    double out = pos;
    // From level 3 with identifier 0E at 1, the result is the change since the previous call,
    // centred on 25000: a move from 20000 to 20100 gives 25100.
    if (Level() >= 3 && params_[0x0E] == 1) out = 25000 + (pos - prevPosition_);  // derivative result
    // Updated in both modes, so a switch to the derivative result starts from the last measured
    // position.
    prevPosition_ = pos;
    return static_cast<uint16_t>(std::lround(std::clamp(out, 0.0, 50000.0)));
}

std::string TSimSensor::EncodeResult(uint16_t value) const {
    // Short results are the two raw bytes, high first; otherwise five zero-padded digits, 42
    // giving "00042".
    if (config_.shortResults) {
        std::string s;
        PutBe16(s, value);
        return s;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05u", static_cast<unsigned>(value));
    return buf;
}

std::string TSimSensor::AsciiAddress() const {
    // A configured wrongAddress replaces the real address in every ASCII answer.
    return Hex2(config_.faults.wrongAddress >= 0 ? config_.faults.wrongAddress : Address());
}

std::string TSimSensor::IdentLine() const {
    std::string model = config_.model;
    // The model is padded or cut to exactly 10 characters.
    model.resize(10, ' ');
    char serial[16];
    // Only the last 7 decimal digits of the serial are printed, zero-padded.
    std::snprintf(serial, sizeof serial, "%07d", static_cast<int>(config_.serial % 10000000));
    // Layout: '%', address, model, the lower limit in 6 characters and the range in 7. Then comes
    // '!' or a blank for the emergency flag, followed by the serial and '\r'.
    return "%" + AsciiAddress() + model + " " + FixedWidth(config_.lower, 6) + " " + FixedWidth(config_.range, 7) +
           " " + (config_.emergency ? "!" : " ") + " " + serial + "\r";
}

std::string TSimSensor::IdentRegisters() const {
    std::string s = config_.model;
    s.resize(10, ' ');
    // Lower limit and range are sent as signed thousandths: 80.0 becomes 80000.
    PutBe32(s, static_cast<int32_t>(std::lround(config_.lower * 1000)));
    PutBe32(s, static_cast<int32_t>(std::lround(config_.range * 1000)));
    PutBe32(s, config_.serial);
    return s;
}

// Deterministic value for stream record k. Records 0..2 are 65534; k % 97 == 50 gives 65535 and k
// % 89 == 60 gives 65534, both tested before the last digit. The remaining cases put 0x0D, the
// '\r' byte that ends a record, in the high byte, the low byte or both. All other records give
// values in 0..50000.
uint16_t SimStreamSequenceCode(uint64_t k) {
    if (k < 3) return 0xFFFE;
    if (k % 97 == 50) return 0xFFFF;
    if (k % 89 == 60) return 0xFFFE;
    switch (k % 10) {
        case 3: return static_cast<uint16_t>(0x0D00 | ((k * 7) & 0xFF));             // 0x0D high byte
        case 7: return static_cast<uint16_t>((((k * 13) % 0xC3) << 8) | 0x0D);       // 0x0D low byte
        case 9: return 0x0D0D;                                                      // both
        default: return static_cast<uint16_t>((k * 7919) % 50001);
    }
}

std::string TSimSensor::StreamRecord(double nowSec) {
    const uint16_t code =
        pattern_ == TSimStreamPattern::Sequence ? SimStreamSequenceCode(streamIndex_) : Measure(nowSec);
    // The index advances after use, so the first record after a start uses index 0.
    ++streamIndex_;
    return "!" + EncodeResult(code) + "\r";
}

std::optional<TSimReply> TSimSensor::HandleAscii(const std::string& frame, double nowSec) {
    if (config_.faults.silent) return std::nullopt;
    // Six bytes is the minimum: '#', two address digits, a two-letter command and '\r'.
    if (frame.size() < 6 || frame[0] != '#' || frame.back() != '\r') return std::nullopt;
    int addr = ParseHex2(frame, 1);
    if (addr < 0) return std::nullopt;
    const bool broadcast = addr == 0;
    if (!broadcast && addr != Address()) return std::nullopt;
    // The body lies between the address and the final '\r': "#01ON\r" gives "ON".
    const std::string body = frame.substr(3, frame.size() - 4);

    if (streaming_) {
        // Busy streaming: only the stop command is heard (a broadcast latch still latches).
        if (broadcast && body == "FX") latched_ = Measure(nowSec);
        // Every broadcast is dropped unanswered here, even after a latch; only an addressed stop
        // gets through.
        if (broadcast || body != "SB") return std::nullopt;
        // The streamAfterStop fault leaves the stream running although the stop is acknowledged.
        streaming_ = config_.faults.streamAfterStop;
        return TSimReply{"!" + AsciiAddress() + "SB\r", Baud(), false};
    }

    // The rate before the command is kept because a write to 05 or a defaults command may change
    // it.
    const int oldBaud = Baud();
    std::optional<std::string> code;  // what follows "!" + address
    bool ident = false;
    if (body == "ON") {
        on_ = true;
        code = body;
    } else if (body == "OF") {
        on_ = false;
        code = body;
    } else if (body == "FL" || body == "SB") {
        code = body;
    } else if (body == "FX") {
        latched_ = Measure(nowSec);
        code = body;
    } else if (body == "DF") {
        RestoreDefaults();  // answered at the old rate, then 115200
        code = body;
    } else if (body == "FR") {
        code = "FR" + EncodeResult(latched_);
    } else if (body == "LR") {
        code = "LR" + EncodeResult(Measure(nowSec));
    } else if (body == "ID") {
        ident = true;
    } else if (body == "ST") {
        // Only an addressed start begins streaming and resets the record index; a broadcast start
        // is ignored.
        if (!broadcast) {
            streaming_ = true;
            streamIndex_ = 0;
        }
        return std::nullopt;  // the records are the answer
    } else if (body.size() == 3 && body[0] == 'R') {
        int id = ParseHex2(body, 1);
        if (id < 0 || !IdExists(id, Level())) return std::nullopt;
        code = body + Hex2(params_[id]);
    } else if (body.size() == 5 && body[0] == 'W') {
        int id = ParseHex2(body, 1);
        int value = ParseHex2(body, 3);
        if (id < 0 || value < 0 || !IdWritable(id, Level())) return std::nullopt;
        // Address 0 is the broadcast address, so it cannot be assigned.
        if (id == 0x01 && value == 0) return std::nullopt;
        if (id == 0x05 && BaudFromCode(value) < 0) return std::nullopt;
        params_[id] = static_cast<uint8_t>(value);
        code = body;  // echoed from the new address, at the new rate
    } else {
        return std::nullopt;
    }
    // Broadcast commands are acted on but never answered.
    if (broadcast) return std::nullopt;

    TSimReply reply;
    reply.bytes = ident ? IdentLine() : "!" + AsciiAddress() + *code + "\r";
    const bool defaults = body == "DF";
    // A defaults answer goes at the old rate without waiting. Other answers use the current rate
    // and wait when it changed: W0506 switches to 230400, and the echo waits for it.
    reply.baud = defaults ? oldBaud : Baud();
    reply.waitForRate = !defaults && Baud() != oldBaud;
    return reply;
}

bool TSimSensor::ReadRegister(int reg, uint16_t& value, double nowSec) {
    const int level = Level();
    if (reg == kRegFlags) {
        // Packs 02 into bit 0 and 03 into bit 1, adds 1E in bit 2 from level 1, and adds 70 in bit
        // 3 from level 6.
        value = static_cast<uint16_t>((params_[0x02] & 1) | (params_[0x03] & 1) << 1 |
                                      (level >= 1 ? (params_[0x1E] & 1) << 2 : 0) |
                                      (level >= 6 ? (params_[0x70] & 1) << 3 : 0));
        return true;
    }
    // At level 3 the 19-register block ends at 0x22, so 0x23 is admitted separately; from level 4
    // the block covers it.
    if ((reg >= kRegBlock && reg < kRegBlock + BlockRegisterCount(level)) || (reg == kRegPredRez && level >= 3)) {
        int hi = -1, lo = -1;
        RegisterIds(reg, hi, lo);
        value = static_cast<uint16_t>((hi >= 0 ? params_[hi] << 8 : 0) | params_[lo]);
        return true;
    }
    if (reg >= kRegIdent && reg < kRegIdent + kIdentCount) {
        std::string id = IdentRegisters();
        // Register 0xBD holds model bytes 0 and 1; 0xC7 holds the last two serial bytes.
        value = Be16(id, static_cast<size_t>(2 * (reg - kRegIdent)));
        return true;
    }
    if (reg == kRegLatched) {
        value = latched_;
        return true;
    }
    if (reg == kRegLast) {
        // Each read takes a fresh measurement and advances the generator.
        value = Measure(nowSec);
        return true;
    }
    return false;
}

// Flags, the block at this level and, from level 3, register 0x23.
static bool Writable(int reg, int level) {
    return reg == kRegFlags || (reg >= kRegBlock && reg < kRegBlock + BlockRegisterCount(level)) ||
           (reg == kRegPredRez && level >= 3);
}

// Returns 0 or a Modbus exception code. The first loop checks every value, and parameters change
// only when all pass, so one bad value leaves the sensor as it was.
int TSimSensor::WriteRegisters(int start, const std::vector<uint16_t>& values, bool& rateChanged) {
    const int level = Level();
    // A bad start register gives 6 when it is read-only and 2 otherwise; a bad later register
    // gives 5.
    if (!Writable(start, level)) return IsReadOnlyRegister(start) ? kExcReadOnly : kExcAddress;
    for (size_t i = 0; i < values.size(); ++i) {
        const int reg = start + static_cast<int>(i);
        const uint16_t v = values[i];
        // Below level 4, register 0x23 must start the write: writing 0x22..0x23 at level 3 fails
        // with 5.
        if (!Writable(reg, level) || (i > 0 && OutsideBlock(reg, level))) return kExcCount;
        if (reg == kRegFlags) {
            const int mask = 0x3 | (level >= 1 ? 0x4 : 0) | (level >= 6 ? 0x8 : 0);
            // Flag bits the level lacks are refused: at level 0 only bits 0 and 1 may be set.
            if (v & ~mask) return kExcValue;
            continue;
        }
        int hi = -1, lo = -1;
        RegisterIds(reg, hi, lo);
        // Single-byte registers take 0..255 only.
        if (hi < 0 && v > 0xFF) return kExcValue;
        // Address 0 and unknown rate codes are refused, as in the ASCII write.
        if (lo == 0x01 && v == 0) return kExcValue;
        if (lo == 0x05 && BaudFromCode(v) < 0) return kExcValue;
    }
    const int oldBaud = Baud();
    for (size_t i = 0; i < values.size(); ++i) {
        const int reg = start + static_cast<int>(i);
        const uint16_t v = values[i];
        if (reg == kRegFlags) {
            params_[0x02] = v & 1;
            params_[0x03] = (v >> 1) & 1;
            if (level >= 1) params_[0x1E] = (v >> 2) & 1;
            if (level >= 6) params_[0x70] = (v >> 3) & 1;
            continue;
        }
        int hi = -1, lo = -1;
        RegisterIds(reg, hi, lo);
        // The register for identifier 04 passes validation but is never stored.
        if (lo == 0x04) continue;  // byte format is fixed; the block carries 0 there
        if (hi >= 0) params_[hi] = static_cast<uint8_t>(v >> 8);
        params_[lo] = static_cast<uint8_t>(v & 0xFF);
    }
    // Set so the caller sends the answer only after the line has switched rate.
    rateChanged = Baud() != oldBaud;
    return 0;
}

TSimReply TSimSensor::ModbusReply(const std::string& body, bool rateChanged) const {
    TSimReply reply;
    reply.bytes = WithCrc(body);
    // Flipping bits in the last CRC byte makes the receiver's CRC check fail.
    if (config_.faults.corruptCrc) reply.bytes.back() = static_cast<char>(reply.bytes.back() ^ 0x5A);
    reply.baud = Baud();
    reply.waitForRate = rateChanged;
    return reply;
}

std::optional<TSimReply> TSimSensor::HandleModbus(const std::string& f, double nowSec) {
    // Four bytes is address, function and the two CRC bytes, the least any request can be.
    if (config_.faults.silent || f.size() < 4) return std::nullopt;
    const int addr = static_cast<uint8_t>(f[0]);
    const bool broadcast = addr == 0;
    // A streaming sensor ignores every Modbus request.
    if ((!broadcast && addr != Address()) || streaming_) return std::nullopt;
    const int fn = static_cast<uint8_t>(f[1]);
    auto replyAddress = [this]() {
        return static_cast<char>(config_.faults.wrongAddress >= 0 ? config_.faults.wrongAddress : Address());
    };
    // Exception answers echo the function with bit 7 set; broadcasts get no answer.
    auto exception = [&](int code) -> std::optional<TSimReply> {
        if (broadcast) return std::nullopt;
        std::string body{replyAddress(), static_cast<char>(fn | 0x80), static_cast<char>(code)};
        return ModbusReply(body, false);
    };
    // A configured exception answers every request before any decoding.
    if (config_.faults.modbusException != 0) return exception(config_.faults.modbusException);

    if (fn == 0x03 && f.size() == 8) {
        const int start = Be16(f, 2);
        const int count = Be16(f, 4);
        // Reads of 1..125 registers; start 0x10 with count 3 returns 6 data bytes.
        if (count < 1 || count > 125) return exception(kExcCount);
        std::string body{replyAddress(), 0x03, static_cast<char>(2 * count)};
        for (int i = 0; i < count; ++i) {
            uint16_t v = 0;
            if (i > 0 && OutsideBlock(start + i, Level())) return exception(kExcCount);
            // An unknown first register gives 2; a missing register later in the run gives 5.
            if (!ReadRegister(start + i, v, nowSec)) return exception(i == 0 ? kExcAddress : kExcCount);
            PutBe16(body, v);
        }
        if (broadcast) return std::nullopt;
        return ModbusReply(body, false);
    }
    if (fn == 0x06 && f.size() == 8) {
        const int reg = Be16(f, 2);
        const uint16_t value = Be16(f, 4);
        const int oldBaud = Baud();
        bool rateChanged = false;
        if (reg == kRegCommand) {
            // The command is the two value bytes read as ASCII, so writing 0x4F4E to 0xBC means
            // ON.
            const std::string cmd = f.substr(4, 2);
            if (cmd == "ON") {
                on_ = true;
            } else if (cmd == "OF") {
                on_ = false;
            } else if (cmd == "FX") {
                latched_ = Measure(nowSec);
            } else if (cmd == "DF") {
                RestoreDefaults();
            } else if (cmd != "FL") {
                return exception(kExcValue);
            }
        } else if (int e = WriteRegisters(reg, {value}, rateChanged); e != 0) {
            return exception(e == kExcCount ? kExcAddress : e);
        }
        if (broadcast) return std::nullopt;
        // The answer echoes the register and value, with the reply address in front.
        std::string body = f.substr(0, 6);
        body[0] = replyAddress();
        TSimReply reply = ModbusReply(body, rateChanged);
        if (reg == kRegCommand) reply.baud = oldBaud;  // a defaults command is answered at the old rate
        return reply;
    }
    if (fn == 0x10 && f.size() >= 9) {
        const int start = Be16(f, 2);
        const int count = Be16(f, 4);
        const int bytes = static_cast<uint8_t>(f[6]);
        // Up to 123 registers; the byte count must be twice the count, and the frame exactly 9 +
        // bytes long.
        if (count < 1 || count > 123) return exception(kExcCount);
        if (bytes != 2 * count || f.size() != static_cast<size_t>(9 + bytes)) return exception(kExcValue);
        std::vector<uint16_t> values;
        for (int i = 0; i < count; ++i) values.push_back(Be16(f, static_cast<size_t>(7 + 2 * i)));
        bool rateChanged = false;
        if (int e = WriteRegisters(start, values, rateChanged); e != 0) return exception(e);
        if (broadcast) return std::nullopt;
        // The answer carries the start and count, not the values.
        std::string body{replyAddress(), 0x10};
        PutBe16(body, start);
        PutBe16(body, count);
        return ModbusReply(body, rateChanged);
    }
    // Any other function, or a known one with the wrong length, gets exception 1.
    return exception(kExcFunction);
}
