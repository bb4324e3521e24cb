// quorvis-cli: the sensor operations of the program for scripts and
// production lines, on the same engine as the GUI. Plain text for people,
// one JSON document on stdout with --json; errors on stderr.

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "cli/LatchCommand.h"
#include "cli/ParamsCommand.h"
#include "cli/PortsCommand.h"
#include "cli/RecordingCommand.h"
#include "cli/SearchCommand.h"
#include "cli/StreamCommand.h"
#include "cli/SwitchCommand.h"
#include "cli/UdpCommand.h"
#include "operations/OperationEngine.h"
#include "platform/Paths.h"

namespace {

const char* kUsage =
    "Usage: quorvis-cli [--settings-dir DIR] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  ports                     list the serial devices present\n"
    "  search --port PATH ...    find the sensors on a port (as \"Find sensors\")\n"
    "  on  --port PATH --address N --baud B ...   switch a sensor on\n"
    "  off --port PATH --address N --baud B ...   switch a sensor off\n"
    "  params ACTION ...         read, write, restore, flash parameters; kept sets\n"
    "  recording ACTION ...      inspect, cut and list .kt7 recordings\n"
    "  latch --port PATH ... ACTION...   latch and read results of one or all sensors\n"
    "  stream --port PATH --address N --baud B (--count N | --seconds S) ...\n"
    "                            the results stream of a sensor, every reading printed\n"
    "  udp (--count N | --seconds S) ...  receive an Ethernet sensor's result datagrams\n"
    "\n"
    "  --settings-dir DIR        folder of \"Settings.ini\" and of the recordings' \"Data\" folder\n"
    "                            (default: the program's folder when writable, else\n"
    "                            $XDG_DATA_HOME/quorvis, by default ~/.local/share/quorvis)\n"
    "  --trace                   every frame sent and received to stderr (ms, direction, baud, bytes)\n"
    "  --json                    (per command) one JSON document on stdout\n"
    "\n"
    "\"quorvis-cli COMMAND --help\" describes a command.\n"
    "Exit status: 0 done, 1 failed (nothing found, no confirmation, no identification),\n"
    "2 bad arguments, 3 \"Sensor response interval exceeded\", 4 the port cannot be opened or\n"
    "stopped working, 5 a parameter value failed its checks, 6 a file is no readable recording\n"
    "(udp: 3 no datagram within 5 s, 4 the socket could not be set up).\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvis-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList words = QCoreApplication::arguments().mid(1);
    // --trace is taken wherever it stands.
    if (words.removeAll(QStringLiteral("--trace")) > 0) TOperationEngine::TraceFramesToStderr();
    // The program folder (made first when it is the per-user one) only when no folder is given.
    const QString defaultFolder = words.contains(QStringLiteral("--settings-dir"))
                                      ? QString()
                                      : QString::fromStdString(platform::ProgramFolder());
    QString settingsFolder;
    // --settings-dir is taken wherever it stands; the last one counts.
    if (const int status = RunReportingUsageErrors(err, [&] {
            settingsFolder = TakeSettingsDir(words, defaultFolder);
            return int(kCliExitOk);
        });
        status != kCliExitOk)
        return status;

    if (words.isEmpty()) {
        err << "quorvis-cli: a command is needed (ports, search, on, off, params, recording, latch, stream, udp; --help)\n";
        return kCliExitUsage;
    }
    const QString command = words.takeFirst();
    int status = kCliExitUsage;
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out << kUsage;
        status = kCliExitOk;
    } else if (command == QLatin1String("ports")) {
        status = RunPortsCommand(words, out, err);
    } else if (command == QLatin1String("search")) {
        status = RunSearchCommand(words, settingsFolder, out, err);
    } else if (command == QLatin1String("on") || command == QLatin1String("off")) {
        status = RunSwitchCommand(command == QLatin1String("on"), words, settingsFolder, out, err);
    } else if (command == QLatin1String("stream")) {
        status = RunStreamCommand(words, settingsFolder, out, err);
    } else if (command == QLatin1String("udp")) {
        status = RunUdpCommand(words, settingsFolder, out, err);
    } else if (command == QLatin1String("params")) {
        if (TCliArgs(command, words).HelpWanted()) {
            out << ParamsUsage();
            status = kCliExitOk;
        } else {
            status = RunParamsCommand(words, settingsFolder, out, err);
        }
    } else if (command == QLatin1String("recording")) {
        if (TCliArgs(command, words).HelpWanted()) {
            out << RecordingUsage();
            status = kCliExitOk;
        } else {
            status = RunRecordingCommand(words, settingsFolder, out, err);
        }
    } else if (command == QLatin1String("latch")) {
        status = RunLatchCommand(words, settingsFolder, out, err);
    } else {
        err << "quorvis-cli: unknown command '" << command << "' (ports, search, on, off, params, recording, latch, stream, udp; --help)\n";
        status = kCliExitUsage;
    }
    out.flush();
    err.flush();
    return status;
}
