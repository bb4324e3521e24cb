#include "cli/ParamsCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "operations/PortDiscovery.h"
#include "operations/OperationEngine.h"
#include "parameters/KeptParameterSets.h"
#include "parameters/engine/ParameterEngine.h"
#include "shell/IniFile.h"

namespace {

const int kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

struct TOptions {
    QString action;
    QString port;
    int address = -1;
    int baud = -1;
    int protocol = 0;
    bool json = false;
    std::vector<std::pair<QString, QString>> sets;  // --set ID=TEXT, in order
    QString fromSet;
    bool hasFromSet = false;
};

class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<int> ParseInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

TOptions ParseOptions(const QStringList& args) {
    TOptions o;
    if (args.isEmpty()) throw TUsageError("params: an action is needed (read, write, defaults, flash, sets)");
    o.action = args.front();
    static const QStringList actions = {"read", "write", "defaults", "flash", "sets"};
    if (!actions.contains(o.action)) throw TUsageError("params: unknown action '" + o.action.toStdString() + "'");

    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) throw TUsageError(a.toStdString() + " needs a value");
            return args[++i];
        };
        if (a == "--json") {
            o.json = true;
        } else if (a == "--port") {
            o.port = value();
        } else if (a == "--address") {
            const QString v = value();
            const auto n = ParseInt(v);
            if (!n || *n < 1 || *n > 255)
                throw TUsageError("--address must be a number from 1 to 255, not '" + v.toStdString() + "'");
            o.address = *n;
        } else if (a == "--baud") {
            const QString v = value();
            const auto n = ParseInt(v);
            if (!n || std::find(std::begin(kBaudRates), std::end(kBaudRates), *n) == std::end(kBaudRates))
                throw TUsageError("--baud must be one of 9600 19200 38400 57600 115200 230400 460800 921600, not '" +
                                  v.toStdString() + "'");
            o.baud = *n;
        } else if (a == "--protocol") {
            const QString v = value();
            if (v == "ascii") {
                o.protocol = 0;
            } else if (v == "modbus") {
                o.protocol = 1;
            } else {
                throw TUsageError("--protocol must be ascii or modbus, not '" + v.toStdString() + "'");
            }
        } else if (a == "--set" && o.action == "write") {
            const QString v = value();
            const int eq = v.indexOf('=');
            if (eq <= 0) throw TUsageError("--set needs ID=TEXT, not '" + v.toStdString() + "'");
            o.sets.emplace_back(v.left(eq).trimmed(), v.mid(eq + 1));
        } else if (a == "--from-set" && o.action == "write") {
            o.fromSet = value();
            o.hasFromSet = true;
        } else {
            throw TUsageError("params " + o.action.toStdString() + ": unknown option '" + a.toStdString() + "'");
        }
    }

    if (o.action != "sets") {
        if (o.port.isEmpty()) throw TUsageError("params " + o.action.toStdString() + ": --port is needed");
        if (o.address < 0) throw TUsageError("params " + o.action.toStdString() + ": --address is needed");
        if (o.baud < 0) throw TUsageError("params " + o.action.toStdString() + ": --baud is needed");
    }
    if (o.action == "write" && o.sets.empty() == !o.hasFromSet)
        throw TUsageError("params write: give either --set ID=TEXT (any number of them) or --from-set NAME");
    return o;
}

// The parameter an --set names: a kept-list number (two hexadecimal digits)
// or a script name.
const TParamDef* ParamOfId(const QString& id) {
    bool ok = false;
    const int number = id.toInt(&ok, 16);
    if (ok && id.size() == 2) return ParamOfKeptNumber(number);
    return ParamOfKey(id.toStdString());
}

QString SettingsPath(const QString& folder) { return QDir(folder).filePath("Settings.ini"); }

// The kept sets of the settings file. A missing file has none.
bool LoadSets(const QString& folder, std::vector<TParamListArr>& sets) {
    const QString path = SettingsPath(folder);
    sets.clear();
    if (!QFileInfo::exists(path)) return true;
    const std::optional<std::string> text = ReadWholeFile(path.toStdString());
    if (!text) return false;
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    sets = LoadParamList(lines);
    return true;
}

// The values the tab shows, by kept-list number, for the parameters that
// exist at the level.
QJsonObject ValuesJson(const TParamFormState& form, int level) {
    QJsonObject values;
    for (const TParamDef& def : ParamTable()) {
        if (def.KeptNumber == 0 || !ParamExists(def, level)) continue;
        values.insert(QString::fromStdString(HexByte(def.KeptNumber)),
                      QString::fromStdString(ParamText(form, def, level)));
    }
    return values;
}

QString Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

void PrintValuesText(QTextStream& out, const TParamFormState& form, int level) {
    std::map<int, const TParamDef*> byNumber;
    for (const TParamDef& def : ParamTable())
        if (def.KeptNumber != 0 && ParamExists(def, level)) byNumber[def.KeptNumber] = &def;
    for (const auto& [number, def] : byNumber) {
        out << QString::fromStdString(HexByte(static_cast<unsigned>(number))) << "  "
            << Trimmed(def->Title) << ": " << QString::fromStdString(ParamText(form, *def, level)) << "\n";
    }
}

void PrintJson(QTextStream& out, const QJsonObject& o) {
    out << QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// One sensor on the engine: the port opened at the sensor's rate, the sensor
// registered at its address and identified so its firmware level is known.
class TSession {
public:
    TSession(const TOptions& o, const QString& folder, QTextStream& err)
        : opts_(o), err_(err), engine_(folder), params_(engine_) {
        engine_.SetEndPauseMs(0);
        QObject::connect(&engine_, &TOperationEngine::operatorMessage,
                         [this](const QString& t) { err_ << QString(t).replace('\r', '\n') << "\n"; });
        QObject::connect(&engine_, &TOperationEngine::statusText, [this](int panel, const QString& t) {
            if (panel == 1) status_ = t;
        });
        QObject::connect(&engine_, &TOperationEngine::operationFinished, [this](int code, bool out) {
            finishedCode_ = code;
            timedOut_ = out;
            if (loop_) loop_->quit();
        });
    }

    TOperationEngine& Engine() { return engine_; }
    TParameterEngine& Params() { return params_; }
    const QString& Status() const { return status_; }

    // Opens the port and identifies the sensor. Returns an exit status.
    int Connect() {
        try {
            if (!engine_.SelectPort(opts_.port)) {
                err_ << "params: no port given\n";
                return kParamsExitUsage;
            }
        } catch (const std::exception&) {
            err_ << "params: '" << opts_.port << "' is not a port name\n";
            return kParamsExitUsage;
        }
        engine_.SetPortSpeed(opts_.baud);
        if (!engine_.ConnectPort()) {
            err_ << engine_.PortOpenProblem() << "\n";
            return kParamsExitPort;
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", opts_.address);
        if (!engine_.Registry().Register(hex, opts_.baud)) return kParamsExitFailure;
        engine_.SetSelectedAddressText(QString::number(opts_.address));
        params_.ResetParamsReadFlags(1);
        params_.SetCurrentItemIndex(0);
        engine_.Context().ProtocolMode = opts_.protocol;

        const int r = Run(opIdentify, [this] { return engine_.Launch(opIdentify); });
        if (r != kParamsExitOk) return r;
        if (opts_.protocol == 1 && !ModbusParamsAllowed(params_.FirmwareLevel())) {
            // As on the parameters tab: this sensor's parameters travel in ASCII.
            err_ << "params: parameters of this sensor (firmware level " << params_.FirmwareLevel()
                 << ") are not carried over Modbus; using the ASCII protocol\n";
            engine_.Context().ProtocolMode = 0;
        }
        return kParamsExitOk;
    }

    // Starts an operation and runs the event loop until it has ended.
    int Run(int code, const std::function<bool()>& start) {
        finishedCode_ = -1;
        timedOut_ = false;
        if (!start()) {
            err_ << "params: the operation could not be started\n";
            return kParamsExitFailure;
        }
        return Wait(code);
    }
    // Runs the event loop until the operation that was started has ended.
    int Wait(int code) {
        QEventLoop loop;
        loop_ = &loop;
        while (finishedCode_ != code) loop.exec();
        loop_ = nullptr;
        finishedCode_ = -1;
        if (timedOut_) {
            timedOut_ = false;
            err_ << kResponseTimeoutText << "\n";
            return kParamsExitTimeout;
        }
        return kParamsExitOk;
    }
    int RunParam(int code, const std::function<TParamStart()>& start) {
        return Run(code, [&] { return start() == TParamStart::Started; });
    }

    TDevice* Device() { return engine_.SelectedDevice(); }

private:
    const TOptions& opts_;
    QTextStream& err_;
    TOperationEngine engine_;
    TParameterEngine params_;
    QString status_;
    int finishedCode_ = -1;
    bool timedOut_ = false;
    QEventLoop* loop_ = nullptr;
};

QJsonObject SensorJson(TSession& s) {
    QJsonObject o;
    o.insert("level", s.Params().FirmwareLevel());
    TDevice* d = s.Device();
    o.insert("model", d ? Trimmed(d->Model) : QString());
    o.insert("values", ValuesJson(s.Params().Form(), s.Params().FirmwareLevel()));
    return o;
}

void PrintSensorText(QTextStream& out, TSession& s) {
    TDevice* d = s.Device();
    out << "Sensor " << (d ? d->AddressByte() : 0) << ": " << (d ? Trimmed(d->Model) : QString())
        << ", firmware level " << s.Params().FirmwareLevel() << "\n";
    PrintValuesText(out, s.Params().Form(), s.Params().FirmwareLevel());
}

int Sets(const TOptions& o, const QString& folder, QTextStream& out, QTextStream& err) {
    std::vector<TParamListArr> sets;
    if (!LoadSets(folder, sets)) {
        err << QString::fromStdString(kMsgParamListRead) << "\n";
        return kParamsExitFailure;
    }
    if (!o.json) {
        for (const TParamListArr& s : sets) out << QString::fromStdString(s.Name) << "\n";
        return kParamsExitOk;
    }
    QJsonArray list;
    for (const TParamListArr& s : sets) {
        QJsonObject values;
        for (int n = 0; n < kParamListSize; ++n)
            if (!s.Arr[static_cast<size_t>(n)].empty())
                values.insert(QString::fromStdString(HexByte(static_cast<unsigned>(n))),
                              QString::fromStdString(s.Arr[static_cast<size_t>(n)]));
        QJsonObject one;
        one.insert("name", QString::fromStdString(s.Name));
        one.insert("values", values);
        list.append(one);
    }
    QJsonObject doc;
    doc.insert("sets", list);
    PrintJson(out, doc);
    return kParamsExitOk;
}

// The parameters --set names, checked before the sensor is touched.
int CheckEditIds(const TOptions& o, QTextStream& err) {
    for (const auto& edit : o.sets) {
        const TParamDef* def = ParamOfId(edit.first);
        if (!def || def->KeptNumber == 0) {
            err << "params write: unknown parameter '" << edit.first << "'\n";
            return kParamsExitUsage;
        }
    }
    return kParamsExitOk;
}

// The parameters --set names must exist on the identified sensor.
int CheckEditLevels(const TOptions& o, int level, QTextStream& err) {
    for (const auto& edit : o.sets) {
        const TParamDef* def = ParamOfId(edit.first);
        if (def && !ParamExists(*def, level)) {
            err << "params write: parameter " << QString::fromStdString(HexByte(def->KeptNumber))
                << " does not exist on this sensor (firmware level " << level << ")\n";
            return kParamsExitUsage;
        }
    }
    return kParamsExitOk;
}

// The edits of "params write" on the tab's model, as an operator types them.
void ApplyEdits(const TOptions& o, const TParamListArr* set, TParameterEngine& pe) {
    const int level = pe.FirmwareLevel();
    if (set) ApplyParamList(*set, level, pe.DecimalSeparator(), pe.Form());
    for (const auto& [id, text] : o.sets)
        if (const TParamDef* def = ParamOfId(id)) SetParamText(pe.Form(), *def, text.toStdString(), level);
    pe.Form().Cells[6] = OutputPeriodFromTexts(pe.Form().Cells[5], pe.Form().Cells[4], pe.DecimalSeparator());
}

int SensorAction(const TOptions& o, const QString& folder, QTextStream& out, QTextStream& err) {
    // What a write applies is checked before the sensor is touched.
    std::optional<TParamListArr> keptSet;
    if (o.action == "write") {
        if (const int r = CheckEditIds(o, err); r != kParamsExitOk) return r;
        if (o.hasFromSet) {
            std::vector<TParamListArr> sets;
            if (!LoadSets(folder, sets)) {
                err << QString::fromStdString(kMsgParamListRead) << "\n";
                return kParamsExitFailure;
            }
            const int i = FindParamList(sets, o.fromSet.toStdString());
            if (i < 0) {
                err << "params write: no kept set named '" << o.fromSet << "' in "
                    << QDir::toNativeSeparators(SettingsPath(folder)) << "\n";
                return kParamsExitUsage;
            }
            keptSet = sets[static_cast<size_t>(i)];
        }
    }

    TSession s(o, folder, err);
    int r = s.Connect();
    if (r != kParamsExitOk) return r;
    TParameterEngine& pe = s.Params();
    if (o.action == "write") {
        r = CheckEditLevels(o, pe.FirmwareLevel(), err);
        if (r != kParamsExitOk) return r;
    }

    if (o.action == "flash") {
        r = s.RunParam(opSaveFlash, [&] { return pe.SaveToFlash(); });
    } else if (o.action == "defaults") {
        r = s.RunParam(opDefaults, [&] { return pe.RestoreDefaults(); });
    } else {
        r = s.RunParam(opReadParams, [&] { return pe.ReadParameters(); });
        if (r == kParamsExitOk && o.action == "write") {
            ApplyEdits(o, keptSet ? &*keptSet : nullptr, pe);
            const TWriteLaunch launch = pe.WriteParameters();
            if (launch.Result == TParamStart::Invalid) {
                err << QString::fromStdString(launch.Validation.Message.empty()
                                                  ? std::string("The parameter values cannot be written")
                                                  : launch.Validation.Message)
                    << "\n";
                return kParamsExitInvalid;
            }
            if (launch.Result != TParamStart::Started) {
                err << "params: the operation could not be started\n";
                return kParamsExitFailure;
            }
            r = s.Wait(opWriteParams);
        }
    }
    if (r != kParamsExitOk) return r;

    const bool withValues = o.action != "flash";
    if (o.json) {
        QJsonObject doc = withValues ? SensorJson(s) : QJsonObject{};
        doc.insert("status", s.Status());
        if (o.action == "write" || o.action == "defaults") {
            if (TDevice* d = s.Device()) {
                doc.insert("address", d->AddressByte());
                doc.insert("baud", d->ComPortSpeed);
            }
        }
        PrintJson(out, doc);
    } else {
        if (withValues && o.action != "write") PrintSensorText(out, s);
        out << s.Status() << "\n";
    }
    return kParamsExitOk;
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
    TOptions o;
    try {
        o = ParseOptions(args);
    } catch (const TUsageError& e) {
        err << e.what() << "\n" << ParamsUsage();
        err.flush();
        return kParamsExitUsage;
    }
    int r = o.action == "sets" ? Sets(o, settingsFolder, out, err)
                               : SensorAction(o, settingsFolder, out, err);
    out.flush();
    err.flush();
    return r;
}
