/*
 * Parses integers and floating values from user text and formats measured results. TextToFloat
 * checks the shape of the text by hand and rewrites it with '.' and without a '+' sign, so that
 * std::from_chars, which ignores the locale and rejects a leading '+', can do the conversion. Both
 * Str2Float overloads try the given separator first, then the text with its first separator
 * swapped. For output, std::to_chars writes '.', and WithDecimalSeparator replaces it.
 */
#include "text/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "text/HexText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
    std::string normal;
    normal.reserve(s.size());
    size_t i = 0;
    // The '+' is dropped because from_chars does not accept it.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') normal += '-';
        ++i;
    }
    // digits counts integer and fraction digits together, so ".5" and "5." pass but a lone
    // separator fails.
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
    if (digits == 0) return false;
    // An exponent needs at least one digit, so "1e" fails.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            normal += s[i++];
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    // Anything left over, such as a second separator or a letter, rejects the whole text.
    if (i != s.size()) return false;
    long double value = 0;
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    // from_chars reports an out-of-range value such as 1e999999 through ec, and that rejects it.
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return false;
    out = value;
    return true;
}

// The text with its first "," or "." exchanged for the other one.
std::string SwapFirstSeparator(const std::string& text) {
    std::string swapped = text;
    // Only the first separator is swapped, so "1,2.3" becomes "1.2.3" and still does not convert.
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
    bool hex = false;
    // "$" or "0x" after the sign selects hex. "0x" is recognised only when a character follows the
    // '0', so "0" alone stays decimal zero.
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // An empty digit part fails, for example "", "-", "$" and "0x".
    if (i >= s.size()) return false;
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        int d = hex ? HexDigitValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // The check runs after every digit, so the 64-bit magnitude never passes 32 bits plus one
        // digit and cannot overflow.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    int64_t result;
    if (hex) {
        // Hex text names a bit pattern: FFFFFFFF is -1.
        result = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        // "-$1" gives -1. "-$80000000" negates INT32_MIN in 64 bits to 2147483648, which fails the
        // range check.
        if (negative) result = -result;
        if (result > INT32_MAX || result < INT32_MIN) return false;
    } else {
        // Example: "-2147483648" is exactly INT32_MIN and fits; "2147483648" does not.
        result = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (result > INT32_MAX || result < INT32_MIN) return false;
    }
    value = static_cast<int>(result);
    return true;
}

int StrToInt(const std::string& text) {
    int value = 0;
    if (!TryStrToInt(text, value)) throw TConversionError("'" + text + "' is not a valid integer value");
    return value;
}

bool TryParseDecimal(const std::string& text, long long& value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // Unlike TryStrToInt, there is no hex prefix.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        if (v > (1ll << 40)) return false;  // far beyond any parameter; no overflow
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

long double Str2Float(const std::string& text, char decimalSeparator) {
    const char sep = EffectiveSeparator(decimalSeparator);
    long double value = 0;
    if (TextToFloat(text, sep, value)) return value;
    // The swapped text is the second try, so "1.5" with ',' converts as 1,5.
    if (TextToFloat(SwapFirstSeparator(text), sep, value)) return value;
    throw TConversionError("'" + text + "' is not a valid floating point value");
}

long double Str2Float(const std::string& text, bool& ok, char decimalSeparator) {
    const char sep = EffectiveSeparator(decimalSeparator);
    long double value = 0;
    // TextToFloat writes value only on success, and the result is 0 whenever both tries fail.
    ok = TextToFloat(text, sep, value) || TextToFloat(SwapFirstSeparator(text), sep, value);
    return ok ? value : 0;
}

std::string ResultTextForRange(double range, double value, char decimalSeparator) {
    // The range picks the decimals before the value is looked at: 10.5 gives 3 and 1000.5 gives 1.
    int decimals = range <= 10 ? 4 : range <= 100 ? 3 : range <= 1000 ? 2 : 1;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // 400 characters hold any finite double in fixed form with up to 4 decimals. If to_chars still
    // fails, the result is empty text.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return std::string();
    // Example: -0.0001 with 3 decimals prints "-0.000", which has no character other than '-', '0'
    // and '.', so the sign is removed.
    std::string text(buf, end);
    // A value that rounds to zero is shown without a sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return WithDecimalSeparator(std::move(text), decimalSeparator);
}

std::string WithDecimalSeparator(std::string text, char decimalSeparator) {
    const char sep = EffectiveSeparator(decimalSeparator);
    // Fixed output from to_chars has at most one '.', so this replaces only the decimal point.
    for (char& c : text)
        if (c == '.') c = sep;
    return text;
}
