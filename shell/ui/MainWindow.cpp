/*
 * Builds and runs the main window: a top strip for the port, protocol and window buttons, four
 * work tabs, and a status bar carrying a progress bar and a blinking emergency panel. The
 * constructor works in a fixed order: controls, then stored settings, then connections, then the
 * tab contents built on the engine. With an engine, its search, operation and port signals decide
 * which tabs and commands are enabled. Without one, the window owns a protocol context and device
 * registry and only emits request signals. Controls write their settings as they change, and
 * geometry is restored, tracked and saved at close.
 */
#include "shell/ui/MainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "widgets/OperatorMessage.h"
#include "operations/PortDiscovery.h"
#include "platform/Paths.h"
#include "operations/OperationEngine.h"
#include "text/ProgramVersion.h"
#include "parameters/engine/ParameterEngine.h"
#include "parameters/ui/KeptParametersWindow.h"
#include "parameters/ui/ParametersTab.h"
#include "latch/engine/LatchEngine.h"
#include "latch/ui/LatchingTab.h"
#include "search/BusSearch.h"
#include "search/FoundSensorSort.h"
#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "protocol/ProtocolContext.h"
#include "shell/ui/WindowGeometry.h"
#include "ethernet/ui/EthernetWindow.h"
#include "stream/engine/StreamSession.h"
#include "stream/ui/StreamTab.h"
#include "widgets/BalloonHint.h"
#include "widgets/CaptionProgressBar.h"
#include "widgets/ElidingHeaderView.h"
#include "widgets/HoverPanel.h"
#include "widgets/StatusPanelBar.h"
#include "widgets/TextSortedComboBox.h"
#include "widgets/ToggleSpeedButton.h"

#include <qcustomplot.h>  // its version for the About box

namespace {

// Digits only, up to the option's limits; a number typed beyond a limit is
// taken as that limit when the edit is left or the search starts.
class TSearchOptionValidator : public QIntValidator {
public:
    // The C locale with group separators rejected takes only plain digits, so a text such as
    // "1,000" is never accepted.
    TSearchOptionValidator(int low, int high, QObject* parent) : QIntValidator(low, high, parent) {
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::RejectGroupSeparator);
        setLocale(plain);
    }
    // With limits 2 to 255, "300" becomes "255" and "1" becomes "2". A text that is not a number,
    // or is empty, is left as it is.
    void fixup(QString& input) const override {
        bool ok = false;
        const int n = input.toInt(&ok, 10);
        if (ok) input = QString::number(std::clamp(n, bottom(), top()));
    }
};

// The edit's number brought within its validator's limits; other texts stay
// (the search reports them as a search error).
void ClampToValidator(QLineEdit* edit) {
    // Calls the validator's fixup directly, so a number beyond a limit is clamped even when the
    // edit never lost focus.
    QString text = edit->text();
    if (const QValidator* v = edit->validator()) v->fixup(text);
    // The text is set only when it changed, so textChanged, and with it the setting write, fires
    // only for a real change.
    if (text != edit->text()) edit->setText(text);
}

// The main window's minimum and default size; UpdateMinimumSize adds the Ethernet group's width to
// the minimum width.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 610;
// The blink timer repeats, and each tick swaps the colour, so a full yellow-and-back cycle takes
// 800 ms.
constexpr int kEmergencyBlinkMs = 400;
// How long an error text stays in status panel 2.
constexpr int kErrorTextLifetimeMs = 5000;
const QColor kEmergencyYellow(0xFF, 0xFF, 0x00);

// Share of the list's client width taken by columns 0 to 4; column 5 gets the rest.
constexpr double kListColumnShare[5] = {0.183, 0.154, 0.189, 0.15, 0.15};

// Used for the header titles and alignments and again for each row's alignment in FillList.
struct ListColumn {
    const char* title;
    Qt::Alignment alignment;
    int width;  // 0: the list's default
};
// The index is the column. The widths only size the columns at first; LayoutListColumns replaces
// them with shares of the viewport once it has a width.
const ListColumn kListColumns[6] = {
    {"Network address", Qt::AlignLeft | Qt::AlignVCenter, 0},
    {"Baud rate", Qt::AlignCenter, 80},
    {"Model version", Qt::AlignCenter, 84},
    {"Lower boundary", Qt::AlignCenter, 117},
    {"Range", Qt::AlignCenter, 135},
    {"Serial number", Qt::AlignCenter, 114},
};

}  // namespace

// ------------------------------------------------------------- port list

QList<TPortEntry> SystemSerialPorts(const QString& heldPath) {
    QList<TPortEntry> ports;
    // The problem text is carried along so FillPortList can grey the entry and add the problem to
    // its tooltip.
    for (const TSerialPortEntry& e : FindCom(heldPath)) ports.push_back({e.path, e.ToolTip(), e.problem});
    return ports;
}

// ------------------------------------------------------------- creation

MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      engine_(options.engine),
      sort_(std::make_unique<TSortState>()),
      options_(options),
      settings_(options.settingsFolder.toStdString()) {
    // With an engine, the window shares its context and registry and so sees the devices the
    // engine's operations fill. Otherwise it owns both, and the registry is built on the context,
    // so the context has to exist first.
    if (engine_) {
        ctx_ = &engine_->Context();
        registry_ = &engine_->Registry();
    } else {
        ownCtx_ = std::make_unique<TProtocolContext>();
        ownRegistry_ = std::make_unique<TDeviceRegistry>(*ownCtx_);
        ctx_ = ownCtx_.get();
        registry_ = ownRegistry_.get();
    }
    if (!options_.listPorts) {
        // The port this program holds open is in use by it, not by another program.
        options_.listPorts = [this] {
            // The engine's state is read at each call, not at construction, so every refresh
            // reflects whether the port is open at that moment.
            return SystemSerialPorts(engine_ && engine_->PortConnected() ? engine_->PortPath() : QString());
        };
    }
    if (!options_.checkPort) options_.checkPort = PortAccessProblem;

    // 1. Caption with the program's version.
    setWindowTitle(QStringLiteral("Quorvis ") + QString::fromStdString(GetFileVersion()));
    // Every later step uses widgets made here, so this has to come first.
    BuildControls();
    // 2. Where the stream export goes.
    QString folder = options_.settingsFolder.isEmpty() ? QStringLiteral(".") : options_.settingsFolder;
    statusPanelBar->setToolTip(QStringLiteral("The path to the \"Thread.txt\" file: ") + folder);
    // 4. The request cycle starts idle.
    ctx_->ReadyToSend = true;
    // 5. The serial ports present.
    FillPortList();
    // 6. The work tabs wait for a search that finds sensors.
    SetTabEnabled(parametersTab, false);
    SetTabEnabled(streamTab, false);
    SetTabEnabled(latchTab, false);
    // 8. The emergency balloon.
    emergencyBalloon->SetText(EmergencyHintText());
    // 9. Settings.
    ApplyStartSettings();
    ConnectControls();
    // ConnectEngine creates search_, which BuildParametersTab connects to, so it has to run first.
    if (engine_) ConnectEngine();
    BuildParametersTab();
    // The Ethernet results window, shown and hidden by the "Ethernet" button.
    auto* ethernet = new EthernetWindow(settings_, options_.settingsFolder, this);
    ethernet->setObjectName(QStringLiteral("ethernetResultsWindow"));
    if (options_.presentMessage) ethernet->presentMessage = ethernet->presentPortHint = options_.presentMessage;
    // The Ethernet window opens at 700x300 when nothing is stored; its geometry is saved with the
    // main window's at close through AddGeometry.
    auto* ethernetGeometry = new TWindowGeometry(ethernet, settings_, QString::fromLatin1(kEthernetFormSection),
                                                 QSize(700, 300), options_.screenSize);
    ethernetGeometry->Restore();
    ethernetGeometry->StartTracking();
    AddGeometry(ethernetGeometry);
    SetEthernetWindow(ethernet);
    // The Ethernet window is a child of this window, so the captured pointer lives as long as the
    // handler can be called.
    OnStopUdpReader = [ethernet] { ethernet->StopReception(); };
    BuildLatchTab();
    BuildStreamTab();
    // A port given at start (or kept from the last run) is tried at once.
    CheckChosenPort();
    // Geometry tracking starts once the window has settled.
    geometryTrackingTimer->start();
}

MainWindow::~MainWindow() = default;

QString MainWindow::EmergencyHintText() {
    const QString br = QStringLiteral("\n\r");
    return QStringLiteral("Sensor software is damaged.") + br +
           QStringLiteral("Contact the manufacturer:") + br +
           QStringLiteral("https://www.quorvis.example") + br +
           QStringLiteral("support@quorvis.example") + br +
           QStringLiteral("Tel. +1 202 555 0143");
}

// Creates every control and timer. The timers are only connected in ConnectControls. The object
// names given at the end make each control findable by name.
void MainWindow::BuildControls() {
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(3, 3, 3, 0);
    root->setSpacing(3);

    // Top strip: port, protocol, window buttons.
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* portLabel = new QLabel(QStringLiteral("&Port"), central);
    portBox = new QComboBox(central);
    // Editable with no insertion: a typed path becomes the current text without being added to the
    // list.
    portBox->setEditable(true);
    portBox->setInsertPolicy(QComboBox::NoInsert);
    portBox->setMinimumContentsLength(16);
    portBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    portBox->setToolTip(QStringLiteral("Serial port: pick one or type a device path"));
    portLabel->setBuddy(portBox);
    refreshPortsButton = new QToolButton(central);
    refreshPortsButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refreshPortsButton->setToolTip(QStringLiteral("Refresh the port list"));
    refreshPortsButton->setAutoRaise(true);

    protocolGroup = new QGroupBox(QStringLiteral(" Data exchange protocol "), central);
    auto* radios = new QHBoxLayout(protocolGroup);
    radios->setContentsMargins(8, 2, 8, 2);
    asciiButton = new QRadioButton(QStringLiteral("Standart (ASCII)"), protocolGroup);
    modbusButton = new QRadioButton(QStringLiteral("Modbus RTU"), protocolGroup);
    auto* group = new QButtonGroup(protocolGroup);
    // The button ids 0 and 1 match the values of ProtocolMode and the stored Protocol_obmena.
    group->addButton(asciiButton, 0);
    group->addButton(modbusButton, 1);
    radios->addWidget(asciiButton);
    radios->addWidget(modbusButton);
    // ASCII until ApplyStartSettings applies the stored protocol.
    asciiButton->setChecked(true);

    ethernetWindowButton =
        new TToggleSpeedButton(QStringLiteral("Ethernet"), QStringLiteral("Ethernet data"), central);
    ethernetWindowButton->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    savedReadingsWindowButton = new TToggleSpeedButton(
        QStringLiteral("Saved readings"), QStringLiteral("Working with saved readings"), central);
    savedReadingsWindowButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    for (TToggleSpeedButton* b : {ethernetWindowButton, savedReadingsWindowButton})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    top->addWidget(portLabel);
    top->addWidget(portBox);
    top->addWidget(refreshPortsButton);
    top->addSpacing(12);
    top->addWidget(protocolGroup);
    top->addStretch(1);
    top->addWidget(ethernetWindowButton);
    top->addWidget(savedReadingsWindowButton);
    aboutButton = new QToolButton(central);
    aboutButton->setText(QStringLiteral("About"));
    aboutButton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    aboutButton->setToolButtonStyle(Qt::ToolButtonIconOnly);  // narrow: the port and protocol need the width
    aboutButton->setAutoRaise(true);  // flat like the two buttons beside it
    aboutButton->setToolTip(QStringLiteral("About Quorvis: version, folder of settings and recordings"));
    top->addWidget(aboutButton);
    root->addLayout(top);

    // Tabs.
    tabs = new QTabWidget(central);
    // The search tab is built here because it creates foundSensorsList and the search controls
    // that later lines name.
    searchTab = BuildSearchTab();
    // Empty pages; their contents are added by BuildParametersTab, BuildStreamTab and
    // BuildLatchTab.
    parametersTab = new QWidget;
    streamTab = new QWidget;
    latchTab = new QWidget;
    tabs->addTab(searchTab, QStringLiteral("   Sensor search   "));
    tabs->addTab(parametersTab, QStringLiteral("   Sensor parameters   "));
    tabs->addTab(streamTab, QStringLiteral("   Results stream via COM port"));
    tabs->addTab(latchTab, QStringLiteral("   Latching result   "));
    root->addWidget(tabs, 1);

    // Status bar with the progress bar over panel 3 and the emergency
    // indicator over panel 2.
    statusPanelBar = new TStatusPanelBar({150, 250, 170, 150}, central);
    root->addWidget(statusPanelBar);
    // The progress bar and emergency panel are children of the status bar placed by geometry, not
    // by a layout; LayoutControls positions them.
    progressBar = new TCaptionProgressBar(statusPanelBar);
    progressBar->hide();
    emergencyPanel = new THoverPanel(statusPanelBar);
    emergencyPanel->setText(QStringLiteral("The sensor is operating in emergency mode!"));
    emergencyPanel->setAlignment(Qt::AlignCenter);
    emergencyPanel->setAutoFillBackground(true);
    emergencyPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    emergencyPanel->setCursor(Qt::PointingHandCursor);
    {
        QFont f = emergencyPanel->font();
        f.setBold(true);
        emergencyPanel->setFont(f);
        QPalette pal = emergencyPanel->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        // The panel starts on the button colour; BlinkEmergencyPanel alternates between this
        // colour and yellow.
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        emergencyPanel->setPalette(pal);
    }
    emergencyPanel->hide();
    emergencyBalloon = new TBalloonHint(this);

    setCentralWidget(central);
    setMinimumSize(kMinWidth, kMinHeight);

    auto makeTimer = [this](int ms, bool single) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        t->setSingleShot(single);
        return t;
    };
    // Both layout timers are single-shot at 50 ms. Starting a running timer starts it again, so
    // several requests within 50 ms give one LayoutControls.
    minimumWidthLayoutTimer = makeTimer(50, true);
    levelLayoutTimer = makeTimer(50, true);
    ethernetButtonReleaseTimer = makeTimer(50, true);
    geometryTrackingTimer = makeTimer(20, true);
    // 5 ms single-shot; showEvent starts it on the first show only.
    firstShowTimer = makeTimer(5, true);
    emergencyBlinkTimer = makeTimer(kEmergencyBlinkMs, false);
    errorTextTimer = makeTimer(kErrorTextLifetimeMs, true);

    // Resizes of the status bar and of the list's viewport reach eventFilter, which lays the
    // panels and columns out again.
    statusPanelBar->installEventFilter(this);
    foundSensorsList->viewport()->installEventFilter(this);

    const std::pair<QObject*, const char*> names[] = {
        {portBox, "portBox"},
        {refreshPortsButton, "refreshPortsButton"},
        {protocolGroup, "protocolGroup"},
        {asciiButton, "asciiButton"},
        {modbusButton, "modbusButton"},
        {ethernetWindowButton, "ethernetWindowButton"},
        {savedReadingsWindowButton, "savedReadingsWindowButton"},
        {aboutButton, "aboutButton"},
        {tabs, "tabs"},
        {searchTab, "searchTab"},
        {parametersTab, "parametersTab"},
        {streamTab, "streamTab"},
        {latchTab, "latchTab"},
        {findSensorsButton, "findSensorsButton"},
        {searchDelayEdit, "searchDelayEdit"},
        {upperLimitEdit, "upperLimitEdit"},
        {addressBox, "addressBox"},
        {switchOnButton, "switchOnButton"},
        {switchOffButton, "switchOffButton"},
        {foundSensorsList, "foundSensorsList"},
        {statusPanelBar, "statusPanelBar"},
        {progressBar, "progressBar"},
        {emergencyPanel, "emergencyPanel"},
        {emergencyBalloon, "emergencyBalloon"},
        {minimumWidthLayoutTimer, "minimumWidthLayoutTimer"},
        {levelLayoutTimer, "levelLayoutTimer"},
        {ethernetButtonReleaseTimer, "ethernetButtonReleaseTimer"},
        {geometryTrackingTimer, "geometryTrackingTimer"},
        {firstShowTimer, "firstShowTimer"},
        {emergencyBlinkTimer, "emergencyBlinkTimer"},
        {errorTextTimer, "errorTextTimer"},
    };
    // Each entry is named after the member that holds it.
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

QWidget* MainWindow::BuildSearchTab() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);

    // Labels above their boxes keep the panel narrow, so that the
    // found-sensor list shows its columns whole at the minimum window width.
    auto* side = new QWidget(page);
    // The panel keeps its width, so any extra width goes to the found-sensor list.
    side->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    side->setMinimumWidth(180);
    auto* form = new QGridLayout(side);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(4);

    findSensorsButton = new QPushButton(QStringLiteral("&Find sensors"), side);
    findSensorsButton->setMinimumHeight(32);
    findSensorsButton->setToolTip(
        QStringLiteral("Probe every address up to the upper limit at each baud rate of the port (F5)"));
    // Works only while the button is enabled (not during a search) and the search tab is showing.
    // animateClick emits clicked as a real click would.
    auto* findShortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(findShortcut, &QShortcut::activated, this, [this] {
        if (findSensorsButton->isEnabled() && tabs->currentWidget() == searchTab) findSensorsButton->animateClick();
    });
    searchDelayEdit = new QLineEdit(side);
    // At most 9 and 3 characters; the validators also cap the numbers at their limits.
    searchDelayEdit->setMaxLength(9);
    upperLimitEdit = new QLineEdit(side);
    upperLimitEdit->setMaxLength(3);
    // Each validator is parented to its edit, so it goes with it.
    searchDelayEdit->setValidator(new TSearchOptionValidator(kSearchDelayMinMs, kSearchDelayMaxMs, searchDelayEdit));
    upperLimitEdit->setValidator(new TSearchOptionValidator(kSearchUpperMin, kSearchUpperMax, upperLimitEdit));
    addressBox = new TTextSortedComboBox(side);
    switchOnButton = new QPushButton(QStringLiteral("Turn &on the sensor"), side);
    switchOffButton = new QPushButton(QStringLiteral("Turn o&ff the sensor"), side);
    switchOnButton->setToolTip(QStringLiteral("Switch the selected sensor's measuring on"));
    switchOffButton->setToolTip(QStringLiteral("Switch the selected sensor's measuring off"));
    searchDelayEdit->setToolTip(QStringLiteral("How long each probe waits for an answer, in ms (at least 10)"));
    upperLimitEdit->setToolTip(QStringLiteral("The highest network address probed"));
    addressBox->setToolTip(QStringLiteral("The sensor the commands go to"));

    auto* delayLabel = new QLabel(QStringLiteral("Search &delay:"), side);
    delayLabel->setBuddy(searchDelayEdit);
    auto* upperLabel = new QLabel(QStringLiteral("&Upper search limit (2-255):"), side);
    upperLabel->setBuddy(upperLimitEdit);
    // Column 0 holds the edits, column 1 the "ms" unit, and column 2 stretches; wide rows span all
    // three.
    int row = 0;
    form->addWidget(findSensorsButton, row++, 0, 1, 3);
    form->addItem(new QSpacerItem(0, 10), row++, 0);
    form->addWidget(delayLabel, row++, 0, 1, 3);
    form->addWidget(searchDelayEdit, row, 0);
    form->addWidget(new QLabel(QStringLiteral("ms"), side), row++, 1);
    form->addItem(new QSpacerItem(0, 4), row++, 0);
    form->addWidget(upperLabel, row++, 0, 1, 3);
    form->addWidget(upperLimitEdit, row++, 0);
    form->addItem(new QSpacerItem(0, 10), row++, 0);
    auto* addressLabel = new QLabel(QStringLiteral("Current network &address"), side);
    addressLabel->setBuddy(addressBox);
    form->addWidget(addressLabel, row++, 0, 1, 3);
    form->addWidget(addressBox, row++, 0, 1, 3);
    form->addItem(new QSpacerItem(0, 10), row++, 0);
    form->addWidget(switchOnButton, row++, 0, 1, 3);
    form->addWidget(switchOffButton, row++, 0, 1, 3);
    form->setRowStretch(row, 1);
    form->setColumnStretch(2, 1);
    searchDelayEdit->setFixedWidth(56);
    upperLimitEdit->setFixedWidth(56);

    foundSensorsList = new QTreeWidget(page);
    auto* titles2 = new TElidingHeaderView(Qt::Horizontal, foundSensorsList);
    // At the smallest window a title such as "Lower boundary" takes two lines
    // instead of being cut.
    titles2->SetTwoLineTitles(true);
    foundSensorsList->setHeader(titles2);
    foundSensorsList->setColumnCount(6);
    foundSensorsList->setRootIsDecorated(false);
    foundSensorsList->setUniformRowHeights(true);
    foundSensorsList->setSelectionMode(QAbstractItemView::SingleSelection);
    foundSensorsList->setAllColumnsShowFocus(true);
    // No horizontal scroll bar: LayoutListColumns sizes the columns to fill the viewport exactly.
    foundSensorsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList titles;
    for (const ListColumn& c : kListColumns) titles << QString::fromLatin1(c.title);
    foundSensorsList->setHeaderLabels(titles);
    QHeaderView* header = foundSensorsList->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow until a column is clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionsMovable(false);
    for (int i = 0; i < 6; ++i) {
        foundSensorsList->headerItem()->setTextAlignment(i, kListColumns[i].alignment);
        if (kListColumns[i].width > 0) header->resizeSection(i, kListColumns[i].width);
    }

    layout->addWidget(side);
    layout->addWidget(foundSensorsList, 1);
    return page;
}

void MainWindow::ApplyStartSettings() {
    // Kept so later code can see the values the run started with.
    startSettings_ = settings_.ReadMainForm();
    const TMainFormSettings& s = startSettings_;

    // Created and restored here, before the window is shown; tracking starts from
    // geometryTrackingTimer.
    geometry_ = new TWindowGeometry(this, settings_, QString::fromLatin1(MainFormKeys::Section),
                                    QSize(kMinWidth, kMinHeight), options_.screenSize);
    geometry_->Restore();

    // The stored port is selected only when the list offers it.
    int stored = portBox->findText(QString::fromStdString(s.ComPort), Qt::MatchExactly);
    if (!s.ComPort.empty() && stored >= 0) portBox->setCurrentIndex(stored);
    // A preselected port wins over the stored one, and it is added to the list with its own path
    // as tooltip when absent.
    if (!options_.preselectPort.isEmpty()) {
        int i = portBox->findText(options_.preselectPort, Qt::MatchExactly);
        if (i < 0) {
            portBox->addItem(options_.preselectPort);
            i = portBox->count() - 1;
            portBox->setItemData(i, options_.preselectPort, Qt::ToolTipRole);
        }
        portBox->setCurrentIndex(i);
    }

    // A hand-edited file may hold anything: a delay of 0 would make every
    // probe miss its answer, a huge one a search of hours.
    searchDelayEdit->setText(SearchOptionWithin(QString::fromStdString(s.delay_of_find), kSearchDelayMinMs,
                                                kSearchDelayMaxMs, kSearchDelayDefaultMs));
    upperLimitEdit->setText(SearchOptionWithin(QString::fromStdString(s.range_of_find), kSearchUpperMin,
                                               kSearchUpperMax, kSearchUpperDefault));
    // Any stored value other than 1 means ASCII, so 2 or -10 give index 0. The context is set
    // directly because the toggle handler is not connected yet.
    SetProtocolIndex(s.Protocol_obmena == 1 ? 1 : 0);
    ctx_->ProtocolMode = s.Protocol_obmena == 1 ? 1 : 0;
}

void MainWindow::ConnectControls() {
    // Settings follow their controls from here on (the values just read are
    // not written back).
    connect(portBox, &QComboBox::currentTextChanged, this, [this] { OnPortChanged(); });
    // A port picked from the list, or typed and confirmed, is tried at once.
    connect(portBox, &QComboBox::activated, this, [this] { CheckChosenPort(); });
    connect(portBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { CheckChosenPort(); });
    connect(refreshPortsButton, &QToolButton::clicked, this, [this] { RefreshPortList(); });
    auto* group = asciiButton->group();
    // idToggled fires for the button turned off as well as the one turned on; only the checked one
    // acts, so OnProtocolChosen runs once per change.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) OnProtocolChosen();
    });
    connect(tabs, &QTabWidget::currentChanged, this, [this] { OnTabChanged(); });
    connect(searchDelayEdit, &QLineEdit::textChanged, this, [this] { OnSearchDelayEdited(); });
    connect(upperLimitEdit, &QLineEdit::textChanged, this, [this] { OnUpperLimitEdited(); });
    connect(findSensorsButton, &QPushButton::clicked, this, [this] { FindSensors(); });
    connect(switchOnButton, &QPushButton::clicked, this, [this] { OnSwitchOnClicked(); });
    connect(switchOffButton, &QPushButton::clicked, this, [this] { OnSwitchOffClicked(); });
    connect(addressBox, &QComboBox::activated, this, [this] { OnAddressChosen(); });
    connect(foundSensorsList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnListColumnClicked(column); });

    connect(minimumWidthLayoutTimer, &QTimer::timeout, this, [this] { LayoutControls(); });
    connect(levelLayoutTimer, &QTimer::timeout, this, [this] { LayoutControls(); });
    // Fires 50 ms after the Ethernet window closes: it releases the button and stops UDP
    // reception.
    connect(ethernetButtonReleaseTimer, &QTimer::timeout, this, [this] {
        ethernetWindowButton->SetDown(false);
        if (OnStopUdpReader) OnStopUdpReader();
    });
    connect(geometryTrackingTimer, &QTimer::timeout, this, [this] { geometry_->StartTracking(0); });
    // Runs once, shortly after the first show: it applies the stream tab's stored reference and
    // returns to the search tab.
    connect(firstShowTimer, &QTimer::timeout, this, [this] {
        if (streamTabContent) streamTabContent->ApplyStoredReference();
        tabs->setCurrentIndex(0);
    });
    connect(emergencyBlinkTimer, &QTimer::timeout, this, [this] { BlinkEmergencyPanel(); });
    connect(errorTextTimer, &QTimer::timeout, this, [this] {
        // Panel 2 is cleared only while it still shows the text ShowErrorText stored; anything
        // written there since stays.
        if (StatusText(2) == errorTextTimer->property("text").toString()) ShowStatusText(2, QString());
    });

    connect(emergencyPanel, &THoverPanel::clicked, this, [this] { OnEmergencyPanelClicked(); });
    connect(emergencyPanel, &THoverPanel::mouseMoved, this, [this] { OnEmergencyPanelHovered(); });
    connect(emergencyPanel, &THoverPanel::mouseLeft, this, [this] { OnEmergencyPanelLeft(); });

    connect(ethernetWindowButton, &QToolButton::toggled, this, [this](bool down) {
        // The toggle buttons show and hide their windows only once those windows are set.
        if (ethernetWindow_) ethernetWindow_->setVisible(down);
    });
    connect(savedReadingsWindowButton, &QToolButton::toggled, this, [this](bool down) {
        if (savedDataWindow_) savedDataWindow_->setVisible(down);
    });
    connect(aboutButton, &QToolButton::clicked, this, &MainWindow::ShowAbout);
}

QString MainWindow::AboutText() const {
    const QString folder = options_.settingsFolder.isEmpty() ? QStringLiteral(".") : options_.settingsFolder;
    return QStringLiteral("Quorvis %1\n\nSettings and recordings: %2\n\nQt %3, QCustomPlot %4")
        .arg(QString::fromStdString(GetFileVersion()), QDir::toNativeSeparators(folder),
             QString::fromLatin1(qVersion()), QStringLiteral(QCUSTOMPLOT_VERSION_STR));
}

void MainWindow::ShowAbout() {
    // One box at a time: an open one is found by its object name and brought forward.
    // WA_DeleteOnClose removes it after it closes, so the next click makes a new one.
    if (auto* shown = findChild<QMessageBox*>(QStringLiteral("aboutBox"))) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About Quorvis"), AboutText(),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // open() shows the box window-modal and returns at once.
    box->open();
}

// ------------------------------------------------------------- state

int MainWindow::ProtocolMode() const { return ctx_->ProtocolMode.load(); }
int MainWindow::FirmwareLevel() const { return ctx_->FirmwareLevel.load(); }

// The layout is redone 50 ms later through levelLayoutTimer, so several level changes in a row lay
// out once.
void MainWindow::SetFirmwareLevel(int level) {
    ctx_->FirmwareLevel = level;
    levelLayoutTimer->start();
}

// Null for an empty address, and also when FindByAddressText throws TConversionError for a text it
// cannot convert.
TDevice* MainWindow::SelectedDevice() const {
    QString text = addressBox->currentText();
    if (text.isEmpty()) return nullptr;
    try {
        return registry_->FindByAddressText(text.toStdString());
    } catch (const TConversionError&) {
        return nullptr;
    }
}

bool MainWindow::IsTabEnabled(QWidget* tab) const {
    // indexOf gives -1 for a widget that is not a tab, which counts as disabled.
    int i = tabs->indexOf(tab);
    return i >= 0 && tabs->isTabEnabled(i);
}

void MainWindow::SetTabEnabled(QWidget* tab, bool enabled) {
    int i = tabs->indexOf(tab);
    if (i >= 0) tabs->setTabEnabled(i, enabled);
}

// The connected port lives in the engine when there is one, and otherwise in this window.
QString MainWindow::ConnectedPort() const { return engine_ ? engine_->ConnectedPort() : connectedPort_; }

void MainWindow::SetConnectedPort(const QString& port) {
    if (engine_) engine_->SetConnectedPort(port);
    else connectedPort_ = port;
}

void MainWindow::ConnectEngine() {
    TOperationEngine* e = engine_;
    connect(e, &TOperationEngine::statusText, this, &MainWindow::ShowStatusText);
    connect(e, &TOperationEngine::operatorMessage, this, &MainWindow::ShowOperatorMessage);
    connect(e, &TOperationEngine::portProblem, this, &MainWindow::OnPortProblem);
    connect(e, &TOperationEngine::responseTimeoutExceeded, this,
            [this] { ShowOperatorMessage(QString::fromLatin1(kResponseTimeoutText)); });
    connect(e, &TOperationEngine::resetFormElements, this, &MainWindow::ResetControls);
    connect(e, &TOperationEngine::checkEmergency, this, [this] { CheckEmergency(); });
    connect(e, &TOperationEngine::workControlsEnabled, this, &MainWindow::EnableWorkControls);
    connect(e, &TOperationEngine::defaultsSet, this, &MainWindow::EnableWorkControls);
    connect(e, &TOperationEngine::operationStarted, this, &MainWindow::OnOperationStarted);
    connect(e, &TOperationEngine::operationFinished, this, [this](int code, bool) { OnOperationFinished(code); });
    connect(e, &TOperationEngine::selectedAddressRestored, this,
            [this](const QString& old) { addressBox->ReplaceCurrentItemText(old); });
    // The engine always works on the sensor named by the address list.
    connect(addressBox, &QComboBox::currentTextChanged, e, &TOperationEngine::SetSelectedAddressText);
    // Pushes the current address once, because currentTextChanged only reports later changes.
    e->SetSelectedAddressText(addressBox->currentText());
    // A handler set from outside is kept.
    if (!OnDisconnectPort) OnDisconnectPort = [e] { e->ClosePort(); };
    ConnectSearch();
}

void MainWindow::ConnectSearch() {
    // The engine owns the search: its workers may still be winding down when
    // the window has gone, and the engine joins them before its children go.
    search_ = new TBusSearch(*engine_, engine_);
    connect(search_, &TBusSearch::searchStarted, this, &MainWindow::OnSearchStarted);
    connect(search_, &TBusSearch::searchProgress, this, &MainWindow::ShowProgress);
    connect(search_, &TBusSearch::sensorsFound, this, &MainWindow::OnSensorsFound);
    connect(search_, &TBusSearch::searchFinished, this, &MainWindow::OnSearchFinished);
}

void MainWindow::BuildStreamTab() {
    if (engine_) {
        // Owned by the engine: its start worker may still be winding down when the window has gone.
        streamSession_ = new TStreamSession(*engine_, engine_);
        // The QPointer turns the handler into a no-op when the engine has already deleted the
        // session.
        if (!OnCloseExportFile) OnCloseExportFile = [s = QPointer<TStreamSession>(streamSession_)] {
            if (s) s->CloseExport();
        };
    }
    TStreamTabHost host;
    // While streaming, the search and parameters tabs and the address box are locked. Unlocking
    // also enables the latch tab and re-evaluates the protocol group from the firmware level.
    host.lockControls = [this](bool locked) {
        SetTabEnabled(searchTab, !locked);
        SetTabEnabled(parametersTab, !locked);
        if (!locked) SetTabEnabled(latchTab, true);
        addressBox->setEnabled(!locked);
        if (locked) protocolGroup->setEnabled(false);
        else UpdateProtocolGroup();
    };
    host.presentMessage = [this](const QString& text) { ShowOperatorMessage(text); };
    host.showStatus = [this](int panel, const QString& text) { ShowStatusText(panel, text); };
    host.dataFolder = QString::fromStdString(platform::DataFolder(
        (options_.settingsFolder.isEmpty() ? QStringLiteral(".") : options_.settingsFolder).toStdString()));
    // The decimal separator is read once, when the tab is built.
    host.decimalSeparator = ctx_->DecimalSeparator.load();
    streamTabContent = new TStreamTab(host, streamSession_, &settings_, streamTab);
    streamTabContent->setObjectName(QStringLiteral("streamTabContent"));
    auto* page = new QVBoxLayout(streamTab);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(streamTabContent);
}

void MainWindow::BuildParametersTab() {
    if (engine_) {
        // Owned by the engine: its workers may still be winding down when the window has gone.
        paramEngine_ = new TParameterEngine(*engine_, engine_);
        // Each set of found sensors resets the read flags for that many sensors. This needs
        // search_, which exists only after ConnectEngine.
        if (search_)
            connect(search_, &TBusSearch::sensorsFound, paramEngine_,
                    [pe = paramEngine_](const QStringList& found) { pe->ResetParamsReadFlags(int(found.size())); });
    }
    TParamTabHost host;
    host.pageControl = tabs;
    host.page = parametersTab;
    host.addressBox = addressBox;
    host.protocolGroup = protocolGroup;
    host.levelApplied = [this] { levelLayoutTimer->start(); };
    parametersTabContent = new TParametersTab(host, paramEngine_, parametersTab);
    auto* page = new QVBoxLayout(parametersTab);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(parametersTabContent);
    // Installs the event filter for the group and recomputes the minimum width.
    SetEthernetGroup(parametersTabContent->EthernetGroup());
    keptParametersWindow = new KeptParametersWindow(parametersTabContent, options_.settingsFolder, this);
    parametersTabContent->setObjectName(QStringLiteral("parametersTabContent"));
    keptParametersWindow->setObjectName(QStringLiteral("keptParametersWindow"));
    if (options_.presentMessage) {
        parametersTabContent->presentError = options_.presentMessage;
        keptParametersWindow->presentMessage = options_.presentMessage;
    }
}

void MainWindow::BuildLatchTab() {
    // Owned by the engine: its operation may still be winding down when the window has gone.
    if (engine_) latchEngine_ = new TLatchEngine(*engine_, engine_);
    latchTabContent = new TLatchingTab(latchEngine_, this, latchTab);
    latchTabContent->setObjectName(QStringLiteral("latchTabContent"));
    auto* page = new QVBoxLayout(latchTab);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(latchTabContent);
    if (options_.presentMessage) latchTabContent->presentError = options_.presentMessage;
}

void MainWindow::SetProtocolIndex(int index) {
    (index == 1 ? modbusButton : asciiButton)->setChecked(true);
}

// ------------------------------------------------------------- port list

void MainWindow::FillPortList() {
    QList<TPortEntry> ports = options_.listPorts();
    // Clearing and adding emit currentTextChanged, which writes the ComPort setting once
    // connected; RefreshPortList blocks signals for that reason.
    portBox->clear();
    for (const TPortEntry& p : ports) {
        portBox->addItem(p.path);
        const int i = portBox->count() - 1;
        QString tip = p.description.isEmpty() ? p.path : p.description;
        if (!p.problem.isEmpty()) {
            // Offered, so a port freed later can still be chosen, but marked.
            tip += QLatin1Char('\n') + p.problem;
            portBox->setItemData(i, QColor(Qt::gray), Qt::ForegroundRole);
        }
        portBox->setItemData(i, tip, Qt::ToolTipRole);
    }
    // The first port becomes current; an empty list leaves the box empty.
    if (portBox->count() > 0) portBox->setCurrentIndex(0);
}

// Lists the ports again, keeping the port shown (without writing it as a setting).
void MainWindow::RefreshPortList() {
    QString current = portBox->currentText();
    // With signals blocked, OnPortChanged does not run, so neither the setting nor the tabs
    // change. The earlier block state is restored afterwards.
    bool blocked = portBox->blockSignals(true);
    FillPortList();
    int i = portBox->findText(current, Qt::MatchExactly);
    if (i >= 0) portBox->setCurrentIndex(i);
    else portBox->setEditText(current);
    portBox->blockSignals(blocked);
}

void MainWindow::CheckChosenPort() {
    const QString port = portBox->currentText().trimmed();
    QString problem;
    // The port this program has open is fine as it is.
    const bool ours = engine_ && engine_->PortConnected() && engine_->PortPath() == port;
    // An empty port is not checked and counts as having no problem.
    if (!port.isEmpty() && !ours) problem = options_.checkPort(port);
    if (problem.isEmpty()) {
        portBox->setToolTip(QStringLiteral("Serial port: pick one or type a device path"));
        // Panel 1 is cleared only while it still shows this check's own text.
        if (!portCheckText_.isEmpty() && StatusText(1) == portCheckText_) ShowStatusText(1, QString());
        portCheckText_.clear();
        return;
    }
    // For "busy\rclose X", the panel shows "busy close X" on one line, while the tooltip shows two
    // lines. replace changes problem in place.
    QString oneLine = problem;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    portBox->setToolTip(problem.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    portCheckText_ = oneLine;
    ShowStatusText(1, oneLine);
}

void MainWindow::OnPortChanged() {
    const QString name = portBox->currentText();
    // Written on every change of the shown text, including each typed character.
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::ComPort, name.toStdString());
    const QString connected = ConnectedPort();
    // The work tabs open only when the shown port is the connected one. Switching away disables
    // them and clears the addresses; switching back refills the addresses from the registry.
    const bool back = !connected.isEmpty() && name == connected;
    SetTabEnabled(parametersTab, back);
    SetTabEnabled(latchTab, back);
    // The stream runs only over the ASCII protocol.
    SetTabEnabled(streamTab, back && ProtocolMode() == 0);
    addressBox->setEnabled(back);
    if (back) {
        QStringList addresses;
        for (int i = 0; i < registry_->DeviceCount(); ++i)
            if (TDevice* d = registry_->At(i)) addresses << QString::number(d->AddressByte());
        addressBox->SetItemsSorted(addresses);
        if (addressBox->count() > 0) addressBox->setCurrentIndex(0);
    } else {
        addressBox->ClearAll();
    }
}

// ------------------------------------------------------------- protocol

void MainWindow::OnProtocolChosen() {
    const int index = modbusButton->isChecked() ? 1 : 0;
    ctx_->ProtocolMode = index;
    // The stream tab follows the protocol, but stays locked while the other
    // work tabs are (no sensor found on this port yet).
    SetTabEnabled(streamTab, index == 0 && IsTabEnabled(latchTab));
    settings_.Ini().WriteInteger(MainFormKeys::Section, MainFormKeys::ProtocolObmena, index);
}

void MainWindow::UpdateProtocolGroup() {
    const int level = FirmwareLevel();
    // On the search tab the group is always enabled. On other tabs it stays enabled only for
    // firmware level 4 or 6 and above; at level 5 the parameters tab forces ASCII and locks the
    // group.
    if (tabs->currentWidget() != searchTab && level != 4 && level < 6) {
        // Checking ASCII runs OnProtocolChosen, which sets the context and writes the setting.
        SetProtocolIndex(0);
        protocolGroup->setEnabled(false);
    } else {
        protocolGroup->setEnabled(true);
    }
}

// ------------------------------------------------------------- tabs

void MainWindow::OnTabChanged() {
    QWidget* tab = tabs->currentWidget();
    if (keptParametersWindow) keptParametersWindow->PageChanged(tab == parametersTab);
    if (ethernetGroup_) ethernetGroup_->setVisible(tab == parametersTab && FirmwareLevel() > 4);
    // The port can be changed only on the search tab.
    portBox->setEnabled(tab == searchTab);
    // Levels above 2 read the result type again on entering the latch or stream tab, starting from
    // an empty receive buffer.
    if (FirmwareLevel() > 2 && (tab == latchTab || tab == streamTab)) {
        ctx_->ClearRxBuffer();
        if (engine_) engine_->Launch(opReadResultType);
        emit predRezReadRequested();
    }
    UpdateProtocolGroup();
    UpdateMinimumSize();
}

void MainWindow::ResetControls() {
    tabs->setEnabled(true);
    SetTabEnabled(searchTab, true);
    SetTabEnabled(latchTab, true);
    SetTabEnabled(parametersTab, true);
    SetTabEnabled(streamTab, ProtocolMode() == 0);
    addressBox->setEnabled(true);
    UpdateProtocolGroup();
    portBox->setEnabled(tabs->currentWidget() == searchTab);
    // Panels 0 to 2 are cleared; panel 3 keeps its text.
    for (int panel = 0; panel < 3; ++panel) statusPanelBar->SetPanelText(panel, QString());
}

// ------------------------------------------------------------- search tab

void MainWindow::OnSearchDelayEdited() {
    // The raw text is written, even when it is out of range; ApplyStartSettings brings it within
    // limits at the next start.
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::DelayOfFind,
                                searchDelayEdit->text().toStdString());
}

void MainWindow::OnUpperLimitEdited() {
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::RangeOfFind,
                                upperLimitEdit->text().toStdString());
}

void MainWindow::FindSensors() {
    emergencyPanel->hide();
    emergencyBlinkTimer->stop();
    const QString port = portBox->currentText().trimmed();
    // The port searched is the one to offer next time, even when it was
    // never picked from the list (a preselected or typed path).
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::ComPort, port.toStdString());
    // Clamping changes the text, and textChanged writes the clamped value, so the signal, the
    // search and the file all get in-range numbers.
    ClampToValidator(searchDelayEdit);
    ClampToValidator(upperLimitEdit);
    // The signal goes out in every case; the search itself runs only with an engine.
    emit searchRequested(port, searchDelayEdit->text(), upperLimitEdit->text());
    if (search_) search_->StartSearch(port, searchDelayEdit->text(), upperLimitEdit->text());
}

void MainWindow::OnSearchStarted() {
    // Clears the previous run's port problem, sensor states and list, and locks every control the
    // search depends on.
    searchPortProblem_.clear();
    sensorStates_.clear();
    emergencyPanel->hide();
    emergencyBalloon->HideHint();
    emergencyBlinkTimer->stop();
    findSensorsButton->setEnabled(false);
    SetTabEnabled(streamTab, false);
    SetTabEnabled(latchTab, false);
    SetTabEnabled(parametersTab, false);
    addressBox->setEnabled(false);
    portBox->setEnabled(false);
    refreshPortsButton->setEnabled(false);
    protocolGroup->setEnabled(false);
    progressBar->Reset();
    SetProgressVisible(true);
    addressBox->ClearAll();
    foundSensorsList->clear();
}

void MainWindow::OnSensorsFound(const QStringList& decimalAddresses) {
    addressBox->SetItemsSorted(decimalAddresses);
    if (addressBox->count() > 0) addressBox->setCurrentIndex(0);
    // The parameters tab warns: the parameters on show are not those of the found sensors.
    if (engine_) engine_->ShowParametersHint(true);
}

void MainWindow::OnSearchFinished(int outcome) {
    const auto result = static_cast<TSearchOutcome>(outcome);
    findSensorsButton->setEnabled(true);
    progressBar->Reset();
    SetProgressVisible(false);
    // The address box is enabled even when nothing was found; it is then empty.
    addressBox->setEnabled(true);
    portBox->setEnabled(true);
    refreshPortsButton->setEnabled(true);
    // A failed identification still opens the work tabs, but only Found fills the list and keeps
    // the addresses.
    if (result == TSearchOutcome::Found || IdentificationFailed(result)) {
        SetTabEnabled(parametersTab, true);
        SetTabEnabled(latchTab, true);
        SetTabEnabled(streamTab, ProtocolMode() == 0);  // no stream over Modbus
    }
    if (result == TSearchOutcome::Found) {
        ShowFoundSensors();
    } else {
        addressBox->ClearAll();
    }
    UpdateProtocolGroup();
    if (!searchPortProblem_.isEmpty()) {
        // The port did not open for (part of) the search: say why, whatever
        // the outcome, so "not found" or a failed identification is not blamed
        // on the sensors.
        const QString problem = searchPortProblem_;
        searchPortProblem_.clear();
        // Sensors that were found keep "Search completed" in panel 1.
        const QString firstLine = problem.section(QLatin1Char('\r'), 0, 0);
        if (result != TSearchOutcome::Found) ShowStatusText(1, firstLine);
        else ShowErrorText(firstLine);
        ShowOperatorMessage(problem);
    }
}

void MainWindow::OnPortProblem(const QString& text) {
    // A search goes on meanwhile (it must not wait for a message box); the
    // operator gets the whole text, with the fix, once it is over, as its
    // outcome.
    if (search_ && search_->Running()) {
        // Only the first problem of a search is kept; later ones are dropped.
        if (searchPortProblem_.isEmpty()) searchPortProblem_ = text;
        return;
    }
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    ShowErrorText(oneLine);
}

void MainWindow::OnSwitchOnClicked() {
    if (engine_) engine_->SwitchSensorOn();
    emit switchOnRequested();
}

void MainWindow::OnSwitchOffClicked() {
    if (engine_) engine_->SwitchSensorOff();
    emit switchOffRequested();
}

void MainWindow::OnAddressChosen() {
    // An index of -1 means nothing is selected.
    if (addressBox->currentIndex() < 0) return;
    // Panel 0 shows the state of the sensor selected now (empty when not
    // known); an outcome in panel 1 belonged to the previous one.
    statusPanelBar->SetPanelText(0, sensorStates_.value(addressBox->currentText()));
    // Panel 1 keeps the text of a running operation and is cleared in every other case.
    if (StatusText(1) != runningText_ || runningText_.isEmpty()) ShowStatusText(1, QString());
    if (engine_) {
        engine_->SetSelectedAddressText(addressBox->currentText());
        // The port speed and model setup follow the newly selected device.
        if (TDevice* d = SelectedDevice()) {
            engine_->SetPortSpeed(d->ComPortSpeed);
            engine_->ModelSetup(d->AddressByte());
        }
    }
    emit selectedSensorChanged(addressBox->currentText());
    CheckEmergency();
    QWidget* tab = tabs->currentWidget();
    // Same as OnTabChanged: from level 3, the result type is read again on the latch or stream
    // tab.
    if (FirmwareLevel() >= 3 && (tab == latchTab || tab == streamTab)) {
        ctx_->ClearRxBuffer();
        if (engine_) engine_->Launch(opReadResultType);
        emit predRezReadRequested();
    }
    UpdateProtocolGroup();
}

void MainWindow::ShowFoundSensors() {
    // Registry order with no sort arrow, as found.
    foundSensorsList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    std::vector<int> order;
    for (int i = 0; i < registry_->DeviceCount(); ++i) order.push_back(i);
    FillList(order);
}

void MainWindow::OnListColumnClicked(int column) {
    TDeviceList devices;
    for (int i = 0; i < registry_->DeviceCount(); ++i) devices.push_back(registry_->At(i));
    std::vector<int> order;
    // ColumnClick decides the order and whether to refill the list; sort_ keeps the column and
    // direction between clicks. The signal is emitted either way.
    if (ColumnClick(*sort_, devices, column, order)) {
        FillList(order);
        ShowSortArrow();
    }
    emit columnClicked(column);
}

void MainWindow::FillList(const std::vector<int>& order) {
    const char separator = SystemDecimalSeparator();
    foundSensorsList->clear();
    for (int index : order) {
        const TDevice* d = registry_->At(index);
        // Entries the registry gives as null get no row.
        if (!d) continue;
        auto* row = new QTreeWidgetItem(foundSensorsList);
        for (int c = 0; c < 6; ++c) {
            row->setText(c, QString::fromStdString(FoundListCellText(*d, c, separator)));
            row->setTextAlignment(c, kListColumns[c].alignment);
        }
    }
}

// ------------------------------------------------------------- emergency

void MainWindow::CheckEmergency() { CheckEmergency(SelectedDevice()); }

void MainWindow::CheckEmergency(const TDevice* device) {
    if (device && device->Emergency) {
        emergencyPanel->setText(QStringLiteral("The sensor #") +
                                QString::number(device->AddressByte()) +
                                QStringLiteral(" is operating in emergency mode!"));
        // Starting with blinkYellow_ false makes the first tick turn yellow.
        blinkYellow_ = false;
        // The panel is laid out before it is shown because its width depends on the new text.
        LayoutControls();
        emergencyPanel->show();
        emergencyPanel->raise();
        emergencyBlinkTimer->start();
    } else {
        emergencyPanel->hide();
        emergencyBalloon->HideHint();
        emergencyBlinkTimer->stop();
    }
}

void MainWindow::BlinkEmergencyPanel() {
    blinkYellow_ = !blinkYellow_;
    QPalette pal = emergencyPanel->palette();
    pal.setColor(QPalette::Window, blinkYellow_ ? kEmergencyYellow : palette().color(QPalette::Button));
    emergencyPanel->setPalette(pal);
}

void MainWindow::OnEmergencyPanelClicked() {
    // The balloon points at the panel's top centre.
    emergencyBalloon->ShowAt(emergencyPanel, QPoint(emergencyPanel->width() / 2, 2));
}

void MainWindow::OnEmergencyPanelHovered() {
    QFont f = emergencyPanel->font();
    f.setBold(true);
    f.setUnderline(true);
    emergencyPanel->setFont(f);
}

void MainWindow::OnEmergencyPanelLeft() {
    QFont f = emergencyPanel->font();
    f.setBold(true);
    f.setUnderline(false);
    emergencyPanel->setFont(f);
    // Leaving the panel also hides the balloon a click opened.
    emergencyBalloon->HideHint();
}

// ------------------------------------------------------------- status, progress, messages

void MainWindow::ShowStatusText(int panel, const QString& text) {
    statusPanelBar->SetPanelText(panel, text);
    // The on/off state belongs to the sensor it was read from: the selected one.
    if (panel == 0 && addressBox && !addressBox->currentText().isEmpty())
        sensorStates_.insert(addressBox->currentText(), text);
    // Only the engine's port-lost text is also shown as a timed error and kept as the port box's
    // tooltip.
    if (panel == 2 && engine_ && !text.isEmpty() && text == engine_->PortLostText()) {
        // The message box named the port; the box keeps the cause after the
        // error text has gone.
        portBox->setToolTip(text);
        ShowErrorText(text);
    }
}

void MainWindow::ShowErrorText(const QString& text) {
    statusPanelBar->SetPanelText(2, text);
    errorTextTimer->setProperty("text", text);
    // Restarting the timer gives each new error its full 5 seconds.
    errorTextTimer->start();
}

void MainWindow::ShowSortArrow() {
    // sort_ holds the column and direction that ColumnClick last applied.
    foundSensorsList->header()->setSortIndicator(sort_->SortColumn,
                                                  sort_->SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ------------------------------------------------------------- operations

void MainWindow::OnOperationStarted(int code) {
    SetCommandsEnabled(false);
    // A code without text leaves panel 1 and runningText_ as they were.
    if (const char* text = RunningOperationText(code)) {
        runningText_ = QString::fromLatin1(text);
        ShowStatusText(1, runningText_);
    }
}

void MainWindow::OnOperationFinished(int) {
    if (engine_ && engine_->IsOperationRunning()) return;  // the search chain goes on
    SetCommandsEnabled(true);
    // An operation with no outcome text of its own leaves no "running" text behind.
    if (!runningText_.isEmpty() && StatusText(1) == runningText_) ShowStatusText(1, QString());
    runningText_.clear();
}

void MainWindow::SetCommandsEnabled(bool enabled) {
    // The search re-enables its button itself when it is over.
    if (!enabled || !(search_ && search_->Running())) findSensorsButton->setEnabled(enabled);
    switchOnButton->setEnabled(enabled);
    switchOffButton->setEnabled(enabled);
    if (parametersTabContent) parametersTabContent->SetCommandsEnabled(enabled);
    if (latchTabContent) latchTabContent->SetCommandsEnabled(enabled);
}

QString MainWindow::StatusText(int panel) const { return statusPanelBar->PanelText(panel); }

void MainWindow::ShowProgress(int position, int maximum, const QString& caption) {
    progressBar->SetMax(maximum);
    progressBar->SetPosition(position);
    progressBar->SetCaption(caption);
}

void MainWindow::SetProgressVisible(bool visible) {
    if (visible) {
        // Laid out first, so the bar covers panel 3 at the current size.
        LayoutControls();
        progressBar->show();
        progressBar->raise();
    } else {
        progressBar->hide();
    }
}

void MainWindow::EnableWorkControls() {
    tabs->setEnabled(true);
    addressBox->setEnabled(true);
    UpdateProtocolGroup();
}

void MainWindow::ShowOperatorMessage(const QString& text) {
    ::ShowOperatorMessage(this, text, options_.presentMessage);
}

// ------------------------------------------------------------- other windows

void MainWindow::WatchWindow(QWidget* window) {
    // The window's Close event then reaches eventFilter, which releases its button.
    if (window) window->installEventFilter(this);
}

void MainWindow::SetEthernetWindow(QWidget* window) {
    ethernetWindow_ = window;
    WatchWindow(window);
}

void MainWindow::SetSavedDataWindow(QWidget* window) {
    savedDataWindow_ = window;
    WatchWindow(window);
}

void MainWindow::SetEthernetGroup(QWidget* group) {
    ethernetGroup_ = group;
    if (group) group->installEventFilter(this);
    UpdateMinimumSize();
}

void MainWindow::AddGeometry(TWindowGeometry* geometry) {
    // Each geometry added here is saved in closeEvent.
    if (geometry) otherGeometries_.push_back(geometry);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == statusPanelBar && type == QEvent::Resize) {
        LayoutControls();
    } else if (foundSensorsList && watched == foundSensorsList->viewport() && type == QEvent::Resize) {
        LayoutListColumns();
    } else if (watched == ethernetWindow_ && type == QEvent::Close) {
        ethernetButtonReleaseTimer->start();
    } else if (watched == savedDataWindow_ && type == QEvent::Close) {
        savedReadingsWindowButton->SetDown(false);
    } else if (watched == ethernetGroup_ && (type == QEvent::Show || type == QEvent::Hide)) {
        UpdateMinimumSize();
    }
    // The event is always passed on, so the watched objects still receive it.
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------- layout

void MainWindow::UpdateMinimumSize() {
    // With a 200-pixel group visible, the minimum becomes 1000x610. A 900-pixel-wide window has
    // its width remembered, and when the group goes it returns to 900 if it is still no wider than
    // 1000. isVisibleTo also counts the group while this window is hidden.
    int extra = (ethernetGroup_ && ethernetGroup_->isVisibleTo(this)) ? ethernetGroup_->width() : 0;
    QSize wanted(kMinWidth + extra, kMinHeight);
    if (minimumSize() != wanted) {
        if (extra > 0 && width() < wanted.width() && widthBeforeWidening_ == 0) widthBeforeWidening_ = width();
        setMinimumSize(wanted);
        if (extra > 0) {
            minimumWidthLayoutTimer->start();
        } else if (widthBeforeWidening_ > 0) {
            // The window was widened only for the Ethernet group: it goes
            // back to its width when the group goes (unless the operator
            // made it wider meanwhile).
            if (width() <= kMinWidth + (ethernetGroup_ ? ethernetGroup_->width() : 0))
                resize(widthBeforeWidening_, height());
            widthBeforeWidening_ = 0;
        }
    }
}

void MainWindow::LayoutControls() {
    if (!statusPanelBar) return;
    const int cw = centralWidget() ? centralWidget()->width() : width();
    const int p0 = statusPanelBar->PanelWidth(0), p1 = statusPanelBar->PanelWidth(1);
    // Panel 2 takes what panels 0 and 1 and 210 pixels leave: a 1000-pixel bar with 150 and 250
    // gives 390.
    statusPanelBar->SetPanelWidth(2, std::max(0, cw - p0 - p1 - 210));
    const int p2 = statusPanelBar->PanelWidth(2);
    const int h = statusPanelBar->height();
    const int barLeft = p0 + p1 + p2;
    progressBar->setGeometry(barLeft + 1, 1, std::max(0, statusPanelBar->width() - barLeft - 2),
                               std::max(0, h - 2));
    // Over panel 2, and over panel 3 as far as its text needs where panel 2
    // is too narrow for it (the smallest window).
    const int wanted = emergencyPanel->fontMetrics().horizontalAdvance(emergencyPanel->text()) + 16;
    // At least panel 2's width, and wider only as far as its text needs and the bar allows.
    const int emergencyWidth = std::max(p2, std::min(wanted, statusPanelBar->width() - (p0 + p1)));
    emergencyPanel->setGeometry(p0 + p1, 2, emergencyWidth, std::max(0, h - 4));
    LayoutListColumns();
}

void MainWindow::LayoutListColumns() {
    // For a 600-pixel viewport, the five shares round up to 110, 93, 114, 90 and 90, which is 497,
    // so column 5 gets 103. The max keeps column 5 from going negative.
    const int c = foundSensorsList->viewport()->width();
    int used = 0;
    QHeaderView* header = foundSensorsList->header();
    for (int i = 0; i < 5; ++i) {
        int w = int(std::ceil(c * kListColumnShare[i]));
        header->resizeSection(i, w);
        used += w;
    }
    header->resizeSection(5, std::max(0, c - used));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutControls();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show starts the timer.
    if (!firstShown_) {
        firstShown_ = true;
        firstShowTimer->start();
    }
}

// ------------------------------------------------------------- closing

void MainWindow::closeEvent(QCloseEvent* event) {
    // closed_ makes a second close skip the cleanup. The port is closed first, then the geometries
    // are saved, then UDP reception and the export file are stopped. The event is always accepted.
    if (!closed_) {
        closed_ = true;
        if (OnDisconnectPort) OnDisconnectPort();
        geometry_->Save();
        for (TWindowGeometry* g : otherGeometries_) g->Save();
        if (OnStopUdpReader) OnStopUdpReader();
        if (OnCloseExportFile) OnCloseExportFile();
        // The program ends with this window: the other windows go with it.
        if (ethernetWindow_) ethernetWindow_->hide();
        if (savedDataWindow_) savedDataWindow_->hide();
        if (keptParametersWindow) keptParametersWindow->hide();
        emergencyBalloon->HideHint();
        emergencyBlinkTimer->stop();
    }
    event->accept();
}
