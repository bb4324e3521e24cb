#pragma once
// One run of a quorvis-cli command on the operation engine: the engine with
// the protocol chosen, the port opened with an explanation when it cannot
// be, the sensor registered as a search would have found it, and the event
// loop run until an operation is over. Receive errors and the operator's
// message boxes go to stderr, one line each, as they happen; so does
// "Sensor response interval exceeded".

#include <QString>

#include <array>
#include <functional>
#include <memory>

class QTextStream;
class TOperationEngine;
struct TSensorOptions;

class TCliSession {
public:
    // settingsFolder: the folder of "Settings.ini"; protocol: 0 ASCII, 1 Modbus RTU.
    TCliSession(const QString& settingsFolder, int protocol, QTextStream& err);
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    TOperationEngine& Engine() { return *engine_; }

    // Opens the port as a search does, then closes it again (the search opens
    // it itself). False after one line on err saying why.
    bool ProbePort(const QString& port);
    // Opens the port at the sensor's rate and registers the sensor at its
    // address, as a search would have found it; it becomes the selected
    // sensor. Returns an exit status; kCliExitPort after one line on err
    // saying why the port cannot be opened.
    int OpenSensor(const TSensorOptions& sensor);
    void ClosePort();

    // Calls start() and runs the event loop until operation code (any code
    // for -1) has ended. kCliExitFailure when start() returns false (the
    // operation could not be started), kCliExitTimeout when it ran out of time,
    // kCliExitPort when the port stopped working (the operation ends at once).
    int RunOperation(int code, const std::function<bool()>& start);
    // Runs the event loop until done() holds. done() is looked at when an
    // operation ends and when Recheck() is called.
    void WaitUntil(const std::function<bool()>& done);
    // Looks at the condition of WaitUntil again (connect what it waits for).
    void Recheck();

    // The last text of a status panel (0 sensor state, 1 outcome).
    const QString& Status(int panel) const { return status_[static_cast<size_t>(panel)]; }
    // An operation ran out of time since the session began.
    bool TimedOut() const { return timedOut_; }

    // One line on err: "quorvis-cli: " + the text, its line breaks as blanks
    // (the lost port's text only once).
    void Error(const QString& text);

private:
    bool OpenPort(const QString& port, int baud);

    QTextStream& err_;
    QString lastError_;  // the line Error printed last
    std::unique_ptr<TOperationEngine> engine_;
    std::array<QString, 4> status_;
    bool timedOut_ = false;
    int finishedCode_ = -2;  // the code of the operation that ended last
    bool finishedTimedOut_ = false;
    const std::function<bool()>* done_ = nullptr;
    class QEventLoop* loop_ = nullptr;
};
