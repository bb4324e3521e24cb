// The simulator's datagrams through the reader and the conversion: exact
// values, nothing lost, repeated or reordered; its fault switches.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ethernet/EthernetReception.h"
#include "ethernet/engine/UdpReader.h"
#include "recordings/RecordingStore.h"
#include "sim/SimBus.h"
#include "tests/support/WaitUntil.h"

namespace {

// Port 0 lets the system choose, and the test learns the port through BoundPort once the reader
// has bound.
TUdpReader::TOptions Loopback() {
    TUdpReader::TOptions o;
    o.bindAddress = "127.0.0.1";
    o.port = 0;
    return o;
}

}  // namespace

TEST(SimDatagrams, SequenceArrivesExactlyWithItsFaults) {
    TUdpReader reader(Loopback());
    TRecordingStore store;
    TEthernetReception reception(store);
    reception.Begin(kReferenceLowerBoundary, std::nullopt);
    std::vector<TEthernetValue> values;
    std::vector<int> seqLow;
    int mismatches = 0;
    // Byte 510 is taken as the low byte of the sender's zero-based sequence number, which is what
    // expectedSeq holds.
    QObject::connect(&reader, &TUdpReader::datagramReceived, [&](const QByteArray& d) {
        seqLow.push_back(uint8_t(d[510]));
        reception.Process(reinterpret_cast<const uint8_t*>(d.constData()),
                          [&](const TEthernetValue& v) { values.push_back(v); });
    });
    QObject::connect(&reader, &TUdpReader::message, [&](const QString& t, bool) {
        if (t == QLatin1String("CRC mismatch")) ++mismatches;
    });
    reader.Start();
    ASSERT_TRUE(WaitUntil([&] { return reader.BoundPort() != 0; }));

    // Of 60 datagrams, those at positions divisible by 10 or 25 have a wrong size and are dropped:
    // 7 in all, since 50 is in both. The 53 left include 8 at multiples of 7 with a bad checksum,
    // which still arrive, each with a mismatch report.
    TSimUdpConfig config;
    config.port = reader.BoundPort();
    config.rate = 5000;
    config.count = 60;
    config.badChecksumEvery = 7;
    config.shortEvery = 10;
    config.longEvery = 25;
    TSimUdpSensor sensor;
    sensor.serial = 1207001;
    sensor.lower = 80;
    sensor.range = 50;
    TSimUdpSender sender(config, sensor);
    ASSERT_TRUE(sender.Start());
    sender.Wait();
    // 60 sent; 6 of them 511 bytes, 2 of them 513 (the 50th is short).
    std::vector<int> expectedSeq;
    int expectedMismatches = 0;
    for (int k = 1; k <= 60; ++k) {
        if (k % 10 == 0 || k % 25 == 0) continue;
        expectedSeq.push_back((k - 1) & 0xFF);
        if (k % 7 == 0) ++expectedMismatches;
    }
    ASSERT_TRUE(WaitUntil([&] { return seqLow.size() == expectedSeq.size(); }));
    reader.Stop();
    EXPECT_EQ(seqLow, expectedSeq);
    EXPECT_EQ(mismatches, expectedMismatches);
    EXPECT_EQ(reader.WrongSize(), 7u);
    ASSERT_EQ(values.size(), expectedSeq.size() * 168);
    for (size_t j = 0; j < expectedSeq.size(); ++j) {
        for (int i = 0; i < 168; ++i) {
            // g is the reading's position in the whole stream, so SequenceReading regenerates the
            // count and status the sender used. At range 50 a valid count of 8192 must read 25 mm.
            const uint64_t g = uint64_t(expectedSeq[j]) * 168 + uint64_t(i);
            uint16_t count = 0;
            uint8_t status = 0;
            SequenceReading(g, false, count, status);
            const TEthernetValue& v = values[j * 168 + size_t(i)];
            // Status 0 is a gap, 1 is out of range, and any other status keeps the count as the
            // code.
            const uint16_t code = status == 0 ? kNoDataCode : status == 1 ? kOutOfRangeCode : count;
            ASSERT_EQ(v.Code, code) << "datagram " << j << " reading " << i;
            if (v.Valid) {
                ASSERT_DOUBLE_EQ(v.Value, 50.0 * count / 16384) << g;
            }
        }
    }
    // The header holds only 16 bits of the serial: 1207001 & 0xFFFF is 27353.
    EXPECT_EQ(store.GetCurrentSN(), int32_t(1207001 & 0xFFFF));
    EXPECT_DOUBLE_EQ(store.GetCurrentNearBorder(), 80);
}

// A full [udp] and [sensor] text must parse, and formatting then parsing again must give the same
// text. Each of the four bad inputs must be refused, among them port 0, rate 0 and an unknown
// pattern.
TEST(SimDatagrams, UdpSectionOfTheConfiguration) {
    TSimBusConfig config;
    std::string error;
    ASSERT_TRUE(ParseSimConfig("[udp]\ntarget = 127.0.0.1:1603\nrate = 5600\ncount = 10\npattern = wave\n"
                               "badChecksumEvery = 3\nshortEvery = 4\nlongEvery = 5\npauseEvery = 6\n"
                               "pauseSeconds = 1.5\n[sensor]\naddress = 7\nlower = 30\nrange = 100\n",
                               config, error))
        << error;
    EXPECT_EQ(config.udp.host, "127.0.0.1");
    EXPECT_EQ(config.udp.port, 1603);
    EXPECT_EQ(config.udp.pattern, "wave");
    EXPECT_EQ(config.udp.pauseEvery, 6);
    TSimBusConfig again;
    ASSERT_TRUE(ParseSimConfig(FormatSimConfig(config), again, error)) << error;
    EXPECT_EQ(FormatSimConfig(again), FormatSimConfig(config));
    EXPECT_EQ(UdpSensorOf(config).lower, 30);
    for (const char* bad : {"[udp]\ntarget = localhost:603\n", "[udp]\ntarget = 1.2.3.4:0\n",
                            "[udp]\npattern = noise\n", "[udp]\nrate = 0\n"})
        EXPECT_FALSE(ParseSimConfig(bad, config, error)) << bad;
}
