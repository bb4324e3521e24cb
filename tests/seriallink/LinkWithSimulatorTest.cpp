// The driver and the receive dispatcher against the simulated sensor bus
// over its pseudo-terminal: bytes really cross a tty, pieces arrive as the
// line delivers them, and the answers end up decoded in the TDevice.

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/TickCount.h"
#include "seriallink/SerialPortDriver.h"
#include "seriallink/ReceiveDispatch.h"
#include "sim/SimBus.h"

namespace {

TSimBusConfig OneSensor(const TSimFaults& faults = {}) {
    TSimSensorConfig s;
    s.address = 5;
    s.baud = 115200;
    s.model = "KT7 12.1  ";
    s.lower = 80;
    s.range = 50;
    s.serial = 1207001;
    s.faults = faults;
    TSimBusConfig bus;
    bus.sensors.push_back(s);
    return bus;
}

// The program's side of one serial line to the simulator.
struct Link {
    TSimBus sim;
    TProtocolContext ctx;
    TDeviceRegistry registry{ctx};
    TSerialPortDriver driver;
    TReceiveDispatcher disp{ctx, registry};
    TDevice* dev = nullptr;
    std::vector<std::pair<int, QString>> status;
    std::vector<quint16> readings;
    std::string raw;  // every byte the driver delivered
    int deliveries = 0;

    explicit Link(TSimBusConfig config) : sim(std::move(config)) {
        QObject::connect(&driver, &TSerialPortDriver::OnReceiveData, [this](const QByteArray& d) {
            raw.append(d.constData(), static_cast<size_t>(d.size()));
            ++deliveries;
        });
        disp.Attach(driver);
        QObject::connect(&disp, &TReceiveDispatcher::statusText,
                         [this](int p, const QString& t) { status.emplace_back(p, t); });
        QObject::connect(&disp, &TReceiveDispatcher::streamReading, [this](quint16 c) { readings.push_back(c); });
        ctx.Port = &driver;
        ctx.SleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        disp.SetIncompleteFrameTimeoutMs(100);
    }

    // Starts the bus and opens its port at the sensor's rate; the sensor at
    // address 5 is registered and selected.
    ::testing::AssertionResult Open() {
        std::string error;
        if (!sim.Start(&error)) return ::testing::AssertionFailure() << "simulator: " << error;
        driver.SetDevicePath(sim.DevicePath());
        driver.SetComPortPollingDelay(1);
        driver.SetComPortSpeed(br115200);
        if (!driver.Connect()) return ::testing::AssertionFailure() << driver.LastError().text;
        dev = registry.Register("05", 115200);
        disp.SetSelectedAddressText("5");
        return ::testing::AssertionSuccess();
    }

    // One request as an operation worker makes it, on a thread of its own:
    // send through the gate, then wait until the answer has been handled.
    // The main thread meanwhile runs the deliveries.
    bool Exchange(const std::function<bool()>& send, int timeoutMs = 3000) {
        std::atomic<bool> answered{false}, done{false};
        std::thread worker([&] {
            const uint64_t end = platform::TickCountMs() + static_cast<uint64_t>(timeoutMs);
            while (!send() && platform::TickCountMs() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (!dev->GateOpen() && platform::TickCountMs() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            answered = dev->GateOpen();
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done.load(); }, timeoutMs + 1000);
        worker.join();
        return answered;
    }

    bool Shown(int panel, const QString& text) const {
        for (const auto& s : status)
            if (s.first == panel && s.second == text) return true;
        return false;
    }
    std::string Rx() {
        std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
        return ctx.RxBuffer;
    }
};

// Stream records as they crossed the line: "!" + value + "\r" each.
std::vector<quint16> RecordsOnTheLine(const std::string& raw, bool shortRecords) {
    std::vector<quint16> out;
    const size_t len = shortRecords ? 4 : 7;
    for (size_t pos = 0; pos + len <= raw.size() && raw[pos] == '!' && raw[pos + len - 1] == '\r'; pos += len) {
        if (shortRecords)
            out.push_back(static_cast<quint16>(static_cast<uint8_t>(raw[pos + 1]) * 256 + static_cast<uint8_t>(raw[pos + 2])));
        else
            out.push_back(static_cast<quint16>(std::stoi(raw.substr(pos + 1, 5))));
    }
    return out;
}

}  // namespace

TEST(LinkWithSimulator, OnAnswerArrivingByteByByteShowsSensorOn) {
    TSimFaults faults;
    faults.byteByByte = true;
    Link link(OneSensor(faults));
    ASSERT_TRUE(link.Open());
    link.ctx.ClearRxBuffer();
    ASSERT_TRUE(link.Exchange([&] { return link.dev->SwitchOn(); }));
    EXPECT_TRUE(link.Shown(0, "  Sensor on"));
    EXPECT_GE(link.deliveries, 2);  // it really came in pieces
    EXPECT_EQ(link.raw, "!05ON\r");
}

TEST(LinkWithSimulator, ModbusIdentificationFillsTheDevice) {
    Link link(OneSensor());
    ASSERT_TRUE(link.Open());
    link.ctx.ProtocolMode = 1;
    link.ctx.ClearRxBuffer();
    ASSERT_TRUE(link.Exchange([&] { return link.dev->ReadIdent(); }));
    EXPECT_EQ(link.dev->Model, "KT7 12.1  ");
    EXPECT_DOUBLE_EQ(link.dev->ShortBound, 80.0);
    EXPECT_DOUBLE_EQ(link.dev->Range, 50.0);
    EXPECT_EQ(link.dev->SerialNumber, 1207001);
    EXPECT_FALSE(link.ctx.MbWaitIdent);
}

TEST(LinkWithSimulator, AnswerFromTheWrongAddressLeavesTheGateClosed) {
    TSimFaults faults;
    faults.wrongAddress = 7;
    Link link(OneSensor(faults));
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.dev->SwitchOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.raw.size() >= 6; }, 3000));
    QTest::qWait(20);
    EXPECT_EQ(link.raw, "!07ON\r");
    EXPECT_FALSE(link.ctx.ReadyToSend);
    EXPECT_FALSE(link.Shown(0, "  Sensor on"));
}

TEST(LinkWithSimulator, ModbusFrameThatNeverChecksGivesReceivingError) {
    TSimFaults faults;
    faults.corruptCrc = true;
    Link link(OneSensor(faults));
    ASSERT_TRUE(link.Open());
    link.ctx.ProtocolMode = 1;
    link.ctx.ClearRxBuffer();
    link.ctx.MbWaitFlags = true;
    ASSERT_TRUE(link.dev->SwitchOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Shown(2, "Data receiving error"); }, 3000));
    EXPECT_FALSE(link.raw.empty());
    EXPECT_EQ(link.Rx(), "");
    EXPECT_FALSE(link.ctx.MbWaitFlags);
    EXPECT_FALSE(link.ctx.ReadyToSend);  // the supervisor's time-out reopens it
    EXPECT_FALSE(link.Shown(0, "  Sensor on"));
}

TEST(LinkWithSimulator, StreamRecordsReachTheHandOffInOrder) {
    for (bool shortRecords : {false, true}) {
        SCOPED_TRACE(shortRecords ? "two raw bytes" : "five digits");
        TSimBusConfig config = OneSensor();
        config.sensors[0].shortResults = shortRecords;
        // A short record whose value holds the terminator byte can be cut by
        // a delivery boundary; a fixed value keeps this test exact.
        if (shortRecords) config.sensors[0].fixedResult = 0x1234;
        config.streamIntervalMs = 2;
        Link link(config);
        ASSERT_TRUE(link.Open());
        link.ctx.ShortStreamRecords = shortRecords;
        link.ctx.ClearRxBuffer();
        ASSERT_TRUE(link.dev->StartThreadResult());
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.readings.size() >= 40; }, 5000));
        link.driver.Disconnect();

        const std::vector<quint16> line = RecordsOnTheLine(link.raw, shortRecords);
        ASSERT_GE(line.size(), link.readings.size());
        EXPECT_TRUE(std::equal(link.readings.begin(), link.readings.end(), line.begin()));
        if (shortRecords) {
            EXPECT_EQ(link.readings.front(), 0x1234);
        }
        EXPECT_FALSE(link.Shown(2, "Data receive error"));
    }
}

TEST(LinkWithSimulator, SimulatorVanishingReachesTheOperatorWithoutAHang) {
    Link link(OneSensor());
    ASSERT_TRUE(link.Open());
    const QString path = QString::fromStdString(link.sim.DevicePath());
    link.sim.Stop();  // the adapter is pulled
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.driver.Connected(); }, 3000));
    bool reported = false;
    for (const auto& s : link.status)
        if (s.first == 2 && s.second.contains(path)) reported = true;
    EXPECT_TRUE(reported);
    // Sending now fails quietly; the gate logic is left to the supervisor.
    EXPECT_FALSE(link.driver.SendString("#05ON\r"));
}
