#pragma once
#include "seriallink/PrivateToEngine.h"
// Hands work from any thread to the thread that owns the queue (the main
// thread), in posting order. Other threads only touch a mutex-guarded list
// and an eventfd; no Qt object crosses threads, which also keeps
// ThreadSanitizer's view of the hand-off complete.

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

class TMainThreadQueue : public QObject {
    Q_OBJECT
public:
    explicit TMainThreadQueue(QObject* parent = nullptr);
    ~TMainThreadQueue() override;

    // Thread-safe. fn runs later on the queue's thread. Calls still pending
    // when the queue is destroyed or cleared are dropped.
    void Post(std::function<void()> fn);
    // Drops every call not yet started.
    void Clear();

private:
    void Wake();
    void RunPending();

    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
};
