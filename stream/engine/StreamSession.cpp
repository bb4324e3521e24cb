/*
 * Runs the selected sensor's results stream through the operation engine. Start resets the
 * counters, prepares the converter and the recording store, arms the export and launches the start
 * operation; its worker sends until accepted, then switches to Running on the main thread. Each
 * reading signal is converted, stored, counted for the export and handed to an optional sink, and
 * a dirty flag lets the display timer emit refreshes at its own rate. Stop launches the stop
 * operation, and each stop sent opens a two-step confirmation: it ends the stream if the quiet
 * flag survives, otherwise it sends the stop again. The ending paths all finish in AfterStop,
 * which returns the phase to Idle.
 */
#include "stream/engine/StreamSession.h"

#include <QDir>

#include <algorithm>

#include "operations/OperationEngine.h"
#include "platform/TickCount.h"
#include "protocol/Device.h"

namespace {
// How much longer than one polling period the quiet window lasts at least.
constexpr int kQuietMarginMs = 10;
// Milliseconds from the platform tick counter, cut to 32 bits. The value wraps around after 2^32
// ms, about 49.7 days.
uint32_t NowMs() { return static_cast<uint32_t>(platform::TickCountMs()); }
}  // namespace

TStreamSession::TStreamSession(TOperationEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine), exportFolder_(engine.DataFolder()) {
    // Each stop confirmation begins with the first, shorter step; OnConfirmationTick lengthens the
    // interval only for the quiet window itself.
    confirmTimer_.setInterval(confirmFirstMs_);
    connect(&confirmTimer_, &QTimer::timeout, this, &TStreamSession::OnConfirmationTick);
    // Re-shows the waiting text every 100 ms until the first point exists; OnWaitingTick stops it
    // after that.
    waitingTimer_.setInterval(100);
    connect(&waitingTimer_, &QTimer::timeout, this, &TStreamSession::OnWaitingTick);
    // 33 ms gives about 30 refreshes a second; readings only set dirty_, so a burst of readings
    // costs one refresh.
    displayTimer_.setInterval(33);
    connect(&displayTimer_, &QTimer::timeout, this, &TStreamSession::OnDisplayTick);

    connect(&engine_, &TOperationEngine::streamReading, this, &TStreamSession::OnReading);
    connect(&engine_, &TOperationEngine::lastStreamReading, this, &TStreamSession::OnLastReading);
    connect(&engine_, &TOperationEngine::streamStopSent, this, &TStreamSession::OnStopSent);
    connect(&engine_, &TOperationEngine::streamStoppedByTimeout, this, &TStreamSession::OnStoppedByTimeout);
    connect(&engine_, &TOperationEngine::operationFinished, this, [this](int code, bool timedOut) {
        // A start that got no chance to send (time-out before the gate took
        // it) ends the attempt; the engine's time-out path only covers a
        // running stream.
        if (code == opStartStream && timedOut && phase_ == TStreamPhase::Starting) {
            // Clearing the device flag makes Streaming() false, so a later Stop takes its
            // not-streaming branch instead of sending a stop.
            if (TDevice* d = engine_.SelectedDevice()) d->threadResultIsExec = false;
            AfterStop(false);
        }
        // A stop found another operation still ending (the start, or the
        // previous stop): it goes out now.
        if (restopPending_ && !engine_.IsOperationRunning()) {
            // Cleared before LaunchStop, because LaunchStop can set it again when the launch is
            // refused while another operation is running.
            restopPending_ = false;
            if (phase_ == TStreamPhase::Stopping) LaunchStop();
        }
    });
    // Lets the destructor skip unregistering the worker when the engine was destroyed first.
    connect(&engine_, &QObject::destroyed, this, [this] { engineAlive_ = false; });

    engine_.RegisterWorker(opStartStream, [this](TWorker& w) {
        TDevice* d = w.SelectedDevice();
        if (!d) return;
        // When the start is never accepted, nothing changes here; the phase stays Starting until
        // the engine's finish or time-out path ends it.
        if (!w.SendUntilAccepted([d] { return d->StartThreadResult(); })) return;
        // Session state and status texts are only touched inside RunOnMain, never from the worker
        // body itself.
        w.RunOnMain([this] {
            engine_.Context().StreamRunning = true;
            SetPhase(TStreamPhase::Running);
            Status(1, QString::fromLatin1(kStreamRunningText));
            if (exportEnabled_ && export_.IsOpen()) {
                Status(3, QString::fromLatin1(kExportOnText));
                lastExportState_ = int(TExportState::Writing);
                // An export armed at Start is restarted with the current time, so its timing
                // counts from the moment the stream runs rather than from the moment it was armed.
                export_.Restart(NowMs());
            }
        });
    });
}

TStreamSession::~TStreamSession() {
    CloseExport();
    // An empty function replaces the worker, so the engine no longer holds a lambda that captures
    // this destroyed session.
    if (engineAlive_) engine_.RegisterWorker(opStartStream, {});
}

QString TStreamSession::ExportPath() const {
    // The folder defaults to the engine's data folder until SetExportFolder changes it.
    return QDir(exportFolder_).filePath(QString::fromLatin1(kExportFileName));
}

// Only stores the choice; the converter receives it at the next Start through conv_.Begin.
// SelectChoice is the path that reaches a running stream.
void TStreamSession::SetReferenceChoice(TReferenceChoice choice, double reference) {
    choice_ = choice;
    reference_ = reference;
}

void TStreamSession::SetDisplayPeriodMs(int ms) {
    // Zero or negative turns the display off: Start only starts the waiting and display timers
    // when the interval is above zero.
    if (ms <= 0) {
        displayTimer_.stop();
        displayTimer_.setInterval(0);
        return;
    }
    displayTimer_.setInterval(ms);
}

void TStreamSession::SetConfirmationMs(int first, int second) {
    confirmFirstMs_ = first;
    confirmSecondMs_ = second;
    confirmTimer_.setInterval(first);
}

void TStreamSession::Status(int panel, const QString& text) { engine_.ShowStatus(panel, text); }

// Comes from the device's flag rather than from phase_, so it can be true while the phase is still
// Starting.
bool TStreamSession::Streaming() const {
    const TDevice* d = engine_.SelectedDevice();
    return d && d->threadResultIsExec.load();
}

// Listeners hear each phase only once, even when the same phase is set twice.
void TStreamSession::SetPhase(TStreamPhase p) {
    if (p == phase_) return;
    phase_ = p;
    emit phaseChanged(p);
}

bool TStreamSession::ArmExport(bool atStart) {
    // Four messages are possible: missing or wrong interval text, each worded differently for a
    // start and for ticking the box while streaming.
    const TExportIntervalCheck check = CheckExportInterval(intervalText_);
    if (check != TExportIntervalCheck::Ok) {
        const bool missing = check == TExportIntervalCheck::Missing;
        emit message(QString::fromLatin1(atStart ? (missing ? kExportNoIntervalAtStart : kExportWrongIntervalAtStart)
                                                 : (missing ? kExportNoIntervalWhileStreaming
                                                            : kExportWrongIntervalWhileStreaming)));
        return false;
    }
    Status(3, QString::fromLatin1(kExportOnText));
    lastExportState_ = int(TExportState::Writing);
    std::string error;
    if (!export_.Arm(ExportPath().toStdString(), ExportIntervalOf(intervalText_), NowMs(), error)) {
        emit message(QString::fromStdString(error));
        return false;
    }
    return true;
}

// When the stream is not running, only the flag changes, and Start arms the export later. When the
// arming is refused, exportEnabled_ keeps its old value.
bool TStreamSession::SetExportEnabled(bool on) {
    const bool streaming = engine_.Context().StreamRunning.load();
    if (on && !exportEnabled_ && streaming) {
        if (!ArmExport(false)) return false;
    } else if (!on && exportEnabled_ && streaming && export_.IsOpen()) {
        Status(3, QString::fromLatin1(kExportClosedText));
        export_.FlushAndClose();
    }
    exportEnabled_ = on;
    return true;
}

TStreamStart TStreamSession::Start() {
    TProtocolContext& ctx = engine_.Context();
    // Any non-zero protocol mode refuses the start before anything is armed or reset.
    if (ctx.ProtocolMode.load() != 0) {
        emit message(QString::fromLatin1(kModbusRefusedText));
        return TStreamStart::ModbusRefused;
    }
    // The export is armed before the sensor check, so the no-sensor path has to close it again.
    if (exportEnabled_ && !ArmExport(true)) return TStreamStart::ExportRefused;
    engine_.ClearReceiveBuffer();
    // Restores the first confirmation step in case SetConfirmationMs or an unfinished earlier stop
    // left another interval.
    confirmTimer_.setInterval(confirmFirstMs_);
    TDevice* d = engine_.SelectedDevice();
    if (!d) {
        export_.FlushAndClose();  // armed above, but no stream will write to it
        return TStreamStart::NoSensor;
    }

    Status(1, QString::fromLatin1(kStreamRunText));
    Status(2, QString());
    readingText_.clear();
    readingHasColor_ = false;
    received_ = 0;
    gaps_ = 0;
    stopAttempts_ = 0;
    stopConfirmed_ = false;
    anyReadingSinceAnswer_ = false;
    emit controlsLocked(true);

    conv_.Begin(TStreamSensor{d->ShortBound, d->Range, d->pred_rez == 1}, choice_, reference_);
    // The store is created on the first start and cleaned on later ones, so after the first start
    // the pointer from Store() stays the same object.
    if (store_) {
        store_->CleanBeforeDataReceive();
    } else {
        store_ = std::make_unique<TRecordingStore>(true);
    }
    store_->SetCurrentSN(d->SerialNumber);
    store_->SetCurrentNearBorder(d->ShortBound);
    store_->SetCurrentDiap(d->Range);
    store_->SetTimeBegin();

    if (displayTimer_.interval() > 0) {
        waitingTimer_.start();
        displayTimer_.start();
    }
    // Makes the first display tick show the cleared reading and count texts.
    dirty_ = true;
    SetPhase(TStreamPhase::Starting);
    // When the launch is refused, AfterStop gives the controls back and closes the armed export,
    // so Start leaves nothing locked.
    if (!engine_.Launch(opStartStream)) {
        AfterStop(false);
        return TStreamStart::NotLaunched;
    }
    return TStreamStart::Started;
}

bool TStreamSession::Stop() {
    // A pending reference is dropped even when the stop is then refused over Modbus.
    conv_.CancelPendingReference();
    if (engine_.Context().ProtocolMode.load() != 0) {
        emit message(QString::fromLatin1(kModbusRefusedText));
        return false;
    }
    engine_.ClearReceiveBuffer();
    if (Streaming()) {
        if (engine_.SelectedDevice()) {
            SetPhase(TStreamPhase::Stopping);
            // The attempt count restarts for this stop; LaunchStop increments it for each stop
            // that is actually launched.
            stopAttempts_ = 0;
            LaunchStop();
        }
    } else {
        Status(1, QString::fromLatin1(kStreamStoppedText));
        // The sensor left stream mode by itself (its stop echo): nothing is left to confirm.
        if (phase_ != TStreamPhase::Idle) AfterStop(true);
    }
    return true;
}

void TStreamSession::LaunchStop() {
    // The three outcomes are launched, deferred until the running operation finishes (handled in
    // the operationFinished connection), or refused outright.
    if (engine_.Launch(opStopStream)) {
        ++stopAttempts_;
    } else if (engine_.IsOperationRunning()) {
        // Another operation is still ending: the stop goes out after it.
        restopPending_ = true;
    } else {
        // Refused outright (the port is gone): the stream cannot be stopped from here.
        if (TDevice* d = engine_.SelectedDevice()) d->threadResultIsExec = false;
        AfterStop(false);
    }
}

void TStreamSession::OnStopSent() {
    // Each stop sent restarts the confirmation from its first step, including a stop resent after
    // a failed quiet window.
    confirmSecondTick_ = false;
    confirmTimer_.setInterval(confirmFirstMs_);
    confirmTimer_.start();
}

void TStreamSession::OnConfirmationTick() {
    TProtocolContext& ctx = engine_.Context();
    if (!confirmSecondTick_) {
        // The quiet window opens: any answer or reading in it closes it again.
        confirmSecondTick_ = true;
        // The port is read every polling period: a quiet window shorter than
        // that can fall between two deliveries of a stream that goes on.
        confirmTimer_.setInterval(std::max(confirmSecondMs_, engine_.PollingDelayMs() + kQuietMarginMs));
        ctx.StreamQuiet = true;
        // Records the pass count so the next tick can tell how many polling passes finished inside
        // the window.
        quietFromPass_ = engine_.PollPasses();
        quietExtensions_ = 0;
        return;
    }
    // Silence proves something only when the port was read inside the window
    // and what was read has been handled: the pass running at its start may
    // have read before it, so two completed passes are needed. On a busy
    // machine the clock alone can run out first; then the window is
    // lengthened by a polling period (a bounded number of times: a port that
    // no longer polls ends the wait).
    constexpr int kMaxQuietExtensions = 50;
    // For example, with the window opened at 12 passes: the tick at 13 passes extends the window,
    // and the tick at 14 decides. The wait stops after 50 extensions even if the quiet flag is
    // still set.
    if (ctx.StreamQuiet.load() && engine_.PollPasses() < quietFromPass_ + 2 &&
        quietExtensions_ < kMaxQuietExtensions) {
        ++quietExtensions_;
        // At least 1 ms, because a zero-interval QTimer fires on every pass of the event loop.
        confirmTimer_.setInterval(std::max(1, engine_.PollingDelayMs()));
        return;
    }
    confirmTimer_.stop();
    confirmTimer_.setInterval(confirmFirstMs_);
    confirmSecondTick_ = false;
    // The flag survived the whole window, so the stop counts as confirmed.
    if (ctx.StreamQuiet.load()) {
        if (TDevice* d = engine_.SelectedDevice()) d->threadResultIsExec = false;
        AfterStop(true);
    } else {
        // The sensor is still streaming: stop it again.
        LaunchStop();
    }
}

void TStreamSession::OnStoppedByTimeout() {
    confirmTimer_.stop();
    confirmTimer_.setInterval(confirmFirstMs_);
    confirmSecondTick_ = false;
    // A time-out ends the stream unconfirmed; the device flag is cleared so Streaming() no longer
    // reports stream mode.
    if (TDevice* d = engine_.SelectedDevice()) d->threadResultIsExec = false;
    AfterStop(false);
}

// Order matters. The export is closed and StreamRunning cleared first. restopPending_ is cleared
// so a later operationFinished cannot resend a stop. displayRefresh is emitted directly because
// the display timer is stopped and dirty_ cleared. stopped comes last, after Idle has been
// announced.
void TStreamSession::AfterStop(bool confirmed) {
    if (export_.IsOpen()) {
        export_.FlushAndClose();
        Status(3, QString::fromLatin1(kExportClosedText));
    }
    engine_.Context().StreamRunning = false;
    Status(1, QString::fromLatin1(kStreamStoppedText));
    conv_.CancelPendingReference();
    restopPending_ = false;
    stopConfirmed_ = confirmed;
    waitingTimer_.stop();
    displayTimer_.stop();
    dirty_ = false;
    SetPhase(TStreamPhase::Idle);
    emit controlsLocked(false);
    emit displayRefresh();
    emit stopped(confirmed);
}

void TStreamSession::OnReading(quint16 code) {
    // For example, with a limit of 1000, the 1001st reading and later ones are neither counted nor
    // converted nor exported.
    if (readingLimit_ > 0 && received_ >= readingLimit_) return;
    ++received_;
    const TStreamStep step = conv_.Add(code, store_.get());
    // Invalid steps count as gaps but still go to the export, the sink and the dirty flag.
    if (!step.Valid) ++gaps_;
    if (exportEnabled_ && export_.IsOpen()) {
        const TExportState state =
            export_.Count(step.Valid, step.Value, conv_.Sensor().Range, engine_.Context().DecimalSeparator.load(),
                          ExportIntervalOf(intervalText_), NowMs());
        // The status panel is written only when the export state changes; -1 or a state set by
        // ArmExport forces the first change to show.
        if (int(state) != lastExportState_) ShowExportState(state);
    }
    if (step.ReferenceChanged) emit referenceTaken(conv_.Reference(), conv_.Choice());
    if (sink_) sink_(code, step);
    anyReadingSinceAnswer_ = true;
    dirty_ = true;
}

void TStreamSession::ShowExportState(TExportState state) {
    lastExportState_ = int(state);
    Status(3, QString::fromLatin1(state == TExportState::Suspended ? kExportSuspendedText : kExportOnText));
}

void TStreamSession::OnLastReading(quint16 code) {
    // The engine signals the last reading of each answer; an answer with no reading leaves the
    // large text unchanged.
    if (!anyReadingSinceAnswer_) return;  // an answer that held no reading
    anyReadingSinceAnswer_ = false;
    readingText_ = QString::fromStdString(
        StreamReadingText(code, conv_.LastValue(), conv_.Sensor().Range, engine_.Context().DecimalSeparator.load()));
    readingHasColor_ = conv_.PointCount() > 0;
    // The colour comes from the store's last point, so it is taken only when the converter holds
    // points.
    if (readingHasColor_ && store_) readingColor_ = store_->GetColorInLastPoint();
    dirty_ = true;
}

void TStreamSession::OnWaitingTick() {
    // One of two waiting texts is chosen by whether a reading text has been built yet. The timer
    // stops itself once points exist or the sensor has left stream mode.
    if (Streaming() && conv_.PointCount() == 0) {
        Status(2, QString::fromLatin1(readingText_.isEmpty() ? kWaitingText : kWaitingInRangeText));
        return;
    }
    Status(2, QString());
    waitingTimer_.stop();
}

void TStreamSession::OnDisplayTick() {
    // Several readings between ticks lead to one displayRefresh.
    if (!dirty_) return;
    dirty_ = false;
    emit displayRefresh();
}

void TStreamSession::ZeroReadings() { conv_.ZeroReadings(); }
void TStreamSession::SetInverted(bool down) { conv_.SetInverted(down); }

void TStreamSession::SelectChoice(TReferenceChoice choice, double reference) {
    // Choices other than Arbitrary and FromSensor are stored as LowerBoundary. The converter is
    // told only while the stream runs; otherwise the stored choice waits for Start.
    choice_ = choice == TReferenceChoice::Arbitrary || choice == TReferenceChoice::FromSensor
                  ? choice
                  : TReferenceChoice::LowerBoundary;
    reference_ = reference;
    if (engine_.Context().StreamRunning.load()) conv_.SelectChoice(choice, reference);
}

void TStreamSession::SetArbitraryReference(double reference) {
    reference_ = reference;
    // Unlike SelectChoice, this reaches the converter whether or not a stream runs.
    conv_.SetArbitraryReference(reference);
}

TRecordingSaveResult TStreamSession::SaveRecording(const std::string& dataDir) {
    // With no store (no stream was ever started), a default-constructed result is returned.
    if (!store_) return {};
    // The end time is fixed at save time, so it is the moment of saving rather than of the stop.
    store_->FixTimeEnd();
    return store_->SaveToFile(dataDir);
}

void TStreamSession::CloseExport() { export_.FlushAndClose(); }
