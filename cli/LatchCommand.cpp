/*
 * Parses the latch command's words into options and an ordered list of action steps, then drives
 * the latching engine through a CLI session. TLatchRun holds the session, a parameter engine and
 * the latch engine, both built on the session's operation engine. Its Connect either searches for
 * the sensors or registers the given ones and identifies them, then selects each sensor so that
 * its result type is read. Step selects the addressed sensor, when the action names one, before it
 * starts that action's operation. Latch runs Connect and then the steps, stopping at the first
 * non-zero status, and always prints the gathered table before the optional exports.
 */
#include "cli/LatchCommand.h"

#include <QTextStream>

#include <algorithm>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "latch/LatchWorkbook.h"
#include "latch/engine/LatchEngine.h"
#include "operations/OperationEngine.h"
#include "parameters/ParameterTable.h"
#include "parameters/engine/ParameterEngine.h"
#include "protocol/DeviceRegistry.h"
#include "search/BusSearch.h"
#include "text/HexText.h"
#include "text/NumberText.h"

namespace {

// The first three actions name one sensor by address; FixAll and ReadAll act on the registered
// sensors as the latch engine's all-sensor calls do.
enum class TLatchAction { Fix, Read, Last, FixAll, ReadAll };

struct TActionStep {
    TLatchAction action;
    int address = 0;  // fix, read, last
};

struct TSensorAt {
    int address;
    int baud;
};

// The port options plus the latch command's own. After parsing, exactly one of sensors and search
// is in use, and steps holds the actions in command-line order.
struct TLatchOptions : TPortOptions {
    std::vector<TSensorAt> sensors;
    bool search = false;
    int delay = kSearchDelayDefaultMs;
    int upper = kSearchUpperDefault;
    QString report;
    QString xlsx;
    std::vector<TActionStep> steps;
};

// "ADDR@BAUD", both decimal.
TSensorAt ParseSensorOption(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('@'));
    // Splitting on '@' must give exactly two parts, so "12@115200" passes while "12" and
    // "12@9600@1" are rejected.
    if (parts.size() != 2)
        throw TCliUsageError(QStringLiteral("latch: --sensor wants ADDR@BAUD (for example 12@115200), not '%1'")
                                 .arg(text));
    // The address and the rate go through the shared option parsers; their message is wrapped so
    // that it names --sensor and the whole text given.
    try {
        return {ParseAddressOption(parts[0]), ParseBaudOption(parts[1])};
    } catch (const TCliUsageError& e) {
        // The checks name --address and --baud; here both are parts of --sensor.
        throw TCliUsageError(QStringLiteral("latch: --sensor %1: %2").arg(text, QString::fromStdString(e.what())));
    }
}

// The address after fix, read or last.
int ParseActionAddress(const QString& action, const QString& text) {
    try {
        return ParseAddressOption(text);
    } catch (const TCliUsageError&) {
        // The shared parser's message is replaced by one that names the action word, for example
        // "fix".
        throw TCliUsageError(
            QStringLiteral("latch: %1 wants a network address from 1 to 255, not '%2'").arg(action, text));
    }
}

TLatchOptions ParseLatchOptions(const QStringList& words) {
    TLatchOptions o;
    // One index walks all the words. The value lambda moves i past an option's value, so the
    // loop's ++i lands on the word after that value; at the end of the words it throws instead.
    for (int i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        auto value = [&]() -> QString {
            if (i + 1 >= words.size()) throw TCliUsageError(QStringLiteral("latch: %1 needs a value").arg(w));
            return words[++i];
        };
        if (w == QLatin1String("--sensor")) {
            o.sensors.push_back(ParseSensorOption(value()));
        } else if (w == QLatin1String("--search")) {
            o.search = true;
        } else if (w == QLatin1String("--delay")) {
            o.delay = ParseSearchDelayOption(value());  // its message names --delay
        } else if (w == QLatin1String("--upper")) {
            o.upper = ParseSearchUpperOption(value());
        } else if (w == QLatin1String("--report")) {
            o.report = value();
        } else if (w == QLatin1String("--xlsx")) {
            o.xlsx = value();
        } else if (w.startsWith(QLatin1String("--"))) {
            // Any other word starting with "--" goes to TakePortOption with the same value reader,
            // so it can consume a value too; a false return makes it an unknown option.
            const TCliArgs::TTakeValue take = value;
            if (!TakePortOption(w, take, o)) throw TCliUsageError(QStringLiteral("latch: unknown option %1").arg(w));
        } else if (w == QLatin1String("fix") || w == QLatin1String("read") || w == QLatin1String("last")) {
            const TLatchAction a = w == QLatin1String("fix")    ? TLatchAction::Fix
                                   : w == QLatin1String("read") ? TLatchAction::Read
                                                                : TLatchAction::Last;
            if (i + 1 >= words.size()) throw TCliUsageError(QStringLiteral("latch: %1 needs an address").arg(w));
            const QString address = words[++i];
            o.steps.push_back({a, ParseActionAddress(w, address)});
        } else if (w == QLatin1String("fix-all")) {
            o.steps.push_back({TLatchAction::FixAll});
        } else if (w == QLatin1String("read-all")) {
            o.steps.push_back({TLatchAction::ReadAll});
        } else {
            throw TCliUsageError(QStringLiteral("latch: unknown action '%1' (fix, read, last, fix-all, read-all)").arg(w));
        }
    }
    // The checks below run only after every word is read, so the order of options and actions on
    // the command line does not matter to them.
    if (o.port.isEmpty()) throw TCliUsageError(QStringLiteral("latch: --port is needed"));
    // This throws when search and a non-empty sensor list agree, that is when both are given or
    // neither is.
    if (o.search == !o.sensors.empty())
        throw TCliUsageError(QStringLiteral("latch: give either --sensor ADDR@BAUD (one or more) or --search"));
    if (o.steps.empty()) throw TCliUsageError(QStringLiteral("latch: no action (fix, read, last, fix-all, read-all)"));
    // Every pair is compared once. The same address at two different rates, such as 12@9600 and
    // 12@115200, is still a duplicate.
    for (size_t a = 0; a < o.sensors.size(); ++a)
        for (size_t b = a + 1; b < o.sensors.size(); ++b)
            if (o.sensors[a].address == o.sensors[b].address)
                throw TCliUsageError(QStringLiteral("latch: sensor %1 is given twice").arg(o.sensors[a].address));
    return o;
}

// The kind text of a JSON row; a value outside the enum gives an empty text.
const char* KindName(TResultsRowKind kind) {
    switch (kind) {
    case TResultsRowKind::Latched: return "latched";
    case TResultsRowKind::ReadFromLatch: return "read from latch";
    case TResultsRowKind::LastResult: return "last result";
    case TResultsRowKind::EverythingLatched: return "everything latched";
    }
    return "";
}

// Writes one object per table row, numbered from 1. The address is null on the "everything
// latched" row. For the two reading kinds, value holds the number parsed back from the shown cell
// with the engine's decimal separator; when that parse fails, text holds the trimmed cell instead.
void PrintJson(QTextStream& out, const TLatchTable& table, char sep) {
    TJsonWriter w;
    w.BeginObject().Key(QStringLiteral("rows")).BeginArray();
    for (int r = 0; r < table.RowCount(); ++r) {
        const TLatchEvent& e = table.Event(r);
        const TLatchCells& cells = table.Row(r);
        w.BeginObject();
        w.Key(QStringLiteral("row")).Int(r + 1);
        w.Key(QStringLiteral("address"));
        if (e.kind == TResultsRowKind::EverythingLatched) w.Null();
        else w.Int(e.address);
        w.Key(QStringLiteral("time")).String(QString::fromStdString(e.timeText));
        w.Key(QStringLiteral("kind")).String(QString::fromLatin1(KindName(e.kind)));
        // The value as the table shows it, in mm; or the text shown instead.
        const std::string& valueCell = e.kind == TResultsRowKind::ReadFromLatch ? cells[4]
                                       : e.kind == TResultsRowKind::LastResult  ? cells[5]
                                                                                : cells[0];
        // Only rows read from the latch or reading the last result carry a value; on the other
        // kinds both value and text are null.
        const bool hasValue = e.kind == TResultsRowKind::ReadFromLatch || e.kind == TResultsRowKind::LastResult;
        bool ok = false;
        // The cell is parsed with the separator the engine shows numbers with. A cell such as "Out
        // of range" leaves ok false, so mm is not used and the cell's text is written instead.
        const double mm = hasValue ? static_cast<double>(Str2Float(valueCell, ok, sep)) : 0;
        w.Key(QStringLiteral("value"));
        if (hasValue && ok) w.Double(mm);
        else w.Null();
        w.Key(QStringLiteral("text"));
        if (hasValue && !ok) w.String(QString::fromStdString(valueCell).trimmed());
        else w.Null();
        w.EndObject();
    }
    w.EndArray().EndObject();
    out << w.Text() << "\n";
}

// The tab's columns, without their leading blanks, lined up.
void PrintText(QTextStream& out, const TLatchTable& table) {
    // Prints the rows ShownRows returns, trimmed of their leading and trailing blanks before the
    // columns are measured.
    const std::vector<TLatchCells> shown = table.ShownRows();
    std::vector<QStringList> rows;
    for (const TLatchCells& cells : shown) {
        QStringList r;
        for (const std::string& c : cells) r << QString::fromStdString(c).trimmed();
        rows.push_back(r);
    }
    // Each column is as wide as its widest trimmed cell over all rows; cells "12" and "3" give a
    // width of 2, so "3" is padded to "3 ". r[c] relies on each shown row having kLatchColumnCount
    // cells.
    std::vector<int> widths(kLatchColumnCount, 0);
    for (const QStringList& r : rows)
        for (int c = 0; c < kLatchColumnCount; ++c) widths[size_t(c)] = std::max(widths[size_t(c)], int(r[c].size()));
    for (const QStringList& r : rows) {
        QString line;
        for (int c = 0; c < kLatchColumnCount; ++c) {
            line += r[c].leftJustified(widths[size_t(c)]);
            if (c + 1 < kLatchColumnCount) line += QStringLiteral("  ");
        }
        // Trimming drops the padding after the last filled column; a row whose cells are all blank
        // prints nothing.
        line = line.trimmed();
        if (!line.isEmpty()) out << line << "\n";
    }
}

// The members are built in declaration order, so session_ and its engine exist before params_ and
// latch_ take that engine. o_ is a reference, so the options must outlive the run.
class TLatchRun {
public:
    TLatchRun(const TLatchOptions& o, const QString& folder, QTextStream& err)
        : o_(o), session_(folder, o.protocol, err), params_(session_.Engine()), latch_(session_.Engine()) {
        session_.Engine().SetEndPauseMs(0);
    }

    const TLatchTable& Table() const { return latch_.Table(); }
    TLatchEngine& Latch() { return latch_; }
    TCliSession& Session() { return session_; }

    // Registers (or finds) the sensors and identifies them. Exit status.
    int Connect() {
        TOperationEngine& engine = session_.Engine();
        // The search delay is set before either branch, so the search and the later actions both
        // see the value from --delay.
        engine.Context().SearchDelay = o_.delay;
        if (o_.search) {
            // ProbePort only checks that the port opens and then closes it again, because the
            // search opens the port itself.
            if (!session_.ProbePort(o_.port)) return kCliExitPort;
            // Owned by the engine: a pass that ran out of time may still be winding down.
            TBusSearch& search = *new TBusSearch(engine, &engine);
            // outcome stays -1 until searchFinished delivers a result; the wait below needs that
            // result and also no operation still running.
            int outcome = -1;
            QObject::connect(&search, &TBusSearch::searchFinished, [&](int result) {
                outcome = result;
                // Recheck makes WaitUntil look at its condition again, since a result that comes
                // between operations would otherwise wait for the next operation to end.
                session_.Recheck();
            });
            search.StartSearch(o_.port, QString::number(o_.delay), QString::number(o_.upper));
            session_.WaitUntil([&] { return outcome >= 0 && !engine.IsOperationRunning(); });
            // The lost port is checked first and the timeout next; any other result that is not
            // Found prints the outcome panel's text, or "no sensor found" when that panel is
            // empty.
            if (outcome == int(TSearchOutcome::PortLost)) return kCliExitPort;
            if (session_.TimedOut()) return kCliExitTimeout;
            if (outcome != int(TSearchOutcome::Found)) {
                session_.Error(session_.Status(1).isEmpty() ? QStringLiteral("no sensor found") : session_.Status(1));
                return kCliExitFailure;
            }
            // The search selects the first sensor of the registry.
            if (TDevice* first = engine.Registry().At(0))
                engine.SetSelectedAddressText(QString::number(first->AddressByte()));
        } else {
            // The first sensor is opened through OpenSensor with the port options copied in, which
            // opens the port at its rate and selects it; the others are only registered, with the
            // address as hex byte text.
            TSensorOptions first;
            static_cast<TPortOptions&>(first) = o_;
            first.address = o_.sensors[0].address;
            first.baud = o_.sensors[0].baud;
            if (const int r = session_.OpenSensor(first); r != kCliExitOk) return r;
            for (size_t i = 1; i < o_.sensors.size(); ++i)
                engine.Registry().Register(HexByteText(unsigned(o_.sensors[i].address)), o_.sensors[i].baud);
            // Identification runs once, after every sensor has been registered.
            const int r = session_.RunOperation(opIdentify, [&] { return engine.Launch(opIdentify); });
            if (r != kCliExitOk) return r;
        }
        TDeviceRegistry& reg = engine.Registry();
        // Every registered device must have identified itself, on either path, before any action
        // runs; the first one that has not stops the run.
        for (int k = 0; k < reg.DeviceCount(); ++k) {
            const TDevice* d = reg.At(k);
            if (d && !d->Identified.load()) {
                session_.Error(QStringLiteral("the sensor at address %1 did not identify itself; nothing was done")
                                   .arg(d->AddressByte()));
                return kCliExitFailure;
            }
        }
        // Each sensor's result type, as entering the tab reads it, so its
        // results convert to mm.
        const QString selected = engine.SelectedAddressText();
        // Selecting each sensor in turn reads its result type; the address selected before the
        // loop is selected again last, so the actions start from the same selection.
        for (int k = 0; k < reg.DeviceCount(); ++k) {
            if (const int r = Select(reg.At(k)->AddressByte()); r != kCliExitOk) return r;
        }
        return Select(selected.toInt());
    }

    // Makes the sensor the selected one, as choosing it in the address box
    // on the latching tab does. Exit status.
    int Select(int address) {
        TOperationEngine& engine = session_.Engine();
        // An address that is not registered, such as one given to fix but not to --sensor, ends
        // the run with kCliExitFailure.
        TDevice* d = engine.Registry().FindByAddress(address);
        if (!d) {
            session_.Error(QStringLiteral("no sensor at address %1").arg(address));
            return kCliExitFailure;
        }
        engine.SetSelectedAddressText(QString::number(address));
        // The port rate follows the selected sensor, because the sensors of one run may talk at
        // different rates.
        engine.SetPortSpeed(d->ComPortSpeed);
        engine.ModelSetup(address);
        // The firmware level is read only after ModelSetup has run for this address.
        const int level = engine.Context().FirmwareLevel.load();
        // Protocol 1 is Modbus RTU. The mode is set again on every Select, so a run that moves
        // between sensors of different firmware levels switches between Modbus and ASCII.
        if (o_.protocol == 1) {
            // As on the tab: Modbus only for the firmware levels that carry it.
            const bool modbus = ModbusParamsAllowed(level);
            // asciiNoted_ makes the fallback line print only once per run, however many sensors or
            // selections need it.
            if (!modbus && !asciiNoted_)
                session_.Error(QStringLiteral("sensor %1 (firmware level %2) is not worked over Modbus; using the "
                                              "ASCII protocol")
                                   .arg(address)
                                   .arg(level));
            asciiNoted_ = asciiNoted_ || !modbus;
            engine.Context().ProtocolMode = modbus ? 1 : 0;
        }
        // Only firmware levels above 2 get their result type read, and the receive buffer is
        // cleared before that operation starts.
        if (level > 2) {
            engine.ClearReceiveBuffer();
            return session_.RunOperation(opReadResultType, [&] { return engine.Launch(opReadResultType); });
        }
        return kCliExitOk;
    }

    // Maps the action to the operation code RunOperation waits for and to the latch engine call
    // that starts it.
    int Step(const TActionStep& s) {
        // These first values are always replaced, because the switch covers all five actions.
        int code = opLatch;
        std::function<bool()> start;
        switch (s.action) {
        case TLatchAction::Fix: code = opLatch; start = [this] { return latch_.LatchSelected(); }; break;
        case TLatchAction::Read: code = opReadLatch; start = [this] { return latch_.ReadLatchSelected(); }; break;
        case TLatchAction::Last: code = opReadLast; start = [this] { return latch_.ReadLastSelected(); }; break;
        case TLatchAction::FixAll: code = opLatchAll; start = [this] { return latch_.LatchAll(); }; break;
        case TLatchAction::ReadAll: code = opReadAllLatched; start = [this] { return latch_.ReadAll(); }; break;
        }
        // A failed Select returns its status before anything is started, so its operation never
        // runs.
        if (s.action == TLatchAction::Fix || s.action == TLatchAction::Read || s.action == TLatchAction::Last) {
            if (const int r = Select(s.address); r != kCliExitOk) return r;
        }
        return session_.RunOperation(code, start);
    }

private:
    const TLatchOptions& o_;
    TCliSession session_;
    TParameterEngine params_;
    TLatchEngine latch_;
    bool asciiNoted_ = false;
};

// Each step runs only when Connect succeeded, and the first step that fails stops the rest.
int Latch(const TLatchOptions& o, const QString& folder, QTextStream& out, QTextStream& err) {
    TLatchRun run(o, folder, err);
    int status = run.Connect();
    if (status == kCliExitOk) {
        for (const TActionStep& s : o.steps) {
            status = run.Step(s);
            if (status != kCliExitOk) break;
        }
    }
    // The port is closed before printing, on every path, including after a failure.
    run.Session().ClosePort();
    // The rows gathered so far, whatever happened.
    const char sep = run.Session().Engine().Context().DecimalSeparator.load();
    // sep is the engine's decimal separator, so JSON values are parsed with the same separator the
    // table cells were written with.
    if (o.json) PrintJson(out, run.Table(), sep);
    else PrintText(out, run.Table());
    // The table is flushed to out before any export error goes to err.
    out.flush();
    QString error;
    // Both exports are attempted even if the first fails; a failure only turns a zero status into
    // kCliExitFailure and leaves an earlier exit status as it was.
    if (!o.report.isEmpty() && !run.Latch().ExportReport(o.report, &error)) {
        run.Session().Error(QStringLiteral("%1 cannot be written: %2").arg(o.report, error));
        if (status == kCliExitOk) status = kCliExitFailure;
    }
    if (!o.xlsx.isEmpty() && !run.Latch().ExportWorkbook(o.xlsx, &error)) {
        run.Session().Error(QString::fromLatin1(kWorkbookFailedText) + QStringLiteral(" (%1)").arg(error));
        if (status == kCliExitOk) status = kCliExitFailure;
    }
    return status;
}

}  // namespace

// The help text; its exit-status list matches the values this file returns.
QString LatchUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli latch --port PATH (--sensor ADDR@BAUD ... | --search [--upper N] [--delay MS])\n"
        "                         [--protocol ascii|modbus] [--report FILE] [--xlsx FILE] [--json]\n"
        "                         ACTION...\n"
        "ACTION: fix ADDR | read ADDR | last ADDR | fix-all | read-all\n"
        "\n"
        "Latches and reads results as the \"Latching result\" tab does, for readings taken at the\n"
        "same moment. The sensors are registered at the given addresses and rates and identified,\n"
        "or found by a search. The actions run in order and append rows to one results table,\n"
        "which is printed at the end:\n"
        "  fix ADDR      latch the result of the sensor at ADDR       (\"Latch the result\")\n"
        "  read ADDR     read its latched result                      (\"Read from latch\")\n"
        "  last ADDR     read its last result                         (\"Read the last result\")\n"
        "  fix-all       one broadcast latch per baud rate of the sensors, each followed by\n"
        "                the search delay                             (\"Latch all\")\n"
        "  read-all      read the latched result of every sensor      (\"Read all\")\n"
        "\n"
        "  --port PATH        the serial device (/dev/ttyUSB0, /dev/pts/5) or COM1 to COM256\n"
        "  --sensor ADDR@BAUD a sensor at address 1 to 255 talking at BAUD bit/s; repeat for more\n"
        "  --search           find the sensors first (addresses 1 to --upper, default 3)\n"
        "  --delay MS         the search delay, also the wait of fix-all (default 40; at least 10)\n"
        "  --protocol P       ascii (default) or modbus\n"
        "  --report FILE      write the table as \"Report.txt\" text to FILE\n"
        "  --xlsx FILE        write the table as a workbook to FILE\n"
        "  --json             one JSON document on stdout: {\"rows\": [{\"row\", \"address\", \"time\",\n"
        "                     \"kind\", \"value\" (mm or null), \"text\" (\"Out of range\", \"No data\"\n"
        "                     or null)}, ...]}\n"
        "\n"
        "Exit status: 0 done, 1 a sensor did not identify itself, none was found, or an export\n"
        "failed, 2 bad arguments, 3 a sensor did not answer in time (\"Sensor response interval\n"
        "exceeded\"; the rows gathered so far are still printed), 4 the port cannot be opened or\n"
        "stopped working.\n");
}

int RunLatchCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out, QTextStream& err) {
    // Help is checked before parsing, so asking for help prints the usage even when required
    // options are missing.
    if (TCliArgs(QStringLiteral("latch"), words).HelpWanted()) {
        out << LatchUsage();
        return kCliExitOk;
    }
    // Parsing happens inside the lambda, so a TCliUsageError thrown by ParseLatchOptions or by the
    // run is handled by RunReportingUsageErrors.
    return RunReportingUsageErrors(err, [&] { return Latch(ParseLatchOptions(words), settingsFolder, out, err); });
}
