/*
 * Runs the "search" command. Options are parsed into port settings plus a probe delay and a
 * highest address. A session then probes the port, and a bus search owned by the operation engine
 * runs until it reports an outcome and the engine has no operation running. The devices in the
 * engine's registry are printed, either as one JSON document or as an aligned table under the
 * session's status text. The search outcome, the session's time-out flag and whether any device
 * was listed together pick the exit status.
 */
#include "cli/SearchCommand.h"

#include <QTextStream>

#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "search/BusSearch.h"
#include "search/FoundSensorSort.h"

namespace {

// Port options plus the two search settings; each keeps its default unless --delay or --upper is
// given.
struct TSearchOptions : TPortOptions {
    int delay = kSearchDelayDefaultMs;
    int upper = kSearchUpperDefault;
};

// --delay and --upper go through their own parsers, which decide the accepted ranges; every other
// option is passed to TakePortOption and its result becomes the callback's own. RequirePort runs
// only after the whole scan, so a missing port is reported once all options have been read.
TSearchOptions ParseSearchOptions(const TCliArgs& args) {
    TSearchOptions o;
    args.Scan([&](const QString& option, const TCliArgs::TTakeValue& value) {
        if (option == QLatin1String("--delay")) o.delay = ParseSearchDelayOption(value());
        else if (option == QLatin1String("--upper")) o.upper = ParseSearchUpperOption(value());
        else return TakePortOption(option, value, o);
        return true;
    });
    RequirePort(args, o);
    return o;
}

// Trailing blanks of the fixed-width model text are not part of the model.
QString ModelText(const TDevice& d) {
    // For example "AB12  " loses its two trailing blanks and becomes "AB12"; blanks inside the
    // text stay.
    QString model = QString::fromStdString(d.Model);
    while (model.endsWith(QLatin1Char(' '))) model.chop(1);
    return model;
}

// One object holding the status and a sensors array, one entry per device in the given order; the
// model goes through ModelText, so JSON and table show the same text.
void PrintJson(QTextStream& out, const QString& status, const std::vector<const TDevice*>& sensors) {
    TJsonWriter w;
    w.BeginObject().Key(QStringLiteral("status")).String(status);
    w.Key(QStringLiteral("sensors")).BeginArray();
    for (const TDevice* d : sensors) {
        w.BeginObject();
        w.Key(QStringLiteral("address")).Int(d->AddressByte());
        w.Key(QStringLiteral("baud")).Int(d->ComPortSpeed);
        w.Key(QStringLiteral("model")).String(ModelText(*d));
        w.Key(QStringLiteral("lower")).Double(d->ShortBound);
        w.Key(QStringLiteral("range")).Double(d->Range);
        w.Key(QStringLiteral("serial")).Int(d->SerialNumber);
        w.Key(QStringLiteral("emergency")).Bool(d->Emergency);
        w.EndObject();
    }
    w.EndArray().EndObject();
    out << w.Text() << "\n";
}

// The found-sensor list as the window shows it, one line per sensor.
void PrintTable(QTextStream& out, const QString& status, const std::vector<const TDevice*>& sensors) {
    // The status line is printed even when nothing was found, so an empty result still carries the
    // session's text.
    out << status << "\n";
    if (sensors.empty()) return;
    // The titles must stay in the column order that FoundListCellText uses for c = 0..5, because
    // the row cells are fetched by that index.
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
            // Cells come from the same formatter as the window, using the system decimal
            // separator; only the model cell is replaced by its trimmed text.
            QString cell = QString::fromStdString(FoundListCellText(*d, c, separator));
            if (c == colModel) cell = ModelText(*d);
            cells << cell;
        }
        rows.push_back(cells);
    }
    // Each width is the longest cell of its column, header included, so titles and values line up.
    std::vector<int> widths(6, 0);
    for (const QStringList& r : rows)
        for (int c = 0; c < 6; ++c) widths[c] = std::max(widths[c], int(r[c].size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        QString line;
        for (int c = 0; c < 6; ++c) {
            // Numbers right-aligned, texts left-aligned.
            const bool number = c == colShortBound || c == colRange || c == colSerial;
            // Row 0 is the header, so i > 0 keeps the titles left-aligned even above number
            // columns.
            QString cell = (number && i > 0) ? rows[i][c].rightJustified(widths[c])
                                             : rows[i][c].leftJustified(widths[c]);
            line += cell;
            // Two blanks separate columns and none follows the last; trimmed() below drops the
            // padding of a short final cell.
            if (c < 5) line += QStringLiteral("  ");
        }
        // Row i for i > 0 belongs to sensors[i - 1], because the header was pushed first.
        if (i > 0 && sensors[i - 1]->Emergency) line += QStringLiteral("  emergency mode");
        out << line.trimmed() << "\n";
    }
}

// Runs the search chain and prints its outcome; returns the exit status.
int Search(const TSearchOptions& o, const QString& settingsFolder, QTextStream& out, QTextStream& err) {
    // If the port fails its probe, the command ends with the port status before any search object
    // exists.
    TCliSession session(settingsFolder, o.protocol, err);
    if (!session.ProbePort(o.port)) return kCliExitPort;
    TOperationEngine& engine = session.Engine();
    // Owned by the engine: a pass that ran out of time may still be winding
    // down, and the engine joins it before its children go.
    TBusSearch& search = *new TBusSearch(engine, &engine);
    // The wait below treats any negative value as "no outcome yet"; the handler stores the result
    // and makes the session re-evaluate that condition.
    int outcome = -1;
    QObject::connect(&search, &TBusSearch::searchFinished, [&](int result) {
        outcome = result;
        session.Recheck();
    });
    search.StartSearch(o.port, QString::number(o.delay), QString::number(o.upper));
    // Waiting also for the engine to go idle means no operation is still changing the registry
    // when it is read below.
    session.WaitUntil([&] { return outcome >= 0 && !engine.IsOperationRunning(); });

    std::vector<const TDevice*> sensors;
    // Only a Found outcome lists devices, and null registry entries are skipped; any other outcome
    // prints the status with an empty list.
    if (outcome == int(TSearchOutcome::Found)) {
        TDeviceRegistry& registry = engine.Registry();
        for (int i = 0; i < registry.DeviceCount(); ++i)
            if (const TDevice* d = registry.At(i)) sensors.push_back(d);
    }
    // The status is read after the wait, so it is the text left by the last operation.
    const QString& status = session.Status(1);
    if (o.json) PrintJson(out, status, sensors);
    else PrintTable(out, status, sensors);
    out.flush();
    session.ClosePort();
    // A lost port outranks a time-out, and a time-out outranks found or none. For example, a
    // search that listed two sensors but timed out returns the time-out status.
    if (outcome == int(TSearchOutcome::PortLost)) return kCliExitPort;
    if (session.TimedOut()) return kCliExitTimeout;
    return sensors.empty() ? kCliExitFailure : kCliExitOk;
}

}  // namespace

QString SearchUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli search --port PATH [--protocol ascii|modbus] [--delay MS] [--upper N] [--json]\n"
        "\n"
        "Finds the sensors on a serial port, as \"Find sensors\" does: every address from 1 to N\n"
        "is probed at each of the eight baud rates, then every sensor found is identified.\n"
        "\n"
        "  --port PATH       the serial device (/dev/ttyUSB0, /dev/pts/5) or COM1 to COM256\n"
        "  --protocol P      ascii (default) or modbus\n"
        "  --delay MS        time given to each probe, 1 to 1000 ms (default 40;\n"
        "                    at least 10 is waited)\n"
        "  --upper N         highest address probed, 1 to 255 (default 3)\n"
        "  --json            one JSON document on stdout:\n"
        "                    {\"status\": ..., \"sensors\": [{\"address\", \"baud\", \"model\", \"lower\",\n"
        "                    \"range\", \"serial\", \"emergency\"}, ...]}\n"
        "\n"
        "Exit status: 0 sensors found, 1 none found or a search error (also a sensor that\n"
        "answers its identification with an error), 2 bad arguments, 3 the identification\n"
        "ran out of time, 4 the port cannot be opened or stopped working during the search.\n");
}

// Help is checked before any option is parsed, so --help prints the usage and exits OK even next
// to invalid options. Parsing runs inside the lambda so that RunReportingUsageErrors sees its
// usage errors.
int RunSearchCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    const TCliArgs args(QStringLiteral("search"), words);
    if (args.HelpWanted()) {
        out << SearchUsage();
        return kCliExitOk;
    }
    return RunReportingUsageErrors(err, [&] { return Search(ParseSearchOptions(args), settingsFolder, out, err); });
}
