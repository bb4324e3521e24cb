#pragma once
// quorvis-cli udp: receives the sensor's result datagrams without a window
// and prints every reading.

#include <QString>
#include <QStringList>

class QTextStream;

QString UdpUsage();
int RunUdpCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out, QTextStream& err);
