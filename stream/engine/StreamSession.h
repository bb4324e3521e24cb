#pragma once
// The results stream of the selected sensor, on the operation engine:
// starting it (operation 7, sent until the send gate takes it), stopping it
// (operation 8) and confirming the stop by a quiet window (30 ms, then at
// least 20 ms and at least one polling period of the port plus 10 ms, in
// which no answer and no reading may arrive; else the stop is sent again),
// the time-out path, and every reading converted, appended to the
// recording store and counted for the export as it arrives. What a window
// shows is refreshed on a display timer (about 30 times a second), never
// once per reading. QtCore only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "recordings/RecordingStore.h"
#include "stream/StreamConversion.h"
#include "stream/StreamExport.h"

class TOperationEngine;

inline constexpr const char* kModbusRefusedText = "Invalid command for Modbus protocol!";
inline constexpr const char* kStreamRunText = "Run the stream...";
inline constexpr const char* kStreamRunningText = "Stream is running";
inline constexpr const char* kStreamStoppedText = "The stream is stopped";
inline constexpr const char* kWaitingInRangeText = "Waiting for readings in range";
inline constexpr const char* kWaitingText = "Waiting for a readings";
inline constexpr const char* kDataReceiveErrorText = "Data receive error";

// The stream's phases.
enum class TStreamPhase { Idle, Starting, Running, Stopping };

// The outcome of Start.
enum class TStreamStart {
    Started,
    ModbusRefused,  // "Invalid command for Modbus protocol!" was reported
    ExportRefused,  // the export check refused (its message was reported)
    NoSensor,       // no sensor selected: nothing happened
    NotLaunched,    // an operation is running or the port is lost
};

class TStreamSession : public QObject {
    Q_OBJECT
public:
    explicit TStreamSession(TOperationEngine& engine, QObject* parent = nullptr);
    ~TStreamSession() override;

    // --- Settings the window (or the command line) gives ---
    void SetReferenceChoice(TReferenceChoice choice, double reference);
    // The export box and the interval text; ticking while streaming opens the file.
    // False when ticking while streaming was refused (its message was reported).
    bool SetExportEnabled(bool on);
    void SetExportIntervalText(const QString& text) { intervalText_ = text.toStdString(); }
    QString ExportIntervalText() const { return QString::fromStdString(intervalText_); }
    bool ExportEnabled() const { return exportEnabled_; }
    // Where "Thread.txt" goes (the program's folder by default).
    void SetExportFolder(const QString& folder) { exportFolder_ = folder; }
    QString ExportPath() const;
    // Readings beyond this many are ignored (0: no limit); the command line's --count.
    void SetReadingLimit(int64_t n) { readingLimit_ = n; }
    // Called for every reading code in arrival order (after conversion), also
    // for gaps before the first valid reading. The command line prints here.
    using TReadingSink = std::function<void(uint16_t code, const TStreamStep& step)>;
    void SetReadingSink(TReadingSink sink) { sink_ = std::move(sink); }
    // Display refresh period (ms); 0 switches the refresh and the waiting
    // texts off (headless use).
    void SetDisplayPeriodMs(int ms);

    // --- Actions ---
    TStreamStart Start();
    // "Stop the stream". False when refused over Modbus.
    bool Stop();
    // "Zero the readings", "Invert", a reference choice while streaming.
    void ZeroReadings();
    void SetInverted(bool down);
    void SelectChoice(TReferenceChoice choice, double reference);
    void SetArbitraryReference(double reference);
    // "Save as *.kt7": end time, then the file in dataDir.
    TRecordingSaveResult SaveRecording(const std::string& dataDir);
    // Flushes and closes the export (window or program closing).
    void CloseExport();

    // --- State ---
    TStreamPhase Phase() const { return phase_; }
    bool Streaming() const;  // the selected sensor is in stream mode
    const TStreamConverter& Converter() const { return conv_; }
    TRecordingStore* Store() { return store_.get(); }
    int64_t ReceivedCount() const { return received_; }
    int64_t GapCount() const { return gaps_; }
    // How many times the stop was sent in the last stop.
    int StopAttempts() const { return stopAttempts_; }
    // The last stop was confirmed by a quiet line (not a time-out).
    bool StopConfirmed() const { return stopConfirmed_; }
    // The large reading text and whether it has a colour (points exist).
    QString ReadingText() const { return readingText_; }
    bool ReadingHasColor() const { return readingHasColor_; }
    int32_t ReadingColor() const { return readingColor_; }
    // Shorten the confirmation windows (tests).
    void SetConfirmationMs(int first, int second);

signals:
    void message(const QString& text);
    // The stream tabs and controls are locked (true, at start) or given back (false).
    void controlsLocked(bool locked);
    void phaseChanged(TStreamPhase phase);
    // At display rate, when readings arrived or a text changed since the last one.
    void displayRefresh();
    // The reference value was taken at a reading (edit and choice texts).
    void referenceTaken(double reference, TReferenceChoice choice);
    // The stop is complete (UpdateAfterStopThread ran).
    void stopped(bool confirmed);

private:
    void OnReading(quint16 code);
    void OnLastReading(quint16 code);
    void OnStopSent();
    void OnConfirmationTick();
    void OnStoppedByTimeout();
    void OnWaitingTick();
    void OnDisplayTick();
    void AfterStop(bool confirmed);
    // Status bar texts go out through the engine, like every other part's.
    void Status(int panel, const QString& text);
    void LaunchStop();
    bool ArmExport(bool atStart);
    void SetPhase(TStreamPhase p);
    void ShowExportState(TExportState state);

    TOperationEngine& engine_;
    TStreamConverter conv_;
    std::unique_ptr<TRecordingStore> store_;
    TStreamExport export_;
    QString exportFolder_;
    std::string intervalText_ = "100";
    bool exportEnabled_ = false;
    TReferenceChoice choice_ = TReferenceChoice::LowerBoundary;
    double reference_ = 0;

    TStreamPhase phase_ = TStreamPhase::Idle;
    QTimer confirmTimer_;
    QTimer waitingTimer_;
    QTimer displayTimer_;
    int confirmFirstMs_ = 30;
    int confirmSecondMs_ = 20;
    bool confirmSecondTick_ = false;
    // Polling passes completed when the quiet window opened, and how often
    // the window was lengthened because too few passes fell inside it.
    uint64_t quietFromPass_ = 0;
    int quietExtensions_ = 0;
    bool restopPending_ = false;
    int stopAttempts_ = 0;
    bool stopConfirmed_ = false;

    int64_t readingLimit_ = 0;
    int64_t received_ = 0;
    int64_t gaps_ = 0;
    bool anyReadingSinceAnswer_ = false;
    bool dirty_ = false;
    int lastExportState_ = -1;
    QString readingText_;
    bool readingHasColor_ = false;
    int32_t readingColor_ = 0;
    TReadingSink sink_;
    bool engineAlive_ = true;
};
