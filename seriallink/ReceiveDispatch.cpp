#include "seriallink/ReceiveDispatch.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>

#include "protocol/ModbusCrc.h"
#include "seriallink/SerialPortDriver.h"
#include "text/HexText.h"

namespace {

const char* const kDataReceiveError = "Data receive error";
const char* const kDataReceivingError = "Data receiving error";

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TReceiveDispatcher::TReceiveDispatcher(TProtocolContext& context, TDeviceRegistry& registry,
                                       QObject* parent)
    : QObject(parent), ctx(context), Devices(registry), incompleteFrameTimer_(new QTimer(this)), errorTextTimer_(new QTimer(this)) {
    incompleteFrameTimer_->setInterval(3000);
    errorTextTimer_->setInterval(5000);
    connect(incompleteFrameTimer_, &QTimer::timeout, this, &TReceiveDispatcher::OnIncompleteFrameTimeout);
    connect(errorTextTimer_, &QTimer::timeout, this, &TReceiveDispatcher::OnErrorTextExpired);
    if (!ctx.Events) ctx.Events = this;
}

TReceiveDispatcher::~TReceiveDispatcher() {
    if (ctx.Events == this) ctx.Events = nullptr;
}

void TReceiveDispatcher::Attach(TSerialPortDriver& driver) {
    connect(&driver, &TSerialPortDriver::OnReceiveData, this, &TReceiveDispatcher::OnBytesReceived);
    connect(&driver, &TSerialPortDriver::PortFailure, this, &TReceiveDispatcher::OnPortFailure);
}

void TReceiveDispatcher::SetSelectedAddressText(const QString& text) {
    selectedAddressText_ = text;
}

QString TReceiveDispatcher::SelectedAddressText() const {
    return selectedAddressText_;
}

void TReceiveDispatcher::SetIncompleteFrameTimeoutMs(int ms) {
    incompleteFrameTimer_->setInterval(ms);
}

void TReceiveDispatcher::SetErrorTextLifetimeMs(int ms) {
    errorTextTimer_->setInterval(ms);
}

bool TReceiveDispatcher::OnOwnThread() const {
    return QThread::currentThread() == thread();
}

// --- Receiving ---

void TReceiveDispatcher::OnBytesReceived(const QByteArray& bytes) {
    // Waits while a worker holds the section (it changes the defaults flag).
    { std::lock_guard<std::mutex> wait(ctx.ReceiveSection); }
    {
        std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
        ctx.RxBuffer.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    if (ctx.ProtocolMode.load() == 0)
        ReceiveAscii();
    else
        ReceiveModbus();
}

void TReceiveDispatcher::ReceiveAscii() {
    // Outside a search and a stream, every complete answer in the buffer is
    // handled now: an answer left waiting for the next delivery would be
    // taken for the answer to the next request, and the last answer of an
    // operation would never be decoded.
    // Each turn must leave less in the buffer than it found: a decoder that
    // puts a whole line back (a stream decoder keeps what it cannot use yet)
    // would otherwise have the same line read again for ever.
    size_t before = std::string::npos;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
            if (ctx.RxBuffer.size() >= before) return;
            before = ctx.RxBuffer.size();
            const size_t cr = ctx.RxBuffer.find('\r');
            if (cr == std::string::npos) return;
            // The line holds the first answer and whatever came after it.
            line = ctx.RxBuffer;
            ctx.RxBuffer.erase(0, cr + 1);
        }
        const size_t start = line.find_first_of("!%");
        if (start == std::string::npos) continue;
        line.erase(0, start);

        if (ctx.SearchActive.load()) {
            // The search scans the lines after the first itself.
            SearchAscii(std::move(line));
            return;
        }
        if (!RouteAscii(line)) return;
    }
}

void TReceiveDispatcher::SearchAscii(std::string line) {
    for (;;) {
        if (line.size() < 6) return;
        if (line.compare(3, 3, "R01") == 0) {
            const size_t bang = line.find('!');
            if (bang == std::string::npos) return;
            const std::string addr = line.substr(bang + 1, 2);
            if (HexByteOrZero(addr) != 0) {
                Devices.Register(addr, ctx.SearchBaudRate.load());
                ctx.ReadyToSend = true;
            }
            return;
        }
        const size_t cr = line.find('\r');
        if (cr == std::string::npos) return;
        line.erase(0, cr + 1);
    }
}

bool TReceiveDispatcher::RouteAscii(const std::string& line) {
    // Any line breaks the quiet a stop confirmation waits for: also a stream
    // record that arrives after the sensor echoed the stop (the sensor left
    // stream mode here, so the record is nobody's answer) or that carries no
    // known address.
    ctx.StreamQuiet = false;
    // While the selected sensor streams, every line is its stream.
    try {
        TDevice* selected = Devices.FindByAddressText(selectedAddressText_.toStdString());
        if (!selected) {
            ReceiveError(kDataReceiveError);
        } else if (selected->threadResultIsExec) {
            selected->GetAnswer(line);  // reopens the gate as its last step
            return false;
        }
    } catch (const std::exception&) {
        ReceiveError(kDataReceiveError);
    }

    // Otherwise the answer goes to the sensor whose address it carries.
    const uint8_t address = HexByteOrZero(line.substr(1, 2));
    TDevice* device = Devices.FindByAddress(address);
    if (!device) return true;  // not ours: the gate stays closed
    try {
        // Reopens the gate itself, as its last step. Opening it again here
        // would reopen it over the next request, which a waiting worker may
        // have sent the moment the decoder opened it.
        device->GetAnswer(line);
    } catch (const std::exception&) {
        ReceiveError(kDataReceiveError);
        ctx.ReadyToSend = true;
    }
    return true;
}

namespace {

// Length of the answer that starts the buffer, from its function code: an
// exception answer, a register read, or the echo of a write. 0 when the head
// does not tell.
size_t ModbusAnswerLength(const std::string& buffer) {
    if (buffer.size() < 3) return 0;
    const uint8_t function = static_cast<uint8_t>(buffer[1]);
    if (function & 0x80) return 5;
    if (function == 0x03 || function == 0x04) return 5 + static_cast<uint8_t>(buffer[2]);
    if (function == 0x06 || function == 0x10) return 8;
    return 0;
}

}  // namespace

void TReceiveDispatcher::ReceiveModbus() {
    // No gap timing: the buffer is one candidate frame until its CRC checks.
    // When it does not, the answer at its head may still be whole, followed
    // by the next one (a repeated command whose two echoes arrive in one
    // read): its length follows from its function code.
    for (;;) {
        bool match = false;
        size_t n = 0;
        {
            std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
            ctx.ModbusCrcOk = false;
            auto checks = [this](size_t len) {
                if (len < 4 || len > ctx.ModbusFrame.size() || len > ctx.RxBuffer.size()) return false;
                std::copy(ctx.RxBuffer.begin(), ctx.RxBuffer.begin() + static_cast<long>(len),
                          ctx.ModbusFrame.begin());
                const uint16_t received =
                    static_cast<uint16_t>(ctx.ModbusFrame[len - 2] * 256 + ctx.ModbusFrame[len - 1]);
                return received == SwappedFrameCrc(ctx.ModbusFrame, static_cast<int>(len - 2));
            };
            n = ctx.RxBuffer.size();
            match = checks(n);
            if (!match) {
                const size_t head = ModbusAnswerLength(ctx.RxBuffer);
                if (head < n && checks(head)) {
                    match = true;
                    n = head;
                }
            }
        }
        if (!match) {
            // Keeps its first schedule if it runs already; later pieces may
            // still complete the frame.
            if (!incompleteFrameTimer_->isActive()) incompleteFrameTimer_->start();
            return;
        }
        incompleteFrameTimer_->stop();
        ctx.ModbusCrcOk = true;
        const uint8_t first = ctx.ModbusFrame[0];
        const std::string addr{HexDigitChar(first >> 4), HexDigitChar(first & 0x0F)};

        if (ctx.SearchActive.load()) {
            if (HexByteOrZero(addr) != 0) {
                Devices.Register(addr, ctx.SearchBaudRate.load());
                ctx.ClearRxBuffer();
                ctx.ReadyToSend = true;
            }
            return;
        }
        TDevice* device = Devices.FindByAddress(first);
        if (!device) return;
        try {
            device->GetAnswer_modbus();
        } catch (const std::exception&) {
            // An error must not unwind through the event loop.
            ReceiveError(kDataReceiveError);
            ctx.ReadyToSend = true;
        }
        // The frame is handled: the next answer starts a frame of its own. Left
        // in the buffer, it would be read as the head of the next answer, whose
        // CRC then never checks (an answer handled after the worker emptied the
        // buffer was enough to lose the following one).
        std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
        if (ctx.RxBuffer.size() < n) return;  // the decoder emptied it
        ctx.RxBuffer.erase(0, n);
        if (ctx.RxBuffer.empty()) return;
    }
}

void TReceiveDispatcher::OnIncompleteFrameTimeout() {
    incompleteFrameTimer_->stop();
    ctx.ClearRxBuffer();
    ctx.ForgetPendingModbusRequests();
    ReceiveError(kDataReceivingError);
}

void TReceiveDispatcher::OnErrorTextExpired() {
    errorTextTimer_->stop();
    emit statusText(2, QString());
}

void TReceiveDispatcher::OnPortFailure(const QString& text) {
    // Stays until the next text replaces it.
    errorTextTimer_->stop();
    emit statusText(2, text);
}

// --- Events of the decoders ---

void TReceiveDispatcher::StatusText(int panel, const std::string& text) {
    emit statusText(panel, Q(text));
}

void TReceiveDispatcher::ReceiveError(const std::string& text) {
    if (!OnOwnThread()) {
        // Timers belong to this object's thread.
        QMetaObject::invokeMethod(this, [this, text] { ReceiveError(text); }, Qt::QueuedConnection);
        return;
    }
    emit statusText(2, Q(text));
    errorTextTimer_->start();
}

void TReceiveDispatcher::ResultsRow(TResultsRowKind kind, const TDevice& device) {
    quint16 count = 0;
    double mm = 0;
    if (kind == TResultsRowKind::ReadFromLatch) {
        count = device.wdSwitchResult;
        mm = device.SwitchedResult;
    } else if (kind == TResultsRowKind::LastResult) {
        count = device.wdLastResult;
        mm = device.LastResult;
    }
    emit resultsRow(static_cast<int>(kind), device.AddressByte(), count, mm, device.Range);
}

void TReceiveDispatcher::AddStreamReading(uint16_t count) {
    emit streamReading(count);
}

void TReceiveDispatcher::ShowLastStreamReading(uint16_t count) {
    emit lastStreamReading(count);
}

void TReceiveDispatcher::Message(const std::string& text) {
    emit message(Q(text));
}

void TReceiveDispatcher::DefaultsSet() {
    emit defaultsSet();
}

void TReceiveDispatcher::DeviceCreated() {
    emit deviceCreated();
}
