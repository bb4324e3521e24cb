/*
 * Implements the option checks shared by the commands. A command's Scan handler chains the
 * Take*Option helpers, where the sensor helper falls back to the port one, and then calls the
 * Require* checks once scanning is over. TakeSettingsDir strips the settings folder from the words
 * before they are scanned. Every bad value is thrown as a TCliUsageError carrying a QString text.
 * RunReportingUsageErrors turns such an error into one stderr line and kCliExitUsage.
 */
#include "cli/CliOptions.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

#include "cli/ExitStatus.h"
#include "operations/PortDiscovery.h"
#include "text/BaudRates.h"
#include "text/NumberText.h"
#include "search/BusSearch.h"

namespace {

QString Quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// The standard string-to-integer conversion of the window's search boxes.
int WholeNumber(const QString& option, const QString& text) {
    try {
        return ParseSearchOption(text);
    } catch (const std::exception&) {
        throw TCliUsageError(option + QLatin1String(" must be a whole number, not ") + Quoted(text));
    }
}

// Bounds are inclusive; a number outside them reports the range and the unit, e.g. "--delay must
// be from <low> to <high> ms, not '5'".
int NumberWithin(const QString& option, const QString& text, int low, int high, const char* unit) {
    const int n = WholeNumber(option, text);
    if (n < low || n > high)
        throw TCliUsageError(QStringLiteral("%1 must be from %2 to %3%4, not %5")
                                 .arg(option)
                                 .arg(low)
                                 .arg(high)
                                 .arg(QLatin1String(unit))
                                 .arg(Quoted(text)));
    return n;
}

}  // namespace

bool TCliArgs::HelpWanted() const {
    return words_.contains(QStringLiteral("--help")) || words_.contains(QStringLiteral("-h"));
}

void TCliArgs::Scan(const std::function<bool(const QString&, const TTakeValue&)>& handle) const {
    for (int i = 0; i < words_.size(); ++i) {
        const QString word = words_[i];
        // takeValue advances the loop's own i, so an option's value is never seen as a word of its
        // own.
        const TTakeValue takeValue = [&]() -> QString {
            if (i + 1 >= words_.size()) throw TCliUsageError(command_ + QLatin1String(": ") + word + " needs a value");
            return words_[++i];
        };
        if (!word.startsWith(QLatin1String("--")) || !handle(word, takeValue)) {
            throw TCliUsageError(command_ + QLatin1String(": unknown ") +
                                 (word.startsWith(QLatin1Char('-')) ? QLatin1String("option ")
                                                                    : QLatin1String("argument ")) +
                                 Quoted(word));
        }
    }
}

int ParseProtocolOption(const QString& text) {
    if (text == QLatin1String("ascii")) return 0;
    if (text == QLatin1String("modbus")) return 1;
    throw TCliUsageError(QLatin1String("--protocol must be ascii or modbus, not ") + Quoted(text));
}

int ParseAddressOption(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok || n < 1 || n > 255)
        throw TCliUsageError(QLatin1String("--address must be a number from 1 to 255, not ") + Quoted(text));
    return n;
}

int ParseBaudOption(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    // The check and the listed rates both come from the same baud-rate module.
    if (ok && IsBaudRate(n)) return n;
    throw TCliUsageError(QLatin1String("--baud must be one of ") + QString::fromStdString(BaudRatesText()) +
                         QLatin1String(", not ") + Quoted(text));
}

int ParseSearchDelayOption(const QString& text) {
    return NumberWithin(QStringLiteral("--delay"), text, kSearchDelayMinMs, kSearchDelayMaxMs, " ms");
}

int ParseSearchUpperOption(const QString& text) {
    return NumberWithin(QStringLiteral("--upper"), text, kSearchUpperMin, kSearchUpperMax, "");
}

QString ParsePortOption(const QString& text) {
    const QString port = text.trimmed();
    // Only a COM name outside the allowed numbers is refused; any other text is kept as a device
    // path.
    if (IsComName(port) && !IsComNameInRange(port))
        throw TCliUsageError(QLatin1String("--port must be a device path or COM1 to COM256, not ") + Quoted(text));
    return port;
}

bool TakePortOption(const QString& option, const TCliArgs::TTakeValue& value, TPortOptions& o) {
    // value() is called only for options that take one, so "--json" consumes no word; a repeated
    // option keeps the last value.
    if (option == QLatin1String("--port")) o.port = ParsePortOption(value());
    else if (option == QLatin1String("--protocol")) o.protocol = ParseProtocolOption(value());
    else if (option == QLatin1String("--json")) o.json = true;
    else return false;
    return true;
}

bool TakeSensorOption(const QString& option, const TCliArgs::TTakeValue& value, TSensorOptions& o) {
    if (option == QLatin1String("--address")) o.address = ParseAddressOption(value());
    else if (option == QLatin1String("--baud")) o.baud = ParseBaudOption(value());
    else return TakePortOption(option, value, o);
    return true;
}

void RequirePort(const TCliArgs& args, const TPortOptions& o) {
    if (o.port.isEmpty()) throw TCliUsageError(args.Command() + QLatin1String(": --port is needed"));
}

void RequireSensor(const TCliArgs& args, const TSensorOptions& o) {
    RequirePort(args, o);
    // -1 is the default and ParseAddressOption never returns it, so a negative address or baud
    // means the option was not given.
    if (o.address < 0) throw TCliUsageError(args.Command() + QLatin1String(": --address is needed"));
    if (o.baud < 0) throw TCliUsageError(args.Command() + QLatin1String(": --baud is needed"));
}

QString TakeSettingsDir(QStringList& words, const QString& folder) {
    QString chosen = folder;
    // i is not advanced after a removal, because the following word moves into place i. For
    // "--settings-dir a --port x --settings-dir b" the result is b, and the words left are "--port
    // x".
    for (int i = 0; i < words.size();) {
        if (words[i] != QLatin1String("--settings-dir")) {
            ++i;
            continue;
        }
        if (i + 1 >= words.size()) throw TCliUsageError("--settings-dir needs a value");
        chosen = words[i + 1];
        words.remove(i, 2);
    }
    // The existence check applies to the default folder as well, when no option is given.
    if (!QFileInfo(chosen).isDir())
        throw TCliUsageError(QLatin1String("the settings folder ") + Quoted(chosen) + QLatin1String(" does not exist"));
    return chosen;
}

int RunReportingUsageErrors(QTextStream& err, const std::function<int()>& command) {
    // Only TCliUsageError is caught; any other exception leaves this function.
    try {
        return command();
    } catch (const TCliUsageError& e) {
        err << "quorvis-cli: " << QString::fromStdString(e.what()) << "\n";
        err.flush();
        return kCliExitUsage;
    }
}
