#pragma once
// Hands items from a worker thread to the thread of a receiving object, in
// order. The items pass through a queue under a std::mutex, and one wake-up
// event per batch, made and posted under that mutex, makes the receiving
// thread take them all. Nothing is handed over through Qt's own event queue
// alone, so ThreadSanitizer (which cannot see inside an uninstrumented Qt)
// sees every handover ordered.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

template <typename Item>
class TThreadHandover : public QObject {
public:
    // take runs on this object's thread with every item posted since the
    // last call, oldest first. parent: the receiving object (this object
    // goes with it, and so do wake-ups not yet taken).
    TThreadHandover(std::function<void(std::deque<Item>&)> take, QObject* parent)
        : QObject(parent), take_(std::move(take)) {}

    // Any thread.
    void Post(Item item) {
        std::lock_guard<std::mutex> guard(lock_);
        const bool wasEmpty = items_.empty();
        items_.push_back(std::move(item));
        if (wasEmpty) QCoreApplication::postEvent(this, new QEvent(WakeUpType()));
    }

protected:
    bool event(QEvent* e) override {
        // Taking the lock first orders this thread after the Post that made
        // the event, also for the event's own bytes.
        { std::lock_guard<std::mutex> guard(lock_); }
        if (e->type() != WakeUpType()) return QObject::event(e);
        std::deque<Item> items;
        {
            std::lock_guard<std::mutex> guard(lock_);
            items.swap(items_);
        }
        take_(items);
        return true;
    }

private:
    static QEvent::Type WakeUpType() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    std::function<void(std::deque<Item>&)> take_;
    std::mutex lock_;
    std::deque<Item> items_;  // guarded by lock_
};
