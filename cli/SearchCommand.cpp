#include "cli/SearchCommand.h"

#include <QTextStream>

#include <vector>

#include "cli/CliCommon.h"
#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "search/BusSearch.h"
#include "search/FoundSensorSort.h"

namespace {

struct TSearchOptions {
    QString port;
    int protocol = 0;
    QString delay = QStringLiteral("40");
    QString upper = QStringLiteral("3");
    bool json = false;
};

TSearchOptions ParseSearchOptions(const TCliArgs& args) {
    TSearchOptions o;
    args.Scan([&](const QString& option, const std::function<QString()>& value) {
        if (option == QLatin1String("--port")) {
            o.port = value();
        } else if (option == QLatin1String("--protocol")) {
            o.protocol = ParseProtocolOption(value());
        } else if (option == QLatin1String("--delay")) {
            o.delay = value();
            ParseWholeNumberOption(option, o.delay);
        } else if (option == QLatin1String("--upper")) {
            o.upper = value();
            ParseWholeNumberOption(option, o.upper);
        } else if (option == QLatin1String("--json")) {
            o.json = true;
        } else {
            return false;
        }
        return true;
    });
    if (o.port.trimmed().isEmpty()) throw TCliUsageError("search: --port is needed");
    return o;
}

// Trailing blanks of the fixed-width model text are not part of the model.
QString ModelText(const TDevice& d) {
    QString model = QString::fromStdString(d.Model);
    while (model.endsWith(QLatin1Char(' '))) model.chop(1);
    return model;
}

void PrintJson(QTextStream& out, const QString& status, const std::vector<const TDevice*>& sensors) {
    out << "{\"status\": " << JsonString(status) << ", \"sensors\": [";
    for (size_t i = 0; i < sensors.size(); ++i) {
        const TDevice& d = *sensors[i];
        out << (i ? ", " : "") << "{\"address\": " << d.AddressByte() << ", \"baud\": " << d.ComPortSpeed
            << ", \"model\": " << JsonString(ModelText(d)) << ", \"lower\": " << JsonDouble(d.ShortBound)
            << ", \"range\": " << JsonDouble(d.Range) << ", \"serial\": " << d.SerialNumber
            << ", \"emergency\": " << (d.Emergency ? "true" : "false") << "}";
    }
    out << "]}\n";
}

// The found-sensor list as the window shows it, one line per sensor.
void PrintTable(QTextStream& out, const QString& status, const std::vector<const TDevice*>& sensors) {
    out << status << "\n";
    if (sensors.empty()) return;
    static const char* titles[6] = {"Network address", "Baud rate",  "Model version",
                                    "Lower boundary",  "Range",      "Serial number"};
    const char separator = SystemDecimalSeparator();
    std::vector<QStringList> rows;
    QStringList head;
    for (const char* t : titles) head << QString::fromLatin1(t);
    rows.push_back(head);
    for (const TDevice* d : sensors) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) {
            QString cell = QString::fromStdString(FoundListCellText(*d, c, separator));
            if (c == colModel) cell = ModelText(*d);
            cells << cell;
        }
        rows.push_back(cells);
    }
    std::vector<int> widths(6, 0);
    for (const QStringList& r : rows)
        for (int c = 0; c < 6; ++c) widths[c] = std::max(widths[c], int(r[c].size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        QString line;
        for (int c = 0; c < 6; ++c) {
            // Numbers right-aligned, texts left-aligned.
            const bool number = c == colShortBound || c == colRange || c == colSerial;
            QString cell = (number && i > 0) ? rows[i][c].rightJustified(widths[c])
                                             : rows[i][c].leftJustified(widths[c]);
            line += cell;
            if (c < 5) line += QStringLiteral("  ");
        }
        if (i > 0 && sensors[i - 1]->Emergency) line += QStringLiteral("  emergency mode");
        out << line.trimmed() << "\n";
    }
}

}  // namespace

QString SearchUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli search --port PATH [--protocol ascii|modbus] [--delay MS] [--upper N] [--json]\n"
        "\n"
        "Finds the sensors on a serial port, as \"Find sensors\" does: every address from 1 to N\n"
        "is probed at each of the eight baud rates, then every sensor found is identified.\n"
        "\n"
        "  --port PATH       the serial device (/dev/ttyUSB0, /dev/pts/5) or COM + n\n"
        "  --protocol P      ascii (default) or modbus\n"
        "  --delay MS        time given to each probe, ms (default 40, at least 10 is waited)\n"
        "  --upper N         highest address probed (default 3)\n"
        "  --json            one JSON document on stdout:\n"
        "                    {\"status\": ..., \"sensors\": [{\"address\", \"baud\", \"model\", \"lower\",\n"
        "                    \"range\", \"serial\", \"emergency\"}, ...]}\n"
        "\n"
        "Exit status: 0 sensors found, 1 none found or a search error, 2 bad arguments,\n"
        "3 the identification ran out of time, 4 the port cannot be opened.\n");
}

int RunSearchCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    const TCliArgs args(QStringLiteral("search"), words);
    if (args.HelpWanted()) {
        out << SearchUsage();
        return kCliExitOk;
    }
    TSearchOptions o;
    try {
        o = ParseSearchOptions(args);
    } catch (const TCliUsageError& e) {
        err << "quorvis-cli: " << e.what() << "\n";
        return kCliExitUsage;
    }

    TOperationEngine engine(settingsFolder);
    engine.Context().ProtocolMode = o.protocol;
    QString why;
    if (!ProbePort(engine, o.port.trimmed(), why)) {
        err << "quorvis-cli: " << why << "\n";
        return kCliExitPort;
    }

    // Owned by the engine: a pass that ran out of time may still be winding
    // down, and the engine joins it before its children go.
    TBusSearch& search = *new TBusSearch(engine, &engine);
    QString status;
    int outcome = -1;
    bool timedOut = false;
    ReportLinkErrors(engine, err);
    QObject::connect(&engine, &TOperationEngine::statusText, [&](int panel, const QString& text) {
        if (panel == 1) status = text;
    });
    QObject::connect(&engine, &TOperationEngine::responseTimeoutExceeded, [&] {
        timedOut = true;
        err << kResponseTimeoutText << "\n";
        err.flush();
    });
    QObject::connect(&search, &TBusSearch::searchFinished, [&](int result) { outcome = result; });

    search.StartSearch(o.port.trimmed(), o.delay, o.upper);
    RunEventsUntil([&] { return outcome >= 0 && !engine.IsOperationRunning(); });

    std::vector<const TDevice*> sensors;
    if (outcome == int(TSearchOutcome::Found)) {
        TDeviceRegistry& registry = engine.Registry();
        for (int i = 0; i < registry.DeviceCount(); ++i)
            if (const TDevice* d = registry.At(i)) sensors.push_back(d);
    }
    if (o.json) PrintJson(out, status, sensors);
    else PrintTable(out, status, sensors);
    out.flush();
    engine.ClosePort();

    if (timedOut) return kCliExitTimeout;
    return sensors.empty() ? kCliExitFailure : kCliExitOk;
}
