#pragma once
// quorvis-cli latch: the latching tab for scripts that take simultaneous
// readings. The sensors are registered at a given address and rate and
// identified, or found by a search; the actions run in order, as the tab's
// buttons, and append rows to one results table, printed at the end.
//
//   latch --port PATH (--sensor ADDR@BAUD ... | --search [--upper N] [--delay MS])
//         [--protocol ascii|modbus] [--report FILE] [--xlsx FILE] [--json] ACTION...
//   ACTION: fix ADDR | read ADDR | last ADDR | fix-all | read-all

#include <QString>
#include <QStringList>

class QTextStream;

// Returns the exit status (cli/ExitStatus.h).
int RunLatchCommand(const QStringList& args, const QString& settingsFolder, QTextStream& out, QTextStream& err);
QString LatchUsage();
