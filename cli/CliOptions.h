#pragma once
// The options of quorvis-cli and their checks, shared by every command: the
// port, the sensor's address and baud rate, the protocol, --json, the search
// delay and upper limit, and --settings-dir. A bad argument is a
// TCliUsageError whose text names the option; RunReportingUsageErrors turns
// it into one line on stderr and exit status 2.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QTextStream;

// A bad argument; the text names the problem (one line).
class TCliUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit TCliUsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The words of one command after its name, scanned option by option.
class TCliArgs {
public:
    // command: the name error messages start with ("search", "params read").
    TCliArgs(QString command, QStringList words) : command_(std::move(command)), words_(std::move(words)) {}

    // True when --help or -h is among the words.
    bool HelpWanted() const;
    // Calls handle(option, takeValue) for every word; takeValue() returns the
    // next word or throws a usage error naming the option. A word that is not
    // an option, or an option handle() returns false for, is a usage error.
    using TTakeValue = std::function<QString()>;
    void Scan(const std::function<bool(const QString& option, const TTakeValue& takeValue)>& handle) const;

    const QString& Command() const { return command_; }

private:
    QString command_;
    QStringList words_;
};

// Option values; each throws TCliUsageError naming the option and the text.
// The search limits are those of the window's search boxes (search/BusSearch.h).
int ParseProtocolOption(const QString& text);     // "ascii" 0, "modbus" 1
int ParseAddressOption(const QString& text);      // 1..255, decimal
int ParseBaudOption(const QString& text);         // one of the eight rates
int ParseSearchDelayOption(const QString& text);  // a whole number of ms, kSearchDelayMinMs..kSearchDelayMaxMs
int ParseSearchUpperOption(const QString& text);  // a whole number, kSearchUpperMin..kSearchUpperMax
// The port without surrounding blanks: a device path, or "COM" + n with n
// from 1 to 256 (IsComNameInRange; another n would quietly select a different port).
QString ParsePortOption(const QString& text);

// The port and how to talk on it.
struct TPortOptions {
    QString port;
    int protocol = 0;  // 0 ASCII, 1 Modbus RTU
    bool json = false;
};
// One sensor at a known address and rate on a port.
struct TSensorOptions : TPortOptions {
    int address = -1;
    int baud = -1;
};

// Takes --port, --protocol and --json; false for any other option.
bool TakePortOption(const QString& option, const TCliArgs::TTakeValue& value, TPortOptions& o);
// Takes those and --address and --baud; false for any other option.
bool TakeSensorOption(const QString& option, const TCliArgs::TTakeValue& value, TSensorOptions& o);
// Throws a usage error naming the first of --port, --address, --baud that is missing.
void RequirePort(const TCliArgs& args, const TPortOptions& o);
void RequireSensor(const TCliArgs& args, const TSensorOptions& o);

// Removes "--settings-dir DIR" wherever it stands in words (the last one
// counts) and returns DIR, or folder when there is none. Throws a usage error
// for a missing value or a folder that does not exist.
QString TakeSettingsDir(QStringList& words, const QString& folder);

// Runs a command; a usage error it throws becomes one line on err
// ("quorvis-cli: " + the text) and exit status 2.
int RunReportingUsageErrors(QTextStream& err, const std::function<int()>& command);
