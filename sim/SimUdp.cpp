/*
 * Builds the simulator's 512-byte result datagrams and sends them from a background thread over a
 * connected IPv4 UDP socket. BuildSimDatagram fills 168 readings from one of two patterns, then a
 * header and a checksum; SequenceReading supplies the default pattern. Start opens the socket and
 * launches Run, which paces the sends, applies the fault switches and keeps atomic counters that
 * other threads read. Stop sets stop_, joins the thread and only then closes the socket, so Run
 * never sends on a closed descriptor.
 */
#include "sim/SimUdp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

using Clock = std::chrono::steady_clock;

// The count wraps every 16384 readings and the status follows a 50-reading cycle: g = 74 gives
// count 74 and status 0x01, and g = 99 gives count 99 and status 0x00.
void SequenceReading(uint64_t g, bool derivative, uint16_t& count, uint8_t& status) {
    count = uint16_t(g % 16384);
    if (g % 50 == 49)
        status = 0x00;
    else if (g % 50 == 24)
        status = 0x01;
    else
        status = derivative ? 0x0D : 0x05;
}

std::vector<uint8_t> BuildSimDatagram(uint64_t seq, const std::string& pattern, const TSimUdpSensor& sensor) {
    std::vector<uint8_t> d(512, 0);
    // Reading i takes bytes 3i to 3i+2 (count low byte, count high byte, status), so the 168
    // readings fill bytes 0 to 503; g numbers readings across datagrams, e.g. seq 2 and i 5 give g
    // = 341.
    for (int i = 0; i < 168; ++i) {
        const uint64_t g = seq * 168 + uint64_t(i);
        uint16_t count = 0;
        uint8_t status = 0;
        if (pattern == "wave") {
            // A slow swing over three quarters of the range with a little ripple.
            const double t = double(g) / 3000.0;
            const double x = 0.5 + 0.375 * std::sin(2 * M_PI * t) + 0.01 * std::sin(2 * M_PI * double(g) / 37.0);
            count = uint16_t(std::lround(x * 16383));
            if (sensor.derivative) count = uint16_t((count + 8192) % 16384);
            status = g % 997 == 500 ? 0x00 : g % 1499 == 700 ? 0x01 : (sensor.derivative ? 0x0D : 0x05);
        } else {
            SequenceReading(g, sensor.derivative, count, status);
        }
        d[size_t(3 * i)] = uint8_t(count & 0xFF);
        d[size_t(3 * i + 1)] = uint8_t(count >> 8);
        d[size_t(3 * i + 2)] = status;
    }
    auto word = [&d](size_t at, unsigned v) {
        d[at] = uint8_t(v & 0xFF);
        d[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    // Header: the serial's low 16 bits, then lower and range, as little-endian 16-bit words at
    // 504, 506 and 508.
    word(504, sensor.serial & 0xFFFF);
    word(506, unsigned(sensor.lower));
    word(508, unsigned(sensor.range));
    d[510] = uint8_t(seq & 0xFF);
    uint8_t x = 0;
    // XOR of bytes 0 to 509, so the sequence byte at 510 is covered and the checksum byte itself
    // is not.
    for (size_t i = 0; i < 510; ++i) x ^= d[i];
    d[511] = x;
    return d;
}

TSimUdpSender::TSimUdpSender(TSimUdpConfig config, TSimUdpSensor sensor)
    : config_(std::move(config)), sensor_(sensor) {}

TSimUdpSender::~TSimUdpSender() { Stop(); }

bool TSimUdpSender::Start(std::string* error) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) {
        if (error) *error = std::string("UDP socket: ") + std::strerror(errno);
        return false;
    }
    const int big = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(config_.port));
    // inet_pton accepts only a dotted IPv4 address, and connect fixes the destination so Run can
    // use send; on failure fd_ is reset to -1 so Stop does not close it again.
    if (inet_pton(AF_INET, config_.host.c_str(), &sa.sin_addr) != 1 ||
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (error) *error = "UDP target " + config_.host + ":" + std::to_string(config_.port) + ": " +
                            (errno ? std::strerror(errno) : "not an IPv4 address");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TSimUdpSender::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TSimUdpSender::Wait() {
    if (thread_.joinable()) thread_.join();
}

void TSimUdpSender::Run() {
    // A non-positive rate falls back to one datagram per second; rate 100 gives a 10 ms period.
    const auto period = std::chrono::duration<double>(1.0 / (config_.rate > 0 ? config_.rate : 1));
    auto next = Clock::now();
    for (uint64_t seq = 0; !stop_ && (config_.count <= 0 || seq < uint64_t(config_.count)); ++seq) {
        // Send on schedule; when behind, catch up without sleeping.
        const auto now = Clock::now();
        // Sleeps are capped at 50 ms so that a Stop during a long period is noticed within that
        // time.
        if (next > now) std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(50)));
        if (Clock::now() < next) {
            --seq;  // woke early to look at stop_
            continue;
        }
        next += std::chrono::duration_cast<Clock::duration>(period);
        std::vector<uint8_t> d = BuildSimDatagram(seq, config_.pattern, sensor_);
        // k counts datagrams from 1, so shortEvery = 3 cuts datagrams 3, 6 and 9 (seq 2, 5, 8);
        // when short and long both match a k, short wins, and a flipped checksum is applied before
        // the resize.
        const uint64_t k = seq + 1;
        if (config_.badChecksumEvery > 0 && k % uint64_t(config_.badChecksumEvery) == 0) d[511] ^= 0xFF;
        if (config_.shortEvery > 0 && k % uint64_t(config_.shortEvery) == 0)
            d.resize(511);
        else if (config_.longEvery > 0 && k % uint64_t(config_.longEvery) == 0)
            d.push_back(0);
        for (;;) {
            const ssize_t n = ::send(fd_, d.data(), d.size(), 0);
            if (n == ssize_t(d.size())) break;
            // The local buffer is full: wait a moment and try again; a refused
            // port (nobody listening yet) is no reason to stop.
            if (n < 0 && (errno == ENOBUFS || errno == EAGAIN) && !stop_) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // A partial send or any other error, a refused port included, is counted and the loop
            // moves on to the next datagram.
            ++failures_;
            break;
        }
        ++sent_;
        if (config_.pauseEvery > 0 && k % uint64_t(config_.pauseEvery) == 0 && config_.pauseSeconds > 0) {
            // The schedule restarts after the pause instead of catching up on the datagrams the
            // pause skipped.
            next = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(config_.pauseSeconds));
        }
    }
}
