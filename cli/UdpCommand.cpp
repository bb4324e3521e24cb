/*
 * Runs the "udp" command. After option parsing, Receive runs a local event loop in which a
 * TUdpReader delivers datagrams to a TEthernetReception that turns them into readings. Each
 * reading may be counted for the export file, and is printed as CSV text or collected for a JSON
 * array. The loop ends through finish on the count, the time limit, the first-datagram wait or the
 * reader finishing. Readings and the closing document go straight to stdout through C stdio and
 * messages to the err stream; the recording is saved last when --save-kt7 kept any points.
 */
#include "cli/UdpCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "ethernet/EthernetExport.h"
#include "ethernet/EthernetReception.h"
#include "ethernet/SocketErrorText.h"
#include "ethernet/engine/UdpReader.h"
#include "platform/Paths.h"
#include "platform/TickCount.h"
#include "recordings/RecordingStore.h"
#include "text/NumberText.h"

namespace {

// No datagram at all for this long ends the command with status 3.
constexpr int kFirstDatagramWaitMs = 5000;

// count and seconds start at -1, so "not given" means not above 0.
struct TUdpOptions {
    int port = 603;
    QString bindAddress;
    long long count = -1;  // readings
    double seconds = -1;
    int reference = kReferenceLowerBoundary;
    std::optional<double> referenceMm;
    bool invert = false;
    bool saveKt7 = false;
    QString dataDir;
    bool exportFile = false;
    int interval = 100;
    bool json = false;
    bool summary = false;
};

bool IsIpv4Text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || n < 0 || n > 255 || !p[0].isDigit()) return false;
    }
    return true;
}

// Both bounds are inclusive. The error names the option, the bounds and the text, e.g.
// "--listen-port must be a whole number from 0 to 65535, not '70000'".
long long WholeNumber(const QString& option, const QString& text, long long lo, long long hi) {
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    if (!ok || n < lo || n > hi)
        throw TCliUsageError(QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                                 .arg(option).arg(lo).arg(hi).arg(text));
    return n;
}

// Any option not handled here returns false to Scan, since this command takes no port or sensor
// options.
TUdpOptions ParseUdpOptions(const TCliArgs& args, const QString& settingsFolder) {
    TUdpOptions o;
    bool csv = false;
    args.Scan([&](const QString& option, const TCliArgs::TTakeValue& value) {
        if (option == QLatin1String("--listen-port")) {
            o.port = int(WholeNumber(option, value(), 0, 65535));
        } else if (option == QLatin1String("--bind")) {
            o.bindAddress = value().trimmed();
            if (!IsIpv4Text(o.bindAddress))
                throw TCliUsageError(QStringLiteral("--bind needs an IPv4 address such as 192.168.0.2, not '%1'")
                                         .arg(o.bindAddress));
        } else if (option == QLatin1String("--count")) {
            o.count = WholeNumber(option, value(), 1, 4000000000000LL);
        } else if (option == QLatin1String("--seconds")) {
            const QString text = value();
            bool ok = false;
            o.seconds = text.toDouble(&ok);
            // !(seconds > 0) also rejects NaN; 31536000 is 365 × 86400, one year of seconds.
            if (!ok || !(o.seconds > 0) || o.seconds > 31536000)
                throw TCliUsageError(QStringLiteral("--seconds must be a number of seconds above 0, not '%1'").arg(text));
        } else if (option == QLatin1String("--reference")) {
            const QString text = value();
            if (text == QLatin1String("lower")) {
                o.reference = kReferenceLowerBoundary;
            } else if (text == QLatin1String("sensor")) {
                o.reference = kReferenceSensor;
            } else {
                bool ok = false;
                const long double mm = Str2Float(text.toStdString(), ok, '.');
                // Unparsable text and infinity are refused, so referenceMm holds a finite value
                // whenever the reference is arbitrary.
                if (!ok || !std::isfinite(double(mm)))
                    throw TCliUsageError(
                        QStringLiteral("--reference must be lower, sensor or a number of mm, not '%1'").arg(text));
                o.reference = kReferenceArbitrary;
                o.referenceMm = double(mm);
            }
        } else if (option == QLatin1String("--invert")) {
            o.invert = true;
        } else if (option == QLatin1String("--save-kt7")) {
            o.saveKt7 = true;
        } else if (option == QLatin1String("--data-dir")) {
            o.dataDir = value();
        } else if (option == QLatin1String("--export")) {
            o.exportFile = true;
        } else if (option == QLatin1String("--interval")) {
            o.interval = int(WholeNumber(option, value(), 1, 2147483647));
        } else if (option == QLatin1String("--csv")) {
            // --csv is only remembered for the conflict check, since CSV is also the default
            // output.
            csv = true;
        } else if (option == QLatin1String("--json")) {
            o.json = true;
        } else if (option == QLatin1String("--summary")) {
            o.summary = true;
        } else {
            return false;
        }
        return true;
    });
    if (csv && o.json) throw TCliUsageError(QStringLiteral("udp: --csv and --json exclude each other"));
    // (count > 0) == (seconds > 0) holds when both or neither were given; the defaults of -1 count
    // as not given.
    if ((o.count > 0) == (o.seconds > 0))
        throw TCliUsageError(QStringLiteral("udp: give either --count N or --seconds S"));
    // The default data folder is resolved here, so Receive always gets a non-empty dataDir.
    if (o.dataDir.isEmpty()) o.dataDir = settingsFolder + QStringLiteral("/Data");
    return o;
}

// Appends the shortest text that reads back as v. Non-finite values become null for JSON and NaN
// for CSV. For JSON a whole number gains ".0": 3 becomes "3.0", while 2.5 and 1e+20 stay as they
// are. The search starts at the appended text, so a '.' or 'e' earlier in s does not count.
void AppendNumber(std::string& s, double v, bool jsonForm) {
    if (!std::isfinite(v)) {
        s += jsonForm ? "null" : "NaN";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const size_t start = s.size();
    s.append(buf, r.ptr);
    if (jsonForm && s.find_first_of(".e", start) == std::string::npos) s += ".0";
}

void AppendJsonString(std::string& s, const std::string& text) {
    s += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') s += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            s += esc;
            continue;
        }
        s += c;
    }
    s += '"';
}

// Receives until the count or the time is reached; returns the exit status.
int Receive(const TUdpOptions& o, const QString& settingsFolder, QTextStream& err) {
    // bindAddress is empty when --bind was not given.
    TUdpReader::TOptions ro;
    ro.bindAddress = o.bindAddress.toStdString();
    ro.port = uint16_t(o.port);
    TUdpReader reader(ro);
    TRecordingStore store;
    TEthernetReception reception(store, '.');
    // Reference and inversion are set before any datagram arrives, so every reading uses them.
    reception.Begin(o.reference, o.referenceMm);
    reception.SetInverted(o.invert);
    // The readings are kept only for the .kt7 file.
    reception.SetKeepPoints(o.saveKt7);

    TEthernetExportFile exportFile;
    if (o.exportFile) {
        const std::string path = platform::JoinPath(settingsFolder.toStdString(), kEthernetExportFileName);
        std::string error;
        // The export file is opened before the socket starts; a failure ends the command with
        // status 1 before anything is received.
        if (!exportFile.Open(path, platform::TickCountMs(), &error)) {
            err << "quorvis-cli: " << QString::fromStdString(error) << "\n";
            return kCliExitFailure;
        }
    }

    // out is written in blocks: whenever it passes 65536 bytes after a datagram, and once at the
    // end.
    std::string out;           // text waiting for stdout
    std::string jsonReadings;  // the readings array of --json
    const bool printReadings = !o.summary;
    auto flush = [&out] {
        if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    };
    uint64_t datagrams = 0;
    int status = kCliExitOk;
    bool done = false;
    QEventLoop loop;
    // Only the first call counts; later ones, such as the time limit after the count was reached,
    // are ignored, and the first caller's status is kept.
    auto finish = [&](int s) {
        if (done) return;
        done = true;
        status = s;
        loop.quit();
    };

    QObject::connect(&reader, &TUdpReader::datagramReceived, &loop, [&](const QByteArray& d) {
        // Datagrams still queued after finish are dropped, so the counts stay those at the stop.
        if (done) return;
        ++datagrams;
        const uint64_t now = platform::TickCountMs();
        // Process calls the callback once per reading in the datagram; now is taken once per
        // datagram, so the readings of one datagram share one time for the export.
        reception.Process(reinterpret_cast<const uint8_t*>(d.constData()), [&](const TEthernetValue& v) {
            if (o.exportFile) exportFile.Count(v, store.GetCurrentDiap(), o.interval, now);
            if (!printReadings) return;
            if (o.json) {
                // The first reading has index 0, so every entry but the first is preceded by a
                // comma.
                if (v.Index) jsonReadings += ", ";
                jsonReadings += "{\"n\": ";
                jsonReadings += std::to_string(v.Index);
                jsonReadings += ", \"code\": ";
                jsonReadings += std::to_string(v.Code);
                jsonReadings += ", \"value\": ";
                AppendNumber(jsonReadings, v.Value, true);
                jsonReadings += v.Derivative ? ", \"derivative\": true}" : ", \"derivative\": false}";
            } else {
                out += std::to_string(v.Index);
                out += ',';
                out += std::to_string(v.Code);
                out += ',';
                AppendNumber(out, v.Value, false);
                out += '\n';
            }
        });
        if (out.size() > (1 << 16)) flush();
        // The count is checked per datagram, not per reading. With --count 200 and 168 readings
        // per datagram, the loop ends after the second datagram, and 336 readings have been
        // printed.
        if (o.count > 0 && reception.ReadingCount() >= uint64_t(o.count)) finish(kCliExitOk);
    });
    QObject::connect(&reader, &TUdpReader::message, &loop, [&](const QString& text, bool) {
        err << text << "\n";
        err.flush();
    });
    QObject::connect(&reader, &TUdpReader::finished, &loop, [&] {
        // A non-zero set-up errno means the socket never worked and gives the port status; any
        // other end of the reader gives status 1.
        if (reader.SetupErrno() != 0) {
            // "Error: ..." is already on stderr.
            if (IsPrivilegedPortRefusal(reader.SetupErrno(), o.port))
                err << QString::fromStdString(PrivilegedPortHint(o.port, "quorvis-cli")) << "\n";
            finish(kCliExitPort);
        } else {
            finish(kCliExitFailure);
        }
    });
    QTimer firstWait;
    firstWait.setSingleShot(true);
    // Fires once after 5 s and ends the command only if no datagram has come; otherwise it does
    // nothing.
    QObject::connect(&firstWait, &QTimer::timeout, &loop, [&] {
        if (datagrams == 0) {
            err << "quorvis-cli: no datagram within " << kFirstDatagramWaitMs / 1000 << " s\n";
            finish(kCliExitTimeout);
        }
    });
    QTimer timeLimit;
    timeLimit.setSingleShot(true);
    QObject::connect(&timeLimit, &QTimer::timeout, &loop, [&] {
        // The time limit gives status 3 when nothing came at all, and 0 otherwise.
        finish(datagrams == 0 ? kCliExitTimeout : kCliExitOk);
    });
    QTimer announce;  // tells the port once it is bound
    // Polled every 5 ms until the reader reports a bound port, which with --listen-port 0 is the
    // one the system chose; it then stops itself.
    QObject::connect(&announce, &QTimer::timeout, &loop, [&] {
        if (reader.BoundPort() == 0) return;
        announce.stop();
        err << "Receiving on UDP port " << reader.BoundPort() << "\n";
        err.flush();
    });

    reader.Start();
    firstWait.start(kFirstDatagramWaitMs);
    // The limit is capped at 2e9 ms to fit the int the timer takes; --seconds 31536000 would
    // otherwise be 3.15e10 ms.
    if (o.seconds > 0) timeLimit.start(int(std::min(o.seconds * 1000, 2.0e9)));
    announce.start(5);
    loop.exec();
    // The reader is stopped before the last output, so no more datagrams are handled. The
    // remaining CSV text is flushed and the export file closed even when the socket failed.
    reader.Stop();
    flush();
    if (o.exportFile) exportFile.FlushAndClose();
    // A socket set-up failure prints no closing status and no counts.
    if (status == kCliExitPort) return status;

    const std::string closing = "Reading stopped";
    // In CSV mode nothing follows the readings; the counts appear only with --json or --summary.
    if (o.json) {
        std::string doc = "{\"status\": ";
        AppendJsonString(doc, closing);
        doc += ", \"datagrams\": " + std::to_string(datagrams);
        doc += ", \"crcMismatches\": " + std::to_string(reader.ChecksumMismatches());
        doc += ", \"rejected\": " + std::to_string(reader.WrongSize());
        doc += ", \"received\": " + std::to_string(reception.ReadingCount());
        if (printReadings) doc += ", \"readings\": [" + jsonReadings + "]";
        doc += "}\n";
        std::fwrite(doc.data(), 1, doc.size(), stdout);
    } else if (o.summary) {
        std::printf("%s\ndatagrams: %llu, CRC mismatches: %llu, rejected: %llu, readings: %llu\n", closing.c_str(),
                    (unsigned long long)datagrams, (unsigned long long)reader.ChecksumMismatches(),
                    (unsigned long long)reader.WrongSize(), (unsigned long long)reception.ReadingCount());
    }
    std::fflush(stdout);

    // Points are kept only with --save-kt7, and an empty recording is not saved; FixTimeEnd runs
    // before the save.
    if (o.saveKt7 && store.PointCount() > 0) {
        store.FixTimeEnd();
        const TRecordingSaveResult saved = store.SaveToFile(o.dataDir.toStdString());
        if (!saved.Ok) {
            err << "quorvis-cli: cannot save the recording: " << QString::fromStdString(saved.Error) << "\n";
            // A failed save turns the exit status into 1 even after a normal stop.
            return kCliExitFailure;
        }
        err << "Saved " << QString::fromStdString(saved.Path) << "\n";
    }
    return status;
}

}  // namespace

QString UdpUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli udp [--listen-port N] [--bind ADDR] (--count N | --seconds S)\n"
        "                       [--reference lower|sensor|MM] [--invert] [--save-kt7] [--data-dir DIR]\n"
        "                       [--export] [--interval N] [--csv | --json] [--summary]\n"
        "\n"
        "Receives the result datagrams of an Ethernet sensor (512 bytes, 168 readings) and prints\n"
        "every reading of every accepted datagram, in order, as n,code,value: code 65534 \"no data\",\n"
        "65535 \"out of range\", else the count; value in mm after reference and inversion, NaN for\n"
        "a gap. Reader messages (\"CRC mismatch\", ...) go to stderr.\n"
        "\n"
        "  --listen-port N   UDP port to receive on (default 603; 0: any free port). Ports below 1024\n"
        "                    need a privilege on Linux (see README, \"UDP port 603\")\n"
        "  --bind ADDR       receive on this local IPv4 address only (default: every address)\n"
        "  --count N         stop after the datagram that brings the readings to N or more\n"
        "  --seconds S       stop after S seconds\n"
        "  --reference R     lower (default: from the lower boundary), sensor (from the sensor),\n"
        "                    or a reference in mm subtracted from every reading\n"
        "  --invert          negate the readings\n"
        "  --save-kt7        save the recording as a .kt7 file in the data folder\n"
        "  --data-dir DIR    data folder (default: \"Data\" in the settings folder)\n"
        "  --export          write every N-th reading to \"ThreadEthernet.txt\" in the settings folder\n"
        "  --interval N      N for --export (default 100)\n"
        "  --csv             readings as n,code,value lines (default)\n"
        "  --json            one JSON document: {\"status\": \"Reading stopped\", \"datagrams\": D,\n"
        "                    \"crcMismatches\": C, \"rejected\": R, \"received\": N, \"readings\": [...]}\n"
        "  --summary         only the closing status and the counts\n"
        "\n"
        "Exit status: 0 done, 1 failed (a file could not be written), 2 bad arguments, 3 no datagram\n"
        "at all within 5 s, 4 the socket could not be set up (the message says why).\n");
}

int RunUdpCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out, QTextStream& err) {
    const TCliArgs args(QStringLiteral("udp"), words);
    if (args.HelpWanted()) {
        out << UdpUsage();
        return kCliExitOk;
    }
    // out is flushed before receiving because Receive writes to stdout directly through C stdio,
    // so any text already buffered in the stream comes first.
    return RunReportingUsageErrors(err, [&] {
        const TUdpOptions o = ParseUdpOptions(args, settingsFolder);
        out.flush();
        return Receive(o, settingsFolder, err);
    });
}
