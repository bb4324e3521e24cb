// Text and number conversions, keyboard filters and the version text.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "QuorvisVersion.h"
#include "text/TextConversions.h"

namespace {

TEST(ConvertIPText2Num, SplitsFromTheRight) {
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
        std::array<int, 4> out{7, 7, 7, 7};
        EXPECT_EQ(ConvertIPText2Num(c.text, out), c.ok);
        EXPECT_EQ(out, c.out);
    }
}

TEST(MacText, MaskTextToTwelveCharactersAndBack) {
    EXPECT_EQ(ConvertTextMaskEdit("01-23-45-67-89-AB"), "0123456789AB");
    EXPECT_EQ(ConvertTextMaskEdit("  -  -  -  -  -  "), std::string(12, ' '));
    EXPECT_EQ(ConvertTextMaskEdit("01-2"), "012");  // a short text gives what is there
    const int positions[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17};
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(ConvertPosMaskMACEdit(i), positions[i - 1]) << i;
    EXPECT_EQ(ConvertPosMaskMACEdit(0), 0);
    EXPECT_EQ(ConvertPosMaskMACEdit(13), 13);
    EXPECT_EQ(ConvertPosMaskMACEdit(-3), -3);
}

TEST(MacText, DeleteKeyBlanksTheCharacterAndKeepsTheLength) {
    const std::string mac = "01-23-45-67-89-AB";
    struct Case {
        int caret;
        std::string text;
        int newCaret;
    } cases[] = {
        {0, " 1-23-45-67-89-AB", 0},
        {1, "0 -23-45-67-89-AB", 2},   // next character is "-": caret moves past it
        {3, "01- 3-45-67-89-AB", 3},
        {16, "01-23-45-67-89-A ", 16},  // before the last character
        {17, mac, 17},                  // after the end: nothing to blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        const TMacDeleteResult r = MacEditDelete(mac, c.caret);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.text.size(), 17u);
        EXPECT_EQ(r.caret, c.newCaret);
    }
}

TEST(MyHex, FirstTwoCharactersAsAByte) {
    const std::pair<const char*, int> cases[] = {
        {"0a", 10}, {"0A", 10}, {"ff", 255}, {"7F3", 0x7F}, {"00", 0}, {"zz", 0}, {"", 0}, {"1", 1}, {" 1", 0},
    };
    for (auto [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MyHex(text), value);
    }
}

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
        int v = 12345;
        const bool ok = TryStrToInt(text, v);
        EXPECT_EQ(ok, expected.has_value());
        if (expected) {
            EXPECT_EQ(v, *expected);
        }
    }
}

struct FloatCase {
    const char* text;
    char separator;
    std::optional<long double> value;
};

class Str2FloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(Str2FloatTest, AcceptsEitherSeparator) {
    const FloatCase& c = GetParam();
    bool ok = !c.value;
    const long double lenient = Str2Float(c.text, ok, c.separator);
    EXPECT_EQ(ok, c.value.has_value());
    if (c.value) {
        EXPECT_DOUBLE_EQ(static_cast<double>(Str2Float(c.text, c.separator)), static_cast<double>(*c.value));
        EXPECT_DOUBLE_EQ(static_cast<double>(lenient), static_cast<double>(*c.value));
    } else {
        EXPECT_THROW(Str2Float(c.text, c.separator), TConvertError);
        EXPECT_EQ(lenient, 0);
    }
}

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
        EXPECT_EQ(Result_withDiscrByRange(c.range, c.value, c.separator), c.text);
    }
}

TEST(KeyFilters, PointToCommaGivesTheLocaleSeparator) {
    char key = '.';
    EXPECT_EQ(PointToComma(key, ','), ',');
    EXPECT_EQ(key, ',');
    key = ',';
    EXPECT_EQ(PointToComma(key, '.'), '.');
    EXPECT_EQ(key, '.');
    key = '5';
    PointToComma(key, ',');
    EXPECT_EQ(key, '5');
    key = ',';
    EXPECT_EQ(PointToComma(key, '\0'), '.');  // no separator set
    EXPECT_EQ(key, '.');
}

TEST(KeyFilters, IntegerAndHexKeys) {
    const std::string kept = "0123456789\x08\x10";
    const std::string hexOnly = "ABCDEFabcdef";
    const std::string discarded = "-+ .,gGzZ\x7f\r";
    for (char c : kept + hexOnly + discarded) {
        SCOPED_TRACE(static_cast<int>(c));
        char i = c, h = c;
        IntNumberCorrect(i);
        HexNumberCorrect(h);
        EXPECT_EQ(i, kept.find(c) != std::string::npos ? c : '\0');
        EXPECT_EQ(h, (kept + hexOnly).find(c) != std::string::npos ? c : '\0');
    }
}

TEST(Version, FourNumbersFromTheCompiledInVersion) {
    EXPECT_EQ(LongVersionToString((1u << 16) | 2u, (3u << 16) | 4u), "1.2.3.4");
    EXPECT_EQ(LongVersionToString(0xFFFF0000u, 0x0000FFFFu), "65535.0.0.65535");
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%d.%d.%d", QUORVIS_VERSION_MAJOR, QUORVIS_VERSION_MINOR,
                  QUORVIS_VERSION_PATCH, QUORVIS_VERSION_BUILD);
    EXPECT_EQ(GetFileVersion(), expected);
    uint32_t ms = 0, ls = 0;
    GetFileLongVersion(ms, ls);
    EXPECT_EQ(LongVersionToString(ms, ls), expected);
}

}  // namespace
