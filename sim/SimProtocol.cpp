/*
 * Stateless helpers the simulated sensors use to build and check their frames. They cover a CRC-16
 * with append and check wrappers, upper-case two-digit hex, the baud-rate code table, and a
 * firmware level parsed from the model text. That level (0..6) drives the tables of which
 * parameter identifiers and Modbus block registers exist. Number and trace formatting round it
 * out. kRates is the only shared data, read by BaudCode and BaudFromCode.
 */
#include "sim/SimProtocol.h"

#include <cmath>
#include <cstdio>

namespace sim {

uint16_t Crc16(const std::string& bytes, size_t count) {
    uint16_t crc = 0xFFFF;
    // Stops at count or at the end of the string, whichever comes first, so a count past the end
    // covers only the bytes present.
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int b = 0; b < 8; ++b) {
            // Shifts right once per input bit and folds in 0xA001 whenever the bit shifted out was
            // 1.
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::string WithCrc(const std::string& bytes) {
    uint16_t crc = Crc16(bytes);
    std::string out = bytes;
    // The low CRC byte goes first, the order CrcOk compares in.
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    return out;
}

bool CrcOk(const std::string& frame) {
    // A frame needs at least one data byte plus the two CRC bytes.
    if (frame.size() < 3) return false;
    uint16_t crc = Crc16(frame, frame.size() - 2);
    return static_cast<uint8_t>(frame[frame.size() - 2]) == (crc & 0xFF) &&
           static_cast<uint8_t>(frame[frame.size() - 1]) == (crc >> 8);
}

std::string Hex2(int value) {
    static const char* digits = "0123456789ABCDEF";
    std::string s(2, '0');
    // Only the low 8 bits of value count: 300 (0x12C) gives "2C".
    s[0] = digits[(value >> 4) & 0xF];
    s[1] = digits[value & 0xF];
    return s;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int ParseHex2(const std::string& text, size_t pos) {
    // Two characters must exist at pos; otherwise -1 is returned instead of reading past the end.
    if (pos + 2 > text.size()) return -1;
    int hi = HexDigit(text[pos]);
    int lo = HexDigit(text[pos + 1]);
    if (hi < 0 || lo < 0) return -1;
    return hi * 16 + lo;
}

// Index i holds the rate for code i + 1, so codes start at 1 and 0 can mean unknown.
static const int kRates[8] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

int BaudCode(int baud) {
    // Linear search: 115200 sits at index 4, giving code 5.
    for (int i = 0; i < 8; ++i)
        if (kRates[i] == baud) return i + 1;
    return 0;
}

// Codes outside 1..8, such as 0 or 9, give -1.
int BaudFromCode(int code) { return (code >= 1 && code <= 8) ? kRates[code - 1] : -1; }

bool IsLineRate(int baud) { return BaudCode(baud) != 0; }

// Leading decimal number of s (optional sign); false when there is none or
// anything but digits follows (when `whole`).
static bool ParseInt(const std::string& s, bool whole, long& out) {
    size_t i = 0;
    bool neg = false;
    // A sign is accepted only at the first position; '+' leaves neg false.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    size_t start = i;
    // At most nine digits are consumed, which keeps v within range of a long.
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9) v = v * 10 + (s[i++] - '0');
    // No digit after the optional sign means there is no number.
    if (i == start) return false;
    // With whole set, any trailing character fails: "12a" fails, "12" gives 12, and a tenth digit
    // also fails.
    if (whole && i != s.size()) return false;
    out = neg ? -v : v;
    return true;
}

int LevelFromModel(const std::string& model, bool* shortResults) {
    if (shortResults) *shortResults = false;
    size_t a = model.find("KT7");
    if (a != std::string::npos) {
        // The version text starts four characters after the tag, skipping the tag and one
        // separator; "KT7-12.01" gives v = "12.01".
        std::string v = a + 4 <= model.size() ? model.substr(a + 4) : std::string();
        size_t dot = v.find('.');
        if (dot == std::string::npos) return 0;
        long major = 0;
        if (!ParseInt(v.substr(0, dot), true, major)) return 0;
        // Majors up to 6 give level 1, 7 gives 2, 8 gives 3 and 9..11 give 4; from 12 on, the
        // minor decides between 5 and 6.
        if (major <= 6) {
            if (major == 2 && shortResults) *shortResults = true;
            return 1;
        }
        if (major == 7) return 2;
        if (major == 8) return 3;
        if (major < 12) return 4;
        long minor = 0;
        std::string rest = v.substr(dot + 1);
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) return 5;
        // The minor is read from its leading digits only: "12.01" gives minor 1 and level 6, while
        // "12.00" gives level 5.
        if (ParseInt(rest, false, minor) && minor >= 1) return 6;
        return 5;
    }
    // KT7 is tested first, so a text containing both tags is read as KT7.
    size_t c = model.find("KT2");
    if (c != std::string::npos) {
        std::string v = c + 4 <= model.size() ? model.substr(c + 4) : std::string();
        size_t pv = v.find('v');
        size_t dot = v.find('.');
        // The number must sit between a 'v' and the first '.' after it; "v2.0" gives ver 2 and
        // level 3.
        if (pv == std::string::npos || dot == std::string::npos || dot < pv) return 0;
        long ver = 0;
        if (!ParseInt(v.substr(pv + 1, dot - pv - 1), true, ver)) return 0;
        if (ver <= 1) return 1;
        if (ver == 2) return 3;
        return 0;
    }
    return 0;
}

bool IdExists(int id, int level) {
    // These identifiers exist at every level, 0 included.
    if ((id >= 0x01 && id <= 0x0D) || id == 0x0F || (id >= 0x11 && id <= 0x1D)) return true;
    if (id == 0x0E) return level >= 3;
    if (id == 0x1E || id == 0x1F) return level >= 1;
    if (id >= 0x20 && id <= 0x22) return level >= 2;
    if (id >= 0x23 && id <= 0x26) return level >= 4;
    if (id >= 0x50 && id <= 0x70) return level >= 5;
    return false;
}

bool IdWritable(int id, int level) { return id != 0x04 && id != 0x0F && IdExists(id, level); }

int BlockRegisterCount(int level) {
    // 16 registers end at 0x001F, 22 end at 0x0025, and 38 reach 0x0035 to take in the Ethernet
    // registers.
    if (level <= 1) return 16;
    if (level == 2) return 18;
    if (level == 3) return 19;
    if (level <= 5) return 22;
    return 38;
}

bool RegisterIds(int reg, int& hiId, int& loId) {
    struct Row { int reg, hi, lo; };
    // Each row gives a block register, the identifier in its high byte and the one in its low
    // byte; a high of -1 reads as 0.
    static const Row rows[] = {
        {0x10, -1, 0x01}, {0x11, -1, 0x04}, {0x12, -1, 0x05}, {0x13, 0x07, 0x06},
        {0x14, -1, 0x08}, {0x15, 0x0A, 0x09}, {0x16, -1, 0x0B}, {0x17, -1, 0x0C},
        {0x18, -1, 0x0D}, {0x19, 0x12, 0x11}, {0x1A, 0x14, 0x13}, {0x1B, -1, 0x15},
        {0x1C, 0x17, 0x16}, {0x1D, 0x19, 0x18}, {0x1E, 0x1B, 0x1A}, {0x1F, 0x1D, 0x1C},
        {0x20, 0x21, 0x20}, {0x21, -1, 0x22}, {0x22, -1, 0x1F}, {0x23, -1, 0x0E},
        {0x24, 0x24, 0x23}, {0x25, 0x26, 0x25},
    };
    for (const Row& r : rows) {
        if (r.reg == reg) {
            hiId = r.hi;
            loId = r.lo;
            return true;
        }
    }
    // Ethernet block: IP, gateway, mask, destination IP, both MACs and the two
    // ports, two identifiers per register, the lower identifier in the high byte.
    if (reg >= 0x26 && reg <= 0x35) {
        // Register 0x26 maps to 0x50 (high) and 0x51 (low); 0x35 maps to 0x6E and 0x6F.
        hiId = 0x50 + 2 * (reg - 0x26);
        loId = hiId + 1;
        return true;
    }
    return false;
}

std::string FixedWidth(double value, int width) {
    char buf[64];
    // Starts with the most decimals and drops one per pass until the text is exactly width long; 5
    // in width 4 gives "5.00" on the first pass.
    for (int dec = width - 2; dec >= 0; --dec) {
        std::snprintf(buf, sizeof buf, "%.*f", dec, value);
        std::string s = buf;
        if (static_cast<int>(s.size()) == width) return s;
        // A text still too short at zero decimals is padded with leading zeros: 7 in width 2 gives
        // "07".
        if (static_cast<int>(s.size()) < width && dec == 0) return std::string(width - s.size(), '0') + s;
    }
    // Reached when even zero decimals are too wide, or when width is below 2. The integer text is
    // then cut to its first width characters, so 1234567 in width 6 gives "123456".
    std::snprintf(buf, sizeof buf, "%.0f", value);
    std::string s = buf;
    return s.substr(0, static_cast<size_t>(width));
}

std::string Printable(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        // A backslash is shown as \x5C, so every backslash in the output starts an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace sim
