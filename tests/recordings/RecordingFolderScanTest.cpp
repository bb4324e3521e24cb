// The folder scan: which files it finds, the row it makes of each, its
// progress, and the scan thread's delivery and stop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "RecordingBytes.h"
#include "recordings/RecordingStore.h"
#include "recordings/RecordingTime.h"
#include "recordings/engine/RecordingFolderScan.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

// 2021-03-04 09:05:07 and 09:15:00.
const double kBegin = EncodeRecordingTime({2021, 3, 4, 9, 5, 7, 0});
// Both constants are day counts, nine minutes and fifty-three seconds apart, which is the duration
// the row test expects in its cells.
const double kEnd = EncodeRecordingTime({2021, 3, 4, 9, 15, 0, 0});

// Builds a recording with one sensor block (serial sn, 80 and 50.5 read back as near border and
// range) and `points` readings of 100, 101 and so on, each coloured 0x0000FF. With the layout the
// store test checks (a 324-byte head and block, then 21 bytes per reading), Recording(1207001, 2)
// is 366 bytes, which the row test cuts at 300, 100 and 365.
std::vector<uint8_t> Recording(int32_t sn, int32_t points) {
    TKt7Bytes b;
    b.Header(1, 1, kBegin, kEnd).Sensor(sn, 80.0, 50.5, points);
    for (int32_t i = 0; i < points; ++i) b.Point(100.0 + i, 0.0, 0x0000FF, 0);
    return b.bytes;
}

// Only a final .kt7 counts, in any letter case. A name that is nothing but the extension matches.
// A missing dot, extra letters after it, a further extension such as .bak, or the empty name do
// not.
TEST(RecordingFolderWalk, ExtensionIsMatchedWithoutRegardToCase) {
    for (const char* name : {"a.kt7", "a.KT7", "a.Kt7", "x.y.kt7", ".kt7"})
        EXPECT_TRUE(IsRecordingFileName(name)) << name;
    for (const char* name : {"a.kt7x", "a.kt", "akt7", "a.kt7.bak", "kt7", ""})
        EXPECT_FALSE(IsRecordingFileName(name)) << name;
}

// The program folder one level deep: its own files, then those of its
// ordinary subfolders, in name order; nothing deeper, nothing hidden, no
// folder or device taken for a file, no link to a folder followed.
TEST(RecordingFolderWalk, FindsFilesOfTheFolderAndItsOrdinarySubfolders) {
    TScratchDir dir;
    const std::string top = dir.path;
    const auto file = [&](const std::string& rel) { WriteBytes(top + "/" + rel, Recording(1, 0)); };
    // b.kt7 is made a folder so that a matching name alone cannot make an entry count as a file,
    // and empty checks that a folder with nothing in it adds nothing.
    for (const char* sub : {"Data", "Data/deeper", ".hidden", "b.kt7", "empty"}) fs::create_directory(top + "/" + sub);
    file("a.kt7");
    file("B.KT7");
    file("c.kt7x");
    file("Data/x.kt7");
    file("Data/w.Kt7");
    file("Data/deeper/y.kt7");  // two levels down
    file(".hidden/z.kt7");      // hidden folder
    file("b.kt7/in.kt7");       // an ordinary folder, whatever its name
    // Opening this FIFO for reading would wait for a writer, so the test would hang if the walk
    // took it for a file.
    ASSERT_EQ(::mkfifo((top + "/pipe.kt7").c_str(), 0600), 0);                  // would block a reader
    fs::create_symlink(top + "/Data/x.kt7", top + "/link.kt7");                  // a link to a file counts
    fs::create_directory_symlink(top, top + "/loop");                            // link back to the top
    fs::create_directory_symlink(top + "/Data", top + "/Data/again");            // link to itself
    fs::create_directory_symlink(top + "/Data/deeper", top + "/shortcut");       // link to a deeper folder
    fs::create_symlink(top + "/Data", top + "/dirlink.kt7");                     // link to a folder, named as a file

    // Entries are sorted by plain byte value, so B.KT7 comes before a.kt7 and the folder Data
    // before b.kt7. The top folder's files come first, then each subfolder's in turn. link.kt7 is
    // listed under its own path although it names Data/x.kt7, which is listed again from Data.
    // pipe.kt7, c.kt7x, dirlink.kt7 and anything reached through loop, shortcut or Data/again are
    // left out.
    const std::vector<std::string> expected = {top + "/B.KT7",          top + "/a.kt7",     top + "/link.kt7",
                                               top + "/Data/w.Kt7",     top + "/Data/x.kt7", top + "/b.kt7/in.kt7"};
    EXPECT_EQ(FindRecordingFiles(top), expected);
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(FindRecordingFiles(top + "/missing").empty());
}

TEST(RecordingFolderWalk, RowHoldsWhatTheReaderMadeOfTheFile) {
    TScratchDir dir;
    const std::vector<uint8_t> good = Recording(1207001, 2);
    WriteBytes(dir.File("good.kt7"), good);
    WriteBytes(dir.File("header-only.kt7"), std::vector<uint8_t>(good.begin(), good.begin() + 300));
    WriteBytes(dir.File("short.kt7"), std::vector<uint8_t>(good.begin(), good.begin() + 100));
    WriteBytes(dir.File("points-missing.kt7"), std::vector<uint8_t>(good.begin(), good.end() - 1));
    TKt7Bytes many;
    many.Header(1000, 1, kBegin, kEnd);
    WriteBytes(dir.File("many-sensors.kt7"), many.bytes);

    const std::optional<TRecordingScanRow> row = ReadRecordingRow(dir.File("good.kt7"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Result, kReadComplete);
    EXPECT_EQ(row->Path, dir.File("good.kt7"));
    EXPECT_EQ(row->SensorIndex, 0);
    // The row is read from the head and sensor block alone, so the point count cell below says 2
    // while the record holds no readings.
    EXPECT_TRUE(row->Record.Sensors.at(0).Points.empty());  // header and block only
    // The cells run in column order: begin, end, duration, serial, near border, range, point
    // count, comment (empty here) and path. The defaults are '-' for dates, ':' for times and '.'
    // for numbers, while the duration keeps its comma either way.
    const std::array<std::string, kRecordingColumnCount> cells = {
        "2021-03-04 09:05:07.000", "2021-03-04 09:15:00.000", "0 h 9 m 53,0 s", "1207001", "80", "50.5", "2", "",
        dir.File("good.kt7")};
    EXPECT_EQ(row->Cells, cells);
    // The window's own separators.
    const auto local = ReadRecordingRow(dir.File("good.kt7"), {'.', '-', ','});
    ASSERT_TRUE(local);
    // The three characters are the date, time and number separators. The millisecond point stays
    // '.' whatever the time separator is.
    EXPECT_EQ(local->Cells[kColumnTimeBegin], "2021.03.04 09-05-07.000");
    EXPECT_EQ(local->Cells[kColumnDiap], "50,5");

    // header-only stops inside the sensor block, so a slot is made but left at zero.
    // points-missing has the whole block and lacks one byte of readings, so its cells come from
    // the block. A head claiming a thousand sensors is damaged and gets no slot. Every case still
    // keeps its begin time and path.
    struct {
        const char* name;
        int result;
        const char* sn;     // the serial number cell
        const char* count;  // the point count cell
    } cases[] = {
        {"header-only.kt7", kReadTooShort, "0", "0"},
        {"points-missing.kt7", kReadTooShort, "1207001", "2"},
        {"many-sensors.kt7", kReadDamaged, "", ""},  // no slot made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ReadRecordingRow(dir.File(c.name));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Result, c.result);
        EXPECT_EQ(r->Cells[kColumnTimeBegin], "2021-03-04 09:05:07.000");
        EXPECT_EQ(r->Cells[kColumnSN], c.sn);
        EXPECT_EQ(r->Cells[kColumnPointCount], c.count);
        EXPECT_EQ(r->Cells[kColumnPath], dir.File(c.name));
    }
    // At 100 bytes the file is too short for even the head, so no row is made at all, the same as
    // for a file that is not there.
    EXPECT_FALSE(ReadRecordingRow(dir.File("short.kt7")));
    EXPECT_FALSE(ReadRecordingRow(dir.File("none.kt7")));
}

TEST(RecordingFolderWalk, ProgressCountsFilesAndRowsComeInOrder) {
    TScratchDir dir;
    WriteBytes(dir.File("1.kt7"), Recording(1, 0));
    // Progress is taken after each file as files done times 100 over the total, in integers: 1 of
    // 3 gives 33 and 2 of 3 gives 66.
    WriteBytes(dir.File("2.kt7"), std::vector<uint8_t>(100));  // no row, but counted
    WriteBytes(dir.File("3.kt7"), Recording(3, 1));
    std::vector<int> progress;
    std::vector<int32_t> serials;
    TRecordingScanCallbacks callbacks;
    callbacks.Progress = [&](int p) { progress.push_back(p); };
    callbacks.Row = [&](TRecordingScanRow row) { serials.push_back(row.Record.Sensors.at(0).SN); };
    ScanRecordingFolder(dir.path, {}, callbacks);
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(serials, (std::vector<int32_t>{1, 3}));

    TScratchDir empty;
    progress.clear();
    ScanRecordingFolder(empty.path, {}, callbacks);
    // With no files, only the starting 0 is reported.
    EXPECT_EQ(progress, (std::vector<int>{0}));
}

TEST(RecordingFolderWalk, StopsBeforeTheNextFile) {
    TScratchDir dir;
    for (int i = 0; i < 5; ++i) WriteBytes(dir.File(std::to_string(i) + ".kt7"), Recording(i, 0));
    int rows = 0;
    TRecordingScanCallbacks callbacks;
    // StopRequested is asked before each file. Once it turns true after the second row, the third
    // file is never read.
    callbacks.StopRequested = [&] { return rows == 2; };
    callbacks.Row = [&](TRecordingScanRow) { ++rows; };
    ScanRecordingFolder(dir.path, {}, callbacks);
    EXPECT_EQ(rows, 2);
}

// ------------------------------------------------------------ the scan thread

struct TScanLog {
    explicit TScanLog(TRecordingFolderScan& scan) {
        // These lambdas have no context object, so Qt runs them directly in whichever thread
        // emits. onReceiverThread therefore stays true only if every signal is emitted on the
        // application's main thread, and one false result sticks.
        QObject::connect(&scan, &TRecordingFolderScan::progressChanged, [this](int p) {
            progress.push_back(p);
            onReceiverThread = onReceiverThread && QThread::currentThread() == qApp->thread();
        });
        QObject::connect(&scan, &TRecordingFolderScan::rowFound, [this](const TRecordingScanRow& row) {
            paths.push_back(row.Path);
            onReceiverThread = onReceiverThread && QThread::currentThread() == qApp->thread();
        });
        // Counting the finished signals lets a test tell none from one or several.
        QObject::connect(&scan, &TRecordingFolderScan::finished, [this] { ++finished; });
    }
    // Forgets what was delivered so far.
    void Clear() {
        progress.clear();
        paths.clear();
        finished = 0;
    }
    std::vector<int> progress;
    std::vector<std::string> paths;
    int finished = 0;
    bool onReceiverThread = true;
};

TEST(RecordingFolderScan, DeliversProgressAndRowsOnTheReceiversThread) {
    TScratchDir dir;
    fs::create_directory(dir.File("Data"));
    WriteBytes(dir.File("a.kt7"), Recording(1, 0));
    WriteBytes(dir.File("Data/b.kt7"), Recording(2, 0));
    TRecordingFolderScan scan;
    TScanLog log(scan);
    scan.Start(QString::fromStdString(dir.path));
    // Start does not wait for the scan, so IsRunning is already true when it returns.
    EXPECT_TRUE(scan.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return log.finished == 1; }));
    EXPECT_FALSE(scan.IsRunning());
    // Two files give 0, then 50 and 100. The file in Data comes after the top folder's own file.
    EXPECT_EQ(log.progress, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(log.paths, (std::vector<std::string>{dir.File("a.kt7"), dir.File("Data/b.kt7")}));
    EXPECT_TRUE(log.onReceiverThread);
}

// Lets the scan thread read every file while nothing it sent is delivered yet.
void WaitForScanThread(const TRecordingFolderScan& scan) {
    // Polls every millisecond for up to 8000 tries, about eight seconds, without running the event
    // loop. Whatever the scan thread sent stays queued until the caller processes events.
    for (int i = 0; i < 8000 && !scan.ThreadEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(scan.ThreadEnded());
}

TEST(RecordingFolderScan, NothingArrivesAfterStop) {
    TScratchDir dir;
    const int kFiles = 20;
    // Names 10 to 29 all have two digits, so name order matches the numbers and 10.kt7 is read
    // first.
    for (int i = 0; i < kFiles; ++i) WriteBytes(dir.File(std::to_string(10 + i) + ".kt7"), Recording(i, 0));
    TRecordingFolderScan scan;
    TScanLog log(scan);
    // Stopped from the first row, with every other row already sent.
    const QMetaObject::Connection stopper =
        QObject::connect(&scan, &TRecordingFolderScan::rowFound, &scan, [&scan] { scan.Stop(); });
    // The stopper is connected after the log, so the log records the first row before Stop runs
    // inside that same delivery.
    scan.Start(QString::fromStdString(dir.path));
    WaitForScanThread(scan);
    // Delivers what was queued: one path, plus the progress 0 and 5 (1 of 20 files) that came
    // ahead of it. Everything after is dropped, and finished never comes for a stopped scan.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scan.IsRunning());
    EXPECT_EQ(log.paths, (std::vector<std::string>{dir.File("10.kt7")}));
    EXPECT_EQ(log.progress, (std::vector<int>{0, 5}));
    EXPECT_EQ(log.finished, 0);

    // Stopped while the thread is still reading, as the window does when it closes.
    QObject::disconnect(stopper);
    log.Clear();
    scan.Start(QString::fromStdString(dir.path));
    scan.Stop();
    // ThreadEnded is true as soon as Stop returns, so Stop waits for the worker. The processEvents
    // after it finds nothing to deliver, not even the starting 0.
    EXPECT_TRUE(scan.ThreadEnded());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.paths.empty());
    EXPECT_TRUE(log.progress.empty());
    EXPECT_EQ(log.finished, 0);
}

TEST(RecordingFolderScan, StartingAgainReplacesTheRunningScan) {
    TScratchDir first, second;
    for (int i = 0; i < 5; ++i) WriteBytes(first.File(std::to_string(i) + ".kt7"), Recording(i, 0));
    WriteBytes(second.File("only.kt7"), Recording(7, 0));
    TRecordingFolderScan scan;
    TScanLog log(scan);
    scan.Start(QString::fromStdString(first.path));
    WaitForScanThread(scan);  // everything of the first scan is queued
    // The first scan's signals are all queued but undelivered when the second Start comes. None of
    // them reach the log, only the second folder's row with its 0 and 100.
    scan.Start(QString::fromStdString(second.path));
    ASSERT_TRUE(WaitUntil([&] { return log.finished == 1; }));
    // Flushes anything still queued, so the single finished counted is known to be the only one.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.paths, (std::vector<std::string>{second.File("only.kt7")}));
    EXPECT_EQ(log.progress, (std::vector<int>{0, 100}));
    EXPECT_EQ(log.finished, 1);
}

}  // namespace
