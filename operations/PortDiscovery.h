#pragma once
// The serial ports offered in the port list, port names of the form "COM" + n,
// and the operator's text for a port that cannot be opened.

#include <QList>
#include <QString>

#include <string>

// One serial device that exists on this machine.
struct TSerialPortEntry {
    QString path;          // device path, e.g. /dev/ttyUSB0
    QString name;          // short name, e.g. ttyUSB0
    QString description;   // what the system calls it, may be empty
    QString manufacturer;  // may be empty
    QString serialNumber;  // may be empty
    int vendorId = -1;     // USB vendor id, -1 when unknown
    int productId = -1;    // USB product id, -1 when unknown
    // Why it cannot be opened now (another program holds it, no permission);
    // empty when it can.
    QString problem;

    // Multi-line text for a tooltip: path, description, maker, ids, serial.
    QString ToolTip() const;
};

// The serial devices present now, ordered by path (ttyS2 before ttyS10),
// each tried with an exclusive open (PortAccessProblem) except heldPath, the
// port this program has open itself. Call again to refresh; typed paths are
// the front end's business.
QList<TSerialPortEntry> FindCom(const QString& heldPath = QString());

// Why the port cannot be used now, for the operator: it does not exist, is
// not a serial device, another program holds it, or permission is missing.
// Empty when an exclusive, non-blocking open succeeds (the port is closed
// again at once). A "COM" + n name stands for /dev/ttyS(n-1).
QString PortAccessProblem(const QString& port);

// Driver port number (0-based) for a "COM" + n name: n - 1 for 2 <= n <= 256,
// 0 for every other n and for names not starting with "COM". Throws
// TConversionError when the part after "COM" is not a number.
int ChoiceCOM(const std::string& name);
// A port name of the form "COM" + something.
bool IsComName(const QString& name);
// A "COM" + n name with n from 1 to 256, the ports the driver knows. Any other
// n (COM0, COM999) or a missing number is refused by every front end: through
// ChoiceCOM it would quietly select COM1.
bool IsComNameInRange(const QString& name);

// Operator text for a port that cannot be opened; names the fix when the
// reason is missing permission.
QString PortOpenProblemText(const QString& path, int errorCode, const QString& systemText);
