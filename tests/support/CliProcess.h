#pragma once
// Runs quorvis-cli (or a program wrapping it) as a process and collects its
// exit status and output, for the command-line tests.

#include <QProcess>
#include <QString>
#include <QStringList>

struct TCliRun {
    int code = -1;  // -1: crashed or did not end in time
    QString out;
    QString err;
};

// Waits for a started process to end (killing it after timeoutMs).
inline TCliRun FinishCliProcess(QProcess& p, int timeoutMs = 30000) {
    TCliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs program with args to its end.
inline TCliRun RunCliProcess(const QString& program, const QStringList& args, int timeoutMs = 30000) {
    QProcess p;
    p.start(program, args);
    return FinishCliProcess(p, timeoutMs);
}
