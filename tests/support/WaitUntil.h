#pragma once
// Waiting for a condition while the Qt event loop keeps running.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Processes events until pred() holds or ms have passed; returns pred().
// The condition is checked after every batch of events and at least every
// few milliseconds, so a change made by another thread is seen promptly
// without keeping a core busy.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 8000) {
    const QDeadlineTimer deadline(ms);
    QTimer wake;  // wakes the wait below when no event comes
    wake.start(2);
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // deleteLater() outside a running loop is carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
