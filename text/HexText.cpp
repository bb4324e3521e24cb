/*
 * Converts between hexadecimal digit characters and their values, writing upper case and reading
 * either case. HexByteOrZero reads at most the two leading characters and gives 0 when either of
 * them is not a digit.
 */
#include "text/HexText.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char HexDigitChar(int value) { return value >= 0 && value <= 15 ? kDigits[value] : '0'; }

std::string HexByteText(unsigned value) { return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]}; }

std::string HexNumberText(unsigned value) {
    std::string text;
    do {
        // Digits are prepended, low nibble first. Example: 0x10A gives A, 0 and then 1, so "10A".
        // The do-while emits a digit even for 0, and the padding below turns that into "00".
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (text.size() < 2) text.insert(text.begin(), '0');
    return text;
}

uint8_t HexByteOrZero(const std::string& text) {
    if (text.empty()) return 0;
    const int hi = HexDigitValue(text[0]);
    if (hi < 0) return 0;
    if (text.size() == 1) return static_cast<uint8_t>(hi);
    const int lo = HexDigitValue(text[1]);
    if (lo < 0) return 0;
    return static_cast<uint8_t>(hi * 16 + lo);
}
