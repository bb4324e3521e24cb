#pragma once
// The "   Sensor parameters   " tab of the main window (the content of
// TabSheet5): the parameter grid KGrid1, the discrete-output, triggering,
// latching and priority choices, the " Ethernet settings " group, the
// warning label and the four parameter commands.
//
// The tab shows one model of the parameters (TParamFormState): the parameter
// engine's when there is one, its own otherwise. Every edit goes into the
// model at once; the engine's reads fill the model and the tab shows it.

#include <QPointer>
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
    QTabWidget* pageControl = nullptr;          // PageControl1
    QWidget* page = nullptr;                    // TabSheet5, the page holding the tab
    TTextSortedComboBox* addressBox = nullptr;  // ComboBox1
    QWidget* protocolGroup = nullptr;           // RadioGroup_protocol_obm
    // A firmware level was applied to the tab: re-lay the window out soon (Timer5).
    std::function<void()> levelApplied;
};

class TParametersTab : public QWidget {
    Q_OBJECT
public:
    // engine may be null: the tab then keeps its own model and the commands
    // that need a sensor do nothing (validation still runs).
    TParametersTab(const TParamTabHost& host, TParameterEngine* engine, QWidget* parent = nullptr);
    ~TParametersTab() override;

    // --- Controls ---
    TEditorGrid* KGrid1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;       // " Digital outputs settings "
    TRadioGroup* RadioGroup1 = nullptr;   // " First discrete output "
    TRadioGroup* RadioGroup2 = nullptr;   // " Second discrete output "
    TRadioGroup* RadioGroup4 = nullptr;   // " Triggering "
    QCheckBox* CheckBox1 = nullptr;       // "Turn on latching mode"
    TRadioGroup* RadioGroup6 = nullptr;   // " Latching "
    TRadioGroup* RadioGroup5 = nullptr;   // " Priority of "
    QGroupBox* GroupBox4_ethernet = nullptr;
    TIPAddressEdit* GHIPEdit_IP_src = nullptr;
    TIPAddressEdit* GHIPEdit_IP_GW = nullptr;
    TIPAddressEdit* GHIPEdit_Mask = nullptr;
    TIPAddressEdit* GHIPEdit_IP_dst = nullptr;
    TMacMaskEdit* MaskEdit_KT7_MAC = nullptr;
    TMacMaskEdit* MaskEdit_Remote_MAC = nullptr;
    TKeyFilterEdit* Edit_Port_dst = nullptr;
    TKeyFilterEdit* Edit_Port_src = nullptr;
    QCheckBox* CheckBox_Autostream = nullptr;
    QLabel* Label_Hint = nullptr;
    QPushButton* Button1 = nullptr;    // "Read parameters"
    QPushButton* Button4 = nullptr;    // "Write parameters"
    QPushButton* Button8 = nullptr;    // "Restoring default parameters"
    QPushButton* Button15 = nullptr;   // "Save to FLASH"
    TToggleSpeedButton* SpeedButton_ParamList = nullptr;  // "Kept parameters list" (not shown)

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
    // Puts a kept set onto the tab (ListBox1Click's tab part): the controls
    // no longer show the selected sensor, so the hint is shown.
    void ApplyKeptSet(const TParamListArr& set);
    // Stores an open cell editor's text into its cell and ends editing.
    void CloseCellEditor();

    // --- Commands ---
    void Button1Click();   // "Read parameters"
    void Button4Click();   // "Write parameters"
    void Button8Click();   // "Restoring default parameters"
    void Button15Click();  // "Save to FLASH"
    // Checks the values a write would use; on the first bad one moves the
    // focus there and shows its message. True when all pass.
    bool Correct_Enter_Param();
    // Moves the focus where a failed check says and shows its message.
    void ShowValidationError(const TValidationResult& result);

    // Shows a validation message; default: a modal error box with OK.
    std::function<void(const QString&)> presentError;

signals:
    // The kept-parameters button was pressed or released.
    void paramListButtonToggled(bool down);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildEthernetGroup();
    void ConnectControls();
    void ConnectEngine();
    TParamFormState& MutableModel();
    // The controls changed: the model follows.
    void SyncModel();
    void ShowModel();
    bool IsActivePage() const;
    TIPAddressEdit* IpEdit(int index) const;
    TMacMaskEdit* MacEdit(int index) const;
    TKeyFilterEdit* PortEdit(int index) const;
    void SetWorkControlsEnabled(bool enabled);

    TParamTabHost host_;
    QPointer<TParameterEngine> engine_;
    TParamFormState ownModel_;
    int ownLevel_ = 0;
    bool updating_ = false;
    QPointer<QWidget> watchedWindow_;
};
