/*
 * Connects to each reporting signal of the operation engine and appends what it carries to a
 * public vector or counter, so a test can check, during or after a WaitUntil, what was reported
 * and in which order. Status texts are kept together with their panel number. Shown searches all
 * of them, and Last returns the newest text for one panel. The connections have no context object,
 * so the recorder must stay alive for as long as the engine can still emit.
 */
#pragma once
// A recorder of what the operation engine reports, for engine tests; they
// wait on it with WaitUntil.

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

#include "operations/OperationEngine.h"
#include "tests/support/WaitUntil.h"

// Everything the engine reported, in order.
struct TEngineRecorder {
    // Each entry is a panel number and the text shown on it, in the order the engine sent them.
    std::vector<std::pair<int, QString>> status;
    std::vector<std::pair<int, bool>> finished;  // code, timedOut
    int timeouts = 0;
    int resets = 0;
    std::vector<QString> portProblems;
    std::vector<QString> messages;  // operatorMessage

    explicit TEngineRecorder(TOperationEngine& e) {
        QObject::connect(&e, &TOperationEngine::statusText,
                         [this](int p, const QString& t) { status.emplace_back(p, t); });
        QObject::connect(&e, &TOperationEngine::operationFinished,
                         [this](int c, bool o) { finished.emplace_back(c, o); });
        QObject::connect(&e, &TOperationEngine::responseTimeoutExceeded, [this] { ++timeouts; });
        QObject::connect(&e, &TOperationEngine::resetFormElements, [this] { ++resets; });
        QObject::connect(&e, &TOperationEngine::portProblem,
                         [this](const QString& t) { portProblems.push_back(t); });
        QObject::connect(&e, &TOperationEngine::operatorMessage,
                         [this](const QString& t) { messages.push_back(t); });
    }
    // True if the exact text ever appeared on that panel, even if a later text has replaced it.
    bool Shown(int panel, const QString& text) const {
        for (const auto& s : status)
            if (s.first == panel && s.second == text) return true;
        return false;
    }
    // Walks backwards for the newest text on that panel; an empty QString means the panel never
    // showed anything.
    QString Last(int panel) const {
        for (auto it = status.rbegin(); it != status.rend(); ++it)
            if (it->first == panel) return it->second;
        return {};
    }
};
