#pragma once
// quorvis-cli ports: the serial devices present.
//
//   ports [--json]

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;
struct TSerialPortEntry;

// Prints the given ports (as FindCom lists them). Returns the exit status.
int PrintPorts(const QList<TSerialPortEntry>& ports, bool json, QTextStream& out);
int RunPortsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
QString PortsUsage();
