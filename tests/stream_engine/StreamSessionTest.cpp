// The stream session against the simulated sensor: start, every reading in
// order in both encodings, stop with the quiet-window confirmation, a stop
// repeated while the sensor keeps streaming, the time-out path, the Modbus
// and export refusals, the export file and the saved recording.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

#include "operations/OperationEngine.h"
#include "recordings/RecordingStore.h"
#include "sim/SimBus.h"
#include "stream/engine/StreamSession.h"
#include "tests/support/EngineRecorder.h"
#include "tests/support/SimBusSupport.h"
#include "tests/support/WaitUntil.h"
#include "text/NumberText.h"

namespace {

// The name becomes the test-name suffix; shortRecords picks the two-byte records over the
// five-digit ones.
struct Encoding {
    const char* name;
    bool shortRecords;
};

class StreamSessionTest : public ::testing::TestWithParam<Encoding> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Each object refers to the one made before it, so they go in reverse order: session,
    // recorder, engine, and the bus is stopped last.
    void TearDown() override {
        session.reset();
        rec.reset();
        engine.reset();
        if (bus) bus->Stop();
    }

    // One sensor at 115200 bit/s streaming the known sequence back to back.
    void StartStreamingSensor(bool shortRecords, TSimFaults faults = {}) {
        TSimBusConfig config = OneSensorBus();
        // Interval 0 streams back to back, and the Sequence pattern sends the codes of
        // SimStreamSequenceCode in order, which lets Expected rebuild exactly what was sent.
        config.streamIntervalMs = 0;
        config.streamPattern = TSimStreamPattern::Sequence;
        config.sensors[0].shortResults = shortRecords;
        config.sensors[0].faults = faults;
        std::string error;
        bus = StartSimBus(config, &error);
        ASSERT_TRUE(bus) << error;

        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        rec = std::make_unique<TEngineRecorder>(*engine);
        // The engine is told to expect the same record encoding the simulated sensor sends.
        engine->Context().ShortStreamRecords = shortRecords;
        TDevice* d = engine->Registry().Register("01", 115200);
        // Range 50 scales codes to millimetres; the reference-from-sensor test relies on the 30
        // mm, and the saved recording must carry serial number 4711.
        d->ShortBound = 30;
        d->Range = 50;
        d->SerialNumber = 4711;
        ASSERT_TRUE(engine->OpenPort(QString::fromStdString(bus->DevicePath())));
        ASSERT_TRUE(engine->SetPortSpeed(115200));
        // Address text "1" selects the sensor registered as "01".
        engine->SetSelectedAddressText("1");

        session = std::make_unique<TStreamSession>(*engine);
        session->SetExportFolder(dir.path());
        QObject::connect(session.get(), &TStreamSession::stopped, [this](bool ok) { stops.push_back(ok); });
        QObject::connect(session.get(), &TStreamSession::message, [this](const QString& t) { messages.push_back(t); });
        QObject::connect(session.get(), &TStreamSession::displayRefresh, [this] { ++refreshes; });
        // The sink sees every raw code in arrival order, gaps included.
        session->SetReadingSink([this](uint16_t code, const TStreamStep&) { codes.push_back(code); });
    }

    std::vector<uint16_t> Expected(size_t n) const {
        std::vector<uint16_t> v;
        for (size_t k = 0; k < n; ++k) v.push_back(SimStreamSequenceCode(k));
        return v;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<TEngineRecorder> rec;
    std::unique_ptr<TStreamSession> session;
    std::vector<uint16_t> codes;
    std::vector<bool> stops;
    std::vector<QString> messages;
    int refreshes = 0;
};

TEST_P(StreamSessionTest, EveryReadingArrivesInOrderAndTheStopIsConfirmed) {
    StartStreamingSensor(GetParam().shortRecords);
    ASSERT_EQ(session->Start(), TStreamStart::Started);
    ASSERT_TRUE(WaitUntil([&] { return codes.size() >= 2000; }));
    EXPECT_EQ(session->Phase(), TStreamPhase::Running);
    EXPECT_TRUE(engine->Context().StreamRunning.load());
    EXPECT_TRUE(rec->Shown(1, "Stream is running"));
    session->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !stops.empty(); }));
    EXPECT_TRUE(stops.front());
    // A sensor that obeys the stop needs only one attempt.
    EXPECT_EQ(session->StopAttempts(), 1);
    EXPECT_EQ(session->Phase(), TStreamPhase::Idle);
    EXPECT_FALSE(engine->Context().StreamRunning.load());

    // Nothing lost, doubled or changed: codes with a 0x0D byte included.
    EXPECT_EQ(codes, Expected(codes.size()));
    // The recording starts at the first valid reading; every later one, gap or not, is a point.
    EXPECT_EQ(session->Store()->PointCount(), codes.size() - 3);
    // The first three sequence codes are not valid readings, so the converter and the store each
    // hold three points fewer than there are codes, and the first value is code 3 scaled to the 50
    // mm range.
    EXPECT_EQ(session->Converter().PointCount(), int64_t(codes.size() - 3));
    EXPECT_DOUBLE_EQ(session->Converter().FirstValue(), SimStreamSequenceCode(3) * 50.0 / 50000.0);
    // The window was refreshed at display rate, not once per reading.
    EXPECT_GT(refreshes, 0);
    // At most one refresh for every ten readings.
    EXPECT_LT(refreshes, static_cast<int>(codes.size()) / 10);

    const auto frames = bus->ReceivedFrames();
    EXPECT_NE(std::find(frames.begin(), frames.end(), "#01ST\r"), frames.end());
    // The stop is matched as a substring of a received frame, not as a whole frame.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const std::string& f) { return f.find("#01SB\r") != std::string::npos; }));
}

TEST_P(StreamSessionTest, ExportWritesEveryReadingOfTheRunByteForByte) {
    StartStreamingSensor(GetParam().shortRecords);
    // Interval text "1" writes every reading; export must be enabled successfully before the
    // start.
    session->SetExportIntervalText("1");
    ASSERT_TRUE(session->SetExportEnabled(true));
    ASSERT_EQ(session->Start(), TStreamStart::Started);
    ASSERT_TRUE(WaitUntil([&] { return codes.size() >= 1500; }));
    session->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !stops.empty(); }));
    // Panel 3 reports the export, starting with its opening text and ending with its completion
    // text.
    EXPECT_TRUE(rec->Shown(3, "Writing a stream to a file \"Thread.txt\""));
    EXPECT_EQ(rec->Last(3), "Writing stream to file completed");

    std::string expected;
    for (uint16_t c : codes) {
        // The two codes 0xFFFF and 0xFFFE become NaN; every other code is scaled as the converter
        // does and printed with ResultTextForRange, and the file must match byte for byte.
        if (c == 0xFFFF || c == 0xFFFE) expected += "NaN\r";
        else expected += ResultTextForRange(50, c * 50.0 / 50000.0, '.') + "\r";
    }
    QFile f(QDir(dir.path()).filePath("Thread.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), expected);
}

TEST_P(StreamSessionTest, SavedRecordingReadsBackEqual) {
    StartStreamingSensor(GetParam().shortRecords);
    // With the reference from the sensor, the saved points carry the 30 mm offset and its flags,
    // so the reread has more to compare.
    session->SetReferenceChoice(TReferenceChoice::FromSensor, 0);
    ASSERT_EQ(session->Start(), TStreamStart::Started);
    ASSERT_TRUE(WaitUntil([&] { return codes.size() >= 300; }));
    session->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !stops.empty(); }));
    const QString data = QDir(dir.path()).filePath("Data");
    const TRecordingSaveResult saved = session->SaveRecording(data.toStdString());
    ASSERT_TRUE(saved.Ok) << saved.Error;

    TRecordingStore back;
    // A fresh store reads the saved file back for a point-by-point comparison.
    ASSERT_EQ(back.ReadFromFileWithArray(saved.Path), kReadComplete);
    const TSensorRecording* a = session->Store()->CurrentSensor();
    const TSensorRecording* b = back.CurrentSensor();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->Points.size(), a->Points.size());
    EXPECT_EQ(back.GetCurrentSN(), 4711);
    EXPECT_EQ(back.GetCurrentDiap(), 50);
    for (size_t i = 0; i < a->Points.size() && i < b->Points.size(); ++i) {
        const bool gap = std::isnan(a->Points[i].Value);
        // Gaps are compared with isnan since NaN never equals itself; other values must be exactly
        // equal, not merely close.
        ASSERT_EQ(std::isnan(b->Points[i].Value), gap) << i;
        if (!gap) {
            ASSERT_EQ(b->Points[i].Value, a->Points[i].Value) << i;
        }
        ASSERT_EQ(back.GetColor(i), session->Store()->GetColor(i)) << i;
        ASSERT_EQ(back.GetFlags(i), session->Store()->GetFlags(i)) << i;
    }
    // Reference from the sensor: 30 mm added to every reading.
    EXPECT_DOUBLE_EQ(a->Points[0].Value, SimStreamSequenceCode(3) * 50.0 / 50000.0 + 30);
}

// Every test in the suite runs twice, once for each encoding, named FiveDigits and TwoBytes by the
// lambda.
INSTANTIATE_TEST_SUITE_P(Encodings, StreamSessionTest,
                         ::testing::Values(Encoding{"FiveDigits", false}, Encoding{"TwoBytes", true}),
                         [](const ::testing::TestParamInfo<Encoding>& i) { return std::string(i.param.name); });

// These tests never call GetParam, so they can use the parameterised fixture through TEST_F and
// pass the encoding themselves.
class StreamSessionPathsTest : public StreamSessionTest {};

TEST_F(StreamSessionPathsTest, StopIsSentAgainWhileTheSensorKeepsStreaming) {
    TSimFaults faults;
    // The simulated sensor keeps streaming after a stop, so the session has to send the stop
    // again.
    faults.streamAfterStop = true;
    StartStreamingSensor(false, faults);
    ASSERT_EQ(session->Start(), TStreamStart::Started);
    ASSERT_TRUE(WaitUntil([&] { return codes.size() >= 50; }));
    const size_t atStop = codes.size();
    session->Stop();
    // The long message records the session and engine state if the wait runs out.
    ASSERT_TRUE(WaitUntil([&] { return session->StopAttempts() >= 3; }))
        << "attempts " << session->StopAttempts() << " phase " << int(session->Phase()) << " stops " << stops.size()
        << " running " << engine->IsOperationRunning() << " codes " << codes.size() << " at stop " << atStop
        << " status " << rec->Last(2).toStdString() << " exec " << session->Streaming();
    // No stopped signal is sent while the sensor still streams, and the session stays Stopping.
    EXPECT_TRUE(stops.empty());
    EXPECT_EQ(session->Phase(), TStreamPhase::Stopping);
    // With faults cleared on sensor 1, the next resent stop is obeyed and the stop is reported as
    // successful.
    bus->SetFaults(1, TSimFaults{});  // the next stop is obeyed
    ASSERT_TRUE(WaitUntil([&] { return !stops.empty(); }));
    EXPECT_TRUE(stops.front());
    EXPECT_GE(session->StopAttempts(), 3);
}

TEST_F(StreamSessionPathsTest, AStopThatIsNeverAnsweredEndsByTheTimeOutPath) {
    TSimFaults faults;
    faults.silent = true;
    StartStreamingSensor(false, faults);
    // A 200 ms response time-out keeps the time-out path short.
    engine->SetResponseTimeout(200);
    ASSERT_EQ(session->Start(), TStreamStart::Started);
    // Waits until the stream is marked running and the start operation has finished.
    ASSERT_TRUE(WaitUntil([&] { return engine->Context().StreamRunning.load() && !engine->IsOperationRunning(); }));
    EXPECT_TRUE(WaitUntil([&] { return rec->Shown(2, "Waiting for a readings"); }));
    session->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !stops.empty(); }));
    // The unanswered stop is reported as false, counted as one time-out, and leaves the session
    // idle with the running flag cleared.
    EXPECT_FALSE(stops.front());
    EXPECT_EQ(rec->timeouts, 1);
    EXPECT_FALSE(engine->Context().StreamRunning.load());
    EXPECT_FALSE(session->Streaming());
    EXPECT_EQ(session->Phase(), TStreamPhase::Idle);
}

TEST_F(StreamSessionPathsTest, RefusalsSendNothing) {
    StartStreamingSensor(false);
    // Frames from setup are cleared so that any frame sent by a refusal would show.
    bus->ClearReceivedFrames();

    // Protocol mode 1 refuses both Start and Stop, each with the Modbus message.
    engine->Context().ProtocolMode = 1;
    EXPECT_EQ(session->Start(), TStreamStart::ModbusRefused);
    EXPECT_FALSE(session->Stop());
    engine->Context().ProtocolMode = 0;

    session->SetExportEnabled(true);
    // "-3" is a wrong interval and "" a missing one; each refusal has its own message.
    session->SetExportIntervalText("-3");
    EXPECT_EQ(session->Start(), TStreamStart::ExportRefused);
    session->SetExportIntervalText("");
    EXPECT_EQ(session->Start(), TStreamStart::ExportRefused);

    // Exactly four messages: two for Modbus, then the wrong interval, then the missing one.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Invalid command for Modbus protocol!");
    EXPECT_EQ(messages[1], "Invalid command for Modbus protocol!");
    EXPECT_TRUE(messages[2].startsWith("The starting is impossible!\rSet the correct interval"));
    EXPECT_TRUE(messages[3].startsWith("The starting is impossible!\rSet the file recording interval"));
    EXPECT_EQ(session->Phase(), TStreamPhase::Idle);
    // Give a wrongly sent frame the time to arrive before looking.
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(bus->ReceivedFrames().empty());
}

}  // namespace
