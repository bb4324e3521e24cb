#pragma once
// The operation engine. One engine object per program owns the protocol
// context, the registry of found sensors, the serial driver and the receive
// dispatcher, and runs every sensor exchange a user action starts as one
// supervised operation: a supervisor thread (TOperationSupervisor) gives one worker
// thread the response time-out, then asks it to terminate. The end of each
// operation is handled on the main thread (OnOperationEnded), which does
// the engine-side steps itself and reports every window-side step as a signal.
// QtCore only: the engine never touches a widget.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "protocol/ProtocolContext.h"

class TMainThreadQueue;
class TSerialPortDriver;
class TReceiveDispatcher;
class TOperationEngine;

// The user's locale decimal separator ("." when it is not one plain
// character). The engine starts with it; front ends format with it too.
char SystemDecimalSeparator();

// Operation codes.
enum TOperationCode : int {
    opSwitchOn = 1,        // "Turn on the sensor"
    opSwitchOff = 2,       // "Turn off the sensor"
    opReadParams = 3,      // read all parameters
    opWriteParams = 4,     // write all parameters
    opDefaults = 5,        // restore defaults and read back (time-out doubled)
    opSaveFlash = 6,       // "Save to FLASH"
    opStartStream = 7,     // start the results stream
    opStopStream = 8,      // stop the results stream
    opLatch = 9,           // latch the result
    opReadLatch = 10,      // read the latched result
    opReadLast = 11,       // read the last result
    opSearchPass = 12,     // one search pass at one baud rate
    opIdentify = 13,       // identify every found sensor
    opReadAllLatched = 14, // read the latched result of every found sensor
    opReadResultType = 15, // read the preliminary-result type of the selected sensor
};

// Texts the engine shows.
inline constexpr const char* kResponseTimeoutText = "Sensor response interval exceeded";
inline constexpr const char* kFlashSavedText = "Parameters have been stored in FLASH";
inline constexpr const char* kStreamStopsText = "Stream stops...";

// What status panel 1 says while an operation of this code runs, for the
// codes the operator starts whose own steps say nothing while they wait;
// nullptr for the others (and for the read of the result type that a change
// of tab or sensor makes by itself).
const char* RunningOperationText(int code);

// Auto-reset event: Set() wakes one waiter and is consumed by it.
class TAutoResetEvent {
public:
    void Set();
    // True when the event was (or becomes) set within ms; false on time-out
    // or when the stop token is triggered.
    bool WaitFor(int ms, std::stop_token stop = {});

private:
    std::mutex m_;
    std::condition_variable_any cv_;
    bool signalled_ = false;
};

// What a worker function gets: its terminate request and the helpers of the
// common request pattern. Every wait here wakes on a terminate request, so a
// worker told to terminate never keeps the main thread or the engine waiting.
class TWorker {
public:
    TWorker(TOperationEngine& engine, int code, std::stop_token stop);

    TOperationEngine& Engine() const { return engine_; }
    TProtocolContext& Ctx() const;
    int Code() const { return code_; }
    std::stop_token StopToken() const { return stop_; }
    // The worker has been told to terminate.
    bool Terminated() const { return stop_.stop_requested(); }

    // Pause about ms; returns early (false) when told to terminate.
    bool Sleep(int ms) const;
    // Runs fn on the main thread and waits until it has run. When the worker
    // is told to terminate before the main thread has started fn, fn is
    // dropped and false is returned; once started, fn always completes.
    bool RunOnMain(std::function<void()> fn) const;
    // The selected sensor, looked up anew (FindByAddressText on the selected
    // address text); nullptr when there is none.
    TDevice* SelectedDevice() const;

    // One request: call send until it returns true (the gate took the frame),
    // then sleep until the gate is open again. A refused send is tried again
    // when the gate opens. False when told to terminate on the way.
    bool Request(const std::function<bool()>& send) const;
    bool Request(TDevice& device, bool (TDevice::*command)()) const;
    // Only the send half of Request (operation 7 waits for no answer).
    bool SendUntilAccepted(const std::function<bool()>& send) const;
    // Only the wait half: sleep until the gate is open. False when told to
    // terminate while it is still closed.
    bool WaitReadEnd() const;

    // A send refused with the gate open (nothing to send to) is tried again
    // after this long at the latest.
    static constexpr int kRefusedRetryMs = 20;

private:
    TOperationEngine& engine_;
    int code_;
    std::stop_token stop_;
};

// The body of the worker of one operation code.
using TWorkerFunction = std::function<void(TWorker&)>;

// Supervisor of one operation: starts the worker of Code, waits for its end
// at most the response time-out (code 5 doubles that first), and on
// time-out tells the worker to terminate (TimedOut := true, except for a
// search pass, code 12, whose time-out counts as finished). It does not wait
// for a terminated worker; the engine keeps it until it has stopped.
class TOperationSupervisor {
public:
    TOperationSupervisor(TOperationEngine& engine, int code);
    // Tells both threads to stop and joins them (both only wait in ways that
    // wake on the stop request).
    ~TOperationSupervisor();
    TOperationSupervisor(const TOperationSupervisor&) = delete;
    TOperationSupervisor& operator=(const TOperationSupervisor&) = delete;

    uint8_t Counter = 0;                   // operations 1 run by this supervisor
    TAutoResetEvent WorkerEnded;                // set when the worker ends
    const uint8_t Code;                  // operation code
    std::atomic<bool> TimedOut{false};  // ended by time-out
    std::atomic<bool> PortLost{false};  // ended because the port stopped working

    // The port stopped working: end the wait at once and tell the worker to
    // terminate (no time-out).
    void EndForLostPort();

    void Start();
    // The worker thread has returned (it can be joined at once).
    bool WorkerFinished() const { return workerFinished_.load(); }
    // Joins the supervisor thread (it has posted its end notification).
    void JoinSupervisor();

private:
    void Execute(std::stop_token stop);
    void OnWorkerEnded();

    TOperationEngine& engine_;
    std::atomic<bool> workerFinished_{false};
    // OnOperationEnded has run for this supervisor. Main thread only.
    bool endHandled_ = false;
    friend class TOperationEngine;
    std::jthread worker_;  // the worker; written only by the supervisor thread
    std::jthread thread_;       // the supervisor
};

class TOperationEngine : public QObject {
    Q_OBJECT
public:
    // dataFolder: the program's folder of data (settings, exports).
    explicit TOperationEngine(const QString& dataFolder, QObject* parent = nullptr);
    ~TOperationEngine() override;

    // --- Owned parts ---
    TProtocolContext& Context() { return ctx_; }
    TDeviceRegistry& Registry() { return *registry_; }
    const QString& DataFolder() const { return dataFolder_; }

    // --- The serial port (the driver and the dispatcher are private parts) ---
    // Closes the port when it is open and selects another: a "COM" + n name
    // (see ChoiceCOM) or a device path. False for an empty name; throws
    // TConversionError for a "COM" name outside COM1..COM256 (IsComNameInRange).
    bool SelectPort(const QString& port);
    // Opens the selected port (true at once when it is open already) and
    // starts polling it. On failure PortOpenProblem tells the operator why.
    bool ConnectPort();
    // SelectPort, then ConnectPort: false for an empty or bad name too.
    bool OpenPort(const QString& port);
    // Stops polling and closes the port (safe when it is closed).
    void ClosePort();
    bool PortConnected() const;
    // The device path the port opens (or has open).
    QString PortPath() const;
    // Why the last ConnectPort failed, for the operator; names the fix when
    // permission is missing.
    QString PortOpenProblem() const;
    // The open port stopped working (device removed, line hung up) and has
    // not been opened or chosen again since: it counts as closed, and
    // operations are refused at once with PortLostText. Main thread.
    bool PortLost() const { return portLost_; }
    // Why the port was lost, naming it and the cause; empty when it was not.
    QString PortLostText() const { return portLostText_; }
    // Tunes the port to a baud rate and its polling delay (any thread); false
    // when the line does not take one of the three highest rates. A rate
    // outside the eight known ones changes nothing.
    bool SetPortSpeed(int rate);
    // 115200 bit/s without purging the queues (the defaults operation).
    void SwitchPortTo115200();
    // The bit rate the port is set to.
    int PortSpeed() const;
    // How often the polling thread reads the port.
    int PollingDelayMs() const;
    void SetPollingDelayMs(int ms);
    // Discards what waits in the port's input and output queues.
    void FlushPort();
    // Writes bytes straight to the port, past the send gate (the search's
    // probes). True when every byte was written.
    bool SendToPort(const std::string& bytes);
    // Waits (not on the main thread) until the polling thread has read the
    // port afresh and its delivery has been handled. False when the port is
    // closed, on time-out, or when stop is requested.
    bool WaitForFreshPoll(int timeoutMs, std::stop_token stop = {});
    // Polling passes completed so far, each read and handled: a quiet spell
    // counts only when passes that started inside it found nothing.
    uint64_t PollPasses() const;
    // Empties RxBuffer, the bytes received but not yet handled.
    void ClearReceiveBuffer();
    // The receive dispatcher's incomplete Modbus frame timer (3000 ms) and
    // error-text lifetime (5000 ms); tests shorten them.
    void SetIncompleteFrameTimeoutMs(int ms);
    void SetErrorTextLifetimeMs(int ms);

    // --- Frame trace (process-wide, off by default) ---
    // One line per block of bytes written to or delivered from the port of
    // any engine: time in ms since the trace started, "->" sent or "<-"
    // received, baud rate, and the bytes (ASCII protocol as escaped text,
    // Modbus as hexadecimal). An empty sink switches the trace off.
    using TFrameLineSink = std::function<void(const std::string& line)>;
    static void TraceFramesTo(TFrameLineSink sink);
    // The trace to stderr (--trace of both programs).
    static void TraceFramesToStderr();

    // --- The selected sensor ---
    // The text of the address box (decimal address of the selected sensor), set by
    // the front end on the main thread; also handed to the receive
    // dispatcher. Reading it is thread-safe.
    void SetSelectedAddressText(const QString& text);
    QString SelectedAddressText() const;
    // FindByAddressText on the selected address text; nullptr when none (also for
    // a text that is not a number).
    TDevice* SelectedDevice() const;
    // The port of the last search that found sensors; empty otherwise. Main thread.
    QString ConnectedPort() const { return connectedPort_; }
    void SetConnectedPort(const QString& port) { connectedPort_ = port; }
    void ClearConnectedPort() { connectedPort_.clear(); }

    // --- Operations ---
    // One operation at a time (any thread may ask).
    bool IsOperationRunning() const { return operationRunning_.load(); }
    // How long the next operation's worker may take. It stays until changed:
    // an operation launched without a time-out gets the last one set.
    // Restoring defaults doubles it when it starts.
    int ResponseTimeoutMs() const { return responseTimeout_.load(); }
    void SetResponseTimeout(int ms) { responseTimeout_ = ms; }
    // Back to the standard 4000 ms.
    void ResetResponseTimeout() { responseTimeout_ = kStandardResponseTimeoutMs; }
    // Starts the operation unless one is running (then the request is
    // dropped). False when dropped or when no worker is registered for code.
    // After the port was lost (PortLost) it is refused too, and the operator
    // is told at once that the port is closed. Main thread.
    bool Launch(int code);
    // The same with a new response time-out (set even when dropped).
    bool Launch(int code, int timeoutMs);
    // From the end step of an operation that leaves the end to its handler
    // (opSearchPass): starts the next operation at once, with the time-out
    // in force, as a continuation of this one.
    bool ChainNext(int code);
    // From such an end step: the operation is over, new launches are taken.
    void EndOperation() { operationRunning_ = false; }
    // Registers (or replaces) the worker of an operation code. Codes 1, 2, 6,
    // 8, 9, 10, 11, 13, 14 and 15 are registered by the engine itself; the
    // search registers 12; the parameter and stream parts register 3, 4, 5, 7.
    void RegisterWorker(int code, TWorkerFunction worker);
    bool HasWorker(int code) const;
    // Code-specific end step, run on the main thread by OnOperationEnded
    // after the common time-out handling. For code 12 it replaces everything
    // that follows (no pause; the handler calls ChainNext or EndOperation);
    // for other codes it runs after the 100 ms pause, before the operation
    // counts as ended.
    using TEndHandler = std::function<void(const TOperationSupervisor&)>;
    void RegisterEndHandler(int code, TEndHandler handler);

    // Waits for workers that were told to terminate and are still winding
    // down (they only wait in ways that wake on that request). Main thread,
    // no operation running; used before the registry is emptied.
    void ReleaseStoppedWorkers();

    // "Turn on/off the sensor" (SwitchSensorOn / SwitchSensorOff): empty RxBuffer,
    // empty status panel 0 and, when a sensor is registered and the address
    // box names one of them, launch 1 or 2.
    void SwitchSensorOn();
    void SwitchSensorOff();

    // Pause before the operation counts as ended (100 ms; a single-shot
    // timer, the main thread is never blocked).
    void SetEndPauseMs(int ms) { endPauseMs_ = ms; }

    // --- A parameter write and its address change ---
    // Main thread, before the write is launched: the write is pending, the
    // new address not yet confirmed, and oldAddressText is the address box
    // text to go back to when the write times out unconfirmed.
    void BeginParameterWrite(const QString& oldAddressText);
    // The sensor answered at its new address (any thread).
    void ConfirmAddressChange() { addressChangeConfirmed_ = true; }
    // The write completed (main thread).
    void EndParameterWrite() { paramWritePending_ = false; }
    bool ParameterWritePending() const { return paramWritePending_.load(); }
    bool AddressChangeConfirmed() const { return addressChangeConfirmed_.load(); }
    // The address box text a timed-out write goes back to. Main thread.
    QString AddressBeforeWrite() const { return oldAddressText_; }

    // --- Reports of the parts built on the engine (each emits a signal) ---
    // statusText.
    void ShowStatus(int panel, const QString& text);
    // parametersHintVisible.
    void ShowParametersHint(bool visible);
    // workControlsEnabled.
    void EnableWorkControls();
    // portProblem.
    void ReportPortProblem(const QString& text);
    // The model-dependent setup of a sensor (emits modelSetup), on the main thread.
    void ModelSetup(int address);
    // Runs fn on the engine's (main) thread and waits; fn runs directly when
    // called there. Same termination rule as TWorker::RunOnMain.
    bool RunOnMainAndWait(const std::function<void()>& fn, std::stop_token stop);

    static constexpr int kStandardResponseTimeoutMs = 4000;

signals:
    // Status bar text: panel 0 sensor state, 1 outcome, 2 link state, 3 export.
    // Carries the receive dispatcher's texts too.
    void statusText(int panel, const QString& text);
    // Modal message box with OK (a carriage return is a line break). Carries
    // the dispatcher's messages too (Modbus exceptions), and names the port
    // when it stopped working during an operation (which then ends at once,
    // not by time-out) or when an operation is refused because of that.
    void operatorMessage(const QString& text);
    // Modal "Sensor response interval exceeded"; the end handling goes on
    // when the connected slot returns.
    void responseTimeoutExceeded();
    // A time-out hit a running stream: stop Timer2 (interval back to 30 ms),
    // enable "Start the stream", run UpdateAfterStopThread.
    void streamStoppedByTimeout();
    // ResetFormElements after a timed-out operation.
    void resetFormElements();
    // Show (true) or hide Label_Hint ("Parameters are not valid for the current sensor!").
    void parametersHintVisible(bool visible);
    // A timed-out write gave the sensor back its old address: the current
    // entry of the address box and its text become this decimal text.
    void selectedAddressRestored(const QString& oldAddressText);
    // The page control and the address box are enabled again, protocol choice re-evaluated.
    void workControlsEnabled();
    // ApplyFirmwareLevel for the sensor at this address (FirmwareLevel,
    // result encoding, tab shape). Emitted on the main thread; workers wait.
    void modelSetup(int address);
    // CheckEmergency for the selected sensor.
    void checkEmergency();
    // Operation 8 sent the stop and the line is free: start Timer2.
    void streamStopSent();
    // The search port cannot be opened (no permission, missing, in use):
    // a message for the operator, naming the fix. (A port that vanishes while
    // open is shown by the dispatcher in status panel 2, and by
    // operatorMessage when it ends an operation.)
    void portProblem(const QString& text);
    // An operation was launched (also each step of the search chain).
    void operationStarted(int code);
    // An operation has ended completely (IsOperationRunning is false again,
    // or the search chain went on). timedOut: it ended by time-out.
    void operationFinished(int code, bool timedOut);

    // What the receive dispatcher reports about answers:
    // A results-table row (kind is a TResultsRowKind): the answering
    // sensor's decimal address, the raw count and its distance in mm (for
    // the latched or last result), and the sensor's range.
    void resultsRow(int kind, int address, quint16 count, double mm, double range);
    void streamReading(quint16 count);
    void lastStreamReading(quint16 count);
    // Defaults acknowledged: enable the page control and the address box,
    // re-evaluate the protocol selector.
    void defaultsSet();
    // A TDevice was created: the stream reference value goes back to 0.
    void deviceCreated();

private:
    friend class TOperationSupervisor;
    friend class TWorker;
    struct TMainCall;
    // Hand-offs from other threads go through the main-thread queue, so no
    // Qt object crosses threads.
    void PostMasterEnded(TOperationSupervisor* master);
    void OnOperationEnded(TOperationSupervisor* sender);
    // The driver closed the port because it stopped working.
    void OnPortLost(const QString& text);
    // The clean-up of an operation that ended unanswered (time-out or lost port).
    void CleanUpUnanswered();
    void FinishOperation(TOperationSupervisor* sender);
    void ReapRetired();
    void RegisterBuiltInWorkers();
    TWorkerFunction WorkerOf(int code) const;

    QString dataFolder_;
    TProtocolContext ctx_;
    std::unique_ptr<TDeviceRegistry> registry_;
    std::unique_ptr<TSerialPortDriver> driver_;
    std::unique_ptr<TReceiveDispatcher> dispatcher_;

    mutable std::mutex selectedLock_;
    QString selectedAddressText_;
    QString connectedPort_;  // main thread
    bool portLost_ = false;  // main thread
    QString portLostText_;   // main thread

    std::atomic<bool> operationRunning_{false};
    std::atomic<int> responseTimeout_{kStandardResponseTimeoutMs};  // ms

    // A parameter write, read by the time-out handling.
    std::atomic<bool> paramWritePending_{false};
    std::atomic<bool> addressChangeConfirmed_{false};
    QString oldAddressText_;  // main thread

    mutable std::mutex workersLock_;
    std::map<int, TWorkerFunction> workers_;
    std::map<int, TEndHandler> endHandlers_;

    // Supervisors not yet released: the latest, and earlier ones whose
    // terminated worker has not stopped yet. Main thread only.
    std::vector<std::unique_ptr<TOperationSupervisor>> masters_;
    TOperationSupervisor* current_ = nullptr;  // the latest supervisor
    std::unique_ptr<TMainThreadQueue> mainQueue_;
    int endPauseMs_ = 100;
    std::atomic<bool> shuttingDown_{false};
};
