#pragma once
// The serial ports offered in the port list, port names of the form "COM" + n,
// and the tuning of the driver to a sensor's baud rate.

#include <QList>
#include <QString>

#include <string>

class TSerialPortDriver;

// One serial device that exists on this machine.
struct TSerialPortEntry {
    QString path;          // device path, e.g. /dev/ttyUSB0
    QString name;          // short name, e.g. ttyUSB0
    QString description;   // what the system calls it, may be empty
    QString manufacturer;  // may be empty
    QString serialNumber;  // may be empty
    int vendorId = -1;     // USB vendor id, -1 when unknown
    int productId = -1;    // USB product id, -1 when unknown

    // Multi-line text for a tooltip: path, description, maker, ids, serial.
    QString ToolTip() const;
};

// The serial devices present now, ordered by path (ttyS2 before ttyS10).
// Call again to refresh; typed paths are the front end's business.
QList<TSerialPortEntry> FindCom();

// Driver port number (0-based) for a "COM" + n name: n - 1 for 2 <= n <= 256,
// 0 for every other n and for names not starting with "COM". Throws
// TConversionError when the part after "COM" is not a number.
int ChoiceCOM(const std::string& name);
// A port name of the form "COM" + something.
bool IsComName(const QString& name);

// Selects the port on the (closed) driver: a "COM" + n name through ChoiceCOM,
// anything else as a device path. Throws TConversionError for a bad COM
// number; false for an empty name.
bool SelectPort(TSerialPortDriver& driver, const QString& port);

// Tunes the driver to a baud rate: speed, then polling delay (50 ms at 9600,
// 30 ms otherwise). For 230400, 460800 and 921600 the delay is set and
// success reported only when the driver holds the speed afterwards. Any other
// rate changes nothing and reports success.
bool SetComPortSpeed(TSerialPortDriver& driver, int speed);
// 115200 bit/s without purging the queues (for the defaults operation).
void SetBR115200(TSerialPortDriver& driver);

// Operator text for a port that cannot be opened; names the fix when the
// reason is missing permission.
QString PortOpenProblemText(const QString& path, int errorCode, const QString& systemText);
