/*
 * Implements what the commands share. Scan hands each "--" word to the caller's handler together
 * with a lazy value taker. Each option parser returns the value or throws TCliUsageError with a
 * one-line text. OpenPort and ProbePort drive a TOperationEngine and report failure through a
 * one-line reason in why. ReportLinkErrors forwards engine signals to a text stream,
 * RunEventsUntil polls a nested event loop until a condition holds, and the two Json helpers
 * encode values as JSON texts.
 */
#include "cli/CliCommon.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <charconv>
#include <cmath>

#include "operations/PortDiscovery.h"
#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "search/BusSearch.h"

namespace {

// Single quotes make blanks and an empty value visible in the message.
std::string Quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

}  // namespace

bool TCliArgs::HelpWanted() const {
    return words_.contains(QStringLiteral("--help")) || words_.contains(QStringLiteral("-h"));
}

void TCliArgs::Scan(
    const std::function<bool(const QString&, const std::function<QString()>&)>& handle) const {
    for (int i = 0; i < words_.size(); ++i) {
        const QString word = words_[i];
        // takeValue moves the shared index i, so the value word is consumed and the loop goes on
        // after it: for "--port COM3 --json", handling "--port" takes "COM3" and the next turn
        // sees "--json".
        auto takeValue = [&]() -> QString {
            if (i + 1 >= words_.size())
                throw TCliUsageError(command_.toStdString() + ": " + word.toStdString() + " needs a value");
            return words_[++i];
        };
        // Words not starting with "--" (a bare word or "-x") are rejected without calling handle;
        // the message calls them an option when they start with "-", otherwise an argument.
        if (!word.startsWith(QLatin1String("--")) || !handle(word, takeValue)) {
            throw TCliUsageError(command_.toStdString() + ": unknown " +
                                 (word.startsWith(QLatin1Char('-')) ? "option " : "argument ") +
                                 Quoted(word));
        }
    }
}

int ParseProtocolOption(const QString& text) {
    if (text == QLatin1String("ascii")) return 0;
    if (text == QLatin1String("modbus")) return 1;
    throw TCliUsageError("--protocol must be ascii or modbus, not " + Quoted(text));
}

int ParseAddressOption(const QString& text) {
    bool ok = false;
    // Decimal after trimming blanks, so " 7 " gives 7 while "0x10" and "7a" fail.
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok || n < 1 || n > 255)
        throw TCliUsageError("--address must be a number from 1 to 255, not " + Quoted(text));
    return n;
}

int ParseBaudOption(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    const auto& rates = SearchBaudRates();
    if (!ok || std::find(rates.begin(), rates.end(), n) == rates.end())
        throw TCliUsageError(
            "--baud must be one of 9600 19200 38400 57600 115200 230400 460800 921600, not " + Quoted(text));
    return n;
}

int ParseWholeNumberOption(const QString& option, const QString& text) {
    try {
        // Any std::exception from ParseSearchOption is rethrown as a usage error that names the
        // option.
        return ParseSearchOption(text);
    } catch (const std::exception&) {
        throw TCliUsageError(option.toStdString() + " must be a whole number, not " + Quoted(text));
    }
}

bool OpenPort(TOperationEngine& engine, const QString& port, QString& why) {
    try {
        // SelectPort returning false means no port was given; throwing means the name was refused.
        // Only after both checks is the port connected.
        if (!engine.SelectPort(port)) {
            why = QStringLiteral("no port given");
            return false;
        }
    } catch (const std::exception&) {
        why = QStringLiteral("%1 is not a port name (COM + a number, or a device path)").arg(port);
        return false;
    }
    if (engine.ConnectPort()) return true;
    why = engine.PortOpenProblem();
    // Message-box line breaks become blanks: one line on the terminal.
    why.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return false;
}

bool ProbePort(TOperationEngine& engine, const QString& port, QString& why) {
    // A bad "COM" + n name is the search's own "search error".
    if (IsComName(port)) {
        try {
            ChoiceCOM(port.toStdString());
        } catch (const std::exception&) {
            return true;
        }
    }
    const bool ok = OpenPort(engine, port, why);
    // Closed whether or not opening succeeded, so a probe never leaves the port held.
    engine.ClosePort();
    return ok;
}

void ReportLinkErrors(TOperationEngine& engine, QTextStream& err) {
    // err is captured by reference, so the stream must outlive these connections.
    QObject::connect(&engine, &TOperationEngine::statusText, [&err](int panel, const QString& text) {
        if (panel != 2 || text.isEmpty()) return;
        err << "quorvis-cli: " << text << "\n";
        err.flush();
    });
    QObject::connect(&engine, &TOperationEngine::operatorMessage, [&err](const QString& text) {
        QString line = text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));  // one line on the terminal
        err << "quorvis-cli: " << line << "\n";
        err.flush();
    });
}

// An already true condition returns at once; otherwise done is tested every 2 ms on a timer tick,
// with events processed in between. There is no timeout: it returns only once done() is true.
void RunEventsUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start();
    loop.exec();
}

QString JsonString(const QString& text) {
    QString s;
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '"': s += QLatin1String("\\\""); break;
            case '\\': s += QLatin1String("\\\\"); break;
            case '\n': s += QLatin1String("\\n"); break;
            case '\r': s += QLatin1String("\\r"); break;
            case '\t': s += QLatin1String("\\t"); break;
            default:
                if (c.unicode() < 0x20) s += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                else s += c;
        }
    }
    s += QLatin1Char('"');
    return s;
}

QString JsonDouble(double value) {
    if (!std::isfinite(value)) return QStringLiteral("null");
    char buf[64];
    // to_chars writes the shortest text that reads back to the same double, so 80 gives "80" and
    // gets ".0", while "1e+20" or "0.5" stays as it is.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, r.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}
