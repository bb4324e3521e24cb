// The operation engine against the simulated sensor bus: one operation at a
// time, the workers' requests and follow-ups, the response time-out and its
// clean-up, and termination without deadlock.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "operations/PortDiscovery.h"
#include "operations/OperationEngine.h"
#include "sim/SimBus.h"
#include "tests/support/EngineRecorder.h"
#include "tests/support/SimBusSupport.h"

namespace {

int CountFrames(const std::vector<std::string>& frames, const std::string& f) {
    return static_cast<int>(std::count(frames.begin(), frames.end(), f));
}

// A worker that only ends when told to terminate.
void HangUntilTerminated(TWorker& w) {
    while (!w.Terminated()) w.Sleep(1);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        rec = std::make_unique<TEngineRecorder>(*engine);
    }
    void TearDown() override {
        rec.reset();
        engine.reset();
        if (bus) bus->Stop();
    }

    void StartBus() {
        std::string error;
        bus = StartSimBus(DemoBusConfig(), &error);
        ASSERT_TRUE(bus) << error;
    }

    // The state a search leaves behind: sensors registered, port open at the
    // selected sensor's rate.
    void UseSensors(const std::vector<std::pair<std::string, int>>& sensors) {
        StartBus();
        for (const auto& s : sensors) engine->Registry().Register(s.first, s.second);
        ASSERT_TRUE(engine->SelectPort(QString::fromStdString(bus->DevicePath())));
        ASSERT_TRUE(engine->SetPortSpeed(sensors.front().second));
        ASSERT_TRUE(engine->ConnectPort());
        engine->SetSelectedAddressText(
            QString::number(engine->Registry().At(0)->AddressByte()));
        bus->ClearReceivedFrames();
    }

    bool WaitFinished(size_t n = 1, int ms = 5000) {
        return WaitUntil([&] { return rec->finished.size() >= n; }, ms);
    }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<TEngineRecorder> rec;
};

TEST_F(EngineTest, TwoLaunchesInARowStartOneOperation) {
    UseSensors({{"01", 115200}});
    EXPECT_TRUE(engine->Launch(opSwitchOn));
    EXPECT_FALSE(engine->Launch(opSwitchOn));
    EXPECT_TRUE(engine->IsOperationRunning());
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(CountFrames(bus->ReceivedFrames(), "#01ON\r"), 1);
    EXPECT_EQ(rec->finished.size(), 1u);
    EXPECT_FALSE(engine->IsOperationRunning());
}

TEST_F(EngineTest, SwitchOnShowsSensorOnAndEndsAfterThePause) {
    UseSensors({{"01", 115200}});
    engine->SetEndPauseMs(100);
    // 90 ms after the answer is shown, the operation is still in its pause.
    // The pause's timer starts after the answer, on the same thread, so it
    // cannot run before this probe however late both are.
    std::optional<bool> runningAfter90;
    QObject::connect(engine.get(), &TOperationEngine::statusText, [&](int p, const QString& t) {
        if (p == 0 && t == "  Sensor on")
            QTimer::singleShot(90, engine.get(), [&] { runningAfter90 = engine->IsOperationRunning(); });
    });
    engine->SwitchSensorOn();
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(rec->Shown(0, "  Sensor on"));
    ASSERT_TRUE(runningAfter90.has_value());
    EXPECT_TRUE(*runningAfter90);
    EXPECT_EQ(rec->finished[0], std::make_pair(int(opSwitchOn), false));
    EXPECT_EQ(rec->timeouts, 0);
}

TEST_F(EngineTest, ButtonsDoNothingWithoutSensors) {
    engine->SwitchSensorOn();
    engine->SwitchSensorOff();
    EXPECT_FALSE(engine->IsOperationRunning());
    EXPECT_TRUE(rec->Shown(0, ""));
}

// Sensors are registered but the address box names none (their
// identification failed): the buttons launch nothing.
TEST_F(EngineTest, ButtonsDoNothingWithAnEmptyAddressBox) {
    UseSensors({{"01", 115200}});
    engine->SetSelectedAddressText(QString());
    engine->SwitchSensorOn();
    engine->SwitchSensorOff();
    EXPECT_FALSE(engine->IsOperationRunning());
    EXPECT_TRUE(bus->ReceivedFrames().empty());
}

// The port vanishes while an operation waits for its answer: the operation
// ends at once, the operator is told about the port (not about the sensor),
// and the next operation is refused at once with the same cause.
TEST_F(EngineTest, LostPortEndsTheOperationAtOnceAndNamesThePort) {
    UseSensors({{"01", 115200}});
    TSimFaults silent;
    silent.silent = true;
    bus->SetFaults(1, silent);
    const QString path = QString::fromStdString(bus->DevicePath());
    engine->SetResponseTimeout(TOperationEngine::kStandardResponseTimeoutMs);

    engine->SwitchSensorOn();
    ASSERT_TRUE(engine->IsOperationRunning());
    ASSERT_TRUE(WaitUntil([&] { return !bus->ReceivedFrames().empty(); }, 2000));
    bus->Stop();  // the adapter is pulled
    // Well within the 4 s time-out.
    ASSERT_TRUE(WaitFinished(1, 1000));
    EXPECT_EQ(rec->finished[0], std::make_pair(int(opSwitchOn), false));
    EXPECT_EQ(rec->timeouts, 0);
    ASSERT_EQ(rec->messages.size(), 1u);
    EXPECT_TRUE(rec->messages[0].startsWith("The serial port " + path + " stopped working: "))
        << rec->messages[0].toStdString();
    EXPECT_TRUE(engine->PortLost());
    EXPECT_FALSE(engine->PortConnected());
    EXPECT_TRUE(engine->Context().ReadyToSend.load());

    // The next operation says so at once instead of waiting.
    engine->SwitchSensorOff();
    EXPECT_FALSE(engine->IsOperationRunning());
    ASSERT_EQ(rec->messages.size(), 2u);
    EXPECT_TRUE(rec->messages[1].contains(path));
    EXPECT_TRUE(rec->messages[1].contains("closed"));
    EXPECT_EQ(rec->finished.size(), 1u);
}

// Each single-request operation sends its frame to the selected sensor and
// shows what the answer means.
TEST_F(EngineTest, SingleRequestOperations) {
    struct Case {
        int code;
        std::string frame;
        int panel;
        QString text;  // empty: no text expected
    };
    const Case cases[] = {
        {opSwitchOn, "#01ON\r", 0, "  Sensor on"},
        {opSwitchOff, "#01OF\r", 0, "  Sensor off"},
        {opSaveFlash, "#01FL\r", 1, "Parameters have been stored in FLASH"},
        {opLatch, "#01FX\r", 1, "The result is latched"},
        {opReadLatch, "#01FR\r", 1, "The result is read from the latch"},
        {opReadLast, "#01LR\r", 1, "The last result has been read"},
        {opReadResultType, "#01R0E\r", -1, ""},
    };
    UseSensors({{"01", 115200}});
    engine->Context().ShortStreamRecords = false;  // sensor 1 sends five digits
    int controlsEnabled = 0;
    QObject::connect(engine.get(), &TOperationEngine::workControlsEnabled,
                     [&] { ++controlsEnabled; });
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bus->ClearReceivedFrames();
        rec->status.clear();
        ASSERT_TRUE(engine->Launch(c.code));
        ASSERT_TRUE(WaitFinished(++n));
        EXPECT_EQ(rec->finished.back(), std::make_pair(c.code, false));
        EXPECT_EQ(bus->ReceivedFrames(), std::vector<std::string>{c.frame});
        if (c.panel >= 0) {
            EXPECT_TRUE(rec->Shown(c.panel, c.text));
        }
    }
    EXPECT_EQ(controlsEnabled, 1);  // only "Save to FLASH" re-enables the controls
}

TEST_F(EngineTest, SilentSensorTimesOutAndTheGateReopens) {
    UseSensors({{"01", 115200}});
    TSimFaults silent;
    silent.silent = true;
    bus->SetFaults(1, silent);
    engine->SetResponseTimeout(150);
    TProtocolContext& ctx = engine->Context();
    ctx.MbWaitFlags = true;
    ctx.MbWaitPredRez = true;

    ASSERT_TRUE(engine->Launch(opSwitchOff));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(rec->finished[0], std::make_pair(int(opSwitchOff), true));
    EXPECT_EQ(rec->timeouts, 1);
    EXPECT_EQ(rec->resets, 1);
    EXPECT_TRUE(ctx.ReadyToSend.load());
    EXPECT_FALSE(ctx.MbWaitFlags.load());
    EXPECT_FALSE(ctx.MbWaitPredRez.load());
    EXPECT_FALSE(engine->IsOperationRunning());
    EXPECT_EQ(engine->ResponseTimeoutMs(), 150);

    // The next command goes out and is answered.
    bus->SetFaults(1, TSimFaults{});
    ASSERT_TRUE(engine->Launch(opSwitchOn));
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(rec->finished[1], std::make_pair(int(opSwitchOn), false));
    EXPECT_TRUE(rec->Shown(0, "  Sensor on"));
}

TEST_F(EngineTest, DefaultsOperationDoublesTheTimeOutEachRun) {
    // The worker outlives the configured time-out: the doubled one applies
    // to this very run.
    std::atomic<bool> outlived{false};
    engine->RegisterWorker(opDefaults, [&](TWorker& w) {
        if (w.Sleep(150)) outlived = true;  // false: told to stop before 150 ms
        HangUntilTerminated(w);
    });
    engine->SetResponseTimeout(100);
    ASSERT_TRUE(engine->Launch(opDefaults));
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(outlived.load());
    EXPECT_EQ(engine->ResponseTimeoutMs(), 200);
    EXPECT_EQ(rec->finished[0], std::make_pair(int(opDefaults), true));
    ASSERT_TRUE(engine->Launch(opDefaults));
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(engine->ResponseTimeoutMs(), 400);
}

TEST_F(EngineTest, LaunchWithoutWorkerIsRefused) {
    EXPECT_FALSE(engine->Launch(opReadParams));
    EXPECT_FALSE(engine->IsOperationRunning());
}

TEST_F(EngineTest, TimeOutStopsARunningStreamBeforeTheMessage) {
    engine->Registry().Register("01", 115200);
    engine->SetSelectedAddressText("1");
    TDevice* d = engine->Registry().At(0);
    d->threadResultIsExec = true;
    engine->Context().StreamRunning = true;
    std::vector<std::string> order;
    QObject::connect(engine.get(), &TOperationEngine::streamStoppedByTimeout,
                     [&] { order.push_back("stream"); });
    QObject::connect(engine.get(), &TOperationEngine::responseTimeoutExceeded,
                     [&] { order.push_back("message"); });
    engine->RegisterWorker(opReadParams, HangUntilTerminated);
    engine->SetResponseTimeout(30);
    ASSERT_TRUE(engine->Launch(opReadParams));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(order, (std::vector<std::string>{"stream", "message"}));
    EXPECT_FALSE(d->threadResultIsExec.load());
    EXPECT_FALSE(engine->Context().StreamRunning.load());
}

// A timed-out parameter write gives the sensor back its old address unless
// the sensor had already confirmed the new one.
TEST_F(EngineTest, TimedOutWriteRollsBackAnUnconfirmedAddress) {
    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        rec = std::make_unique<TEngineRecorder>(*engine);
        engine->Registry().Register("05", 115200);  // already carries the new address
        engine->SetSelectedAddressText("5");
        engine->BeginParameterWrite("1");
        if (confirmed) engine->ConfirmAddressChange();
        bool hint = false;
        QString restored;
        QObject::connect(engine.get(), &TOperationEngine::parametersHintVisible,
                         [&](bool v) { hint = v; });
        QObject::connect(engine.get(), &TOperationEngine::selectedAddressRestored,
                         [&](const QString& t) { restored = t; });
        engine->RegisterWorker(opWriteParams, HangUntilTerminated);
        engine->SetResponseTimeout(30);
        ASSERT_TRUE(engine->Launch(opWriteParams));
        ASSERT_TRUE(WaitFinished());
        EXPECT_TRUE(hint);
        EXPECT_FALSE(engine->ParameterWritePending());
        EXPECT_EQ(engine->Registry().At(0)->AdressStr, confirmed ? "05" : "01");
        EXPECT_EQ(restored, confirmed ? QString() : QString("1"));
        EXPECT_EQ(engine->SelectedAddressText(), confirmed ? "5" : "1");
    }
}

// A worker waiting for the main thread while the main thread is busy: the
// time-out tells it to terminate, it stops waiting and its call is dropped.
TEST_F(EngineTest, TerminatedWorkerStopsWaitingForTheMainThread) {
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    engine->RegisterWorker(opReadParams, [&](TWorker& w) {
        result = w.RunOnMain([&] { ran = true; }) ? 1 : 0;
    });
    engine->SetResponseTimeout(30);
    ASSERT_TRUE(engine->Launch(opReadParams));
    // Keep the main thread away from its event loop until the worker gave up.
    for (int i = 0; i < 2000 && result.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(result.load(), 0);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(rec->finished[0], std::make_pair(int(opReadParams), true));
    EXPECT_FALSE(ran.load());
}

TEST_F(EngineTest, DestroyingTheEngineNeverWaitsForABlockedWorker) {
    std::atomic<bool> waiting{false};
    std::atomic<int> result{-1};
    engine->RegisterWorker(opReadParams, [&](TWorker& w) {
        waiting = true;
        result = w.RunOnMain([] {}) ? 1 : 0;
    });
    // A day: destruction that waited for the time-out would never finish
    // within the test's time limit.
    engine->SetResponseTimeout(24 * 60 * 60 * 1000);
    ASSERT_TRUE(engine->Launch(opReadParams));
    for (int i = 0; i < 2000 && !waiting.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(waiting.load());
    rec.reset();
    engine.reset();  // the worker is blocked on a main-thread call right now
    EXPECT_EQ(result.load(), 0);  // its call was dropped and it has ended
}

// Operation 8 starts the stop confirmation only after the stop was answered.
TEST_F(EngineTest, StopStreamStartsTheConfirmationOnlyWhenAnswered) {
    UseSensors({{"01", 115200}});
    int confirmations = 0;
    QObject::connect(engine.get(), &TOperationEngine::streamStopSent, [&] { ++confirmations; });
    ASSERT_TRUE(engine->Launch(opStopStream));
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(rec->Shown(1, "Stream stops..."));
    EXPECT_EQ(CountFrames(bus->ReceivedFrames(), "takqxqzi#01SB\r"), 1);
    EXPECT_EQ(confirmations, 1);

    TSimFaults silent;
    silent.silent = true;
    bus->SetFaults(1, silent);
    engine->SetResponseTimeout(60);
    ASSERT_TRUE(engine->Launch(opStopStream));
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(rec->finished[1], std::make_pair(int(opStopStream), true));
    EXPECT_EQ(confirmations, 1);
}

// Operation 14 visits every sensor at its own rate, in registry order, then
// returns to the selected one.
TEST_F(EngineTest, ReadAllLatchedVisitsEverySensorAtItsRate) {
    UseSensors({{"01", 115200}, {"03", 921600}});
    std::vector<int> setups;
    QObject::connect(engine.get(), &TOperationEngine::modelSetup,
                     [&](int a) { setups.push_back(a); });
    ASSERT_TRUE(engine->Launch(opReadAllLatched));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(rec->finished[0], std::make_pair(int(opReadAllLatched), false));
    EXPECT_EQ(bus->ReceivedFrames(), (std::vector<std::string>{"#01FR\r", "#03FR\r"}));
    EXPECT_EQ(setups, (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(engine->PortSpeed(), 115200);
}

}  // namespace
