/*
 * Implements the "ports" command by listing the serial devices that FindCom reports, either as a
 * single JSON document or as one text line per port. RunPortsCommand answers --help first.
 * Otherwise it scans the options inside RunReportingUsageErrors and only then enumerates the
 * ports. PrintPorts does the formatting and is exposed on its own, so callers can print a list
 * they already hold. Every path through PrintPorts returns kCliExitOk.
 */
#include "cli/PortsCommand.h"

#include <QTextStream>

#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "operations/PortDiscovery.h"

namespace {

// A negative id means the system does not know it and yields empty text. Any other id becomes four
// lowercase hexadecimal digits with zero padding, so 1659 gives "067b".
QString UsbId(int id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

}  // namespace

QString PortsUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli ports [--json]\n"
        "\n"
        "Lists the serial devices present, with what the system knows about them:\n"
        "description, maker, USB vendor and product id, serial number, and why a port\n"
        "cannot be opened now (another program holds it, permission missing).\n"
        "Pseudo-terminals (such as the simulator's) are not listed; give their path to --port.\n"
        "\n"
        "  --json   one JSON document on stdout: {\"ports\": [{\"path\", \"name\", \"description\",\n"
        "           \"manufacturer\", \"vendorId\", \"productId\", \"serialNumber\", \"problem\"}, ...]}\n"
        "           (ids as four hexadecimal digits; null where unknown)\n");
}

// In the JSON branch every port gets all eight keys. Unknown fields are handed over as empty text,
// which StringOrNull receives, so each object keeps the same shape.
int PrintPorts(const QList<TSerialPortEntry>& ports, bool json, QTextStream& out) {
    if (json) {
        TJsonWriter w;
        w.BeginObject().Key(QStringLiteral("ports")).BeginArray();
        for (const TSerialPortEntry& p : ports) {
            w.BeginObject();
            w.Key(QStringLiteral("path")).String(p.path);
            w.Key(QStringLiteral("name")).StringOrNull(p.name);
            w.Key(QStringLiteral("description")).StringOrNull(p.description);
            w.Key(QStringLiteral("manufacturer")).StringOrNull(p.manufacturer);
            w.Key(QStringLiteral("vendorId")).StringOrNull(UsbId(p.vendorId));
            w.Key(QStringLiteral("productId")).StringOrNull(UsbId(p.productId));
            w.Key(QStringLiteral("serialNumber")).StringOrNull(p.serialNumber);
            w.Key(QStringLiteral("problem")).StringOrNull(p.problem);
            w.EndObject();
        }
        w.EndArray().EndObject();
        out << w.Text() << "\n";
        return kCliExitOk;
    }
    // In text mode an empty list prints one explanatory line instead of nothing. JSON mode still
    // emits {"ports": []} for an empty list.
    if (ports.isEmpty()) {
        out << "No serial ports found.\n";
        return kCliExitOk;
    }
    for (const TSerialPortEntry& p : ports) {
        // The path always comes first, and the other parts are added only when known. The parts
        // are joined with two spaces.
        QStringList parts{p.path};
        if (!p.description.isEmpty()) parts << p.description;
        if (!p.manufacturer.isEmpty()) parts << p.manufacturer;
        // The USB part appears when either id is known, and the unknown side prints as "?". For
        // example, vendor 0x0403 with no product id gives "USB 0403:?".
        if (p.vendorId >= 0 || p.productId >= 0)
            parts << QStringLiteral("USB %1:%2").arg(p.vendorId < 0 ? QStringLiteral("?") : UsbId(p.vendorId),
                                                     p.productId < 0 ? QStringLiteral("?") : UsbId(p.productId));
        if (!p.serialNumber.isEmpty()) parts << QStringLiteral("serial number %1").arg(p.serialNumber);
        // A port that cannot be opened now says why (another program holds it, no permission).
        if (!p.problem.isEmpty()) parts << QStringLiteral("(cannot be opened now: %1)").arg(p.problem);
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
    return RunReportingUsageErrors(err, [&] {
        bool json = false;
        // The callback claims only --json by returning true. The port scan runs after Scan has
        // gone through every option.
        args.Scan([&](const QString& option, const TCliArgs::TTakeValue&) {
            if (option != QLatin1String("--json")) return false;
            json = true;
            return true;
        });
        return PrintPorts(FindCom(), json, out);
    });
}
