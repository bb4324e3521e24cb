/*
 * Builds, reads and writes simulator bus configurations: a fixed demo bus, a line-oriented text
 * format of [bus], [udp] and [sensor] sections parsed into TSimBusConfig, the matching formatter,
 * and the choice of sensor whose figures head UDP datagrams. Parsing takes each line through
 * StripComment and Trim, then dispatches on the section last opened. Each [sensor] header opens a
 * draft that the following keys fill in. Only after the whole text is read are unset level,
 * short-result and Ethernet flags derived from the model text. The caller's output is assigned
 * only on success, so a failed parse leaves it unchanged.
 */
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim/SimBus.h"
#include "sim/SimProtocol.h"

TSimBusConfig DemoBusConfig() {
    TSimBusConfig bus;
    // Returns a reference into bus.sensors so the caller can set one more field on the sensor just
    // added; it must be used before the next add, since push_back may reallocate and invalidate
    // it.
    auto add = [&bus](int address, int baud, const char* model, int level, double lower, double range,
                      int32_t serial) -> TSimSensorConfig& {
        TSimSensorConfig s;
        s.address = address;
        s.baud = baud;
        s.model = model;
        s.level = level;
        s.lower = lower;
        s.range = range;
        s.serial = serial;
        bus.sensors.push_back(s);
        return bus.sensors.back();
    };
    add(1, 115200, "KT7 12.1  ", 6, 80, 50, 1207001).ethernet = true;
    add(2, 9600, "KT7 9.05  ", 4, 30, 10, 905002);
    // third is finished before the next add call for the reason above.
    TSimSensorConfig& third = add(3, 921600, "KT7 2.10  ", 1, 10, 5, 210003);
    third.shortResults = true;
    third.emergency = true;
    add(10, 57600, "KT2 v2.01 ", 3, 15, 25, 201010).predRez = 1;
    return bus;
}

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF line endings read like LF; an
// all-blank string gives "".
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The whole text must be a base-10 integer within [lo, hi]: errno catches values that overflow
// long, and the *end check rejects trailing text, e.g. "0x10" stops at 'x' and fails.
bool ToInt(const std::string& v, long lo, long hi, long& out) {
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < lo || n > hi) return false;
    out = n;
    return true;
}

// Also rejects inf and nan through isfinite; an overflowing literal such as "1e999" yields
// HUGE_VAL and fails the same way.
bool ToDouble(const std::string& v, double lo, double hi, double& out) {
    if (v.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (*end != '\0' || !std::isfinite(d) || d < lo || d > hi) return false;
    out = d;
    return true;
}

// Only these exact lowercase spellings count, so "Yes" or "TRUE" is an error.
bool ToBool(const std::string& v, bool& out) {
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        out = true;
        return true;
    }
    if (v == "no" || v == "false" || v == "off" || v == "0") {
        out = false;
        return true;
    }
    return false;
}

// The line without its comment: "#" or ";" at the start or after a blank
// starts a comment, except inside a double-quoted text. A quoted text runs to
// the next double quote. False when a quote is not closed.
bool StripComment(const std::string& line, std::string& out) {
    // quoted flips at every double quote, so in model = "A #1"  # note the first '#' is kept and
    // the second, after a blank, starts the comment; a '#' straight after a non-blank, as in a#b,
    // is kept too.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '#' || c == ';') && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            out = line.substr(0, i);
            return true;
        }
    }
    out = line;
    // Reached only when no comment cut the line; an odd number of quotes leaves quoted set and
    // reports failure.
    return !quoted;
}

// The has-flags record keys given explicitly, so the pass after parsing does not overwrite them
// with values derived from the model; line holds the number of the section's header line.
struct SensorDraft {
    TSimSensorConfig cfg;
    bool hasLevel = false, hasShort = false, hasEthernet = false;
    int line = 0;
};

}  // namespace

bool ParseUdpTarget(const std::string& text, TSimUdpConfig& out) {
    // Splits at the last colon; a text starting with ':' has no host and is rejected.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string host = text.substr(0, colon);
    unsigned a = 0, b = 0, c = 0, e = 0;
    char extra = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &e, &extra) != 4 || a > 255 || b > 255 ||
        c > 255 || e > 255)
        return false;
    long port = 0;
    if (!ToInt(text.substr(colon + 1), 1, 65535, port)) return false;
    // out is changed only once both host and port are valid.
    out.host = host;
    out.port = static_cast<int>(port);
    return true;
}

TSimUdpSensor UdpSensorOf(const TSimBusConfig& config) {
    const TSimSensorConfig* chosen = nullptr;
    // The first match wins: with udp.sensor at 0 or above it must equal a sensor address, below 0
    // the first Ethernet sensor is taken.
    for (const TSimSensorConfig& s : config.sensors)
        if ((config.udp.sensor >= 0 && s.address == config.udp.sensor) || (config.udp.sensor < 0 && s.ethernet)) {
            chosen = &s;
            break;
        }
    // Falls back to the first sensor; with no sensors the default TSimUdpSensor is returned.
    if (!chosen && !config.sensors.empty()) chosen = &config.sensors.front();
    TSimUdpSensor out;
    if (chosen) {
        out.serial = static_cast<uint32_t>(chosen->serial);
        // Rounded to the nearest integer and cut to 16 bits: lower 80.4 gives 80, while 70000
        // gives 70000 & 0xFFFF = 4464.
        out.lower = static_cast<int>(std::lround(chosen->lower)) & 0xFFFF;
        out.range = static_cast<int>(std::lround(chosen->range)) & 0xFFFF;
        out.derivative = chosen->predRez == 1;
    }
    return out;
}

bool ParseSimConfig(const std::string& text, TSimBusConfig& out, std::string& error) {
    TSimBusConfig bus;
    std::vector<SensorDraft> drafts;
    enum { None, Bus, Sensor, Udp } section = None;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // The message names the line being read; returning false lets every error path be written as
    // return fail(...).
    auto fail = [&](const std::string& msg) {
        error = "line " + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line;
        // Comments are removed before trimming so blanks in front of a comment are trimmed as
        // well.
        if (!StripComment(raw, line)) return fail("a double quote is not closed");
        line = Trim(line);
        if (line.empty()) continue;
        // A header must match exactly after trimming, so "[ bus ]" is unknown. Repeating [bus] or
        // [udp] continues the same settings, while each [sensor] starts a new sensor.
        if (line[0] == '[') {
            if (line == "[bus]") {
                section = Bus;
            } else if (line == "[udp]") {
                section = Udp;
            } else if (line == "[sensor]") {
                section = Sensor;
                drafts.push_back(SensorDraft{});
                drafts.back().line = lineNo;
            } else {
                return fail("unknown section " + line);
            }
            continue;
        }
        // Splits at the first '=', so a value may itself contain '='.
        size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected key = value");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        long n = 0;
        double d = 0;
        bool b = false;
        // Keys before any section header are rejected.
        if (section == None) return fail("\"" + key + "\" outside [bus], [udp] or [sensor]");
        if (section == Udp) {
            TSimUdpConfig& u = bus.udp;
            if (key == "target") {
                if (!ParseUdpTarget(value, u)) return fail("target must be IPv4-address:port (port 1 to 65535)");
            } else if (key == "rate") {
                if (!ToDouble(value, 0.01, 1000000, d)) return fail("rate must be 0.01 to 1000000 datagrams per second");
                u.rate = d;
            } else if (key == "count") {
                if (!ToInt(value, 0, 2000000000L, n)) return fail("count must be 0 to 2000000000");
                u.count = n;
            } else if (key == "pattern") {
                if (value != "sequence" && value != "wave") return fail("pattern must be sequence or wave");
                u.pattern = value;
            } else if (key == "sensor") {
                if (!ToInt(value, -1, 255, n)) return fail("sensor must be an address 1 to 255, or -1");
                u.sensor = static_cast<int>(n);
            } else if (key == "badChecksumEvery" || key == "shortEvery" || key == "longEvery" ||
                       key == "pauseEvery") {
                // One range check serves all four counters; the conditional expression then picks
                // the field to assign.
                if (!ToInt(value, 0, 1000000000L, n)) return fail(key + " must be 0 to 1000000000");
                (key == "badChecksumEvery" ? u.badChecksumEvery
                 : key == "shortEvery"     ? u.shortEvery
                 : key == "longEvery"      ? u.longEvery
                                           : u.pauseEvery) = static_cast<int>(n);
            } else if (key == "pauseSeconds") {
                if (!ToDouble(value, 0, 3600, d)) return fail("pauseSeconds must be 0 to 3600");
                u.pauseSeconds = d;
            } else {
                return fail("unknown key \"" + key + "\" in [udp]");
            }
            continue;
        }
        if (section == Bus) {
            if (key == "streamIntervalMs") {
                if (!ToInt(value, 0, 10000, n)) return fail("streamIntervalMs must be 0 to 10000");
                bus.streamIntervalMs = static_cast<int>(n);
            } else if (key == "streamPattern") {
                if (value == "measured") bus.streamPattern = TSimStreamPattern::Measured;
                else if (value == "sequence") bus.streamPattern = TSimStreamPattern::Sequence;
                else return fail("streamPattern must be measured or sequence");
            } else if (key == "seed") {
                if (!ToInt(value, 0, 4294967295L, n)) return fail("seed must be 0 to 4294967295");
                bus.seed = static_cast<uint32_t>(n);
            } else if (key == "trace") {
                if (!ToBool(value, b)) return fail("trace must be yes or no");
                bus.trace = b;
            } else {
                return fail("unknown key \"" + key + "\" in [bus]");
            }
            continue;
        }
        // Only [sensor] is left here, and entering it always pushed a draft, so drafts.back()
        // exists.
        SensorDraft& s = drafts.back();
        TSimSensorConfig& c = s.cfg;
        TSimFaults& f = c.faults;
        // Returns fail's false with its message already set, so callers only return false.
        auto boolKey = [&](bool& field) {
            if (!ToBool(value, b)) return fail(key + " must be yes or no");
            field = b;
            return true;
        };
        if (key == "address") {
            if (!ToInt(value, 1, 255, n)) return fail("address must be 1 to 255");
            c.address = static_cast<int>(n);
        } else if (key == "baud") {
            // The range check runs first so the int cast stays in bounds before the line-rate
            // check.
            if (!ToInt(value, 1, 921600, n) || !sim::IsLineRate(static_cast<int>(n)))
                return fail("baud must be one of 9600 19200 38400 57600 115200 230400 460800 921600");
            c.baud = static_cast<int>(n);
        } else if (key == "model") {
            std::string m = value;
            // Quotes keep the blanks that Trim would strip: "KT7 9.05  " keeps both trailing
            // blanks. A lone quote or a missing closing quote also fails, since find then does not
            // return the last index.
            if (!m.empty() && m.front() == '"') {
                // The quotes keep blanks; nothing may follow the closing one.
                if (m.find('"', 1) != m.size() - 1) return fail("model: text after the closing double quote");
                m = m.substr(1, m.size() - 2);
            }
            if (m.find('"') != std::string::npos) return fail("model cannot contain a double quote");
            if (m.size() > 10) return fail("model must be at most 10 characters");
            // Shorter names are padded with blanks to exactly 10 characters.
            m.resize(10, ' ');
            c.model = m;
        } else if (key == "level") {
            if (!ToInt(value, 0, 6, n)) return fail("level must be 0 to 6");
            c.level = static_cast<int>(n);
            s.hasLevel = true;
        } else if (key == "lower") {
            if (!ToDouble(value, 0, 999999, d)) return fail("lower must be 0 to 999999");
            c.lower = d;
        } else if (key == "range") {
            if (!ToDouble(value, 0.001, 9999999, d)) return fail("range must be 0.001 to 9999999");
            c.range = d;
        } else if (key == "serial") {
            if (!ToInt(value, 0, 9999999, n)) return fail("serial must be 0 to 9999999");
            c.serial = static_cast<int32_t>(n);
        } else if (key == "emergency") {
            if (!boolKey(c.emergency)) return false;
        } else if (key == "shortResults") {
            if (!boolKey(c.shortResults)) return false;
            s.hasShort = true;
        } else if (key == "predRez") {
            if (!ToInt(value, 0, 1, n)) return fail("predRez must be 0 or 1");
            c.predRez = static_cast<uint8_t>(n);
        } else if (key == "ethernet") {
            if (!boolKey(c.ethernet)) return false;
            s.hasEthernet = true;
        } else if (key == "fixedResult") {
            if (!ToInt(value, -1, 65535, n)) return fail("fixedResult must be -1 to 65535");
            c.fixedResult = static_cast<int>(n);
        } else if (key == "lateMs") {
            if (!ToInt(value, 0, 60000, n)) return fail("lateMs must be 0 to 60000");
            f.lateMs = static_cast<int>(n);
        } else if (key == "byteByByte") {
            if (!boolKey(f.byteByByte)) return false;
        } else if (key == "wrongAddress") {
            if (!ToInt(value, -1, 255, n)) return fail("wrongAddress must be -1 to 255");
            f.wrongAddress = static_cast<int>(n);
        } else if (key == "corruptCrc") {
            if (!boolKey(f.corruptCrc)) return false;
        } else if (key == "modbusException") {
            if (!ToInt(value, 0, 127, n)) return fail("modbusException must be 0 to 127");
            f.modbusException = static_cast<int>(n);
        } else if (key == "streamAfterStop") {
            if (!boolKey(f.streamAfterStop)) return false;
        } else if (key == "silent") {
            if (!boolKey(f.silent)) return false;
        } else {
            return fail("unknown key \"" + key + "\" in [sensor]");
        }
    }
    // LevelFromModel supplies a level and a short-result flag from the model text; ethernet
    // defaults to level 5 or higher, using the final level whether given or derived, so level = 6
    // alone yields an Ethernet sensor.
    for (SensorDraft& s : drafts) {
        bool shortResults = false;
        int level = sim::LevelFromModel(s.cfg.model, &shortResults);
        if (!s.hasLevel) s.cfg.level = level;
        if (!s.hasShort) s.cfg.shortResults = shortResults;
        if (!s.hasEthernet) s.cfg.ethernet = s.cfg.level >= 5;
        bus.sensors.push_back(s.cfg);
    }
    // The caller's configuration is replaced only after every line parsed.
    out = bus;
    return true;
}

std::string FormatSimConfig(const TSimBusConfig& config) {
    std::ostringstream o;
    // yes and no are spellings ToBool accepts on reading back.
    auto yn = [](bool b) { return b ? "yes" : "no"; };
    auto num = [](double d) {
        // The shortest text that reads back as the same number.
        char buf[64];
        // std::to_chars without a precision writes the shortest form that round-trips, e.g. 0.1 as
        // "0.1" rather than 0.1000000000000000055.
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, r.ptr);
    };
    o << "[bus]\n"
      << "streamIntervalMs = " << config.streamIntervalMs << "\n"
      << "streamPattern = " << (config.streamPattern == TSimStreamPattern::Sequence ? "sequence" : "measured")
      << "\n"
      << "seed = " << config.seed << "\n"
      << "trace = " << yn(config.trace) << "\n";
    // Every field is written, including level, shortResults and ethernet; reading the text back
    // therefore sets the has-flags, and nothing is re-derived from the model.
    for (const TSimSensorConfig& s : config.sensors) {
        const TSimFaults& f = s.faults;
        o << "\n[sensor]\n"
          << "address = " << s.address << "\n"
          << "baud = " << s.baud << "\n"
          << "model = \"" << s.model << "\"\n"
          << "level = " << s.level << "\n"
          << "lower = " << num(s.lower) << "\n"
          << "range = " << num(s.range) << "\n"
          << "serial = " << s.serial << "\n"
          << "emergency = " << yn(s.emergency) << "\n"
          << "shortResults = " << yn(s.shortResults) << "\n"
          << "predRez = " << static_cast<int>(s.predRez) << "\n"
          << "ethernet = " << yn(s.ethernet) << "\n"
          << "fixedResult = " << s.fixedResult << "\n"
          << "lateMs = " << f.lateMs << "\n"
          << "byteByByte = " << yn(f.byteByByte) << "\n"
          << "wrongAddress = " << f.wrongAddress << "\n"
          << "corruptCrc = " << yn(f.corruptCrc) << "\n"
          << "modbusException = " << f.modbusException << "\n"
          << "streamAfterStop = " << yn(f.streamAfterStop) << "\n"
          << "silent = " << yn(f.silent) << "\n";
    }
    return o.str();
}
