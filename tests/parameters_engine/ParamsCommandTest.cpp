// quorvis-cli params against the simulated sensor bus: values printed as the
// parameters tab shows them, writes typed as an operator types them, kept
// sets, and the exit statuses of bad arguments, ports, time-outs and checks.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

#include "cli/ParamsCommand.h"
#include "sim/SimBus.h"
#include "tests/support/SimBusSupport.h"

namespace {

// Model strings carry trailing spaces, which the printed output drops: "KT7 12.1  " is printed as
// "KT7 12.1".
TSimSensorConfig Sensor(int address, int baud, const std::string& model, int level) {
    TSimSensorConfig s;
    s.address = address;
    s.baud = baud;
    s.model = model;
    s.level = level;
    return s;
}

// Shared by every test: a temporary folder passed to RunParamsCommand and holding any
// Settings.ini, the simulated bus, and the captured output and error texts. At reads the bus's
// device path, so a test must call StartBus before At.
class ParamsCommandTest : public ::testing::Test {
protected:
    // A failed start is reported with the text StartSimBus put into error.
    void StartBus(const std::vector<TSimSensorConfig>& sensors) {
        ASSERT_TRUE(dir.isValid());
        TSimBusConfig cfg;
        cfg.sensors = sensors;
        std::string error;
        bus = StartSimBus(cfg, &error);
        ASSERT_TRUE(bus) << error;
    }
    // Stops the bus only if one was started; SetsListsTheKeptSets runs without one.
    void TearDown() override {
        if (bus) bus->Stop();
    }
    // Runs "params" + args; the sensor options name the bus when port is set.
    int Run(QStringList args) {
        // Both captures are cleared so each check sees only this run's texts.
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        return RunParamsCommand(args, dir.path(), o, e);
    }
    // Options aimed at one sensor on the started bus: At(3, 921600) gives --port with the bus's
    // device path, --address 3 and --baud 921600.
    QStringList At(int address, int baud) const {
        return {"--port", QString::fromStdString(bus->DevicePath()), "--address", QString::number(address),
                "--baud", QString::number(baud)};
    }
    // Output that is not a JSON object parses to an empty object, so the field checks then fail
    // without crashing.
    QJsonObject Json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    void WriteSettings(const QString& text) {
        QFile f(dir.filePath("Settings.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // Counts received frames longer than three bytes whose fourth byte is 'W'; the failed-check
    // case expects 0, so no write frame reached the bus.
    int WriteFrames() const {
        int n = 0;
        for (const std::string& f : bus->ReceivedFrames())
            if (f.size() > 3 && f[3] == 'W') ++n;
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    QString out, err;
};

// The values keyed by kept-list number, as the tab shows them, in either protocol.
TEST_F(ParamsCommandTest, ReadPrintsTheTabsTexts) {
    // Sensor 1 is at level 6 and sensor 3 at level 1, so the two reads show different parameter
    // sets.
    StartBus({Sensor(1, 921600, "KT7 12.1  ", 6), Sensor(3, 921600, "KT7 2.10  ", 1)});
    ASSERT_EQ(Run(QStringList{"read"} + At(1, 921600) + QStringList{"--protocol", "modbus", "--json"}), 0) << err.toStdString();
    // One line, members in the order of their names, values in the order of their numbers.
    EXPECT_TRUE(out.startsWith("{\"level\": 6, \"model\": \"KT7 12.1\", \"status\": \"Parameter reading complete\", "
                               "\"values\": {\"01\": \"1\", \"02\": \"On\", "))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith("}}\n")) << out.toStdString();
    EXPECT_EQ(out.count('\n'), 1);
    // Parsing the same text shows it is valid JSON as well as laid out exactly.
    QJsonObject doc = Json();
    EXPECT_EQ(doc["level"].toInt(), 6);
    EXPECT_EQ(doc["model"].toString(), "KT7 12.1");
    EXPECT_EQ(doc["status"].toString(), "Parameter reading complete");
    QJsonObject v = doc["values"].toObject();
    EXPECT_EQ(v["01"].toString(), "1");
    EXPECT_EQ(v["02"].toString(), "On");
    EXPECT_EQ(v["05"].toString(), "921600 baud");
    EXPECT_EQ(v["06"].toString(), "2.0");
    EXPECT_EQ(v["0B"].toString(), "averaging over n values");
    EXPECT_EQ(v["15"].toString(), "00");
    // Parameters 50 and 5C appear at level 6; the level-1 read below has no 50.
    EXPECT_EQ(v["50"].toString(), "192.168.0.3");
    EXPECT_EQ(v["5C"].toString(), "192.168.0.2");
    EXPECT_EQ(v["6C"].toString(), "603");
    EXPECT_FALSE(v.contains("07"));  // the high byte of the period has no text of its own

    // Without --json the output is plain text: a heading, then one line per parameter as number,
    // two spaces, label, colon and value, then the status.
    ASSERT_EQ(Run(QStringList{"read"} + At(3, 921600)), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith("Sensor 3: KT7 2.10, firmware level 1\n01  Network address: 3\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\n1E  Triggering: by timer\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("\n20  ")) << out.toStdString();  // no exposure time at level 1
    EXPECT_FALSE(out.contains("\n50  ")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("Parameter reading complete\n")) << out.toStdString();
}

// Texts typed for --set or taken from a kept set reach the sensor.
TEST_F(ParamsCommandTest, WriteAppliesTypedTextsAndKeptSets) {
    // Two sensors share the bus; only the addressed one may change.
    StartBus({Sensor(3, 921600, "KT7 2.10  ", 1), Sensor(5, 921600, "KT7 9.05  ", 4)});
    // Values given by number with a decimal comma, by name, and by option text: 06=12,5 is stored
    // as 125, analog-output=enabled sets 03 to 1, and the synch-input text sets 1E to 1.
    ASSERT_EQ(Run(QStringList{"write"} + At(5, 921600) +
                  QStringList{"--set", "06=12,5", "--set", "analog-output=enabled", "--set",
                              "1E=by an ext. synch. input", "--protocol", "modbus", "--json"}),
              0)
        << err.toStdString();
    EXPECT_EQ(Json()["status"].toString(), "Parameters are wrote");
    // The echoed value keeps the text as it was typed, comma included.
    EXPECT_EQ(Json()["values"].toObject()["06"].toString(), "12,5");
    EXPECT_EQ(bus->ParamByte(5, 0x06), 125);
    EXPECT_EQ(bus->ParamByte(5, 0x03), 1);
    EXPECT_EQ(bus->ParamByte(5, 0x1E), 1);

    // Kept set "Line A" has one tab-separated number and text per line; the file's header ends in
    // a colon, but the set is named without it.
    WriteSettings(
        "[MainForm]\nProtocol_obmena=0\n\n[ParametersList]\nLine A:\n01\t7\n02\tOn\n03\tdisabled\n"
        "05\t921600 baud\n06\t2.5\n08\t1\n09\t100\n0B\taveraging\n0C\t1\n0D\t5\n11\t0\n13\t50000\n"
        "15\t21\n16\t10000\n18\t20000\n1A\t30000\n1C\t40000\n1E\tby timer\n1F\t1\n");
    // The set moves the sensor from address 3 to 7, so the checks below ask for 7; "2.5" becomes
    // 25, the same tenths as 12,5, and "21" for 15 becomes 0x21.
    ASSERT_EQ(Run(QStringList{"write"} + At(3, 921600) + QStringList{"--from-set", "Line A"}), 0) << err.toStdString();
    EXPECT_EQ(out, "Parameters are wrote\n");
    EXPECT_EQ(bus->SensorAddress(0), 7);
    EXPECT_EQ(bus->ParamByte(7, 0x0D), 5);
    EXPECT_EQ(bus->ParamByte(7, 0x1F), 1);
    EXPECT_EQ(bus->ParamByte(7, 0x15), 0x21);
    EXPECT_EQ(bus->ParamByte(7, 0x06), 25);
    EXPECT_EQ(bus->SensorAddress(1), 5);  // the other sensor is untouched
    EXPECT_EQ(bus->ParamByte(7, 0x1E), 0);
}

TEST_F(ParamsCommandTest, FlashAndDefaults) {
    // The sensor starts at 9600 baud; defaults leave it at 115200.
    StartBus({Sensor(3, 9600, "KT7 2.10  ", 1)});
    ASSERT_EQ(Run(QStringList{"flash"} + At(3, 9600)), 0) << err.toStdString();
    EXPECT_EQ(out, "Parameters have been stored in FLASH\n");

    ASSERT_EQ(Run(QStringList{"defaults"} + At(3, 9600) + QStringList{"--json"}), 0) << err.toStdString();
    // Unlike read, the defaults output carries address and baud, here 3 and 115200.
    EXPECT_TRUE(out.startsWith("{\"address\": 3, \"baud\": 115200, \"level\": 1, \"model\": \"KT7 2.10\", "
                               "\"status\": \"The defaults are set\", \"values\": {\"01\": \"3\", "))
        << out.toStdString();
    const QJsonObject doc = Json();
    EXPECT_EQ(doc["status"].toString(), "The defaults are set");
    EXPECT_EQ(doc["baud"].toInt(), 115200);
    EXPECT_EQ(doc["values"].toObject()["05"].toString(), "115200 baud");
    EXPECT_EQ(bus->SensorBaud(0), 115200);
}

TEST_F(ParamsCommandTest, SetsListsTheKeptSets) {
    // No bus is started; with no Settings.ini, sets prints nothing and exits 0.
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(Run({"sets"}), 0);
    EXPECT_EQ(out, "");
    // Sets are listed in file order, each with only its own lines.
    WriteSettings("[ParametersList]\nLine A:\n01\t5\n05\t115200 baud\n\nLine B:\n02\tOff\n");
    ASSERT_EQ(Run({"sets"}), 0);
    EXPECT_EQ(out, "Line A\nLine B\n");
    ASSERT_EQ(Run({"sets", "--json"}), 0);
    EXPECT_EQ(out,
              "{\"sets\": [{\"name\": \"Line A\", \"values\": {\"01\": \"5\", \"05\": \"115200 baud\"}}, "
              "{\"name\": \"Line B\", \"values\": {\"02\": \"Off\"}}]}\n");
    const QJsonArray sets = Json()["sets"].toArray();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].toObject()["name"].toString(), "Line A");
    EXPECT_EQ(sets[0].toObject()["values"].toObject()["05"].toString(), "115200 baud");
    EXPECT_EQ(sets[1].toObject()["values"].toObject()["02"].toString(), "Off");
}

// A sensor that answers its identification with an exception has no known
// firmware level: every action stops after the identification, with its
// message, and sends nothing more (no read, no write in ASCII at a guessed level).
TEST_F(ParamsCommandTest, RefusedIdentificationRunsNothing) {
    TSimSensorConfig refusing = Sensor(1, 115200, "KT7 12.1  ", 6);
    // This sensor answers with exception code 2, which the error text shows as 0x02.
    refusing.faults.modbusException = 2;
    StartBus({refusing});
    const QStringList modbus{"--protocol", "modbus"};
    // Four actions, the last with --json, must all fail the same way.
    const QStringList runs[] = {
        QStringList{"read"} + At(1, 115200) + modbus,
        QStringList{"write"} + At(1, 115200) + modbus + QStringList{"--set", "06=12,5"},
        QStringList{"defaults"} + At(1, 115200) + modbus,
        QStringList{"flash"} + At(1, 115200) + modbus + QStringList{"--json"},
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.first().toStdString());
        // Cleared each round so the frame count covers only this run.
        bus->ClearReceivedFrames();
        // Status 1 here, unlike the status 2 of argument errors.
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(err,
                  "quorvis-cli: Error (0x02): the register address is not available.\n"
                  "quorvis-cli: the sensor at address 1 did not identify itself; nothing was done\n");
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        // The identification request alone.
        const std::vector<std::string> frames = bus->ReceivedFrames();
        ASSERT_EQ(frames.size(), 1u);
        // Only the first six bytes of the frame are compared.
        EXPECT_EQ(frames[0].substr(0, 6), std::string("\x01\x03\x00\xBD\x00\x0B", 6));
    }
}

TEST_F(ParamsCommandTest, ExitStatuses) {
    // Sensor 4 is set up at level 0.
    StartBus({Sensor(3, 921600, "KT7 2.10  ", 1), Sensor(4, 921600, "KT7 6.01  ", 0)});
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QString err;  // the start of the first error line
    };
    const QStringList s3 = At(3, 921600);
    // Status 2 marks bad arguments, 3 a time-out, 4 a port that cannot be opened, and 5 a value
    // refused by a check; an empty expected text matches any error.
    const Case cases[] = {
        {"no action", {}, 2, "quorvis-cli: params: an action is needed"},
        {"unknown action", {"erase"}, 2, "quorvis-cli: params: unknown action"},
        {"no port", {"read", "--address", "3", "--baud", "921600"}, 2, "quorvis-cli: params read: --port is needed"},
        {"bad baud", QStringList{"read"} + At(3, 14400), 2, "quorvis-cli: --baud must be one of"},
        {"bad address", QStringList{"read"} + At(0, 921600), 2, "quorvis-cli: --address must be"},
        {"bad protocol", QStringList{"read"} + s3 + QStringList{"--protocol", "rtu"}, 2, "quorvis-cli: --protocol must be"},
        {"set on read", QStringList{"read"} + s3 + QStringList{"--set", "01=5"}, 2, "quorvis-cli: params read: unknown option"},
        {"write without values", QStringList{"write"} + s3, 2, "quorvis-cli: params write: give either"},
        {"unknown parameter", QStringList{"write"} + s3 + QStringList{"--set", "7Z=1"}, 2,
         "quorvis-cli: params write: unknown parameter '7Z'"},
        {"parameter above the level", QStringList{"write"} + s3 + QStringList{"--set", "20=100"}, 2,
         "quorvis-cli: params write: parameter 20 does not exist"},
        {"unknown kept set", QStringList{"write"} + s3 + QStringList{"--from-set", "nope"}, 2,
         "quorvis-cli: params write: no kept set named 'nope'"},
        {"port missing", {"read", "--port", "/dev/quorvis-no-such-port", "--address", "3", "--baud", "921600"}, 4,
         ""},
        {"failed check", QStringList{"write"} + s3 + QStringList{"--set", "0D=4"}, 5,
         "quorvis-cli: The number of points in the median filter must be between 1 and 49 and must be odd!"},
        // The model names level 1, the sensor has no identifier 1E: the read times out.
        {"time-out", QStringList{"read"} + At(4, 921600), 3, "Sensor response interval exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus->ClearReceivedFrames();
        EXPECT_EQ(Run(c.args), c.status) << err.toStdString();
        EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
        if (c.status == 2) {
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();  // one line, no usage text
        }
        // A value refused by the check must end the run before any write frame is sent.
        if (c.status == 5) {
            EXPECT_EQ(WriteFrames(), 0);
        }
        // The port error names the path that failed to open.
        if (c.status == 4) {
            EXPECT_TRUE(err.contains("/dev/quorvis-no-such-port")) << err.toStdString();
        }
    }
}

}  // namespace
