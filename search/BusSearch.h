#pragma once
// The bus search: eight search passes (operation 12), one per baud rate, each
// probing every address up to the limit with a read of parameter 01; then
// the identification of every found sensor (operation 13). The search
// registers its workers and end steps with the operation engine; the window
// side (controls, progress bar, list) follows its signals.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <string>
#include <vector>

#include "operations/OperationEngine.h"

// Texts of status panel 1.
inline constexpr const char* kSearchRunningText = "Search...";
inline constexpr const char* kSearchCompletedText = "Search completed";
inline constexpr const char* kSearchNotFoundText = "Search completed: not found";
inline constexpr const char* kSearchErrorText = "Search completed: search error";

// How a search ended (searchFinished).
enum class TSearchOutcome : int {
    Found = 0,             // sensors identified: fill the list (AddIDInfo)
    NotFound = 1,          // no sensor answered
    Error = 2,             // bad option or port at the start
    IdentifyTimedOut = 3,  // identification timed out: address box emptied, no list
    IdentifyRefused = 4,   // a sensor answered its identification with an error (a Modbus
                           // exception, a malformed answer): as IdentifyTimedOut
    PortLost = 5,          // the port stopped working during the search: the engine has
                           // told the operator; address box emptied, no list
};

// The identification of the found sensors failed (timed out or refused):
// "Search completed: search error", the address box empty, no list.
inline bool IdentificationFailed(TSearchOutcome outcome) {
    return outcome == TSearchOutcome::IdentifyTimedOut || outcome == TSearchOutcome::IdentifyRefused;
}

// Limits of the search options, for both front ends. Addresses of the bus end
// at 255 (a Modbus address above it would be cut to 8 bits and probe a sensor
// twice); a probe needs at most a few ms at the slowest rate, and a delay of
// a second already makes a search of all 255 addresses take half an hour.
inline constexpr int kSearchDelayMinMs = 1;
inline constexpr int kSearchDelayMaxMs = 1000;
inline constexpr int kSearchUpperMin = 1;
inline constexpr int kSearchUpperMax = 255;
inline constexpr int kSearchDelayDefaultMs = 40;
inline constexpr int kSearchUpperDefault = 3;

// Baud rates of the passes, in order.
const std::vector<int>& SearchBaudRates();
// The rate after this one; 0 after the last.
int NextSearchBaudRate(int rate);
// The probe frame of an address is SearchProbeFrame (protocol/Device.h).
// " Network address: " + address + " Baud rate: " + rate.
QString SearchProgressCaption(int address, int baudRate);
// The standard string-to-integer conversion of an option text; throws
// TConversionError when it is not a whole number.
int ParseSearchOption(const QString& text);
// A search option text brought within [low, high]: a whole number outside
// is replaced by the nearer limit (in decimal); a text that is no whole number
// becomes fallback. For option texts read from the settings file.
QString SearchOptionWithin(const QString& text, int low, int high, int fallback);
// Decimal addresses sorted as text ("10" before "2"), as the address box keeps them.
QStringList AddressesSortedAsText(const std::vector<int>& addresses);

class TBusSearch : public QObject {
    Q_OBJECT
public:
    // Registers operations 12 and 13 and their end steps with the engine.
    explicit TBusSearch(TOperationEngine& engine, QObject* parent = nullptr);

    // The engine part of "Find sensors" ("Find sensors"). port: a device path
    // (/dev/ttyUSB0, /dev/pts/N) or a "COM" + n name; delayText and upperText:
    // the texts of "Search delay" and "Upper search limit". Emits
    // searchStarted, then progress, and at the end searchFinished. Refused
    // (false, nothing changes) while an operation is running.
    bool StartSearch(const QString& port, const QString& delayText, const QString& upperText);
    // Between StartSearch and searchFinished.
    bool Running() const { return running_; }

signals:
    // Hide the emergency indicator (and stop its timer); disable "Find
    // sensors", the three work tabs, the address box, the port box and the protocol
    // selector; progress bar at 0, no caption, visible; empty the address box and
    // the found-sensor list.
    void searchStarted();
    // One probe: progress position and maximum, caption for the bar.
    void searchProgress(int position, int maximum, const QString& caption);
    // The passes found sensors: these decimal addresses (sorted as text) are
    // the items of the address box, the first one selected; show Label_Hint.
    void sensorsFound(const QStringList& decimalAddresses);
    // The search is over (outcome is a TSearchOutcome). Re-enable the search
    // controls, hide the progress bar; Found: fill the list; IdentifyTimedOut,
    // IdentifyRefused, NotFound, Error, PortLost: empty the address box.
    void searchFinished(int outcome);

private:
    void SearchPass(TWorker& w, int speed);
    void OnPassEnd(const TOperationSupervisor& m);
    void OnIdentifyEnd(const TOperationSupervisor& m);
    void FailStart();
    // The port stopped working during a pass or the identification.
    void EndForLostPort();
    // Opens the search port; a port that cannot be opened is reported to the
    // operator once per search.
    void ConnectPort();

    TOperationEngine& engine_;
    // "Upper search limit": the passes probe addresses 1 to this one.
    std::atomic<int> upperAddress_{3};
    QString port_;
    int position_ = 0;
    bool running_ = false;
    bool openProblemShown_ = false;
};
