// Firmware level from the model text, the tab's layout per level and the
// time-out of parameter operations.

#include <gtest/gtest.h>

#include "parameters/FirmwareLevel.h"

namespace {

TEST(FirmwareLevel, FromModelText) {
    struct Case {
        const char* model;
        int level;
        bool shortRecords;
    };
    const Case cases[] = {
        {"KT7 12.3  ", 6, false},  {"KT7 12.0", 5, false},   {"KT7 12.x", 5, false},
        {"KT7 12.", 5, false},     {"KT7 13.01", 6, false},  {"KT7 9.5", 4, false},
        {"KT7 11.9", 4, false},    {"KT7 8.0", 3, false},    {"KT7 7.2", 2, false},
        {"KT7 6.9", 1, false},     {"KT7 2.10", 1, true},    {"KT7 0.1", 1, false},
        {"KT7 abc", 0, false},     {"KT7", 0, false},        {"xxKT7-12.3", 6, false},
        {"KT7 99999999999999999999.1", 6, false},
        {"KT2 v2.01", 3, false},   {"KT2 v1.00", 1, false},  {"KT2 v0.9", 1, false},
        {"KT2 v3.00", 0, false},   {"KT2 2.01", 0, false},   {"KT2 v2", 0, false},
        {"KT2 1.v2", 0, false},    {"KT2 vx.1", 0, false},   {"", 0, false},
        {"LS5 12.3", 0, false},
    };
    for (const Case& c : cases) {
        // The 4 passed in is the level already in force. It appears in the result only when the
        // major version cannot be read, as the next test shows. Every case here must report the
        // level as applied, including the level 0 results for unknown models and malformed KT2
        // texts.
        const TFirmwareLevelResult r = FirmwareLevelOfModel(c.model, 4);
        EXPECT_TRUE(r.LevelApplied) << c.model;
        EXPECT_EQ(r.Level, c.level) << c.model;
        EXPECT_EQ(r.ShortStreamRecords, c.shortRecords) << c.model;
    }
}

TEST(FirmwareLevel, UnreadableMajorVersionKeepsTheLevel) {
    // A non-digit, an empty or a space-split major version makes the call refuse. LevelApplied is
    // false and Level stays at the 4 that was passed in.
    for (const char* model : {"KT7 x.1", "KT7 .5", "KT7 1 2.0"}) {
        const TFirmwareLevelResult r = FirmwareLevelOfModel(model, 4);
        EXPECT_FALSE(r.LevelApplied) << model;
        EXPECT_EQ(r.Level, 4) << model;
        EXPECT_FALSE(r.ShortStreamRecords) << model;
    }
}

TEST(FirmwareLevel, LayoutPerLevel) {
    struct Row {
        bool check1, group4, group5, group6;
        int rows;
        bool ethernet;
    };
    // The rows are indexed by level, 0 to 6, so the loop below needs exactly seven of them.
    const Row expected[] = {
        {false, false, false, false, 17, false}, {true, true, false, false, 17, false},
        {true, true, true, false, 18, false},    {true, true, true, false, 19, false},
        {false, true, true, true, 21, false},    {false, true, true, true, 21, true},
        {false, true, true, true, 21, true},
    };
    // Each field is checked on its own, so a failure names the level and the flag that differs.
    for (int level = 0; level <= 6; ++level) {
        const TLevelLayout l = LevelLayout(level);
        const Row& e = expected[level];
        EXPECT_EQ(l.LatchingOn, e.check1) << level;
        EXPECT_EQ(l.Triggering, e.group4) << level;
        EXPECT_EQ(l.Priority, e.group5) << level;
        EXPECT_EQ(l.LatchingMode, e.group6) << level;
        EXPECT_EQ(l.GridRows, e.rows) << level;
        EXPECT_EQ(l.Ethernet, e.ethernet) << level;
    }
    EXPECT_EQ(GridHeight(24, 17), 430);
}

// Level 0 at 115200 is the base case. The level changes the exchange count, and the rate and delay
// change the time per exchange.
TEST(FirmwareLevel, CalcTimeOf) {
    // 26 x (10/115200 s x 16 + 30 ms) x 2 = 1632.2 ms.
    EXPECT_EQ(CalcTimeOf(ParamRead, 0, 115200, 30), 1632);
    // A write: 18 characters per exchange and 200 ms more: 26 x (1.5625 + 30) x 2 + 200.
    EXPECT_EQ(CalcTimeOf(ParamWrite, 0, 115200, 30), 1841);
    // 69 x (10/9600 s x 16 + 50) x 2 = 9200.
    EXPECT_EQ(CalcTimeOf(ParamRead, 6, 9600, 50), 9200);
    EXPECT_EQ(CalcTimeOf(ParamRead, 3, 921600, 30), 1931);  // 32 x (0.1736 + 30) x 2 = 1931.1
    // An unknown rate is timed at 115200.
    EXPECT_EQ(CalcTimeOf(ParamRead, 0, 0, 30), 1632);
}

}  // namespace
