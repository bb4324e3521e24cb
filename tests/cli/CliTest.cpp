// quorvis-cli run as a process against the simulated sensor bus: every
// command, its JSON and text output, and its exit statuses.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>

#include "sim/SimBus.h"
#include "tests/support/SimBusSupport.h"

#include "tests/support/CliProcess.h"

namespace {

using TRun = TCliRun;

class CliTest : public ::testing::Test {
protected:
    void StartBus(TSimBusConfig config) {
        std::string error;
        bus = StartSimBus(std::move(config), &error);
        // A failed ASSERT in this helper only ends StartBus, not the test; the test goes on with a
        // null bus, and Port() then hands out "/dev/null".
        ASSERT_TRUE(bus) << error;
    }
    void TearDown() override {
        if (bus) bus->Stop();
    }
    // With no bus running the commands still get a path to pass to --port, so argument checks can
    // run without a device.
    QString Port() const { return bus ? QString::fromStdString(bus->DevicePath()) : QStringLiteral("/dev/null"); }

    // Runs the tool with the settings in the test's folder; prefix: a program
    // (and its arguments) to run it through.
    TRun Run(const QStringList& args, const QStringList& prefix = {}) const {
        QProcess p;
        QStringList all = prefix;
        // The prefix comes first so that a wrapper program such as setpriv runs the tool.
        // takeFirst then splits the first word off as the program to start. With an empty prefix
        // that word is the tool itself.
        all << QStringLiteral(QUORVIS_CLI_EXE) << "--settings-dir" << dir.path() << args;
        p.start(all.takeFirst(), all);
        return FinishCliProcess(p);
    }
    // A parse failure is recorded but does not stop the test. The returned object is then empty,
    // so the later field checks fail instead of crashing.
    static QJsonObject Json(const QString& text) {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << text.toStdString();
        return doc.object();
    }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
};

TEST_F(CliTest, SearchJsonListsTheSensorsInRegistryOrder) {
    StartBus(DemoBusConfig());
    // The expected addresses 1, 2, 3 and 10 all lie within 1..10, so "--upper 10" is the smallest
    // limit that still reaches every sensor listed below.
    const TRun r = Run({"search", "--port", Port(), "--upper", "10", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Numbers of millimetres always show a fraction.
    EXPECT_TRUE(r.out.contains("{\"address\": 1, \"baud\": 115200, \"model\": \"KT7 12.1\", \"lower\": 80.0, "
                               "\"range\": 50.0, \"serial\": 1207001, \"emergency\": false}"))
        << r.out.toStdString();

    const QJsonObject doc = Json(r.out);
    EXPECT_EQ(doc["status"].toString(), "Search completed");
    const QJsonArray sensors = doc["sensors"].toArray();
    struct Expect {
        int address, baud;
        const char* model;
        double lower, range;
        int serial;
        bool emergency;
    };
    // Found pass by pass: 9600, 57600, 115200, 921600.
    const Expect expected[] = {
        {2, 9600, "KT7 9.05", 30, 10, 905002, false},
        {10, 57600, "KT2 v2.01", 15, 25, 201010, false},
        {1, 115200, "KT7 12.1", 80, 50, 1207001, false},
        {3, 921600, "KT7 2.10", 10, 5, 210003, true},
    };
    ASSERT_EQ(sensors.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject s = sensors[i].toObject();
        // Exactly seven keys, so any field added to or dropped from a sensor entry breaks this
        // test.
        EXPECT_EQ(s.size(), 7);
        EXPECT_EQ(s["address"].toInt(), expected[i].address);
        EXPECT_EQ(s["baud"].toInt(), expected[i].baud);
        EXPECT_EQ(s["model"].toString(), expected[i].model);
        EXPECT_DOUBLE_EQ(s["lower"].toDouble(), expected[i].lower);
        EXPECT_DOUBLE_EQ(s["range"].toDouble(), expected[i].range);
        EXPECT_EQ(s["serial"].toInt(), expected[i].serial);
        EXPECT_EQ(s["emergency"].toBool(), expected[i].emergency);
    }
}

TEST_F(CliTest, SearchOverModbusPrintsTheListAsText) {
    StartBus(OneSensorBus());
    // The text form is a status line, a header and one row per sensor. Splitting the row on spaces
    // makes "115200 baud" and "KT7 12.1" two cells each, so they are joined back before comparing.
    const TRun r = Run({"search", "--port", Port(), "--protocol", "modbus", "--upper", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0], "Search completed");
    EXPECT_TRUE(lines[1].startsWith("Network address  Baud rate")) << lines[1].toStdString();
    const QStringList cells = lines[2].split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(cells.size(), 6) << lines[2].toStdString();
    EXPECT_EQ(cells[0], "1");
    EXPECT_EQ(cells[1] + " " + cells[2], "115200 baud");
    EXPECT_EQ(cells[3] + " " + cells[4], "KT7 12.1");
    EXPECT_EQ(cells.last(), "4711");
}

// A sensor that refuses its identification is no sensor found: the search
// error, the sensor's message on stderr, exit status 1.
TEST_F(CliTest, SearchWithARefusedIdentificationFails) {
    TSimBusConfig config = OneSensorBus();
    // The sensor answers identification with exception code 2, which the tool reports on stderr as
    // "Error (0x02)".
    config.sensors[0].faults.modbusException = 2;
    StartBus(config);
    // A long probe wait: a loaded machine must not miss the probe's answer.
    const TRun r = Run({"search", "--port", Port(), "--protocol", "modbus", "--upper", "1", "--delay", "200", "--json"});
    // Exit status 1 means the search ran but found no usable sensor, the same status as the
    // empty-bus search below.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "{\"status\": \"Search completed: search error\", \"sensors\": []}\n");
    EXPECT_EQ(r.err, "quorvis-cli: Error (0x02): the register address is not available.\n");
}

TEST_F(CliTest, SearchOfAnEmptyBusFindsNothing) {
    // A default config gives a bus with no sensors on it.
    StartBus(TSimBusConfig{});
    const TRun r = Run({"search", "--port", Port(), "--upper", "1", "--json"});
    EXPECT_EQ(r.code, 1);
    const QJsonObject doc = Json(r.out);
    // Comparing the exact text pins the key order and spacing, while Json() separately confirms
    // that the text is valid JSON.
    EXPECT_EQ(r.out, "{\"status\": \"Search completed: not found\", \"sensors\": []}\n");
    EXPECT_EQ(doc["status"].toString(), "Search completed: not found");
}

TEST_F(CliTest, OnAndOffPrintTheSensorsAnswer) {
    StartBus(DemoBusConfig());
    const TRun on = Run({"on", "--port", Port(), "--address", "1", "--baud", "115200", "--json"});
    ASSERT_EQ(on.code, 0) << on.err.toStdString();
    // The two leading spaces of the sensor's answer are kept both in the JSON status and in the
    // text output.
    EXPECT_EQ(on.out, "{\"status\": \"  Sensor on\"}\n");
    EXPECT_EQ(Json(on.out)["status"].toString(), "  Sensor on");

    const TRun off = Run({"off", "--port", Port(), "--address", "2", "--baud", "9600"});
    ASSERT_EQ(off.code, 0) << off.err.toStdString();
    EXPECT_EQ(off.out, "  Sensor off\n");
    EXPECT_TRUE(off.err.isEmpty());
}

TEST_F(CliTest, SensorThatDoesNotAnswerRunsOutOfTime) {
    StartBus(DemoBusConfig());
    // No sensor has address 5: the 4000 ms of the response time-out pass.
    const TRun r = Run({"on", "--port", Port(), "--address", "5", "--baud", "115200", "--json"});
    // Exit status 3 marks the response time-out. The message goes to stderr and nothing goes to
    // stdout.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "Sensor response interval exceeded\n");
    EXPECT_TRUE(r.out.isEmpty());
}

// The port vanishes while a command runs: it ends at once with exit status 4
// and the port's message, not after the time-out and not blaming the sensor.
TEST_F(CliTest, PortThatStopsWorkingEndsTheCommandAtOnce) {
    struct Case {
        QStringList args;
        std::string frameStart;  // stop the bus once a frame like this was received
    };
    const Case cases[] = {
        // 10 addresses at 200 ms: one pass alone takes 2 s, the search 16 s.
        {{"search", "--upper", "10", "--delay", "200"}, "#01R01"},
        // Stopped within the read of all parameters (after the identification).
        {{"params", "read", "--address", "1", "--baud", "115200"}, "#01R"},
    };
    // Each case starts a fresh bus. bus.reset at the end drops the stopped one, so TearDown does
    // not stop it a second time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        StartBus(DemoBusConfig());
        const QString path = Port();
        QProcess p;
        // The process is started here rather than through Run, so the test can stop the bus while
        // the command is still running.
        p.start(QStringLiteral(QUORVIS_CLI_EXE),
                QStringList{"--settings-dir", dir.path()} << c.args << "--port" << path);
        // This scans every frame the bus has received. rfind(prefix, 0) == 0 is a prefix test,
        // matching only frames that begin with frameStart.
        const auto seen = [&] {
            for (const std::string& f : bus->ReceivedFrames())
                if (f.rfind(c.frameStart, 0) == 0) return true;
            return false;
        };
        // Polls every 10 ms for up to 1000 rounds, about 10 s, until the command has reached the
        // chosen frame.
        for (int i = 0; i < 1000 && !seen(); ++i) usleep(10000);
        ASSERT_TRUE(seen());
        TSimFaults silent;
        silent.silent = true;
        bus->SetFaults(1, silent);  // the command cannot finish before the port goes
        bus->Stop();
        // 2000 ms is half of the 4000 ms response time-out, so finishing in time shows the command
        // did not wait out the time-out.
        ASSERT_TRUE(p.waitForFinished(2000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 4) << err.toStdString();
        // A count of exactly 1 checks that the port's message is printed once, not repeated by
        // several layers.
        EXPECT_EQ(err.count("The serial port " + path + " stopped working: "), 1) << err.toStdString();
        EXPECT_FALSE(err.contains("Sensor response interval exceeded"));
        bus.reset();
    }
}

// Every bad argument must give exit status 2, a single line on stderr and nothing on stdout.
TEST_F(CliTest, BadArgumentsNameTheProblem) {
    // The bus is started only so that p names an existing device path.
    StartBus(TSimBusConfig{});
    const QString p = Port();
    struct Case {
        QStringList args;
        const char* says;
    };
    // "999999999" fits in an int and gets the range message. "999999999999" does not fit and is
    // reported as not a whole number. "--upper 258" gets the range message under modbus too.
    const Case cases[] = {
        {{"bogus"}, "unknown command 'bogus'"},
        {{"search"}, "--port is needed"},
        {{"search", "--port"}, "--port needs a value"},
        {{"search", "--port", p, "--delay", "abc"}, "--delay must be a whole number, not 'abc'"},
        {{"search", "--port", p, "--upper", "1.5"}, "--upper must be a whole number"},
        {{"search", "--port", p, "--protocol", "rtu"}, "--protocol must be ascii or modbus"},
        {{"search", "--port", p, "extra"}, "unknown argument 'extra'"},
        {{"on", "--port", p, "--address", "300", "--baud", "9600"}, "--address must be a number from 1 to 255"},
        {{"off", "--port", p, "--address", "1", "--baud", "1234"}, "--baud must be one of"},
        {{"on", "--port", p, "--baud", "9600"}, "--address is needed"},
        {{"off", "--port", p, "--address", "1"}, "--baud is needed"},
        {{"search", "--port", p, "--delay", "0"}, "--delay must be from 1 to 1000 ms, not '0'"},
        {{"search", "--port", p, "--delay", "999999999"}, "--delay must be from 1 to 1000 ms"},
        {{"search", "--port", p, "--delay", "999999999999"}, "--delay must be a whole number"},
        {{"search", "--port", p, "--upper", "-3"}, "--upper must be from 1 to 255, not '-3'"},
        {{"search", "--port", p, "--protocol", "modbus", "--upper", "258"}, "--upper must be from 1 to 255"},
        {{"search", "--port", "COM0"}, "--port must be a device path or COM1 to COM256, not 'COM0'"},
        {{"search", "--port", "COMx"}, "--port must be a device path or COM1 to COM256, not 'COMx'"},
        {{"on", "--port", "COM999", "--address", "1", "--baud", "9600"}, "--port must be a device path or COM1"},
        {{"params", "read", "--address", "1", "--baud", "9600"}, "params read: --port is needed"},
        {{"params", "flash", "--port", "COM257", "--address", "1", "--baud", "9600"}, "COM1 to COM256"},
        {{"params", "sets", "--port", p}, "params sets: unknown option '--port'"},
        {{"ports", "--all"}, "unknown option '--all'"},
        {{"--settings-dir", "/nonexistent/quorvis", "ports"}, "settings folder"},
        {{}, "a command is needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // Exactly one newline, so the error is a single line with no usage text after it.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CliTest, PortThatCannotBeOpenedSaysWhy) {
    // A path inside the empty temporary folder, which never exists.
    const QString missing = dir.filePath("ttyUSB9");
    const QStringList commands[] = {{"search", "--port", missing},
                                    {"on", "--port", missing, "--address", "1", "--baud", "9600"}};
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun r = Run(args);
        EXPECT_EQ(r.code, 4);
        EXPECT_TRUE(r.err.contains(missing + " does not exist")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }

    // No permission: the fix is named. Root opens anything, so run as nobody.
    QStringList prefix;
    // An ordinary empty file that the tool must fail to open for lack of permission, not because
    // it is missing.
    QFile device(dir.filePath("ttyS7"));
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.close();
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is needed to drop root";
        prefix = QStringList{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    } else {
        // Clearing every permission bit denies access even to the file's owner, who is the user
        // running the test.
        ASSERT_TRUE(device.setPermissions(QFileDevice::Permissions()));
    }
    const TRun r = Run({"search", "--port", device.fileName()}, prefix);
    EXPECT_EQ(r.code, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("No permission")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("\"dialout\" group")) << r.err.toStdString();
}

// Help goes to stdout with exit status 0 and leaves stderr empty. For params only the mention of
// "params read" is checked.
TEST_F(CliTest, EveryCommandHasHelp) {
    struct Case {
        QStringList args;
        const char* says;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: quorvis-cli [--settings-dir DIR] COMMAND"},
        {{"search", "--help"}, "Usage: quorvis-cli search --port PATH"},
        {{"on", "--help"}, "Usage: quorvis-cli on --port PATH --address N --baud B"},
        {{"off", "--help"}, "Usage: quorvis-cli off --port PATH"},
        {{"ports", "--help"}, "Usage: quorvis-cli ports [--json]"},
        {{"params", "--help"}, "params read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty());
    }
}

TEST_F(CliTest, PortsListsTheSerialDevices) {
    // This lists the real serial devices of the machine, so the list may be empty. The loop checks
    // only the shape of each entry.
    const TRun json = Run({"ports", "--json"});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonArray ports = Json(json.out)["ports"].toArray();
    for (const auto& entry : ports) {
        const QJsonObject p = entry.toObject();
        EXPECT_TRUE(p["path"].toString().startsWith("/dev/"));
        for (const char* key : {"name", "description", "manufacturer", "vendorId", "productId", "serialNumber"})
            EXPECT_TRUE(p.contains(key)) << key;
    }
    const TRun text = Run({"ports"});
    ASSERT_EQ(text.code, 0);
    // Text output has one line per port, and still one line when there are no ports, as
    // std::max(1, size) gives.
    EXPECT_EQ(text.out.count('\n'), std::max<qsizetype>(1, ports.size()));
}

}  // namespace
