/*
 * Runs TUdpReader on loopback and sends it real datagrams from the same process. Its Qt signals
 * show what it delivers and reports, and in which order. TReaderLog turns each signal into one
 * letter, so a test compares the whole sequence as one string. Each test starts the reader, waits
 * for a non-zero BoundPort, sends, waits on the log and stops. The last two make binding fail,
 * once with a held port and once with a privileged one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cerrno>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ethernet/ReceiveFailures.h"
#include "ethernet/engine/UdpReader.h"
#include "platform/UdpSocket.h"
#include "tests/ethernet/DatagramBuilder.h"
#include "tests/support/WaitUntil.h"

namespace {

// What a reader reported, in the order the main thread saw it.
struct TReaderLog {
    std::vector<QByteArray> datagrams;
    std::vector<QString> messages;
    std::string order;  // D datagram, W waiting text, C checksum text, E error, F finished
    int finished = 0;

    // The connections are made here, so every test builds the log before Start.
    explicit TReaderLog(TUdpReader& reader) {
        QObject::connect(&reader, &TUdpReader::datagramReceived, [this](const QByteArray& d) {
            datagrams.push_back(d);
            order += 'D';
        });
        QObject::connect(&reader, &TUdpReader::message, [this](const QString& text, bool) {
            messages.push_back(text);
            // Only the exact waiting and checksum texts get their own letters. Any other text,
            // setup errors included, is logged as 'E'.
            order += text == QLatin1String(kWaitingExceededText)   ? 'W'
                     : text == QLatin1String(kChecksumMismatchText) ? 'C'
                                                                   : 'E';
        });
        QObject::connect(&reader, &TUdpReader::finished, [this] {
            ++finished;
            order += 'F';
        });
    }
};

TUdpReader::TOptions Loopback(uint16_t port = 0) {
    TUdpReader::TOptions o;
    o.bindAddress = "127.0.0.1";
    o.port = port;
    return o;
}

// An ASSERT in this helper returns only from Send, so the calling test goes on after a failed
// send, with the failure recorded.
void Send(uint16_t port, const std::vector<uint8_t>& bytes) {
    platform::UdpError err;
    ASSERT_TRUE(platform::SendUdpDatagram("127.0.0.1", port, bytes.data(), bytes.size(), &err)) << err.code;
}

// Datagram n has n in every count and as the serial, so each delivered datagram can be matched
// byte for byte to the one sent.
std::vector<uint8_t> Numbered(uint16_t n) { return TDatagramBuilder().All(n, 0x05).Header(n, 0, 100).Build(); }

}  // namespace

TEST(UdpReader, DeliversInOrderRejectsWrongSizesAndDeliversABadChecksumWithItsReport) {
    TUdpReader reader(Loopback());
    TReaderLog log(reader);
    reader.Start();
    ASSERT_TRUE(WaitUntil([&] { return reader.BoundPort() != 0; }));
    const uint16_t port = reader.BoundPort();
    std::vector<uint8_t> bad = Numbered(3);
    // XOR with 0x55 always changes the byte, so the checksum no longer matches.
    bad[kChecksumOffset] ^= 0x55;
    Send(port, Numbered(1));
    Send(port, std::vector<uint8_t>(511, 0));
    Send(port, Numbered(2));
    Send(port, std::vector<uint8_t>(513, 0));
    Send(port, bad);
    Send(port, Numbered(4));
    // Six are sent. The 511- and 513-byte ones are dropped and counted, and the bad checksum is
    // delivered after its 'C'.
    ASSERT_TRUE(WaitUntil([&] { return log.datagrams.size() == 4; }));
    std::vector<QByteArray> expected = {QByteArray(reinterpret_cast<const char*>(Numbered(1).data()), 512),
                                        QByteArray(reinterpret_cast<const char*>(Numbered(2).data()), 512),
                                        QByteArray(reinterpret_cast<const char*>(bad.data()), 512),
                                        QByteArray(reinterpret_cast<const char*>(Numbered(4).data()), 512)};
    EXPECT_EQ(log.datagrams, expected);
    EXPECT_EQ(log.order, "DDCDD");  // the report comes just before its datagram
    EXPECT_EQ(reader.WrongSize(), 2u);
    EXPECT_EQ(reader.ChecksumMismatches(), 1u);
    reader.Stop();
    EXPECT_EQ(log.finished, 1);
}

TEST(UdpReader, The167thFailureInARowIsReportedAndAGoodDatagramStartsTheCountAgain) {
    TUdpReader reader(Loopback());
    TReaderLog log(reader);
    reader.Start();
    ASSERT_TRUE(WaitUntil([&] { return reader.BoundPort() != 0; }));
    const uint16_t port = reader.BoundPort();
    const std::vector<uint8_t> shortOne(511, 0);
    // One burst: good, 166 wrong sizes, good, 167 wrong sizes.
    Send(port, Numbered(1));
    for (int i = 0; i < 166; ++i) Send(port, shortOne);
    Send(port, Numbered(2));
    for (int i = 0; i < 167; ++i) Send(port, shortOne);
    ASSERT_TRUE(WaitUntil([&] { return log.order.find('W') != std::string::npos; }));
    // 'W' coming only after both good datagrams shows that the second good one cleared the first
    // run of 166 instead of letting it add to the next run of 167.
    EXPECT_EQ(log.order.substr(0, 3), "DDW");
    reader.Stop();
}

TEST(UdpReader, StopOnAQuietLineEndsTheThreadAndNothingIsReportedAfterIt) {
    TUdpReader reader(Loopback());
    TReaderLog log(reader);
    reader.Start();
    ASSERT_TRUE(WaitUntil([&] { return reader.BoundPort() != 0; }));
    const uint16_t port = reader.BoundPort();
    Send(port, Numbered(1));
    ASSERT_TRUE(WaitUntil([&] { return log.datagrams.size() == 1; }));
    // A datagram the reader may take but not deliver before the stop.
    Send(port, Numbered(2));
    reader.Stop();  // a receive without its time-out would never return here
    EXPECT_FALSE(reader.IsRunning());
    // When Stop returns, 'F' must already be the last letter. processEvents then drains any queued
    // signals, one more datagram is sent, and the log must not change.
    const std::string before = log.order;
    EXPECT_EQ(before.back(), 'F');
    QCoreApplication::processEvents();
    Send(port, Numbered(3));
    // With a predicate that never holds, this is only a pause.
    WaitUntil([] { return false; }, 60);
    EXPECT_EQ(log.order, before);
    EXPECT_EQ(log.finished, 1);
    EXPECT_EQ(reader.LastError().isEmpty() || reader.LastError() == QLatin1String(kTimedOutErrorText), true)
        << reader.LastError().toStdString();
}

// The held port makes the reader's bind fail. The result is one message with the "Error: " prefix,
// LastError without it and SetupErrno EADDRINUSE, and a later Stop adds no second finish.
TEST(UdpReader, APortInUseEndsTheRunWithTheErrorText) {
    platform::UdpSocket holder;  // bound without address reuse
    platform::UdpError err;
    ASSERT_TRUE(holder.Open(&err) && holder.Bind("127.0.0.1", 0, &err));
    TUdpReader reader(Loopback(holder.LocalPort()));
    TReaderLog log(reader);
    reader.Start();
    ASSERT_TRUE(WaitUntil([&] { return log.finished == 1; }));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], QStringLiteral("Error: Address already in use"));
    EXPECT_EQ(reader.LastError(), QStringLiteral("Address already in use"));
    EXPECT_EQ(reader.SetupErrno(), EADDRINUSE);
    EXPECT_FALSE(reader.IsRunning());
    reader.Stop();
    EXPECT_EQ(log.finished, 1);
}

TEST(UdpReader, ALowPortWithoutThePrivilegeIsRefused) {
    int firstFree = 1024;
    // If the file cannot be read, firstFree stays 1024. The test skips for root or when the system
    // already lets any user bind 603.
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> firstFree;
    if (geteuid() == 0 || firstFree <= 603) GTEST_SKIP() << "this user may bind port 603";
    TUdpReader reader(Loopback(603));
    TReaderLog log(reader);
    reader.Start();
    ASSERT_TRUE(WaitUntil([&] { return log.finished == 1; }));
    EXPECT_EQ(reader.SetupErrno(), EACCES);
    EXPECT_EQ(log.messages.at(0), QStringLiteral("Error: Permission denied"));
}
