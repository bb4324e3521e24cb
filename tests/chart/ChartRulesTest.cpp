// Rules of the readings chart: drags, scroll bar, value-axis format, point
// markers and colours, read-out, marker and reference texts, statistics and
// the axes while streaming.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chart/ChartRules.h"
#include "recordings/RecordingTexts.h"

namespace {

// A NaN value stands for a gap, a point with no reading, which the rules below count as missing
// rather than as a value.
const double kGap = std::nan("");

// Every point gets the plain reading colour and zero in the other two fields, so only the values
// differ between cases.
std::vector<TRecordingPoint> Points(std::initializer_list<double> values) {
    std::vector<TRecordingPoint> out;
    for (double v : values) out.push_back({v, 0, kPlainReadingColor, 0});
    return out;
}

// By these cases a drag must exceed 5 pixels on both axes to count: (5, 40) and (40, 5) do
// nothing, while (6, 6) does. Only a drag up and to the left (both offsets negative) undoes; the
// other three diagonals zoom.
TEST(ZoomDrag, LengthAndDirectionDecide) {
    struct Case { int dx, dy; TZoomDrag drag; TDragCursor cursor; };
    const Case cases[] = {
        {5, 40, TZoomDrag::Nothing, TDragCursor::Arrow},   {40, 5, TZoomDrag::Nothing, TDragCursor::Arrow},
        {-5, -40, TZoomDrag::Nothing, TDragCursor::Arrow}, {6, 6, TZoomDrag::Zoom, TDragCursor::Plus},
        {-6, 6, TZoomDrag::Zoom, TDragCursor::Plus},       {6, -6, TZoomDrag::Zoom, TDragCursor::Plus},
        {-6, -6, TZoomDrag::UndoZoom, TDragCursor::Minus}, {0, 0, TZoomDrag::Nothing, TDragCursor::Arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(ClassifyZoomDrag(c.dx, c.dy), c.drag);
        EXPECT_EQ(DragCursor(c.dx, c.dy), c.cursor);
    }
}

// OperScroll takes the point count and the view's limits. For 200 points and a view of 50..99, 50
// points are in view (Nv + 1), so Maximum = 200 - 50 = 150. The bar shows once more than 5 points
// lie outside the view.
TEST(ScrollBar, ShowsWhenMoreThanFivePointsAreHidden) {
    const TScrollBarState s = OperScroll(200, 50, 99);
    EXPECT_TRUE(s.Visible);
    EXPECT_EQ(s.Maximum, 150);
    EXPECT_EQ(s.Nv, 49);
    EXPECT_EQ(s.Position, 50);
    // Fractional limits count only the whole steps in view.
    const TScrollBarState f = OperScroll(200, 49.2, 99.7);
    EXPECT_EQ(f.Position, 50);
    EXPECT_EQ(f.Nv, 49);
    EXPECT_FALSE(OperScroll(200, 0, 194).Visible);  // 5 hidden
    EXPECT_TRUE(OperScroll(200, 0, 193).Visible);   // 6 hidden
    // A view wider than the recording hides nothing, so the bar stays hidden.
    EXPECT_FALSE(OperScroll(200, -10, 400).Visible);
    // A view reaching past the start hides only points that exist.
    const TScrollBarState past = OperScroll(200, -20, 50);
    EXPECT_EQ(past.Position, 0);
    EXPECT_EQ(past.Maximum, 149);
    EXPECT_EQ(past.Nv, 50);
    // An empty recording never shows the bar.
    EXPECT_FALSE(OperScroll(0, 0, 10).Visible);
}

TEST(ValueAxis, FormatAndStepFollowTheSpan) {
    struct Case { double d; bool changed, autoStep; double step; std::string pattern; };
    const Case cases[] = {
        {0.35, true, false, 0.05, "###0.#0"},
        {1.4, true, false, 0.2, "###0.0"},
        {0.021, true, false, 0.003 + 0.001, "###0.##0"},  // s = 0.003: c = 3 becomes 4
        {0.7, true, false, 0.05, "###0.#0"},              // c = 10 becomes 5
        {5, true, true, 0, "###0.#######"},
        {120, true, true, 0, "###0.#######"},
        {0, false, true, 0, ""},
    };
    // Spans of 5 and above leave the step to the axis and use the widest pattern. A zero span
    // reports no change and an empty pattern.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const TValueAxisFormat f = ValueAxisFormat(c.d);
        EXPECT_EQ(f.Changed, c.changed);
        EXPECT_EQ(f.AutoStep, c.autoStep);
        // Compared with a tolerance because sums such as 0.003 + 0.001 are not exact in binary.
        EXPECT_NEAR(f.Step, c.step, 1e-12);
        EXPECT_EQ(f.Pattern, c.pattern);
    }
}

// The "###0.#0" pattern keeps at least one decimal (12 gives "12,0") and drops the minus sign of a
// value that rounds to zero. The wide pattern shows 40 with no decimals and 0.125 in full.
TEST(ValueAxis, LabelsKeepTheirDecimals) {
    const TValueAxisFormat two = ValueAxisFormat(0.35);  // ###0.#0
    EXPECT_EQ(AxisLabelText(12, two, ','), "12,0");
    EXPECT_EQ(AxisLabelText(12.05, two, '.'), "12.05");
    EXPECT_EQ(AxisLabelText(-0.001, two, '.'), "0.0");
    const TValueAxisFormat wide = ValueAxisFormat(100);
    EXPECT_EQ(AxisLabelText(40, wide, '.'), "40");
    EXPECT_EQ(AxisLabelText(0.125, wide, ','), "0,125");
}

TEST(PointMarkers, StyleByVisibleSpan) {
    struct Case { double span; bool every; int size, width; };
    // Boundaries by span: below 5.5 size 5 and width 7; up to 15 size 4 and width 5; up to 40 size
    // 3 and width 4; up to 95 size 2 and width 3. From 96 on, points are no longer marked one by
    // one.
    const Case cases[] = {{0, true, 5, 7},   {5.4, true, 5, 7},  {5.5, true, 4, 5}, {15, true, 4, 5},
                          {16, true, 3, 4},  {40, true, 3, 4},   {41, true, 2, 3},  {95, true, 2, 3},
                          {96, false, 2, 2}, {5000, false, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        const TPointMarkerStyle s = StoppedMarkerStyle(c.span);
        EXPECT_EQ(s.EveryPoint, c.every);
        // A white fill goes with marking every point, and only with it.
        EXPECT_EQ(s.WhiteFill, c.every);
        EXPECT_EQ(s.Size, c.size);
        EXPECT_EQ(s.LineWidth, c.width);
    }
    // While the stream runs, points are never marked one by one.
    EXPECT_FALSE(RunningMarkerStyle().EveryPoint);
}

TEST(PointMarkers, OnlyReadingsBetweenGapsAreIsolated) {
    // v = reading, g = gap; expected isolated indexes per pattern.
    struct Case { std::string pattern; std::vector<size_t> isolated; };
    // By these cases a reading is isolated when a gap follows it and a gap or the start precedes
    // it. The last point never is, so "v", "gv" and the final reading of "vgvgv" give nothing.
    const Case cases[] = {
        {"vg", {0}},   {"v", {}},        {"gv", {}},          {"gvg", {1}},     {"gvv", {}},
        {"vv", {}},    {"vgvgv", {0, 2}}, {"ggvgg", {2}},     {"vvgvvgv", {}},  {"gvgvg", {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto isGap = [&](size_t i) { return c.pattern[i] == 'g'; };
        std::vector<size_t> got;
        for (size_t i = 0; i < c.pattern.size(); ++i)
            if (IsIsolatedReading(i, c.pattern.size(), isGap)) got.push_back(i);
        EXPECT_EQ(got, c.isolated);
    }
}

TEST(PointColours, WalkerDrawsWhatTheRecordingRuleSays) {
    // Random recordings of plain, adjusted and derivative points with gaps,
    // walked from every start, against the whole-recording rule.
    std::mt19937 rng(7);
    // One colour appears twice in the list, so it is drawn more often than the others.
    const int32_t colours[] = {0x0000FF, 0xFFB800, 0x00B0FB, 0x007800, 0, 0x00B0FB};
    for (int round = 0; round < 40; ++round) {
        std::vector<TRecordingPoint> pts(60);
        for (TRecordingPoint& p : pts) {
            // About one point in six becomes a gap; the rest get whole values from 0 to 99.
            p.Value = (rng() % 6 == 0) ? kGap : static_cast<double>(rng() % 100);
            // Long runs of one colour, so alternation shows.
            p.Color = (rng() % 5 == 0) ? colours[rng() % 6] : (&p == &pts[0] ? 0x00B0FB : (&p)[-1].Color);
            // About one point in three carries the derivative flag.
            p.Flags = (rng() % 3 == 0) ? kPointDerivative : 0;
        }
        // The expected colours come from the rule applied to the whole recording. A walker that
        // starts part-way must agree with it from its first point on.
        const std::vector<TChartPoint> expected = ChartPoints(pts);
        const int32_t series = SeriesColorFor(pts);
        // Starts at 0, 7, 14 ... 56, each with a fresh walker.
        for (size_t start = 0; start < pts.size(); start += 7) {
            TShownColorWalker walker(pts, series);
            for (size_t i = start; i < pts.size(); ++i) {
                const int32_t got = walker.ColorAt(i);
                // ColorAt has already been called for a gap, so the walker steps over it, but its
                // answer there is not checked.
                if (expected[i].Missing) continue;
                SCOPED_TRACE(testing::Message() << "round " << round << " start " << start << " point " << i);
                // A point marked SeriesColor shows in the colour of the series; any other point
                // shows in its own colour.
                EXPECT_EQ(got, expected[i].SeriesColor ? series : expected[i].Color);
            }
        }
    }
}

// The last two arguments bound the value axis. A readout is refused when the rounded index lies
// outside the recording, falls on a gap, or holds a value outside those bounds.
TEST(Readout, SnapsToTheNearestStoredReading) {
    const auto pts = Points({1.0, 2.0, kGap, 4.0, 50.0});
    // X snaps to the nearest index: 0.6 rounds to 1 and 3.4 rounds to 3.
    EXPECT_EQ(ReadoutIndex(pts, 0.6, 0, 10), 1u);
    EXPECT_EQ(ReadoutIndex(pts, 3.4, 0, 10), 3u);
    EXPECT_EQ(ReadoutIndex(pts, 2.0, 0, 10), std::nullopt);  // on a gap
    EXPECT_EQ(ReadoutIndex(pts, 1.6, 0, 10), std::nullopt);  // between two X that round onto the gap
    EXPECT_EQ(ReadoutIndex(pts, 4.0, 0, 10), std::nullopt);  // value above the axis
    EXPECT_EQ(ReadoutIndex(pts, -0.6, 0, 10), std::nullopt);
    // 4.6 rounds to 5, which is past the last index 4, so there is nothing even with the axis up
    // to 100.
    EXPECT_EQ(ReadoutIndex(pts, 4.6, 0, 100), std::nullopt);
}

TEST(Readout, PropertyLinesNameEachAdjustment) {
    // No flags and a zero reference give no lines. Each line starts with a bullet and ends with
    // "\r", and a non-zero reference such as 2.5 adds the shift line.
    EXPECT_EQ(ReadoutPropertyLines(0, 0), "");
    EXPECT_EQ(ReadoutPropertyLines(kPointDerivative | kPointInverted, 2.5),
              "\u2022 result as a derivative\r\u2022 the value is inverted (with a minus sign)\r"
              "\u2022 the value is shifted by the reference value\r");
}

TEST(MarkerText, NumbersWithEitherSeparator) {
    // A point and a comma are both read as the decimal mark, whatever separator is passed.
    EXPECT_EQ(MarkerValue("12,5", ','), 12.5);
    EXPECT_EQ(MarkerValue("12.5", ','), 12.5);
    EXPECT_EQ(MarkerValue("-3", '.'), -3.0);
    EXPECT_EQ(MarkerValue("abc", ','), std::nullopt);
    EXPECT_EQ(MarkerValue("", '.'), std::nullopt);
}

TEST(ReferenceEdit, TextFollowsTheRange) {
    // By these cases a whole value has no decimals. Otherwise the second argument sets the count:
    // 50 gives three, 0.5 gives five, and -1 gives the shortest text.
    EXPECT_EQ(ReferenceEditText(1.0, 50, '.'), "1");
    EXPECT_EQ(ReferenceEditText(2.5, 50, '.'), "2.500");
    EXPECT_EQ(ReferenceEditText(2.5, 0.5, ','), "2,50000");
    EXPECT_EQ(ReferenceEditText(2.5, -1, '.'), "2.5");
    EXPECT_EQ(ReferenceEditText(-12, 0.5, '.'), "-12");
}

TEST(ReferenceEdit, WidthAndPadding) {
    EXPECT_EQ(ReferenceEditWidth(5, 40, 21), 47);
    EXPECT_EQ(ReferenceEditWidth(3, 18, 21), 28);  // short texts are as wide as "000"
    // The blank width is linear at 3 pixels a blank, so the counts below can be checked by hand.
    auto blanks = [](int n) { return 3 * n; };
    EXPECT_EQ(ReferencePaddingBlanks(5, 47, blanks), 16);  // 48 > 47
    EXPECT_EQ(ReferencePaddingBlanks(20, 10, blanks), 21);  // at least one added
}

TEST(Statistics, OfASpanWithGaps) {
    const auto pts = Points({10, kGap, 12, 13, kGap, kGap, 20, 1});
    // Span 1..6: readings 12, 13, 20, gaps 3.
    const TSpanStatistics s = SpanStatistics(pts, 0.6, 6.2);
    EXPECT_EQ(s.Valid, 3u);
    EXPECT_EQ(s.Missing, 3u);
    const double mean = (12.0 + 13 + 20) / 3;
    // The sample variance divides by n - 1, here 2.
    const double var = ((12 - mean) * (12 - mean) + (13 - mean) * (13 - mean) + (20 - mean) * (20 - mean)) / 2;
    EXPECT_NEAR(s.Mean, mean, 1e-12);
    EXPECT_NEAR(s.StdDev, std::sqrt(var), 1e-12);
    EXPECT_EQ(s.Min, 12);
    EXPECT_EQ(s.Max, 20);
    EXPECT_EQ(s.PeakToPeak, 8);
    // Clipped to the recording.
    const TSpanStatistics all = SpanStatistics(pts, -100, 100);
    EXPECT_EQ(all.Valid, 5u);
    EXPECT_EQ(all.Missing, 3u);
    EXPECT_EQ(all.Min, 1);
}

TEST(Statistics, BandBetweenMarkersLeavesOtherReadingsOut) {
    const auto pts = Points({10, kGap, 12, 13, kGap, 20, 1, 12.5});
    // Only readings from 11.5 to 13 count. Over indexes 0..6, the values 10, 20 and 1 fall outside
    // that band and are dropped without counting as missing, so Missing counts only the two gaps.
    const TSpanStatistics s = SpanStatistics(pts, 0, 6, 11.5, 13);
    EXPECT_EQ(s.Valid, 2u);  // 12 and 13; 12.5 lies past the span
    EXPECT_EQ(s.Missing, 2u);
    EXPECT_DOUBLE_EQ(s.Mean, 12.5);
    EXPECT_EQ(s.PeakToPeak, 1);
}

TEST(Statistics, SpanWithoutReadings) {
    const auto pts = Points({10, kGap, kGap, 3});
    const TSpanStatistics s = SpanStatistics(pts, 1, 2);
    EXPECT_EQ(s.Valid, 0u);
    EXPECT_EQ(s.Missing, 2u);
    // With no readings the spread is 0, not NaN, and every statistic prints as a dash.
    EXPECT_EQ(s.StdDev, 0);
    EXPECT_EQ(StatisticsText(s, 50, '.'), "n 0  missing 2  mean \u2014  \u03c3 \u2014  min \u2014  max \u2014  p-p \u2014");
    EXPECT_EQ(SpanStatistics(pts, 3.2, 3.8).Valid, 0u);  // no whole X inside
    const TSpanStatistics one = SpanStatistics(pts, 3, 3);
    EXPECT_EQ(one.Valid, 1u);
    // A single reading also gives a spread of 0, although n - 1 is zero.
    EXPECT_EQ(one.StdDev, 0);
    EXPECT_EQ(StatisticsText(one, 50, ','),
              "n 1  missing 0  mean 3,000  \u03c3 0,000  min 3,000  max 3,000  p-p 0,000");
}

TEST(Statistics, StableForLargeOffsets) {
    std::vector<TRecordingPoint> pts;
    // 1000 values alternate around 1e9 by plus and minus 0.5. This only passes if the spread is
    // computed without losing those small deviations to rounding at that magnitude.
    for (int i = 0; i < 1000; ++i) pts.push_back({1e9 + (i % 2 ? 0.5 : -0.5), 0, 0, 0});
    const TSpanStatistics s = SpanStatistics(pts, 0, 999);
    EXPECT_NEAR(s.StdDev, std::sqrt(0.25 * 1000 / 999), 1e-6);
}

TEST(StreamingAxes, FirstValueAndNewest101Points) {
    struct Case { double v, min, max; };
    // A lone first value widens the limits by 1 % of its size either way, so 10 gives 9.9..10.1.
    // Zero stays at 0..0.
    const Case firsts[] = {{-10, -10.1, -9.9}, {10, 9.9, 10.1}, {0, 0, 0}};
    for (const Case& c : firsts) {
        TRunningExtremes e;
        e.Add(c.v);
        EXPECT_DOUBLE_EQ(e.Min, c.min);
        EXPECT_DOUBLE_EQ(e.Max, c.max);
    }
    TRunningExtremes e;
    e.Add(10);
    // A gap leaves the extremes untouched.
    e.Add(kGap);
    e.Add(20);
    e.Add(5);
    EXPECT_EQ(e.Min, 5);
    EXPECT_EQ(e.Max, 20);
    // The extremes 5..20 span 15, and 10 % padding (1.5) gives 3.5..21.5. The view holds the
    // newest 101 points, so the point at index 101 puts XMin at 1.
    const TStreamingAxes a = StreamingAxes(e, 101);  // the 102nd point
    EXPECT_DOUBLE_EQ(a.ValueMin, 3.5);
    EXPECT_DOUBLE_EQ(a.ValueMax, 21.5);
    EXPECT_EQ(a.XMin, 1);
    EXPECT_EQ(a.XMax, 101);
    EXPECT_EQ(StreamingAxes(e, 100).XMin, 0);
    // The fitted view pads by 5 % (0.75) and covers every point, 0..199.
    const TStreamingAxes f = FittedAxes(e, 200);
    EXPECT_DOUBLE_EQ(f.ValueMin, 4.25);
    EXPECT_DOUBLE_EQ(f.ValueMax, 20.75);
    EXPECT_EQ(f.XMin, 0);
    EXPECT_EQ(f.XMax, 199);
}

}  // namespace
