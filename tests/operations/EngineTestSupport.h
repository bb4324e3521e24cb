#pragma once
// Helpers for engine tests: an event loop that runs until a condition holds,
// and a recorder of the engine's status texts.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "operations/OperationEngine.h"

// Processes events until pred() is true or ms have passed; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Everything the engine reported, in order.
struct TEngineRecorder {
    std::vector<std::pair<int, QString>> status;
    std::vector<std::pair<int, bool>> finished;  // code, timedOut
    int timeouts = 0;
    int resets = 0;
    std::vector<QString> portProblems;

    explicit TEngineRecorder(TOperationEngine& e) {
        QObject::connect(&e, &TOperationEngine::statusText,
                         [this](int p, const QString& t) { status.emplace_back(p, t); });
        QObject::connect(&e, &TOperationEngine::operationFinished,
                         [this](int c, bool o) { finished.emplace_back(c, o); });
        QObject::connect(&e, &TOperationEngine::responseTimeoutExceeded, [this] { ++timeouts; });
        QObject::connect(&e, &TOperationEngine::resetFormElements, [this] { ++resets; });
        QObject::connect(&e, &TOperationEngine::portProblem,
                         [this](const QString& t) { portProblems.push_back(t); });
    }
    bool Shown(int panel, const QString& text) const {
        for (const auto& s : status)
            if (s.first == panel && s.second == text) return true;
        return false;
    }
    QString Last(int panel) const {
        for (auto it = status.rbegin(); it != status.rend(); ++it)
            if (it->first == panel) return it->second;
        return {};
    }
};
