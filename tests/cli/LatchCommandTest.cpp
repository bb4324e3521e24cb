// quorvis-cli latch run as a process against the simulated bus: the actions
// in order, the table as JSON and text, "Report.txt" content and the
// workbook written where asked, and the exit statuses.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include "sim/SimBus.h"
#include "tests/support/SimBusSupport.h"

#include "tests/support/CliProcess.h"

namespace {

using TRun = TCliRun;

// Builds one simulated sensor with range fixed at 50 and a fixed raw result. With range 50, the
// 30000 given to address 12 in SetUp is expected back as 30.000, while 0xFFFF at address 16 comes
// back as "Out of range" rather than a number.
TSimSensorConfig Sensor(int address, int baud, int result) {
    TSimSensorConfig s;
    s.address = address;
    s.baud = baud;
    s.range = 50;
    s.fixedResult = result;
    return s;
}

class LatchCommandTest : public ::testing::Test {
protected:
    // Each test gets its own bus with the two sensors, at different addresses and baud rates. If
    // the bus cannot start, the ASSERT ends the test with the simulator's error text, and bus
    // stays null.
    void SetUp() override {
        TSimBusConfig config;
        config.sensors = {Sensor(12, 9600, 30000), Sensor(16, 19200, 0xFFFF)};
        std::string error;
        bus = StartSimBus(config, &error);
        ASSERT_TRUE(bus) << error;
    }
    // SetUp's ASSERT can return before bus is set, so Stop is only called when a bus exists.
    void TearDown() override {
        if (bus) bus->Stop();
    }
    // The device path the simulator exposes; it is what every run passes to --port.
    QString Port() const { return QString::fromStdString(bus->DevicePath()); }

    // Every run puts --settings-dir first, pointing at the test's temporary folder so settings and
    // default outputs stay there, then the latch subcommand, then the test's own arguments, with
    // 60000 passed to RunCliProcess as its limit.
    TRun Run(const QStringList& args) const {
        return RunCliProcess(QStringLiteral(QUORVIS_CLI_EXE), QStringList{"--settings-dir", dir.path(), "latch"} + args,
                             60000);
    }

    // Declared before bus, so bus is destroyed first and the folder is removed last, when the
    // fixture ends.
    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
};

TEST_F(LatchCommandTest, ActionsInOrderAsJsonWithReportAndWorkbook) {
    const QString report = dir.filePath("out.txt"), book = dir.filePath("out.xlsx");
    // Five actions give six rows: the first three actions give rows 1 to 3, fix-all gives the
    // single row 4 with no address, and read-all gives one row per configured sensor, rows 5
    // (address 12) and 6 (address 16).
    const TRun r = Run({"--port", Port(), "--sensor", "12@9600", "--sensor", "16@19200", "--delay", "15", "--json",
                        "--report", report, "--xlsx", book, "fix", "12", "read", "12", "last", "16", "fix-all",
                        "read-all"});
    // On failure both streams are shown, since a bad exit can be explained on either.
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).object()["rows"].toArray();
    ASSERT_EQ(rows.size(), 6) << r.out.toStdString();
    struct Expect {
        QJsonValue address;
        const char* kind;
        QJsonValue value;
        QJsonValue text;
    };
    // A null address marks an action on the whole bus. A null value with text set marks a result
    // that is not a number.
    const Expect expected[] = {
        {12, "latched", QJsonValue::Null, QJsonValue::Null},
        {12, "read from latch", 30.0, QJsonValue::Null},
        {16, "last result", QJsonValue::Null, "Out of range"},
        {QJsonValue::Null, "everything latched", QJsonValue::Null, QJsonValue::Null},
        {12, "read from latch", 30.0, QJsonValue::Null},
        {16, "read from latch", QJsonValue::Null, "Out of range"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject row = rows[i].toObject();
        EXPECT_EQ(row["row"].toInt(), i + 1);
        EXPECT_EQ(row["address"], expected[i].address);
        EXPECT_EQ(row["kind"].toString(), expected[i].kind);
        EXPECT_EQ(row["value"], expected[i].value);
        EXPECT_EQ(row["text"], expected[i].text);
        // The clock time cannot be known in advance, so only its shape is checked: one or two hour
        // digits, then minutes and seconds, with colon or dot separators.
        EXPECT_TRUE(QRegularExpression("^\\d{1,2}[:.]\\d\\d[:.]\\d\\d").match(row["time"].toString()).hasMatch());
    }

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The time field of each data line (the third) becomes T.
    QString text = QString::fromUtf8(f.readAll());
    // MultilineOption lets ^ match at each line start. The header line starts with "Count", not
    // digits, so it is left alone. Group 1 keeps the count and the address, which may be empty as
    // in row 4.
    text.replace(QRegularExpression("^(\\d+;\\d*;)\\d{1,2}[:.]\\d\\d[:.]\\d\\d;", QRegularExpression::MultilineOption),
                 "\\1T;");
    // Fields are split by semicolons and lines end in CRLF. "Out of range" goes to "Latched
    // result" for a read from the latch (row 6) but to "The usual result" for a last-result action
    // (row 3).
    EXPECT_EQ(text.toStdString(),
              "Count;Network address;Time;The result is latched;Latched result;The usual result;\r\n"
              "1;12;T;Latched;;;\r\n"
              "2;12;T;;30.000;;\r\n"
              "3;16;T;;;Out of range;\r\n"
              "4;;T;Everything is latched;;;\r\n"
              "5;12;T;;30.000;;\r\n"
              "6;16;T;;Out of range;;\r\n");
    QFile x(book);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    // Only the first two bytes are checked, which is enough to tell a zip container from a text
    // file or an empty one.
    EXPECT_TRUE(x.read(2) == "PK");  // a zip archive, as every .xlsx
}

TEST_F(LatchCommandTest, TextTableAfterASearch) {
    // --search with --upper 16 replaces the --sensor list, so both simulated sensors must be found
    // for read-all to give two rows.
    const TRun r = Run({"--port", Port(), "--search", "--upper", "16", "--delay", "10", "fix-all", "read-all"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline, leaving the header plus three
    // rows.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Count  Network address  Time")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("Everything is latched"));
    // Found pass by pass: 12 at 9600 before 16 at 19200.
    EXPECT_TRUE(QRegularExpression("^2 +12 .* 30\\.000$").match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(QRegularExpression("^3 +16 .* Out of range$").match(lines[3]).hasMatch()) << lines[3].toStdString();
}

// A sensor that never answers: exit status 3, and the table (so far) is still printed.
TEST_F(LatchCommandTest, ASilentSensorEndsWithStatusThreeAndPrintsTheTable) {
    // Address 5 is not on the bus, so the first action already gets no answer.
    const TRun r = Run({"--port", Port(), "--sensor", "5@115200", "--json", "fix", "5"});
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Sensor response interval exceeded"));
    // Even with no rows the JSON object is printed, with an empty rows array.
    EXPECT_EQ(r.out.trimmed(), "{\"rows\": []}");
}

TEST_F(LatchCommandTest, BadArgumentsAreStatusTwo) {
    const QStringList cases[] = {
        {"--port", Port(), "--sensor", "12@9600"},                          // no action
        {"--port", Port(), "--sensor", "12@9600", "--search", "fix-all"},   // both ways of finding sensors
        {"--port", Port(), "--sensor", "12", "fix-all"},                    // no baud rate
        {"--port", Port(), "--sensor", "12@9600", "fix"},                   // no address
        {"--port", Port(), "--sensor", "12@9600", "latch-all"},             // no such action
        {"--sensor", "12@9600", "fix-all"},                                 // no port
    };
    for (const QStringList& args : cases) {
        // Every case must end with status 2 and an error line that starts with the tool and
        // subcommand names. Port() was evaluated when the cases were built, after SetUp started
        // the bus.
        const TRun r = Run(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("quorvis-cli: latch")) << r.err.toStdString();
    }
}

}  // namespace
