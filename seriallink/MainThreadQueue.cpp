/*
 * Post appends under lock_ and calls Wake, which adds to the eventfd counter. The QSocketNotifier
 * on the owning thread sees the fd readable, drains the counter and calls RunPending. Without an
 * eventfd, Wake queues RunPending through Qt instead.
 */
#include "seriallink/MainThreadQueue.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

TMainThreadQueue::TMainThreadQueue(QObject* parent) : QObject(parent) {
    // The counter sums wakes: three Posts before one activation give one read and one RunPending
    // that runs all three.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
            uint64_t count = 0;
            // The read resets the counter to zero, which stops the notifier from firing again for
            // the same wakes.
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
            RunPending();
        });
    }
}

TMainThreadQueue::~TMainThreadQueue() {
    // Pending calls are dropped before the notifier goes, so none runs during destruction.
    Clear();
    notifier_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TMainThreadQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(std::move(fn));
    }
    Wake();
}

void TMainThreadQueue::Clear() {
    // The dropped calls are destroyed after the lock is released, so whatever they captured is
    // destroyed outside lock_.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> g(lock_);
        dropped.swap(calls_);
    }
}

void TMainThreadQueue::Wake() {
    if (wakeFd_ < 0) {
        // No eventfd: fall back on Qt's own cross-thread call.
        QMetaObject::invokeMethod(this, &TMainThreadQueue::RunPending, Qt::QueuedConnection);
        return;
    }
    const uint64_t one = 1;
    // The counter only fails to grow when it is already huge: still readable.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void TMainThreadQueue::RunPending() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (calls_.empty()) return;
            fn = std::move(calls_.front());
            calls_.pop_front();
        }
        // fn runs without lock_, so it may Post, and calls posted meanwhile run in this same loop
        // in posting order.
        fn();
    }
}
