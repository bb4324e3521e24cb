/*
 * Exercises the UDP socket wrapper over loopback with a datagram longer than the receive buffer, a
 * receive with no traffic, and failing binds. OpenBound is the shared setup. It opens the socket,
 * sets the receive time-out and address reuse, then binds, stopping at the first failure and
 * printing the failing call and code held in UdpError.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/UdpSocket.h"

using platform::UdpError;
using platform::UdpReceiveStatus;
using platform::UdpSocket;

namespace {

// A socket bound to a free loopback port, with a short receive time-out.
void OpenBound(UdpSocket& s) {
    UdpError err;
    // Binding to port 0 lets the system pick a free port, which LocalPort then reports as
    // non-zero.
    ASSERT_TRUE(s.Open(&err) && s.SetReceiveTimeout(30, &err) && s.SetReuseAddress(&err) &&
                s.Bind("127.0.0.1", 0, &err))
        << err.call << " " << err.code;
    ASSERT_NE(s.LocalPort(), 0);
}

}  // namespace

TEST(UdpSocket, ReceiveTellsTheRealLengthOfALongerDatagram) {
    UdpSocket s;
    OpenBound(s);
    std::vector<uint8_t> out(513, 0xAB);
    ASSERT_TRUE(platform::SendUdpDatagram("127.0.0.1", s.LocalPort(), out.data(), out.size()));
    uint8_t buffer[512];
    size_t length = 0;
    ASSERT_EQ(s.Receive(buffer, sizeof buffer, length), UdpReceiveStatus::Datagram);
    // The reported length is the datagram's full 513 bytes, not the 512 that fit, while the buffer
    // is still filled up to its last index, 511.
    EXPECT_EQ(length, 513u);
    EXPECT_EQ(buffer[511], 0xAB);
}

TEST(UdpSocket, AQuietLineTimesOutWithETIMEDOUT) {
    UdpSocket s;
    OpenBound(s);
    uint8_t buffer[512];
    size_t length = 0;
    UdpError err;
    EXPECT_EQ(s.Receive(buffer, sizeof buffer, length, &err), UdpReceiveStatus::TimedOut);
    EXPECT_EQ(err.code, ETIMEDOUT);
}

TEST(UdpSocket, BindFailuresKeepTheirErrno) {
    UdpSocket holder;  // holds a port without address reuse
    UdpError err;
    ASSERT_TRUE(holder.Open(&err) && holder.Bind("127.0.0.1", 0, &err));
    UdpSocket s;
    ASSERT_TRUE(s.Open(&err) && s.SetReuseAddress(&err));
    // Only this socket sets address reuse and the holder does not, so the bind still fails with
    // EADDRINUSE and records "bind" as the call.
    EXPECT_FALSE(s.Bind("127.0.0.1", holder.LocalPort(), &err));
    EXPECT_EQ(err.code, EADDRINUSE);
    EXPECT_EQ(err.call, "bind");
    EXPECT_FALSE(s.Bind("not an address", 0, &err));
    EXPECT_EQ(err.code, EINVAL);
    // The socket stays usable after both failed binds, and SetReceiveBuffer returns a positive
    // value.
    EXPECT_GT(s.SetReceiveBuffer(1 << 20), 0);
}
