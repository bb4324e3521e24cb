#include "shell/ui/MainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "operations/PortDiscovery.h"
#include "operations/OperationEngine.h"
#include "text/TextConversions.h"
#include "parameters/engine/ParameterEngine.h"
#include "parameters/ui/KeptParametersWindow.h"
#include "parameters/ui/ParametersTab.h"
#include "search/BusSearch.h"
#include "search/FoundSensorSort.h"
#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "protocol/ProtocolContext.h"
#include "shell/ui/WindowGeometry.h"
#include "widgets/BalloonHint.h"
#include "widgets/CaptionProgressBar.h"
#include "widgets/ElidingHeaderView.h"
#include "widgets/HoverPanel.h"
#include "widgets/StatusPanelBar.h"
#include "widgets/TextSortedComboBox.h"
#include "widgets/ToggleSpeedButton.h"

namespace {

constexpr int kMinWidth = 800;
constexpr int kMinHeight = 610;
constexpr int kEmergencyBlinkMs = 400;
const QColor kEmergencyYellow(0xFF, 0xFF, 0x00);

// Share of the list's client width taken by columns 0 to 4; column 5 gets the rest.
constexpr double kListColumnShare[5] = {0.183, 0.154, 0.189, 0.15, 0.15};

struct ListColumn {
    const char* title;
    Qt::Alignment alignment;
    int width;  // 0: the list's default
};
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

QList<TPortEntry> SystemSerialPorts() {
    QList<TPortEntry> ports;
    for (const TSerialPortEntry& e : FindCom()) ports.push_back({e.path, e.ToolTip()});
    return ports;
}

// ------------------------------------------------------------- creation

MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      engine_(options.engine),
      sort_(std::make_unique<TSortState>()),
      options_(options),
      settings_(options.settingsFolder.toStdString()) {
    if (engine_) {
        ctx_ = &engine_->Context();
        registry_ = &engine_->Registry();
    } else {
        ownCtx_ = std::make_unique<TProtocolContext>();
        ownRegistry_ = std::make_unique<TDeviceRegistry>(*ownCtx_);
        ctx_ = ownCtx_.get();
        registry_ = ownRegistry_.get();
    }
    if (!options_.listPorts) options_.listPorts = SystemSerialPorts;

    // 1. Caption with the program's version.
    setWindowTitle(QStringLiteral("Quorvis ") + QString::fromStdString(GetFileVersion()));
    BuildControls();
    // 2. Where the stream export goes.
    QString folder = options_.settingsFolder.isEmpty() ? QStringLiteral(".") : options_.settingsFolder;
    StatusBar1->setToolTip(QStringLiteral("The path to the \"Thread.txt\" file: ") + folder);
    // 4. The request cycle starts idle.
    ctx_->ReadyToSend = true;
    // 5. The serial ports present.
    FindCom();
    // 6. The work tabs wait for a search that finds sensors.
    SetTabEnabled(TabSheet5, false);
    SetTabEnabled(TabSheet2, false);
    SetTabEnabled(TabSheet3, false);
    // 8. The emergency balloon.
    BalloonHint1->SetText(EmergencyHintText());
    // 9. Settings.
    ApplyStartSettings();
    ConnectControls();
    if (engine_) ConnectEngine();
    BuildParametersTab();
    // Geometry tracking starts once the window has settled.
    Timer7->start();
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

void MainWindow::BuildControls() {
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(3, 3, 3, 0);
    root->setSpacing(3);

    // Top strip: port, protocol, window buttons.
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* portLabel = new QLabel(QStringLiteral("Port"), central);
    ComboBox2 = new QComboBox(central);
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setMinimumContentsLength(16);
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox2->setToolTip(QStringLiteral("Serial port: pick one or type a device path"));
    portLabel->setBuddy(ComboBox2);
    ButtonRefreshPorts = new QToolButton(central);
    ButtonRefreshPorts->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ButtonRefreshPorts->setToolTip(QStringLiteral("Refresh the port list"));
    ButtonRefreshPorts->setAutoRaise(true);

    RadioGroup_protocol_obm = new QGroupBox(QStringLiteral(" Data exchange protocol "), central);
    auto* radios = new QHBoxLayout(RadioGroup_protocol_obm);
    radios->setContentsMargins(8, 2, 8, 2);
    RadioButton_ascii = new QRadioButton(QStringLiteral("Standart (ASCII)"), RadioGroup_protocol_obm);
    RadioButton_modbus = new QRadioButton(QStringLiteral("Modbus RTU"), RadioGroup_protocol_obm);
    auto* group = new QButtonGroup(RadioGroup_protocol_obm);
    group->addButton(RadioButton_ascii, 0);
    group->addButton(RadioButton_modbus, 1);
    radios->addWidget(RadioButton_ascii);
    radios->addWidget(RadioButton_modbus);
    RadioButton_ascii->setChecked(true);

    SpeedButton_EthernetWindow =
        new TToggleSpeedButton(QStringLiteral("Ethernet"), QStringLiteral("Ethernet data"), central);
    SpeedButton_EthernetWindow->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    SpeedButton_SavedData = new TToggleSpeedButton(
        QStringLiteral("Saved readings"), QStringLiteral("Working with saved readings"), central);
    SpeedButton_SavedData->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    for (TToggleSpeedButton* b : {SpeedButton_EthernetWindow, SpeedButton_SavedData})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    top->addWidget(portLabel);
    top->addWidget(ComboBox2);
    top->addWidget(ButtonRefreshPorts);
    top->addSpacing(12);
    top->addWidget(RadioGroup_protocol_obm);
    top->addStretch(1);
    top->addWidget(SpeedButton_EthernetWindow);
    top->addWidget(SpeedButton_SavedData);
    root->addLayout(top);

    // Tabs.
    PageControl1 = new QTabWidget(central);
    TabSheet1 = BuildSearchTab();
    TabSheet5 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("   Sensor search   "));
    PageControl1->addTab(TabSheet5, QStringLiteral("   Sensor parameters   "));
    PageControl1->addTab(TabSheet2, QStringLiteral("   Results stream via COM port"));
    PageControl1->addTab(TabSheet3, QStringLiteral("   Latching result   "));
    root->addWidget(PageControl1, 1);

    // Status bar with the progress bar over panel 3 and the emergency
    // indicator over panel 2.
    StatusBar1 = new TStatusPanelBar({150, 250, 170, 150}, central);
    root->addWidget(StatusBar1);
    QProgressBar1 = new TCaptionProgressBar(StatusBar1);
    QProgressBar1->hide();
    PanelEmergency = new THoverPanel(StatusBar1);
    PanelEmergency->setText(QStringLiteral("The sensor is operating in emergency mode!"));
    PanelEmergency->setAlignment(Qt::AlignCenter);
    PanelEmergency->setAutoFillBackground(true);
    PanelEmergency->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    PanelEmergency->setCursor(Qt::PointingHandCursor);
    {
        QFont f = PanelEmergency->font();
        f.setBold(true);
        PanelEmergency->setFont(f);
        QPalette pal = PanelEmergency->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        PanelEmergency->setPalette(pal);
    }
    PanelEmergency->hide();
    BalloonHint1 = new TBalloonHint(this);

    setCentralWidget(central);
    setMinimumSize(kMinWidth, kMinHeight);

    auto makeTimer = [this](int ms, bool single) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        t->setSingleShot(single);
        return t;
    };
    Timer4 = makeTimer(50, true);
    Timer5 = makeTimer(50, true);
    Timer6 = makeTimer(50, true);
    Timer7 = makeTimer(20, true);
    Timer9 = makeTimer(5, true);
    Timer11 = makeTimer(kEmergencyBlinkMs, false);

    StatusBar1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
}

QWidget* MainWindow::BuildSearchTab() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);

    // Labels above their boxes keep the panel narrow, so that the
    // found-sensor list shows its columns whole at the minimum window width.
    auto* side = new QWidget(page);
    side->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    side->setMinimumWidth(180);
    auto* form = new QGridLayout(side);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(4);

    Button5 = new QPushButton(QStringLiteral("Find sensors"), side);
    Button5->setMinimumHeight(32);
    Edit1 = new QLineEdit(side);
    Edit1->setMaxLength(9);
    Edit2 = new QLineEdit(side);
    Edit2->setMaxLength(3);
    ComboBox1 = new TTextSortedComboBox(side);
    Button3 = new QPushButton(QStringLiteral("Turn on the sensor"), side);
    Button2 = new QPushButton(QStringLiteral("Turn off the sensor"), side);

    auto* delayLabel = new QLabel(QStringLiteral("Search delay:"), side);
    delayLabel->setBuddy(Edit1);
    auto* upperLabel = new QLabel(QStringLiteral("Upper search limit (2-255):"), side);
    upperLabel->setBuddy(Edit2);
    int row = 0;
    form->addWidget(Button5, row++, 0, 1, 3);
    form->addItem(new QSpacerItem(0, 10), row++, 0);
    form->addWidget(delayLabel, row++, 0, 1, 3);
    form->addWidget(Edit1, row, 0);
    form->addWidget(new QLabel(QStringLiteral("ms"), side), row++, 1);
    form->addItem(new QSpacerItem(0, 4), row++, 0);
    form->addWidget(upperLabel, row++, 0, 1, 3);
    form->addWidget(Edit2, row++, 0);
    form->addItem(new QSpacerItem(0, 10), row++, 0);
    form->addWidget(new QLabel(QStringLiteral("Current network address"), side), row++, 0, 1, 3);
    form->addWidget(ComboBox1, row++, 0, 1, 3);
    form->addItem(new QSpacerItem(0, 10), row++, 0);
    form->addWidget(Button3, row++, 0, 1, 3);
    form->addWidget(Button2, row++, 0, 1, 3);
    form->setRowStretch(row, 1);
    form->setColumnStretch(2, 1);
    Edit1->setFixedWidth(56);
    Edit2->setFixedWidth(56);

    ListView1 = new QTreeWidget(page);
    ListView1->setHeader(new TElidingHeaderView(Qt::Horizontal, ListView1));
    ListView1->setColumnCount(6);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList titles;
    for (const ListColumn& c : kListColumns) titles << QString::fromLatin1(c.title);
    ListView1->setHeaderLabels(titles);
    QHeaderView* header = ListView1->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    for (int i = 0; i < 6; ++i) {
        ListView1->headerItem()->setTextAlignment(i, kListColumns[i].alignment);
        if (kListColumns[i].width > 0) header->resizeSection(i, kListColumns[i].width);
    }

    layout->addWidget(side);
    layout->addWidget(ListView1, 1);
    return page;
}

void MainWindow::ApplyStartSettings() {
    startSettings_ = settings_.ReadMainForm();
    const TMainFormSettings& s = startSettings_;

    geometry_ = new TWindowGeometry(this, settings_, QString::fromLatin1(MainFormKeys::Section),
                                    QSize(kMinWidth, kMinHeight), options_.screenSize);
    geometry_->Restore();

    // The stored port is selected only when the list offers it.
    int stored = ComboBox2->findText(QString::fromStdString(s.ComPort), Qt::MatchExactly);
    if (!s.ComPort.empty() && stored >= 0) ComboBox2->setCurrentIndex(stored);
    if (!options_.preselectPort.isEmpty()) {
        int i = ComboBox2->findText(options_.preselectPort, Qt::MatchExactly);
        if (i < 0) {
            ComboBox2->addItem(options_.preselectPort);
            i = ComboBox2->count() - 1;
            ComboBox2->setItemData(i, options_.preselectPort, Qt::ToolTipRole);
        }
        ComboBox2->setCurrentIndex(i);
    }

    Edit1->setText(QString::fromStdString(s.delay_of_find));
    Edit2->setText(QString::fromStdString(s.range_of_find));
    SetProtocolIndex(s.Protocol_obmena == 1 ? 1 : 0);
    ctx_->ProtocolMode = s.Protocol_obmena == 1 ? 1 : 0;
}

void MainWindow::ConnectControls() {
    // Settings follow their controls from here on (the values just read are
    // not written back).
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this] { ComboBox2Change(); });
    connect(ButtonRefreshPorts, &QToolButton::clicked, this, [this] {
        QString current = ComboBox2->currentText();
        bool blocked = ComboBox2->blockSignals(true);
        FindCom();
        int i = ComboBox2->findText(current, Qt::MatchExactly);
        if (i >= 0) ComboBox2->setCurrentIndex(i);
        else ComboBox2->setEditText(current);
        ComboBox2->blockSignals(blocked);
    });
    auto* group = RadioButton_ascii->group();
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) RadioGroup_protocol_obmClick();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1ColumnClick(column); });

    connect(Timer4, &QTimer::timeout, this, [this] { LayoutControls(); });
    connect(Timer5, &QTimer::timeout, this, [this] { LayoutControls(); });
    connect(Timer6, &QTimer::timeout, this, [this] {
        SpeedButton_EthernetWindow->SetDown(false);
        if (OnStopUdpReader) OnStopUdpReader();
    });
    connect(Timer7, &QTimer::timeout, this, [this] { geometry_->StartTracking(0); });
    connect(Timer9, &QTimer::timeout, this, [this] { PageControl1->setCurrentIndex(0); });
    connect(Timer11, &QTimer::timeout, this, [this] { Timer11Timer(); });

    connect(PanelEmergency, &THoverPanel::clicked, this, [this] { PanelEmergencyClick(); });
    connect(PanelEmergency, &THoverPanel::mouseMoved, this, [this] { PanelEmergencyMouseMove(); });
    connect(PanelEmergency, &THoverPanel::mouseLeft, this, [this] { PanelEmergencyMouseLeave(); });

    connect(SpeedButton_EthernetWindow, &QToolButton::toggled, this, [this](bool down) {
        if (ethernetWindow_) ethernetWindow_->setVisible(down);
    });
    connect(SpeedButton_SavedData, &QToolButton::toggled, this, [this](bool down) {
        if (savedDataWindow_) savedDataWindow_->setVisible(down);
    });
}

// ------------------------------------------------------------- state

int MainWindow::ProtocolMode() const { return ctx_->ProtocolMode.load(); }
int MainWindow::FirmwareLevel() const { return ctx_->FirmwareLevel.load(); }

void MainWindow::SetFirmwareLevel(int level) {
    ctx_->FirmwareLevel = level;
    Timer5->start();
}

TDevice* MainWindow::SelectedDevice() const {
    QString text = ComboBox1->currentText();
    if (text.isEmpty()) return nullptr;
    try {
        return registry_->FindByAddressText(text.toStdString());
    } catch (const TConversionError&) {
        return nullptr;
    }
}

bool MainWindow::IsTabEnabled(QWidget* tab) const {
    int i = PageControl1->indexOf(tab);
    return i >= 0 && PageControl1->isTabEnabled(i);
}

void MainWindow::SetTabEnabled(QWidget* tab, bool enabled) {
    int i = PageControl1->indexOf(tab);
    if (i >= 0) PageControl1->setTabEnabled(i, enabled);
}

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
    connect(e, &TOperationEngine::resetFormElements, this, &MainWindow::ResetFormElements);
    connect(e, &TOperationEngine::checkEmergency, this, [this] { CheckEmergency(); });
    connect(e, &TOperationEngine::workControlsEnabled, this, &MainWindow::EnableWorkControls);
    connect(e, &TOperationEngine::defaultsSet, this, &MainWindow::EnableWorkControls);
    connect(e, &TOperationEngine::selectedAddressRestored, this,
            [this](const QString& old) { ComboBox1->ReplaceCurrentItemText(old); });
    // The engine always works on the sensor named by the address list.
    connect(ComboBox1, &QComboBox::currentTextChanged, e, &TOperationEngine::SetSelectedAddressText);
    e->SetSelectedAddressText(ComboBox1->currentText());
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

void MainWindow::BuildParametersTab() {
    if (engine_) {
        // Owned by the engine: its workers may still be winding down when the window has gone.
        paramEngine_ = new TParameterEngine(*engine_, engine_);
        if (search_)
            connect(search_, &TBusSearch::sensorsFound, paramEngine_,
                    [pe = paramEngine_](const QStringList& found) { pe->ResetParamsReadFlags(int(found.size())); });
    }
    TParamTabHost host;
    host.pageControl = PageControl1;
    host.page = TabSheet5;
    host.addressBox = ComboBox1;
    host.protocolGroup = RadioGroup_protocol_obm;
    host.levelApplied = [this] { Timer5->start(); };
    ParametersTab = new TParametersTab(host, paramEngine_, TabSheet5);
    auto* page = new QVBoxLayout(TabSheet5);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(ParametersTab);
    SetEthernetGroup(ParametersTab->GroupBox4_ethernet);
    Form_ParamList = new KeptParametersWindow(ParametersTab, options_.settingsFolder, this);
    if (options_.presentMessage) {
        ParametersTab->presentError = options_.presentMessage;
        Form_ParamList->presentMessage = options_.presentMessage;
    }
}

void MainWindow::SetProtocolIndex(int index) {
    (index == 1 ? RadioButton_modbus : RadioButton_ascii)->setChecked(true);
}

// ------------------------------------------------------------- port list

void MainWindow::FindCom() {
    QList<TPortEntry> ports = options_.listPorts();
    ComboBox2->clear();
    for (const TPortEntry& p : ports) {
        ComboBox2->addItem(p.path);
        ComboBox2->setItemData(ComboBox2->count() - 1,
                               p.description.isEmpty() ? p.path : p.description, Qt::ToolTipRole);
    }
    if (ComboBox2->count() > 0) ComboBox2->setCurrentIndex(0);
}

void MainWindow::ComboBox2Change() {
    const QString name = ComboBox2->currentText();
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::ComPort, name.toStdString());
    const QString connected = ConnectedPort();
    const bool back = !connected.isEmpty() && name == connected;
    SetTabEnabled(TabSheet5, back);
    SetTabEnabled(TabSheet3, back);
    // The stream runs only over the ASCII protocol.
    SetTabEnabled(TabSheet2, back && ProtocolMode() == 0);
    ComboBox1->setEnabled(back);
    if (back) {
        QStringList addresses;
        for (int i = 0; i < registry_->DeviceCount(); ++i)
            if (TDevice* d = registry_->At(i)) addresses << QString::number(d->AddressByte());
        ComboBox1->SetItemsSorted(addresses);
        if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
    } else {
        ComboBox1->ClearAll();
    }
}

// ------------------------------------------------------------- protocol

void MainWindow::RadioGroup_protocol_obmClick() {
    const int index = RadioButton_modbus->isChecked() ? 1 : 0;
    ctx_->ProtocolMode = index;
    // The stream tab follows the protocol, but stays locked while the other
    // work tabs are (no sensor found on this port yet).
    SetTabEnabled(TabSheet2, index == 0 && IsTabEnabled(TabSheet3));
    settings_.Ini().WriteInteger(MainFormKeys::Section, MainFormKeys::ProtocolObmena, index);
}

void MainWindow::ActivateModbus() {
    const int level = FirmwareLevel();
    if (PageControl1->currentWidget() != TabSheet1 && level != 4 && level < 6) {
        SetProtocolIndex(0);
        RadioGroup_protocol_obm->setEnabled(false);
    } else {
        RadioGroup_protocol_obm->setEnabled(true);
    }
}

// ------------------------------------------------------------- tabs

void MainWindow::PageControl1Change() {
    QWidget* tab = PageControl1->currentWidget();
    if (Form_ParamList) Form_ParamList->PageChanged(tab == TabSheet5);
    if (ethernetGroup_) ethernetGroup_->setVisible(tab == TabSheet5 && FirmwareLevel() > 4);
    ComboBox2->setEnabled(tab == TabSheet1);
    if (FirmwareLevel() > 2 && (tab == TabSheet3 || tab == TabSheet2)) {
        ctx_->ClearRxBuffer();
        if (engine_) engine_->Launch(opReadResultType);
        emit predRezReadRequested();
    }
    ActivateModbus();
    UpdateMinimumSize();
}

void MainWindow::ResetFormElements() {
    PageControl1->setEnabled(true);
    SetTabEnabled(TabSheet1, true);
    SetTabEnabled(TabSheet3, true);
    SetTabEnabled(TabSheet5, true);
    SetTabEnabled(TabSheet2, ProtocolMode() == 0);
    ComboBox1->setEnabled(true);
    ActivateModbus();
    ComboBox2->setEnabled(PageControl1->currentWidget() == TabSheet1);
    for (int panel = 0; panel < 3; ++panel) StatusBar1->SetPanelText(panel, QString());
}

// ------------------------------------------------------------- search tab

void MainWindow::Edit1Change() {
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::DelayOfFind,
                                Edit1->text().toStdString());
}

void MainWindow::Edit2Change() {
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::RangeOfFind,
                                Edit2->text().toStdString());
}

void MainWindow::Button5Click() {
    PanelEmergency->hide();
    Timer11->stop();
    const QString port = ComboBox2->currentText().trimmed();
    // The port searched is the one to offer next time, even when it was
    // never picked from the list (a preselected or typed path).
    settings_.Ini().WriteString(MainFormKeys::Section, MainFormKeys::ComPort, port.toStdString());
    emit searchRequested(port, Edit1->text(), Edit2->text());
    if (search_) search_->StartSearch(port, Edit1->text(), Edit2->text());
}

void MainWindow::OnSearchStarted() {
    searchPortProblem_.clear();
    PanelEmergency->hide();
    BalloonHint1->HideHint();
    Timer11->stop();
    Button5->setEnabled(false);
    SetTabEnabled(TabSheet2, false);
    SetTabEnabled(TabSheet3, false);
    SetTabEnabled(TabSheet5, false);
    ComboBox1->setEnabled(false);
    ComboBox2->setEnabled(false);
    ButtonRefreshPorts->setEnabled(false);
    RadioGroup_protocol_obm->setEnabled(false);
    QProgressBar1->Reset();
    SetProgressVisible(true);
    ComboBox1->ClearAll();
    ListView1->clear();
}

void MainWindow::OnSensorsFound(const QStringList& decimalAddresses) {
    ComboBox1->SetItemsSorted(decimalAddresses);
    if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
    // Label_Hint: the parameters on show are not those of the found sensors.
    if (engine_) engine_->ShowParametersHint(true);
}

void MainWindow::OnSearchFinished(int outcome) {
    const auto result = static_cast<TSearchOutcome>(outcome);
    Button5->setEnabled(true);
    QProgressBar1->Reset();
    SetProgressVisible(false);
    ComboBox1->setEnabled(true);
    ComboBox2->setEnabled(true);
    ButtonRefreshPorts->setEnabled(true);
    if (result == TSearchOutcome::Found || result == TSearchOutcome::IdentifyTimedOut) {
        SetTabEnabled(TabSheet5, true);
        SetTabEnabled(TabSheet3, true);
        SetTabEnabled(TabSheet2, ProtocolMode() == 0);  // no stream over Modbus
    }
    if (result == TSearchOutcome::Found) {
        AddIDInfo();
    } else {
        ComboBox1->ClearAll();
    }
    ActivateModbus();
    if (result == TSearchOutcome::NotFound && !searchPortProblem_.isEmpty()) {
        // Nothing answered because the port never opened: say why, not "not found".
        const QString problem = searchPortProblem_;
        searchPortProblem_.clear();
        ShowStatusText(1, problem.section(QLatin1Char('\r'), 0, 0));
        ShowOperatorMessage(problem);
    }
}

void MainWindow::OnPortProblem(const QString& text) {
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    ShowStatusText(2, oneLine);
    // A search goes on meanwhile (it must not wait for a message box); the
    // operator gets the whole text, with the fix, once it is over.
    if (search_ && search_->Running() && searchPortProblem_.isEmpty()) searchPortProblem_ = text;
}

void MainWindow::Button3Click() {
    if (engine_) engine_->SwitchSensorOn();
    emit switchOnRequested();
}

void MainWindow::Button2Click() {
    if (engine_) engine_->SwitchSensorOff();
    emit switchOffRequested();
}

void MainWindow::ComboBox1Change() {
    if (ComboBox1->currentIndex() < 0) return;
    if (engine_) {
        engine_->SetSelectedAddressText(ComboBox1->currentText());
        if (TDevice* d = SelectedDevice()) {
            engine_->SetPortSpeed(d->ComPortSpeed);
            engine_->ModelSetup(d->AddressByte());
        }
    }
    emit selectedSensorChanged(ComboBox1->currentText());
    CheckEmergency();
    QWidget* tab = PageControl1->currentWidget();
    if (FirmwareLevel() >= 3 && (tab == TabSheet3 || tab == TabSheet2)) {
        ctx_->ClearRxBuffer();
        if (engine_) engine_->Launch(opReadResultType);
        emit predRezReadRequested();
    }
    ActivateModbus();
}

void MainWindow::AddIDInfo() {
    std::vector<int> order;
    for (int i = 0; i < registry_->DeviceCount(); ++i) order.push_back(i);
    FillList(order);
}

void MainWindow::ListView1ColumnClick(int column) {
    TDeviceList devices;
    for (int i = 0; i < registry_->DeviceCount(); ++i) devices.push_back(registry_->At(i));
    std::vector<int> order;
    if (ColumnClick(*sort_, devices, column, order)) FillList(order);
    emit columnClicked(column);
}

void MainWindow::FillList(const std::vector<int>& order) {
    const char separator = SystemDecimalSeparator();
    ListView1->clear();
    for (int index : order) {
        const TDevice* d = registry_->At(index);
        if (!d) continue;
        auto* row = new QTreeWidgetItem(ListView1);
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
        PanelEmergency->setText(QStringLiteral("The sensor #") +
                                QString::number(device->AddressByte()) +
                                QStringLiteral(" is operating in emergency mode!"));
        blinkYellow_ = false;
        LayoutControls();
        PanelEmergency->show();
        PanelEmergency->raise();
        Timer11->start();
    } else {
        PanelEmergency->hide();
        BalloonHint1->HideHint();
        Timer11->stop();
    }
}

void MainWindow::Timer11Timer() {
    blinkYellow_ = !blinkYellow_;
    QPalette pal = PanelEmergency->palette();
    pal.setColor(QPalette::Window, blinkYellow_ ? kEmergencyYellow : palette().color(QPalette::Button));
    PanelEmergency->setPalette(pal);
}

void MainWindow::PanelEmergencyClick() {
    BalloonHint1->ShowAt(PanelEmergency, QPoint(PanelEmergency->width() / 2, 2));
}

void MainWindow::PanelEmergencyMouseMove() {
    QFont f = PanelEmergency->font();
    f.setBold(true);
    f.setUnderline(true);
    PanelEmergency->setFont(f);
}

void MainWindow::PanelEmergencyMouseLeave() {
    QFont f = PanelEmergency->font();
    f.setBold(true);
    f.setUnderline(false);
    PanelEmergency->setFont(f);
    BalloonHint1->HideHint();
}

// ------------------------------------------------------------- status, progress, messages

void MainWindow::ShowStatusText(int panel, const QString& text) { StatusBar1->SetPanelText(panel, text); }

void MainWindow::ShowProgress(int position, int maximum, const QString& caption) {
    QProgressBar1->SetMax(maximum);
    QProgressBar1->SetPosition(position);
    QProgressBar1->SetCaption(caption);
}

void MainWindow::SetProgressVisible(bool visible) {
    if (visible) {
        LayoutControls();
        QProgressBar1->show();
        QProgressBar1->raise();
    } else {
        QProgressBar1->hide();
    }
}

void MainWindow::EnableWorkControls() {
    PageControl1->setEnabled(true);
    ComboBox1->setEnabled(true);
    ActivateModbus();
}

void MainWindow::ShowOperatorMessage(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (options_.presentMessage) {
        options_.presentMessage(shown);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), shown, QMessageBox::Ok, this);
    box.exec();
}

// ------------------------------------------------------------- other windows

void MainWindow::WatchWindow(QWidget* window) {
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
    if (geometry) otherGeometries_.push_back(geometry);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == StatusBar1 && type == QEvent::Resize) {
        LayoutControls();
    } else if (ListView1 && watched == ListView1->viewport() && type == QEvent::Resize) {
        LayoutListColumns();
    } else if (watched == ethernetWindow_ && type == QEvent::Close) {
        Timer6->start();
    } else if (watched == savedDataWindow_ && type == QEvent::Close) {
        SpeedButton_SavedData->SetDown(false);
    } else if (watched == ethernetGroup_ && (type == QEvent::Show || type == QEvent::Hide)) {
        UpdateMinimumSize();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------- layout

void MainWindow::UpdateMinimumSize() {
    int extra = (ethernetGroup_ && ethernetGroup_->isVisibleTo(this)) ? ethernetGroup_->width() : 0;
    QSize wanted(kMinWidth + extra, kMinHeight);
    if (minimumSize() != wanted) {
        setMinimumSize(wanted);
        if (extra > 0) Timer4->start();
    }
}

void MainWindow::LayoutControls() {
    if (!StatusBar1) return;
    const int cw = centralWidget() ? centralWidget()->width() : width();
    const int p0 = StatusBar1->PanelWidth(0), p1 = StatusBar1->PanelWidth(1);
    StatusBar1->SetPanelWidth(2, std::max(0, cw - p0 - p1 - 210));
    const int p2 = StatusBar1->PanelWidth(2);
    const int h = StatusBar1->height();
    const int barLeft = p0 + p1 + p2;
    QProgressBar1->setGeometry(barLeft + 1, 1, std::max(0, StatusBar1->width() - barLeft - 2),
                               std::max(0, h - 2));
    PanelEmergency->setGeometry(p0 + p1, 2, p2, std::max(0, h - 4));
    LayoutListColumns();
}

void MainWindow::LayoutListColumns() {
    const int c = ListView1->viewport()->width();
    int used = 0;
    QHeaderView* header = ListView1->header();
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
    if (!firstShown_) {
        firstShown_ = true;
        Timer9->start();
    }
}

// ------------------------------------------------------------- closing

void MainWindow::closeEvent(QCloseEvent* event) {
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
        if (Form_ParamList) Form_ParamList->hide();
        BalloonHint1->HideHint();
        Timer11->stop();
    }
    event->accept();
}
