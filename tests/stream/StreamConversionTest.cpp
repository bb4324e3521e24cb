// Reading conversion, reference value, inversion, colours and the store's
// record of a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recordings/RecordingStore.h"
#include "stream/StreamConversion.h"

namespace {

// Defaults to a lower boundary of 30 mm, a range of 50 mm and plain results, in that field order.
TStreamSensor Sensor(double lower = 30, double range = 50, bool derivative = false) {
    return TStreamSensor{lower, range, derivative};
}

struct CodeCase {
    bool derivative;
    uint16_t code;
    double mm;
};

TEST(StreamConversion, CodesScaleByRangeAndResultType) {
    // Codes 0 to 50000 span the 50 mm range, so 25000 is 25 mm. Derivative results are shifted
    // down by half the range: 0 gives -25 and 25000 gives 0.
    const CodeCase cases[] = {{false, 0, 0}, {false, 25000, 25}, {false, 50000, 50},
                              {true, 0, -25}, {true, 25000, 0},  {true, 50000, 25}};
    for (const CodeCase& c : cases) {
        TStreamConverter conv;
        // A lower-boundary reference with offset 0 leaves the scaled value as it is, so only the
        // range and the result type matter here.
        conv.Begin(Sensor(30, 50, c.derivative), TReferenceChoice::LowerBoundary, 0);
        const TStreamStep s = conv.Add(c.code, nullptr);
        EXPECT_DOUBLE_EQ(s.Value, c.mm) << c.code << " derivative " << c.derivative;
        EXPECT_EQ(conv.ThreadColor(), c.derivative ? kStreamColorDerivative : kStreamColorPure);
    }
}

TEST(StreamConversion, GapsBeforeTheFirstValidReadingAddNoPoint) {
    TRecordingStore store(true);
    TStreamConverter conv;
    conv.Begin(Sensor(), TReferenceChoice::LowerBoundary, 0);
    // Neither special code before the first valid reading is plotted, and neither adds a point to
    // the converter or the store.
    EXPECT_FALSE(conv.Add(kStreamNoData, &store).Plotted);
    EXPECT_FALSE(conv.Add(kStreamOutOfRange, &store).Plotted);
    EXPECT_EQ(conv.PointCount(), 0);
    EXPECT_EQ(store.PointCount(), 0u);

    // 10000 of 50000 over 50 mm is 10 mm.
    EXPECT_TRUE(conv.Add(10000, &store).Plotted);  // X = 0
    EXPECT_DOUBLE_EQ(conv.FirstValue(), 10);
    // After the first valid reading a gap does become a point: NaN in the store, still in the
    // plain colour.
    conv.Add(kStreamNoData, &store);  // a null point
    EXPECT_EQ(conv.PointCount(), 2);
    ASSERT_EQ(store.PointCount(), 2u);
    EXPECT_DOUBLE_EQ(store.CurrentSensor()->Points[0].Value, 10);
    EXPECT_TRUE(std::isnan(store.CurrentSensor()->Points[1].Value));
    EXPECT_EQ(store.GetColor(1), kStreamColorPure);
}

TEST(StreamConversion, ReferenceFromTheSensorIsTakenAtTheNextReading) {
    TRecordingStore store(true);
    TStreamConverter conv;
    conv.Begin(Sensor(30, 50), TReferenceChoice::FromSensor, 0);
    // FromSensor leaves the zero pending until a reading arrives.
    EXPECT_TRUE(conv.ZeroPending());
    const TStreamStep s = conv.Add(25000, &store);
    EXPECT_TRUE(s.ReferenceChanged);
    // 25000 is 25 mm; with the sensor's 30 mm lower boundary this gives 55, and the reference is
    // kept as -30. Point 0 in the store carries the same base and a non-zero flag.
    EXPECT_DOUBLE_EQ(s.Value, 55);
    EXPECT_DOUBLE_EQ(conv.Reference(), -30);
    EXPECT_TRUE(conv.AdjustedNoticeShown());
    EXPECT_EQ(store.GetFlags(0) != 0, true);
    EXPECT_DOUBLE_EQ(store.GetBase(0), -30);
}

TEST(StreamConversion, ZeroTheReadingsTakesTheNextValidReadingAsReference) {
    TStreamConverter conv;
    conv.Begin(Sensor(), TReferenceChoice::LowerBoundary, 0);
    conv.Add(10000, nullptr);  // 10 mm
    // Zeroing switches the choice to Arbitrary and waits for the next valid reading.
    conv.ZeroReadings();
    EXPECT_EQ(conv.Choice(), TReferenceChoice::Arbitrary);
    conv.Add(kStreamNoData, nullptr);  // a gap does not take it
    EXPECT_TRUE(conv.ZeroPending());
    const TStreamStep taken = conv.Add(20000, nullptr);  // 20 mm becomes the reference...
    EXPECT_TRUE(taken.ReferenceChanged);
    EXPECT_DOUBLE_EQ(taken.Value, 20);  // ...and keeps its own value
    EXPECT_DOUBLE_EQ(conv.Reference(), 20);
    // With 20 mm as the reference, 22500 (22.5 mm) gives 2.5.
    EXPECT_DOUBLE_EQ(conv.Add(22500, nullptr).Value, 2.5);
}

TEST(StreamConversion, InversionActsFromTheNextReading) {
    TStreamConverter conv;
    conv.Begin(Sensor(), TReferenceChoice::LowerBoundary, 0);
    EXPECT_DOUBLE_EQ(conv.Add(20000, nullptr).Value, 20);
    conv.SetInverted(true);
    // The adjusted colour changes at once, while values change from the next reading, so 25 mm
    // gives -25.
    EXPECT_EQ(conv.AdjustedColor(), kStreamColorInverted);
    EXPECT_DOUBLE_EQ(conv.Add(25000, nullptr).Value, -25);
    conv.SetInverted(false);
    EXPECT_EQ(conv.AdjustedColor(), kStreamColorAdjusted);
    EXPECT_DOUBLE_EQ(conv.Add(25000, nullptr).Value, 25);
}

TEST(StreamConversion, AdjustedReadingsAlternateOnTheChartAndStayAdjustedInTheStore) {
    TRecordingStore store(true);
    TStreamConverter conv;
    // Arbitrary with offset 5 subtracts 5 mm: 11000 is 11 mm and gives 6.
    conv.Begin(Sensor(), TReferenceChoice::Arbitrary, 5);
    std::vector<int32_t> chart;
    std::vector<double> values;
    for (uint16_t code : {10000, 11000, 12000, 13000}) {
        values.push_back(conv.Add(code, &store).Value);
        chart.push_back(conv.LastChartColor());
    }
    // The first point has the plain colour; then adjusted and plain alternate.
    EXPECT_EQ(chart, (std::vector<int32_t>{kStreamColorPure, kStreamColorAdjusted, kStreamColorPure,
                                           kStreamColorAdjusted}));
    // The store keeps every point in the adjusted colour, whatever the chart shows.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(store.GetColor(i), kStreamColorAdjusted) << i;
    EXPECT_DOUBLE_EQ(values[1], 11 - 5);

    // Another reference choice toggles the adjusted colour between orange and black.
    conv.SelectChoice(TReferenceChoice::FromSensor, 0);
    // After the switch to FromSensor the adjusted colour is 0, and the next stored point takes it.
    EXPECT_EQ(conv.AdjustedColor(), 0);
    conv.Add(14000, &store);
    EXPECT_EQ(store.GetColorInLastPoint(), 0);
}

TEST(StreamConversion, ValueRangeAndBottomAxis) {
    TStreamConverter conv;
    // With a lower boundary of 0, code 0 is 0 mm, minus the offset 10, giving -10. A single value
    // is widened by 0.1 on each side, giving -10.1 to -9.9.
    conv.Begin(Sensor(0, 50), TReferenceChoice::Arbitrary, 10);
    conv.Add(0, nullptr);  // -10 mm
    EXPECT_DOUBLE_EQ(conv.MaxValue(), -9.9);
    EXPECT_DOUBLE_EQ(conv.MinValue(), -10.1);

    conv.Begin(Sensor(0, 50), TReferenceChoice::LowerBoundary, 0);
    conv.Add(0, nullptr);
    // One point at 0 mm with a lower-boundary reference makes both axis bounds 0.
    EXPECT_EQ(conv.AxisMin(), 0);
    EXPECT_EQ(conv.AxisMax(), 0);
    // These 100 readings bring the total to 101 points.
    for (int i = 1; i < 101; ++i) conv.Add(static_cast<uint16_t>(i), nullptr);
    EXPECT_EQ(conv.BottomMin(), 0);  // 101 points fit
    conv.Add(kStreamNoData, nullptr);  // the 102nd point, a gap, moves it too
    EXPECT_EQ(conv.BottomMin(), 1);
}

TEST(StreamConversion, ReadingTexts) {
    // Special codes give words. A valid reading is printed with the given decimal separator, three
    // decimals for the 50 mm range and two for 500. The millimetre value comes after the code: 1.5
    // gives "1,500 mm" and "1.50 mm".
    EXPECT_EQ(StreamReadingText(kStreamOutOfRange, 0, 50, '.'), "Out of range");
    EXPECT_EQ(StreamReadingText(kStreamNoData, 0, 50, '.'), "No data");
    EXPECT_EQ(StreamReadingText(1500, 1.5, 50, ','), "1,500 mm");
    EXPECT_EQ(StreamReadingText(1500, 1.5, 500, '.'), "1.50 mm");
}

}  // namespace
