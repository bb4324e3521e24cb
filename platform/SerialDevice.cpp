/*
 * Drives a termios serial line for SerialDevice. Open takes the device exclusively with an
 * advisory flock and TIOCEXCL. Configure turns SerialSettings into attributes through FillTermios
 * and checks that the rate held. Read and WriteAll then move bytes on the non-blocking descriptor.
 * Every failure is built by OpenFailure for opening and by MakeSerialError otherwise, and is
 * stored only when the caller passed a SerialError pointer. fd_ is -1 while the port is closed,
 * and each operation checks it first, reporting EBADF.
 */
#include "platform/SerialDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Maps a rate in bit/s to its termios speed constant. Only the listed rates succeed, so 250000
// returns false and leaves out untouched.
bool BaudConstant(int baudRate, speed_t& out) {
    switch (baudRate) {
    case 110: out = B110; return true;
    case 300: out = B300; return true;
    case 600: out = B600; return true;
    case 1200: out = B1200; return true;
    case 2400: out = B2400; return true;
    case 4800: out = B4800; return true;
    case 9600: out = B9600; return true;
    case 19200: out = B19200; return true;
    case 38400: out = B38400; return true;
    case 57600: out = B57600; return true;
    case 115200: out = B115200; return true;
    case 230400: out = B230400; return true;
    case 460800: out = B460800; return true;
    case 921600: out = B921600; return true;
    default: return false;
    }
}

// Lets every method accept a null error pointer: the error is built either way but stored only
// when the caller asked for it.
void Set(SerialError* err, SerialError e) {
    if (err) *err = std::move(e);
}

std::string ErrnoText(int code) {
    return std::strerror(code);
}

}  // namespace

// Chooses the text by errno so the operator gets advice, such as the dialout group for EACCES or
// EPERM. Open passes ENOTTY here for a path that is not a terminal. Codes not listed fall back to
// the strerror text.
SerialError OpenFailure(int code, const std::string& path) {
    SerialError e;
    e.code = code;
    switch (code) {
    case EACCES:
    case EPERM:
        e.text = "No permission to open " + path +
                 ". Add your user to the \"dialout\" group (sudo usermod -aG dialout $USER)"
                 " and log in again.";
        break;
    case EBUSY:
    case EWOULDBLOCK:
        e.text = path + " is in use by another program.";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        e.text = path + " does not exist.";
        break;
    case ENOTTY:
        e.text = path + " is not a serial device.";
        break;
    default:
        e.text = "Cannot open " + path + ": " + ErrnoText(code) + ".";
        break;
    }
    return e;
}

namespace {

// Errors after which the descriptor is no longer usable, such as EIO or ENODEV from an unplugged
// adapter. Read reports these as Lost rather than Error.
bool IsLostError(int code) {
    return code == EIO || code == ENXIO || code == ENODEV || code == EBADF;
}

}  // namespace

bool SerialError::PermissionDenied() const {
    return code == EACCES || code == EPERM;
}

// Matches both the EBUSY that Open substitutes for a held lock and a raw EWOULDBLOCK.
bool SerialError::InUse() const {
    return code == EBUSY || code == EWOULDBLOCK;
}

SerialError MakeSerialError(int code, const std::string& what) {
    SerialError e;
    e.code = code;
    e.text = what + ": " + ErrnoText(code) + ".";
    return e;
}

bool BaudRateSupported(int baudRate) {
    speed_t s;
    return BaudConstant(baudRate, s);
}

// Checks the rate first, so a refused rate returns before t changes. cfmakeraw removes echo, line
// editing and character translation. Every frame and handshake bit is then cleared before the
// chosen ones are set, so nothing from the previous attributes survives.
bool FillTermios(termios& t, const SerialSettings& settings) {
    speed_t speed;
    if (!BaudConstant(settings.baudRate, speed)) return false;
    ::cfmakeraw(&t);
    // CLOCAL ignores the carrier line, so I/O does not depend on DCD; CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    switch (settings.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    // Any dataBits value outside 5..7 becomes 8 bits; for example, 9 or 0 gives CS8.
    default: t.c_cflag |= CS8; break;
    }
    switch (settings.parity) {
    case SerialParity::None: break;
    case SerialParity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case SerialParity::Even: t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: always 1 together with PARODD (mark), always 0 without
    // it (space).
    case SerialParity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    // A UART with 5 data bits sends 1.5 stop bits when two are asked for.
    if (settings.stopBits != SerialStopBits::One) t.c_cflag |= CSTOPB;
    if (settings.rtsCts) t.c_cflag |= CRTSCTS;
    // INPCK stays off, so parity errors are not checked on input; software flow control is enabled
    // only when asked for.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (settings.xonXoff) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    // Reads return at once with whatever has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return true;
}

SerialDevice::~SerialDevice() {
    Close();
}

// Close comes first, so reopening releases the old descriptor. O_NONBLOCK keeps open from waiting
// on the carrier and makes reads and writes non-blocking. Each failure after open closes fd, so
// fd_ and path_ change only on success.
bool SerialDevice::Open(const std::string& path, SerialError* err) {
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Set(err, OpenFailure(errno, path));
        return false;
    }
    // Rejects paths that open accepts but that are no terminal, such as regular files or pipes.
    if (!::isatty(fd)) {
        ::close(fd);
        Set(err, OpenFailure(ENOTTY, path));
        return false;
    }
    // The advisory lock keeps out every program that locks too, including a
    // privileged one, which TIOCEXCL alone does not stop.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        ::close(fd);
        // A lock held elsewhere gives EWOULDBLOCK. It is passed on as EBUSY, so the text and InUse
        // say another program holds the port.
        Set(err, OpenFailure(code == EWOULDBLOCK ? EBUSY : code, path));
        return false;
    }
    // While this descriptor stays open, TIOCEXCL makes further opens by unprivileged processes
    // fail with EBUSY.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        int code = errno;
        ::close(fd);
        Set(err, OpenFailure(code, path));
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

// Does nothing when already closed, so the destructor and Open may call it freely. Exclusive mode
// and the lock are released before the descriptor closes.
void SerialDevice::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

// Reads the current attributes first, so fields FillTermios leaves alone keep the driver's values.
// The order is read, fill, apply, read back; DTR is touched only after all of these succeed.
bool SerialDevice::Configure(const SerialSettings& s, SerialError* err) {
    if (fd_ < 0) {
        Set(err, MakeSerialError(EBADF, "Port not open"));
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
        Set(err, MakeSerialError(errno, "Cannot read the settings of " + path_));
        return false;
    }
    if (!FillTermios(t, s)) {
        SerialError e;
        e.code = EINVAL;
        e.text = "The rate " + std::to_string(s.baudRate) + " bit/s is not supported on " + path_ + ".";
        Set(err, e);
        return false;
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        Set(err, MakeSerialError(errno, "Cannot apply the line settings of " + path_));
        return false;
    }
    // tcsetattr succeeds when any part of the request was taken: a UART that
    // cannot run the rate keeps its old one without an error.
    termios applied{};
    // Compares only the output speed, since FillTermios sets both directions to the same constant.
    // A failed read-back counts as a refused rate.
    if (::tcgetattr(fd_, &applied) != 0 || ::cfgetospeed(&applied) != ::cfgetospeed(&t)) {
        SerialError e;
        e.code = EINVAL;
        e.text = path_ + " does not take the rate " + std::to_string(s.baudRate) + " bit/s.";
        Set(err, e);
        return false;
    }
    // Devices without modem lines (pseudo-terminals) refuse this; that is
    // not a reason to refuse the port.
    SetDtr(s.dtr, nullptr);
    return true;
}

bool SerialDevice::SetDtr(bool on, SerialError* err) {
    int bits = TIOCM_DTR;
    // TIOCMBIS sets and TIOCMBIC clears only the bits in the mask, so the other modem lines keep
    // their state.
    if (fd_ < 0 || ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        Set(err, MakeSerialError(fd_ < 0 ? EBADF : errno, "Cannot set DTR on " + path_));
        return false;
    }
    return true;
}

bool SerialDevice::SetRts(bool on, SerialError* err) {
    int bits = TIOCM_RTS;
    if (fd_ < 0 || ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        Set(err, MakeSerialError(fd_ < 0 ? EBADF : errno, "Cannot set RTS on " + path_));
        return false;
    }
    return true;
}

bool SerialDevice::Flush(bool input, bool output, SerialError* err) {
    if (fd_ < 0) {
        Set(err, MakeSerialError(EBADF, "Port not open"));
        return false;
    }
    // Asking to discard neither direction succeeds without a system call.
    if (!input && !output) return true;
    // Both flags give TCIOFLUSH; input alone gives TCIFLUSH, and output alone TCOFLUSH.
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, which) != 0) {
        Set(err, MakeSerialError(errno, "Cannot flush " + path_));
        return false;
    }
    return true;
}

bool SerialDevice::Drain(SerialError* err) {
    // Unlike the other calls here, tcdrain blocks until the output queue is empty.
    if (fd_ < 0 || ::tcdrain(fd_) != 0) {
        Set(err, MakeSerialError(fd_ < 0 ? EBADF : errno, "Cannot drain " + path_));
        return false;
    }
    return true;
}

// Polls with a zero time-out so the call never waits; interrupted polls and reads are retried. A
// closed port counts as Lost.
ReadStatus SerialDevice::Read(uint8_t* buffer, size_t size, size_t& count, SerialError* err) {
    count = 0;
    if (fd_ < 0) {
        Set(err, MakeSerialError(EBADF, "Port not open"));
        return ReadStatus::Lost;
    }
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        Set(err, MakeSerialError(errno, "Cannot read from " + path_));
        return ReadStatus::Error;
    }
    // A hang-up is noted but the read is still tried on POLLHUP and POLLERR, so bytes that arrived
    // before it are delivered. Lost comes only when the read yields nothing.
    const bool hangup = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n;
        do {
            n = ::read(fd_, buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            count = static_cast<size_t>(n);
            return ReadStatus::Data;
        }
        // EAGAIN or a zero-byte read falls through: to Lost on a hang-up, otherwise to Nothing.
        if (n < 0 && errno != EAGAIN) {
            int code = errno;
            Set(err, MakeSerialError(code, "Reading from " + path_ + " failed"));
            return IsLostError(code) ? ReadStatus::Lost : ReadStatus::Error;
        }
    }
    if (hangup) {
        Set(err, MakeSerialError(EIO, "The line of " + path_ + " hung up"));
        return ReadStatus::Lost;
    }
    return ReadStatus::Nothing;
}

// Advances through partial writes until every byte is out. When write would block, it polls for
// room with stallMs as time-out. Each successful write restarts that wait, so a slow line that
// keeps moving never times out. Interrupted writes and polls are retried.
bool SerialDevice::WriteAll(const uint8_t* data, size_t size, int stallMs, SerialError* err) {
    if (fd_ < 0) {
        Set(err, MakeSerialError(EBADF, "Port not open"));
        return false;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            Set(err, MakeSerialError(errno, "Writing to " + path_ + " failed"));
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, stallMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            Set(err, MakeSerialError(errno, "Writing to " + path_ + " failed"));
            return false;
        }
        // No room appeared within stallMs; this is reported as ETIMEDOUT.
        if (r == 0) {
            Set(err, MakeSerialError(ETIMEDOUT, "Writing to " + path_ + " stalled"));
            return false;
        }
        // poll woke for an error or hang-up rather than for room.
        if ((p.revents & POLLOUT) == 0) {
            Set(err, MakeSerialError(EIO, "Writing to " + path_ + " failed"));
            return false;
        }
    }
    return true;
}

// TIOCOUTQ gives the bytes still in the driver's output queue; -1 covers both a closed port and a
// failed ioctl.
int SerialDevice::OutputQueued() const {
    if (fd_ < 0) return -1;
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

}  // namespace platform
