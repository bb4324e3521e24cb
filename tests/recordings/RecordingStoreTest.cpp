// The recording store: points, cuts, saving into the data folder.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RecordingBytes.h"
#include "recordings/RecordingStore.h"
#include "recordings/RecordingTime.h"

namespace {

// 2021-03-04 09:05:07 and 09:15:00.
const double kBegin = EncodeRecordingTime({2021, 3, 4, 9, 5, 7, 0});
// Nine minutes fifty-three seconds after kBegin. The saved files below are named by these two
// times.
const double kEnd = EncodeRecordingTime({2021, 3, 4, 9, 15, 0, 0});

TEST(RecordingStore, NewRecordIsOneEmptySlotOfVersionOne) {
    // The true argument makes one record with one empty sensor slot of file version 1. Its range
    // reads -1 until set.
    TRecordingStore store(true);
    ASSERT_EQ(store.RecordCount(), 1u);
    EXPECT_EQ(store.CurrentRecordIndex(), 0);
    EXPECT_EQ(store.CurrentSensorIndex(), 0);
    const TRecording& r = *store.CurrentRecord();
    EXPECT_EQ(r.Head.FileVersion, (std::array<int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(r.Head.NSensors, 1);
    EXPECT_EQ(store.GetCurrentDiap(), -1.0);
    EXPECT_EQ(store.PointCount(), 0u);

    // A default-built store has no record, so its index is -1, points added to it are dropped and
    // saving fails.
    TRecordingStore empty;
    EXPECT_EQ(empty.CurrentRecordIndex(), -1);
    empty.AddPoint(0x0000FF, 1.0);  // nothing to add to
    EXPECT_EQ(empty.PointCount(), 0u);
    EXPECT_FALSE(empty.SaveToFile("/nonexistent").Ok);
}

TEST(RecordingStore, EachFormOfAddPointSetsItsFields) {
    TRecordingStore store(true);
    // The six-argument form takes colour, value, base and three flags. The second flag gives
    // kPointInverted; the first and third give kPointDerivative and kPointBaseFromSensor. The
    // five-argument form has no colour until SetColorInLastPoint, and the two-argument form leaves
    // base 0 and no flags.
    store.AddPoint(0x00B0FB, 10.5, 2.0, true, false, true);
    store.AddPoint(11.5, 3.0, false, true, false);
    store.SetColorInLastPoint(0x007800);
    store.AddPoint(0x0000FF, MissingReading());
    ASSERT_EQ(store.PointCount(), 3u);
    EXPECT_EQ(store.CurrentSensor()->NPoints, 3);

    struct {
        int32_t color;
        double base;
        uint8_t flags;
    } expected[] = {
        {0x00B0FB, 2.0, kPointDerivative | kPointBaseFromSensor},
        {0x007800, 3.0, kPointInverted},
        {0x0000FF, 0.0, 0},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.GetColor(i), expected[i].color);
        EXPECT_EQ(store.GetBase(i), expected[i].base);
        EXPECT_EQ(store.GetFlags(i), expected[i].flags);
    }
    // A MissingReading value is stored as NaN.
    EXPECT_TRUE(std::isnan(store.CurrentSensor()->Points[2].Value));
    EXPECT_EQ(store.GetColorInLastPoint(), 0x0000FF);
    store.SetColor(0, 0x123456);
    EXPECT_EQ(store.GetColor(0), 0x123456);
    EXPECT_EQ(store.GetColor(3), 0);  // past the end
}

TEST(RecordingStore, SecondStreamStartsAnEmptyRecording) {
    TScratchDir dir;
    TRecordingStore store(true);
    store.SetCurrentSN(4711);
    store.SetCurrentNearBorder(15.0);
    store.SetCurrentDiap(100.0);
    store.SetCurrentTimes(kBegin, kEnd);
    for (int i = 0; i < 5; ++i) store.AddPoint(0x0000FF, 20.0 + i);

    // Empties the readings and resets the range to -1 but keeps the serial, near border and end
    // time. The begin time is set anew, so it no longer equals kBegin.
    store.CleanBeforeDataReceive();
    EXPECT_EQ(store.PointCount(), 0u);
    EXPECT_EQ(store.CurrentSensor()->NPoints, 0);
    EXPECT_EQ(store.GetCurrentDiap(), -1.0);
    EXPECT_EQ(store.GetCurrentSN(), 4711);
    EXPECT_EQ(store.GetCurrentNearBorder(), 15.0);
    EXPECT_EQ(store.CurrentRecord()->Head.TimeEnd, kEnd);
    EXPECT_NE(store.CurrentRecord()->Head.TimeBegin, kBegin);

    store.FixTimeEnd();
    const TRecordingSaveResult saved = store.SaveToFile(dir.File("Data"));
    ASSERT_TRUE(saved.Ok) << saved.Error;
    // 324 bytes is the head and one sensor block with no readings, so a record without points
    // still saves.
    EXPECT_EQ(std::filesystem::file_size(saved.Path), 324u);
}

TEST(RecordingStore, CuttingRemovesTheMarkedPieceOnly) {
    // m1 and m2 are inclusive point indices: 3..3 removes one reading and 0..6 all seven. A start
    // past the end, or an end beyond the last index 6, is refused, leaving the readings and
    // EditMark untouched. A cut that happens sets EditMark to 1.
    struct {
        size_t m1, m2;
        bool done;
        std::vector<double> left;
    } cases[] = {
        {3, 3, true, {0, 1, 2, 4, 5, 6}},
        {0, 6, true, {}},
        {5, 6, true, {0, 1, 2, 3, 4}},
        {4, 3, false, {0, 1, 2, 3, 4, 5, 6}},
        {2, 7, false, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << ".." << c.m2);
        TRecordingStore store(true);
        for (int i = 0; i < 7; ++i) store.AddPoint(0x0000FF, double(i));
        EXPECT_EQ(store.ApplyCutting(c.m1, c.m2), c.done);
        std::vector<double> left;
        for (const TRecordingPoint& p : store.CurrentSensor()->Points) left.push_back(p.Value);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(store.CurrentSensor()->NPoints, int32_t(c.left.size()));
        EXPECT_EQ(store.CurrentSensor()->EditMark, c.done ? 1 : 0);
    }
}

TEST(RecordingStore, CutRecordingIsSavedWithItsEditMark) {
    TScratchDir dir;
    TRecordingStore store(true);
    store.SetCurrentTimes(kBegin, kEnd);
    for (int i = 0; i < 50; ++i) store.AddPoint(0x0000FF, double(i));
    ASSERT_TRUE(store.SaveToFile(dir.path).Ok);  // the folder exists: bracketed name
    TRecordingStore window;
    // The folder already existed, so the name carries both begin and end.
    const std::string path = dir.File("[2021.03.04 - 09 h 05 m 07 s] - [2021.03.04 - 09 h 15 m 00 s].kt7");
    ASSERT_EQ(window.ReadFromFileWithArrayOnceMore(path), kReadComplete);
    ASSERT_TRUE(window.ApplyCutting(10, 20));
    const TRecordingSaveResult saved = window.SaveToFile(dir.path);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.Path, path);  // replaced in place
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // 10..20 removes 11 of 50 readings, leaving 39 at 21 bytes each after the 324-byte head and
    // block. The byte at 320 holds the edit mark.
    EXPECT_EQ(bytes.size(), 324u + 21u * 39);
    EXPECT_EQ(bytes[320], 1);

    // Read once more into the same record: it now holds the cut file.
    ASSERT_EQ(window.ReadFromFileWithArrayOnceMore(path), kReadComplete);
    // Reading into the same store replaces the record rather than adding one, and the mark read
    // from the file appears as FileEditMark.
    EXPECT_EQ(window.RecordCount(), 1u);
    EXPECT_EQ(window.PointCount(), 39u);
    EXPECT_EQ(window.CurrentSensor()->FileEditMark, 1);
}

TEST(RecordingStore, FirstSaveCreatesTheFolderAndNamesTheFileByItsBegin) {
    TScratchDir dir;
    const std::string data = dir.File("program/Data");
    TRecordingStore store(true);
    store.SetCurrentTimes(kBegin, kEnd);
    store.AddPoint(0x0000FF, 1.0);

    const TRecordingSaveResult first = store.SaveToFile(data);
    ASSERT_TRUE(first.Ok) << first.Error;
    EXPECT_TRUE(first.FolderCreated);
    // A folder just made gives the short name from the begin time only. Once the folder exists,
    // the bracketed begin-and-end name is used.
    EXPECT_EQ(first.Path, data + "/2021.03.04 - 09 h 05 m 07 s.kt7");

    const TRecordingSaveResult second = store.SaveToFile(data);
    ASSERT_TRUE(second.Ok) << second.Error;
    EXPECT_FALSE(second.FolderCreated);
    EXPECT_EQ(second.Path, data + "/[2021.03.04 - 09 h 05 m 07 s] - [2021.03.04 - 09 h 15 m 00 s].kt7");

    store.AddPoint(0x0000FF, 2.0);  // same times: the same name is replaced
    ASSERT_TRUE(store.SaveToFile(data).Ok);
    // The same times give the same bracketed name, so this save overwrites the second file, now
    // with two readings. The two files counted are the short-named one and the bracketed one.
    EXPECT_EQ(std::filesystem::file_size(second.Path), 324u + 2 * 21);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);  // no temporary file left behind
}

TEST(RecordingStore, FolderThatCannotBeMadeIsReportedWithTheErrorNumber) {
    TScratchDir dir;
    WriteBytes(dir.File("plain"), {1});
    TRecordingStore store(true);
    store.SetCurrentTimes(kBegin, kEnd);
    const TRecordingSaveResult saved = store.SaveToFile(dir.File("plain/Data"));
    EXPECT_FALSE(saved.Ok);
    EXPECT_TRUE(saved.FolderFailed);
    // plain is a file, so making plain/Data fails with ENOTDIR, whose number follows the message
    // after a carriage return.
    EXPECT_EQ(saved.Error, "Failure to create the Data folder in the program directory:\r" + std::to_string(ENOTDIR));
}

// A save that stops half-way (here: the file size limit is reached) leaves
// the file that was there as it was, and no partial file beside it.
TEST(RecordingStore, SaveThatFailsHalfWayKeepsTheOldFile) {
    TScratchDir dir;
    TRecordingStore store(true);
    store.SetCurrentTimes(kBegin, kEnd);
    for (int i = 0; i < 10; ++i) store.AddPoint(0x0000FF, double(i));
    const TRecordingSaveResult good = store.SaveToFile(dir.path);
    ASSERT_TRUE(good.Ok) << good.Error;
    const std::vector<uint8_t> before = ReadBytes(good.Path);
    for (int i = 0; i < 10000; ++i) store.AddPoint(0x0000FF, double(i));

    // The save runs in a forked child so that the lowered size limit touches only it. SIGXFSZ is
    // ignored, so passing 4096 bytes makes the write fail with EFBIG instead of ending the
    // process; 10010 readings need over 200 KB. Exit code 3 means that failure, 4 any other, and 0
    // success.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const TRecordingSaveResult r = store.SaveToFile(dir.path);
        ::_exit(r.Ok ? 0 : (r.ErrorNumber == EFBIG ? 3 : 4));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);  // the write failed with "file too large"
    // The earlier file keeps its bytes, and no partial file is left beside it.
    EXPECT_EQ(ReadBytes(good.Path), before);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

}  // namespace
