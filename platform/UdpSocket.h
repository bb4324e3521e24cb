#pragma once
// An IPv4 UDP socket for receiving datagrams: receive time-out, address
// reuse, a larger receive buffer, bind to a local address (or all of them),
// and a receive that tells a datagram's real length even when it does not
// fit the buffer. Every failing call keeps the errno it failed with.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct UdpError {
    int code = 0;       // errno of the failing call; 0 when there was no error
    std::string call;   // the call that failed ("socket", "setsockopt", "bind", "recvfrom", ...)
};

enum class UdpReceiveStatus {
    Datagram,   // a datagram arrived; length is its real size
    TimedOut,   // nothing arrived within the receive time-out
    Error,      // the receive failed (errno in the error)
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A datagram socket, IPv4, UDP.
    bool Open(UdpError* err = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // A receive waits at most ms milliseconds.
    bool SetReceiveTimeout(int ms, UdpError* err = nullptr);
    // Lets the port be bound although another socket was bound to it recently.
    bool SetReuseAddress(UdpError* err = nullptr);
    // Asks the kernel for a receive buffer of this many bytes (it may give
    // less: at most net.core.rmem_max unless the program has CAP_NET_ADMIN);
    // returns the size it gives (the kernel counts its overhead in, about
    // twice the bytes asked), or -1 on error.
    int SetReceiveBuffer(int bytes, UdpError* err = nullptr);
    // Binds to port on the IPv4 address (dotted text; empty = every local
    // address). An address that is no IPv4 text fails with EINVAL.
    bool Bind(const std::string& address, uint16_t port, UdpError* err = nullptr);
    // The bound port (useful after binding to port 0); 0 when unknown.
    uint16_t LocalPort() const;

    // Receives one datagram into buffer. length is the datagram's real size,
    // which may exceed size (the rest is cut off).
    UdpReceiveStatus Receive(uint8_t* buffer, size_t size, size_t& length, UdpError* err = nullptr);

private:
    int fd_ = -1;
};

// Sends one datagram to address:port from a fresh socket; false with the
// errno in err. For tests and tools.
bool SendUdpDatagram(const std::string& address, uint16_t port, const uint8_t* data, size_t size,
                     UdpError* err = nullptr);

}  // namespace platform
