#include "operations/OperationEngine.h"

#include <QLocale>
#include <QThread>
#include <QTimer>


#include <algorithm>
#include <chrono>

#include "operations/DriverTuning.h"
#include "operations/PortDiscovery.h"
#include "seriallink/FrameTrace.h"
#include "seriallink/MainThreadQueue.h"
#include "seriallink/ReceiveDispatch.h"
#include "seriallink/SerialPortDriver.h"
#include "text/HexText.h"
#include "text/NumberText.h"

namespace {

// The terminate request of the worker running on this thread, so that waits
// made deep inside protocol code (ReadIdent's pause) wake on it too.
thread_local const std::stop_token* tWorkerStop = nullptr;

// Sleeps ms, waking early when stop is requested. False when stopped.
bool StoppableSleep(int ms, std::stop_token stop) {
    if (ms <= 0) return !stop.stop_requested();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

// ---------------------------------------------------------------- event

void TAutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = true;
    }
    cv_.notify_one();
}

bool TAutoResetEvent::WaitFor(int ms, std::stop_token stop) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, stop, std::chrono::milliseconds(std::max(ms, 0)),
                 [this] { return signalled_; });
    const bool got = signalled_;
    signalled_ = false;
    return got;
}

// ---------------------------------------------------------------- worker

TWorker::TWorker(TOperationEngine& engine, int code, std::stop_token stop)
    : engine_(engine), code_(code), stop_(std::move(stop)) {}

TProtocolContext& TWorker::Ctx() const { return engine_.Context(); }

bool TWorker::Sleep(int ms) const { return StoppableSleep(ms, stop_); }

bool TWorker::RunOnMain(std::function<void()> fn) const {
    return engine_.RunOnMainAndWait(fn, stop_);
}

TDevice* TWorker::SelectedDevice() const { return engine_.SelectedDevice(); }

bool TWorker::SendUntilAccepted(const std::function<bool()>& send) const {
    TSendGate& gate = Ctx().ReadyToSend;
    for (;;) {
        const uint64_t seen = gate.Events();
        if (send()) return true;
        if (Terminated()) return false;
        if (!gate.load()) {
            // A request is outstanding: sleep until its answer or the
            // time-out reopens the gate.
            gate.WaitOpen(stop_);
        } else {
            // Refused with the gate open (no selected sensor yet): try again
            // on the next gate event (a selection change notifies too), or
            // after a short while.
            gate.WaitEventAfter(seen, stop_,
                                TSendGate::TClock::now() + std::chrono::milliseconds(kRefusedRetryMs));
        }
        if (Terminated()) return false;
    }
}

bool TWorker::WaitReadEnd() const {
    // True when the gate is open, also when told to terminate meanwhile.
    return Ctx().ReadyToSend.WaitOpen(stop_);
}

bool TWorker::Request(const std::function<bool()>& send) const {
    return SendUntilAccepted(send) && WaitReadEnd();
}

bool TWorker::Request(TDevice& device, bool (TDevice::*command)()) const {
    return Request([&device, command] { return (device.*command)(); });
}

// ---------------------------------------------------------------- supervisor

TOperationSupervisor::TOperationSupervisor(TOperationEngine& engine, int code)
    : Code(static_cast<uint8_t>(code)), engine_(engine) {}

TOperationSupervisor::~TOperationSupervisor() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    // Written by the supervisor thread only; it has been joined above.
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void TOperationSupervisor::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TOperationSupervisor::JoinSupervisor() {
    if (thread_.joinable()) thread_.join();
}

void TOperationSupervisor::OnWorkerEnded() { WorkerEnded.Set(); }

void TOperationSupervisor::EndForLostPort() {
    PortLost = true;
    WorkerEnded.Set();
}

void TOperationSupervisor::Execute(std::stop_token stop) {
    TimedOut = false;
    const int code = Code;
    TWorkerFunction body = engine_.WorkerOf(code);
    if (code == opSwitchOn) ++Counter;
    worker_ = std::jthread([this, body, code](std::stop_token workerStop) {
        tWorkerStop = &workerStop;
        {
            TWorker worker(engine_, code, workerStop);
            try {
                if (body) body(worker);
            } catch (...) {
                // Workers report nothing themselves; a missing answer shows up
                // as the time-out.
            }
        }
        tWorkerStop = nullptr;
        OnWorkerEnded();
        workerFinished_ = true;
    });

    if (code == opDefaults) {
        engine_.responseTimeout_.store(engine_.responseTimeout_.load() * 2);
    }
    const bool ended = WorkerEnded.WaitFor(engine_.responseTimeout_.load(), stop);
    if (stop.stop_requested()) {
        // The engine is going away: stop the worker and post nothing.
        worker_.request_stop();
        return;
    }
    if (PortLost.load()) {
        // Nothing can be sent or received any more: the worker need not
        // finish, and the time-out does not apply.
        worker_.request_stop();
    } else if (ended) {
        worker_.join();  // it has just set the event and is returning
    } else {
        worker_.request_stop();
        // A search pass that runs out of time counts as finished.
        if (code != opSearchPass) TimedOut = true;
    }
    engine_.PostMasterEnded(this);
}

// ---------------------------------------------------------------- engine

const char* RunningOperationText(int code) {
    switch (code) {
    case opSwitchOn: return "Turning the sensor on...";
    case opSwitchOff: return "Turning the sensor off...";
    case opLatch: return "Latching the result...";
    case opReadLatch: return "Reading the latched result...";
    case opReadLast: return "Reading the last result...";
    case opReadAllLatched: return "Reading the latched results...";
    default: return nullptr;
    }
}

char SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return (point.size() == 1 && point[0].unicode() < 128) ? char(point[0].unicode()) : '.';
}

TOperationEngine::TOperationEngine(const QString& dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(dataFolder) {
    ctx_.DecimalSeparator = SystemDecimalSeparator();
    registry_ = std::make_unique<TDeviceRegistry>(ctx_);

    // CommPortDriver1 as the main window creates it.
    driver_ = std::make_unique<TSerialPortDriver>();
    driver_->SetComPort(pnCOM1);
    driver_->SetComPortSpeed(br57600);
    driver_->SetComPortInBufSize(4096);
    driver_->SetComPortOutBufSize(4096);
    driver_->SetComPortPollingDelay(30);
    driver_->SetOutputTimeout(1);

    // The frame trace shows Modbus frames in hexadecimal, ASCII ones as text.
    driver_->SetTraceNotation([this] {
        return ctx_.ProtocolMode.load() == 1 ? TFrameNotation::Hex : TFrameNotation::Text;
    });

    dispatcher_ = std::make_unique<TReceiveDispatcher>(ctx_, *registry_);

    ctx_.Port = driver_.get();
    ctx_.Events = dispatcher_.get();
    ctx_.SleepMs = [](int ms) {
        if (tWorkerStop) {
            StoppableSleep(ms, *tWorkerStop);
        } else if (ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    };

    // Deliveries go to the dispatcher; a vanished port is shown by it in panel 2.
    dispatcher_->Attach(*driver_);
    // ... and ends the running operation at once.
    connect(driver_.get(), &TSerialPortDriver::PortFailure, this, &TOperationEngine::OnPortLost);
    // After the dispatcher has handled a delivery, workers waiting for
    // received bytes (not only for the gate) look again.
    connect(driver_.get(), &TSerialPortDriver::OnReceiveData, this,
            [this] { ctx_.ReadyToSend.Notify(); });
    // One place for the front ends to read status texts and messages from.
    connect(dispatcher_.get(), &TReceiveDispatcher::statusText, this,
            &TOperationEngine::statusText);
    connect(dispatcher_.get(), &TReceiveDispatcher::message, this,
            &TOperationEngine::operatorMessage);
    connect(dispatcher_.get(), &TReceiveDispatcher::resultsRow, this, &TOperationEngine::resultsRow);
    connect(dispatcher_.get(), &TReceiveDispatcher::streamReading, this,
            &TOperationEngine::streamReading);
    connect(dispatcher_.get(), &TReceiveDispatcher::lastStreamReading, this,
            &TOperationEngine::lastStreamReading);
    connect(dispatcher_.get(), &TReceiveDispatcher::defaultsSet, this, &TOperationEngine::defaultsSet);
    connect(dispatcher_.get(), &TReceiveDispatcher::deviceCreated, this,
            &TOperationEngine::deviceCreated);

    mainQueue_ = std::make_unique<TMainThreadQueue>();

    RegisterBuiltInWorkers();
}

TOperationEngine::~TOperationEngine() {
    shuttingDown_ = true;
    // Every wait of a supervisor or worker wakes on the stop request, so
    // joining them here cannot hang on the main thread.
    current_ = nullptr;
    masters_.clear();
    mainQueue_.reset();
    driver_->Disconnect();
    ctx_.Port = nullptr;
    ctx_.Events = nullptr;
    dispatcher_.reset();
    driver_.reset();
}

void TOperationEngine::SetSelectedAddressText(const QString& text) {
    {
        std::lock_guard<std::mutex> g(selectedLock_);
        selectedAddressText_ = text;
    }
    dispatcher_->SetSelectedAddressText(text);
    // A worker waiting for a sensor to send to looks again.
    ctx_.ReadyToSend.Notify();
}

QString TOperationEngine::SelectedAddressText() const {
    std::lock_guard<std::mutex> g(selectedLock_);
    return selectedAddressText_;
}

TDevice* TOperationEngine::SelectedDevice() const {
    const QString text = SelectedAddressText();
    if (text.isEmpty()) return nullptr;
    try {
        return registry_->FindByAddressText(text.toStdString());
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TOperationEngine::RegisterWorker(int code, TWorkerFunction worker) {
    std::lock_guard<std::mutex> g(workersLock_);
    workers_[code] = std::move(worker);
}

bool TOperationEngine::HasWorker(int code) const {
    std::lock_guard<std::mutex> g(workersLock_);
    return workers_.count(code) != 0;
}

TWorkerFunction TOperationEngine::WorkerOf(int code) const {
    std::lock_guard<std::mutex> g(workersLock_);
    auto it = workers_.find(code);
    return it == workers_.end() ? TWorkerFunction{} : it->second;
}

void TOperationEngine::RegisterEndHandler(int code, TEndHandler handler) {
    std::lock_guard<std::mutex> g(workersLock_);
    endHandlers_[code] = std::move(handler);
}

bool TOperationEngine::Launch(int code) {
    if (shuttingDown_ || operationRunning_.load()) return false;
    if (!HasWorker(code)) return false;
    if (portLost_ && !driver_->Connected()) {
        // Waiting out the time-out would only blame the sensor.
        emit operatorMessage(QStringLiteral("The serial port %1 is closed: it stopped working. "
                                            "Connect the device again and find the sensors again.")
                                 .arg(PortPath()));
        return false;
    }
    operationRunning_ = true;
    masters_.push_back(std::make_unique<TOperationSupervisor>(*this, code));
    current_ = masters_.back().get();
    current_->Start();
    emit operationStarted(code);
    return true;
}

bool TOperationEngine::Launch(int code, int timeoutMs) {
    SetResponseTimeout(timeoutMs);
    return Launch(code);
}

bool TOperationEngine::ChainNext(int code) {
    operationRunning_ = false;
    return Launch(code);
}

void TOperationEngine::ReapRetired() {
    masters_.erase(std::remove_if(masters_.begin(), masters_.end(),
                                  [this](const std::unique_ptr<TOperationSupervisor>& m) {
                                      return m.get() != current_ && m->WorkerFinished();
                                  }),
                   masters_.end());
}

void TOperationEngine::ReleaseStoppedWorkers() {
    if (operationRunning_.load()) return;
    current_ = nullptr;
    masters_.clear();
}

void TOperationEngine::OnOperationEnded(TOperationSupervisor* sender) {
    sender->JoinSupervisor();
    sender->endHandled_ = true;
    const int code = sender->Code;
    const bool out = sender->TimedOut.load();
    const bool lost = sender->PortLost.load();

    if (lost) {
        // The cause is the port, not the sensor: say so instead of the time-out.
        if (ctx_.StreamRunning.load()) {
            if (TDevice* d = SelectedDevice()) d->threadResultIsExec = false;
            emit streamStoppedByTimeout();
            ctx_.StreamRunning = false;
        }
        CleanUpUnanswered();
        // The reset empties the status bar: the port's text stays in panel 2.
        emit statusText(2, portLostText_);
        emit operatorMessage(portLostText_);
    } else if (out) {
        if (ctx_.StreamRunning.load()) {
            if (TDevice* d = SelectedDevice()) d->threadResultIsExec = false;
            emit streamStoppedByTimeout();
            ctx_.StreamRunning = false;
        }
        emit responseTimeoutExceeded();
        CleanUpUnanswered();
    }

    TEndHandler handler;
    {
        std::lock_guard<std::mutex> g(workersLock_);
        auto it = endHandlers_.find(code);
        if (it != endHandlers_.end()) handler = it->second;
    }

    if (code == opSearchPass) {
        // The search chain decides what comes next; no pause here.
        if (handler) {
            handler(*sender);
        } else {
            operationRunning_ = false;
        }
        emit operationFinished(code, out);
        ReapRetired();
        return;
    }

    // The pause before the operation counts as ended; the main thread keeps
    // running meanwhile, and the running flag keeps new launches out.
    QTimer::singleShot(endPauseMs_, this, [this, sender, handler, code, out] {
        if (handler) handler(*sender);
        operationRunning_ = false;
        emit operationFinished(code, out);
        ReapRetired();
    });
}

void TOperationEngine::CleanUpUnanswered() {
    ctx_.ReadyToSend = true;
    ctx_.ForgetPendingModbusRequests();
    emit resetFormElements();
    if (paramWritePending_.load()) {
        emit parametersHintVisible(true);
        paramWritePending_ = false;
        if (!addressChangeConfirmed_.load()) {
            const QString old = oldAddressText_;
            if (TDevice* d = SelectedDevice()) {
                try {
                    d->AdressStr = HexByteText(unsigned(StrToInt(old.toStdString())));
                } catch (const std::exception&) {
                }
            }
            SetSelectedAddressText(old);
            emit selectedAddressRestored(old);
        }
    }
}

void TOperationEngine::OnPortLost(const QString& text) {
    portLost_ = true;
    portLostText_ = text;
    // The running operation ends now; its end step tells the operator. An
    // operation already past its end step has nothing left to send.
    if (operationRunning_.load() && current_ && !current_->endHandled_) current_->EndForLostPort();
}

void TOperationEngine::SwitchSensorOn() {
    ctx_.ClearRxBuffer();
    ShowStatus(0, QString());
    // An empty address box (identification failed) names no sensor to switch.
    if (registry_->DeviceCount() > 0 && SelectedDevice()) Launch(opSwitchOn);
}

void TOperationEngine::SwitchSensorOff() {
    ctx_.ClearRxBuffer();
    ShowStatus(0, QString());
    if (registry_->DeviceCount() > 0 && SelectedDevice()) Launch(opSwitchOff);
}

void TOperationEngine::ShowStatus(int panel, const QString& text) { emit statusText(panel, text); }

void TOperationEngine::ShowParametersHint(bool visible) { emit parametersHintVisible(visible); }

void TOperationEngine::EnableWorkControls() { emit workControlsEnabled(); }

void TOperationEngine::ReportPortProblem(const QString& text) { emit portProblem(text); }

void TOperationEngine::BeginParameterWrite(const QString& oldAddressText) {
    oldAddressText_ = oldAddressText;
    addressChangeConfirmed_ = false;
    paramWritePending_ = true;
}

// ---------------------------------------------------------------- port

bool TOperationEngine::SelectPort(const QString& port) {
    if (driver_->Connected()) driver_->Disconnect();
    // A port chosen anew is no longer the lost one.
    portLost_ = false;
    return ::SelectPort(*driver_, port);
}

bool TOperationEngine::ConnectPort() {
    if (!driver_->Connect()) return false;
    portLost_ = false;
    return true;
}

bool TOperationEngine::OpenPort(const QString& port) {
    try {
        if (!SelectPort(port)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return ConnectPort();
}

void TOperationEngine::ClosePort() { driver_->Disconnect(); }

bool TOperationEngine::PortConnected() const { return driver_->Connected(); }

QString TOperationEngine::PortPath() const { return QString::fromStdString(driver_->DevicePath()); }

QString TOperationEngine::PortOpenProblem() const {
    const platform::SerialError err = driver_->LastError();
    return PortOpenProblemText(PortPath(), err.code, QString::fromStdString(err.text));
}

bool TOperationEngine::SetPortSpeed(int rate) { return ::SetComPortSpeed(*driver_, rate); }

void TOperationEngine::SwitchPortTo115200() { ::SetBR115200(*driver_); }

int TOperationEngine::PortSpeed() const { return BaudRateBits(driver_->ComPortSpeed()); }

int TOperationEngine::PollingDelayMs() const { return driver_->ComPortPollingDelay(); }

void TOperationEngine::SetPollingDelayMs(int ms) {
    driver_->SetComPortPollingDelay(static_cast<uint16_t>(std::clamp(ms, 0, 65535)));
}

void TOperationEngine::FlushPort() { driver_->FlushBuffers(true, true); }

bool TOperationEngine::SendToPort(const std::string& bytes) { return driver_->SendString(bytes); }

uint64_t TOperationEngine::PollPasses() const { return driver_->PollPasses(); }

bool TOperationEngine::WaitForFreshPoll(int timeoutMs, std::stop_token stop) {
    return driver_->WaitForFreshPoll(timeoutMs, stop);
}

void TOperationEngine::ClearReceiveBuffer() { ctx_.ClearRxBuffer(); }

void TOperationEngine::SetIncompleteFrameTimeoutMs(int ms) {
    dispatcher_->SetIncompleteFrameTimeoutMs(ms);
}

void TOperationEngine::SetErrorTextLifetimeMs(int ms) { dispatcher_->SetErrorTextLifetimeMs(ms); }

void TOperationEngine::TraceFramesTo(TFrameLineSink sink) { frametrace::SetSink(std::move(sink)); }

void TOperationEngine::TraceFramesToStderr() {
    TraceFramesTo([](const std::string& line) {
        // One write per line, so lines of different threads never mix.
        const std::string text = line + '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
    });
}

struct TOperationEngine::TMainCall {
    enum class State { Pending, Running, Done, Dropped };
    std::function<void()> fn;
    std::mutex m;
    std::condition_variable_any cv;
    State state = State::Pending;
};

void TOperationEngine::PostMasterEnded(TOperationSupervisor* master) {
    mainQueue_->Post([this, master] { OnOperationEnded(master); });
}

bool TOperationEngine::RunOnMainAndWait(const std::function<void()>& fn, std::stop_token stop) {
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    using State = TMainCall::State;
    auto call = std::make_shared<TMainCall>();
    call->fn = fn;
    mainQueue_->Post([call] {
        {
            std::lock_guard<std::mutex> g(call->m);
            if (call->state == State::Dropped) return;
            call->state = State::Running;
        }
        call->fn();
        {
            std::lock_guard<std::mutex> g(call->m);
            call->state = State::Done;
        }
        call->cv.notify_all();
    });

    std::unique_lock<std::mutex> lock(call->m);
    call->cv.wait(lock, stop, [&] { return call->state == State::Done; });
    if (call->state == State::Done) return true;
    if (call->state == State::Pending) {
        // Told to terminate before the main thread got to it: drop it.
        call->state = State::Dropped;
        return false;
    }
    // The main thread is inside fn: it finishes without needing this thread.
    call->cv.wait(lock, [&] { return call->state == State::Done; });
    return true;
}

void TOperationEngine::ModelSetup(int address) { emit modelSetup(address); }

// ---------------------------------------------------------------- workers

void TOperationEngine::RegisterBuiltInWorkers() {
    auto simple = [](bool (TDevice::*command)()) {
        return [command](TWorker& w) {
            if (TDevice* d = w.SelectedDevice()) w.Request(*d, command);
        };
    };
    RegisterWorker(opSwitchOn, simple(&TDevice::SwitchOn));
    RegisterWorker(opSwitchOff, simple(&TDevice::SwitchOff));
    RegisterWorker(opLatch, simple(&TDevice::SwitchResult));
    RegisterWorker(opReadLatch, simple(&TDevice::ReadSwitchResult));
    RegisterWorker(opReadLast, simple(&TDevice::ReadLastResult));
    RegisterWorker(opReadResultType, simple(&TDevice::Read_No_0E));

    RegisterWorker(opSaveFlash, [this](TWorker& w) {
        TDevice* d = w.SelectedDevice();
        if (!d || !w.Request(*d, &TDevice::SaveToFlash)) return;
        w.RunOnMain([this] {
            ShowStatus(1, QString::fromLatin1(kFlashSavedText));
            EnableWorkControls();
        });
    });

    RegisterWorker(opStopStream, [this](TWorker& w) {
        if (!w.RunOnMain([this] { ShowStatus(1, QString::fromLatin1(kStreamStopsText)); })) return;
        TDevice* d = w.SelectedDevice();
        if (!d || !w.Request(*d, &TDevice::StopThreadResult)) return;
        if (!w.Sleep(100)) return;
        w.RunOnMain([this] { emit streamStopSent(); });
    });

    // Identification of every registered sensor at its own rate (after a
    // search, or for a sensor registered by hand).
    RegisterWorker(opIdentify, [this](TWorker& w) {
        for (int k = 0; k < registry_->DeviceCount(); ++k) {
            TDevice* d = registry_->At(k);
            if (!d) break;
            SetPortSpeed(d->ComPortSpeed);
            if (!w.Request(*d, &TDevice::ReadIdent)) return;
        }
        w.RunOnMain([this] {
            // A sensor that did not identify itself has no model to set up from.
            TDevice* sel = SelectedDevice();
            if (sel && !sel->Identified.load()) return;
            if (sel) ModelSetup(sel->AddressByte());
            emit checkEmergency();
        });
    });

    RegisterWorker(opReadAllLatched, [this](TWorker& w) {
        for (int k = 0; k < registry_->DeviceCount(); ++k) {
            TDevice* d = registry_->At(k);
            if (!d) break;
            SetPortSpeed(d->ComPortSpeed);
            const int address = d->AddressByte();
            if (!w.RunOnMain([this, address] { ModelSetup(address); })) return;
            if (!w.Request(*d, &TDevice::ReadSwitchResult)) return;
        }
        // update_device: the selected sensor's speed and setup again.
        w.RunOnMain([this] {
            if (TDevice* sel = SelectedDevice()) {
                SetPortSpeed(sel->ComPortSpeed);
                ModelSetup(sel->AddressByte());
            }
        });
    });
}
