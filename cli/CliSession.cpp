/*
 * TCliSession owns a TOperationEngine for one command and turns the engine's signals into state
 * and stderr lines. Status texts are kept per panel, and panel-2 texts and operator messages are
 * printed through Error. A response timeout sets timedOut_, and operationFinished records the
 * finish code and rechecks the waiting condition. OpenSensor opens the port at a rate and
 * registers the address. RunOperation starts an operation, waits in a nested loop for its finish
 * and maps the result to an exit status. The destructor closes the port.
 */
#include "cli/CliSession.h"

#include <QEventLoop>
#include <QTextStream>

#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "operations/OperationEngine.h"
#include "text/HexText.h"
#include "operations/PortDiscovery.h"
#include "parameters/ParameterTable.h"
#include "protocol/DeviceRegistry.h"

namespace {

// Message-box line breaks become blanks: one line on the terminal.
QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

TCliSession::TCliSession(const QString& settingsFolder, int protocol, QTextStream& err)
    : err_(err), engine_(std::make_unique<TOperationEngine>(settingsFolder)) {
    engine_->Context().ProtocolMode = protocol;
    QObject::connect(engine_.get(), &TOperationEngine::statusText, [this](int panel, const QString& text) {
        // Panels outside status_ are ignored; empty texts are stored too, clearing the panel.
        if (panel >= 0 && panel < int(status_.size())) status_[static_cast<size_t>(panel)] = text;
        if (panel == 2 && !text.isEmpty()) Error(text);
    });
    QObject::connect(engine_.get(), &TOperationEngine::operatorMessage,
                     [this](const QString& text) { Error(text); });
    QObject::connect(engine_.get(), &TOperationEngine::responseTimeoutExceeded, [this] {
        timedOut_ = true;
        err_ << kResponseTimeoutText << "\n";
        err_.flush();
    });
    QObject::connect(engine_.get(), &TOperationEngine::operationFinished, [this](int code, bool timedOut) {
        finishedCode_ = code;
        finishedTimedOut_ = timedOut;
        // The finish is signal driven: Recheck lets a WaitUntil in progress quit its loop at once.
        Recheck();
    });
}

TCliSession::~TCliSession() { ClosePort(); }

void TCliSession::Error(const QString& text) {
    // A lost port reaches the operator by status panel 2 and by the message
    // box: its text is printed once.
    const QString line = OneLine(text);
    // Identical lines are suppressed only while the port is lost; otherwise a repeated error
    // prints each time.
    if (engine_->PortLost() && line == lastError_) return;
    lastError_ = line;
    err_ << "quorvis-cli: " << line << "\n";
    err_.flush();
}

bool TCliSession::OpenPort(const QString& port, int baud) {
    try {
        if (!engine_->SelectPort(port)) {
            Error(QStringLiteral("no port given"));
            return false;
        }
    } catch (const std::exception&) {
        Error(QStringLiteral("%1 is not a port name (COM + a number, or a device path)").arg(port));
        return false;
    }
    // A baud of 0, as ProbePort passes, leaves the engine's port speed as it is.
    if (baud > 0) engine_->SetPortSpeed(baud);
    if (engine_->ConnectPort()) return true;
    Error(engine_->PortOpenProblem());
    return false;
}

bool TCliSession::ProbePort(const QString& port) {
    const bool ok = OpenPort(port, 0);
    ClosePort();
    return ok;
}

int TCliSession::OpenSensor(const TSensorOptions& sensor) {
    if (!OpenPort(sensor.port, sensor.baud)) return kCliExitPort;
    if (!engine_->Registry().Register(HexByteText(static_cast<unsigned>(sensor.address)), sensor.baud)) {
        Error(QStringLiteral("the sensor cannot be registered"));
        return kCliExitFailure;
    }
    engine_->SetSelectedAddressText(QString::number(sensor.address));
    return kCliExitOk;
}

void TCliSession::ClosePort() { engine_->ClosePort(); }

int TCliSession::RunOperation(int code, const std::function<bool()>& start) {
    // -2 means no finish seen yet; resetting it before start keeps an earlier run's finish from
    // ending this wait.
    finishedCode_ = -2;
    finishedTimedOut_ = false;
    if (!start()) {
        // The engine has said why when the port is gone.
        if (engine_->PortLost()) return kCliExitPort;
        Error(QStringLiteral("the operation could not be started"));
        return kCliExitFailure;
    }
    // code -1 waits for any finish; any other code waits for that code and ignores other finishes.
    // There is no timeout.
    WaitUntil([&] { return code == -1 ? finishedCode_ != -2 : finishedCode_ == code; });
    const bool out = finishedTimedOut_;
    finishedCode_ = -2;
    finishedTimedOut_ = false;
    // A lost port ends the operation at once; its message is on err already.
    if (engine_->PortLost()) return kCliExitPort;
    return out ? kCliExitTimeout : kCliExitOk;
}

void TCliSession::WaitUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    // done_ and loop_ point at locals only while exec runs; clearing them afterwards makes a late
    // Recheck do nothing.
    done_ = &done;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    done_ = nullptr;
}

void TCliSession::Recheck() {
    if (loop_ && done_ && (*done_)()) loop_->quit();
}
