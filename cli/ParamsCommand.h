#pragma once
// quorvis-cli params ...: read, write, restore defaults and save to flash the
// parameters of one sensor, and list the kept parameter sets. Runs the same
// engine operations as the parameters tab of the GUI.
//
//   params read     --port PATH --address N --baud B [--protocol ascii|modbus] [--json]
//   params write    --port PATH --address N --baud B (--set ID=TEXT ... | --from-set NAME)
//                   [--protocol ascii|modbus] [--json]
//   params defaults --port PATH --address N --baud B [--protocol ascii|modbus] [--json]
//   params flash    --port PATH --address N --baud B [--protocol ascii|modbus] [--json]
//   params sets     [--json]
//
// ID is the two-digit number of the kept-list table ("01" address, "05" baud
// rate, "50" sensor IP, ...) or the parameter's script name ("address",
// "period", ...); TEXT is what an operator would type on the tab.

#include <QString>
#include <QStringList>

class QTextStream;

// Runs "params" with the words that follow it. settingsFolder holds
// "Settings.ini" (the kept sets). Results go to out, errors to err. Needs a
// QCoreApplication; runs the event loop until the operation has ended.
// Returns the exit status (cli/ExitStatus.h).
int RunParamsCommand(const QStringList& args, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err);

// The usage text of the params commands.
QString ParamsUsage();
