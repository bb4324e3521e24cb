/*
 * Checks the pure datagram functions against hand-built bytes: which sizes count, what the
 * checksum covers, how status bits choose a reading's code, header decoding and the
 * count-to-millimetre conversion. It also checks the counter of failures in a row and the socket
 * error texts, including the hint for a refused low port. No socket is opened here.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "ethernet/EthernetDatagram.h"
#include "ethernet/ReceiveFailures.h"
#include "ethernet/SocketErrorText.h"
#include "tests/ethernet/DatagramBuilder.h"

TEST(EthernetDatagram, OnlyExactly512BytesIsADatagram) {
    EXPECT_FALSE(IsResultDatagramSize(511));
    EXPECT_TRUE(IsResultDatagramSize(512));
    EXPECT_FALSE(IsResultDatagramSize(513));
}

// The builder stamps the checksum, so the datagram starts valid. Flipping byte 510 must leave it
// valid, and flipping one bit of byte 509 must not, which fixes where the covered span ends.
TEST(EthernetDatagram, ChecksumCoversBytes0To509Only) {
    std::vector<uint8_t> d = TDatagramBuilder().All(0x1234, 0x05).Header(77, 80, 50).Build();
    EXPECT_TRUE(DatagramChecksumOk(d.data()));
    d[510] ^= 0xFF;  // outside the checksum
    EXPECT_TRUE(DatagramChecksumOk(d.data()));
    d[509] ^= 0x01;  // inside it
    EXPECT_FALSE(DatagramChecksumOk(d.data()));
}

// Read together, the cases say bit 0 marks a present reading, bit 2 with it keeps the count as the
// code, and bit 3 marks a derivative. The upper four bits are ignored, since 0xF5 decodes like
// 0x05.
TEST(EthernetDatagram, StatusBitsDecideTheCode) {
    struct Case {
        uint8_t lo, hi, status;
        uint16_t code;
        bool derivative;
    } cases[] = {
        {0x00, 0x20, 0x05, 8192, false},
        {0x00, 0x20, 0x0D, 8192, true},
        {0x34, 0x12, 0x01, kOutOfRangeCode, false},   // present, outside the range
        {0x34, 0x12, 0x00, kNoDataCode, false},       // nothing present
        {0x34, 0x12, 0x04, kNoDataCode, false},       // inside-range bit alone
        {0xFF, 0x3F, 0xF5, 16383, false},             // other bits ignored
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d(kDatagramSize, 0);
        // Reading 7 is placed by hand at bytes 21 to 23: count low byte, high byte, then status.
        d[3 * 7] = c.lo;
        d[3 * 7 + 1] = c.hi;
        d[3 * 7 + 2] = c.status;
        const TEthernetReading r = DecodeReading(d.data(), 7);
        EXPECT_EQ(r.Code, c.code) << int(c.status);
        EXPECT_EQ(r.Derivative, c.derivative) << int(c.status);
    }
}

TEST(EthernetDatagram, HeaderAndLastReading) {
    const auto d = TDatagramBuilder().Reading(167, 4096, 0x05).Header(0xBEEF, 300, 1000).Build();
    const TEthernetDatagram g = DecodeDatagram(d.data());
    EXPECT_EQ(g.SerialNumber, 0xBEEF);
    EXPECT_EQ(g.LowerBoundary, 300);
    EXPECT_EQ(g.Range, 1000);
    EXPECT_EQ(g.Readings[167].Code, 4096);
    EXPECT_EQ(g.Readings[166].Code, kNoDataCode);
    // 4096 of 16384 at range 1000 gives 4096 * 1000 / 16384 = 250 mm.
    EXPECT_DOUBLE_EQ(ReadingMillimetres(g.Readings[167], 1000), 250.0);
}

// Plain counts scale as count * range / 16384. A derivative is shifted down by half the range, so
// at range 100 a count of 8192 gives 0 and a count of 0 gives -50.
TEST(EthernetDatagram, MillimetresPlainAndDerivative) {
    EXPECT_DOUBLE_EQ(ReadingMillimetres({8192, false}, 100), 50.0);
    EXPECT_DOUBLE_EQ(ReadingMillimetres({8192, true}, 100), 0.0);
    EXPECT_DOUBLE_EQ(ReadingMillimetres({0, true}, 100), -50.0);
    EXPECT_DOUBLE_EQ(ReadingMillimetres({16384, false}, 100), 100.0);
}

TEST(ReceiveFailures, The167thFailureInARowIsReportedAndAGoodDatagramStartsAgain) {
    TReceiveFailures f;
    for (int i = 1; i <= 166; ++i) ASSERT_FALSE(f.Fail()) << i;
    EXPECT_TRUE(f.Fail());
    EXPECT_TRUE(f.Fail());  // and every further one
    // Reset clears the run, so again 166 failures pass before the next report.
    f.Reset();
    for (int i = 1; i <= 166; ++i) ASSERT_FALSE(f.Fail()) << i;
    EXPECT_TRUE(f.Fail());
}

// Winsock numbers map to their texts, an unknown number falls back to a text that carries it, and
// 0 gives an empty string.
TEST(SocketErrorText, TableCodes) {
    EXPECT_EQ(GetErrorDesc(10060), "Connection timed out");
    EXPECT_EQ(GetErrorDesc(10048), "Address already in use");
    EXPECT_EQ(GetErrorDesc(11004), "Valid name, no data record of requested type");
    EXPECT_EQ(GetErrorDesc(12345), "Other Winsock error (12345)");
    EXPECT_EQ(GetErrorDesc(0), "");
}

TEST(SocketErrorText, LinuxErrnoMapsOntoTheTexts) {
    EXPECT_EQ(SocketErrorText(EADDRINUSE), "Address already in use");
    EXPECT_EQ(SocketErrorText(EACCES), "Permission denied");
    EXPECT_EQ(SocketErrorText(ETIMEDOUT), "Connection timed out");
    EXPECT_EQ(SocketErrorText(EADDRNOTAVAIL), "Can't assign requested address");
    EXPECT_EQ(SocketErrorText(EINVAL), "Invalid argument");
    EXPECT_EQ(SocketErrorText(0), "");
    EXPECT_EQ(SocketErrorText(ENOENT), "Other socket error (" + std::to_string(ENOENT) + ")");
}

// Only EACCES on a port below 1024 counts as a privilege refusal. The hint must name three ways
// out: a port of 1024 or above, the bind capability for the given executable, and lowering the
// unprivileged port start to the port itself.
TEST(SocketErrorText, PrivilegedPortHintNamesTheThreeWaysOut) {
    EXPECT_TRUE(IsPrivilegedPortRefusal(EACCES, 603));
    EXPECT_FALSE(IsPrivilegedPortRefusal(EACCES, 1024));
    EXPECT_FALSE(IsPrivilegedPortRefusal(EADDRINUSE, 603));
    const std::string hint = PrivilegedPortHint(603, "/opt/quorvis/quorvis");
    EXPECT_NE(hint.find("1024 or above"), std::string::npos);
    EXPECT_NE(hint.find("\"Destination port\""), std::string::npos);
    EXPECT_NE(hint.find("sudo setcap cap_net_bind_service=+ep /opt/quorvis/quorvis"), std::string::npos);
    EXPECT_NE(hint.find("net.ipv4.ip_unprivileged_port_start=603"), std::string::npos);
}
