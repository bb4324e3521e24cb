// quorvis-cli udp as a process, fed by the simulator's datagram sender.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "ethernet/EthernetDatagram.h"
#include "platform/UdpSocket.h"
#include "recordings/RecordingStore.h"
#include "sim/SimUdp.h"

namespace {

// code stays -1 when the process had to be killed or did not exit normally.
struct TUdpRun {
    int code = -1;
    QString out;
    QString err;
};

class UdpCliTest : public ::testing::Test {
protected:
    // Starts quorvis-cli udp on a free port, sends what config says once it
    // listens, and waits for the tool to end.
    TUdpRun Run(QStringList args, TSimUdpConfig config, TSimUdpSensor sensor = {}) {
        // --listen-port 0 leaves the choice of port to the system. The tool announces the port it
        // got on stderr, which is read until "Receiving on UDP port N" appears, with up to 10000
        // for each read.
        QProcess p;
        p.start(QStringLiteral(QUORVIS_CLI_EXE),
                QStringList{"--settings-dir", dir.path(), "udp", "--listen-port", "0", "--bind", "127.0.0.1"} + args);
        p.setReadChannel(QProcess::StandardError);
        TUdpRun r;
        QString err;
        int port = 0;
        const QRegularExpression announce(QStringLiteral("Receiving on UDP port (\\d+)"));
        while (port == 0 && p.waitForReadyRead(10000)) {
            // The announcement can arrive split across reads, so stderr is gathered and searched
            // whole each time.
            err += QString::fromUtf8(p.readAllStandardError());
            const auto m = announce.match(err);
            if (m.hasMatch()) port = m.captured(1).toInt();
        }
        EXPECT_NE(port, 0) << err.toStdString();
        // A count of 0 sends no datagrams, and the tool is left to end by itself.
        if (port != 0 && config.count > 0) {
            config.port = port;
            TSimUdpSender sender(config, sensor);
            EXPECT_TRUE(sender.Start());
            sender.Wait();
        }
        // A run still going after 30000 is killed, and the empty result with code -1 is returned.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        // The stderr already consumed while looking for the port is put back in front of the rest.
        r.err = err + QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    static TSimUdpConfig Datagrams(int count, double rate = 2000) {
        TSimUdpConfig c;
        c.count = count;
        c.rate = rate;
        return c;
    }

    QTemporaryDir dir;
};

// The value the sequence pattern gives reading g.
double Expected(uint64_t g, double range, double base, bool invert, uint16_t& code) {
    // SequenceReading fills count and status. The code printed is kNoDataCode for status 0,
    // kOutOfRangeCode for status 1, otherwise the raw count, and only status 0x05 gives a number.
    // Example: range 100, base -30, count 8192 gives 100 * 8192 / 16384 + 30 = 80.
    uint16_t count = 0;
    uint8_t status = 0;
    SequenceReading(g, false, count, status);
    code = status == 0 ? kNoDataCode : status == 1 ? kOutOfRangeCode : count;
    if (status != 0x05) return NAN;
    const double v = range * count / 16384 - base;
    return invert ? -v : v;
}

}  // namespace

TEST_F(UdpCliTest, EveryReadingInOrderWithExactValuesUntilTheCountIsReached) {
    TSimUdpSensor sensor;
    sensor.lower = 30;
    sensor.range = 100;
    // Seven datagrams are offered, but the count of 1000 ends the run. Five datagrams hold 840
    // readings and six hold 1008, and all 1008 are printed because the sixth datagram is printed
    // whole.
    const TUdpRun r = Run({"--count", "1000", "--reference", "sensor"}, Datagrams(7), sensor);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6 * 168);  // the 6th datagram reaches 1000
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList f = lines[n].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 3) << lines[n].toStdString();
        uint16_t code = 0;
        // The sensor reference with lower boundary 30 adds 30, which is why base is passed as -30.
        const double v = Expected(uint64_t(n), 100, -30, false, code);
        ASSERT_EQ(f[0].toInt(), n);
        ASSERT_EQ(f[1].toInt(), code) << n;
        if (std::isnan(v)) {
            ASSERT_EQ(f[2], QStringLiteral("NaN")) << n;
        } else {
            // The values are compared exactly, so the tool's text must read back as the very same
            // double.
            ASSERT_EQ(f[2].toDouble(), v) << n;
        }
    }
}

TEST_F(UdpCliTest, JsonCountsAChecksumMismatchAndInvertsAroundAnArbitraryReference) {
    TSimUdpConfig c = Datagrams(2);
    // The second datagram gets a bad checksum. It is counted as a mismatch but not rejected, and
    // its readings are still kept: 2 × 168 = 336 received.
    c.badChecksumEvery = 2;
    c.shortEvery = 0;
    const TUdpRun r = Run({"--count", "336", "--json", "--reference", "10", "--invert"}, c);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("CRC mismatch"))) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(doc["status"].toString(), QStringLiteral("Reading stopped"));
    EXPECT_EQ(doc["datagrams"].toInt(), 2);
    EXPECT_EQ(doc["crcMismatches"].toInt(), 1);
    EXPECT_EQ(doc["rejected"].toInt(), 0);
    EXPECT_EQ(doc["received"].toInt(), 336);
    const QJsonArray readings = doc["readings"].toArray();
    ASSERT_EQ(readings.size(), 336);
    EXPECT_EQ(readings[8192 % 168].toObject()["n"].toInt(), 8192 % 168);
    const QJsonObject r200 = readings[200].toObject();
    EXPECT_EQ(r200["code"].toInt(), 200);
    // Default range 50: 50 * 200 / 16384, minus the reference 10, then negated by --invert.
    EXPECT_DOUBLE_EQ(r200["value"].toDouble(), -(50.0 * 200 / 16384 - 10));
    EXPECT_FALSE(r200["derivative"].toBool());
    EXPECT_TRUE(readings[49].toObject()["value"].isNull());
    // Reading 0 has code 0, so its value is -(0 - 10) = 10, printed as 10.0.
    EXPECT_TRUE(r.out.contains(QStringLiteral("{\"n\": 0, \"code\": 0, \"value\": 10.0, \"derivative\": false}")))
        << r.out.left(200).toStdString();
}

TEST_F(UdpCliTest, SavesTheRecordingAndExportsEveryNthReading) {
    // --save-kt7 writes into the Data folder beside the settings. --export with interval 60 writes
    // every 60th reading to ThreadEthernet.txt.
    const TUdpRun r = Run({"--count", "336", "--summary", "--save-kt7", "--export", "--interval", "60"},
                          Datagrams(2));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Reading stopped\ndatagrams: 2, CRC mismatches: 0, rejected: 0, readings: 336\n"));
    const QStringList files = QDir(dir.filePath("Data")).entryList({"*.kt7"});
    ASSERT_EQ(files.size(), 1) << r.err.toStdString();
    TRecordingStore store;
    // Read back with the tool's own reader: the saved file must read completely with all 336
    // points.
    ASSERT_EQ(store.ReadFromFileWithArray(dir.filePath("Data/" + files[0]).toStdString()), kReadComplete);
    EXPECT_EQ(store.PointCount(), 336u);
    QFile exported(dir.filePath("ThreadEthernet.txt"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // Readings 59, 119, 179, 239 and 299 (a gap: 299 % 50 == 49), range 50: three decimals.
    EXPECT_EQ(exported.readAll(), QByteArray("0.180\r0.363\r0.546\r0.729\rNaN\r"));
}

TEST_F(UdpCliTest, SetUpFailuresAndBadArguments) {
    // While holder keeps the port bound, the tool's bind must fail, and the tool must exit 4 with
    // the system's reason.
    platform::UdpSocket holder;  // holds a port without address reuse
    platform::UdpError e;
    ASSERT_TRUE(holder.Open(&e) && holder.Bind("127.0.0.1", 0, &e));
    QProcess p;
    p.start(QStringLiteral(QUORVIS_CLI_EXE),
            {"--settings-dir", dir.path(), "udp", "--bind", "127.0.0.1", "--listen-port",
             QString::number(holder.LocalPort()), "--count", "1"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 4);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Error: Address already in use")));

    // Each argument set must exit 2: no --count or --seconds, both of them, a --bind that is not
    // an address, an unknown reference, and both output formats.
    for (const QStringList& bad : {QStringList{"udp"}, QStringList{"udp", "--count", "1", "--seconds", "1"},
                                   QStringList{"udp", "--count", "1", "--bind", "host"},
                                   QStringList{"udp", "--count", "1", "--reference", "far"},
                                   QStringList{"udp", "--count", "1", "--csv", "--json"}}) {
        QProcess q;
        q.start(QStringLiteral(QUORVIS_CLI_EXE), QStringList{"--settings-dir", dir.path()} + bad);
        ASSERT_TRUE(q.waitForFinished(10000));
        EXPECT_EQ(q.exitCode(), 2) << bad.join(' ').toStdString();
    }
}
