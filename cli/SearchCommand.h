#pragma once
// quorvis-cli search: the same operation chain as "Find sensors" of the main
// window (eight search passes, then the identification of every sensor found).
//
//   search --port PATH [--protocol ascii|modbus] [--delay MS] [--upper N] [--json]

#include <QString>
#include <QStringList>

class QTextStream;

// Runs "search" with the words that follow it; results to out, errors to
// err. Needs a QCoreApplication. Returns the exit status (cli/ExitStatus.h).
int RunSearchCommand(const QStringList& args, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err);
QString SearchUsage();
