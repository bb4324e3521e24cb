/*
 * Implements the params command. ParseOptions takes the action word and its options. The "sets"
 * action only lists the kept parameter sets of the settings file; every other action goes through
 * SensorAction. SensorAction checks a write's edits, opens and identifies the sensor in a
 * TParamsSession, runs one operation of the parameters tab, then prints the sensor, its values and
 * the outcome status as text or as one JSON object. TParamsSession ties the CLI session to a
 * parameter engine on its operation engine, and its Run waits for the operation to end.
 */
#include "cli/ParamsCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <functional>
#include <map>
#include <optional>

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "operations/OperationEngine.h"
#include "text/HexText.h"
#include "parameters/KeptParameterSets.h"
#include "parameters/engine/ParameterEngine.h"
#include "shell/IniFile.h"

namespace {

// Sensor options plus the action and the write sources. sets keeps the --set edits in command-line
// order.
struct TParamsOptions : TSensorOptions {
    QString action;
    std::vector<std::pair<QString, QString>> sets;  // --set ID=TEXT, in order
    QString fromSet;
    // hasFromSet records that --from-set was given even when its value is empty.
    bool hasFromSet = false;
};

TParamsOptions ParseOptions(const QStringList& words) {
    TParamsOptions o;
    // The action must be the first word; the words after it are the options.
    if (words.isEmpty()) throw TCliUsageError("params: an action is needed (read, write, defaults, flash, sets)");
    o.action = words.front();
    static const QStringList actions = {"read", "write", "defaults", "flash", "sets"};
    if (!actions.contains(o.action)) throw TCliUsageError("params: unknown action '" + o.action + "'");

    // The options are scanned under the name "params ACTION", so messages name the action.
    const TCliArgs args("params " + o.action, words.mid(1));
    const bool write = o.action == "write";
    args.Scan([&](const QString& option, const TCliArgs::TTakeValue& value) {
        // The "sets" action takes only --json; returning false marks any other option as one this
        // action does not take.
        if (o.action == "sets") {
            if (option != "--json") return false;
            o.json = true;
        } else if (option == "--set" && write) {
            const QString v = value();
            const int eq = v.indexOf('=');
            // eq <= 0 rejects a value with no '=' (-1) and one with an empty id, such as "=5". The
            // id is trimmed, and the text after '=' is kept as typed, even when it is empty.
            if (eq <= 0) throw TCliUsageError("--set needs ID=TEXT, not '" + v + "'");
            o.sets.emplace_back(v.left(eq).trimmed(), v.mid(eq + 1));
        } else if (option == "--from-set" && write) {
            o.fromSet = value();
            o.hasFromSet = true;
        } else {
            return TakeSensorOption(option, value, o);
        }
        return true;
    });
    // Only the sensor actions need the port, the address and the rate.
    if (o.action != "sets") RequireSensor(args, o);
    // A write needs exactly one source: this throws when both --set and --from-set are given, or
    // neither is.
    if (write && o.sets.empty() == !o.hasFromSet)
        throw TCliUsageError("params write: give either --set ID=TEXT (any number of them) or --from-set NAME");
    return o;
}

// The parameter an --set names: a kept-list number (two hexadecimal digits)
// or a script name.
const TParamDef* ParamOfId(const QString& id) {
    bool ok = false;
    // A two-character id that parses as hexadecimal, such as "0A", is a kept-list number; "A" or a
    // longer id is looked up as a script name instead.
    const int number = id.toInt(&ok, 16);
    if (ok && id.size() == 2) return ParamOfKeptNumber(number);
    return ParamOfKey(id.toStdString());
}

QString SettingsPath(const QString& folder) { return QDir(folder).filePath("Settings.ini"); }

// The kept sets of the settings file. A missing file has none.
bool LoadSets(const QString& folder, std::vector<TParamListArr>& sets) {
    // A missing file is not an error: sets is left empty and the result is true. Only a file that
    // exists but cannot be read gives false.
    const QString path = SettingsPath(folder);
    sets.clear();
    if (!QFileInfo::exists(path)) return true;
    const std::optional<std::string> text = ReadWholeFile(path.toStdString());
    if (!text) return false;
    sets = LoadParamList(SettingsTextLines(*text));
    return true;
}

// The parameters that exist at the level, by kept-list number.
std::map<int, const TParamDef*> ParamsAtLevel(int level) {
    // The map orders the parameters by kept-list number for printing. KeptNumber 0 marks a
    // parameter that is not on the kept list, so it is skipped.
    std::map<int, const TParamDef*> byNumber;
    for (const TParamDef& def : ParamTable())
        if (def.KeptNumber != 0 && ParamExists(def, level)) byNumber[def.KeptNumber] = &def;
    return byNumber;
}

QString KeptNumberText(int number) { return QString::fromStdString(HexByteText(static_cast<unsigned>(number))); }

QString Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

// The sensor on the engine, registered at its address and rate and identified
// so that its firmware level is known.
class TParamsSession {
public:
    // session_ is declared before params_, so the engine exists when the parameter engine is built
    // on it.
    TParamsSession(const TParamsOptions& o, const QString& folder, QTextStream& err)
        : opts_(o), session_(folder, o.protocol, err), params_(session_.Engine()) {
        session_.Engine().SetEndPauseMs(0);
    }

    TParameterEngine& Params() { return params_; }
    TCliSession& Session() { return session_; }
    TDevice* Device() { return session_.Engine().SelectedDevice(); }
    int Level() const { return params_.FirmwareLevel(); }

    // Opens the port and identifies the sensor. Returns an exit status.
    int Connect() {
        // Opening the port and identifying must succeed before any parameter operation, since the
        // firmware level decides which parameters exist.
        if (const int r = session_.OpenSensor(opts_); r != kCliExitOk) return r;
        params_.ResetParamsReadFlags(1);
        params_.SetCurrentItemIndex(0);
        TOperationEngine& engine = session_.Engine();
        const int r = session_.RunOperation(opIdentify, [&] { return engine.Launch(opIdentify); });
        if (r != kCliExitOk) return r;
        // Its answer (a Modbus exception, a malformed text) has been reported
        // already; without the model the firmware level would be a guess.
        if (const TDevice* d = Device(); !d || !d->Identified.load()) {
            session_.Error(QStringLiteral("the sensor at address %1 did not identify itself; nothing was done")
                               .arg(opts_.address));
            return kCliExitFailure;
        }
        // Protocol 1 is Modbus RTU. For levels without Modbus parameters the mode drops to ASCII
        // for the rest of the run, after one line on err.
        if (opts_.protocol == 1 && !ModbusParamsAllowed(Level())) {
            // As on the parameters tab: this sensor's parameters travel in ASCII.
            session_.Error(QStringLiteral("parameters of this sensor (firmware level %1) are not carried over "
                                          "Modbus; using the ASCII protocol")
                               .arg(Level()));
            engine.Context().ProtocolMode = 0;
        }
        return kCliExitOk;
    }

    // Starts an operation of the parameters tab and waits until it has ended.
    int Run(int code, const std::function<TParamStart()>& start) {
        // Only TParamStart::Started counts as started; any other result makes RunOperation return
        // kCliExitFailure.
        return session_.RunOperation(code, [&] { return start() == TParamStart::Started; });
    }

private:
    const TParamsOptions& opts_;
    TCliSession session_;
    TParameterEngine params_;
};

void WriteSensorJson(TJsonWriter& w, TParamsSession& s) {
    // The model is the trimmed model text, or an empty string when no sensor is selected.
    w.Key("level").Int(s.Level());
    TDevice* d = s.Device();
    w.Key("model").String(d ? Trimmed(d->Model) : QString());
}

// The values object holds one member per parameter at the sensor's level, keyed by kept-list
// number in ascending order, with the text the tab's form holds.
void WriteValuesJson(TJsonWriter& w, TParamsSession& s) {
    w.Key("values").BeginObject();
    for (const auto& [number, def] : ParamsAtLevel(s.Level()))
        w.Key(KeptNumberText(number)).String(QString::fromStdString(ParamText(s.Params().Form(), *def, s.Level())));
    w.EndObject();
}

void PrintSensorText(QTextStream& out, TParamsSession& s) {
    TDevice* d = s.Device();
    // With no selected sensor, the address prints as 0 and the model as empty.
    out << "Sensor " << (d ? d->AddressByte() : 0) << ": " << (d ? Trimmed(d->Model) : QString())
        << ", firmware level " << s.Level() << "\n";
    for (const auto& [number, def] : ParamsAtLevel(s.Level())) {
        out << KeptNumberText(number) << "  " << Trimmed(def->Title) << ": "
            << QString::fromStdString(ParamText(s.Params().Form(), *def, s.Level())) << "\n";
    }
}

// The kept sets of the settings file; reports an unreadable file.
std::optional<std::vector<TParamListArr>> ReadSets(const QString& folder, QTextStream& err) {
    std::vector<TParamListArr> sets;
    if (LoadSets(folder, sets)) return sets;
    // The unreadable settings file is reported with the parameter-list read message, and the
    // caller then returns kCliExitFailure.
    err << "quorvis-cli: " << QString::fromStdString(kMsgParamListRead) << "\n";
    return std::nullopt;
}

int Sets(const TParamsOptions& o, const QString& folder, QTextStream& out, QTextStream& err) {
    const auto sets = ReadSets(folder, err);
    if (!sets) return kCliExitFailure;
    // Text mode prints only the set names, one per line, in the file's order.
    if (!o.json) {
        for (const TParamListArr& s : *sets) out << QString::fromStdString(s.Name) << "\n";
        return kCliExitOk;
    }
    TJsonWriter w;
    w.BeginObject().Key("sets").BeginArray();
    for (const TParamListArr& s : *sets) {
        w.BeginObject().Key("name").String(QString::fromStdString(s.Name));
        w.Key("values").BeginObject();
        for (int n = 0; n < kParamListSize; ++n) {
            const std::string& value = s.Arr[static_cast<size_t>(n)];
            // Empty entries of a set are left out, so a set's values object holds only the numbers
            // that set carries.
            if (!value.empty()) w.Key(KeptNumberText(n)).String(QString::fromStdString(value));
        }
        w.EndObject().EndObject();
    }
    w.EndArray().EndObject();
    out << w.Text() << "\n";
    return kCliExitOk;
}

// The parameters --set names, checked before the sensor is touched.
void CheckEditIds(const TParamsOptions& o) {
    // Runs before the sensor is touched: an id that names no parameter, or one that is not on the
    // kept list, is a usage error.
    for (const auto& edit : o.sets) {
        const TParamDef* def = ParamOfId(edit.first);
        if (!def || def->KeptNumber == 0) throw TCliUsageError("params write: unknown parameter '" + edit.first + "'");
    }
}

// The parameters --set names must exist on the identified sensor.
void CheckEditLevels(const TParamsOptions& o, int level) {
    // Runs after identification, when the level is known; ids were already checked, so def is not
    // null for an id that passed CheckEditIds.
    for (const auto& edit : o.sets) {
        const TParamDef* def = ParamOfId(edit.first);
        if (def && !ParamExists(*def, level))
            throw TCliUsageError(QStringLiteral("params write: parameter %1 does not exist on this sensor "
                                                "(firmware level %2)")
                                     .arg(KeptNumberText(def->KeptNumber))
                                     .arg(level));
    }
}

// The edits of "params write" on the tab's model, as an operator types them.
void ApplyEdits(const TParamsOptions& o, const TParamListArr* set, TParameterEngine& pe) {
    // Only one of the kept set and the --set edits is given (ParseOptions). Cell 6 is always
    // recomputed from cells 5 and 4 afterwards, so any value set for it directly is replaced.
    const int level = pe.FirmwareLevel();
    if (set) ApplyParamList(*set, level, pe.DecimalSeparator(), pe.Form());
    for (const auto& [id, text] : o.sets)
        if (const TParamDef* def = ParamOfId(id)) SetParamText(pe.Form(), *def, text.toStdString(), level);
    pe.Form().Cells[6] = OutputPeriodFromTexts(pe.Form().Cells[5], pe.Form().Cells[4], pe.DecimalSeparator());
}

// Reads the parameters, applies the edits and writes them.
int Write(const TParamsOptions& o, const std::optional<TParamListArr>& keptSet, TParamsSession& s) {
    TParameterEngine& pe = s.Params();
    // The sensor's parameters are read first, so those not edited keep their current values in the
    // written set.
    const int r = s.Run(opReadParams, [&] { return pe.ReadParameters(); });
    if (r != kCliExitOk) return r;
    ApplyEdits(o, keptSet ? &*keptSet : nullptr, pe);
    const TWriteLaunch launch = pe.WriteParameters();
    // An invalid form starts no write: the validation message, or a general one when it is empty,
    // goes to err and the exit status is kCliExitInvalid.
    if (launch.Result == TParamStart::Invalid) {
        s.Session().Error(QString::fromStdString(launch.Validation.Message.empty()
                                                     ? std::string("The parameter values cannot be written")
                                                     : launch.Validation.Message));
        return kCliExitInvalid;
    }
    // Already started (or refused): the wait is for its end.
    return s.Run(opWriteParams, [&] { return launch.Result; });
}

int SensorAction(const TParamsOptions& o, const QString& folder, QTextStream& out, QTextStream& err) {
    // What a write applies is checked before the sensor is touched.
    std::optional<TParamListArr> keptSet;
    // The edit ids and the kept set are checked before any session exists, so a bad id or an
    // unknown set name never opens the port.
    if (o.action == "write") {
        CheckEditIds(o);
        if (o.hasFromSet) {
            const auto sets = ReadSets(folder, err);
            if (!sets) return kCliExitFailure;
            const int i = FindParamList(*sets, o.fromSet.toStdString());
            // A set name that is not found is a usage error that names the settings file's path.
            if (i < 0)
                throw TCliUsageError("params write: no kept set named '" + o.fromSet + "' in " +
                                     QDir::toNativeSeparators(SettingsPath(folder)));
            keptSet = (*sets)[static_cast<size_t>(i)];
        }
    }

    TParamsSession s(o, folder, err);
    int r = s.Connect();
    if (r != kCliExitOk) return r;
    TParameterEngine& pe = s.Params();
    // The edits are checked against the identified sensor's level before anything is written.
    if (o.action == "write") CheckEditLevels(o, s.Level());

    // "read" is the remaining case: the actions that reach here are flash, defaults, write and
    // read.
    if (o.action == "flash") r = s.Run(opSaveFlash, [&] { return pe.SaveToFlash(); });
    else if (o.action == "defaults") r = s.Run(opDefaults, [&] { return pe.RestoreDefaults(); });
    else if (o.action == "write") r = Write(o, keptSet, s);
    else r = s.Run(opReadParams, [&] { return pe.ReadParameters(); });
    if (r != kCliExitOk) return r;

    // Panel 1 holds the outcome text the operation left, which is printed in both output modes.
    const QString& status = s.Session().Status(1);
    // Flash prints only its status; the other actions also print the sensor and its values.
    const bool withValues = o.action != "flash";
    if (o.json) {
        // Members in the order of their names.
        TJsonWriter w;
        w.BeginObject();
        TDevice* d = s.Device();
        // Only write and defaults report the sensor's address and rate in JSON.
        if (d && (o.action == "write" || o.action == "defaults")) {
            w.Key("address").Int(d->AddressByte());
            w.Key("baud").Int(d->ComPortSpeed);
        }
        if (withValues) WriteSensorJson(w, s);
        w.Key("status").String(status);
        if (withValues) WriteValuesJson(w, s);
        w.EndObject();
        out << w.Text() << "\n";
    } else {
        // In text mode, write prints only the status line, not the parameter list.
        if (withValues && o.action != "write") PrintSensorText(out, s);
        out << status << "\n";
    }
    return kCliExitOk;
}

}  // namespace

QString ParamsUsage() {
    return QStringLiteral(
        "params read     --port PATH --address N --baud B [--protocol ascii|modbus] [--json]\n"
        "params write    --port PATH --address N --baud B (--set ID=TEXT ... | --from-set NAME)\n"
        "                [--protocol ascii|modbus] [--json]\n"
        "params defaults --port PATH --address N --baud B [--protocol ascii|modbus] [--json]\n"
        "params flash    --port PATH --address N --baud B [--protocol ascii|modbus] [--json]\n"
        "params sets     [--json]\n");
}

int RunParamsCommand(const QStringList& args, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    // Parse errors thrown inside the lambda are handled by RunReportingUsageErrors, and both
    // streams are flushed afterwards whatever the status.
    const int status = RunReportingUsageErrors(err, [&] {
        const TParamsOptions o = ParseOptions(args);
        return o.action == "sets" ? Sets(o, settingsFolder, out, err) : SensorAction(o, settingsFolder, out, err);
    });
    out.flush();
    err.flush();
    return status;
}
