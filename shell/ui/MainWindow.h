#pragma once
// MainWindow: the program's main window. It holds the port list and the protocol
// selector, the four tabs (search, parameters, stream, latching), the status
// bar with the progress bar and the emergency indicator, and the buttons of
// the Ethernet and saved-readings windows. It reads its settings when it is
// created, writes each setting when its control changes, and writes the
// window geometry when it closes.

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "shell/Settings.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TBalloonHint;
class TBusSearch;
class TCaptionProgressBar;
class TDevice;
class TDeviceRegistry;
class TOperationEngine;
class KeptParametersWindow;
class TLatchEngine;
class TLatchingTab;
class TParameterEngine;
class TParametersTab;
class THoverPanel;
class TStatusPanelBar;
class TStreamSession;
class TStreamTab;
class TTextSortedComboBox;
class TToggleSpeedButton;
class TWindowGeometry;
struct TProtocolContext;
struct TSortState;

// One serial port offered in the port list.
struct TPortEntry {
    QString path;         // device path, e.g. /dev/ttyUSB0
    QString description;  // shown as the entry's tool tip
    QString problem = QString();  // why it cannot be opened now (in use, ...); empty when it can
};

// The serial devices present, from the system's port enumeration, each tried
// with an exclusive open except heldPath (the port this program has open).
QList<TPortEntry> SystemSerialPorts(const QString& heldPath = QString());

struct MainWindowOptions {
    // Folder of "Settings.ini" (the program's folder; a temporary one in tests).
    QString settingsFolder;
    // A port to add to the list when missing and to select (overrides the stored one).
    QString preselectPort;
    // Lists the serial ports (at start and for the refresh button); default: the system's.
    std::function<QList<TPortEntry>()> listPorts;
    // Screen size for the geometry restore; empty = the primary screen.
    QSize screenSize;
    // The engine that runs the sensor exchanges; without one the window
    // keeps its own (idle) protocol state and only reports its actions as signals.
    TOperationEngine* engine = nullptr;
    // Why a chosen port cannot be used now (empty when it can); default:
    // PortAccessProblem, an exclusive open tried and undone at once.
    std::function<QString(const QString&)> checkPort;
    // Shows a message that needs the operator; default: a modal box with OK.
    // Tests record the messages instead of blocking on a box.
    std::function<void(const QString&)> presentMessage;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const MainWindowOptions& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Every control carries its member name as object name, so that tests
    // and tools can find it with findChild.

    // --- Operator commands ---
    // "Find sensors": searches the port in the port list with the search options.
    void FindSensors();
    // Fills the found-sensor list, one row per registered sensor in registry order.
    void ShowFoundSensors();
    // The tabs and the address list usable again, status panels 0 to 2 cleared.
    void ResetControls();
    // The protocol selector is usable on the search tab and, elsewhere, only
    // at firmware levels 4 and 6+; where it is not, ASCII is chosen.
    void UpdateProtocolGroup();
    // Emergency indicator for the selected sensor / for this sensor.
    void CheckEmergency();
    void CheckEmergency(const TDevice* device);

    // --- State shared with the sensor exchange ---
    TProtocolContext& Context() { return *ctx_; }
    TDeviceRegistry& Registry() { return *registry_; }
    int ProtocolMode() const;
    int FirmwareLevel() const;
    void SetFirmwareLevel(int level);
    // Port of the last search that found sensors; empty otherwise.
    QString ConnectedPort() const;
    void SetConnectedPort(const QString& port);
    TOperationEngine* Engine() const { return engine_; }
    // The parameter operations (with an engine only).
    TParameterEngine* ParamEngine() const { return paramEngine_; }
    // The bus search run by "Find sensors" (with an engine only).
    TBusSearch* Search() const { return search_; }
    // The latch operations and their results table (with an engine only).
    TLatchEngine* LatchEngine() const { return latchEngine_; }
    // The sensor named by the address list's text, or nullptr.
    TDevice* SelectedDevice() const;
    // The text of a status panel (0 sensor state, 1 outcome, 2 link, 3 export).
    QString StatusText(int panel) const;

    // --- Windows and parts that come with the other tabs ---
    // The windows the toggle buttons show and hide. Closing a window releases
    // its button (the Ethernet one 50 ms later).
    void SetEthernetWindow(QWidget* window);
    void SetSavedDataWindow(QWidget* window);
    // The "About" button's box: the program's version, the folder of settings
    // and recordings, the Qt and QCustomPlot versions. Shown without blocking.
    void ShowAbout();
    QString AboutText() const;
    // The parameters tab's " Ethernet settings " group; while it is shown the
    // window is at least 800 + its width wide.
    void SetEthernetGroup(QWidget* group);
    // Steps run when the window closes, in this order after the port is
    // disconnected and the geometry written: stop the UDP reader, close the
    // stream export file.
    std::function<void()> OnStopUdpReader;
    std::function<void()> OnCloseExportFile;
    // Disconnects the serial port (first step of closing).
    std::function<void()> OnDisconnectPort;
    // More windows whose geometry is written at close.
    void AddGeometry(TWindowGeometry* geometry);

    TSettings& Settings() { return settings_; }
    TWindowGeometry& Geometry() { return *geometry_; }
    const TMainFormSettings& StartSettings() const { return startSettings_; }
    // A page of the tab widget (searchTab, parametersTab, streamTab, latchTab).
    bool IsTabEnabled(QWidget* tab) const;
    void SetTabEnabled(QWidget* tab, bool enabled);
    // The emergency balloon's text.
    static QString EmergencyHintText();

public slots:
    // Status bar text by panel (0 sensor state, 1 outcome, 2 link, 3 export).
    void ShowStatusText(int panel, const QString& text);
    // Progress of a running operation: position, maximum and caption.
    void ShowProgress(int position, int maximum, const QString& caption);
    void SetProgressVisible(bool visible);
    // A modal message box with an OK button; a carriage return is a line break.
    void ShowOperatorMessage(const QString& text);
    // The tabs and the address list usable again, protocol choice re-evaluated.
    void EnableWorkControls();

signals:
    // "Find sensors" was clicked: the search starts with these option texts.
    void searchRequested(const QString& port, const QString& delayText, const QString& upperText);
    // "Turn on the sensor" / "Turn off the sensor".
    void switchOnRequested();
    void switchOffRequested();
    // The operator chose another sensor in the address list.
    void selectedSensorChanged(const QString& decimalAddress);
    // A tab that reads the preliminary-result type became current.
    void predRezReadRequested();
    // A list column title was clicked.
    void columnClicked(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- Controls ---
    QComboBox* portBox = nullptr;  // "Port": pick one or type a device path
    QToolButton* refreshPortsButton = nullptr;
    QGroupBox* protocolGroup = nullptr;  // " Data exchange protocol "
    QRadioButton* asciiButton = nullptr;   // "Standart (ASCII)"
    QRadioButton* modbusButton = nullptr;  // "Modbus RTU"
    TToggleSpeedButton* ethernetWindowButton = nullptr;        // "Ethernet"
    TToggleSpeedButton* savedReadingsWindowButton = nullptr;  // "Saved readings"
    QToolButton* aboutButton = nullptr;                        // "About": the About box

    QTabWidget* tabs = nullptr;
    QWidget* searchTab = nullptr;      // "   Sensor search   "
    QWidget* parametersTab = nullptr;  // "   Sensor parameters   "
    QWidget* streamTab = nullptr;      // "   Results stream via COM port"
    QWidget* latchTab = nullptr;       // "   Latching result   "
    // What parametersTab shows, and the kept-parameters window it uses.
    TParametersTab* parametersTabContent = nullptr;
    KeptParametersWindow* keptParametersWindow = nullptr;
    // What latchTab shows.
    TLatchingTab* latchTabContent = nullptr;
    // What streamTab shows, and the stream session it drives (with an engine only).
    TStreamTab* streamTabContent = nullptr;
    TStreamSession* streamSession_ = nullptr;  // owned by the engine, like the search

    // The search tab.
    QPushButton* findSensorsButton = nullptr;  // "Find sensors"
    QLineEdit* searchDelayEdit = nullptr;      // "Search delay:", ms
    QLineEdit* upperLimitEdit = nullptr;       // "Upper search limit (2-255):"
    TTextSortedComboBox* addressBox = nullptr;  // "Current network address"
    QPushButton* switchOnButton = nullptr;     // "Turn on the sensor"
    QPushButton* switchOffButton = nullptr;    // "Turn off the sensor"
    QTreeWidget* foundSensorsList = nullptr;

    // The status bar, with the progress bar over panel 3 and the emergency
    // indicator (and its balloon) over panel 2.
    TStatusPanelBar* statusPanelBar = nullptr;
    TCaptionProgressBar* progressBar = nullptr;
    THoverPanel* emergencyPanel = nullptr;
    TBalloonHint* emergencyBalloon = nullptr;

    QTimer* minimumWidthLayoutTimer = nullptr;  // status bar re-alignment after a minimum-width change
    QTimer* levelLayoutTimer = nullptr;         // re-layout after the firmware level was set
    QTimer* ethernetButtonReleaseTimer = nullptr;  // releases the Ethernet button after its window closed
    QTimer* geometryTrackingTimer = nullptr;    // geometry tracking starts once the window has settled
    QTimer* firstShowTimer = nullptr;           // first-show set-up: the search tab is current
    QTimer* emergencyBlinkTimer = nullptr;      // emergency indicator blinking
    QTimer* errorTextTimer = nullptr;           // clears an error text of panel 2 after 5 s

    void BuildControls();
    QWidget* BuildSearchTab();
    void ApplyStartSettings();
    void ConnectControls();
    void UpdateMinimumSize();
    // Runs the layout rules of the window (also on every resize).
    void LayoutControls();
    void LayoutListColumns();
    void SetProtocolIndex(int index);
    void WatchWindow(QWidget* window);
    void ConnectEngine();
    void BuildParametersTab();
    void BuildLatchTab();
    void BuildStreamTab();
    void ConnectSearch();

    // --- Control events ---
    // Tries the port in the port box: a missing or inaccessible one is named
    // at once in panel 1 and in the box's tooltip.
    void CheckChosenPort();
    // Error texts of panel 2 (a port problem) go again after 5 s.
    void ShowErrorText(const QString& text);
    // An operation started or ended: what runs is named in panel 1, and the
    // commands that would start another one are disabled meanwhile.
    void OnOperationStarted(int code);
    void OnOperationFinished(int code);
    void SetCommandsEnabled(bool enabled);
    void ShowSortArrow();
    void FillPortList();
    void RefreshPortList();
    void OnPortChanged();
    void OnProtocolChosen();
    void OnTabChanged();
    void OnSearchDelayEdited();
    void OnUpperLimitEdited();
    void OnSwitchOnClicked();
    void OnSwitchOffClicked();
    void OnAddressChosen();
    void OnListColumnClicked(int column);
    void BlinkEmergencyPanel();
    void OnEmergencyPanelClicked();
    void OnEmergencyPanelHovered();
    void OnEmergencyPanelLeft();

    // --- Search events ---
    void OnSearchStarted();
    void OnSensorsFound(const QStringList& decimalAddresses);
    void OnSearchFinished(int outcome);
    void OnPortProblem(const QString& text);
    void FillList(const std::vector<int>& order);

    std::unique_ptr<TProtocolContext> ownCtx_;
    std::unique_ptr<TDeviceRegistry> ownRegistry_;
    TProtocolContext* ctx_ = nullptr;
    TDeviceRegistry* registry_ = nullptr;
    TOperationEngine* engine_ = nullptr;
    TParameterEngine* paramEngine_ = nullptr;  // owned by the engine, like the search
    TBusSearch* search_ = nullptr;  // owned by the engine (outlives its workers)
    TLatchEngine* latchEngine_ = nullptr;  // owned by the engine, like the search
    // Why the port of the running search could not be opened; empty when it could.
    QString searchPortProblem_;
    // The port problem CheckChosenPort put into panel 1 (cleared when mended).
    QString portCheckText_;
    // The text of panel 1 that names the running operation.
    QString runningText_;
    // Panel 0 (on/off state) of each sensor, by decimal address, since the search.
    QHash<QString, QString> sensorStates_;
    QString connectedPort_;
    std::unique_ptr<TSortState> sort_;

    MainWindowOptions options_;
    TSettings settings_;
    TMainFormSettings startSettings_;
    TWindowGeometry* geometry_ = nullptr;
    std::vector<TWindowGeometry*> otherGeometries_;

    QPointer<QWidget> ethernetWindow_;
    QPointer<QWidget> savedDataWindow_;
    QPointer<QWidget> ethernetGroup_;

    // The width the window had before the Ethernet group widened it; 0 when not widened.
    int widthBeforeWidening_ = 0;
    bool blinkYellow_ = false;
    bool firstShown_ = false;
    bool closed_ = false;
};
