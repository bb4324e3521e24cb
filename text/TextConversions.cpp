/*
 * Converts between text and numbers for the rest of the program: integers in decimal or hex,
 * floats with a caller-chosen decimal separator, fixed-point result text, IP and MAC edit text,
 * single keys from a keyboard filter, and the compiled-in version. Every function works only on
 * its arguments. TryStrToInt underlies the IP conversion, and TextToFloat underlies both Str2Float
 * overloads. Each function that takes a separator passes it through EffectiveSeparator, which maps
 * '\0' to '.'.
 */
#include "text/TextConversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "QuorvisVersion.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed, from both ends; any other whitespace makes TextToFloat fail.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Whole text (blanks around it allowed) as a floating value with the given
// decimal separator: [sign] digits [sep digits] [e [sign] digits]. The
// conversion itself is locale-independent.
bool TextToFloat(std::string_view text, char separator, long double& out) {
    std::string_view s = TrimBlanks(text);
    // The text is rebuilt in the form std::from_chars reads. The separator becomes '.', a leading
    // '+' is dropped because from_chars rejects it, and 'E' becomes 'e'. Example with separator
    // ',': "  +1,5E3 " gives "1.5e3", which is read as 1500.
    std::string normal;
    normal.reserve(s.size());
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') normal += '-';
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        normal += s[i++];
        ++digits;
    }
    if (i < s.size() && s[i] == separator) {
        normal += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            normal += s[i++];
            ++digits;
        }
    }
    // Digits before and after the separator are counted together, so ".5" and "5." pass, but a
    // bare sign or a bare separator fails.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            normal += s[i++];
            ++expDigits;
        }
        // An 'e' with no exponent digits, as in "2e", fails instead of being read as 2.
        if (expDigits == 0) return false;
    }
    // Anything left over, such as a second separator or a trailing letter, rejects the whole text.
    if (i != s.size()) return false;
    long double value = 0;
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars can still fail here, for example with result_out_of_range for an exponent beyond
    // long double; out is then left untouched.
    if (ec != std::errc() || ptr != last) return false;
    out = value;
    return true;
}

// The text with its first "," or "." exchanged for the other one.
std::string SwapFirstSeparator(const std::string& text) {
    // Only the first separator-like character changes, so "1.234,5" becomes "1,234,5", which
    // TextToFloat still rejects.
    std::string swapped = text;
    for (char& c : swapped) {
        if (c == ',') { c = '.'; break; }
        if (c == '.') { c = ','; break; }
    }
    return swapped;
}

char EffectiveSeparator(char separator) { return separator == '\0' ? '.' : separator; }

}  // namespace

bool TryStrToInt(const std::string& text, int& value) {
    std::string_view s = text;
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The "$" or "0x" prefix comes after the sign, so "-$10" gives -16.
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Text that is empty, blank, or only a sign or prefix fails here.
    if (i >= s.size()) return false;
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        int d = hex ? HexDigitValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // The magnitude is checked against 32 bits after each digit, so the uint64_t never
        // overflows however long the text is.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    int64_t result;
    if (hex) {
        // Hex text names a bit pattern: FFFFFFFF is -1.
        result = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative) result = -result;
        if (result > INT32_MAX || result < INT32_MIN) return false;
    } else {
        // Decimal text must fit int32 by value: "2147483648" fails, while "-2147483648" passes.
        result = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (result > INT32_MAX || result < INT32_MIN) return false;
    }
    value = static_cast<int>(result);
    return true;
}

bool ConvertIPText2Num(const std::string& text, std::array<int, 4>& out) {
    auto toInt = [](const std::string& part) {
        int v = 0;
        return TryStrToInt(part, v) ? v : -1;
    };
    std::string rest = text;
    // Entries are filled from the right, one per dot found, and fewer than three dots fail. With
    // more dots, the extra ones stay in the text for entry 0, which then becomes -1. Example:
    // "10.0.x.5" gives 10, 0, -1, 5 and returns true.
    for (int entry = 3; entry >= 1; --entry) {
        size_t dot = rest.rfind('.');
        if (dot == std::string::npos) return false;
        out[static_cast<size_t>(entry)] = toInt(rest.substr(dot + 1));
        rest.erase(dot);
    }
    out[0] = toInt(rest);
    return true;
}

std::string ConvertTextMaskEdit(const std::string& maskText) {
    std::string result;
    // Takes two characters from each of six three-character groups and skips the character after
    // each pair; shorter text stops early. Example: "AB-CD-EF-01-23-45" gives "ABCDEF012345".
    for (size_t pos = 0; pos < 18; pos += 3) {
        if (pos >= maskText.size()) break;
        result += maskText.substr(pos, 2);
    }
    return result;
}

int ConvertPosMaskMACEdit(int pos) {
    // Positions outside 1..12 pass through unchanged. Inside that range, every two positions add
    // one: 1 stays 1, 3 becomes 4, and 12 becomes 17.
    if (pos < 1 || pos > 12) return pos;
    // Two characters per group, each group followed by a "-".
    return pos + (pos - 1) / 2;
}

uint8_t MyHex(const std::string& text) {
    // Only the first two characters are read. A single valid digit is its own value, so "A" gives
    // 10, while "1G" gives 0.
    if (text.empty()) return 0;
    int hi = HexDigitValue(text[0]);
    if (hi < 0) return 0;
    if (text.size() == 1) return static_cast<uint8_t>(hi);
    int lo = HexDigitValue(text[1]);
    if (lo < 0) return 0;
    return static_cast<uint8_t>(hi * 16 + lo);
}

long double Str2Float(const std::string& text, char decimalSeparator) {
    const char sep = EffectiveSeparator(decimalSeparator);
    long double value = 0;
    // The given separator is tried first. The swapped attempt lets text typed with the other
    // separator through, so "1.5" with separator ',' gives 1.5.
    if (TextToFloat(text, sep, value)) return value;
    if (TextToFloat(SwapFirstSeparator(text), sep, value)) return value;
    throw TConvertError("'" + text + "' is not a valid floating point value");
}

long double Str2Float(const std::string& text, bool& ok, char decimalSeparator) {
    const char sep = EffectiveSeparator(decimalSeparator);
    long double value = 0;
    // Because of short-circuiting, the swapped text is only built and tried when the first attempt
    // fails.
    ok = TextToFloat(text, sep, value) || TextToFloat(SwapFirstSeparator(text), sep, value);
    return ok ? value : 0;
}

std::string Result_withDiscrByRange(double range, double value, char decimalSeparator) {
    // The range sets the decimals before the value is looked at. For example, range 50 and value
    // 3.14159 give "3.142".
    int decimals = range <= 10 ? 4 : range <= 100 ? 3 : range <= 1000 ? 2 : 1;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // 400 characters hold any finite double in fixed notation with up to four decimals, since the
    // largest has 309 integer digits.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return std::string();
    // On success to_chars writes at least one character, so text[0] below exists. For example,
    // -0.00001 at four decimals gives "-0.0000", which is trimmed to "0.0000".
    std::string text(buf, end);
    // A value that rounds to zero is shown without a sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    const char sep = EffectiveSeparator(decimalSeparator);
    for (char& c : text)
        if (c == '.') c = sep;
    return text;
}

char PointToComma(char& key, char decimalSeparator) {
    const char sep = EffectiveSeparator(decimalSeparator);
    // Both '.' and ',' become the effective separator, so the key always matches what Str2Float
    // tries first.
    if (key == '.' || key == ',') key = sep;
    return sep;
}

void IntNumberCorrect(char& key) {
    // Digits and the key codes 8 and 16 pass unchanged; every other key is cleared.
    if ((key >= '0' && key <= '9') || key == 8 || key == 16) return;
    key = '\0';
}

void HexNumberCorrect(char& key) {
    // HexDigitValue accepts both letter cases, so 'a' and 'A' both pass.
    if (HexDigitValue(key) >= 0 || key == 8 || key == 16) return;
    key = '\0';
}

TMacDeleteResult MacEditDelete(const std::string& text, int caret) {
    TMacDeleteResult r{text, caret};
    if (caret < 0 || static_cast<size_t>(caret) >= text.size()) return r;  // nothing under the caret
    const size_t p = static_cast<size_t>(caret);
    r.text[p] = ' ';
    // The text keeps its length, and the character under the caret becomes a blank. When a "-"
    // follows and the caret is not at position 0, the caret moves onto that dash, so the
    // Right-arrow handling that follows steps past it. Example: "AB-CD" with caret 1 gives "A -CD"
    // and caret 2.
    if (p > 0 && p + 1 < text.size() && text[p + 1] == '-') r.caret = caret + 1;
    return r;
}

std::string LongVersionToString(uint32_t ms, uint32_t ls) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                  static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
    return buf;
}

void GetFileLongVersion(uint32_t& ms, uint32_t& ls) {
    // Packs the version macros the way LongVersionToString unpacks them; each part keeps its place
    // only while it is at most 0xFFFF.
    ms = (static_cast<uint32_t>(QUORVIS_VERSION_MAJOR) << 16) | static_cast<uint32_t>(QUORVIS_VERSION_MINOR);
    ls = (static_cast<uint32_t>(QUORVIS_VERSION_PATCH) << 16) | static_cast<uint32_t>(QUORVIS_VERSION_BUILD);
}

std::string GetFileVersion() {
    uint32_t ms = 0, ls = 0;
    GetFileLongVersion(ms, ls);
    return LongVersionToString(ms, ls);
}
