/*
 * Drives a serial device from the client side for tests. The constructor opens it, SetSpeed puts
 * it in raw mode at one rate, and Send writes a whole request. The three read calls share one
 * poll-based loop that stops at a byte count, a marker or a deadline. Ask is Send followed by a
 * counted read.
 */
#include "PtyClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

using Clock = std::chrono::steady_clock;

// O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK makes
// reads never wait, so poll does the waiting. On failure fd_ stays negative, which IsOpen reports.
PtyClient::PtyClient(const std::string& path) { fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }

PtyClient::~PtyClient() {
    if (fd_ >= 0) ::close(fd_);
}

void PtyClient::SetSpeed(int baud) {
    speed_t s = B0;
    switch (baud) {
        case 9600: s = B9600; break;
        case 19200: s = B19200; break;
        case 38400: s = B38400; break;
        case 57600: s = B57600; break;
        case 115200: s = B115200; break;
        case 230400: s = B230400; break;
        case 460800: s = B460800; break;
        case 921600: s = B921600; break;
        default: throw std::invalid_argument("rate");
    }
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, s);
    ::cfsetospeed(&t, s);
    ::tcsetattr(fd_, TCSANOW, &t);
}

void PtyClient::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // write may take only part of the buffer, so the loop continues from the offset. A zero or
        // negative result ends the send with an exception.
        if (n <= 0) throw std::runtime_error("write to the terminal failed");
        done += static_cast<size_t>(n);
    }
}

static std::string ReadLoop(int fd, std::chrono::milliseconds timeout, size_t count, const std::string* marker) {
    std::string out;
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
        if (count && out.size() >= count) break;
        if (marker && out.find(*marker) != std::string::npos) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error loops back, so the deadline check alone decides when to give up.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        if (!(p.revents & POLLIN)) break;
        char buf[4096];
        // With a count, a read never takes more than the bytes still wanted, which leaves later
        // bytes for the next call: with 9 wanted and 4 held, it asks for at most 5.
        ssize_t n = ::read(fd, buf, count ? std::min(sizeof buf, count - out.size()) : sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string PtyClient::ReadUntil(size_t count, std::chrono::milliseconds timeout) {
    return ReadLoop(fd_, timeout, count, nullptr);
}

std::string PtyClient::ReadFor(std::chrono::milliseconds time) { return ReadLoop(fd_, time, 0, nullptr); }

std::string PtyClient::ReadUntilMarker(const std::string& marker, std::chrono::milliseconds timeout) {
    return ReadLoop(fd_, timeout, 0, &marker);
}

std::string PtyClient::Ask(const std::string& request, size_t answerSize, std::chrono::milliseconds timeout) {
    Send(request);
    return ReadUntil(answerSize, timeout);
}

bool PtyClient::HungUp(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    if (p.revents & POLLHUP) return true;
    char c;
    // The descriptor was readable without a hangup flag. A read of zero or an error means the far
    // end closed, while a real byte is consumed and counts as still connected.
    return ::read(fd_, &c, 1) <= 0;
}
