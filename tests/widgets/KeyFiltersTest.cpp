// Keyboard filters of the edits and the Delete rule of the MAC edit.

#include <gtest/gtest.h>

#include <string>

#include "widgets/KeyFilters.h"

namespace {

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

TEST(KeyFilters, DecimalSeparatorKeyGivesTheLocaleSeparator) {
    char key = '.';
    EXPECT_EQ(DecimalSeparatorKey(key, ','), ',');
    EXPECT_EQ(key, ',');
    key = ',';
    EXPECT_EQ(DecimalSeparatorKey(key, '.'), '.');
    EXPECT_EQ(key, '.');
    key = '5';
    DecimalSeparatorKey(key, ',');
    EXPECT_EQ(key, '5');
    key = ',';
    EXPECT_EQ(DecimalSeparatorKey(key, '\0'), '.');  // no separator set
    EXPECT_EQ(key, '.');
}

TEST(KeyFilters, IntegerAndHexKeys) {
    const std::string kept = "0123456789\x08\x10";
    const std::string hexOnly = "ABCDEFabcdef";
    const std::string discarded = "-+ .,gGzZ\x7f\r";
    for (char c : kept + hexOnly + discarded) {
        SCOPED_TRACE(static_cast<int>(c));
        char i = c, h = c;
        KeepDecimalDigitKey(i);
        KeepHexDigitKey(h);
        EXPECT_EQ(i, kept.find(c) != std::string::npos ? c : '\0');
        EXPECT_EQ(h, (kept + hexOnly).find(c) != std::string::npos ? c : '\0');
    }
}

}  // namespace
