#pragma once
// The "   Sensor parameters   " tab of the main window (the content of its
// parameters page): the parameter grid, the discrete-output, triggering,
// latching and priority choices, the " Ethernet settings " group, the
// warning label and the four parameter commands. Every control carries its
// member name as object name (the Ethernet edits carry their parameter's).
//
// The tab shows one model of the parameters (TParamFormState): the parameter
// engine's when there is one, its own otherwise. Every edit goes into the
// model at once; the engine's reads fill the model and the tab shows it.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

#include "parameters/ParameterTable.h"
#include "parameters/ParameterValidation.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TDevice;
class TEditorGrid;
class TIPAddressEdit;
class TKeyFilterEdit;
class TMacMaskEdit;
class TParameterEngine;
class TRadioGroup;
class TTextSortedComboBox;
class TToggleSpeedButton;
struct TParamListArr;

// What the tab needs of the main window around it. Every member is optional.
struct TParamTabHost {
    QTabWidget* pageControl = nullptr;          // the main window's tabs
    QWidget* page = nullptr;                    // the page holding the tab
    TTextSortedComboBox* addressBox = nullptr;  // the address of the selected sensor
    QWidget* protocolGroup = nullptr;           // the protocol selector
    // A firmware level was applied to the tab: re-lay the window out soon.
    std::function<void()> levelApplied;
};

class TParametersTab : public QWidget {
    Q_OBJECT
public:
    // engine may be null: the tab then keeps its own model and the commands
    // that need a sensor do nothing (validation still runs).
    TParametersTab(const TParamTabHost& host, TParameterEngine* engine, QWidget* parent = nullptr);
    ~TParametersTab() override;

    // Pixel height of a grid row without its grid line.
    static constexpr int kDefaultRowHeight = 18;
    static constexpr int kTitleColumnWidth = 235;

    // --- The model ---
    // What the controls show now.
    TParamFormState FormState() const;
    // Shows a state in the controls (and makes it the model).
    void SetFormState(const TParamFormState& state);
    // The model the tab shows.
    const TParamFormState& Model() const;
    int FirmwareLevel() const;
    char DecimalSeparator() const;

    // --- Display ---
    // Fills the tab from a device's fields (FillForm) at the current level.
    void FillForm(TDevice& device);
    // Shapes the tab for a firmware level (ApplyFirmwareLevel's window
    // part). applied false: the level stays, only the grid height, the
    // Ethernet group and the re-layout are refreshed.
    void ApplyFirmwareLevel(int level, bool applied = true);
    // The Ethernet group is shown exactly when the level is at least 5 and
    // the parameters page is the active one.
    void UpdateEthernetGroup();
    void SetHintVisible(bool visible);
    // Puts a kept set onto the tab (a click in the kept-parameters list): the controls
    // no longer show the selected sensor, so the hint is shown.
    void ApplyKeptSet(const TParamListArr& set);
    // Stores an open cell editor's text into its cell and ends editing.
    void CloseCellEditor();

    // Where the parameter grid is on the screen.
    QRect GridGlobalRect() const;
    // The " Ethernet settings " group (the main window widens for it).
    QWidget* EthernetGroup() const;
    // The Ethernet edits by their index (IpSensor ..., MacSensor ..., PortDestination ...).
    TIPAddressEdit* IpEdit(int index) const;
    TMacMaskEdit* MacEdit(int index) const;
    TKeyFilterEdit* PortEdit(int index) const;
    // The "Kept parameters list" button; while it is shown, it alone shows
    // and hides the kept-parameters window.
    bool KeptParametersButtonShown() const;
    bool KeptParametersButtonDown() const;
    void ReleaseKeptParametersButton();

    // The four parameter commands usable (false while any operation runs).
    void SetCommandsEnabled(bool enabled);

    // Shows a validation message; default: a modal error box with OK.
    std::function<void(const QString&)> presentError;

signals:
    // The kept-parameters button was pressed or released.
    void paramListButtonToggled(bool down);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // --- Controls ---
    TEditorGrid* parameterGrid = nullptr;
    QGroupBox* digitalOutputsGroup = nullptr;          // " Digital outputs settings "
    TRadioGroup* firstDiscreteOutputGroup = nullptr;   // " First discrete output "
    TRadioGroup* secondDiscreteOutputGroup = nullptr;  // " Second discrete output "
    TRadioGroup* triggeringGroup = nullptr;            // " Triggering "
    QCheckBox* latchingOnBox = nullptr;                // "Turn on latching mode" (below level 4)
    TRadioGroup* latchingModeGroup = nullptr;          // " Latching " (from level 4)
    TRadioGroup* priorityGroup = nullptr;              // " Priority of "
    QGroupBox* ethernetGroup = nullptr;                // " Ethernet settings "
    TIPAddressEdit* sensorIpEdit = nullptr;
    TIPAddressEdit* gatewayIpEdit = nullptr;
    TIPAddressEdit* subnetMaskEdit = nullptr;
    TIPAddressEdit* destinationIpEdit = nullptr;
    TMacMaskEdit* sensorMacEdit = nullptr;
    TMacMaskEdit* destinationMacEdit = nullptr;
    TKeyFilterEdit* destinationPortEdit = nullptr;
    TKeyFilterEdit* sourcePortEdit = nullptr;
    QCheckBox* autoStreamBox = nullptr;                // "UDP data auto-stream"
    QLabel* notValidHintLabel = nullptr;  // "Parameters are not valid for the current sensor!"
    QPushButton* readParametersButton = nullptr;    // "Read parameters"
    QPushButton* writeParametersButton = nullptr;   // "Write parameters"
    QPushButton* restoreDefaultsButton = nullptr;   // "Restoring default parameters"
    QPushButton* saveToFlashButton = nullptr;       // "Save to FLASH"
    TToggleSpeedButton* keptParametersButton = nullptr;  // "Kept parameters list", at the foot of the tab

    // --- Commands ---
    void ReadParameters();
    void WriteParameters();
    void RestoreDefaults();
    void SaveToFlash();
    // Checks the values a write would use; on the first bad one moves the
    // focus there and shows its message. True when all pass.
    bool CheckEnteredValues();
    // Moves the focus where a failed check says and shows its message.
    void ShowValidationError(const TValidationResult& result);

    void BuildControls();
    QWidget* BuildEthernetGroup();
    void ConnectControls();
    void ConnectEngine();
    TParamFormState& MutableModel();
    // The controls changed: the model follows.
    void SyncModel();
    void ShowModel();
    bool IsActivePage() const;
    void SetWorkControlsEnabled(bool enabled);

    TParamTabHost host_;
    QPointer<TParameterEngine> engine_;
    TParamFormState ownModel_;
    int ownLevel_ = 0;
    bool updating_ = false;
    QPointer<QWidget> watchedWindow_;
};
