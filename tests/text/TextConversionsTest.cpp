// Text and number conversions: numbers, hexadecimal digits and bytes, baud
// rates, IP and MAC texts and the version text.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "QuorvisVersion.h"
#include "text/BaudRates.h"
#include "text/HexText.h"
#include "text/NetworkText.h"
#include "text/NumberText.h"
#include "text/ProgramVersion.h"

namespace {

// The text after the last dot becomes entry 3, the next parts entries 2 and 1, and the remainder
// entry 0. A part that is not an integer gives -1 instead of failing. Example: "1..3.4" yields 4,
// 3, an empty part and 1, so the result is {1,-1,3,4}.
TEST(IpTextToOctets, SplitsFromTheRight) {
    struct Case {
        const char* text;
        bool ok;
        std::array<int, 4> out;
    } cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"1..3.4", true, {1, -1, 3, 4}},
        {".1.2.3", true, {-1, 1, 2, 3}},
        {"1.2.3.", true, {1, 2, 3, -1}},
        {"a.2.3.4", true, {-1, 2, 3, 4}},
        {"1.2.3", false, {7, 7, 2, 3}},  // entries not reached keep their values
        {"", false, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Prefilled with 7 so that a failing case shows which entries were written before a dot
        // was missing: "1.2.3" sets entries 3 and 2, then stops.
        std::array<int, 4> out{7, 7, 7, 7};
        EXPECT_EQ(IpTextToOctets(c.text, out), c.ok);
        EXPECT_EQ(out, c.out);
    }
}

// -1 marks an empty octet and its dots remain, so {1,-1,3,-1} still has four fields.
TEST(IpOctetsText, EmptyOctetsAreLeftOut) {
    EXPECT_EQ(IpOctetsText({192, 168, 1, 10}), "192.168.1.10");
    EXPECT_EQ(IpOctetsText({1, -1, 3, -1}), "1..3.");
    EXPECT_EQ(IpOctetsText({-1, -1, -1, -1}), "");
}

TEST(MacText, EditTextToTwelveDigitsAndBack) {
    EXPECT_EQ(MacDigitsOfEditText("01-23-45-67-89-AB"), "0123456789AB");
    // Blanks count as digit places, so an edit with nothing entered gives twelve spaces.
    EXPECT_EQ(MacDigitsOfEditText("  -  -  -  -  -  "), std::string(12, ' '));
    EXPECT_EQ(MacDigitsOfEditText("01-2"), "012");  // a short text gives what is there
    const int positions[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17};
    // Each pair of digits is followed by a dash, so digit 3 maps to position 4 and digit 12 to 17.
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(MacEditPositionOfDigit(i), positions[i - 1]) << i;
    EXPECT_EQ(MacEditPositionOfDigit(0), 0);
    EXPECT_EQ(MacEditPositionOfDigit(13), 13);
    EXPECT_EQ(MacEditPositionOfDigit(-3), -3);
}

// Only the first two characters are read, so "7F3" gives 0x7F. A single digit is its own value,
// and a non-digit in either place, a leading blank included, gives 0.
TEST(HexText, ByteOfTheFirstTwoCharactersOrZero) {
    const std::pair<const char*, int> cases[] = {
        {"0a", 10}, {"0A", 10}, {"ff", 255}, {"FF", 255}, {"7F3", 0x7F}, {"00", 0}, {"zz", 0},
        {"", 0},    {"1", 1},   {" 1", 0},   {"G1", 0},   {"1G", 0},
    };
    for (auto [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HexByteOrZero(text), value);
    }
}

TEST(HexText, DigitsAndBytesAreUpperCase) {
    for (int value = 0; value < 16; ++value) {
        // Digits are written in upper case and read back by HexDigitValue. Values outside 0..15
        // give '0' instead of failing.
        EXPECT_EQ(HexDigitChar(value), "0123456789ABCDEF"[value]) << value;
        EXPECT_EQ(HexDigitValue(HexDigitChar(value)), value) << value;
    }
    EXPECT_EQ(HexDigitChar(16), '0');
    EXPECT_EQ(HexDigitChar(-1), '0');
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue(' '), -1);

    struct Case {
        unsigned value;
        const char* byte;    // HexByteText: the low byte, two digits
        const char* number;  // HexNumberText: the whole number, at least two digits
    } cases[] = {
        {0x00, "00", "00"}, {0x0A, "0A", "0A"}, {0x3C, "3C", "3C"}, {0xFF, "FF", "FF"},
        {0x100, "00", "100"}, {0x10A, "0A", "10A"}, {0xABCD, "CD", "ABCD"},
    };
    // Reading the two-digit byte text back with HexByteOrZero must return the low byte, which ties
    // the two functions together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HexByteText(c.value), c.byte);
        EXPECT_EQ(HexNumberText(c.value), c.number);
        EXPECT_EQ(HexByteOrZero(c.byte), c.value & 0xFF);
    }
}

// Codes are 1-based positions in the rate table. The text is the rate followed by " baud", in
// exactly that case.
TEST(BaudRates, EightRatesWithTheirCodesAndTexts) {
    const int rates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int code = 1; code <= kBaudCodeCount; ++code) {
        SCOPED_TRACE(code);
        const int rate = rates[code - 1];
        EXPECT_TRUE(IsBaudRate(rate));
        EXPECT_EQ(BaudRateOfCode(code), rate);
        EXPECT_EQ(BaudTextOfCode(code), std::to_string(rate) + " baud");
        EXPECT_EQ(BaudCodeOfText(BaudTextOfCode(code)), code);
        EXPECT_EQ(BaudRateOfText(BaudTextOfCode(code)), rate);
    }
    // Anything else: no text, and code 5 / 115200 when read back.
    for (int code : {0, 9, -1}) {
        EXPECT_EQ(BaudTextOfCode(code), "") << code;
        EXPECT_EQ(BaudRateOfCode(code), 115200) << code;
    }
    // Only exact texts match. A bare rate, an unknown rate or "Baud" with a capital letter falls
    // back to code 5.
    for (const char* text : {"9600", "115200", "", "56000 baud", "9600 Baud"}) {
        EXPECT_EQ(BaudCodeOfText(text), 5) << text;
        EXPECT_EQ(BaudRateOfText(text), 115200) << text;
    }
    for (int rate : {0, 56000, 4800, 1000000}) EXPECT_FALSE(IsBaudRate(rate)) << rate;
    EXPECT_EQ(BaudRatesText(), "9600 19200 38400 57600 115200 230400 460800 921600");
}

// "$" and "0x" mark hex read as a 32-bit pattern, so $FFFFFFFF is -1, while decimal 2147483648
// does not fit and fails. Leading blanks are allowed; trailing ones fail.
TEST(TryStrToInt, StandardIntegerText) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"10", 10},          {"  -42", -42},         {"+7", 7},           {"$1F", 31},
        {"0x1f", 31},        {"0X10", 16},           {"$FFFFFFFF", -1},   {"2147483647", 2147483647},
        {"2147483648", {}},  {"-2147483648", INT32_MIN}, {"", {}},         {"12 ", {}},
        {"1.5", {}},         {"$", {}},              {"0x", {}},          {"abc", {}},
        {"-", {}},           {"$1G", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // v is checked only when the conversion succeeds.
        int v = 12345;
        const bool ok = TryStrToInt(text, v);
        EXPECT_EQ(ok, expected.has_value());
        if (expected) {
            EXPECT_EQ(v, *expected);
            EXPECT_EQ(StrToInt(text), *expected);
        } else {
            // StrToInt throws in exactly the cases where TryStrToInt returns false.
            EXPECT_THROW(StrToInt(text), TConversionError);
        }
    }
}

struct FloatCase {
    const char* text;
    char separator;
    std::optional<long double> value;
};

class Str2FloatTest : public testing::TestWithParam<FloatCase> {};

// The given separator is tried first, then the text with its first ',' or '.' swapped, so either
// separator converts. "1,2.3" still fails because neither form is a single number.
TEST_P(Str2FloatTest, AcceptsEitherSeparator) {
    const FloatCase& c = GetParam();
    // ok starts as the opposite of the expected outcome, so the check proves that the call sets
    // it.
    bool ok = !c.value;
    const long double lenient = Str2Float(c.text, ok, c.separator);
    EXPECT_EQ(ok, c.value.has_value());
    if (c.value) {
        EXPECT_DOUBLE_EQ(static_cast<double>(Str2Float(c.text, c.separator)), static_cast<double>(*c.value));
        EXPECT_DOUBLE_EQ(static_cast<double>(lenient), static_cast<double>(*c.value));
    } else {
        EXPECT_THROW(Str2Float(c.text, c.separator), TConversionError);
        EXPECT_EQ(lenient, 0);
    }
}

// Exponents in either case are accepted. "inf", "nan" and an exponent beyond the range of long
// double are rejected.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Str2FloatTest,
    testing::Values(FloatCase{"1.5", '.', 1.5L}, FloatCase{"1,5", '.', 1.5L}, FloatCase{"1,5", ',', 1.5L},
                    FloatCase{"1.5", ',', 1.5L}, FloatCase{"  -2,25 ", ',', -2.25L}, FloatCase{" 3.5\t", '.', 3.5L},
                    FloatCase{"42", ',', 42.0L}, FloatCase{"+0.5", '.', 0.5L}, FloatCase{".5", '.', 0.5L},
                    FloatCase{"5.", ',', 5.0L}, FloatCase{"1e3", '.', 1000.0L}, FloatCase{"2,5E-1", '.', 0.25L},
                    FloatCase{"", '.', {}}, FloatCase{"   ", ',', {}}, FloatCase{"abc", '.', {}},
                    FloatCase{"1.2.3", '.', {}}, FloatCase{"1,2.3", ',', {}}, FloatCase{"1.5x", '.', {}},
                    FloatCase{"1 5", '.', {}}, FloatCase{"e5", '.', {}}, FloatCase{"1e", '.', {}},
                    FloatCase{".", '.', {}}, FloatCase{"inf", '.', {}}, FloatCase{"nan", '.', {}},
                    FloatCase{"1e999999", '.', {}}));

// The decimals are 4, 3, 2 or 1 for ranges up to 10, 100, 1000 and above, so range 10.5 already
// drops to 3. A value that rounds to zero loses its minus sign, and '\0' as separator gives '.'.
TEST(ResultWithDiscrByRange, DecimalsFollowTheRange) {
    struct Case {
        double range, value;
        char separator;
        const char* text;
    } cases[] = {
        {50, 12.3456, '.', "12.346"},   {50, 12.3456, ',', "12,346"},   {10, 1.23456, '.', "1.2346"},
        {10.5, 1.23456, '.', "1.235"},  {100, 1.5, '.', "1.500"},       {100.5, 1.5, ',', "1,50"},
        {1000, -23.766, '.', "-23.77"}, {1000.5, 250.04, '.', "250.0"}, {2000, 1234567.0, '.', "1234567.0"},
        {50, -0.0001, '.', "0.000"},    {50, 0, '\0', "0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResultTextForRange(c.range, c.value, c.separator), c.text);
    }
}

TEST(Version, FourNumbersFromTheCompiledInVersion) {
    // The high half of each word is printed first: ms (1<<16)|2 gives "1.2" and ls (3<<16)|4 gives
    // "3.4".
    EXPECT_EQ(LongVersionToString((1u << 16) | 2u, (3u << 16) | 4u), "1.2.3.4");
    EXPECT_EQ(LongVersionToString(0xFFFF0000u, 0x0000FFFFu), "65535.0.0.65535");
    char expected[64];
    // The expected text is built from the same version macros the program compiles in, so the test
    // follows any change of version.
    std::snprintf(expected, sizeof expected, "%d.%d.%d.%d", QUORVIS_VERSION_MAJOR, QUORVIS_VERSION_MINOR,
                  QUORVIS_VERSION_PATCH, QUORVIS_VERSION_BUILD);
    EXPECT_EQ(GetFileVersion(), expected);
    uint32_t ms = 0, ls = 0;
    GetFileLongVersion(ms, ls);
    EXPECT_EQ(LongVersionToString(ms, ls), expected);
}

}  // namespace
