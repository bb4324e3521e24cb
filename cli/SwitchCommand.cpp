/*
 * Runs the "on" and "off" commands. Only the sensor options are parsed, the sensor is opened
 * through a session and the switch runs as one engine operation. The port is then closed, and the
 * status text the session holds afterwards is printed as plain text or JSON. An empty status
 * counts as no confirmation.
 */
#include "cli/SwitchCommand.h"

#include <QTextStream>

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "operations/OperationEngine.h"

namespace {

TSensorOptions ParseSwitchOptions(const TCliArgs& args) {
    TSensorOptions o;
    args.Scan([&](const QString& option, const TCliArgs::TTakeValue& value) {
        return TakeSensorOption(option, value, o);
    });
    RequireSensor(args, o);
    return o;
}

// Switches the sensor and prints what it confirmed; returns the exit status.
int Switch(bool on, const TSensorOptions& o, const QString& settingsFolder, QTextStream& out, QTextStream& err) {
    TCliSession session(settingsFolder, o.protocol, err);
    if (const int status = session.OpenSensor(o); status != kCliExitOk) return status;
    TOperationEngine& engine = session.Engine();
    // The callback always reports a successful launch, so a non-OK status can only come from the
    // session running the operation.
    const int status = session.RunOperation(-1, [&] {
        if (on) engine.SwitchSensorOn();
        else engine.SwitchSensorOff();
        return true;
    });
    // The port is closed before any result is checked, so every path after the operation leaves it
    // closed.
    session.ClosePort();
    if (status != kCliExitOk) return status;
    const QString& state = session.Status(0);
    // An operation that ended OK but left Status(0) empty means the sensor confirmed nothing,
    // which gives status 1 instead of OK.
    if (state.isEmpty()) {
        err << "quorvis-cli: the sensor did not confirm\n";
        return kCliExitFailure;
    }
    if (o.json) {
        TJsonWriter w;
        w.BeginObject().Key(QStringLiteral("status")).String(state).EndObject();
        out << w.Text() << "\n";
    } else {
        out << state << "\n";
    }
    return kCliExitOk;
}

}  // namespace

// arg fills every %1 with the same word, e.g. "Turn off the sensor" and "  Sensor off".
QString SwitchUsage(bool on) {
    const QString name = on ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral(
               "Usage: quorvis-cli %1 --port PATH --address N --baud B [--protocol ascii|modbus] [--json]\n"
               "\n"
               "Switches the sensor at address N, talking at B bit/s, %1 (as \"Turn %1 the sensor\"),\n"
               "without a search, and prints what the sensor confirmed (\"  Sensor %1\").\n"
               "\n"
               "  --port PATH       the serial device (/dev/ttyUSB0, /dev/pts/5) or COM1 to COM256\n"
               "  --address N       the sensor's network address, 1 to 255\n"
               "  --baud B          its baud rate: 9600 19200 38400 57600 115200 230400 460800 921600\n"
               "  --protocol P      ascii (default) or modbus\n"
               "  --json            one JSON document on stdout: {\"status\": \"  Sensor %1\"}\n"
               "\n"
               "Exit status: 0 done, 1 no confirmation, 2 bad arguments, 3 the sensor did not answer\n"
               "in time (\"Sensor response interval exceeded\"), 4 the port cannot be opened or stopped\n"
               "working.\n")
        .arg(name);
}

int RunSwitchCommand(bool on, const QStringList& words, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    // The name given to TCliArgs follows on, matching the command that was typed.
    const TCliArgs args(on ? QStringLiteral("on") : QStringLiteral("off"), words);
    if (args.HelpWanted()) {
        out << SwitchUsage(on);
        return kCliExitOk;
    }
    return RunReportingUsageErrors(err, [&] { return Switch(on, ParseSwitchOptions(args), settingsFolder, out, err); });
}
