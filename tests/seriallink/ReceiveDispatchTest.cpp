/*
 * Exercises TReceiveDispatcher without any port: bytes go straight to OnBytesReceived. The
 * dispatcher collects them in the context's RxBuffer, decodes each complete ASCII line or Modbus
 * frame, hands it to the registered TDevice its address names, and opens the ReadyToSend gate. The
 * fixture records every signal the dispatcher emits (status texts by panel, stream readings,
 * messages and results rows) and starts with the gate closed, as if a request were outstanding.
 * The incomplete-frame and error-text timers fire only while the Qt event loop runs, which the
 * tests drive through QTest::qWaitFor.
 */
#include "seriallink/ReceiveDispatch.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol/ModbusCrc.h"
#include "tests/support/WaitUntil.h"

namespace {

// The registry and dispatcher share ctx, and the dispatcher is built after the registry it looks
// sensors up in.
class Dispatch : public ::testing::Test {
protected:
    TProtocolContext ctx;
    TDeviceRegistry registry{ctx};
    TReceiveDispatcher disp{ctx, registry};
    // Status texts are stored as (panel, text) pairs. Panel 0 takes the sensor state and panel 2
    // takes errors.
    std::vector<std::pair<int, QString>> status;
    std::vector<quint16> readings;
    std::vector<quint16> lastReadings;
    std::vector<QString> messages;
    // Records one resultsRow emission; the signal's last argument is dropped.
    struct Row { int kind, address; quint16 count; double mm; };
    std::vector<Row> rows;

    void SetUp() override {
        QObject::connect(&disp, &TReceiveDispatcher::statusText,
                         [this](int p, const QString& t) { status.emplace_back(p, t); });
        QObject::connect(&disp, &TReceiveDispatcher::streamReading, [this](quint16 c) { readings.push_back(c); });
        QObject::connect(&disp, &TReceiveDispatcher::lastStreamReading,
                         [this](quint16 c) { lastReadings.push_back(c); });
        QObject::connect(&disp, &TReceiveDispatcher::message, [this](const QString& t) { messages.push_back(t); });
        QObject::connect(&disp, &TReceiveDispatcher::resultsRow,
                         [this](int k, int a, quint16 c, double mm, double) { rows.push_back({k, a, c, mm}); });
        ctx.ShortStreamRecords = false;
        // With the gate closed at the start, a test can see whether a decoded answer opened it.
        ctx.ReadyToSend = false;  // a request is outstanding
    }

    TDevice* Add(const std::string& addr) { return registry.Register(addr, 115200); }
    // One call is one delivery from the line, so a test splits bytes across calls to mimic pieces.
    void Feed(const std::string& bytes) {
        disp.OnBytesReceived(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    // Copies the buffer while holding RxLock, the lock that guards the dispatcher's buffer.
    std::string Rx() {
        std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
        return ctx.RxBuffer;
    }
    bool Shown(int panel, const QString& text) const {
        for (const auto& s : status)
            if (s.first == panel && s.second == text) return true;
        return false;
    }
    // Builds raw bytes from ints, so values above 127 and zero bytes can be written.
    static std::string Bytes(std::initializer_list<int> b) {
        std::string s;
        for (int v : b) s.push_back(static_cast<char>(v));
        return s;
    }
};

}  // namespace

// The dispatcher registers itself as the context's event receiver when constructed. The
// incomplete-frame timer defaults to 3000 ms and the error-text timer to 5000 ms.
TEST_F(Dispatch, StartsAsTheEventsReceiverWithItsTimersOff) {
    EXPECT_EQ(ctx.Events, &disp);
    EXPECT_EQ(disp.IncompleteFrameTimer()->interval(), 3000);
    EXPECT_EQ(disp.ErrorTextTimer()->interval(), 5000);
    EXPECT_FALSE(disp.IncompleteFrameTimer()->isActive());
    EXPECT_FALSE(disp.ErrorTextTimer()->isActive());
}

TEST_F(Dispatch, AsciiAnswerInPiecesIsDecodedWhenTheCarriageReturnArrives) {
    Add("05");
    disp.SetSelectedAddressText("5");
    Feed("!0");
    Feed("5ON");
    EXPECT_TRUE(status.empty());
    EXPECT_FALSE(ctx.ReadyToSend);
    // Only the carriage return completes the line. At that point it is decoded, the gate opens and
    // the buffer is emptied.
    Feed("\r");
    EXPECT_TRUE(Shown(0, "  Sensor on"));
    EXPECT_TRUE(ctx.ReadyToSend);
    EXPECT_EQ(Rx(), "");
}

TEST_F(Dispatch, AnAnswerOpensTheGateOnce) {
    // A worker waiting for the gate sends its next request the moment the
    // gate opens; a second opening for the same answer would open the gate
    // over that request, and two requests would be on the line.
    Add("05");
    disp.SetSelectedAddressText("5");
    // Events() counts the times the gate was set, so one answer adds exactly one.
    const uint64_t before = ctx.ReadyToSend.Events();
    Feed("!05ON\r");
    EXPECT_TRUE(ctx.ReadyToSend);
    EXPECT_EQ(ctx.ReadyToSend.Events(), before + 1);
}

TEST_F(Dispatch, GarbageBeforeTheStartCharacterIsSkipped) {
    Add("05");
    disp.SetSelectedAddressText("5");
    // The bytes ahead of '!' are thrown away, and the line from '!' on is decoded.
    Feed("\x13z!05OF\r");
    EXPECT_TRUE(Shown(0, "  Sensor off"));
    EXPECT_TRUE(ctx.ReadyToSend);

    // A line without any start character is dropped.
    status.clear();
    ctx.ReadyToSend = false;
    Feed("noise\r");
    EXPECT_TRUE(status.empty());
    EXPECT_FALSE(ctx.ReadyToSend);
}

TEST_F(Dispatch, AnswerFromAnUnregisteredAddressLeavesTheGateClosed) {
    Add("05");
    disp.SetSelectedAddressText("5");
    // No sensor is registered at address 07, so the answer is ignored and the gate stays shut.
    Feed("!07ON\r");
    EXPECT_TRUE(status.empty());
    EXPECT_FALSE(ctx.ReadyToSend);
}

TEST_F(Dispatch, AnswerGoesToTheSensorItsAddressNames) {
    TDevice* a = Add("0A");
    TDevice* b = Add("1E");
    // The selection is the decimal text for address 0A, but the answer names 1E and reaches that
    // sensor regardless.
    disp.SetSelectedAddressText("10");
    Feed("!1ER1E01\r");
    EXPECT_EQ(b->SinchroM, 1);
    EXPECT_EQ(a->SinchroM, 0);
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(Dispatch, EveryCompleteAnswerOfADeliveryIsDecoded) {
    // A late answer and the next one read together: the second must not wait
    // for a later delivery, or it would pass for the answer to the next request.
    TDevice* d = Add("03");
    disp.SetSelectedAddressText("3");
    // Both answers are decoded from one delivery: each sets its own field of sensor 03, and the
    // buffer ends empty.
    Feed("!03R2101\r!03R2201\r");
    EXPECT_EQ(d->exp_t_max_MB, 1);
    EXPECT_EQ(d->priority, 1);
    EXPECT_EQ(Rx(), "");
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(Dispatch, SearchRegistersAnsweringSensorsButNeverAddressZero) {
    // During a search, an answer from any address is registered with the search's baud rate, with
    // no sensor added beforehand.
    ctx.SearchActive = true;
    ctx.SearchBaudRate = 19200;
    Feed("!1AR0105\r");
    ASSERT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(registry.At(0)->AdressStr, "1A");
    EXPECT_EQ(registry.At(0)->ComPortSpeed, 19200);
    EXPECT_TRUE(ctx.ReadyToSend);

    ctx.ReadyToSend = false;
    // Address 00 is never registered, and its answer leaves the gate shut.
    Feed("!00R0100\r");
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_FALSE(ctx.ReadyToSend);

    // Another kind of line ahead of the probe answer is passed over.
    ctx.ClearRxBuffer();
    Feed("!05ON\r!2BR012B\r");
    ASSERT_EQ(registry.DeviceCount(), 2);
    EXPECT_EQ(registry.At(1)->AdressStr, "2B");

    // A short line registers nothing.
    ctx.ClearRxBuffer();
    Feed("!3C\r");
    EXPECT_EQ(registry.DeviceCount(), 2);
}

TEST_F(Dispatch, StreamOfTheSelectedSensorIsHandedOnAndTheRestWaits) {
    TDevice* dev = Add("05");
    disp.SetSelectedAddressText("5");
    // Marking the selected sensor as streaming makes the dispatcher read its lines as stream
    // records.
    dev->threadResultIsExec = true;
    // The first record is handed on both as a reading and as the last reading. The unfinished
    // second record stays in the buffer for the next delivery.
    Feed("!01000\r!0200");
    EXPECT_EQ(readings, std::vector<quint16>{1000});
    EXPECT_EQ(lastReadings, std::vector<quint16>{1000});
    EXPECT_EQ(Rx(), "!0200");
    EXPECT_TRUE(ctx.ReadyToSend);

    // The missing 0 completes 2000, and the quint16 maximum passes through unchanged.
    Feed("0\r!65535\r");
    EXPECT_EQ(readings, (std::vector<quint16>{1000, 2000, 65535}));

    // Short records: "!" + two raw bytes + "\r".
    ctx.ClearRxBuffer();
    readings.clear();
    ctx.ShortStreamRecords = true;
    // Short records carry the value high byte first: 0x03E8 is 1000 and 0xFFFE is 65534.
    Feed(Bytes({'!', 0x03, 0xE8, '\r', '!', 0xFF, 0xFE, '\r'}));
    EXPECT_EQ(readings, (std::vector<quint16>{1000, 65534}));
}

// A streaming sensor that is not the selected one (or no valid selection)
// answers with a line that is no stream record: it must be consumed once,
// not read again for ever.
TEST_F(Dispatch, LineFromAStreamingSensorThatIsNotSelectedEndsTheDelivery) {
    // "2" selects the other sensor, which is not streaming; "" and "x" are no valid selection.
    for (const char* selection : {"2", "", "x"}) {
        SCOPED_TRACE(selection);
        registry.Clear();
        TDevice* streaming = Add("01");
        Add("02");
        streaming->threadResultIsExec = true;
        disp.SetSelectedAddressText(QString::fromLatin1(selection));
        std::atomic<bool> done{false};
        // If Feed does not return within 500 × 10 ms, the watchdog aborts the process, so an
        // endless loop fails the run instead of hanging it.
        std::thread watchdog([&] {
            for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) {
                std::fprintf(stderr, "the dispatcher did not return: endless loop\n");
                std::abort();
            }
        });
        Feed("!01ON\r");
        done = true;
        watchdog.join();
        EXPECT_EQ(Rx(), "");
        // The stream goes on after it.
        Feed("!01234\r");
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.back(), 1234);
        readings.clear();
    }
}

TEST_F(Dispatch, LookUpFailureOfTheSelectionIsReportedAndRoutingGoesOn) {
    Add("05");
    // "" and "abc" do not parse, and 7 is not registered, so each one fails the look-up.
    for (const char* selected : {"", "abc", "7"}) {
        SCOPED_TRACE(selected);
        status.clear();
        ctx.ReadyToSend = false;
        disp.SetSelectedAddressText(selected);
        Feed("!05ON\r");
        // The look-up error appears in panel 2 with its clearing timer running. The answer still
        // reaches sensor 05 and opens the gate.
        EXPECT_TRUE(Shown(2, "Data receive error"));
        EXPECT_TRUE(disp.ErrorTextTimer()->isActive());
        EXPECT_TRUE(Shown(0, "  Sensor on"));
        EXPECT_TRUE(ctx.ReadyToSend);
    }
}

TEST_F(Dispatch, DecodingErrorIsShownAndTheGateStillReopens) {
    Add("05");
    disp.SetSelectedAddressText("5");
    // A non-digit in the value fails decoding. An error is shown and no results row is emitted,
    // but the gate still reopens so the next request can go.
    Feed("!05FR12x34\r");
    EXPECT_TRUE(Shown(2, "Data receive error"));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(ctx.ReadyToSend);

    // A good value gives a results row with the count and the distance.
    Feed("!05FR01234\r");
    ASSERT_EQ(rows.size(), 1u);
    // FR answers are reported as rows read from the latch, with the address as a number.
    EXPECT_EQ(rows[0].kind, static_cast<int>(TResultsRowKind::ReadFromLatch));
    EXPECT_EQ(rows[0].address, 5);
    EXPECT_EQ(rows[0].count, 1234);
}

// With a 20 ms lifetime, the error text is replaced by an empty text in panel 2, and the timer
// stops after firing.
TEST_F(Dispatch, ErrorTextClearsItselfAfterTimer3) {
    disp.SetErrorTextLifetimeMs(20);
    disp.ReceiveError("Data receive error");
    EXPECT_TRUE(Shown(2, "Data receive error"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(2, QString()); }, 2000));
    EXPECT_FALSE(disp.ErrorTextTimer()->isActive());
}

TEST_F(Dispatch, ReceiveErrorFromAWorkerThreadIsShownOnTheMainThread) {
    std::thread worker([&] { disp.ReceiveError("Data receive error"); });
    worker.join();
    // Called off the main thread, the text shows only once the event loop runs, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(2, "Data receive error"); }, 2000));
    EXPECT_TRUE(disp.ErrorTextTimer()->isActive());
}

TEST_F(Dispatch, PortFailureStaysInPanel2) {
    disp.SetErrorTextLifetimeMs(20);
    disp.ReceiveError("Data receive error");
    disp.OnPortFailure("The serial port /dev/ttyUSB0 stopped working");
    // A port failure stops the error-text timer. After 40 ms, past the 20 ms lifetime, the port's
    // text is still the last one in panel 2.
    EXPECT_FALSE(disp.ErrorTextTimer()->isActive());
    QTest::qWait(40);
    EXPECT_EQ(status.back(), std::make_pair(2, QString("The serial port /dev/ttyUSB0 stopped working")));
}

TEST_F(Dispatch, ModbusFrameInTwoPiecesIsDispatchedWhenItsCrcChecks) {
    // ProtocolMode 1 selects Modbus framing; WithModbusCrc appends the CRC to the bytes given.
    ctx.ProtocolMode = 1;
    Add("05");
    const std::string frame = WithModbusCrc(Bytes({0x05, 0x06, 0x00, 0xBC, 'O', 'N'}));
    Feed(frame.substr(0, 3));
    // A partial frame starts the incomplete-frame timer, and the CRC check has not passed yet.
    EXPECT_TRUE(disp.IncompleteFrameTimer()->isActive());
    EXPECT_FALSE(ctx.ModbusCrcOk);
    Feed(frame.substr(3));
    // Once the whole frame checks, the timer stops and the answer is decoded.
    EXPECT_FALSE(disp.IncompleteFrameTimer()->isActive());
    EXPECT_TRUE(ctx.ModbusCrcOk);
    EXPECT_TRUE(Shown(0, "  Sensor on"));
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(Dispatch, HandledModbusFrameDoesNotPrefixTheNextAnswer) {
    ctx.ProtocolMode = 1;
    TDevice* d = Add("05");
    // The dispatcher is waiting for a flags read, so the read answer is decoded into GaugeOnOff.
    ctx.MbWaitFlags = true;
    Feed(WithModbusCrc(Bytes({0x05, 0x03, 0x02, 0x00, 0x01})));
    EXPECT_EQ(d->GaugeOnOff, 1);
    // The handled frame is removed from the buffer; otherwise the next frame would be read with it
    // still in front.
    EXPECT_EQ(Rx(), "");
    ctx.ReadyToSend = false;
    Feed(WithModbusCrc(Bytes({0x05, 0x06, 0x00, 0xBC, 'O', 'N'})));
    EXPECT_TRUE(Shown(0, "  Sensor on"));
    EXPECT_TRUE(ctx.ReadyToSend);
    EXPECT_FALSE(disp.IncompleteFrameTimer()->isActive());
}

TEST_F(Dispatch, ModbusAnswerGoesToTheSensorWithThatAddressByte) {
    ctx.ProtocolMode = 1;
    TDevice* ten = Add("0A");
    TDevice* sixteen = Add("10");
    // Echo of a block write: the answering address lands in NetworkAddress.
    Feed(WithModbusCrc(Bytes({0x10, 0x10, 0x00, 0x10, 0x00, 0x01})));
    // Address byte 0x10 matches the sensor registered as "10", not the one at decimal 10 ("0A").
    EXPECT_EQ(sixteen->NetworkAddress, 0x10);
    EXPECT_EQ(ten->NetworkAddress, 0);

    // No such sensor: nothing happens.
    ctx.ClearRxBuffer();
    ctx.ReadyToSend = false;
    Feed(WithModbusCrc(Bytes({0x22, 0x06, 0x00, 0xBC, 'O', 'N'})));
    EXPECT_TRUE(status.empty());
    EXPECT_FALSE(ctx.ReadyToSend);
}

TEST_F(Dispatch, ModbusExceptionReachesTheOperator) {
    ctx.ProtocolMode = 1;
    Add("05");
    ctx.MbWaitIdent = true;
    // Function code 0x83 is 0x03 with the exception bit set. Exception code 0x02 becomes the
    // operator message and ends the identification wait.
    Feed(WithModbusCrc(Bytes({0x05, 0x83, 0x02})));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error (0x02): the register address is not available.");
    EXPECT_FALSE(ctx.MbWaitIdent);
}

TEST_F(Dispatch, ModbusCandidatesThatCannotBeAFrameKeepWaiting) {
    ctx.ProtocolMode = 1;
    Add("05");
    std::string badCrc = WithModbusCrc(Bytes({0x05, 0x06, 0x00, 0xBC, 'O', 'N'}));
    badCrc.back() = static_cast<char>(badCrc.back() ^ 0x01);
    std::string tooLong(256, '\0');
    // The cases are too short, a header only, a frame with its last CRC byte flipped, and 256 zero
    // bytes. None checks, so each stays buffered with the timer running and nothing shown.
    const std::string cases[] = {Bytes({0x05, 0x06}), Bytes({0x05, 0x06, 0x00}), badCrc, tooLong};
    for (const auto& c : cases) {
        ctx.ClearRxBuffer();
        disp.IncompleteFrameTimer()->stop();
        Feed(c);
        EXPECT_TRUE(disp.IncompleteFrameTimer()->isActive()) << c.size();
        EXPECT_EQ(Rx(), c);
        EXPECT_FALSE(ctx.ModbusCrcOk);
    }
    EXPECT_TRUE(status.empty());
}

TEST_F(Dispatch, IncompleteModbusFrameTimesOutWithReceivingError) {
    ctx.ProtocolMode = 1;
    Add("05");
    // A 30 ms time-out spares the test the default 3000 ms.
    disp.SetIncompleteFrameTimeoutMs(30);
    ctx.MbWaitAllParams = true;
    ctx.MbWaitFlags = true;
    ctx.ModbusFlagsWritePending = true;
    ctx.MbWaitPredRez = true;
    ctx.MbWaitLastResult = true;
    Feed(Bytes({0x05, 0x03, 0x20}));
    // A further piece does not restart the timer.
    QTimer* timer = disp.IncompleteFrameTimer();
    // Waits until at least 5 ms have passed, so a restart by the next piece would show as a larger
    // remaining time.
    ASSERT_TRUE(WaitUntil([&] { return timer->remainingTime() < 25; }, 2000));
    const int left = timer->remainingTime();
    Feed(Bytes({0x00}));
    EXPECT_LE(timer->remainingTime(), left);
    // At expiry the partial frame is dropped and "Data receiving error" is shown with its clearing
    // timer. The pending-answer flags set above are cleared, except MbWaitLastResult.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(2, "Data receiving error"); }, 2000));
    EXPECT_EQ(Rx(), "");
    EXPECT_FALSE(disp.IncompleteFrameTimer()->isActive());
    EXPECT_TRUE(disp.ErrorTextTimer()->isActive());
    EXPECT_FALSE(ctx.MbWaitAllParams);
    EXPECT_FALSE(ctx.MbWaitFlags);
    EXPECT_FALSE(ctx.ModbusFlagsWritePending);
    EXPECT_FALSE(ctx.MbWaitPredRez);
    EXPECT_TRUE(ctx.MbWaitLastResult);  // not one of the flags this clears
}

TEST_F(Dispatch, ModbusSearchRegistersTheAnsweringAddress) {
    ctx.ProtocolMode = 1;
    ctx.SearchActive = true;
    ctx.SearchBaudRate = 38400;
    // In a Modbus search, the first byte of a valid frame is registered as hex text, 0x3C as "3C",
    // with the search's baud rate.
    Feed(WithModbusCrc(Bytes({0x3C, 0x03, 0x02, 0x00, 0x3C})));
    ASSERT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(registry.At(0)->AdressStr, "3C");
    EXPECT_EQ(registry.At(0)->ComPortSpeed, 38400);
    EXPECT_EQ(Rx(), "");
    EXPECT_TRUE(ctx.ReadyToSend);

    ctx.ReadyToSend = false;
    // Address 0 is never registered, and its frame leaves the gate shut.
    Feed(WithModbusCrc(Bytes({0x00, 0x03, 0x02, 0x00, 0x00})));
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_FALSE(ctx.ReadyToSend);
}
