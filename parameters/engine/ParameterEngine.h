#pragma once
// The parameter operations of the engine: read all parameters (operation 3),
// write them (operation 4), restore the defaults and read them back
// (operation 5), and the start of "Save to FLASH" (operation 6, whose worker
// the operation engine has built in).
//
// The parameters tab is modelled by TParamFormState (parameters/ParameterTable.h).
// This object owns the one model of the tab: a front end shows Form() in its
// widgets and writes every edit back into it (main thread). Reads fill it
// (fillForm), writes and validation take their values from it. Window-side
// steps are signals: this object never touches a widget.
//
// Everything here runs on the engine's (main) thread unless a comment says
// otherwise.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "operations/OperationEngine.h"
#include "parameters/FirmwareLevel.h"
#include "parameters/ParameterTable.h"
#include "parameters/ParameterValidation.h"
#include "parameters/ParameterWrite.h"

// Texts of status panel 1.
inline constexpr const char* kParamReadingText = "Reading...";
inline constexpr const char* kParamReadCompleteText = "Parameter reading complete";
inline constexpr const char* kParamWritingText = "Writing...";
inline constexpr const char* kParamWrittenText = "Parameters are wrote";
inline constexpr const char* kSettingDefaultsText = "Setting defaults...";
inline constexpr const char* kDefaultsReadBackText = "Read...";
inline constexpr const char* kDefaultsSetText = "The defaults are set";
inline constexpr const char* kFlashWritingText = "Parameters are being written to FLASH ...";
// Label_Hint.
inline constexpr const char* kParamsHintText = "Parameters are not valid for the current sensor!";

// How a parameter command started.
enum class TParamStart {
    Started,   // the operation runs; operationFinished(code, ...) follows
    NoSensor,  // the address box lists no sensor: nothing happened
    Invalid,   // the write's values failed validation: nothing was sent
    Refused,   // another operation is running: the launch was dropped
};

struct TWriteLaunch {
    TParamStart Result = TParamStart::NoSensor;
    // When Invalid: the message to show and where the focus goes.
    TValidationResult Validation;
};

class TParameterEngine : public QObject {
    Q_OBJECT
public:
    // Registers the workers of operations 3, 4 and 5 with the engine and
    // follows its modelSetup signal (ApplyFirmwareLevel below). The
    // workers refer to this object: destroy it before the engine, and not
    // while one of these operations runs.
    explicit TParameterEngine(TOperationEngine& engine, QObject* parent = nullptr);
    ~TParameterEngine() override;

    TOperationEngine& Engine() const { return engine_; }

    // --- The tab's model ---
    TParamFormState& Form() { return form_; }
    const TParamFormState& Form() const { return form_; }
    // Decimal separator of numbers on the tab (the engine context's).
    char DecimalSeparator() const;
    int FirmwareLevel() const;

    // --- Firmware level of the selected sensor ---
    // The engine part of ApplyFirmwareLevel: FirmwareLevel and
    // ShortStreamRecords from the device's model text. Emits
    // firmwareLevelApplied so the window can shape the tab. Also run for
    // every modelSetup(address) of the engine.
    TFirmwareLevelResult ApplyFirmwareLevel(TDevice& device);
    // Response time-out of a parameter read (kind 0) or write (kind 1) for the
    // selected sensor at the current level and polling delay.
    int CalcTimeOf(int kind) const;

    // --- Which sensor's parameters the tab shows ---
    // The sensor list was built (after a search): one flag per the address box
    // item, all false.
    void ResetParamsReadFlags(int itemCount);
    // The address-box item index of the selected sensor (set by the front end
    // whenever the selection changes; ParamsReadFlags is indexed by it).
    void SetCurrentItemIndex(int index);
    int CurrentItemIndex() const { return currentIndex_; }
    int ShownParamsIndex() const { return ShownParamsIndex_; }
    bool ParamsReadFlag(int index) const;
    // The selection changed to index: records it and emits
    // parametersHintVisible (hidden only when the tab shows that sensor).
    void SelectionChanged(int index);

    // --- Commands ---
    // "Read parameters".
    TParamStart ReadParameters();
    // "Write parameters": validation, then the write. Invalid: the engine
    // shows nothing; the caller shows Validation.Message and moves the focus.
    TWriteLaunch WriteParameters();
    // The write of values that have passed validation (the steps after it).
    TParamStart StartWrite();
    // "Restoring default parameters".
    TParamStart RestoreDefaults();
    // "Save to FLASH".
    TParamStart SaveToFlash();

    // --- Parameter-write values (main thread) ---
    const QString& NewAddressText() const { return NewAddressText_; }
    const QString& NewAddressHex() const { return NewAddressHex_; }

    // Pauses of the workers, in ms. Tests may shorten those not under test.
    struct TTimings {
        int modbusPauseMs = 100;     // after each Modbus request of a read or write
        int baudFollowPauseMs = 20;  // before the port follows a new baud rate
        int defaultsSwitchMs = 25;   // after the switch to 115200 (defaults)
        int defaultsAckWaitMs = 100; // wait for the second defaults answer
        int defaultsSettleMs = 1000; // before the defaults are read back
        // Floor under the time-outs computed for reads and writes. The
        // computed value scales with the driver's polling delay; tests that
        // poll every few ms on slow instrumented builds raise it.
        int minParamTimeoutMs = 0;
    };
    void SetTimings(const TTimings& t) { timings_ = t; }
    const TTimings& Timings() const { return timings_; }

signals:
    // Disable the page control, the address box and the protocol selector. (They
    // come back through the engine's workControlsEnabled.)
    void workControlsDisabled();
    // Form() now holds the values of the sensor at this address: show them
    // in the grid and the controls (FillForm). The rest of the display step
    // (status text, controls enabled, Label_Hint hidden) follows through the
    // engine's signals.
    void fillForm(int address);
    // The write moved the selected sensor to a new address: the current
    // entry of the address box and its text become this decimal text.
    void selectedAddressChanged(const QString& text);
    // ApplyFirmwareLevel ran for the sensor at this address: shape the
    // tab for level (LevelLayout). applied false: an unreadable KT7 major
    // version; the tab keeps its shape, only the grid height, the Ethernet
    // group and the layout are refreshed.
    void firmwareLevelApplied(int address, int level, bool applied);

private:
    void ReadWorker(TWorker& w);
    void WriteWorker(TWorker& w);
    void DefaultsWorker(TWorker& w);
    // Sends the read requests of the current level and waits for the last answer.
    bool ReadAllParameters(TWorker& w, bool readBack);
    // Shows Form() for the selected sensor; outcome is the final text of panel 1.
    void FillFormOnMain(TWorker& w, const char* outcome);
    bool AsciiWrite(TWorker& w, const TWritePlan& plan);
    bool ModbusWrite(TWorker& w, const TWritePlan& plan);
    bool UpdateComPortSpeed(TWorker& w, int rate);
    bool WaitFlagsEchoFromOldAddress(TWorker& w, uint8_t oldAddress);
    void OnModelSetup(int address);
    void LaunchFailed();

    TOperationEngine& engine_;
    // Cleared when the engine goes: as the engine's child this object is
    // destroyed after it, and must not touch it then.
    QPointer<TOperationEngine> engineAlive_{&engine_};
    TParamFormState form_;
    TTimings timings_;

    // Bookkeeping of the shown parameters.
    std::vector<bool> ParamsReadFlags_;
    int ShownParamsIndex_ = -1;
    int currentIndex_ = -1;

    // The write under way: built on the main thread before the launch, copied
    // by the worker when it starts.
    std::mutex planLock_;
    TWritePlan plan_;
    int planLevel_ = 0;
    QString NewAddressText_;
    QString NewAddressHex_;
};
