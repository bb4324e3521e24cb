// The parameter operations against the simulated sensor bus: the request
// sequences of reads and writes at every firmware level in both protocols,
// values travelling sensor -> tab -> sensor unchanged, address and baud-rate
// changes, a write that times out, restoring the defaults, saving to flash.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "operations/PortDiscovery.h"
#include "parameters/engine/ParameterEngine.h"
#include "sim/SimBus.h"
#include "text/HexText.h"
#include "tests/support/EngineRecorder.h"
#include "tests/support/SameForm.h"
#include "tests/support/SampleParameters.h"
#include "tests/support/SimBusSupport.h"

namespace {

// The driver polls this often in most tests (the product's 30 ms would make
// every exchange take 30 ms; the time-outs scale with the delay).
constexpr int kFastPollMs = 3;

struct TLevelSensor {
    int level;
    int address;
    const char* model;
};
// One sensor per firmware level; the model text gives the level.
const TLevelSensor kLevelSensors[] = {
    {0, 0x01, "ABC 1.00  "}, {1, 0x02, "KT7 6.01  "}, {2, 0x03, "KT7 7.01  "},
    {3, 0x04, "KT2 v2.01 "}, {4, 0x05, "KT7 9.05  "}, {5, 0x06, "KT7 12.0  "},
    {6, 0x07, "KT7 12.1  "},
};

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}
void Append(std::vector<int>& v, const std::vector<int>& more) { v.insert(v.end(), more.begin(), more.end()); }

// The identifiers a read requests at a level, in order.
std::vector<int> ExpectedReadIds(int level) {
    std::vector<int> ids = Range(0x01, 0x0D);
    if (level >= 3) ids.push_back(0x0E);
    Append(ids, Range(0x11, 0x1D));
    if (level >= 1) Append(ids, {0x1E, 0x1F});
    if (level >= 2) Append(ids, Range(0x20, 0x22));
    if (level >= 4) Append(ids, Range(0x23, 0x26));
    if (level >= 5) Append(ids, Range(0x50, 0x70));
    return ids;
}

// The identifiers a write sends at a level, in order: address first, baud rate last.
std::vector<int> ExpectedWriteIds(int level) {
    std::vector<int> ids = {0x01, 0x02, 0x03, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0B, 0x0D};
    if (level >= 3) ids.push_back(0x0E);
    Append(ids, Range(0x11, 0x1D));
    if (level >= 1) Append(ids, {0x1E, 0x1F});
    if (level >= 2) Append(ids, Range(0x20, 0x22));
    if (level >= 4) Append(ids, Range(0x23, 0x26));
    if (level >= 5) Append(ids, Range(0x50, 0x70));
    ids.push_back(0x05);
    return ids;
}

// The identifiers of ASCII frames "#" + address + kind + id [+ data] + CR;
// every frame must carry the address and the kind.
std::vector<int> AsciiIds(const std::vector<std::string>& frames, const std::string& address, char kind) {
    std::vector<int> ids;
    for (const std::string& f : frames) {
        EXPECT_GE(f.size(), 7u) << f;
        if (f.size() < 7) continue;
        EXPECT_EQ(f.substr(0, 3), "#" + address) << f;
        EXPECT_EQ(f[3], kind) << f;
        EXPECT_EQ(f.back(), '\r') << f;
        ids.push_back(std::stoi(f.substr(4, 2), nullptr, 16));
    }
    return ids;
}

uint8_t B(const std::string& s, size_t i) { return static_cast<uint8_t>(s.at(i)); }

class ParameterEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        rec = std::make_unique<TEngineRecorder>(*engine);
        pe = std::make_unique<TParameterEngine>(*engine);
        // Reads and writes here are about sequences and values: the time-out
        // computed from a 3 ms polling delay is too tight for a loaded or
        // instrumented build. The time-out test lowers it again.
        SetParamTimeoutFloor(5000);
        QObject::connect(pe.get(), &TParameterEngine::fillForm, [this](int a) { filled.push_back(a); });
        QObject::connect(pe.get(), &TParameterEngine::selectedAddressChanged,
                         [this](const QString& t) { boxTexts.push_back(t); });
        QObject::connect(engine.get(), &TOperationEngine::parametersHintVisible,
                         [this](bool v) { hints.push_back(v); });
        QObject::connect(engine.get(), &TOperationEngine::selectedAddressRestored,
                         [this](const QString& t) { restored.push_back(t); });
    }
    void TearDown() override {
        pe.reset();
        rec.reset();
        engine.reset();
        if (bus) bus->Stop();
    }

    void StartBus(const std::vector<TSimSensorConfig>& sensors) {
        TSimBusConfig cfg;
        cfg.sensors = sensors;
        cfg.trace = getenv("SIMTRACE") != nullptr;
        std::string error;
        bus = StartSimBus(cfg, &error);
        ASSERT_TRUE(bus) << error;
        ASSERT_TRUE(engine->OpenPort(QString::fromStdString(bus->DevicePath())));
        for (const TSimSensorConfig& s : sensors) {
            TDevice* d = engine->Registry().Register(HexByteText(unsigned(s.address)), s.baud);
            ASSERT_NE(d, nullptr);
            d->Model = s.model;  // as the identification leaves it
        }
        pe->ResetParamsReadFlags(static_cast<int>(sensors.size()));
    }
    static TSimSensorConfig Sensor(int address, int baud, const std::string& model, int level) {
        TSimSensorConfig s;
        s.address = address;
        s.baud = baud;
        s.model = model;
        s.level = level;
        return s;
    }
    void StartLevelBus(int baud = 921600) {
        std::vector<TSimSensorConfig> sensors;
        for (const TLevelSensor& l : kLevelSensors) sensors.push_back(Sensor(l.address, baud, l.model, l.level));
        StartBus(sensors);
    }
    void SetParamTimeoutFloor(int ms) {
        TParameterEngine::TTimings t = pe->Timings();
        t.minParamTimeoutMs = ms;
        pe->SetTimings(t);
    }
    // Selects the sensor as a change of ComboBox1 does: port at its rate,
    // model-dependent setup.
    TDevice* Select(int address, int protocol = 0) {
        engine->SetSelectedAddressText(QString::number(address));
        TDevice* d = engine->SelectedDevice();
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        EXPECT_TRUE(engine->SetPortSpeed(d->ComPortSpeed));
        engine->SetPollingDelayMs(kFastPollMs);
        engine->ModelSetup(address);
        engine->Context().ProtocolMode = protocol;
        return d;
    }
    bool Run(const std::function<TParamStart()>& start, int ms = 10000) {
        const size_t n = rec->finished.size();
        if (start() != TParamStart::Started) return false;
        return WaitUntil([&] { return rec->finished.size() > n && !engine->IsOperationRunning(); }, ms);
    }
    bool Read() { return Run([&] { return pe->ReadParameters(); }); }
    bool Write() { return Run([&] { return pe->WriteParameters().Result; }); }
    std::vector<int> SensorBytes(int address) const {
        std::vector<int> v;
        for (int id = 0; id <= 0x70; ++id) v.push_back(bus->ParamByte(address, id));
        return v;
    }
    bool LastEndedByTimeout() const { return !rec->finished.empty() && rec->finished.back().second; }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<TEngineRecorder> rec;
    std::unique_ptr<TParameterEngine> pe;
    std::vector<int> filled;
    std::vector<QString> boxTexts;
    std::vector<bool> hints;
    std::vector<QString> restored;
};

// At every level in ASCII: the read requests and the write commands in
// their order, the sensor's values through the tab and back unchanged, and
// new values on the tab read back from the sensor as written.
TEST_F(ParameterEngineTest, AsciiReadAndWriteAtEveryLevel) {
    StartLevelBus();
    const int readCounts[] = {26, 28, 31, 32, 36, 69, 69};
    const int writeCounts[] = {25, 27, 30, 31, 35, 68, 68};
    for (const TLevelSensor& l : kLevelSensors) {
        SCOPED_TRACE(l.level);
        const std::string a = HexByteText(unsigned(l.address));
        ASSERT_NE(Select(l.address), nullptr);
        ASSERT_EQ(pe->FirmwareLevel(), l.level);

        // Sensor -> tab.
        bus->ClearReceivedFrames();
        rec->status.clear();
        filled.clear();
        pe->Form() = TParamFormState{};
        ASSERT_TRUE(Read());
        EXPECT_FALSE(LastEndedByTimeout());
        const std::vector<int> readIds = AsciiIds(bus->ReceivedFrames(), a, 'R');
        EXPECT_EQ(static_cast<int>(readIds.size()), readCounts[l.level]);
        EXPECT_EQ(readIds, ExpectedReadIds(l.level));
        EXPECT_EQ(rec->status.front(), std::make_pair(1, QString("Reading...")));
        EXPECT_EQ(rec->Last(1), "Parameter reading complete");
        EXPECT_EQ(filled, std::vector<int>{l.address});
        EXPECT_EQ(pe->Form().Cells[0], QString::number(l.address).toStdString());
        EXPECT_EQ(pe->Form().Cells[3], "921600 baud");

        // Tab -> sensor, unchanged.
        const std::vector<int> before = SensorBytes(l.address);
        bus->ClearReceivedFrames();
        rec->status.clear();
        ASSERT_TRUE(Write());
        EXPECT_FALSE(LastEndedByTimeout());
        const std::vector<int> writeIds = AsciiIds(bus->ReceivedFrames(), a, 'W');
        EXPECT_EQ(static_cast<int>(writeIds.size()), writeCounts[l.level]);
        EXPECT_EQ(writeIds, ExpectedWriteIds(l.level));
        EXPECT_EQ(SensorBytes(l.address), before);
        EXPECT_EQ(rec->status.front(), std::make_pair(1, QString("Writing...")));
        EXPECT_EQ(rec->Last(1), "Parameters are wrote");
        EXPECT_FALSE(engine->ParameterWritePending());

        // New values on the tab -> sensor -> a fresh tab.
        TParamFormState wanted = SampleFormAtLevel(l.level);
        wanted.Cells[0] = QString::number(l.address).toStdString();
        wanted.Cells[3] = "921600 baud";
        pe->Form() = wanted;
        ASSERT_TRUE(Write());
        pe->Form() = TParamFormState{};
        ASSERT_TRUE(Read());
        ExpectSameForm(pe->Form(), wanted);
    }
    EXPECT_EQ(rec->timeouts, 0);
}

// Modbus at the levels whose parameters travel over it: a flags-register
// read and one block read; a flags-register write and one block write; the
// values unchanged through the tab and new values read back as written.
TEST_F(ParameterEngineTest, ModbusReadAndWriteAtLevelsFourAndSix) {
    StartLevelBus();
    struct Case {
        int level, address, registers;
    };
    for (const Case c : {Case{4, 0x05, 22}, Case{6, 0x07, 38}}) {
        SCOPED_TRACE(c.level);
        ASSERT_NE(Select(c.address, 1), nullptr);
        ASSERT_EQ(pe->FirmwareLevel(), c.level);

        bus->ClearReceivedFrames();
        pe->Form() = TParamFormState{};
        ASSERT_TRUE(Read());
        EXPECT_FALSE(LastEndedByTimeout());
        std::vector<std::string> f = bus->ReceivedFrames();
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0].substr(0, 6), std::string({char(c.address), 0x03, 0x00, 0x00, 0x00, 0x01}));
        EXPECT_EQ(f[1].substr(0, 6), std::string({char(c.address), 0x03, 0x00, 0x10, 0x00, char(c.registers)}));
        EXPECT_EQ(pe->Form().Cells[0], std::to_string(c.address));
        EXPECT_EQ(rec->Last(1), "Parameter reading complete");

        const std::vector<int> before = SensorBytes(c.address);
        bus->ClearReceivedFrames();
        ASSERT_TRUE(Write());
        EXPECT_FALSE(LastEndedByTimeout());
        f = bus->ReceivedFrames();
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0].substr(0, 4), std::string({char(c.address), 0x06, 0x00, 0x00}));
        EXPECT_EQ(B(f[1], 1), 0x10);
        EXPECT_EQ(B(f[1], 3), 0x10);
        EXPECT_EQ(B(f[1], 5), c.registers);
        EXPECT_EQ(B(f[1], 6), 2 * c.registers);
        EXPECT_EQ(f[1].size(), 7u + 2u * c.registers + 2u);
        EXPECT_EQ(SensorBytes(c.address), before);
        EXPECT_EQ(rec->Last(1), "Parameters are wrote");
        EXPECT_FALSE(engine->Context().ModbusFlagsWritePending.load());

        TParamFormState wanted = SampleFormAtLevel(c.level);
        wanted.Cells[0] = std::to_string(c.address);
        wanted.Cells[3] = "921600 baud";
        pe->Form() = wanted;
        ASSERT_TRUE(Write());
        // The flags register: on (1) + analog output enabled (2) + external
        // triggering (4), and at level 6 the auto-stream (8).
        EXPECT_EQ(B(bus->ReceivedFrames().at(2), 5), c.level == 6 ? 0x0F : 0x07);
        pe->Form() = TParamFormState{};
        ASSERT_TRUE(Read());
        ExpectSameForm(pe->Form(), wanted);
    }
    EXPECT_EQ(rec->timeouts, 0);
}

// Address 5 becomes 12: the first command still goes to 05 and carries 0C,
// every later one goes to 0C; the address box shows 12 from the start.
TEST_F(ParameterEngineTest, AddressChangeMovesEveryLaterFrame) {
    for (const int protocol : {0, 1}) {
        SCOPED_TRACE(protocol);
        StartBus({Sensor(5, 921600, "KT7 12.1  ", 6)});
        ASSERT_NE(Select(5, protocol), nullptr);
        ASSERT_TRUE(Read());
        bus->ClearReceivedFrames();
        boxTexts.clear();
        pe->Form().Cells[0] = "12";

        ASSERT_EQ(pe->WriteParameters().Result, TParamStart::Started);
        EXPECT_EQ(boxTexts, std::vector<QString>{"12"});
        EXPECT_EQ(engine->SelectedAddressText(), "12");
        EXPECT_EQ(engine->AddressBeforeWrite(), "5");
        EXPECT_EQ(pe->NewAddressHex(), "0C");
        ASSERT_TRUE(WaitUntil([&] { return !engine->IsOperationRunning(); }));
        EXPECT_FALSE(LastEndedByTimeout());

        const std::vector<std::string> f = bus->ReceivedFrames();
        ASSERT_FALSE(f.empty());
        if (protocol == 0) {
            EXPECT_EQ(f[0], "#05W010C\r");
            for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i].substr(0, 3), "#0C") << i;
        } else {
            // Both frames go to the address the sensor had; the block carries the new one.
            ASSERT_EQ(f.size(), 2u);
            EXPECT_EQ(B(f[0], 0), 5);
            EXPECT_EQ(B(f[1], 0), 5);
            EXPECT_EQ(B(f[1], 7) * 256 + B(f[1], 8), 12);
        }
        EXPECT_EQ(bus->SensorAddress(0), 12);
        EXPECT_EQ(engine->SelectedDevice()->AdressStr, "0C");
        EXPECT_TRUE(engine->AddressChangeConfirmed());
        EXPECT_EQ(engine->Context().GetWriteTargetAddress(), "0C");
        EXPECT_EQ(rec->Last(1), "Parameters are wrote");
        // The sensor answers at its new address.
        bus->ClearReceivedFrames();
        ASSERT_TRUE(Read());
        EXPECT_FALSE(LastEndedByTimeout());
        EXPECT_EQ(pe->Form().Cells[0], "12");

        TearDown();
        SetUp();
    }
}

// A new baud rate is written last; the port follows 20 ms after it was
// handed over, and the sensor answers at the new rate afterwards.
TEST_F(ParameterEngineTest, BaudRateChangeThePortFollows) {
    struct Case {
        int protocol, level;
        const char* model;
        int from, to;
        int port;  // the rate the port is set to
    };
    const Case cases[] = {
        {0, 0, "ABC 1.00  ", 115200, 460800, 460800},
        {1, 4, "KT7 9.05  ", 460800, 57600, 57600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        StartBus({Sensor(1, c.from, c.model, c.level)});
        TDevice* d = Select(1, c.protocol);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(Read());
        pe->Form().Cells[3] = BaudTextOfCode([&] {
            for (int code = 1; code <= 8; ++code)
                if (BaudRateOfCode(code) == c.to) return code;
            return 0;
        }());
        ASSERT_TRUE(Write());
        EXPECT_FALSE(LastEndedByTimeout());
        EXPECT_EQ(bus->SensorBaud(0), c.to);
        EXPECT_EQ(d->ComPortSpeed, c.to);
        EXPECT_EQ(engine->PortSpeed(), c.port);
        EXPECT_EQ(rec->Last(1), "Parameters are wrote");

        bus->ClearReceivedFrames();
        ASSERT_TRUE(Read());
        EXPECT_FALSE(LastEndedByTimeout());
        EXPECT_FALSE(bus->ReceivedFrames().empty());
        EXPECT_EQ(BaudRateOfText(pe->Form().Cells[3]), c.to);

        TearDown();
        SetUp();
    }
}

// A sensor that stops answering during a write: the time-out ends it, shows
// Label_Hint, and gives the address back unless the sensor had already
// answered the address command.
TEST_F(ParameterEngineTest, WriteTimeOutRollsBackAnUnconfirmedAddress) {
    struct Case {
        const char* name;
        size_t silentAfterFrames;  // 0: silent from the start
        QString box;               // ComboBox1 text afterwards
        std::string adressStr;
        int sensorAddress;
    };
    const Case cases[] = {
        {"address never answered", 0, "5", "05", 5},
        {"silent in the middle", 4, "12", "0C", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartBus({Sensor(5, 921600, "ABC 1.00  ", 0)});
        ASSERT_NE(Select(5), nullptr);
        ASSERT_TRUE(Read());
        bus->ClearReceivedFrames();
        hints.clear();
        restored.clear();
        TSimFaults silent;
        silent.silent = true;
        if (c.silentAfterFrames == 0) bus->SetFaults(5, silent);
        pe->Form().Cells[0] = "12";
        SetParamTimeoutFloor(0);
        ASSERT_EQ(pe->WriteParameters().Result, TParamStart::Started);
        if (c.silentAfterFrames > 0) {
            ASSERT_TRUE(WaitUntil([&] { return bus->ReceivedFrames().size() >= c.silentAfterFrames; }));
            bus->SetFaults(12, silent);
        }
        ASSERT_TRUE(WaitUntil([&] { return !engine->IsOperationRunning(); }));
        EXPECT_TRUE(LastEndedByTimeout());
        EXPECT_EQ(rec->timeouts, 1);
        EXPECT_FALSE(engine->ParameterWritePending());
        EXPECT_EQ(hints.back(), true);
        EXPECT_EQ(engine->SelectedAddressText(), c.box);
        ASSERT_NE(engine->SelectedDevice(), nullptr);
        EXPECT_EQ(engine->SelectedDevice()->AdressStr, c.adressStr);
        EXPECT_EQ(bus->SensorAddress(0), c.sensorAddress);
        EXPECT_EQ(restored, c.silentAfterFrames == 0 ? std::vector<QString>{"5"} : std::vector<QString>{});
        EXPECT_NE(rec->Last(1), "Parameters are wrote");
        EXPECT_TRUE(engine->Context().ReadyToSend.load());

        TearDown();
        SetUp();
    }
}

// Restoring the defaults: DF at the sensor's rate, the port at 115200, then
// the whole read-back; afterwards the sensor answers only at 115200. (The
// first answer races the switch to 115200 by design: when it is lost, DF is
// asked again at the new rate.)
TEST_F(ParameterEngineTest, DefaultsAreAcknowledgedThenReadBackAt115200) {
    struct Case {
        int protocol, level;
        const char* model;
        int baud;
    };
    // At 921600 the command is on the wire long before the line switches.
    for (const Case c : {Case{0, 1, "KT7 6.01  ", 9600}, Case{1, 4, "KT7 9.05  ", 9600},
                         Case{0, 1, "KT7 6.01  ", 921600}}) {
        SCOPED_TRACE(c.protocol);
        SCOPED_TRACE(c.baud);
        StartBus({Sensor(1, c.baud, c.model, c.level)});
        TParameterEngine::TTimings t;
        t.defaultsSettleMs = 20;
        pe->SetTimings(t);
        TDevice* d = Select(1, c.protocol);
        ASSERT_NE(d, nullptr);
        engine->SetResponseTimeout(4000);
        rec->status.clear();
        filled.clear();

        ASSERT_TRUE(Run([&] { return pe->RestoreDefaults(); }));
        EXPECT_FALSE(LastEndedByTimeout());
        EXPECT_EQ(engine->ResponseTimeoutMs(), 8000);
        EXPECT_EQ(rec->status.front(), std::make_pair(1, QString("Setting defaults...")));
        EXPECT_TRUE(rec->Shown(1, "Read..."));
        // The defaults' outcome is what the operator reads at the end.
        EXPECT_EQ(rec->Last(1), "The defaults are set");
        EXPECT_EQ(filled, std::vector<int>{1});

        const std::string df = c.protocol == 0 ? std::string("#01DF\r")
                                               : std::string({1, 0x06, 0x00, char(0xBC), 'D', 'F'});
        const std::vector<std::string> f = bus->ReceivedFrames();
        size_t n = 0;
        while (n < f.size() && f[n].substr(0, df.size()) == df) ++n;
        // Usually one or two; on a busy machine the sensor may miss a DF that
        // raced the switch, and the worker asks again until it is answered.
        EXPECT_GE(n, 1u);
        std::vector<std::string> rest(f.begin() + static_cast<long>(n), f.end());
        if (c.protocol == 0) {
            EXPECT_EQ(AsciiIds(rest, "01", 'R'), ExpectedReadIds(c.level));
        } else {
            ASSERT_EQ(rest.size(), 2u);
            EXPECT_EQ(B(rest[0], 3), 0x00);
            EXPECT_EQ(B(rest[1], 3), 0x10);
        }
        EXPECT_EQ(bus->SensorBaud(0), 115200);
        EXPECT_EQ(engine->PortSpeed(), 115200);
        EXPECT_EQ(d->ComPortSpeed, 115200);
        EXPECT_EQ(pe->Form().Cells[3], "115200 baud");

        // The old rate gets no answer any more.
        ASSERT_TRUE(engine->SetPortSpeed(c.baud));
        engine->SetResponseTimeout(200);
        ASSERT_TRUE(engine->Launch(opSwitchOn));
        ASSERT_TRUE(WaitUntil([&] { return !engine->IsOperationRunning(); }));
        EXPECT_TRUE(LastEndedByTimeout());

        TearDown();
        SetUp();
    }
}

// Defaults that are never acknowledged are asked for again until the
// doubled time-out ends the operation.
TEST_F(ParameterEngineTest, UnacknowledgedDefaultsRepeatUntilTheTimeOut) {
    StartBus({Sensor(1, 921600, "ABC 1.00  ", 0)});
    ASSERT_NE(Select(1), nullptr);
    TSimFaults silent;
    silent.silent = true;
    bus->SetFaults(1, silent);
    engine->SetResponseTimeout(150);
    ASSERT_TRUE(Run([&] { return pe->RestoreDefaults(); }));
    EXPECT_TRUE(LastEndedByTimeout());
    EXPECT_EQ(engine->ResponseTimeoutMs(), 300);
    EXPECT_GE(bus->ReceivedFrames().size(), 2u);
    for (const std::string& f : bus->ReceivedFrames()) EXPECT_EQ(f, "#01DF\r");
    EXPECT_TRUE(filled.empty());
}

// Over Modbus the acknowledgement window after the switch to 115200 is
// shorter than a slow poll of the port: the command goes out again and both
// echoes arrive in one read. Each echo is an answer of its own, so the
// defaults complete with a few commands instead of stalling until the
// incomplete-frame timer empties the buffer.
TEST_F(ParameterEngineTest, ModbusDefaultsWhoseTwoEchoesArriveTogether) {
    StartBus({Sensor(1, 115200, "KT7 9.05  ", 4)});
    TParameterEngine::TTimings t;
    t.defaultsSettleMs = 20;
    pe->SetTimings(t);
    ASSERT_NE(Select(1, 1), nullptr);
    const std::string df({1, 0x06, 0x00, char(0xBC), 'D', 'F'});
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        engine->SetPollingDelayMs(100);
        engine->SetResponseTimeout(4000);
        bus->ClearReceivedFrames();
        rec->status.clear();
        ASSERT_TRUE(Run([&] { return pe->RestoreDefaults(); }, 20000));
        EXPECT_FALSE(LastEndedByTimeout());
        EXPECT_EQ(rec->Last(1), "The defaults are set");
        int commands = 0;
        for (const std::string& f : bus->ReceivedFrames()) commands += f.substr(0, df.size()) == df;
        EXPECT_GE(commands, 1);
        EXPECT_LE(commands, 3);
    }
}

TEST_F(ParameterEngineTest, SaveToFlashSendsOneCommand) {
    StartBus({Sensor(1, 921600, "KT7 12.1  ", 6)});
    ASSERT_NE(Select(1), nullptr);
    int disabled = 0, enabled = 0;
    QObject::connect(pe.get(), &TParameterEngine::workControlsDisabled, [&] { ++disabled; });
    QObject::connect(engine.get(), &TOperationEngine::workControlsEnabled, [&] { ++enabled; });
    ASSERT_TRUE(Run([&] { return pe->SaveToFlash(); }));
    EXPECT_EQ(bus->ReceivedFrames(), std::vector<std::string>{"#01FL\r"});
    EXPECT_EQ(rec->status.front(), std::make_pair(1, QString("Parameters are being written to FLASH ...")));
    EXPECT_EQ(rec->Last(1), "Parameters have been stored in FLASH");
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(enabled, 1);
}

// Nothing is sent without a sensor, or when the values fail validation.
TEST_F(ParameterEngineTest, CommandsThatDoNotStart) {
    EXPECT_EQ(pe->ReadParameters(), TParamStart::NoSensor);
    EXPECT_EQ(pe->WriteParameters().Result, TParamStart::NoSensor);
    EXPECT_EQ(pe->RestoreDefaults(), TParamStart::NoSensor);
    EXPECT_FALSE(engine->IsOperationRunning());

    StartBus({Sensor(5, 921600, "KT7 9.05  ", 4)});
    // Registered, but the address box names no sensor (identification failed).
    engine->SetSelectedAddressText(QString());
    EXPECT_EQ(pe->ReadParameters(), TParamStart::NoSensor);
    EXPECT_FALSE(engine->IsOperationRunning());

    ASSERT_NE(Select(5), nullptr);
    ASSERT_TRUE(Read());
    bus->ClearReceivedFrames();
    pe->Form().Cells[16] = "4";
    const TWriteLaunch w = pe->WriteParameters();
    EXPECT_EQ(w.Result, TParamStart::Invalid);
    EXPECT_EQ(w.Validation.Message,
              "The number of points in the median filter must be between 1 and 49 and must be odd!");
    EXPECT_EQ(w.Validation.Index, 16);
    EXPECT_FALSE(engine->IsOperationRunning());
    EXPECT_FALSE(engine->ParameterWritePending());
    EXPECT_EQ(engine->SelectedAddressText(), "5");
    EXPECT_TRUE(boxTexts.empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(bus->ReceivedFrames().empty());
}

// Which sensor the tab shows: the read marks the selected item; Label_Hint
// follows the selection; a read that cannot start clears the mark.
TEST_F(ParameterEngineTest, ShownParametersBookkeeping) {
    StartBus({Sensor(1, 921600, "ABC 1.00  ", 0), Sensor(2, 921600, "ABC 1.00  ", 0)});
    ASSERT_NE(Select(1), nullptr);
    pe->SelectionChanged(0);
    EXPECT_EQ(hints.back(), true);
    ASSERT_TRUE(Read());
    EXPECT_EQ(engine->ResponseTimeoutMs(), pe->CalcTimeOf(ParamRead));
    EXPECT_EQ(pe->ShownParamsIndex(), 0);
    EXPECT_TRUE(pe->ParamsReadFlag(0));
    EXPECT_EQ(hints.back(), false);

    pe->SelectionChanged(1);
    EXPECT_EQ(hints.back(), true);
    pe->SelectionChanged(0);
    EXPECT_EQ(hints.back(), false);

    // Another operation runs: the read is dropped.
    ASSERT_TRUE(engine->Launch(opSwitchOn));
    int enabled = 0;
    QObject::connect(engine.get(), &TOperationEngine::workControlsEnabled, [&] { ++enabled; });
    EXPECT_EQ(pe->ReadParameters(), TParamStart::Refused);
    EXPECT_FALSE(pe->ParamsReadFlag(0));
    EXPECT_EQ(hints.back(), true);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(rec->Last(1), "");
    ASSERT_TRUE(WaitUntil([&] { return !engine->IsOperationRunning(); }));

    pe->ResetParamsReadFlags(2);
    EXPECT_FALSE(pe->ParamsReadFlag(0));
}

// The model-dependent setup of the engine sets the level and the result
// encoding, and tells the window.
TEST_F(ParameterEngineTest, ModelSetupSetsTheFirmwareLevel) {
    StartBus({Sensor(1, 921600, "KT7 2.10  ", 1), Sensor(2, 921600, "KT7 12.3  ", 6)});
    std::vector<std::pair<int, int>> applied;
    QObject::connect(pe.get(), &TParameterEngine::firmwareLevelApplied,
                     [&](int a, int level, bool) { applied.emplace_back(a, level); });
    engine->ModelSetup(1);
    EXPECT_EQ(pe->FirmwareLevel(), 1);
    EXPECT_TRUE(engine->Context().ShortStreamRecords.load());
    engine->ModelSetup(2);
    EXPECT_EQ(pe->FirmwareLevel(), 6);
    EXPECT_FALSE(engine->Context().ShortStreamRecords.load());
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{1, 1}, {2, 6}}));
}

}  // namespace
