#pragma once
// What the commands of quorvis-cli share: exit statuses, argument checks,
// opening the port with an explanation, running the event loop until an
// operation is over, and JSON texts.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <string>

class QTextStream;
class TOperationEngine;

// Exit statuses of every command.
enum TCliExit : int {
    kCliExitOk = 0,
    kCliExitFailure = 1,  // the command ran but did not succeed (nothing found, no answer text)
    kCliExitUsage = 2,    // bad arguments
    kCliExitTimeout = 3,  // "Sensor response interval exceeded"
    kCliExitPort = 4,     // the port cannot be opened
};

// A bad argument; the text names the problem (one line).
class TCliUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words of one command after its name, scanned option by option.
class TCliArgs {
public:
    TCliArgs(QString command, QStringList words) : command_(std::move(command)), words_(std::move(words)) {}

    // True when --help or -h is among the words.
    bool HelpWanted() const;
    // Calls handle(option, takeValue) for every word; takeValue() returns the
    // next word or throws a usage error naming the option. A word that is not
    // an option, or an option handle() returns false for, is a usage error.
    void Scan(const std::function<bool(const QString& option, const std::function<QString()>& takeValue)>& handle) const;

    const QString& Command() const { return command_; }

private:
    QString command_;
    QStringList words_;
};

// Option values; each throws TCliUsageError naming the option and the text.
int ParseProtocolOption(const QString& text);               // "ascii" 0, "modbus" 1
int ParseAddressOption(const QString& text);                // 1..255, decimal
int ParseBaudOption(const QString& text);                   // one of the eight rates
int ParseWholeNumberOption(const QString& option, const QString& text);  // any whole number

// Opens the port as a search or an operation would, then closes it again.
// False with the reason (for a missing permission: the group to join) in
// why. A "COM" + n name that is not valid is left to the command.
bool ProbePort(TOperationEngine& engine, const QString& port, QString& why);
// Selects and opens the port for an operation on one sensor.
bool OpenPort(TOperationEngine& engine, const QString& port, QString& why);

// Receive errors (status panel 2) and the operator's message boxes go to
// err, one line each, as they happen.
void ReportLinkErrors(TOperationEngine& engine, QTextStream& err);

// Runs the event loop until done() is true.
void RunEventsUntil(const std::function<bool()>& done);

// JSON texts: a quoted string; a number that always shows it is one with a
// fraction ("80.0"), null when not finite.
QString JsonString(const QString& text);
QString JsonDouble(double value);
