/*
 * Lists the machine's serial ports through QSerialPortInfo, maps "COM" + n names to driver port
 * numbers and /dev/ttyS paths, applies a chosen port and baud rate to a TSerialPortDriver, and
 * turns a failed open into text for the operator. FindCom probes each listed port with
 * PortAccessProblem, which tries to open it through platform::SerialDevice and passes any failure
 * to PortOpenProblemText. SelectPort and PortAccessProblem check a COM name with IsComNameInRange
 * before calling ChoiceCOM, because ChoiceCOM turns a bad number into 0 instead of refusing it.
 */
#include "operations/PortDiscovery.h"

#include <QCollator>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "operations/DriverTuning.h"
#include "platform/SerialDevice.h"
#include "text/NumberText.h"

QString TSerialPortEntry::ToolTip() const {
    QStringList lines{path};
    if (!description.isEmpty()) lines << description;
    if (!manufacturer.isEmpty()) lines << manufacturer;
    if (vendorId >= 0 || productId >= 0) {
        // Pads to four lowercase hex digits, so a vendor id of 0x403 shows as "0403"; an unknown
        // id shows as "?" when the other id is known.
        auto hex4 = [](int v) {
            return v < 0 ? QStringLiteral("?") : QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
        };
        lines << QStringLiteral("USB %1:%2").arg(hex4(vendorId), hex4(productId));
    }
    if (!serialNumber.isEmpty()) lines << QStringLiteral("Serial number %1").arg(serialNumber);
    return lines.join(QLatin1Char('\n'));
}

QList<TSerialPortEntry> FindCom(const QString& heldPath) {
    QList<TSerialPortEntry> list;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        TSerialPortEntry e;
        e.path = info.systemLocation();
        e.name = info.portName();
        e.description = info.description();
        e.manufacturer = info.manufacturer();
        e.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier()) e.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) e.productId = info.productIdentifier();
        // The port this program already has open is not probed, because the exclusive open would
        // fail on it and list it as held.
        if (e.path != heldPath) e.problem = PortAccessProblem(e.path);
        list.push_back(e);
    }
    // Numeric mode compares runs of digits by their value, so /dev/ttyS2 sorts before /dev/ttyS10;
    // plain text order would put it after.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(list.begin(), list.end(), [&](const TSerialPortEntry& a, const TSerialPortEntry& b) {
        return collator.compare(a.path, b.path) < 0;
    });
    return list;
}

int ChoiceCOM(const std::string& name) {
    // A name shorter than three characters compares unequal here and yields 0.
    if (name.compare(0, 3, "COM") != 0) return 0;
    const int n = StrToInt(name.substr(3));  // throws TConversionError
    // COM1 and every out-of-range n both give 0, so only IsComNameInRange can tell them apart;
    // COM5 gives 4.
    return (n >= 2 && n <= 256) ? n - 1 : 0;
}

bool IsComName(const QString& name) { return name.startsWith(QStringLiteral("COM")); }

bool IsComNameInRange(const QString& name) {
    if (!IsComName(name)) return false;
    try {
        const int n = StrToInt(name.mid(3).toStdString());
        return n >= 1 && n <= 256;
    } catch (const std::exception&) {
        return false;
    }
}

bool SelectPort(TSerialPortDriver& driver, const QString& port) {
    // A blank port leaves the driver untouched, and the caller learns this only from the false
    // result.
    if (port.trimmed().isEmpty()) return false;
    if (IsComName(port)) {
        if (!IsComNameInRange(port))
            throw TConversionError("'" + port.toStdString() + "' names no port from COM1 to COM256");
        driver.SetComPort(static_cast<TComPortNumber>(ChoiceCOM(port.toStdString())));
    } else {
        driver.SetDevicePath(port.toStdString());
    }
    return true;
}

namespace {

struct TSpeedRow {
    int bits;
    TComPortBaudRate value;
    uint16_t pollingDelay;
};

constexpr TSpeedRow kSpeeds[] = {
    {9600, br9600, 50},       {19200, br19200, 30},   {38400, br38400, 30},
    {57600, br57600, 30},     {115200, br115200, 30}, {230400, br230400, 30},
    {460800, br460800, 30},   {921600, br921600, 30},
};

}  // namespace

bool SetComPortSpeed(TSerialPortDriver& driver, int speed) {
    for (const TSpeedRow& row : kSpeeds) {
        if (row.bits != speed) continue;
        // A line that does not take the rate leaves the driver at its old one.
        if (!driver.SetComPortSpeed(row.value) || driver.ComPortSpeed() != row.value) return false;
        // The polling delay changes only after the driver has taken the new rate: 50 at 9600 and
        // 30 at every faster rate.
        driver.SetComPortPollingDelay(row.pollingDelay);
        return true;
    }
    // A speed that matches no row in the table ends up here, leaving the rate and polling delay
    // unchanged and still reporting success.
    return true;
}

void SetBR115200(TSerialPortDriver& driver) { driver.ComPortSpeedSimply(br115200); }

QString PortAccessProblem(const QString& port) {
    const QString name = port.trimmed();
    if (name.isEmpty()) return QStringLiteral("No port is chosen.");
    QString path = name;
    if (IsComName(name)) {
        if (!IsComNameInRange(name)) return QStringLiteral("%1 names no port from COM1 to COM256.").arg(name);
        // Uses the same mapping as ChoiceCOM, so COM5 is probed as /dev/ttyS4 and COM1 as
        // /dev/ttyS0.
        path = QStringLiteral("/dev/ttyS%1").arg(ChoiceCOM(name.toStdString()));
    }
    platform::SerialDevice device;
    platform::SerialError err;
    // Open fills err when it fails, and the errno code in it chooses the wording below.
    if (device.Open(path.toStdString(), &err)) return QString();
    return PortOpenProblemText(path, err.code, QString::fromStdString(err.text));
}

QString PortOpenProblemText(const QString& path, int errorCode, const QString& systemText) {
    // For a permission error the system text is dropped in favour of the advice, and "\r"
    // separates the two sentences.
    if (errorCode == EACCES || errorCode == EPERM) {
        return QStringLiteral(
                   "No permission to open the port %1.\rAdd your user to the \"dialout\" group "
                   "(sudo usermod -aG dialout $USER), then log out and in again.")
            .arg(path);
    }
    // Without a system text the sentence ends at the path.
    if (systemText.isEmpty()) return QStringLiteral("The port %1 cannot be opened.").arg(path);
    return QStringLiteral("The port %1 cannot be opened: %2").arg(path, systemText);
}
