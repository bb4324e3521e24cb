/*
 * Drives one serial device: it opens and programs the device under FLock, writes bytes from any
 * thread, and runs a TPollingThread that reads into FTempInBuffer and posts each read to the main
 * thread through FMainQueue. Every posted read or failure carries the FConnection value taken when
 * that thread started, and Deliver and Fail drop it once the value has moved on, so nothing from a
 * closed connection reaches OnReceiveData. The thread does not read into the buffer again until
 * its posted delivery has run. It counts each finished pass so that WaitForFreshPoll can block
 * until earlier bytes are handed on. Anything the thread copied (buffer, delay, connection)
 * changes only by stopping and restarting it.
 */
#include "seriallink/SerialPortDriver.h"

#include "seriallink/MainThreadQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <thread>

// The polling thread. Holds copies of what it needs, taken when it is
// created; the driver joins it before closing the port or changing them.
class TPollingThread {
public:
    TPollingThread(TSerialPortDriver& owner, platform::SerialDevice& device, uint8_t* buffer,
              size_t bufferSize, uint16_t pollingDelay, uint64_t connection)
        : owner_(owner),
          device_(device),
          buffer_(buffer),
          bufferSize_(bufferSize),
          pollingDelay_(pollingDelay),
          connection_(connection),
          shared_(std::make_shared<Shared>()) {
        // The thread is started in the body, after every member is initialised, because Execute
        // reads them at once.
        thread_ = std::thread([this] { Execute(); });
    }
    // Terminate must come first: Execute loops until terminated is set, so a bare join would never
    // return.
    ~TPollingThread() {
        Terminate();
        WaitFor();
    }
    TPollingThread(const TPollingThread&) = delete;
    TPollingThread& operator=(const TPollingThread&) = delete;

    // Asks the thread to end. It also stops waiting for a delivery to be
    // handled, so whoever terminates it may do so from inside the handler.
    void Terminate() {
        {
            // The flag is set under the mutex so that a predicate being checked in Execute cannot
            // miss it between its check and its sleep.
            std::lock_guard<std::mutex> g(shared_->m);
            shared_->terminated = true;
        }
        shared_->cv.notify_all();
    }
    void WaitFor() {
        if (thread_.joinable()) thread_.join();
    }

private:
    // What the thread and the calls it posts to the main thread share; a
    // posted call may outlive the thread.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool terminated = false;
        uint64_t handled = 0;  // sequence number of the last handled delivery
    };

    // sequence numbers this thread's deliveries from 1; a posted handler stores its number in
    // Shared::handled, and the thread waits for that number before reusing the buffer.
    void Execute() {
        uint64_t sequence = 0;
        for (;;) {
            size_t count = 0;  // byte count of the last read
            platform::SerialError err;
            platform::ReadStatus status = device_.Read(buffer_, bufferSize_, count, &err);
            // A lost device ends the thread without counting a pass. Fail then runs on the main
            // thread and calls Disconnect, whose join finds this thread already returned. An error
            // code of 0 is reported as EIO.
            if (status == platform::ReadStatus::Lost) {
                QString text = QStringLiteral("The serial port %1 stopped working: %2. The device was "
                                              "removed or switched off; the port has been closed.")
                                   .arg(QString::fromStdString(device_.Path()),
                                        QString::fromLocal8Bit(std::strerror(err.code ? err.code : EIO)));
                // Only the owner pointer and connection are captured. Fail compares the
                // connection, so a failure posted before a reconnect is ignored.
                owner_.FMainQueue->Post([owner = &owner_, text, c = connection_] { owner->Fail(text, c); });
                return;
            }
            if (status == platform::ReadStatus::Data && count > 0) {
                // The bytes are copied because buffer_ is read into again on a later pass.
                QByteArray data(reinterpret_cast<const char*>(buffer_), static_cast<qsizetype>(count));
                const uint64_t seq = ++sequence;
                // shared is held by shared_ptr because the handler may destroy this object.
                // Example: a slot calls Disconnect, Terminate releases the wait below, the thread
                // returns and is joined, and the lambda then still writes handled into the
                // surviving Shared.
                owner_.FMainQueue->Post([owner = &owner_, shared = shared_, data, seq, c = connection_] {
                    owner->Deliver(data, c);
                    {
                        std::lock_guard<std::mutex> g(shared->m);
                        shared->handled = seq;
                    }
                    shared->cv.notify_all();
                });
                // The buffer is not read into again until the handler is done.
                std::unique_lock<std::mutex> l(shared_->m);
                // Example: delivery 3 is posted; the thread sleeps here until the handler stores
                // handled = 3, or until Terminate sets terminated.
                shared_->cv.wait(l, [&] { return shared_->handled >= seq || shared_->terminated; });
            }
            // One more pass is complete: what it read has been handled.
            owner_.CountPollPass();
            // The pause between passes is a timed wait on terminated, so Terminate ends the thread
            // at once instead of after pollingDelay_. A pass counts even when nothing was read.
            std::unique_lock<std::mutex> l(shared_->m);
            if (shared_->cv.wait_for(l, std::chrono::milliseconds(pollingDelay_),
                                     [&] { return shared_->terminated; }))
                return;
        }
    }

    TSerialPortDriver& owner_;
    platform::SerialDevice& device_;
    // Points into the driver's FTempInBuffer, which is why the buffer size can only change while
    // the port is closed.
    uint8_t* buffer_;
    size_t bufferSize_;
    uint16_t pollingDelay_;
    // The connection number this thread's posts are tagged with. Connect and Disconnect both
    // increment the driver's counter, which turns older tags stale.
    uint64_t connection_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// The table is indexed by the enumerator value: br9600 is 6, and bits[6] is 9600. A value above
// br921600 (15) yields 0.
int BaudRateBits(TComPortBaudRate speed) {
    static const int bits[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,
                               19200, 38400, 56000, 57600, 115200, 230400, 460800, 921600};
    return speed < std::size(bits) ? bits[speed] : 0;
}

// With the default FComPort pnCOM2 (value 1), the default name function gives "/dev/ttyS1".
// FTempInBuffer is sized from FComPortInBufSize (4096), which is declared earlier and so already
// set.
TSerialPortDriver::TSerialPortDriver(QObject* parent)
    : QObject(parent),
      FPortName([](int n) { return "/dev/ttyS" + std::to_string(n); }),
      FTempInBuffer(FComPortInBufSize),
      FMainQueue(std::make_unique<TMainThreadQueue>()) {}

// Joins the polling thread and closes the device before any member it uses is destroyed.
TSerialPortDriver::~TSerialPortDriver() {
    Disconnect();
}

// --- Port selection ---

TComPortNumber TSerialPortDriver::ComPort() const {
    std::lock_guard<std::mutex> g(FLock);
    return FComPort;
}

// Ignored while open. Clearing FDevicePath makes the port number decide the path again.
void TSerialPortDriver::SetComPort(TComPortNumber port) {
    std::lock_guard<std::mutex> g(FLock);
    if (FOpen) return;
    FComPort = port;
    FDevicePath.clear();
}

// An empty function is ignored, so DevicePath and Connect always have a mapping to call.
void TSerialPortDriver::SetPortNameFunction(PortNameFunction fn) {
    std::lock_guard<std::mutex> g(FLock);
    if (fn) FPortName = std::move(fn);
}

void TSerialPortDriver::SetDevicePath(const std::string& path) {
    std::lock_guard<std::mutex> g(FLock);
    if (FOpen) return;
    FDevicePath = path;
}

std::string TSerialPortDriver::DevicePath() const {
    std::lock_guard<std::mutex> g(FLock);
    return FDevicePath.empty() ? FPortName(FComPort) : FDevicePath;
}

// --- Line settings ---

TComPortBaudRate TSerialPortDriver::ComPortSpeed() const {
    std::lock_guard<std::mutex> g(FLock);
    return FComPortBaudRate;
}

// While open, the new speed goes through ApplyLocked (drain, program, discard input). On refusal
// the old speed is restored and programmed again. Example: br921600 refused, so FComPortBaudRate
// is br9600 again and the line is set back to 9600.
bool TSerialPortDriver::SetComPortSpeed(TComPortBaudRate speed) {
    std::lock_guard<std::mutex> g(FLock);
    const TComPortBaudRate previous = FComPortBaudRate;
    FComPortBaudRate = speed;
    if (!FOpen || ApplyLocked()) return true;
    // The line kept (or went back to) what it could do: so does the driver.
    FComPortBaudRate = previous;
    ProgramLineLocked();
    return false;
}

// Like SetComPortSpeed, but only programs the line: pending output is not drained and input is not
// discarded.
bool TSerialPortDriver::ComPortSpeedSimply(TComPortBaudRate speed) {
    std::lock_guard<std::mutex> g(FLock);
    const TComPortBaudRate previous = FComPortBaudRate;
    FComPortBaudRate = speed;
    if (!FOpen || ProgramLineLocked()) return true;
    FComPortBaudRate = previous;
    ProgramLineLocked();
    return false;
}

void TSerialPortDriver::SetLineProgrammer(LineProgrammer programmer) {
    std::lock_guard<std::mutex> g(FLock);
    FLineProgrammer = std::move(programmer);
}

// Each setter stores its value and re-applies everything while open. The stored value is kept
// whatever ApplyLocked returns.
#define QUORVIS_LINE_SETTING(Type, Name, Field)         \
    Type TSerialPortDriver::Name() const {                \
        std::lock_guard<std::mutex> g(FLock);           \
        return Field;                                   \
    }                                                   \
    void TSerialPortDriver::Set##Name(Type value) {       \
        std::lock_guard<std::mutex> g(FLock);           \
        Field = value;                                  \
        if (FOpen) ApplyLocked();                       \
    }

QUORVIS_LINE_SETTING(TComPortDataBits, ComPortDataBits, FComPortDataBits)
QUORVIS_LINE_SETTING(TComPortStopBits, ComPortStopBits, FComPortStopBits)
QUORVIS_LINE_SETTING(TComPortParity, ComPortParity, FComPortParity)
QUORVIS_LINE_SETTING(TComPortHwHandshaking, ComPortHwHandshaking, FComPortHwHandshaking)
QUORVIS_LINE_SETTING(TComPortSwHandshaking, ComPortSwHandshaking, FComPortSwHandshaking)
#undef QUORVIS_LINE_SETTING

uint16_t TSerialPortDriver::ComPortInBufSize() const {
    std::lock_guard<std::mutex> g(FLock);
    return FComPortInBufSize;
}

// Refused while open because the polling thread holds a pointer into FTempInBuffer and its size. A
// size of 0 is stored as 0, but the buffer gets one byte.
void TSerialPortDriver::SetComPortInBufSize(uint16_t size) {
    std::lock_guard<std::mutex> g(FLock);
    if (FOpen) return;
    FComPortInBufSize = size;
    // A zero-sized buffer could never receive anything.
    FTempInBuffer.assign(size ? size : 1, 0);
}

uint16_t TSerialPortDriver::ComPortOutBufSize() const {
    std::lock_guard<std::mutex> g(FLock);
    return FComPortOutBufSize;
}

// Used only by OutFreeSpace; the device's own queue is not resized.
void TSerialPortDriver::SetComPortOutBufSize(uint16_t size) {
    std::lock_guard<std::mutex> g(FLock);
    if (FOpen) return;
    FComPortOutBufSize = size;
}

uint16_t TSerialPortDriver::ComPortPollingDelay() const {
    std::lock_guard<std::mutex> g(FLock);
    return FComPortPollingDelay;
}

// An unchanged delay returns early, so the polling thread is not restarted needlessly.
void TSerialPortDriver::SetComPortPollingDelay(uint16_t ms) {
    std::lock_guard<std::mutex> g(FLock);
    if (ms == FComPortPollingDelay) return;
    FComPortPollingDelay = ms;
    if (FOpen) {
        // The old thread ends its pass (a read it made is still delivered,
        // ahead of anything the new one reads), then the new one starts.
        StopPollingLocked();
        StartPollingLocked();
    }
}

bool TSerialPortDriver::EnableDTROnOpen() const {
    std::lock_guard<std::mutex> g(FLock);
    return FEnableDTROnOpen;
}

// Stored only; it reaches the line as SerialSettings::dtr at the next Connect or settings
// application.
void TSerialPortDriver::SetEnableDTROnOpen(bool on) {
    std::lock_guard<std::mutex> g(FLock);
    FEnableDTROnOpen = on;
}

uint16_t TSerialPortDriver::OutputTimeout() const {
    std::lock_guard<std::mutex> g(FLock);
    return FOutputTimeout;
}

void TSerialPortDriver::SetOutputTimeout(uint16_t ms) {
    std::lock_guard<std::mutex> g(FLock);
    FOutputTimeout = ms;
}

// --- Operations ---

bool TSerialPortDriver::Connect() {
    // The path is worked out inline because DevicePath would lock FLock again. Incrementing
    // FConnection before StartPollingLocked gives the new thread a number that no post from an
    // earlier connection carries.
    std::lock_guard<std::mutex> g(FLock);
    if (FOpen) return true;
    const std::string path = FDevicePath.empty() ? FPortName(FComPort) : FDevicePath;
    platform::SerialError err;
    if (!FComPortHandle.Open(path, &err)) {
        FLastError = err;
        return false;
    }
    FLastError = {};
    FOpen = true;
    ++FConnection;
    ApplyLocked();
    StartPollingLocked();
    return true;
}

// Polling stops before the device is closed, so the thread is not reading a closed device. The
// call also does the polling stop and the wake-up when the port is already closed.
void TSerialPortDriver::Disconnect() {
    std::lock_guard<std::mutex> g(FLock);
    StopPollingLocked();
    if (FOpen) {
        // Deliveries still queued for this connection are dropped.
        ++FConnection;
        FComPortHandle.Close();
        FOpen = false;
    }
    // Waiters in WaitForFreshPoll re-check Connected, which is now false.
    WakePollWaiters();  // they give up: the port is closed
}

// Reads the atomic without FLock, so WaitForFreshPoll can test it while holding only FPollLock.
bool TSerialPortDriver::Connected() const {
    return FOpen;
}

platform::SerialError TSerialPortDriver::LastError() const {
    std::lock_guard<std::mutex> g(FLock);
    return FLastError;
}

bool TSerialPortDriver::ApplyCOMSettings() {
    std::lock_guard<std::mutex> g(FLock);
    return FOpen && ApplyLocked();
}

bool TSerialPortDriver::FlushBuffers(bool input, bool output) {
    std::lock_guard<std::mutex> g(FLock);
    return FOpen && FComPortHandle.Flush(input, output);
}

// FLock orders writes with settings changes and close. The trace is recorded only when every byte
// was written, at the rate set at that moment.
bool TSerialPortDriver::SendData(const void* bytes, size_t count) {
    std::lock_guard<std::mutex> g(FLock);
    if (!FOpen) return false;
    const bool written = FComPortHandle.WriteAll(static_cast<const uint8_t*>(bytes), count);
    if (written && frametrace::On()) {
        frametrace::Record(TFrameDirection::Sent, BaudRateBits(FComPortBaudRate),
                           std::string_view(static_cast<const char*>(bytes), count), TraceNotation());
    }
    return written;
}

bool TSerialPortDriver::SendString(const std::string& bytes) {
    return SendData(bytes.data(), bytes.size());
}

bool TSerialPortDriver::SendZString(const char* text) {
    // A null pointer is sent as zero bytes.
    if (!text) return SendData("", 0);
    return SendData(text, std::strlen(text));
}

// A negative queue count from the device is treated as empty, so the full size is returned.
// Example: 4096 configured, 100 queued, so the result is 3996.
int TSerialPortDriver::OutFreeSpace() const {
    std::lock_guard<std::mutex> g(FLock);
    if (!FOpen) return -1;
    int queued = FComPortHandle.OutputQueued();
    if (queued < 0) queued = 0;
    return static_cast<int>(FComPortOutBufSize) - queued;
}

bool TSerialPortDriver::ToggleDTR(bool on) {
    std::lock_guard<std::mutex> g(FLock);
    return FOpen && FComPortHandle.SetDtr(on);
}

bool TSerialPortDriver::ToggleRTS(bool on) {
    std::lock_guard<std::mutex> g(FLock);
    return FOpen && FComPortHandle.SetRts(on);
}

// --- Internals (FLock held) ---

platform::SerialSettings TSerialPortDriver::SettingsLocked() const {
    // dataBits is the enumerator plus 5: db8BITS (3) gives 8. Any parity outside odd, even, mark
    // and space gives None. Any stop-bit value other than two or one-and-a-half gives One.
    platform::SerialSettings s;
    s.baudRate = BaudRateBits(FComPortBaudRate);
    s.dataBits = static_cast<int>(FComPortDataBits) + 5;
    switch (FComPortParity) {
    case ptODD: s.parity = platform::SerialParity::Odd; break;
    case ptEVEN: s.parity = platform::SerialParity::Even; break;
    case ptMARK: s.parity = platform::SerialParity::Mark; break;
    case ptSPACE: s.parity = platform::SerialParity::Space; break;
    default: s.parity = platform::SerialParity::None; break;
    }
    s.stopBits = FComPortStopBits == sb2BITS       ? platform::SerialStopBits::Two
                 : FComPortStopBits == sb1HALFBITS ? platform::SerialStopBits::OneAndHalf
                                                   : platform::SerialStopBits::One;
    s.rtsCts = FComPortHwHandshaking == hhRTSCTS;
    s.xonXoff = FComPortSwHandshaking == shXONXOFF;
    s.dtr = FEnableDTROnOpen;
    return s;
}

// A LineProgrammer, when set, replaces Configure entirely.
bool TSerialPortDriver::ProgramLineLocked() {
    const platform::SerialSettings settings = SettingsLocked();
    return FLineProgrammer ? FLineProgrammer(FComPortHandle, settings) : FComPortHandle.Configure(settings);
}

// Only the programming result is returned; the drain and flush outcomes do not affect it.
bool TSerialPortDriver::ApplyLocked() {
    // What was written goes out at the rate it was written for, before the
    // line changes: discarding it would lose a command just sent (a
    // broadcast latch followed at once by a rate change). Stale input is
    // discarded.
    FComPortHandle.Drain();
    bool ok = ProgramLineLocked();
    FComPortHandle.Flush(true, false);
    // The kernel's tty queues have fixed sizes; the sizes are kept for
    // OutFreeSpace and the read buffer.
    return ok;
}

// The connection number is read once here; the thread tags every post with it.
void TSerialPortDriver::StartPollingLocked() {
    Thread_X = std::make_unique<TPollingThread>(*this, FComPortHandle, FTempInBuffer.data(),
                                           FTempInBuffer.size(), FComPortPollingDelay,
                                           FConnection.load());
}

// Called with FLock held; destroying the thread object terminates and joins it.
void TSerialPortDriver::StopPollingLocked() {
    Thread_X.reset();  // terminates and joins
}

// Not under a lock; TraceNotation reads it from Deliver on the main thread and from SendData on
// any thread.
void TSerialPortDriver::SetTraceNotation(std::function<TFrameNotation()> notation) {
    FTraceNotation = std::move(notation);
}

TFrameNotation TSerialPortDriver::TraceNotation() const {
    return FTraceNotation ? FTraceNotation() : TFrameNotation::Text;
}

// Runs on the main thread. ComPortSpeed takes FLock, so Deliver must not be entered with FLock
// held. The check drops reads from a closed or replaced connection.
void TSerialPortDriver::Deliver(const QByteArray& data, uint64_t connection) {
    if (connection != FConnection.load() || !FOpen) return;
    if (frametrace::On()) {
        // The rate the line is set to when the bytes are handed on.
        frametrace::Record(TFrameDirection::Received, BaudRateBits(ComPortSpeed()),
                           std::string_view(data.constData(), static_cast<size_t>(data.size())),
                           TraceNotation());
    }
    emit OnReceiveData(data);
}

// Disconnect comes before the signal, so PortFailure handlers already see a closed port. It also
// increments FConnection and clears FOpen, so any later Fail is dropped.
void TSerialPortDriver::Fail(const QString& text, uint64_t connection) {
    if (connection != FConnection.load() || !FOpen) return;
    Disconnect();
    emit PortFailure(text);
}

// The notification comes after the lock is released, so woken waiters can take FPollLock at once.
void TSerialPortDriver::CountPollPass() {
    {
        std::lock_guard<std::mutex> g(FPollLock);
        ++FPollPasses;
    }
    FPollChanged.notify_all();
}

void TSerialPortDriver::WakePollWaiters() {
    { std::lock_guard<std::mutex> g(FPollLock); }
    FPollChanged.notify_all();
}

uint64_t TSerialPortDriver::PollPasses() {
    std::lock_guard<std::mutex> g(FPollLock);
    return FPollPasses;
}

// Called on the main thread it would block Deliver, which the polling thread waits for, so no pass
// that read data could finish before the time-out. Example: FPollPasses is 10 at the call, so the
// target is 12.
bool TSerialPortDriver::WaitForFreshPoll(int timeoutMs, std::stop_token stop) {
    if (!Connected()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(FPollLock);
    // The pass running now may have read before the caller's moment; the one
    // after it started later, so two completed passes cover everything that
    // had arrived.
    const uint64_t target = FPollPasses + 2;
    // This overload of condition_variable_any returns on deadline or stop request with the
    // predicate's last value. When the port has closed, the result is true only if the target was
    // already reached.
    const bool fresh = FPollChanged.wait_until(lock, stop, deadline, [&] {
        return FPollPasses >= target || !Connected();
    });
    return fresh && FPollPasses >= target;
}
