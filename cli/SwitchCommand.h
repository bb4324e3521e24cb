#pragma once
// quorvis-cli on / off: "Turn on the sensor" and "Turn off the sensor" for one
// sensor at a known address and rate (registered without a search).
//
//   on|off --port PATH --address N --baud B [--protocol ascii|modbus] [--json]

#include <QString>
#include <QStringList>

class QTextStream;

// on: true for "on", false for "off". Returns the exit status (cli/ExitStatus.h).
int RunSwitchCommand(bool on, const QStringList& args, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err);
QString SwitchUsage(bool on);
