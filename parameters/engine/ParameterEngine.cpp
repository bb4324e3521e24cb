#include "parameters/engine/ParameterEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "protocol/DeviceRegistry.h"
#include "text/HexText.h"

namespace {
// Shortest pause between the defaults command and the switch to 115200.
constexpr int kMinDefaultsSwitchPauseMs = 3;
}  // namespace

namespace {

QString Latin(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TParameterEngine::TParameterEngine(TOperationEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine) {
    engine_.RegisterWorker(opReadParams, [this](TWorker& w) { ReadWorker(w); });
    engine_.RegisterWorker(opWriteParams, [this](TWorker& w) { WriteWorker(w); });
    engine_.RegisterWorker(opDefaults, [this](TWorker& w) { DefaultsWorker(w); });
    connect(&engine_, &TOperationEngine::modelSetup, this, &TParameterEngine::OnModelSetup);
}

TParameterEngine::~TParameterEngine() {
    // The workers refer to this object: a running one must not outlive it.
    // (A destroyed engine has already joined them.)
    if (!engineAlive_) return;
    engine_.RegisterWorker(opReadParams, {});
    engine_.RegisterWorker(opWriteParams, {});
    engine_.RegisterWorker(opDefaults, {});
}

char TParameterEngine::DecimalSeparator() const {
    return engine_.Context().DecimalSeparator.load();
}

int TParameterEngine::FirmwareLevel() const { return engine_.Context().FirmwareLevel.load(); }

// ---------------------------------------------------------------- level

TFirmwareLevelResult TParameterEngine::ApplyFirmwareLevel(TDevice& device) {
    TProtocolContext& ctx = engine_.Context();
    ctx.ShortStreamRecords = false;
    const TFirmwareLevelResult r = FirmwareLevelOfModel(device.Model, ctx.FirmwareLevel.load());
    if (r.LevelApplied) ctx.FirmwareLevel = r.Level;
    ctx.ShortStreamRecords = r.ShortStreamRecords;
    emit firmwareLevelApplied(device.AddressByte(), ctx.FirmwareLevel.load(), r.LevelApplied);
    return r;
}

void TParameterEngine::OnModelSetup(int address) {
    if (TDevice* d = engine_.Registry().FindByAddress(address)) ApplyFirmwareLevel(*d);
}

int TParameterEngine::CalcTimeOf(int kind) const {
    const TDevice* d = engine_.SelectedDevice();
    return std::max(timings_.minParamTimeoutMs,
                    ::CalcTimeOf(kind, FirmwareLevel(), d ? d->ComPortSpeed : 0,
                                 engine_.PollingDelayMs()));
}

// ---------------------------------------------------------------- bookkeeping

void TParameterEngine::ResetParamsReadFlags(int itemCount) {
    ParamsReadFlags_.assign(static_cast<size_t>(std::max(itemCount, 0)), false);
}

void TParameterEngine::SetCurrentItemIndex(int index) { currentIndex_ = index; }

bool TParameterEngine::ParamsReadFlag(int index) const {
    return index >= 0 && static_cast<size_t>(index) < ParamsReadFlags_.size() &&
           ParamsReadFlags_[static_cast<size_t>(index)];
}

void TParameterEngine::SelectionChanged(int index) {
    currentIndex_ = index;
    const bool shown = index == ShownParamsIndex_ && ParamsReadFlag(index);
    engine_.ShowParametersHint(!shown);
}

// ---------------------------------------------------------------- commands

void TParameterEngine::LaunchFailed() {
    engine_.EnableWorkControls();
    engine_.ShowStatus(1, QString());
}

TParamStart TParameterEngine::ReadParameters() {
    TProtocolContext& ctx = engine_.Context();
    engine_.ClearReceiveBuffer();
    // Sensors may be registered while the address box names none of them
    // (their identification failed): there is nobody to read from.
    if (engine_.Registry().DeviceCount() == 0 || !engine_.SelectedDevice()) return TParamStart::NoSensor;
    emit workControlsDisabled();
    if (engine_.Launch(opReadParams, CalcTimeOf(ParamRead))) return TParamStart::Started;

    LaunchFailed();
    if (currentIndex_ >= 0 && static_cast<size_t>(currentIndex_) < ParamsReadFlags_.size())
        ParamsReadFlags_[static_cast<size_t>(currentIndex_)] = false;
    engine_.ShowParametersHint(true);
    ctx.MbWaitAllParams = false;
    ctx.MbWaitFlags = false;
    return TParamStart::Refused;
}

TWriteLaunch TParameterEngine::WriteParameters() {
    TWriteLaunch out;
    engine_.ClearReceiveBuffer();
    if (engine_.Registry().DeviceCount() == 0) {
        out.Result = TParamStart::NoSensor;
        return out;
    }
    out.Validation = Correct_Enter_Param(form_, FirmwareLevel(), DecimalSeparator());
    if (!out.Validation.Ok) {
        out.Result = TParamStart::Invalid;
        return out;
    }
    out.Result = StartWrite();
    return out;
}

TParamStart TParameterEngine::StartWrite() {
    TProtocolContext& ctx = engine_.Context();
    TDevice* dev = engine_.SelectedDevice();
    if (engine_.Registry().DeviceCount() == 0 || !dev) return TParamStart::NoSensor;
    // A write that cannot start must not leave the sensor and the address box
    // at a new address: refuse before anything changes.
    if (engine_.IsOperationRunning()) return TParamStart::Refused;

    const int level = FirmwareLevel();
    TWritePlan plan;
    try {
        plan = BuildWritePlan(form_, level, DecimalSeparator());
    } catch (const std::exception&) {
        // Validation keeps such values out; nothing is sent wrong.
        return TParamStart::Invalid;
    }
    {
        std::lock_guard<std::mutex> g(planLock_);
        plan_ = plan;
        planLevel_ = level;
    }

    emit workControlsDisabled();
    NewAddressText_ = QString::fromStdString(plan.NewAddressText);
    NewAddressHex_ = QString::fromStdString(plan.NewAddressHex);
    const QString oldAddressText = engine_.SelectedAddressText();

    // Frames of the write carry the address the sensor has now; the sensor
    // object and the address box move to the new one at once.
    ctx.SetWriteTargetAddress(dev->AdressStr);
    dev->AdressStr = plan.NewAddressHex;
    engine_.SetSelectedAddressText(NewAddressText_);
    emit selectedAddressChanged(NewAddressText_);

    const int timeout = CalcTimeOf(ParamWrite);
    // A write that times out before the sensor confirmed its new address
    // gives the selected sensor and the address box the old one back.
    engine_.BeginParameterWrite(oldAddressText);
    const bool started = engine_.Launch(opWriteParams, timeout);
    engine_.ShowParametersHint(false);
    return started ? TParamStart::Started : TParamStart::Refused;
}

TParamStart TParameterEngine::RestoreDefaults() {
    engine_.ClearReceiveBuffer();
    if (engine_.Registry().DeviceCount() == 0) return TParamStart::NoSensor;
    emit workControlsDisabled();
    engine_.ShowStatus(1, Latin(kSettingDefaultsText));
    if (engine_.Launch(opDefaults)) return TParamStart::Started;
    LaunchFailed();
    return TParamStart::Refused;
}

TParamStart TParameterEngine::SaveToFlash() {
    engine_.ClearReceiveBuffer();
    emit workControlsDisabled();
    engine_.ShowStatus(1, Latin(kFlashWritingText));
    if (engine_.Launch(opSaveFlash)) return TParamStart::Started;
    LaunchFailed();
    return TParamStart::Refused;
}

// ---------------------------------------------------------------- read

bool TParameterEngine::ReadAllParameters(TWorker& w, bool readBack) {
    TProtocolContext& ctx = engine_.Context();
    const int level = ctx.FirmwareLevel.load();
    auto send = [&w](const std::function<bool(TDevice&)>& command) {
        if (w.Terminated()) return false;
        return w.SendUntilAccepted([&w, &command] {
            TDevice* d = w.SelectedDevice();
            return d && command(*d);
        });
    };
    auto clearBufer = [&w, &ctx] { return w.RunOnMain([&ctx] { ctx.ClearRxBuffer(); }); };
    auto status = [this, &w](const char* text) {
        return w.RunOnMain([this, text] { engine_.ShowStatus(1, Latin(text)); });
    };

    switch (ctx.ProtocolMode.load()) {
    case 0:
        if (readBack) {
            if (!w.Sleep(timings_.defaultsSettleMs)) return false;
            if (level == 0) ctx.ReadyToSend = true;
            if (!status(kDefaultsReadBackText)) return false;
        }
        for (const uint8_t id : AsciiReadOrder(level)) {
            if (!send([id](TDevice& d) { return d.Read_No_xx(id); })) return false;
        }
        return w.WaitReadEnd();
    case 1:
        if (readBack) {
            if (!w.Sleep(timings_.defaultsSettleMs)) return false;
            if (!status(kDefaultsReadBackText)) return false;
        }
        if (!clearBufer()) return false;
        if (!send([](TDevice& d) { return d.Read_Flag_modbus(); })) return false;
        if (!w.Sleep(timings_.modbusPauseMs)) return false;
        if (!clearBufer()) return false;
        if (!send([](TDevice& d) { return d.ReadAllParam_modbus(); })) return false;
        if (!w.Sleep(timings_.modbusPauseMs)) return false;
        return w.WaitReadEnd();
    default:
        return readBack ? w.WaitReadEnd() : true;
    }
}

void TParameterEngine::FillFormOnMain(TWorker& w, const char* outcome) {
    w.RunOnMain([this, outcome] {
        TDevice* d = engine_.SelectedDevice();
        if (!d) return;
        FillParamForm(*d, FirmwareLevel(), DecimalSeparator(), form_);
        emit fillForm(d->AddressByte());
        engine_.ShowStatus(1, Latin(outcome));
        engine_.EnableWorkControls();
        ShownParamsIndex_ = currentIndex_;
        if (currentIndex_ >= 0) {
            if (static_cast<size_t>(currentIndex_) >= ParamsReadFlags_.size())
                ParamsReadFlags_.resize(static_cast<size_t>(currentIndex_) + 1, false);
            ParamsReadFlags_[static_cast<size_t>(currentIndex_)] = true;
        }
        engine_.ShowParametersHint(false);
    });
}

void TParameterEngine::ReadWorker(TWorker& w) {
    if (!w.RunOnMain([this] { engine_.ShowStatus(1, Latin(kParamReadingText)); })) return;
    if (!w.WaitReadEnd()) return;
    if (!ReadAllParameters(w, false)) return;
    FillFormOnMain(w, kParamReadCompleteText);
}

// ---------------------------------------------------------------- write

bool TParameterEngine::UpdateComPortSpeed(TWorker& w, int rate) {
    bool follow = false;
    if (!w.RunOnMain([&] {
            TDevice* d = engine_.SelectedDevice();
            follow = d && d->ComPortSpeed != rate;
        }))
        return false;
    if (!follow) return true;
    if (!w.Sleep(timings_.baudFollowPauseMs)) return false;
    return w.RunOnMain([&] {
        if (TDevice* d = engine_.SelectedDevice()) d->ComPortSpeed = rate;
        engine_.SetPortSpeed(rate);
    });
}

bool TParameterEngine::AsciiWrite(TWorker& w, const TWritePlan& plan) {
    TProtocolContext& ctx = engine_.Context();
    for (const TAsciiWriteStep& step : plan.Ascii) {
        // A worker told to terminate sends nothing more, even when the line is free.
        if (w.Terminated()) return false;
        const bool sent = w.SendUntilAccepted([&w, &step] {
            TDevice* d = w.SelectedDevice();
            return d && d->WriteParam(step.Id, step.Value);
        });
        if (!sent) return false;
        switch (step.After) {
        case TAfterSend::RetargetAddress:
            ctx.SetWriteTargetAddress(plan.NewAddressHex);
            break;
        case TAfterSend::ConfirmAddress:
            // This command went out, so the answer to the address arrived.
            engine_.ConfirmAddressChange();
            break;
        case TAfterSend::FollowBaudRate:
            if (!UpdateComPortSpeed(w, plan.BaudRate)) return false;
            break;
        case TAfterSend::None:
            break;
        }
    }
    return w.WaitReadEnd();
}

// The echo of the flags write comes from the address the sensor had before
// the write. When that address belongs to no registered sensor (the selected
// one already carries the new address), the dispatcher keeps the frame in
// RxBuffer without reopening the line; it is handed to the selected sensor
// here, so the write goes on instead of running into the time-out.
bool TParameterEngine::WaitFlagsEchoFromOldAddress(TWorker& w, uint8_t oldAddress) {
    TProtocolContext& ctx = engine_.Context();
    while (!ctx.ReadyToSend.load()) {
        if (w.Terminated()) return false;
        // Every delivery is a gate event: the buffer is looked at again after
        // each one, and never in between.
        const uint64_t seen = ctx.ReadyToSend.Events();
        w.RunOnMain([this, &ctx, oldAddress] {
            if (ctx.ReadyToSend.load() || !ctx.ModbusCrcOk) return;
            {
                std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
                if (ctx.RxBuffer.size() < 4 || static_cast<uint8_t>(ctx.RxBuffer[0]) != oldAddress ||
                    ctx.ModbusFrame[0] != oldAddress)
                    return;
            }
            if (engine_.Registry().FindByAddress(oldAddress)) return;  // the dispatcher's
            if (TDevice* d = engine_.SelectedDevice()) d->GetAnswer_modbus();
            ctx.ClearRxBuffer();
        });
        ctx.ReadyToSend.WaitEventAfter(seen, w.StopToken());
        if (w.Terminated()) return false;
    }
    return true;
}

bool TParameterEngine::ModbusWrite(TWorker& w, const TWritePlan& plan) {
    TProtocolContext& ctx = engine_.Context();
    const std::string oldHex = ctx.GetWriteTargetAddress();
    auto writeParam = [&w](const std::string& data) {
        if (w.Terminated()) return false;
        return w.SendUntilAccepted([&w, &data] {
            TDevice* d = w.SelectedDevice();
            return d && d->WriteParam(0, data);
        });
    };

    if (!w.RunOnMain([&ctx] { ctx.ClearRxBuffer(); })) return false;
    ctx.ModbusFlagsWritePending = true;
    if (!writeParam(plan.ModbusFlagsData)) return false;
    if (!w.Sleep(timings_.modbusPauseMs)) return false;
    if (oldHex != plan.NewAddressHex && !WaitFlagsEchoFromOldAddress(w, HexByteOrZero(oldHex)))
        return false;

    if (!w.RunOnMain([&ctx] { ctx.ClearRxBuffer(); })) return false;
    if (!writeParam(plan.ModbusBlockData)) return false;
    if (!w.Sleep(timings_.modbusPauseMs)) return false;
    if (!UpdateComPortSpeed(w, plan.BaudRate)) return false;
    if (!w.WaitReadEnd()) return false;

    ctx.SetWriteTargetAddress(plan.NewAddressHex);
    engine_.ConfirmAddressChange();
    return true;
}

void TParameterEngine::WriteWorker(TWorker& w) {
    if (!w.RunOnMain([this] { engine_.ShowStatus(1, Latin(kParamWritingText)); })) return;
    TWritePlan plan;
    {
        std::lock_guard<std::mutex> g(planLock_);
        plan = plan_;
    }
    bool done = true;
    switch (engine_.Context().ProtocolMode.load()) {
    case 0:
        done = AsciiWrite(w, plan);
        break;
    case 1:
        done = ModbusWrite(w, plan);
        break;
    default:
        break;
    }
    if (!done) return;
    // UpdateRewrite.
    w.RunOnMain([this] {
        engine_.ShowStatus(1, Latin(kParamWrittenText));
        engine_.EnableWorkControls();
        engine_.EndParameterWrite();
    });
}

// ---------------------------------------------------------------- defaults

void TParameterEngine::DefaultsWorker(TWorker& w) {
    TProtocolContext& ctx = engine_.Context();
    int oldRate = 0;
    if (!w.RunOnMain([&] {
            if (TDevice* d = engine_.SelectedDevice()) oldRate = d->ComPortSpeed;
        }))
        return;
    auto sendDefaults = [&w] {
        if (w.Terminated()) return false;
        return w.SendUntilAccepted([&w] {
            TDevice* d = w.SelectedDevice();
            return d && d->SetParmDefault();
        });
    };
    auto arm = [&ctx] {
        {
            std::lock_guard<std::mutex> g(ctx.ReceiveSection);
            ctx.DefaultsAckPending = true;
        }
        ctx.ReadyToSend = true;
    };

    for (;;) {
        arm();
        if (!sendDefaults()) return;
        // About six characters' time at the old rate, but never less than a few
        // milliseconds: switching the line while the command is still going
        // out would garble it, and at high rates the bare formula gives 0.
        const int pause = std::max(
            kMinDefaultsSwitchPauseMs,
            oldRate > 0 ? static_cast<int>(std::lround(60000.0 / oldRate)) : 0);
        if (!w.Sleep(pause)) return;
        engine_.SwitchPortTo115200();
        if (!w.Sleep(timings_.defaultsSwitchMs)) return;
        if (!ctx.DefaultsAckPending.load()) break;

        // No answer at the old rate: ask again at 115200.
        arm();
        if (!sendDefaults()) return;
        // The answer clears the flag before it reopens the gate, so the
        // gate's event wakes this wait.
        const auto deadline =
            TSendGate::TClock::now() + std::chrono::milliseconds(timings_.defaultsAckWaitMs);
        ctx.ReadyToSend.WaitUntil(w.StopToken(), deadline,
                                  [&ctx] { return !ctx.DefaultsAckPending.load(); });
        if (w.Terminated()) return;
        if (!ctx.DefaultsAckPending.load()) break;
        engine_.SetPortSpeed(oldRate);
    }

    if (!ReadAllParameters(w, true)) return;
    // The operator asked for the defaults: their outcome is what stays shown.
    FillFormOnMain(w, kDefaultsSetText);
}
