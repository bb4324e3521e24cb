/*
 * Wraps a blocking IPv4 UDP descriptor for UdpSocket and offers a one-shot sender. The order is
 * Open, then options and Bind, then repeated Receive. The option and bind methods pass fd_ as it
 * is, so before Open they fail with the system's error for a bad descriptor. Each failure goes
 * through Fail, which records the call name and errno when an error was passed and returns false.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

bool Fail(UdpError* err, const char* call, int code) {
    if (err) {
        err->code = code;
        err->call = call;
    }
    return false;
}

// An empty address means INADDR_ANY. Any text that inet_pton does not take as dotted IPv4, such as
// a host name or "1.2.3", returns false.
bool FillAddress(const std::string& address, uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (address.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open(UdpError* err) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) return Fail(err, "socket", errno);
    return true;
}

void UdpSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Splits ms into seconds and microseconds; for example, 2500 gives 2 s and 500000 µs. A time-out
// of zero lets a receive wait without limit.
bool UdpSocket::SetReceiveTimeout(int ms, UdpError* err) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return Fail(err, "setsockopt", errno);
    return true;
}

bool UdpSocket::SetReuseAddress(UdpError* err) {
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return Fail(err, "setsockopt", errno);
    return true;
}

// Falls back to SO_RCVBUF when SO_RCVBUFFORCE is refused, and records only the second call's
// errno. The size is read back because the kernel may cap and enlarge the request.
int UdpSocket::SetReceiveBuffer(int bytes, UdpError* err) {
    // A privileged program may go past the system's limit (net.core.rmem_max);
    // others get at most that.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0 &&
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        Fail(err, "setsockopt", errno);
        return -1;
    }
    int got = 0;
    socklen_t len = sizeof got;
    if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &got, &len) != 0) {
        Fail(err, "getsockopt", errno);
        return -1;
    }
    return got;
}

bool UdpSocket::Bind(const std::string& address, uint16_t port, UdpError* err) {
    sockaddr_in sa{};
    if (!FillAddress(address, port, sa)) return Fail(err, "bind", EINVAL);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(err, "bind", errno);
    return true;
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// Retries after a signal. The EAGAIN that an expired receive time-out produces becomes TimedOut,
// recorded as ETIMEDOUT. An empty datagram is a Datagram of length zero.
UdpReceiveStatus UdpSocket::Receive(uint8_t* buffer, size_t size, size_t& length, UdpError* err) {
    length = 0;
    for (;;) {
        // MSG_TRUNC: the result is the datagram's real length, so a datagram
        // longer than the buffer is recognised as such.
        const ssize_t n = ::recvfrom(fd_, buffer, size, MSG_TRUNC, nullptr, nullptr);
        if (n >= 0) {
            length = size_t(n);
            return UdpReceiveStatus::Datagram;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            Fail(err, "recvfrom", ETIMEDOUT);
            return UdpReceiveStatus::TimedOut;
        }
        Fail(err, "recvfrom", e);
        return UdpReceiveStatus::Error;
    }
}

// Opens a fresh socket for each call and saves errno before close can change it. A send shorter
// than size is reported as EMSGSIZE.
bool SendUdpDatagram(const std::string& address, uint16_t port, const uint8_t* data, size_t size,
                     UdpError* err) {
    sockaddr_in sa{};
    if (!FillAddress(address, port, sa)) return Fail(err, "sendto", EINVAL);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return Fail(err, "socket", errno);
    const ssize_t n = ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    const int e = errno;
    ::close(fd);
    if (n != ssize_t(size)) return Fail(err, "sendto", n < 0 ? e : EMSGSIZE);
    return true;
}

}  // namespace platform
