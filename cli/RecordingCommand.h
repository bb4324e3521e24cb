#pragma once
// quorvis-cli recording: inspecting and editing .kt7 recordings, and listing
// the ones the saved-readings window would show.
//
//   recording info   FILE [--json]
//   recording points FILE [--csv | --json] [--from I] [--to J]
//   recording cut    FILE --from M1 --to M2 [--data-dir DIR] [--json]
//   recording list   [--dir FOLDER] [--json]

#include <QString>
#include <QStringList>

class QTextStream;

// words: the action and its arguments. programFolder: the folder of
// "Settings.ini", whose "Data" is where cut saves and which list searches
// by default. Returns the exit status (cli/ExitStatus.h).
int RunRecordingCommand(const QStringList& words, const QString& programFolder, QTextStream& out,
                        QTextStream& err);
QString RecordingUsage();
