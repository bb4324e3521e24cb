// quorvis-cli stream as a process against the simulator's known code
// sequence at the full line rate: every code printed once, in order, in both
// encodings; JSON, summary, reference and inversion; Ctrl+C / SIGTERM stops
// the sensor's stream; a sensor that never stops; the Modbus refusal.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <memory>

#include "sim/SimBus.h"
#include "tests/support/SimBusSupport.h"
#include "tests/support/WaitUntil.h"

#include "tests/support/CliProcess.h"

namespace {

using TRun = TCliRun;

// name becomes the test-name suffix, model is the model string given to the simulated sensor, and
// shortResults selects the two-byte result form.
struct Encoding {
    const char* name;
    const char* model;  // "KT7 2.x" sensors send two raw bytes
    bool shortResults;
};

// One sensor at address 4, 921600 bit/s, range 50, lower boundary 30,
// streaming the known sequence back to back.
TSimBusConfig SequenceBus(const Encoding& e) {
    // The sensor's level and shortResults both follow the encoding. Lower boundary 30 matters only
    // when a test asks for the sensor reference.
    TSimBusConfig bus;
    bus.streamIntervalMs = 0;
    bus.streamPattern = TSimStreamPattern::Sequence;
    TSimSensorConfig s;
    s.address = 4;
    s.baud = 921600;
    s.model = e.model;
    s.level = e.shortResults ? 1 : 6;
    s.shortResults = e.shortResults;
    s.lower = 30;
    s.range = 50;
    bus.sensors.push_back(s);
    return bus;
}

// std::to_chars with no format gives the shortest text that reads back to the same double, so
// expected values compare with the tool's output as strings. For example, code 1234 gives 1234 *
// 50.0 / 50000.0, printed as 1.234.
QString Shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// The two codes the test expects to see printed as NaN instead of a value.
bool IsGap(uint16_t c) { return c == 0xFFFF || c == 0xFFFE; }

// The fixture is parametrized by encoding. StreamCommandCases reuses it through TEST_F with fixed
// encodings.
class StreamCommandTest : public ::testing::TestWithParam<Encoding> {
protected:
    // Takes the config by value and moves it into the simulator; a failure ends the calling test
    // through the ASSERT.
    void StartBus(TSimBusConfig config) {
        std::string error;
        bus = StartSimBus(std::move(config), &error);
        ASSERT_TRUE(bus) << error;
    }
    void TearDown() override {
        if (bus) bus->Stop();
    }
    // The common start of every stream command line. It reads the bus's device path, so StartBus
    // must have run first.
    QStringList Sensor() const {
        return {"stream", "--port", QString::fromStdString(bus->DevicePath()), "--address", "4", "--baud", "921600"};
    }
    // Launch only starts the process, so tests can watch the bus or send a signal before Finish
    // waits for the end.
    void Launch(QProcess& p, const QStringList& args) const {
        p.start(QStringLiteral(QUORVIS_CLI_EXE), QStringList{"--settings-dir", dir.path()} + args);
    }
    TRun Run(const QStringList& args) const {
        QProcess p;
        Launch(p, args);
        return Finish(p);
    }
    static TRun Finish(QProcess& p) { return FinishCliProcess(p); }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
};

// n codes plus one header line are expected, with nothing skipped or repeated. The ASSERT inside
// the loop stops at the first wrong line and names its index.
TEST_P(StreamCommandTest, PrintsExactlyTheFirstNCodesOfTheSequence) {
    StartBus(SequenceBus(GetParam()));
    const int n = 3000;
    const TRun r = Run(Sensor() << "--count" << QString::number(n) << "--csv");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), n + 1);
    EXPECT_EQ(lines[0], "n,code,value");
    for (int k = 0; k < n; ++k) {
        const uint16_t code = SimStreamSequenceCode(static_cast<uint64_t>(k));
        const QString value = IsGap(code) ? QStringLiteral("NaN") : Shortest(code * 50.0 / 50000.0);
        ASSERT_EQ(lines[k + 1], QStringLiteral("%1,%2,%3").arg(k).arg(code).arg(value)) << "reading " << k;
    }
    // The received count must equal n; the missing count is not checked.
    EXPECT_TRUE(r.err.contains("The stream is stopped: received 3000, missing ")) << r.err.toStdString();
}

// Each test above runs once per encoding. The lambda turns the param name into the test-name
// suffix, so names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(Encodings, StreamCommandTest,
                         ::testing::Values(Encoding{"FiveDigits", "KT7 12.1", false},
                                           Encoding{"TwoBytes", "KT7 2.10", true}),
                         [](const ::testing::TestParamInfo<Encoding>& i) { return std::string(i.param.name); });

// A separate fixture name lets plain TEST_F tests share StartBus, Run and the rest without an
// instantiation; these tests never call GetParam.
class StreamCommandCases : public StreamCommandTest {};

TEST_F(StreamCommandCases, JsonWithReferenceAndInversionAndSummary) {
    StartBus(SequenceBus({"FiveDigits", "KT7 12.1", false}));
    // With --reference sensor the lower boundary 30 is added to each value, and --invert negates
    // it. Reading 0's value is expected as null.
    const TRun r = Run(Sensor() << "--count" << "6" << "--json" << "--reference" << "sensor" << "--invert");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(doc["status"].toString(), "The stream is stopped");
    EXPECT_EQ(doc["received"].toInt(), 6);
    EXPECT_EQ(doc["missing"].toInt(), 3);
    const QJsonArray readings = doc["readings"].toArray();
    ASSERT_EQ(readings.size(), 6);
    EXPECT_TRUE(readings[0].toObject()["value"].isNull());
    const QJsonObject fourth = readings[3].toObject();
    EXPECT_EQ(fourth["n"].toInt(), 3);
    EXPECT_EQ(fourth["code"].toInt(), SimStreamSequenceCode(3));
    // From the sensor: 30 mm added; inverted.
    EXPECT_DOUBLE_EQ(fourth["value"].toDouble(), -(SimStreamSequenceCode(3) * 50.0 / 50000.0 + 30));

    // --summary drops the readings array from the JSON, and without --json prints one line. The
    // same six codes give received 6 and missing 3 each time.
    const TRun s = Run(Sensor() << "--count" << "6" << "--json" << "--summary");
    ASSERT_EQ(s.code, 0) << s.err.toStdString();
    EXPECT_EQ(s.out.trimmed(), "{\"status\": \"The stream is stopped\", \"received\": 6, \"missing\": 3}");
    const TRun t = Run(Sensor() << "--count" << "6" << "--summary");
    EXPECT_EQ(t.out, "The stream is stopped: received 6, missing 3\n");
}

TEST_F(StreamCommandCases, SigtermStopsTheSensorsStreamBeforeExiting) {
    StartBus(SequenceBus({"TwoBytes", "KT7 2.10", true}));
    QProcess p;
    Launch(p, Sensor() << "--seconds" << "60" << "--summary");
    // Waiting for more than 1000 records makes sure the tool is streaming before SIGTERM arrives.
    // The signal is sent through POSIX kill on the child's pid.
    ASSERT_TRUE(WaitUntil([&] { return bus->StreamRecordsSent() > 1000; }, 10000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const TRun r = Finish(p);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("The stream is stopped: received ")) << r.out.toStdString();
    // After the signal, the tool must have sent the "#04SB\r" frame to the sensor before it exited
    // with status 0.
    const auto frames = bus->ReceivedFrames();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const std::string& f) { return f.find("#04SB\r") != std::string::npos; }));
    // The sensor is quiet now.
    const uint64_t after = bus->StreamRecordsSent();
    // The predicate never holds, so this only waits 100 before the record count is read again; an
    // unchanged count shows the stream has ended.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(bus->StreamRecordsSent(), after);
}

TEST_F(StreamCommandCases, ASensorThatNeverStopsIsNotConfirmed) {
    TSimBusConfig config = SequenceBus({"FiveDigits", "KT7 12.1", false});
    // The simulated sensor keeps streaming after the stop, so the tool must report the stop as
    // unconfirmed and exit 1.
    config.sensors[0].faults.streamAfterStop = true;
    StartBus(config);
    const TRun r = Run(Sensor() << "--count" << "10" << "--summary");
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("The stop was not confirmed")) << r.out.toStdString();
}

TEST_F(StreamCommandCases, ASensorThatSendsNothingEndsWithStatus3) {
    StartBus(SequenceBus({"TwoBytes", "KT7 2.10", true}));
    QProcess p;
    Launch(p, Sensor() << "--seconds" << "30");
    // Identified, then the sensor falls silent: no readings, no stop echo.
    ASSERT_TRUE(WaitUntil([&] {
        const auto f = bus->ReceivedFrames();
        return std::find(f.begin(), f.end(), "#04ID\r") != f.end();
    }, 10000));
    TSimFaults silent;
    silent.silent = true;
    // Address 4 now sends nothing, not even the stop echo. The tool must end with status 3 and
    // print nothing on stdout.
    bus->SetFaults(4, silent);
    const TRun r = Finish(p);
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the sensor sent no readings")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(StreamCommandCases, BadArgumentsAndModbusAreRefused) {
    StartBus(SequenceBus({"FiveDigits", "KT7 12.1", false}));
    // Each of these runs must be refused before anything is sent: the last check wants no frame at
    // all on the bus.
    const TRun modbus = Run(Sensor() << "--count" << "5" << "--protocol" << "modbus");
    EXPECT_EQ(modbus.code, 2);
    EXPECT_EQ(modbus.err, "quorvis-cli: Invalid command for Modbus protocol!\n");
    EXPECT_EQ(Run(Sensor()).code, 2);  // neither --count nor --seconds
    const TRun interval = Run(Sensor() << "--count" << "5" << "--export" << "--interval" << "-1");
    EXPECT_EQ(interval.code, 2);
    EXPECT_TRUE(interval.err.contains("Set the correct interval")) << interval.err.toStdString();
    EXPECT_TRUE(bus->ReceivedFrames().empty());
}

}  // namespace
