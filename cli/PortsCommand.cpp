#include "cli/PortsCommand.h"

#include <QTextStream>

#include "cli/CliCommon.h"
#include "operations/PortDiscovery.h"

namespace {

QString OrNull(const QString& text) { return text.isEmpty() ? QStringLiteral("null") : JsonString(text); }

QString UsbId(int id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

}  // namespace

QString PortsUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli ports [--json]\n"
        "\n"
        "Lists the serial devices present, with what the system knows about them:\n"
        "description, maker, USB vendor and product id, serial number.\n"
        "Pseudo-terminals (such as the simulator's) are not listed; give their path to --port.\n"
        "\n"
        "  --json   one JSON document on stdout: {\"ports\": [{\"path\", \"name\", \"description\",\n"
        "           \"manufacturer\", \"vendorId\", \"productId\", \"serialNumber\"}, ...]}\n"
        "           (ids as four hexadecimal digits; null where unknown)\n");
}

int PrintPorts(const QList<TSerialPortEntry>& ports, bool json, QTextStream& out) {
    if (json) {
        out << "{\"ports\": [";
        for (int i = 0; i < ports.size(); ++i) {
            const TSerialPortEntry& p = ports[i];
            out << (i ? ", " : "") << "{\"path\": " << JsonString(p.path) << ", \"name\": " << OrNull(p.name)
                << ", \"description\": " << OrNull(p.description)
                << ", \"manufacturer\": " << OrNull(p.manufacturer)
                << ", \"vendorId\": " << OrNull(UsbId(p.vendorId))
                << ", \"productId\": " << OrNull(UsbId(p.productId))
                << ", \"serialNumber\": " << OrNull(p.serialNumber) << "}";
        }
        out << "]}\n";
        return kCliExitOk;
    }
    if (ports.isEmpty()) {
        out << "No serial ports found.\n";
        return kCliExitOk;
    }
    for (const TSerialPortEntry& p : ports) {
        QStringList parts{p.path};
        if (!p.description.isEmpty()) parts << p.description;
        if (!p.manufacturer.isEmpty()) parts << p.manufacturer;
        if (p.vendorId >= 0 || p.productId >= 0)
            parts << QStringLiteral("USB %1:%2").arg(p.vendorId < 0 ? QStringLiteral("?") : UsbId(p.vendorId),
                                                     p.productId < 0 ? QStringLiteral("?") : UsbId(p.productId));
        if (!p.serialNumber.isEmpty()) parts << QStringLiteral("serial number %1").arg(p.serialNumber);
        out << parts.join(QStringLiteral("  ")) << "\n";
    }
    return kCliExitOk;
}

int RunPortsCommand(const QStringList& words, QTextStream& out, QTextStream& err) {
    const TCliArgs args(QStringLiteral("ports"), words);
    if (args.HelpWanted()) {
        out << PortsUsage();
        return kCliExitOk;
    }
    bool json = false;
    try {
        args.Scan([&](const QString& option, const std::function<QString()>&) {
            if (option != QLatin1String("--json")) return false;
            json = true;
            return true;
        });
    } catch (const TCliUsageError& e) {
        err << "quorvis-cli: " << e.what() << "\n";
        return kCliExitUsage;
    }
    return PrintPorts(FindCom(), json, out);
}
