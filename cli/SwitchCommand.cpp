#include "cli/SwitchCommand.h"

#include <QTextStream>

#include <cstdio>

#include "cli/CliCommon.h"
#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"

namespace {

struct TSwitchOptions {
    QString port;
    int address = -1;
    int baud = -1;
    int protocol = 0;
    bool json = false;
};

TSwitchOptions ParseSwitchOptions(const TCliArgs& args) {
    TSwitchOptions o;
    args.Scan([&](const QString& option, const std::function<QString()>& value) {
        if (option == QLatin1String("--port")) o.port = value();
        else if (option == QLatin1String("--address")) o.address = ParseAddressOption(value());
        else if (option == QLatin1String("--baud")) o.baud = ParseBaudOption(value());
        else if (option == QLatin1String("--protocol")) o.protocol = ParseProtocolOption(value());
        else if (option == QLatin1String("--json")) o.json = true;
        else return false;
        return true;
    });
    const std::string name = args.Command().toStdString();
    if (o.port.trimmed().isEmpty()) throw TCliUsageError(name + ": --port is needed");
    if (o.address < 0) throw TCliUsageError(name + ": --address is needed");
    if (o.baud < 0) throw TCliUsageError(name + ": --baud is needed");
    return o;
}

std::string Hex2(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", unsigned(value) & 0xFFu);
    return buf;
}

}  // namespace

QString SwitchUsage(bool on) {
    const QString name = on ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral(
               "Usage: quorvis-cli %1 --port PATH --address N --baud B [--protocol ascii|modbus] [--json]\n"
               "\n"
               "Switches the sensor at address N, talking at B bit/s, %1 (as \"Turn %1 the sensor\"),\n"
               "without a search, and prints what the sensor confirmed (\"  Sensor %1\").\n"
               "\n"
               "  --port PATH       the serial device (/dev/ttyUSB0, /dev/pts/5) or COM + n\n"
               "  --address N       the sensor's network address, 1 to 255\n"
               "  --baud B          its baud rate: 9600 19200 38400 57600 115200 230400 460800 921600\n"
               "  --protocol P      ascii (default) or modbus\n"
               "  --json            one JSON document on stdout: {\"status\": \"  Sensor %1\"}\n"
               "\n"
               "Exit status: 0 done, 1 no confirmation, 2 bad arguments, 3 the sensor did not answer\n"
               "in time (\"Sensor response interval exceeded\"), 4 the port cannot be opened.\n")
        .arg(name);
}

int RunSwitchCommand(bool on, const QStringList& words, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    const TCliArgs args(on ? QStringLiteral("on") : QStringLiteral("off"), words);
    if (args.HelpWanted()) {
        out << SwitchUsage(on);
        return kCliExitOk;
    }
    TSwitchOptions o;
    try {
        o = ParseSwitchOptions(args);
    } catch (const TCliUsageError& e) {
        err << "quorvis-cli: " << e.what() << "\n";
        return kCliExitUsage;
    }

    TOperationEngine engine(settingsFolder);
    engine.Context().ProtocolMode = o.protocol;
    QString why;
    if (!OpenPort(engine, o.port.trimmed(), why)) {
        err << "quorvis-cli: " << why << "\n";
        return kCliExitPort;
    }
    engine.SetPortSpeed(o.baud);
    // The sensor as a search would have registered it.
    engine.Registry().Register(Hex2(o.address), o.baud);
    engine.SetSelectedAddressText(QString::number(o.address));

    QString state;
    bool timedOut = false;
    bool finished = false;
    ReportLinkErrors(engine, err);
    QObject::connect(&engine, &TOperationEngine::statusText, [&](int panel, const QString& text) {
        if (panel == 0) state = text;
    });
    QObject::connect(&engine, &TOperationEngine::responseTimeoutExceeded, [&] { timedOut = true; });
    QObject::connect(&engine, &TOperationEngine::operationFinished, [&](int, bool) { finished = true; });

    if (on) engine.SwitchSensorOn();
    else engine.SwitchSensorOff();
    RunEventsUntil([&] { return finished; });
    engine.ClosePort();

    if (timedOut) {
        err << kResponseTimeoutText << "\n";
        return kCliExitTimeout;
    }
    if (state.isEmpty()) {
        err << "quorvis-cli: the sensor did not confirm\n";
        return kCliExitFailure;
    }
    if (o.json) out << "{\"status\": " << JsonString(state) << "}\n";
    else out << state << "\n";
    return kCliExitOk;
}
