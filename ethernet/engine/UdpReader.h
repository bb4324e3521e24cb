#pragma once
// Receives the sensor's result datagrams on a UDP port, one thread per run.
// Only 512-byte datagrams are taken; a wrong checksum is reported ("CRC
// mismatch") and the datagram delivered all the same; more than 5 s without
// a good datagram is reported at every further failed attempt. Datagrams and
// texts reach the main thread in arrival order. A set-up failure ends the run
// with "Error: " + its text.
//
// Stop() ends the thread within one receive time-out (30 ms) and returns
// after it has ended; nothing is reported after it, and what was received
// but not yet delivered is dropped. finished() is emitted once per run: from
// Stop(), or, when the thread ended by itself, on the main thread after the
// last delivery.
//
// While the main thread is behind by more than a few hundred datagrams the
// reader stops taking datagrams; they wait in the socket's receive buffer,
// which is enlarged for the purpose.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "threading/ThreadHandover.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class TUdpReader : public QObject {
    Q_OBJECT
public:
    struct TOptions {
        std::string bindAddress;              // IPv4 dotted text; empty = every local address
        uint16_t port = 603;
        int receiveBufferBytes = 16 << 20;    // asked of the kernel (it may give less)
        int maxPendingDatagrams = 512;        // undelivered datagrams before the reader waits
    };

    explicit TUdpReader(TOptions options, QObject* parent = nullptr);
    ~TUdpReader() override;

    // Starts the thread. A reader runs once.
    void Start();
    // Terminate request, then waits for the thread.
    void Stop();
    // Started and not yet finished.
    bool IsRunning() const { return started_ && !finishedSent_; }

    // The description of the last socket error: the set-up failure, or the
    // last receive failure ("Connection timed out" after a normal stop).
    QString LastError() const;
    // errno of a failed set-up call; 0 when the set-up succeeded.
    int SetupErrno() const { return setupErrno_.load(); }
    // The port bound (useful with port 0); 0 before the set-up.
    uint16_t BoundPort() const { return boundPort_.load(); }
    // Counts of this run, for reports.
    uint64_t Accepted() const { return accepted_.load(); }
    uint64_t ChecksumMismatches() const { return mismatches_.load(); }
    uint64_t WrongSize() const { return wrongSize_.load(); }

signals:
    // One accepted datagram (exactly 512 bytes).
    void datagramReceived(const QByteArray& datagram);
    // A text for the status bar; clearLater: it is to be cleared 2 s later.
    void message(const QString& text, bool clearLater);
    void finished();

private:
    // What the reception thread hands to this object's thread, in order.
    struct TPosted {
        enum class Kind { Datagram, Message, Ended } kind;
        QByteArray datagram;
        QString text;
        bool clearLater = false;
    };
    void TakePosted(std::deque<TPosted>& items);

    void Run(std::stop_token stop);
    void Deliver(QByteArray datagram);
    void PostMessage(const QString& text, bool clearLater);
    void SetLastError(int errnoValue);
    void OnThreadEnded();

    TOptions options_;
    std::jthread thread_;
    bool started_ = false;
    bool stopped_ = false;        // main thread: Stop() was called
    bool finishedSent_ = false;   // main thread
    std::atomic<int> setupErrno_{0};
    std::atomic<uint16_t> boundPort_{0};
    std::atomic<uint64_t> accepted_{0}, mismatches_{0}, wrongSize_{0};

    mutable std::mutex lock_;
    std::condition_variable_any room_;
    int pending_ = 0;             // posted datagrams not yet taken by the main thread
    TThreadHandover<TPosted>* handover_;
    std::string lastError_;
};
