/*
 * Receives datagrams on a thread of its own and hands them to the main thread in order. Run opens,
 * configures and binds the socket, then loops on 30 ms receives. Accepted datagrams and status
 * texts are posted through handover_, and TakePosted emits them as signals on the main thread.
 * pending_ counts posted datagrams under lock_: Run waits on room_ while it reaches
 * maxPendingDatagrams, and TakePosted lowers it and wakes Run. finished() comes once per run,
 * either from Stop() after the join or from OnThreadEnded when the thread's last post, Ended,
 * arrives.
 */
#include "ethernet/engine/UdpReader.h"

#include <pthread.h>

#include "ethernet/EthernetDatagram.h"
#include "ethernet/ReceiveFailures.h"
#include "ethernet/SocketErrorText.h"
#include "platform/UdpSocket.h"

// The handover calls TakePosted with each batch of posted items.
TUdpReader::TUdpReader(TOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      handover_(new TThreadHandover<TPosted>([this](std::deque<TPosted>& items) { TakePosted(items); }, this)) {}

void TUdpReader::TakePosted(std::deque<TPosted>& items) {
    {
        // Every datagram in the batch is uncounted before any signal is emitted, so Run can resume
        // while the handlers run.
        std::lock_guard<std::mutex> guard(lock_);
        for (const TPosted& item : items)
            if (item.kind == TPosted::Kind::Datagram) --pending_;
    }
    // Only the reception thread ever waits on room_, so one wake-up is enough.
    room_.notify_one();
    for (TPosted& item : items) {
        switch (item.kind) {
        case TPosted::Kind::Datagram:
            // After Stop() the datagrams still queued are dropped, not emitted.
            if (!stopped_) emit datagramReceived(item.datagram);
            break;
        case TPosted::Kind::Message:
            if (!stopped_) emit message(item.text, item.clearLater);
            break;
        case TPosted::Kind::Ended:
            // Run posts Ended as its last item, so it comes after every delivery.
            OnThreadEnded();
            break;
        }
    }
}

TUdpReader::~TUdpReader() { Stop(); }

void TUdpReader::Start() {
    // A second Start() is ignored, also after Stop().
    if (started_) return;
    started_ = true;
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void TUdpReader::Stop() {
    // Does nothing when the reader was never started or was already stopped.
    if (!started_ || stopped_) return;
    stopped_ = true;
    thread_.request_stop();
    // Wakes a Run that is blocked waiting for room.
    room_.notify_all();
    // The join can take up to one receive time-out, because a Receive in progress is not
    // interrupted.
    if (thread_.joinable()) thread_.join();
    // OnThreadEnded may already have emitted finished() if the thread ended by itself.
    if (!finishedSent_) {
        finishedSent_ = true;
        emit finished();
    }
}

QString TUdpReader::LastError() const {
    std::lock_guard<std::mutex> guard(lock_);
    return QString::fromStdString(lastError_);
}

void TUdpReader::SetLastError(int errnoValue) {
    std::lock_guard<std::mutex> guard(lock_);
    lastError_ = SocketErrorText(errnoValue);
}

void TUdpReader::PostMessage(const QString& text, bool clearLater) {
    handover_->Post({TPosted::Kind::Message, {}, text, clearLater});
}

// pending_ is raised before the post, so TakePosted can never lower it first.
void TUdpReader::Deliver(QByteArray datagram) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++pending_;
    }
    handover_->Post({TPosted::Kind::Datagram, std::move(datagram), {}, false});
}

void TUdpReader::OnThreadEnded() {
    // After Stop() nothing is left to do, because Stop() has already joined and emitted
    // finished().
    if (stopped_ || finishedSent_) return;
    if (thread_.joinable()) thread_.join();
    finishedSent_ = true;
    emit finished();
}

void TUdpReader::Run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "UDPThread");
    platform::UdpSocket socket;
    platform::UdpError err;
    auto setupFailed = [&] {
        // A failure with no error code is stored as -1, so a non-zero SetupErrno always means the
        // set-up failed.
        setupErrno_ = err.code == 0 ? -1 : err.code;
        SetLastError(err.code);
        PostMessage(QStringLiteral("Error: ") + LastError(), false);
    };
    try {
        // The calls short-circuit, so err holds the code of the first call that failed.
        if (!socket.Open(&err) || !socket.SetReceiveTimeout(kReceiveTimeoutMs, &err) ||
            !socket.SetReuseAddress(&err)) {
            setupFailed();
        } else {
            // A larger buffer keeps datagrams that arrive while the main thread is busy.
            socket.SetReceiveBuffer(options_.receiveBufferBytes);
            if (!socket.Bind(options_.bindAddress, options_.port, &err)) {
                setupFailed();
            } else {
                boundPort_ = socket.LocalPort();
                TReceiveFailures failures;
                uint8_t buffer[kDatagramSize];
                while (!stop.stop_requested()) {
                    size_t length = 0;
                    const platform::UdpReceiveStatus status =
                        socket.Receive(buffer, sizeof buffer, length, &err);
                    // A time-out, an error and a datagram of the wrong length all count as one
                    // failure.
                    if (status != platform::UdpReceiveStatus::Datagram || !IsResultDatagramSize(length)) {
                        if (status == platform::UdpReceiveStatus::Datagram) {
                            ++wrongSize_;
                        } else {
                            // A time-out lands here too, so lastError_ ends up holding the
                            // time-out text after a quiet stop.
                            SetLastError(err.code);
                        }
                        // Fail() is first true at the 167th failure in a row (167 × 30 = 5010 >
                        // 5000 ms), and again at every failure after it.
                        if (failures.Fail()) PostMessage(QString::fromLatin1(kWaitingExceededText), true);
                        continue;
                    }
                    failures.Reset();
                    ++accepted_;
                    // A datagram with a bad checksum is counted and reported, but it is still
                    // delivered.
                    if (!DatagramChecksumOk(buffer)) {
                        ++mismatches_;
                        PostMessage(QString::fromLatin1(kChecksumMismatchText), true);
                    }
                    Deliver(QByteArray(reinterpret_cast<const char*>(buffer), int(kDatagramSize)));
                    // The main thread is far behind: wait for it, the kernel keeps what arrives.
                    std::unique_lock<std::mutex> guard(lock_);
                    // The wait returns when fewer than maxPendingDatagrams remain or when a stop
                    // is requested.
                    room_.wait(guard, stop, [this] { return pending_ < options_.maxPendingDatagrams; });
                }
            }
        }
    } catch (...) {
        // An exception also ends the run, and the socket is still closed and Ended is still
        // posted.
        PostMessage(QString::fromLatin1(kUnknownErrorText), false);
    }
    socket.Close();
    handover_->Post({TPosted::Kind::Ended, {}, {}, false});
}
