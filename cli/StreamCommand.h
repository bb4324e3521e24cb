#pragma once
// quorvis-cli stream: the results stream of one sensor, headless. Identifies
// the sensor, reads its result type where its firmware has one, starts the
// stream, prints every reading code as it arrives, and stops the stream with
// the same confirmation as the stream tab after N readings, S seconds, or
// Ctrl+C / SIGTERM.

#include <QString>
#include <QStringList>

class QTextStream;

// Runs "stream" with the words that follow it; settingsFolder holds
// "Settings.ini" and receives "Thread.txt". Needs a QCoreApplication.
// Returns the exit status (cli/ExitStatus.h).
int RunStreamCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out, QTextStream& err);

QString StreamUsage();
