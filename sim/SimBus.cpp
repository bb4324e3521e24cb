#include "sim/SimBus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "sim/SimProtocol.h"
#include "sim/SimSensor.h"

using namespace sim;
using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

// Bytes left in the receive buffer this long without anything new are dropped:
// a real sensor resynchronises on a quiet line.
constexpr milliseconds kRxSilence{100};
// How long an answer sent after a rate change waits for the line to follow.
constexpr milliseconds kRateFollow{1000};
// Extra pause between the bytes of an answer sent byte by byte.
constexpr milliseconds kBytePause{2};
constexpr milliseconds kIdleWake{1000};
// Received frames kept for ReceivedFrames(); a long run keeps the most recent.
constexpr size_t kFrameLogLimit = 65536;

// Time n bytes take on the line: 10 bits each (start, 8 data, stop).
Clock::duration LineTime(size_t bytes, int baud) {
    return duration_cast<Clock::duration>(nanoseconds(static_cast<int64_t>(bytes) * 10 * 1000000000LL / baud));
}

int SpeedOf(speed_t s) {
    switch (s) {
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        case B460800: return 460800;
        case B921600: return 921600;
        default: return 0;
    }
}

struct Pending {
    size_t sensor = 0;
    std::string bytes;
    int baud = 0;
    Clock::time_point due;
    bool waitForRate = false;
    Clock::time_point deadline;
    bool byteByByte = false;
    bool stream = false;
    int records = 0;       // stream records in bytes
    bool instant = false;  // written at once: their line time has passed already
};

struct Active {
    Pending p;
    size_t next = 0;       // next byte to write when byte by byte
    Clock::time_point at;  // when the (next) write happens
};

// Length of a complete Modbus request at the start of buf: > 0 complete with a
// valid CRC, 0 incomplete, -1 not a Modbus request.
int ModbusLength(const std::string& buf) {
    if (buf.size() < 2) return 0;
    const int fn = static_cast<uint8_t>(buf[1]);
    auto check = [&buf](size_t len) -> int {
        if (buf.size() < len) return 0;
        return CrcOk(buf.substr(0, len)) ? static_cast<int>(len) : -1;
    };
    if (fn == 0x03 || fn == 0x06) return check(8);
    if (fn == 0x10) {
        if (buf.size() < 7) return 0;
        return check(9 + static_cast<uint8_t>(buf[6]));
    }
    // Another function code: only recognisable by its CRC. Text with a "#" is
    // left to the ASCII side.
    if (buf.find('#') != std::string::npos) return -1;
    for (size_t len = 4; len <= buf.size() && len <= 64; ++len)
        if (CrcOk(buf.substr(0, len))) return static_cast<int>(len);
    return -1;
}

}  // namespace

struct TSimBus::Impl {
    TSimBusConfig config;
    int master = -1;
    int slave = -1;
    int wake = -1;
    std::string path;
    std::thread thread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mu;  // sensors and frames
    std::vector<std::unique_ptr<TSimSensor>> sensors;
    std::vector<std::string> frames;

    // Serving-thread state.
    Clock::time_point t0;
    std::string rx;
    Clock::time_point lastRx;
    std::deque<Pending> queue;
    std::optional<Active> active;
    std::vector<Clock::time_point> streamNext;
    std::vector<bool> streamQueued;
    std::atomic<uint64_t> recordsSent{0};
    std::vector<Clock::time_point> lineClock;  // back-to-back streams: line time used up to here

    double Seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - t0).count(); }

    int LineSpeed() const {
        termios t{};
        if (tcgetattr(master, &t) != 0) return 0;
        return SpeedOf(cfgetospeed(&t));
    }

    void Trace(Clock::time_point now, const char* what, int baud, const std::string& bytes) const {
        if (!config.trace) return;
        std::fprintf(stderr, "%10.4f %s %6d %s\n", Seconds(now), what, baud, Printable(bytes).c_str());
    }

    void Loop();
    void ReadInput(Clock::time_point now);
    void ExtractFrames(Clock::time_point now);
    void Dispatch(const std::string& logged, const std::string& frame, bool modbus, Clock::time_point now);
    void Enqueue(size_t sensor, const TSimReply& reply, Clock::time_point now, bool stream);
    void Transmit(Clock::time_point now);
    void Finish(Clock::time_point now, bool sent);
    void Stream(Clock::time_point now);
    Clock::time_point NextWake(Clock::time_point now);
    bool WriteAll(const std::string& bytes);
};

bool TSimBus::Impl::WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;  // nobody drains the terminal: the rest is lost
        }
    }
    return true;
}

void TSimBus::Impl::Enqueue(size_t sensor, const TSimReply& reply, Clock::time_point now, bool stream) {
    const TSimFaults& f = sensors[sensor]->Faults();
    Pending p;
    p.sensor = sensor;
    p.bytes = reply.bytes;
    p.baud = reply.baud;
    p.due = now + milliseconds(std::max(0, f.lateMs));
    p.waitForRate = reply.waitForRate;
    p.deadline = p.due + kRateFollow;
    p.byteByByte = f.byteByByte;
    p.stream = stream;
    queue.push_back(std::move(p));
}

void TSimBus::Impl::Dispatch(const std::string& logged, const std::string& frame, bool modbus,
                             Clock::time_point now) {
    const int speed = LineSpeed();
    Trace(now, "rx", speed, logged);
    std::lock_guard<std::mutex> lock(mu);
    frames.push_back(logged);
    if (frames.size() > kFrameLogLimit) frames.erase(frames.begin(), frames.begin() + kFrameLogLimit / 2);
    for (size_t i = 0; i < sensors.size(); ++i) {
        TSimSensor& s = *sensors[i];
        if (s.Baud() != speed) continue;  // at another rate the frame is noise to this sensor
        const bool wasStreaming = s.Streaming();
        std::optional<TSimReply> reply =
            modbus ? s.HandleModbus(frame, Seconds(now)) : s.HandleAscii(frame, Seconds(now));
        if (!wasStreaming && s.Streaming()) streamNext[i] = lineClock[i] = now;
        if (wasStreaming && !s.Streaming()) {
            // Records not yet on the line are never sent.
            queue.erase(std::remove_if(queue.begin(), queue.end(),
                                       [i](const Pending& p) { return p.stream && p.sensor == i; }),
                        queue.end());
            if (!(active && active->p.stream && active->p.sensor == i)) streamQueued[i] = false;
        }
        if (reply) Enqueue(i, *reply, now, false);
    }
}

void TSimBus::Impl::ExtractFrames(Clock::time_point now) {
    while (!rx.empty()) {
        const int mlen = ModbusLength(rx);
        if (mlen > 0) {
            std::string frame = rx.substr(0, static_cast<size_t>(mlen));
            rx.erase(0, static_cast<size_t>(mlen));
            Dispatch(frame, frame, true, now);
            continue;
        }
        const size_t cr = rx.find('\r');
        if (cr != std::string::npos) {
            const size_t hash = rx.rfind('#', cr);
            if (hash != std::string::npos) {
                // Anything ahead of the "#" (the stop prefix) is ignored.
                std::string logged = rx.substr(0, cr + 1);
                std::string frame = rx.substr(hash, cr - hash + 1);
                rx.erase(0, cr + 1);
                Dispatch(logged, frame, false, now);
                continue;
            }
        }
        if (mlen == 0) break;  // a Modbus request still arriving
        const size_t hash = rx.find('#');
        if (hash != std::string::npos) {
            if (cr != std::string::npos && cr < hash) {
                rx.erase(0, cr + 1);
                continue;
            }
            break;  // a text command still arriving
        }
        rx.erase(0, 1);  // noise: resynchronise on the next byte
    }
}

void TSimBus::Impl::ReadInput(Clock::time_point now) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            rx.append(buf, static_cast<size_t>(n));
            lastRx = now;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (rx.size() > 1024) rx.erase(0, rx.size() - 1024);
    ExtractFrames(now);
}

void TSimBus::Impl::Finish(Clock::time_point now, bool sent) {
    if (!sent) Trace(now, "lost", active->p.baud, active->p.bytes);
    if (sent) recordsSent += static_cast<uint64_t>(active->p.records);
    if (active->p.stream) streamQueued[active->p.sensor] = false;
    active.reset();
}

void TSimBus::Impl::Transmit(Clock::time_point now) {
    for (;;) {
        if (active) {
            const int speed = LineSpeed();
            Pending& p = active->p;
            if (p.byteByByte) {
                while (active && now >= active->at) {
                    if (speed != p.baud) {
                        Finish(now, false);
                        break;
                    }
                    WriteAll(p.bytes.substr(active->next, 1));
                    if (++active->next == p.bytes.size()) {
                        Trace(now, "tx", p.baud, p.bytes);
                        Finish(now, true);
                    } else {
                        active->at += LineTime(1, p.baud) + kBytePause;
                    }
                }
            } else if (now >= active->at) {
                // The answer is complete at the far end only if the line kept its rate.
                const bool ok = speed == p.baud && WriteAll(p.bytes);
                if (ok) Trace(now, "tx", p.baud, p.bytes);
                Finish(now, ok);
            }
            if (active) return;
        }
        std::optional<Pending> next;
        const int speed = LineSpeed();
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->waitForRate) {
                if (now >= it->due && speed == it->baud) {
                    next = std::move(*it);
                    queue.erase(it);
                    break;
                }
                if (now >= it->deadline) {
                    Trace(now, "lost", it->baud, it->bytes);
                    it = queue.erase(it);
                    continue;
                }
            } else if (now >= it->due) {
                next = std::move(*it);
                queue.erase(it);
                break;
            }
            ++it;
        }
        if (!next) return;
        active = Active{std::move(*next), 0, now};
        if (speed != active->p.baud) {
            Finish(now, false);  // sent at a rate the line is not running at: garbage, dropped
            continue;
        }
        active->at = active->p.instant ? now
                                       : now + LineTime(active->p.byteByByte ? 1 : active->p.bytes.size(), active->p.baud);
        return;
    }
}

void TSimBus::Impl::Stream(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mu);
    for (size_t i = 0; i < sensors.size(); ++i) {
        TSimSensor& s = *sensors[i];
        if (!s.Streaming() || s.Faults().silent || streamQueued[i] || now < streamNext[i]) continue;
        TSimReply record{s.StreamRecord(Seconds(now)), s.Baud(), false};
        int records = 1;
        if (config.streamIntervalMs == 0) {
            // Back to back at the line rate: every wake sends the records the
            // line has carried since the last batch, written at once, so the
            // rate holds however late the bus wakes (a stall of more than
            // 100 ms is not made up).
            const Clock::duration one = LineTime(record.bytes.size(), record.baud);
            if (now - lineClock[i] > milliseconds(100)) lineClock[i] = now - milliseconds(100);
            const int64_t due = one.count() > 0 ? (now - lineClock[i]) / one : 1;
            for (; records < due; ++records) record.bytes += s.StreamRecord(Seconds(now));
            lineClock[i] += one * records;
        }
        Enqueue(i, record, now, true);
        queue.back().due = now;  // records keep their rhythm; lateness applies to answers
        queue.back().records = records;
        queue.back().instant = config.streamIntervalMs == 0;
        streamQueued[i] = true;
        // One record per interval, but never faster than the line carries them.
        streamNext[i] = config.streamIntervalMs == 0
                            ? now + milliseconds(1)
                            : now + std::max<Clock::duration>(milliseconds(config.streamIntervalMs),
                                                              LineTime(record.bytes.size(), record.baud));
    }
}

Clock::time_point TSimBus::Impl::NextWake(Clock::time_point now) {
    Clock::time_point next = now + kIdleWake;
    if (active) next = std::min(next, active->at);
    for (const Pending& p : queue) {
        if (p.waitForRate) {
            // The line's rate can only be watched: look again every millisecond.
            next = std::min(next, std::max(p.due, now + milliseconds(1)));
        } else {
            next = std::min(next, p.due);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        for (size_t i = 0; i < sensors.size(); ++i)
            if (sensors[i]->Streaming() && !streamQueued[i]) next = std::min(next, streamNext[i]);
    }
    if (!rx.empty()) next = std::min(next, lastRx + kRxSilence);
    return next;
}

void TSimBus::Impl::Loop() {
    while (!stopping.load()) {
        Clock::time_point now = Clock::now();
        if (!rx.empty() && now - lastRx >= kRxSilence) rx.clear();
        Transmit(now);
        Stream(now);
        Transmit(now);

        Clock::time_point wakeAt = NextWake(now);
        now = Clock::now();
        int64_t waitNs = wakeAt > now ? duration_cast<nanoseconds>(wakeAt - now).count() : 0;
        timespec ts{static_cast<time_t>(waitNs / 1000000000LL), static_cast<long>(waitNs % 1000000000LL)};
        pollfd fds[2] = {{wake, POLLIN, 0}, {master, POLLIN, 0}};
        int r = ::ppoll(fds, 2, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;  // Stop()
        if (fds[1].revents & POLLIN) {
            ReadInput(Clock::now());
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Should not happen while the slave is held open; never spin on it.
            pollfd w{wake, POLLIN, 0};
            if (::poll(&w, 1, 10) > 0) break;
        }
    }
}

TSimBus::TSimBus(TSimBusConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
    for (size_t i = 0; i < impl_->config.sensors.size(); ++i) {
        uint32_t seed = impl_->config.seed * 1000003u + static_cast<uint32_t>(i);
        impl_->sensors.push_back(std::make_unique<TSimSensor>(impl_->config.sensors[i], seed));
    }
    impl_->streamNext.assign(impl_->sensors.size(), Clock::time_point{});
    impl_->streamQueued.assign(impl_->sensors.size(), false);
    impl_->lineClock.assign(impl_->sensors.size(), Clock::time_point{});
    for (auto& s : impl_->sensors) s->SetStreamPattern(impl_->config.streamPattern);
}

uint64_t TSimBus::StreamRecordsSent() const { return impl_->recordsSent.load(); }

TSimBus::~TSimBus() { Stop(); }

bool TSimBus::Start(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        if (impl_->slave >= 0) ::close(impl_->slave);
        if (impl_->master >= 0) ::close(impl_->master);
        if (impl_->wake >= 0) ::close(impl_->wake);
        impl_->slave = impl_->master = impl_->wake = -1;
        return false;
    };
    if (impl_->thread.joinable() || impl_->master >= 0) {
        if (error) *error = "the simulator is already running";
        return false;
    }
    impl_->master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (impl_->master < 0) return fail("posix_openpt");
    if (::grantpt(impl_->master) != 0) return fail("grantpt");
    if (::unlockpt(impl_->master) != 0) return fail("unlockpt");
    char name[128];
    if (::ptsname_r(impl_->master, name, sizeof name) != 0) return fail("ptsname");
    impl_->path = name;
    // Holding the slave open keeps the master from seeing a hang-up before the
    // program has opened the port (and after it closed it).
    impl_->slave = ::open(name, O_RDWR | O_NOCTTY);
    if (impl_->slave < 0) return fail("open " + impl_->path);
    termios t{};
    if (::tcgetattr(impl_->slave, &t) != 0) return fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(impl_->slave, TCSANOW, &t) != 0) return fail("tcsetattr");
    // A program started meanwhile (a test running the CLI) must not inherit
    // the terminal's ends: a copy would keep it alive after Stop().
    if (::fcntl(impl_->master, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(impl_->slave, F_SETFD, FD_CLOEXEC) != 0)
        return fail("fcntl");
    int flags = ::fcntl(impl_->master, F_GETFL);
    if (flags < 0 || ::fcntl(impl_->master, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wake < 0) return fail("eventfd");
    impl_->t0 = Clock::now();
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->Loop(); });
    return true;
}

std::string TSimBus::DevicePath() const { return impl_->path; }

void TSimBus::Stop() {
    if (impl_->thread.joinable()) {
        impl_->stopping = true;
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(impl_->wake, &one, sizeof one);
        impl_->thread.join();
    }
    for (int* fd : {&impl_->master, &impl_->slave, &impl_->wake}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void TSimBus::SetFaults(int address, const TSimFaults& faults) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto& s : impl_->sensors)
        if (s->Address() == address) s->SetFaults(faults);
}

int TSimBus::ParamByte(int address, int id) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto& s : impl_->sensors)
        if (s->Address() == address) return s->Param(id);
    return -1;
}

int TSimBus::SensorAddress(int index) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (index < 0 || index >= static_cast<int>(impl_->sensors.size())) return -1;
    return impl_->sensors[static_cast<size_t>(index)]->Address();
}

int TSimBus::SensorBaud(int index) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (index < 0 || index >= static_cast<int>(impl_->sensors.size())) return -1;
    return impl_->sensors[static_cast<size_t>(index)]->Baud();
}

std::vector<std::string> TSimBus::ReceivedFrames() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->frames;
}

void TSimBus::ClearReceivedFrames() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->frames.clear();
}
