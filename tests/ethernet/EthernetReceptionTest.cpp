/*
 * Feeds built datagrams into TEthernetReception over a TRecordingStore. It checks both the values
 * handed to the callback and what lands in the store: plain and derivative conversion, gaps,
 * header changes, the reference choices, zeroing, inversion and the mode that keeps no points.
 * Begin always precedes the first Process, and a later Begin empties the recording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ethernet/EthernetReception.h"
#include "recordings/RecordingStore.h"
#include "tests/ethernet/DatagramBuilder.h"

namespace {

// Runs one datagram through Process, collecting the values in the order the callback receives
// them, and optionally hands back the datagram's result.
std::vector<TEthernetValue> Feed(TEthernetReception& r, const std::vector<uint8_t>& d,
                                TEthernetDatagramResult* result = nullptr) {
    std::vector<TEthernetValue> out;
    auto res = r.Process(d.data(), [&](const TEthernetValue& v) { out.push_back(v); });
    if (result) *result = res;
    return out;
}

}  // namespace

TEST(EthernetReception, PlainAndDerivativeCountsAtRange100) {
    TRecordingStore store;
    TEthernetReception r(store);
    r.Begin(kReferenceLowerBoundary, std::nullopt);
    // 8192 of 16384 at range 100 is 50 mm. Reading 1's status 0x0D makes it a derivative, giving
    // 0, and reading 2's status 0x01 makes it out of range, a NaN gap.
    auto d = TDatagramBuilder().All(0x2000, 0x05).Reading(1, 0x2000, 0x0D).Reading(2, 0x1234, 0x01)
                 .Header(5, 80, 100).Build();
    TEthernetDatagramResult res;
    const auto v = Feed(r, d, &res);
    ASSERT_EQ(v.size(), 168u);
    EXPECT_DOUBLE_EQ(v[0].Value, 50.0);
    EXPECT_DOUBLE_EQ(v[1].Value, 0.0);
    EXPECT_TRUE(v[1].Derivative);
    EXPECT_EQ(v[2].Code, kOutOfRangeCode);
    EXPECT_TRUE(std::isnan(v[2].Value));
    // The out-of-range reading is stored too, so all 168 land in the store, along with the
    // header's serial 5 and range 100.
    EXPECT_EQ(store.PointCount(), 168u);
    EXPECT_EQ(store.GetCurrentSN(), 5);
    EXPECT_DOUBLE_EQ(store.GetCurrentDiap(), 100);
    EXPECT_EQ(store.GetColor(0), kEthernetPlainColor);
    EXPECT_EQ(store.GetColor(1), kEthernetDerivativeColor);
    EXPECT_EQ(LastReadingText(res.Last, 100, '.'), "50.000 mm");
    EXPECT_EQ(v[167].Index, 167u);
}

TEST(EthernetReception, AllStatusZeroAddsNothingToAnEmptyRecordingAnd168GapsOtherwise) {
    TRecordingStore store;
    TEthernetReception r(store);
    r.Begin(kReferenceLowerBoundary, std::nullopt);
    const auto empty = TDatagramBuilder().All(0x2000, 0x00).Header(1, 10, 100).Build();
    TEthernetDatagramResult res;
    // A datagram of gaps adds nothing while the recording is empty, yet the same datagram after
    // real points adds 168 NaN gaps. ReadingCount still counts all three datagrams, 504 readings.
    Feed(r, empty, &res);
    EXPECT_EQ(store.PointCount(), 0u);
    EXPECT_EQ(LastReadingText(res.Last, 100, '.'), "No data");
    Feed(r, TDatagramBuilder().All(0x1000, 0x05).Header(1, 10, 100).Build());
    ASSERT_EQ(store.PointCount(), 168u);
    Feed(r, empty, &res);
    ASSERT_EQ(store.PointCount(), 336u);
    const TSensorRecording* s = store.CurrentSensor();
    for (size_t i = 168; i < 336; ++i) ASSERT_TRUE(std::isnan(s->Points[i].Value)) << i;
    EXPECT_EQ(r.ReadingCount(), 3u * 168u);
}

TEST(EthernetReception, LowerBoundaryChangesAreTakenAndTheSensorReferenceFollowsOnlyWhenReTaken) {
    TRecordingStore store;
    TEthernetReception r(store);
    r.Begin(kReferenceSensor, std::nullopt);
    TEthernetDatagramResult res;
    // With the sensor reference the base is minus the header's lower boundary, so 50 mm from the
    // boundary becomes 50 + 80 = 130.
    auto v = Feed(r, TDatagramBuilder().All(8192, 0x05).Header(1, 80, 100).Build(), &res);
    EXPECT_TRUE(res.LowerBoundaryChanged);
    EXPECT_EQ(*res.SensorItemText, "-80 mm (from a sensor)");
    EXPECT_DOUBLE_EQ(r.Base(), -80);
    EXPECT_DOUBLE_EQ(v[0].Value, 130);  // 50 from the boundary, 130 from the sensor
    EXPECT_TRUE(store.GetFlags(0) != 0);

    // The new boundary of 90 is reported and stored at once, but the base stays at -80 until the
    // sensor reference is selected again. The last feed does that and gives 50 + 90 = 140.
    v = Feed(r, TDatagramBuilder().All(8192, 0x05).Header(1, 90, 100).Build(), &res);
    EXPECT_TRUE(res.LowerBoundaryChanged);
    EXPECT_EQ(*res.SensorItemText, "-90 mm (from a sensor)");
    EXPECT_DOUBLE_EQ(store.GetCurrentNearBorder(), 90);
    EXPECT_DOUBLE_EQ(v[0].Value, 130);  // reference not yet re-taken

    v = Feed(r, TDatagramBuilder().All(8192, 0x05).Header(1, 90, 100).Build(), &res);
    EXPECT_FALSE(res.LowerBoundaryChanged);

    r.SelectReference(kReferenceLowerBoundary, std::nullopt);
    r.SelectReference(kReferenceSensor, std::nullopt);
    v = Feed(r, TDatagramBuilder().All(8192, 0x05).Header(1, 90, 100).Build(), &res);
    EXPECT_EQ(*res.SensorItemText, "-90 mm (from a sensor)");
    EXPECT_DOUBLE_EQ(v[0].Value, 140);
}

TEST(EthernetReception, ZeroTheReadingsTakesTheNextValidReadingAndInversionNegates) {
    TRecordingStore store;
    TEthernetReception r(store);
    r.Begin(kReferenceLowerBoundary, std::nullopt);
    Feed(r, TDatagramBuilder().All(4096, 0x05).Header(1, 0, 100).Build());  // 25 mm
    r.ZeroReadings();
    // Reading 0 is a gap, so the reference comes from reading 1, the first valid one, at 50 mm.
    // Later readings become 50 - 50 = 0, and with inversion 25 mm becomes -(25 - 50) = 25.
    auto d = TDatagramBuilder().All(8192, 0x05).Reading(0, 0, 0x00).Header(1, 0, 100).Build();
    TEthernetDatagramResult res;
    auto v = Feed(r, d, &res);
    EXPECT_TRUE(res.BaseRetaken);
    EXPECT_DOUBLE_EQ(r.Base(), 50);
    EXPECT_DOUBLE_EQ(v[1].Value, 50);  // the reading that set the reference keeps its value
    EXPECT_DOUBLE_EQ(v[2].Value, 0);
    r.SetInverted(true);
    v = Feed(r, TDatagramBuilder().All(4096, 0x05).Header(1, 0, 100).Build());
    EXPECT_DOUBLE_EQ(v[0].Value, 25);  // -(25 - 50)
    EXPECT_EQ(store.GetColorInLastPoint(), kEthernetInvertedColor);
}

TEST(EthernetReception, ArbitraryReferenceWithoutANumberFallsBackToTheLowerBoundary) {
    TRecordingStore store;
    TEthernetReception r(store);
    // Without a number, the arbitrary choice falls back, and Begin returns the reference actually
    // used. With 12.5, a reading of 50 mm gives 50 - 12.5 = 37.5.
    EXPECT_EQ(r.Begin(kReferenceArbitrary, std::nullopt), kReferenceLowerBoundary);
    EXPECT_EQ(r.Begin(kReferenceArbitrary, 12.5), kReferenceArbitrary);
    auto v = Feed(r, TDatagramBuilder().All(8192, 0x05).Header(1, 0, 100).Build());
    EXPECT_DOUBLE_EQ(v[0].Value, 37.5);
}

TEST(EthernetReception, ANewBeginEmptiesTheRecording) {
    TRecordingStore store;
    TEthernetReception r(store);
    r.Begin(kReferenceLowerBoundary, std::nullopt);
    Feed(r, TDatagramBuilder().All(100, 0x05).Header(1, 0, 100).Build());
    r.Begin(kReferenceLowerBoundary, std::nullopt);
    EXPECT_EQ(store.PointCount(), 0u);
    EXPECT_EQ(store.RecordCount(), 1u);
    EXPECT_EQ(r.ReadingCount(), 0u);
}

TEST(EthernetReception, WithoutKeptPointsTheValuesAreTheSame) {
    // The first datagram has one valid reading, at index 5. In an empty recording the five gaps
    // before it are dropped and the 162 after it are kept, so it adds 163 points, and the second
    // adds 168. The store that keeps no points still takes the serial.
    const auto first = TDatagramBuilder().All(8192, 0x00).Reading(5, 4096, 0x05).Header(1, 80, 100).Build();
    const auto second = TDatagramBuilder().All(8192, 0x05).Reading(9, 0, 0x01).Header(1, 80, 100).Build();
    TRecordingStore kept, notKept;
    TEthernetReception a(kept), b(notKept);
    b.SetKeepPoints(false);
    for (TEthernetReception* r : {&a, &b}) {
        r->Begin(kReferenceSensor, std::nullopt);
        r->SetInverted(true);
    }
    for (const auto* d : {&first, &second}) {
        const auto va = Feed(a, *d), vb = Feed(b, *d);
        for (size_t i = 0; i < va.size(); ++i)
            ASSERT_TRUE(va[i].Value == vb[i].Value || (std::isnan(va[i].Value) && std::isnan(vb[i].Value))) << i;
    }
    EXPECT_DOUBLE_EQ(a.FirstValue(), b.FirstValue());
    EXPECT_EQ(kept.PointCount(), 163u + 168u);
    EXPECT_EQ(notKept.PointCount(), 0u);
    EXPECT_EQ(notKept.GetCurrentSN(), 1);
}
