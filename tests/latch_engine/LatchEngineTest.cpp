// The latch operations against the simulated bus: "Latch all" with its
// broadcasts per baud rate and their waits, "Read all" over several rates,
// the rows each answer appends (decimal addresses, "No data"), both
// protocols, and the exports written next to the settings file.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "latch/engine/LatchEngine.h"
#include "operations/OperationEngine.h"
#include "sim/SimBus.h"
#include "tests/support/EngineRecorder.h"
#include "tests/support/SimBusSupport.h"

namespace {

struct TSent {
    long long ms;
    int baud;
    std::string bytes;
};

struct TSensorAt {
    int address;
    int baud;
};

class LatchEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override {
        TOperationEngine::TraceFramesTo({});
        latch.reset();
        rec.reset();
        engine.reset();
        if (bus) bus->Stop();
    }

    // Sensors on the bus and in the registry, in this order, each with a
    // range of 50 mm and every result `result`; the selected one is
    // sensors[selected], and the port is at its rate.
    void UseSensors(const std::vector<TSensorAt>& sensors, size_t selected, int protocol = 0, int result = 30000) {
        TSimBusConfig config;
        for (const TSensorAt& s : sensors) {
            TSimSensorConfig c;
            c.address = s.address;
            c.baud = s.baud;
            c.fixedResult = result;
            config.sensors.push_back(c);
        }
        std::string error;
        bus = StartSimBus(config, &error);
        ASSERT_TRUE(bus) << error;
        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        engine->Context().ProtocolMode = protocol;
        engine->Context().ShortStreamRecords = false;  // the simulated sensors send five digits
        rec = std::make_unique<TEngineRecorder>(*engine);
        latch = std::make_unique<TLatchEngine>(*engine);
        latch->SetClock([] { return QStringLiteral("14:03:07"); });
        for (const TSensorAt& s : sensors) {
            char text[8];
            std::snprintf(text, sizeof text, "%02X", s.address);
            TDevice* d = engine->Registry().Register(text, s.baud);
            ASSERT_TRUE(d);
            d->Range = 50;
        }
        ASSERT_TRUE(engine->SelectPort(QString::fromStdString(bus->DevicePath())));
        ASSERT_TRUE(engine->SetPortSpeed(sensors[selected].baud));
        ASSERT_TRUE(engine->ConnectPort());
        engine->SetSelectedAddressText(QString::number(sensors[selected].address));
        {
            std::lock_guard<std::mutex> g(lock);
            trace.clear();
        }
        TOperationEngine::TraceFramesTo([this](const std::string& line) {
            std::lock_guard<std::mutex> g(lock);
            trace.push_back(line);
        });
    }

    bool WaitFinished(size_t n) {
        return WaitUntil([&] { return rec->finished.size() >= n; }, 10000);
    }

    // The frames sent, with time and rate.
    std::vector<TSent> Sent() {
        static const std::regex form(R"(^ *(\d+) ms -> (\d+) (.*)$)");
        std::lock_guard<std::mutex> g(lock);
        std::vector<TSent> out;
        for (const std::string& l : trace) {
            std::smatch m;
            if (std::regex_match(l, m, form)) out.push_back({std::stoll(m[1]), std::stoi(m[2]), m[3]});
        }
        return out;
    }
    std::vector<TSent> Broadcasts() {
        std::vector<TSent> out;
        for (const TSent& s : Sent())
            if (s.bytes.rfind("#00FX", 0) == 0 || s.bytes.rfind("00 06 00 BC 46 58", 0) == 0) out.push_back(s);
        return out;
    }
    std::string Column(int row, int column) const {
        return latch->Table().Row(row).at(static_cast<size_t>(column));
    }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<TEngineRecorder> rec;
    std::unique_ptr<TLatchEngine> latch;
    std::mutex lock;
    std::vector<std::string> trace;
};

// Two rates: one broadcast at 9600, then one at 19200, each followed by the
// search delay; the sensors at both rates have latched (read back with
// "Read all"), and the port is back at the selected sensor's rate.
TEST_F(LatchEngineTest, LatchAllBroadcastsOncePerRateAscendingWithTheWait) {
    UseSensors({{3, 19200}, {1, 9600}, {4, 19200}, {2, 9600}}, 0);
    engine->Context().SearchDelay = 30;
    ASSERT_TRUE(latch->LatchAll());
    // It returns at once: the broadcasts and their waits run while the event loop goes on.
    EXPECT_TRUE(engine->IsOperationRunning());
    EXPECT_EQ(latch->Table().RowCount(), 0);
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(rec->finished[0].second, false);

    const std::vector<TSent> b = Broadcasts();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].baud, 9600);
    EXPECT_EQ(b[1].baud, 19200);
    // The wait after the first broadcast comes before the second (the trace counts whole ms).
    EXPECT_GE(b[1].ms - b[0].ms, 30 - 1);
    ASSERT_EQ(latch->Table().RowCount(), 1);
    EXPECT_EQ(Column(0, 1), "    ");
    EXPECT_EQ(Column(0, 3), "      Everything is latched");
    EXPECT_EQ(rec->Last(1), "Results are latched");
    EXPECT_EQ(engine->PortSpeed(), 19200);
    EXPECT_EQ(engine->ResponseTimeoutMs(), TOperationEngine::kStandardResponseTimeoutMs);

    // Every sensor latched: none answers "No data".
    ASSERT_TRUE(latch->ReadAll());
    ASSERT_TRUE(WaitFinished(2));
    ASSERT_EQ(latch->Table().RowCount(), 5);
    for (int r = 1; r < 5; ++r) EXPECT_EQ(Column(r, 4), "               30.000") << "row " << r;
}

// One rate: exactly one broadcast, at the rate the port is at, no rate change.
TEST_F(LatchEngineTest, LatchAllAtOneRateSendsOneBroadcast) {
    UseSensors({{1, 115200}, {2, 115200}}, 1);
    ASSERT_TRUE(latch->LatchAll());
    ASSERT_TRUE(WaitFinished(1));
    const std::vector<TSent> b = Broadcasts();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].baud, 115200);
    EXPECT_EQ(latch->Table().RowCount(), 1);
    EXPECT_EQ(engine->PortSpeed(), 115200);
}

// "Read all" over three rates, in registry order; addresses 16 and 10 in
// decimal; the port goes back to the selected sensor's rate.
TEST_F(LatchEngineTest, ReadAllOverThreeRatesReturnsToTheSelectedRate) {
    UseSensors({{16, 57600}, {10, 9600}, {5, 19200}}, 1);
    ASSERT_TRUE(latch->ReadAll());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(rec->finished[0].second, false);
    std::vector<std::pair<int, std::string>> reads;
    for (const TSent& s : Sent()) reads.emplace_back(s.baud, s.bytes);
    EXPECT_EQ(reads, (std::vector<std::pair<int, std::string>>{
                         {57600, "#10FR\\r"}, {9600, "#0AFR\\r"}, {19200, "#05FR\\r"}}));
    ASSERT_EQ(latch->Table().RowCount(), 3);
    EXPECT_EQ(Column(0, 1), "    16");
    EXPECT_EQ(Column(1, 1), "    10");
    EXPECT_EQ(Column(2, 1), "    5");
    // Nothing was latched yet: every latch holds "no data".
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Column(r, 4), "            No data");
    EXPECT_EQ(engine->PortSpeed(), 9600);
}

// A sensor that does not answer ends "Read all" by its time-out in the middle
// of the list; the port still goes back to the selected sensor's rate.
TEST_F(LatchEngineTest, ReadAllEndedByTheTimeOutReturnsToTheSelectedRate) {
    UseSensors({{5, 115200}, {6, 19200}, {7, 57600}}, 0);
    TSimFaults silent;
    silent.silent = true;
    bus->SetFaults(6, silent);
    engine->SetResponseTimeout(400);
    ASSERT_TRUE(latch->ReadAll());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_TRUE(rec->finished[0].second);
    EXPECT_EQ(latch->Table().RowCount(), 1);
    EXPECT_EQ(engine->PortSpeed(), 115200);
}

// The three operations of the selected sensor over both protocols: a row of
// each kind with the status text of the protocol.
TEST_F(LatchEngineTest, LatchReadAndLastOverBothProtocols) {
    for (int protocol : {0, 1}) {
        SCOPED_TRACE(protocol);
        UseSensors({{10, 115200}}, 0, protocol, 0xFFFF);
        ASSERT_TRUE(latch->LatchSelected());
        ASSERT_TRUE(WaitFinished(1));
        EXPECT_EQ(rec->Last(1), "The result is latched");
        ASSERT_TRUE(latch->ReadLatchSelected());
        ASSERT_TRUE(WaitFinished(2));
        EXPECT_EQ(rec->Last(1), protocol ? "The lock result was received" : "The result is read from the latch");
        ASSERT_TRUE(latch->ReadLastSelected());
        ASSERT_TRUE(WaitFinished(3));
        EXPECT_EQ(rec->Last(1), "The last result has been read");
        ASSERT_TRUE(latch->LatchAll());
        ASSERT_TRUE(WaitFinished(4));

        ASSERT_EQ(latch->Table().RowCount(), 4);
        EXPECT_EQ(Column(0, 3), "               Latched");
        EXPECT_EQ(Column(1, 4), "         Out of range");
        EXPECT_EQ(Column(2, 5), "       Out of range");
        EXPECT_EQ(Column(3, 3), "      Everything is latched");
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Column(r, 1), "    10");
        ASSERT_EQ(Broadcasts().size(), 1u);
        TearDown();
    }
}

// No answer: the time-out, and no row.
TEST_F(LatchEngineTest, AnUnansweredLatchAddsNoRow) {
    UseSensors({{1, 115200}}, 0);
    TSimFaults silent;
    silent.silent = true;
    bus->SetFaults(1, silent);
    engine->SetResponseTimeout(80);
    ASSERT_TRUE(latch->LatchSelected());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_TRUE(rec->finished[0].second);
    EXPECT_EQ(rec->timeouts, 1);
    EXPECT_EQ(latch->Table().RowCount(), 0);
}

// Without a selected sensor the buttons start nothing.
TEST_F(LatchEngineTest, ButtonsDoNothingWithoutASelectedSensor) {
    UseSensors({{1, 115200}}, 0);
    engine->SetSelectedAddressText(QString());
    EXPECT_FALSE(latch->LatchSelected());
    EXPECT_FALSE(latch->ReadAll());
    EXPECT_FALSE(latch->LatchAll());
    EXPECT_FALSE(engine->IsOperationRunning());
    EXPECT_TRUE(Sent().empty());
}

// The exports land where they are asked to, replacing the file there.
TEST_F(LatchEngineTest, ExportsWriteTheShownTable) {
    UseSensors({{1, 115200}}, 0);
    ASSERT_TRUE(latch->LatchSelected());
    ASSERT_TRUE(WaitFinished(1));
    const QString report = latch->ReportPath();
    EXPECT_EQ(report, dir.filePath("Report.txt"));
    {
        QFile old(report);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer report that must go away entirely");
    }
    ASSERT_TRUE(latch->ExportReport(report));
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(),
              "Count;Network address;Time;The result is latched;Latched result;The usual result;\r\n"
              "1;1;14:03:07;Latched;;;\r\n");
    EXPECT_TRUE(latch->ExportWorkbook(latch->WorkbookPath()));
    EXPECT_TRUE(QFile::exists(dir.filePath("Report.xlsx")));
    QString error;
    EXPECT_FALSE(latch->ExportReport(dir.filePath("missing/Report.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
