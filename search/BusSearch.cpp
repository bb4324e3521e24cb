#include "search/BusSearch.h"

#include <algorithm>
#include <climits>

#include "operations/PortDiscovery.h"
#include "protocol/DeviceRegistry.h"
#include "text/BaudRates.h"
#include "text/NumberText.h"

namespace {
// Longest extra wait for the polling thread after a pass's last probe, on
// top of two polling periods.
constexpr int kLastProbeSlackMs = 1000;
// The shortest wait after a probe, for a smaller search delay too.
constexpr int kMinProbeWaitMs = 10;
}  // namespace

const std::vector<int>& SearchBaudRates() {
    static const std::vector<int> rates(kBaudRates.begin(), kBaudRates.end());
    return rates;
}

int NextSearchBaudRate(int rate) {
    const auto& rates = SearchBaudRates();
    auto it = std::find(rates.begin(), rates.end(), rate);
    if (it == rates.end() || ++it == rates.end()) return 0;
    return *it;
}

QString SearchProgressCaption(int address, int baudRate) {
    return QStringLiteral(" Network address: %1 Baud rate: %2").arg(address).arg(baudRate);
}

int ParseSearchOption(const QString& text) { return StrToInt(text.toStdString()); }

QString SearchOptionWithin(const QString& text, int low, int high, int fallback) {
    int n = fallback;
    try {
        n = std::clamp(ParseSearchOption(text), low, high);
    } catch (const std::exception&) {
    }
    return QString::number(n);
}

QStringList AddressesSortedAsText(const std::vector<int>& addresses) {
    std::vector<std::string> texts;
    for (int a : addresses) texts.push_back(std::to_string(a));
    std::sort(texts.begin(), texts.end());
    QStringList list;
    for (const auto& t : texts) list << QString::fromStdString(t);
    return list;
}

TBusSearch::TBusSearch(TOperationEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine) {
    engine_.RegisterWorker(opSearchPass, [this](TWorker& w) {
        SearchPass(w, w.Ctx().SearchBaudRate.load());
    });
    engine_.RegisterEndHandler(opSearchPass, [this](const TOperationSupervisor& m) { OnPassEnd(m); });
    engine_.RegisterEndHandler(opIdentify, [this](const TOperationSupervisor& m) { OnIdentifyEnd(m); });
}

bool TBusSearch::StartSearch(const QString& port, const QString& delayText,
                             const QString& upperText) {
    // The registry is emptied below: never while a worker may still use it.
    if (engine_.IsOperationRunning() || running_) return false;
    engine_.ReleaseStoppedWorkers();

    TProtocolContext& ctx = engine_.Context();
    engine_.ClearReceiveBuffer();
    engine_.FlushPort();
    emit searchStarted();

    int delay = 0;
    int upper = 0;
    try {
        delay = ParseSearchOption(delayText);
        upper = ParseSearchOption(upperText);
    } catch (const std::exception&) {
        FailStart();
        return true;
    }
    ctx.SearchDelay = delay;
    upperAddress_ = upper;
    // Every pass, and the identification after them, may take this long. A
    // pass waits at least kMinProbeWaitMs per probe, whatever the delay.
    const long long timeout =
        static_cast<long long>(upper) * std::max(delay, kMinProbeWaitMs) * 100;
    engine_.SetResponseTimeout(static_cast<int>(std::clamp<long long>(timeout, 0, INT_MAX)));

    engine_.SetSelectedAddressText(QString());
    engine_.ShowStatus(0, QString());
    engine_.ShowStatus(1, QString::fromLatin1(kSearchRunningText));

    ctx.SearchActive = true;
    engine_.Registry().Clear();

    try {
        if (!engine_.SelectPort(port)) {
            FailStart();
            return true;
        }
    } catch (const std::exception&) {
        FailStart();
        return true;
    }
    port_ = port;
    position_ = 0;
    openProblemShown_ = false;
    running_ = true;
    ctx.SearchBaudRate = 9600;
    engine_.Launch(opSearchPass);
    return true;
}

void TBusSearch::FailStart() {
    // Answers must not go on registering sensors after a failed start.
    engine_.Context().SearchActive = false;
    engine_.ClearConnectedPort();
    engine_.SetSelectedAddressText(QString());
    engine_.ShowStatus(1, QString::fromLatin1(kSearchErrorText));
    engine_.ResetResponseTimeout();
    running_ = false;
    emit searchFinished(static_cast<int>(TSearchOutcome::Error));
}

void TBusSearch::ConnectPort() {
    if (engine_.ConnectPort() || openProblemShown_) return;
    openProblemShown_ = true;
    engine_.ReportPortProblem(engine_.PortOpenProblem());
}

void TBusSearch::SearchPass(TWorker& w, int speed) {
    TProtocolContext& ctx = w.Ctx();
    if (!engine_.SetPortSpeed(speed)) return;
    if (!w.RunOnMain([this] { ConnectPort(); })) return;
    const int upper = upperAddress_.load();
    const int maximum = upper * 8;
    const int wait = std::max(ctx.SearchDelay.load(), kMinProbeWaitMs);
    for (int i = 1; i <= upper; ++i) {
        if (!w.RunOnMain([this, i, maximum, &ctx] {
                ++position_;
                emit searchProgress(position_, maximum,
                                    SearchProgressCaption(i, ctx.SearchBaudRate.load()));
            }))
            return;
        // Straight to the port: the send gate is not used by the search.
        engine_.SendToPort(SearchProbeFrame(i, ctx.ProtocolMode.load()));
        if (!w.Sleep(wait)) return;
        if (i == upper) {
            // The next pass re-tunes the port, which discards unread input:
            // let the polling thread read once more, so that an answer to the
            // last probe that came in time is not lost, however busy the
            // machine is.
            const int poll = engine_.PollingDelayMs();
            engine_.WaitForFreshPoll(2 * poll + kLastProbeSlackMs, w.StopToken());
            if (w.Terminated()) return;
        }
        // ClearBufer: drop whatever incomplete answer is left.
        if (!w.RunOnMain([&ctx] { ctx.ClearRxBuffer(); })) return;
    }
}

void TBusSearch::EndForLostPort() {
    // The engine has told the operator why; no further pass can probe.
    engine_.Context().SearchActive = false;
    engine_.ShowStatus(1, QString::fromLatin1(kSearchErrorText));
    engine_.ClearConnectedPort();
    engine_.SetSelectedAddressText(QString());
    engine_.ResetResponseTimeout();
    running_ = false;
    emit searchFinished(static_cast<int>(TSearchOutcome::PortLost));
}

void TBusSearch::OnPassEnd(const TOperationSupervisor& m) {
    TProtocolContext& ctx = engine_.Context();
    if (m.PortLost.load()) {
        engine_.EndOperation();
        EndForLostPort();
        return;
    }
    const int next = NextSearchBaudRate(ctx.SearchBaudRate.load());
    if (next != 0) {
        ctx.SearchBaudRate = next;
        engine_.ChainNext(opSearchPass);
        return;
    }
    ctx.SearchActive = false;
    TDeviceRegistry& registry = engine_.Registry();
    if (registry.DeviceCount() > 0) {
        std::vector<int> addresses;
        for (int k = 0; k < registry.DeviceCount(); ++k)
            if (const TDevice* d = registry.At(k)) addresses.push_back(d->AddressByte());
        const QStringList items = AddressesSortedAsText(addresses);
        engine_.SetSelectedAddressText(items.value(0));
        emit sensorsFound(items);
        engine_.SetConnectedPort(port_);
        ConnectPort();
        ctx.ReadyToSend = true;
        engine_.ClearReceiveBuffer();
        engine_.ChainNext(opIdentify);
        return;
    }
    engine_.ShowStatus(1, QString::fromLatin1(kSearchNotFoundText));
    engine_.ClearConnectedPort();
    engine_.ResetResponseTimeout();
    engine_.EndOperation();
    running_ = false;
    emit searchFinished(static_cast<int>(TSearchOutcome::NotFound));
}

void TBusSearch::OnIdentifyEnd(const TOperationSupervisor& m) {
    if (m.PortLost.load()) {
        EndForLostPort();
        return;
    }
    engine_.ShowStatus(1, QString::fromLatin1(kSearchCompletedText));
    engine_.ResetResponseTimeout();
    TDeviceRegistry& registry = engine_.Registry();
    bool allIdentified = true;
    for (int k = 0; k < registry.DeviceCount(); ++k)
        if (const TDevice* d = registry.At(k); d && !d->Identified.load()) allIdentified = false;
    if (registry.DeviceCount() > 0) {
        // The port follows the sensor the address list names (the list is
        // sorted, so that need not be the first one found); without a
        // selection, the first one found.
        const TDevice* selected = engine_.SelectedDevice();
        if (const TDevice* d = selected ? selected : registry.At(0)) engine_.SetPortSpeed(d->ComPortSpeed);
        // The model-dependent setup needs the model the sensor told.
        if (TDevice* sel = engine_.SelectedDevice(); sel && sel->Identified.load())
            engine_.ModelSetup(sel->AddressByte());
    }
    running_ = false;
    TSearchOutcome outcome = TSearchOutcome::Found;
    if (m.TimedOut.load()) outcome = TSearchOutcome::IdentifyTimedOut;
    else if (!allIdentified) outcome = TSearchOutcome::IdentifyRefused;
    if (IdentificationFailed(outcome)) {
        // The sensors stay registered, but none is offered for work: an
        // operation would run on a model and firmware level never read.
        engine_.ShowStatus(1, QString::fromLatin1(kSearchErrorText));
        engine_.ClearConnectedPort();
        engine_.SetSelectedAddressText(QString());
    }
    emit searchFinished(static_cast<int>(outcome));
}
