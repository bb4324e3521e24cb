// quorvis-cli recording run as a process on .kt7 files built byte by byte:
// info, points, cut and list, their JSON and text, and their exit statuses.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>

#include "recordings/RecordingFormat.h"  // the flag bits
#include "tests/recordings/RecordingBytes.h"

#include "tests/support/CliProcess.h"

namespace {

// Written raw with Bits64 as a point value; the tool prints that point as NaN in CSV and as null
// in JSON.
const uint64_t kNaNBits = 0xFFF8000000000000ull;
// 2021-03-04 09:05:07.000 and 09:15:00.000 as stored day counts.
const double kBegin = 44259.37855324074;
// kEnd minus kBegin is 593 seconds, which the tool shows as "0 h 9 m 53,0 s", with a comma before
// the tenths.
const double kEnd = 44259.38541666667;

using TRun = TCliRun;

class RecordingCliTest : public ::testing::Test {
protected:
    // Runs the tool with the test's folder as the program folder.
    TRun Run(const QStringList& args) const {
        // The same temporary folder serves as settings folder and as program folder. Nothing is
        // added after the caller's arguments, so each test puts the recording subcommand first.
        return RunCliProcess(QStringLiteral(QUORVIS_CLI_EXE), QStringList{"--settings-dir", dir.path()} << args);
    }
    // Parent folders are made first, so names such as "field/r.kt7" or "Data/deeper/d.kt7" can be
    // written. The full path is returned for use in arguments and expected output.
    QString Write(const QString& name, const std::vector<uint8_t>& bytes) const {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        WriteBytes(path.toStdString(), bytes);
        return path;
    }
    // A parse failure is only an EXPECT, so the test goes on with a null document. Lookups on it
    // then yield empty values, and the later checks report the mismatch.
    static QJsonDocument Json(const QString& text) {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << text.toStdString();
        return doc;
    }

    QTemporaryDir dir;
};

// A recording of the given values (colour 0x0000FF, base 0.5, flags 4).
std::vector<uint8_t> Recording(const std::vector<double>& values, int32_t sn = 1207001) {
    // Header plus one sensor block with lower boundary 80 and range 50, the values list prints,
    // then one point per value. The header and sensor block take 324 bytes and each point 21, so a
    // two-point file is 366 bytes.
    TKt7Bytes b;
    b.Header(1, 1, kBegin, kEnd).Sensor(sn, 80.0, 50.0, int32_t(values.size()));
    for (double v : values) b.Point(v, 0.5, 0x0000FF, kPointBaseFromSensor);
    return b.bytes;
}

TEST_F(RecordingCliTest, InfoShowsEveryFieldOfHeaderAndSensorBlock) {
    // Version 7, a comment, three sensor slots (the block is the last one's),
    // a reserved field of 5, an edit mark of 1, two points.
    TKt7Bytes b;
    b.I32(7).I32(0).I32(2).I32(0).F64(kBegin).F64(kEnd).Info("Line 3").I32(3).I32(5);
    // The fifth Sensor argument sets the edit mark that info reports. The two points carry only
    // values, with zero base, colour and flags.
    b.Sensor(-42, 12.5, 250.0, 2, 1).Point(1.0, 0, 0, 0).Point(2.0, 0, 0, 0);
    const QString file = Write("a.kt7", b.bytes);

    const TRun r = Run({"recording", "info", file, "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A parsed QJsonObject keeps its keys sorted, so this raw prefix is what checks the key order
    // and the exact number text, such as the 17 digits of timeBeginDays.
    EXPECT_TRUE(r.out.startsWith(R"({"result": 0, "fileVersion": [7, 0, 2, 0], )"
                                 R"("timeBegin": "2021-03-04T09:05:07.000", )"
                                 R"("timeEnd": "2021-03-04T09:15:00.000", "timeBeginDays": 44259.37855324074, )"))
        << r.out.toStdString();
    const QJsonObject o = Json(r.out).object();
    EXPECT_EQ(o["timeEndDays"].toDouble(), kEnd);
    EXPECT_EQ(o["info"].toString(), "Line 3");
    EXPECT_EQ(o["nSensors"].toInt(), 3);
    EXPECT_EQ(o["headNote"].toInt(), 5);
    EXPECT_EQ(o["serial"].toInt(), -42);
    EXPECT_EQ(o["lowerBoundary"].toDouble(), 12.5);
    EXPECT_EQ(o["range"].toDouble(), 250.0);
    EXPECT_EQ(o["points"].toInt(), 2);
    EXPECT_EQ(o["editMark"].toInt(), 1);
    EXPECT_EQ(o["totalTime"].toString(), "0 h 9 m 53,0 s");

    const TRun text = Run({"recording", "info", file});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    for (const char* line : {"Reader result:   0 (read completely)", "File version:    7.0.2.0",
                             "Begin:           2021-03-04T09:05:07.000 (44259.37855324074 days)",
                             "Total time:      0 h 9 m 53,0 s", "Comment:         Line 3", "Serial number:   -42",
                             "Range:           250 mm", "Edit mark:       1"})
        EXPECT_TRUE(text.out.contains(line)) << line << "\n" << text.out.toStdString();
}

TEST_F(RecordingCliTest, UnreadableFilesExitSixNamingTheReadersResult) {
    // The truncations are cut from this 366-byte file. 100 bytes ends inside the header, 300 ends
    // inside the 324 bytes of header and sensor block, and one byte less than full ends inside the
    // last point. All three give reader result 1.
    const std::vector<uint8_t> good = Recording({1.0, 2.0});
    TKt7Bytes noSensors;
    noSensors.Header(0).Sensor(1, 0, 0, 0);
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        const char* message;
        bool headerShown;  // the reader got as far as the header
    } cases[] = {
        {"short.kt7", std::vector<uint8_t>(good.begin(), good.begin() + 100), 1,
         "reader result 1: the file is too short", false},
        {"header.kt7", std::vector<uint8_t>(good.begin(), good.begin() + 300), 1,
         "reader result 1: the file is too short", true},
        {"points.kt7", std::vector<uint8_t>(good.begin(), good.end() - 1), 1,
         "reader result 1: the file is too short", true},
        {"none.kt7", noSensors.bytes, 3, "reader result 3: the file holds no sensor", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Write(c.name, c.bytes);
        // info still exits 6, but it prints whatever was read before the failure as JSON. Only the
        // 100-byte file prints nothing.
        const TRun info = Run({"recording", "info", file, "--json"});
        EXPECT_EQ(info.code, 6);
        EXPECT_TRUE(info.err.contains(c.message)) << info.err.toStdString();
        EXPECT_TRUE(info.err.contains(file)) << info.err.toStdString();
        if (c.headerShown) {
            const QJsonObject o = Json(info.out).object();
            EXPECT_EQ(o["result"].toInt(), c.result);
            EXPECT_EQ(o["timeBegin"].toString(), "2021-03-04T09:05:07.000");
        } else {
            EXPECT_TRUE(info.out.isEmpty()) << info.out.toStdString();
        }
        // A cut of point 0 would be a valid range on a good file, so status 6 here comes from the
        // reader. Neither points nor cut prints partial output.
        for (const QStringList& args :
             {QStringList{"points", file}, QStringList{"cut", file, "--from", "0", "--to", "0"}}) {
            const TRun r = Run(QStringList{"recording"} << args);
            EXPECT_EQ(r.code, 6) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
    }
    // A path that does not exist gives reader result -1, also with status 6.
    const TRun missing = Run({"recording", "info", dir.filePath("missing.kt7")});
    EXPECT_EQ(missing.code, 6);
    EXPECT_TRUE(missing.err.contains("reader result -1: the file cannot be opened")) << missing.err.toStdString();
    // A file without a sensor block shows no sensor fields.
    const TRun none = Run({"recording", "info", dir.filePath("none.kt7"), "--json"});
    EXPECT_TRUE(Json(none.out).object()["serial"].isNull()) << none.out.toStdString();
}

TEST_F(RecordingCliTest, PointsAsCsvAndJson) {
    TKt7Bytes b;
    b.Header(1, 1, kBegin, kEnd).Sensor(1, 0, 50, 3);
    b.Point(101.25, 0.0, 0x0000FF, 0);
    // The second point is written field by field so its value can carry the NaN bits. Its two
    // flags combine into the 5 printed below.
    b.Bits64(kNaNBits).F64(3.5).I32(0x00B0FB).U8(kPointBaseFromSensor | kPointInverted);
    // The colour has its top byte set: CSV prints it as eight hex digits, 0xFF000005, and JSON as
    // the signed integer -16777211.
    b.Point(-0.125, 1e-3, int32_t(0xFF000005), kPointDerivative);
    const QString file = Write("p.kt7", b.bytes);

    const TRun csv = Run({"recording", "points", file});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    // Values are printed in their shortest form (101.25, 0.001, -0.125) and colours as zero-padded
    // hex.
    EXPECT_EQ(csv.out,
              "index,value,base,color,flags\n"
              "0,101.25,0,0x000000FF,0\n"
              "1,NaN,3.5,0x0000B0FB,5\n"
              "2,-0.125,0.001,0xFF000005,2\n");
    // A piece of it; --csv is the default's name.
    const TRun piece = Run({"recording", "points", file, "--csv", "--from", "1", "--to", "1"});
    ASSERT_EQ(piece.code, 0) << piece.err.toStdString();
    EXPECT_EQ(piece.out, "index,value,base,color,flags\n1,NaN,3.5,0x0000B0FB,5\n");

    // Without --to the range runs to the last point, so points 1 and 2 are printed. JSON gives the
    // colour in decimal: 0x00B0FB is 45307.
    const TRun json = Run({"recording", "points", file, "--json", "--from", "1"});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_EQ(json.out, R"({"points": [{"index": 1, "value": null, "base": 3.5, "color": 45307, "flags": 5}, )"
                        R"({"index": 2, "value": -0.125, "base": 0.001, "color": -16777211, "flags": 2}]})"
                        "\n");
    // The result is discarded; the call only checks that the output parses as JSON.
    Json(json.out);
}

TEST_F(RecordingCliTest, BadPointRangesAndOptionsExitTwo) {
    // Three points, so valid indices are 0 to 2. The empty file takes every range check down the
    // "holds no points" branch.
    const QString file = Write("p.kt7", Recording({1.0, 2.0, 3.0}));
    const QString empty = Write("e.kt7", Recording({}));
    struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"points", file, "--from", "3"}, "--from 3 is after the last point 2"},
        {{"points", file, "--to", "3"}, "point 3 is outside the recording (points 0 to 2)"},
        {{"points", file, "--from", "2", "--to", "1"}, "--from 2 is after --to 1"},
        {{"points", file, "--from", "-1"}, "--from must be a point index"},
        {{"points", file, "--csv", "--json"}, "not both"},
        {{"points", empty, "--from", "0"}, "holds no points"},
        {{"cut", file, "--from", "2", "--to", "1"}, "--from 2 is after --to 1"},
        {{"cut", file, "--from", "0", "--to", "3"}, "point 3 is outside the recording"},
        {{"cut", file, "--from", "0"}, "--from and --to are needed"},
        {{"cut", empty, "--from", "0", "--to", "0"}, "holds no points"},
        {{"info"}, "the recording FILE is needed"},
        {{"info", file, "--from", "1"}, "--from"},
        {{"list", "--dir", dir.filePath("nowhere")}, "does not exist"},
        {{"show", file}, "unknown action 'show'"},
    };
    // Each bad case must exit 2 with nothing on stdout, so no partial table or saved path is
    // printed before an argument error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Run(QStringList{"recording"} << c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // The cut cases that reached the range check must have failed before any Data folder was made
    // beside the settings.
    EXPECT_FALSE(QDir(dir.filePath("Data")).exists());  // no failed cut saved anything
    // An empty recording prints its header line only.
    const TRun all = Run({"recording", "points", empty});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out, "index,value,base,color,flags\n");
}

TEST_F(RecordingCliTest, CutSavesIntoTheDataFolderAsSaveChangesDoes) {
    // The source lies in "field/", away from the Data folder beside the settings, so the check
    // below can show that it stays unchanged.
    const QString file = Write("field/r.kt7", Recording({100, 101, 102, 103, 104}));
    // First save: "Data" beside the settings is made, the begin-only name.
    const TRun first = Run({"recording", "cut", file, "--from", "1", "--to", "2"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QString beginOnly = dir.filePath("Data/2021.03.04 - 09 h 05 m 07 s.kt7");
    EXPECT_EQ(first.out, beginOnly + "\n");
    const std::vector<uint8_t> saved = ReadBytes(beginOnly.toStdString());
    ASSERT_EQ(saved.size(), 324u + 3 * 21);
    // Byte 320 lies inside the 324 bytes of header and sensor block; the saved copy carries edit
    // mark 1.
    EXPECT_EQ(saved[320], 1);  // edit mark
    const TRun left = Run({"recording", "points", beginOnly});
    EXPECT_EQ(left.out,
              "index,value,base,color,flags\n0,100,0.5,0x000000FF,4\n1,103,0.5,0x000000FF,4\n"
              "2,104,0.5,0x000000FF,4\n");
    EXPECT_EQ(ReadBytes(file.toStdString()), Recording({100, 101, 102, 103, 104}));  // the file read stays

    // The folder exists now: the bracketed name, a cut of the last point.
    const TRun second = Run({"recording", "cut", beginOnly, "--from", "2", "--to", "2", "--json"});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    const QString bracketed = dir.filePath("Data/[2021.03.04 - 09 h 05 m 07 s] - [2021.03.04 - 09 h 15 m 00 s].kt7");
    const QJsonObject o = Json(second.out).object();
    EXPECT_EQ(o["path"].toString(), bracketed);
    EXPECT_EQ(o["points"].toInt(), 2);
    EXPECT_EQ(o["removed"].toInt(), 1);
    EXPECT_EQ(ReadBytes(bracketed.toStdString()).size(), 324u + 2 * 21);

    // Every point cut, into a folder of the caller's choice.
    const QString elsewhere = dir.filePath("elsewhere");
    // All five points removed leaves only the 324 bytes of header and sensor block. --data-dir
    // replaces the default folder, and the printed path starts with it.
    const TRun all = Run({"recording", "cut", file, "--from", "0", "--to", "4", "--data-dir", elsewhere});
    ASSERT_EQ(all.code, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.startsWith(elsewhere + "/")) << all.out.toStdString();
    EXPECT_EQ(ReadBytes(all.out.trimmed().toStdString()).size(), 324u);

    // A data folder that cannot be made is a failure, not a success.
    Write("blocker", {1});
    const TRun blocked =
        Run({"recording", "cut", file, "--from", "0", "--to", "0", "--data-dir", dir.filePath("blocker/Data")});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_TRUE(blocked.err.contains("cannot make the folder " + dir.filePath("blocker/Data") + ": Not a directory"))
        << blocked.err.toStdString();
    EXPECT_TRUE(blocked.out.isEmpty());
}

TEST_F(RecordingCliTest, ListShowsTheTableOfTheFolderScan) {
    // The serial numbers tell rows apart. The scan is expected to take a.kt7 and header.kt7 at the
    // top level and Data/B.KT7 one level down, despite its upper-case extension. It is expected to
    // skip the hidden folder, the file two levels down and the 100-byte file.
    Write("a.kt7", Recording({1, 2}, 11));
    Write("Data/B.KT7", Recording({1}, 22));
    Write(".hidden/c.kt7", Recording({1}, 33));
    Write("Data/deeper/d.kt7", Recording({1}, 44));
    Write("short.kt7", std::vector<uint8_t>(100));  // no row
    std::vector<uint8_t> header = Recording({});
    header.resize(300);
    Write("header.kt7", header);  // a row, result 1

    // Rows come in order: files of the scanned folder first, then those of its subfolders. The
    // 300-byte file still has a whole header, so it gets a row with serial 0, result 1 and the
    // header's times.
    const TRun json = Run({"recording", "list", "--json"});  // the program folder by default
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonArray rows = Json(json.out).array();
    ASSERT_EQ(rows.size(), 3) << json.out.toStdString();
    const QString paths[] = {dir.filePath("a.kt7"), dir.filePath("header.kt7"), dir.filePath("Data/B.KT7")};
    const int serials[] = {11, 0, 22};
    const int results[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject o = rows[i].toObject();
        EXPECT_EQ(o["path"].toString(), paths[i]);
        EXPECT_EQ(o["serial"].toInt(), serials[i]);
        EXPECT_EQ(o["result"].toInt(), results[i]);
        EXPECT_EQ(o["totalTime"].toString(), "0 h 9 m 53,0 s");
        EXPECT_TRUE(o.contains("fileVersion") && o.contains("editMark"));
    }

    // The text form is tab-separated with one header line. Listing Data makes Data/deeper one
    // level down, so d.kt7 now appears. The empty field before each path is the comment.
    const TRun text = Run({"recording", "list", "--dir", dir.filePath("Data")});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_EQ(text.out,
              "Measur. start time\tMeasur. end time\tTotal measur. time\tSN\tLower boundary\tRange\t"
              "Qty of measur. points\tComments\tFile path\n"
              "2021-03-04 09:05:07.000\t2021-03-04 09:15:00.000\t0 h 9 m 53,0 s\t22\t80\t50\t1\t\t" +
                  dir.filePath("Data/B.KT7") + "\n" +
                  // one level below the folder listed
                  "2021-03-04 09:05:07.000\t2021-03-04 09:15:00.000\t0 h 9 m 53,0 s\t44\t80\t50\t1\t\t" +
                  dir.filePath("Data/deeper/d.kt7") + "\n");
}

}  // namespace
