// Times, table texts and chart colours of recordings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recordings/RecordingFormat.h"
#include "recordings/RecordingTexts.h"
#include "recordings/RecordingTime.h"

namespace {

// Milliseconds in a day, used to turn millisecond counts into day fractions.
constexpr double kMsDay = 86'400'000.0;

TEST(RecordingTime, CalendarDatesRoundTripThroughTheDayCount) {
    // Day 0 is 1899-12-30. The cases reach from year 100 to 9999 and include millisecond values
    // and a time before day 0.
    const TRecordingDateTime cases[] = {
        {1899, 12, 30, 0, 0, 0, 0},   {2021, 3, 4, 9, 5, 7, 0},      {2024, 2, 29, 23, 59, 59, 999},
        {1899, 12, 29, 6, 0, 0, 0},   {1900, 3, 1, 12, 0, 0, 1},     {9999, 12, 31, 23, 59, 59, 999},
        {100, 1, 1, 0, 0, 0, 0},      {2000, 1, 1, 0, 0, 0, 500},
    };
    for (const TRecordingDateTime& t : cases) {
        SCOPED_TRACE(testing::Message() << t.Year << "-" << t.Month << "-" << t.Day << " " << t.Hour << ":"
                                        << t.Minute << ":" << t.Second << "." << t.Millisecond);
        const auto back = DecodeRecordingTime(EncodeRecordingTime(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Year, t.Year);
        EXPECT_EQ(back->Month, t.Month);
        EXPECT_EQ(back->Day, t.Day);
        EXPECT_EQ(back->Hour, t.Hour);
        EXPECT_EQ(back->Minute, t.Minute);
        EXPECT_EQ(back->Second, t.Second);
        EXPECT_EQ(back->Millisecond, t.Millisecond);
    }
    EXPECT_EQ(EncodeRecordingTime({2021, 3, 4, 0, 0, 0, 0}), 44259.0);
    // Before day 0 the time of day counts away from zero: 1899-12-29 06:00 is -1 minus a quarter
    // day, -1.25, not -0.75.
    EXPECT_EQ(EncodeRecordingTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
}

TEST(RecordingTime, ImpossibleTimesGiveNoText) {
    // NaN, infinities, huge values and a day count far before the earliest case above give no
    // date, and every text made from them is empty.
    for (double days : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e300, -700000.0}) {
        SCOPED_TRACE(days);
        EXPECT_FALSE(DecodeRecordingTime(days));
        EXPECT_EQ(RecordingNameTime(days), "");
        EXPECT_EQ(RecordingTotalTime(0, days), "");
        EXPECT_EQ(RecordingFileName(days, 0, false), "");
    }
}

TEST(RecordingTexts, TimesAreTakenToTheNearestMillisecond) {
    const double begin = EncodeRecordingTime({2021, 3, 4, 9, 5, 7, 0});
    const double end = EncodeRecordingTime({2021, 3, 4, 9, 15, 0, 0});
    const double justBelow = std::nextafter(end, 0.0);  // a day count a hair short of 09:15:00
    // Times are rounded to the nearest millisecond before being split, so a day count a hair short
    // of 09:15:00 still gives the same duration. The figure after the comma is the leftover
    // millisecond count as written: 3723004 ms gives 1 h 2 m 3,4 s and 5005 ms gives 0 h 0 m 5,5
    // s. Hours do not wrap at 24, so a day and a half is 36 h.
    struct {
        double from, to;
        const char* text;
    } cases[] = {
        {begin, end, "0 h 9 m 53,0 s"},
        {begin, justBelow, "0 h 9 m 53,0 s"},
        {0, 3723004 / kMsDay, "1 h 2 m 3,4 s"},
        {0, 5005 / kMsDay, "0 h 0 m 5,5 s"},
        {begin, begin, "0 h 0 m 0,0 s"},
        {44259.0, 44260.5, "36 h 0 m 0,0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RecordingTotalTime(c.from, c.to), c.text);
    }
    EXPECT_EQ(RecordingNameTime(justBelow), "2021.03.04 - 09 h 15 m 00 s");
    EXPECT_EQ(RecordingTableTime(justBelow, '.', ':'), "2021.03.04 09:15:00.000");
    // The second and third arguments are the date and time separators. The millisecond point stays
    // '.'.
    EXPECT_EQ(RecordingTableTime(begin + 123 / kMsDay, '/', '-'), "2021/03/04 09-05-07.123");
}

TEST(RecordingTexts, FileNamesFollowTheFolderState) {
    const double begin = EncodeRecordingTime({2021, 3, 4, 9, 5, 7, 0});
    const double end = EncodeRecordingTime({2021, 3, 4, 9, 15, 0, 0});
    // The flag tells whether the folder was just made: false gives the bracketed begin-and-end
    // name, true the begin time alone.
    EXPECT_EQ(RecordingFileName(begin, end, false),
              "[2021.03.04 - 09 h 05 m 07 s] - [2021.03.04 - 09 h 15 m 00 s].kt7");
    EXPECT_EQ(RecordingFileName(begin, end, true), "2021.03.04 - 09 h 05 m 07 s.kt7");
}

TEST(RecordingTexts, TableRowHoldsEveryColumn) {
    TRecording r;
    r.Head.TimeBegin = EncodeRecordingTime({2021, 3, 4, 9, 5, 7, 0});
    r.Head.TimeEnd = EncodeRecordingTime({2021, 3, 4, 10, 7, 10, 4});
    SetInfoText(r.Head, "line A");
    r.Head.Path = "/data/a.kt7";
    r.Sensors.resize(1);
    r.Sensors[0].SN = 123456;
    r.Sensors[0].NearBorder = 12.5;
    r.Sensors[0].Diap = 100;
    r.Sensors[0].NPoints = 42;
    // The last three arguments are the date, time and number separators, so near border 12.5
    // prints as 12,5 while a whole 100 prints without decimals. The duration is 10:07:10.004 minus
    // 09:05:07.000.
    const auto row = RecordingTableRow(r, &r.Sensors[0], '.', ':', ',');
    const std::array<std::string, kRecordingColumnCount> expected = {
        "2021.03.04 09:05:07.000", "2021.03.04 10:07:10.004", "1 h 2 m 3,4 s", "123456", "12,5", "100", "42",
        "line A", "/data/a.kt7"};
    EXPECT_EQ(row, expected);
    // With no sensor slot the sensor columns are empty, while head columns such as the comment are
    // still filled.
    const auto noSlot = RecordingTableRow(r, nullptr, '.', ':', '.');
    EXPECT_EQ(noSlot[kColumnSN], "");
    EXPECT_EQ(noSlot[kColumnComment], "line A");
    EXPECT_EQ(RecordingColumnTitles()[kColumnPointCount], "Qty of measur. points");
    // Numbers are written in short form: 0.1 stays 0.1 and -1 gets no decimals.
    EXPECT_EQ(RecordingNumberText(0.1, '.'), "0.1");
    EXPECT_EQ(RecordingNumberText(-1, '.'), "-1");
}

std::vector<TRecordingPoint> Points(std::initializer_list<std::pair<double, int32_t>> values, uint8_t flags = 0) {
    std::vector<TRecordingPoint> out;
    // Every reading gets base 0 and the same flags.
    for (const auto& [value, color] : values) out.push_back({value, 0, color, flags});
    return out;
}

TEST(RecordingChart, LeadingGapsSitAtTheFirstReading) {
    const double gap = MissingReading();
    // Gaps before the first reading take its value, 7.5, so the line has somewhere to start. A
    // later gap takes the value before it and is still marked missing.
    const auto shown = ChartPoints(Points({{gap, 0xFF}, {gap, 0xFF}, {gap, 0xFF}, {7.5, 0xFF}, {gap, 0xFF}, {9, 0xFF}}));
    ASSERT_EQ(shown.size(), 6u);
    const bool missing[] = {true, true, true, false, true, false};
    const double y[] = {7.5, 7.5, 7.5, 7.5, 7.5, 9};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].Missing, missing[i]);
        EXPECT_EQ(shown[i].Y, y[i]);
    }
    const auto allGaps = ChartPoints(Points({{gap, 0xFF}, {gap, 0xFF}}));
    EXPECT_TRUE(allGaps[0].Missing && allGaps[1].Missing);
    // With no reading at all, the gaps sit at 0.
    EXPECT_EQ(allGaps[1].Y, 0);
    EXPECT_TRUE(ChartPoints({}).empty());
}

TEST(RecordingChart, AdjustedReadingsAlternateWithThePlainColour) {
    // Within a run of one adjusted colour, readings from point 1 alternate between that colour and
    // a plain one: 0xB0FB with 0xFF, 0x7800 under the derivative flag with 0xFFB800, and black
    // with 0xFF. Other colours stay as stored. A gap restarts the run, so the reading after it
    // shows its own colour again.
    struct {
        const char* name;
        std::vector<TRecordingPoint> points;
        std::vector<int32_t> colors;  // from point 1
    } cases[] = {
        {"adjusted", Points({{1, 0xB0FB}, {2, 0xB0FB}, {3, 0xB0FB}, {4, 0xB0FB}, {5, 0xB0FB}}),
         {0xB0FB, 0xFF, 0xB0FB, 0xFF}},
        {"adjusted derivative", Points({{1, 0x7800}, {2, 0x7800}, {3, 0x7800}}, kPointDerivative),
         {0x7800, 0xFFB800}},
        {"black", Points({{1, 0}, {2, 0}, {3, 0}}), {0, 0xFF}},
        {"plain colours stay", Points({{1, 0x123456}, {2, 0x123456}, {3, 0x123456}}), {0x123456, 0x123456}},
        {"a gap breaks the run", Points({{1, 0xB0FB}, {2, 0xB0FB}, {MissingReading(), 0}, {4, 0xB0FB}}),
         {0xB0FB, 0, 0xB0FB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = ChartPoints(c.points);
        // The first point carries the series colour whatever the rest do.
        EXPECT_TRUE(shown[0].SeriesColor);
        std::vector<int32_t> colors;
        for (size_t i = 1; i < shown.size(); ++i) colors.push_back(shown[i].Missing ? 0 : shown[i].Color);
        EXPECT_EQ(colors, c.colors);
    }
}

}  // namespace
