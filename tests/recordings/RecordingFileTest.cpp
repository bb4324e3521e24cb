// The .kt7 reader and writer on files built byte by byte.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "RecordingBytes.h"
#include "recordings/RecordingStore.h"

namespace {

// A NaN bit pattern. Points are compared through BitsOf, because a NaN never equals itself.
constexpr uint64_t kNaNBits = 0xFFF8000000000000ull;

uint64_t BitsOf(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return bits;
}

// One slot whose block announces `announced` points while only `present` points follow, with
// values 20, 21 and so on. The two counts can differ to test truncated or inconsistent files.
std::vector<uint8_t> FileWithPoints(int32_t announced, int32_t present) {
    TKt7Bytes b;
    b.Header(1).Sensor(123456, 10.0, 50.0, announced);
    for (int32_t i = 0; i < present; ++i) b.Point(20.0 + i, 0, 0x0000FF, 0);
    return b.bytes;
}

struct TReadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    size_t records;  // records in the store afterwards
    int sensors;     // slots of the record, -1 when no record
    size_t points;   // points read into the current slot
};

std::vector<TReadCase> ReadCases() {
    std::vector<TReadCase> cases;
    {
        // A header is 16 + 16 + 256 + 8 = 296 bytes, so one byte less cannot even hold the header
        // and no record is made.
        std::vector<uint8_t> shortHead = TKt7Bytes().Header(1).bytes;
        shortHead.pop_back();  // 295 bytes
        cases.push_back({"295 bytes", shortHead, kReadTooShort, 0, -1, 0});
    }
    {
        TKt7Bytes b;
        // 296 + 4 = 300 bytes. The header makes a one-slot record, but the 28-byte sensor block is
        // cut short.
        b.Header(1).I32(42);  // 300 bytes: header and a piece of the sensor block
        cases.push_back({"300 bytes", b.bytes, kReadTooShort, 1, 1, 0});
    }
    cases.push_back({"no points", FileWithPoints(0, 0), kReadComplete, 1, 1, 0});
    cases.push_back({"three points", FileWithPoints(3, 3), kReadComplete, 1, 1, 3});
    {
        std::vector<uint8_t> trailing = FileWithPoints(2, 2);
        trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
        cases.push_back({"bytes after the last point", trailing, kReadComplete, 1, 1, 2});
    }
    // Nine of ten points give kReadTooShort, and none of the nine are kept.
    cases.push_back({"10 announced, 9 present", FileWithPoints(10, 9), kReadTooShort, 1, 1, 0});
    cases.push_back({"negative point count", FileWithPoints(-1, 1), kReadDamaged, 1, 1, 0});
    // 21 * 204522253 = 2^32 + 17: a 32-bit size test would take 341 bytes as enough.
    {
        std::vector<uint8_t> wrap = FileWithPoints(204522253, 1);
        // The file is cut to 341 = 324 + 17 bytes, exactly what the wrapped size 17 would claim is
        // needed.
        wrap.resize(341);
        cases.push_back({"count whose size wraps 32 bits", wrap, kReadTooShort, 1, 1, 0});
    }
    // INT32_MAX points need far more than the file holds. This counts as too short, not damaged.
    cases.push_back({"huge point count", FileWithPoints(INT32_MAX, 2), kReadTooShort, 1, 1, 0});
    {
        TKt7Bytes b;
        b.Header(0).Sensor(1, 0, 0, 0);
        // Zero slots still make a record. CurrentSensorIndex is then expected to be -1.
        cases.push_back({"no sensor", b.bytes, kReadNoSensors, 1, 0, 0});
    }
    {
        TKt7Bytes b;
        b.Header(256).Sensor(1, 0, 0, 0);
        // 256 is rejected as damaged while 255 below reads complete, so 255 slots is the accepted
        // maximum.
        cases.push_back({"256 sensors", b.bytes, kReadDamaged, 1, 0, 0});
    }
    {
        TKt7Bytes b;
        b.Header(-3).Sensor(1, 0, 0, 0);
        cases.push_back({"negative sensor count", b.bytes, kReadDamaged, 1, 0, 0});
    }
    {
        TKt7Bytes b;
        b.Header(255).Sensor(1, 0, 0, 0);
        // As in the three-slot file further down, the single block fills the last slot.
        cases.push_back({"255 sensors", b.bytes, kReadComplete, 1, 255, 0});
    }
    return cases;
}

TEST(RecordingFile, ReaderResultsForEachShapeOfFile) {
    TScratchDir dir;
    for (const TReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("case.kt7");
        WriteBytes(path, c.bytes);
        // Each shape is read from the file and from memory under the same path, and both must give
        // the same result, store and current slot.
        for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
            TRecordingStore store;
            const int result = fromMemory ? store.ReadFromBytes(c.bytes.data(), c.bytes.size(), path, true, false)
                                          : store.ReadFromFileWithArray(path);
            EXPECT_EQ(result, c.result);
            ASSERT_EQ(store.RecordCount(), c.records);
            // Without a record there is no header, path or slot left to check.
            if (c.records == 0) continue;
            const TRecording& record = store.Record(0);
            EXPECT_EQ(record.Head.Path, path);  // set once the header was read
            EXPECT_EQ(int(record.Sensors.size()), c.sensors);
            EXPECT_EQ(store.PointCount(), c.points);
            EXPECT_EQ(record.Head.TimeBegin, 44259.37855324074);
            EXPECT_EQ(store.CurrentSensorIndex(), c.sensors - 1);
        }
    }
}

TEST(RecordingFile, FieldsLandWhereTheLayoutPutsThem) {
    TKt7Bytes b;
    b.Header(1, 1, 44259.25, 44259.5, 0).Sensor(-7, 12.5, 250.0, 2, 1);
    // 324 + 2 * 21 = 366 bytes: 296 header, 28 sensor block, and 21 per point (two doubles, a
    // 32-bit colour and a flag byte).
    b.Point(101.25, 3.5, 0x00B0FB, kPointInverted | kPointBaseFromSensor);
    // The second point is written as raw bits, so the reader must keep the NaN pattern exactly.
    b.Bits64(kNaNBits).F64(0).I32(0x0000FF).U8(0);
    ASSERT_EQ(b.bytes.size(), 324u + 2 * 21);

    TRecordingStore store;
    ASSERT_EQ(store.ReadFromBytes(b.bytes.data(), b.bytes.size(), "/x/a.kt7", true, false), kReadComplete);
    const TRecording& r = store.Record(0);
    EXPECT_EQ(r.Head.TimeBegin, 44259.25);
    EXPECT_EQ(r.Head.TimeEnd, 44259.5);
    const TSensorRecording& s = *store.CurrentSensor();
    EXPECT_EQ(s.SN, -7);
    EXPECT_EQ(s.NearBorder, 12.5);
    EXPECT_EQ(s.Diap, 250.0);
    EXPECT_EQ(s.NPoints, 2);
    EXPECT_EQ(s.FileEditMark, 1);
    EXPECT_EQ(s.EditMark, 0);  // a read leaves the slot marked as recorded
    EXPECT_EQ(s.Points[0].Value, 101.25);
    EXPECT_EQ(s.Points[0].Base, 3.5);
    EXPECT_EQ(s.Points[0].Color, 0x00B0FB);
    EXPECT_EQ(s.Points[0].Flags, kPointInverted | kPointBaseFromSensor);
    EXPECT_EQ(BitsOf(s.Points[1].Value), kNaNBits);
}

TEST(RecordingFile, WithoutPointsReadsTheCountOnly) {
    const std::vector<uint8_t> bytes = FileWithPoints(3, 3);
    TRecordingStore store;
    // With the fourth argument false, NPoints is read but no point is loaded into Points.
    ASSERT_EQ(store.ReadFromBytes(bytes.data(), bytes.size(), "a.kt7", false, false), kReadComplete);
    EXPECT_EQ(store.CurrentSensor()->NPoints, 3);
    EXPECT_TRUE(store.CurrentSensor()->Points.empty());
}

TEST(RecordingFile, MissingFileCannotBeOpened) {
    TScratchDir dir;
    TRecordingStore store;
    EXPECT_EQ(store.ReadFromFileWithoutArray(dir.File("none.kt7")), kReadCannotOpen);
    EXPECT_EQ(store.ReadFromFileWithArray(dir.path), kReadCannotOpen);  // a folder is no file
    EXPECT_EQ(store.RecordCount(), 0u);
}

// A file made elsewhere, read and written again, comes out byte for byte:
// version 7, reserved head field, comment bytes past its length, three
// sensor slots with the block of the last, NaN bits, flag bits.
TEST(RecordingFile, ReadAndSavedAgainIsTheSameFile) {
    // The reader must keep what it does not use: version 7, the head field 0x12345678, the 0xA5
    // filler after the comment and flags 0xFF. Otherwise the saved copy differs.
    TKt7Bytes b;
    b.I32(7).I32(0).I32(0).I32(0).F64(44259.37855324074).F64(44259.38541666667);
    b.Info("probe 4", 0xA5);
    b.I32(3).I32(0x12345678);
    b.Sensor(987654, 30.0, 100.0, 3, 0);
    b.Point(55.125, 0, 0x0000FF, 0);
    b.Bits64(kNaNBits).F64(0).I32(0x0000FF).U8(0);
    b.Point(-12.0, 4.25, 0x007800, 0xFF);
    TScratchDir dir;
    const std::string original = dir.File("original.kt7");
    WriteBytes(original, b.bytes);

    TRecordingStore store;
    ASSERT_EQ(store.ReadFromFileWithArray(original), kReadComplete);
    const TRecording& r = store.Record(0);
    ASSERT_EQ(r.Sensors.size(), 3u);
    EXPECT_EQ(store.CurrentSensorIndex(), 2);
    // Slots 0 and 1 have no block in the file, so they read as SN 0.
    EXPECT_EQ(r.Sensors[0].SN, 0);
    EXPECT_EQ(r.Sensors[1].SN, 0);
    EXPECT_EQ(r.Sensors[2].SN, 987654);
    EXPECT_EQ(InfoText(r.Head), "probe 4");

    // The name written is reported in saved.Path, and the comparison reads that path.
    const TRecordingSaveResult saved = store.SaveToFile(dir.File("Data"));
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(ReadBytes(saved.Path), b.bytes);
}

TEST(RecordingFile, SizesOfSavedRecordings) {
    for (int points : {0, 1, 1000}) {
        SCOPED_TRACE(points);
        TScratchDir dir;
        // The saved head must show one slot with SN 0, border 0 and Diap -1.0, followed by 21
        // bytes per added point. Reading it back must give the same count.
        TRecordingStore store(true);
        store.SetCurrentTimes(44259.25, 44259.5);
        for (int i = 0; i < points; ++i) store.AddPoint(0x0000FF, double(i));
        const TRecordingSaveResult saved = store.SaveToFile(dir.File("Data"));
        ASSERT_TRUE(saved.Ok) << saved.Error;
        const std::vector<uint8_t> bytes = ReadBytes(saved.Path);
        EXPECT_EQ(bytes.size(), 324u + 21u * unsigned(points));
        TKt7Bytes expectedHead;
        expectedHead.Header(1, 1, 44259.25, 44259.5).Sensor(0, 0, -1.0, points);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 324), expectedHead.bytes);

        TRecordingStore again;
        EXPECT_EQ(again.ReadFromFileWithArray(saved.Path), kReadComplete);
        EXPECT_EQ(again.PointCount(), size_t(points));
    }
}

}  // namespace
