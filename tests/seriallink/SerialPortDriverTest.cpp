/*
 * Exercises the serial port driver against a pseudo-terminal pair, with the test acting as the far
 * end through the pty master. Most tests build an OpenDriver, which sets a 2 ms polling delay and
 * the slave path before Connect and attaches a Receiver that collects OnReceiveData payloads.
 * Incoming bytes go from pty.Send through the driver's polling thread to a signal handled on the
 * main thread, so tests spin the Qt event loop with QTest::qWaitFor until the bytes arrive.
 * Outgoing bytes go the other way and are read back from the master with pty.Drain.
 */
#include "seriallink/SerialPortDriver.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/TickCount.h"
#include "tests/support/PtyPair.h"
#include "tests/support/WaitUntil.h"

namespace {

// Records every delivery with the thread it ran on.
struct Receiver {
    std::string bytes;
    int deliveries = 0;
    bool allOnMainThread = true;

    void Attach(TSerialPortDriver& drv) {
        QObject::connect(&drv, &TSerialPortDriver::OnReceiveData, [this](const QByteArray& data) {
            // A delivery run on any thread other than the application's main thread clears this
            // flag, and nothing sets it back to true.
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) allOnMainThread = false;
            // Empty payloads count as failures: a polling pass that reads nothing must not emit,
            // as QuietLineRaisesNoEvent also checks.
            EXPECT_FALSE(data.isEmpty());
            bytes.append(data.constData(), static_cast<size_t>(data.size()));
            ++deliveries;
        });
    }
};

// A driver on the slave side of a fresh pty, polling quickly.
struct OpenDriver {
    PtyPair pty;
    TSerialPortDriver drv;
    Receiver rx;

    OpenDriver() {
        // Polling every 2 ms instead of the default 20 keeps the timed waits in these tests short.
        drv.SetComPortPollingDelay(2);
        drv.SetDevicePath(pty.path);
        rx.Attach(drv);
    }
    // Checking pty.Ok() first means drv.Connect is never called when the pty could not be created.
    bool Connect() { return pty.Ok() && drv.Connect(); }
};

// Returns the user plus system CPU time this process has used, in seconds, so a test can spot a
// polling thread that spins.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed separately, so the microsecond total may pass one
    // million; dividing still converts it, e.g. 700000 + 500000 µs adds 1.2 s.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(CommPortDriver, DefaultsAsConstructed) {
    TSerialPortDriver drv;
    EXPECT_FALSE(drv.Connected());
    EXPECT_EQ(drv.ComPort(), pnCOM2);
    EXPECT_EQ(drv.ComPortSpeed(), br9600);
    EXPECT_EQ(drv.ComPortDataBits(), db8BITS);
    EXPECT_EQ(drv.ComPortStopBits(), sb1BITS);
    EXPECT_EQ(drv.ComPortParity(), ptNONE);
    EXPECT_EQ(drv.ComPortHwHandshaking(), hhNONE);
    EXPECT_EQ(drv.ComPortSwHandshaking(), shNONE);
    EXPECT_EQ(drv.ComPortInBufSize(), 4096);
    EXPECT_EQ(drv.ComPortOutBufSize(), 4096);
    EXPECT_EQ(drv.ComPortPollingDelay(), 20);
    EXPECT_TRUE(drv.EnableDTROnOpen());
    EXPECT_EQ(drv.OutputTimeout(), 100);
    // Closed: nothing to write to, no free space, no lines to toggle.
    EXPECT_EQ(drv.OutFreeSpace(), -1);
    EXPECT_FALSE(drv.SendString("#01ON\r"));
    EXPECT_FALSE(drv.ToggleDTR(true));
    EXPECT_FALSE(drv.FlushBuffers(true, true));
}

TEST(CommPortDriver, BaudRateValuesMapToTheirBitRates) {
    // The value 16 lies past the last listed rate and is expected to map to 0 rather than to a bit
    // rate.
    const struct { TComPortBaudRate value; int bits; } cases[] = {
        {br110, 110},       {br9600, 9600},     {br14400, 14400},   {br19200, 19200},
        {br56000, 56000},   {br57600, 57600},   {br115200, 115200}, {br230400, 230400},
        {br460800, 460800}, {br921600, 921600}, {static_cast<TComPortBaudRate>(16), 0},
    };
    // The enum is streamed as an int so that a failure names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(BaudRateBits(c.value), c.bits) << int(c.value);
}

TEST(CommPortDriver, PortNumberNamesTheDeviceAndIsFixedWhileOpen) {
    TSerialPortDriver drv;
    // With no port name function set, port number n maps to /dev/ttyS followed by n, so 9 gives
    // /dev/ttyS9.
    drv.SetComPort(static_cast<TComPortNumber>(9));
    EXPECT_EQ(drv.DevicePath(), "/dev/ttyS9");

    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    std::vector<int> asked;
    // The function gets the port number and records it, so the test can confirm which number
    // Connect looked up; only 119 resolves to the pty.
    drv.SetPortNameFunction([&](int n) {
        asked.push_back(n);
        return n == 119 ? pty.path : std::string("/dev/quorvis-none");
    });
    drv.SetComPort(static_cast<TComPortNumber>(119));  // "COM120"
    ASSERT_TRUE(drv.Connect());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 119);

    // While the port is open, both the number and the path setters are ignored, so the open port
    // keeps 119 and the pty path.
    drv.SetComPort(pnCOM1);
    drv.SetDevicePath("/dev/quorvis-none");
    EXPECT_EQ(drv.ComPort(), static_cast<TComPortNumber>(119));
    EXPECT_EQ(drv.DevicePath(), pty.path);
    // Connect on an open driver reports success without opening again.
    EXPECT_TRUE(drv.Connect());  // already open
    drv.Disconnect();
    EXPECT_FALSE(drv.Connected());
}

TEST(CommPortDriver, PortHeldByAnotherProgramCannotBeOpened) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPortDriver first, second;
    first.SetDevicePath(pty.path);
    second.SetDevicePath(pty.path);
    // While the first driver holds the pty, the second open must fail and report the port as in
    // use, not as a generic error.
    ASSERT_TRUE(first.Connect());
    EXPECT_FALSE(second.Connect());
    EXPECT_FALSE(second.Connected());
    EXPECT_TRUE(second.LastError().InUse());
    EXPECT_EQ(second.OutFreeSpace(), -1);

    TSerialPortDriver missing;
    // A path that does not exist gives a different error text from the in-use case.
    missing.SetDevicePath("/dev/quorvis-no-such-port");
    EXPECT_FALSE(missing.Connect());
    EXPECT_NE(missing.LastError().text.find("does not exist"), std::string::npos);
}

TEST(CommPortDriver, DeliversEveryPieceOnTheMainThreadInOrder) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    // Nothing is queued right after Connect, so free space equals the whole default output buffer
    // of 4096 bytes.
    EXPECT_EQ(d.drv.OutFreeSpace(), 4096);

    // A far end that writes in many small pieces from its own thread.
    std::string sent;
    // Each frame is "!", a five-digit number and CR, seven bytes in all (e.g. "!10000\r"), so 60
    // frames make 420 bytes and each 7-byte Send carries exactly one frame.
    for (int i = 0; i < 60; ++i) sent += "!" + std::to_string(10000 + i) + "\r";
    // The first piece is delivered on its own, so however busy the machine
    // is, the rest cannot come in the same delivery.
    d.pty.Send(sent.substr(0, 7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.rx.deliveries >= 1; }, 5000));
    // The other 59 frames come from a separate thread with 300 µs gaps, so the main thread can
    // deliver while data is still arriving.
    std::thread far([&] {
        for (size_t i = 7; i < sent.size(); i += 7) {
            d.pty.Send(sent.substr(i, 7));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.rx.bytes.size() >= sent.size(); }, 5000));
    far.join();
    // Comparing the whole string checks both that every byte arrived and that the deliveries kept
    // their order.
    EXPECT_EQ(d.rx.bytes, sent);
    EXPECT_TRUE(d.rx.allOnMainThread);
    EXPECT_GT(d.rx.deliveries, 1);
}

TEST(CommPortDriver, QuietLineRaisesNoEvent) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    // At a 2 ms polling delay, 60 ms allows about thirty reads that return nothing.
    QTest::qWait(60);  // many empty polling passes
    EXPECT_EQ(d.rx.deliveries, 0);
}

TEST(CommPortDriver, WritesFromSeveralThreadsAllReachTheLine) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    const std::string frame = "#0AR01\r";
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    // Four threads each send 50 copies of the 7-byte frame at the same time, 1400 bytes in all.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (!d.drv.SendString(frame)) ++failures;
        });
    std::string far;
    uint64_t end = platform::TickCountMs() + 5000;
    // Drains every 1 ms until all 4 × 50 × 7 = 1400 bytes are in or 5 s pass, so the pty keeps
    // emptying while the writers run.
    while (far.size() < 4 * 50 * frame.size() && platform::TickCountMs() < end) {
        far += d.pty.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& w : workers) w.join();
    // One more drain after the joins picks up whatever was written after the loop stopped.
    far += d.pty.Drain();
    EXPECT_EQ(failures.load(), 0);
    // Only the byte count is compared, since writes from different threads may interleave.
    EXPECT_EQ(far.size(), 4 * 50 * frame.size());

    // SendZString stops at the first NUL, so only "FX" of the 10-byte buffer goes out, while
    // SendData sends all three bytes, including the embedded NUL.
    EXPECT_TRUE(d.drv.SendZString(std::string("FX\0ignored", 10).c_str()));
    char raw[] = {'\x01', '\x00', '\x02'};
    EXPECT_TRUE(d.drv.SendData(raw, sizeof raw));
    std::string tail;
    // Up to 500 drains, one millisecond apart, stopping once the five expected bytes are in.
    for (int i = 0; i < 500 && tail.size() < 5; ++i) {
        tail += d.pty.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(tail, std::string("FX\x01\x00\x02", 5));
}

TEST(CommPortDriver, SpeedSettersReprogramTheOpenLine) {
    OpenDriver d;
    // A speed set before Connect is applied when the port opens; after that each setter reprograms
    // the live line, which the test reads back from the pty's termios speed.
    d.drv.SetComPortSpeed(br57600);
    ASSERT_TRUE(d.Connect());
    EXPECT_EQ(d.pty.LineSpeed(), static_cast<speed_t>(B57600));
    d.drv.SetComPortSpeed(br115200);
    EXPECT_EQ(d.pty.LineSpeed(), static_cast<speed_t>(B115200));
    // ComPortSpeedSimply changes both the stored speed and the open line's speed.
    d.drv.ComPortSpeedSimply(br921600);
    EXPECT_EQ(d.drv.ComPortSpeed(), br921600);
    EXPECT_EQ(d.pty.LineSpeed(), static_cast<speed_t>(B921600));

    // Buffer sizes change only while closed.
    d.drv.SetComPortOutBufSize(100);
    d.drv.SetComPortInBufSize(100);
    EXPECT_EQ(d.drv.ComPortOutBufSize(), 4096);
    EXPECT_EQ(d.drv.ComPortInBufSize(), 4096);
    d.drv.Disconnect();
    // After Disconnect the setter takes effect, and 100 replaces 4096.
    d.drv.SetComPortOutBufSize(100);
    EXPECT_EQ(d.drv.ComPortOutBufSize(), 100);
}

TEST(CommPortDriver, SmallInputBufferSplitsReadsWithoutLosingBytes) {
    OpenDriver d;
    // With a 3-byte input buffer each read takes at most 3 bytes, so the 18-byte message needs at
    // least 18 / 3 = 6 deliveries.
    d.drv.SetComPortInBufSize(3);
    ASSERT_TRUE(d.Connect());
    const std::string sent = "!0AR0105\r!0BR0106\r";
    d.pty.Send(sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.rx.bytes.size() >= sent.size(); }, 3000));
    EXPECT_EQ(d.rx.bytes, sent);
    EXPECT_GE(d.rx.deliveries, 6);
}

TEST(CommPortDriver, PollingDelayChangeReplacesTheThreadWithoutLosingData) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    // Changing the delay from inside the handler, and from a worker thread,
    // while bytes keep arriving: nothing hangs, nothing is lost or reordered.
    int changes = 0;
    QObject::connect(&d.drv, &TSerialPortDriver::OnReceiveData, [&] {
        // The handler runs at most five times; after the increment it sets 1 + changes % 3, giving
        // delays of 2, 3, 1, 2, 3 ms.
        if (changes < 5) d.drv.SetComPortPollingDelay(static_cast<uint16_t>(1 + (++changes % 3)));
    });
    std::string sent;
    // 40 frames of 7 bytes make 280 bytes, sent as 56 slices of 5 bytes, so slices cross frame
    // boundaries.
    for (int i = 0; i < 40; ++i) sent += "!" + std::to_string(20000 + i) + "\r";
    std::atomic<bool> farDone{false};
    std::thread far([&] {
        for (size_t i = 0; i < sent.size(); i += 5) {
            d.pty.Send(sent.substr(i, 5));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        farDone = true;
    });
    std::thread worker([&] {
        // The worker sets 3 ms, then 2 ms, alternating at most ten times, and stops early once the
        // far end has finished sending.
        for (int i = 0; i < 10 && !farDone; ++i) {
            d.drv.SetComPortPollingDelay(static_cast<uint16_t>(i % 2 ? 2 : 3));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.rx.bytes.size() >= sent.size(); }, 5000));
    far.join();
    worker.join();
    EXPECT_EQ(d.rx.bytes, sent);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(d.drv.Connected());

    // The same value again changes nothing.
    const uint16_t now = d.drv.ComPortPollingDelay();
    d.drv.SetComPortPollingDelay(now);
    EXPECT_EQ(d.drv.ComPortPollingDelay(), now);
}

TEST(CommPortDriver, DisconnectFromInsideTheHandlerDoesNotHang) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    // Disconnect called from within the first delivery must return; the driver then ends up closed
    // after exactly one delivery.
    QObject::connect(&d.drv, &TSerialPortDriver::OnReceiveData, [&] { d.drv.Disconnect(); });
    d.pty.Send("!0AON\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.drv.Connected(); }, 3000));
    EXPECT_EQ(d.rx.deliveries, 1);
    // The port is free again.
    EXPECT_TRUE(d.drv.Connect());
}

TEST(CommPortDriver, DisconnectWhileADeliveryWaitsForTheMainThread) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    d.pty.Send("!0AOF\r");
    // The polling thread reads and then waits for the main thread, which is
    // busy here and disconnects instead of handling the delivery.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint64_t t0 = platform::TickCountMs();
    d.drv.Disconnect();
    // Disconnect must return within a second even though a delivery is pending.
    EXPECT_LT(platform::TickCountMs() - t0, 1000u);
    EXPECT_FALSE(d.drv.Connected());
    // What was read for the closed connection is not delivered later.
    QTest::qWait(20);
    EXPECT_EQ(d.rx.deliveries, 0);
}

TEST(CommPortDriver, VanishedDeviceIsReportedOnceAndClosed) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    QSignalSpy failure(&d.drv, &TSerialPortDriver::PortFailure);
    bool closedWhenReported = false;
    // The lambda records whether the driver was already closed when the failure signal was
    // emitted.
    QObject::connect(&d.drv, &TSerialPortDriver::PortFailure, [&] { closedWhenReported = !d.drv.Connected(); });

    d.pty.CloseMaster();  // the adapter is pulled
    EXPECT_TRUE(QTest::qWaitFor([&] { return failure.count() > 0; }, 3000));
    EXPECT_TRUE(closedWhenReported);
    EXPECT_FALSE(d.drv.Connected());
    EXPECT_EQ(d.drv.OutFreeSpace(), -1);
    // The first argument of the first emission is the message, which must name the device path and
    // contain "closed".
    const QString text = failure.at(0).at(0).toString();
    EXPECT_TRUE(text.contains(QString::fromStdString(d.pty.path))) << text.toStdString();
    EXPECT_TRUE(text.contains("closed")) << text.toStdString();

    // No second report, and nothing keeps a core busy.
    double cpu0 = CpuSeconds();
    QTest::qWait(200);
    EXPECT_EQ(failure.count(), 1);
    // Less than 0.1 s of CPU over 200 ms shows that the driver is not polling the dead descriptor
    // in a tight loop.
    EXPECT_LT(CpuSeconds() - cpu0, 0.1);
    EXPECT_EQ(d.rx.deliveries, 0);
}

namespace {

// A command written just before a rate change still reaches the far end:
// the change waits for the output instead of discarding it.
TEST(CommPortDriver, RateChangeRightAfterAWriteKeepsTheWrittenBytes) {
    OpenDriver d;
    ASSERT_TRUE(d.Connect());
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        const std::string frame = "#00FX" + std::to_string(i) + "\r";
        ASSERT_TRUE(d.drv.SendString(frame));
        sent += frame;
        // Each frame is followed at once by a rate change, alternating between 9600 and 115200, so
        // the rate changes 200 times in all.
        d.drv.SetComPortSpeed(i % 2 ? br115200 : br9600);
    }
    std::string received;
    // The drained bytes build up inside the predicate until every sent byte is in or 3000 ms pass;
    // the message gives the count on failure.
    ASSERT_TRUE(WaitUntil([&] {
        received += d.pty.Drain();
        return received.size() >= sent.size();
    }, 3000)) << received.size() << " of " << sent.size() << " bytes arrived";
    EXPECT_EQ(received, sent);
}

}  // namespace
