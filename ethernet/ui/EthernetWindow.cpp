/*
 * Runs one UDP reception at a time on the port the operator enters and shows the readings live.
 * Start checks the port and opens the export file, BeforeStart resets the reception state and the
 * controls, and then a new TUdpReader is started. Each datagram goes to OnDatagram, which passes
 * it through reception_ into store_ and the export file; the chart and labels are redrawn by
 * displayTimer. The reader's finished() leads to AfterStop, which closes the export, shows the
 * error and may show a hint about privileged ports. settingReference_ marks radio changes made by
 * the code itself so OnReferenceChosen only records them; referenceTag_ holds the last index that
 * was applied.
 */
#include "ethernet/ui/EthernetWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ethernet/EthernetExport.h"
#include "ethernet/SocketErrorText.h"
#include "ethernet/ReceiveFailures.h"
#include "ethernet/engine/UdpReader.h"
#include "platform/Paths.h"
#include "platform/TickCount.h"
#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "shell/Settings.h"
#include "text/NumberText.h"
#include "widgets/RadioGroup.h"
#include "widgets/StatusPanelBar.h"
#include "widgets/ToggleSpeedButton.h"
#include "widgets/chart/ReadingsChart.h"

namespace {

const char* kUdpPortKey = "UdpPort";
const char* kIntervalKey = "interval_of_record";
const char* kExportKey = "ExportPotoka";
const char* kReferenceKey = "CalcBaseSelect";
const char* kBaseKey = "tBase";
const char* kMark1Key = "mark1";
const char* kMark2Key = "mark2";
const char* kMarkersShownKey = "MetkiChecked";
const QString kSensorItem = QStringLiteral("... (from a sensor)");
const QString kArbitraryItem = QStringLiteral("                      mm (arbitrarily)");
// The display is redrawn this often while readings arrive.
constexpr int kDisplayIntervalMs = 33;

// The colour integer keeps red in its low byte: 0x00FF8000 gives red 0x00, green 0x80 and blue
// 0xFF.
QColor FromBgr(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

EthernetWindow::EthernetWindow(TSettings& settings, const QString& settingsFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      folder_(settingsFolder),
      store_(std::make_unique<TRecordingStore>()),
      export_(std::make_unique<TEthernetExportFile>()) {
    setWindowTitle(QStringLiteral("Results Stream via Ethernet"));
    setMinimumSize(700, 300);
    const QString point = QLocale::system().decimalPoint();
    // Takes the first character of the locale's decimal point; toLatin1 gives 0 for a character
    // outside Latin-1, and that case also falls back to '.'.
    separator_ = point.isEmpty() ? '.' : point[0].toLatin1();
    if (separator_ == 0) separator_ = '.';
    // store_ is built in the initializer list, so it exists before reception_ binds to it.
    reception_ = std::make_unique<TEthernetReception>(*store_, separator_);
    export_->SetDecimalSeparator(separator_);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 0);
    auto* top = new QHBoxLayout;
    startStopButton = new QPushButton(QStringLiteral("START"), this);
    startStopButton->setMinimumWidth(80);
    auto* portLabel = new QLabel(QStringLiteral("UDP port:"), this);
    udpPortEdit = new QLineEdit(this);
    udpPortEdit->setValidator(new QIntValidator(1, 65535, udpPortEdit));
    udpPortEdit->setMaximumWidth(60);
    udpPortEdit->setToolTip(QStringLiteral("The UDP port the sensor sends to (its \"Destination port\")"));
    referenceGroup = new TRadioGroup(QStringLiteral(" Reference value: "),
                                     {QStringLiteral("0 (from a lower boundary)"), kSensorItem, kArbitraryItem},
                                     false, this);
    // The arbitrary item stays hidden until ShowArbitraryItem runs, which happens when a base is
    // loaded or the readings are zeroed.
    referenceGroup->Button(2)->setVisible(false);
    referenceEdit = new QLineEdit(this);
    referenceEdit->setMaximumWidth(90);
    referenceEdit->setVisible(false);
    zeroButton = new QPushButton(QStringLiteral("Zero the readings"), this);
    zeroButton->setVisible(false);
    invertButton = new TToggleSpeedButton(QStringLiteral("Invert"), QStringLiteral("Invert the readings"), this);
    invertButton->setAutoRaise(false);  // looks like the buttons beside it
    saveButton = new QPushButton(QStringLiteral("Save as *.kt7"), this);
    saveButton->setVisible(false);
    lastReadingLabel = new QLabel(this);
    QFont big = lastReadingLabel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lastReadingLabel->setFont(big);
    lastReadingLabel->setMinimumWidth(160);
    referenceShownLabel = new QLabel(QStringLiteral("Reference value is set"), this);
    referenceShownLabel->setVisible(false);

    auto* exportGroup = new QGroupBox(QStringLiteral(" Exporting "), this);
    auto* exportLayout = new QVBoxLayout(exportGroup);
    exportCheck = new QCheckBox(QStringLiteral("Export stream to a text file"), exportGroup);
    auto* intervalLabel = new QLabel(QStringLiteral("File recording interval, counts"), exportGroup);
    intervalEdit = new QLineEdit(exportGroup);
    intervalEdit->setMaxLength(10);
    intervalEdit->setMaximumWidth(90);
    exportLayout->addWidget(exportCheck);
    exportLayout->addWidget(intervalLabel);
    exportLayout->addWidget(intervalEdit);

    auto* controls = new QVBoxLayout;
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(startStopButton);
    startRow->addWidget(portLabel);
    startRow->addWidget(udpPortEdit);
    startRow->addStretch(1);
    controls->addLayout(startRow);
    auto* referenceRow = new QHBoxLayout;
    referenceRow->addWidget(referenceGroup);
    referenceRow->addWidget(referenceEdit, 0, Qt::AlignBottom);
    controls->addLayout(referenceRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(zeroButton);
    buttonRow->addWidget(invertButton);
    buttonRow->addWidget(saveButton);
    buttonRow->addStretch(1);
    controls->addLayout(buttonRow);
    top->addLayout(controls);
    auto* readingColumn = new QVBoxLayout;
    readingColumn->addWidget(lastReadingLabel);
    readingColumn->addWidget(referenceShownLabel);
    readingColumn->addStretch(1);
    top->addLayout(readingColumn, 1);
    top->addWidget(exportGroup, 0, Qt::AlignTop);
    root->addLayout(top);

    ReadingsChartOptions chartOptions;
    chartOptions.applicationCursor = true;
    chartOptions.fromSensorSuffix = QStringLiteral(" mm (from a sensor)");
    chartOptions.decimalSeparator = separator_;
    readingsChart = new ReadingsChart(chartOptions, this);
    readingsChart->SetStore(store_.get());
    root->addWidget(readingsChart, 1);
    // Panels are 0-based here, but StatusText and SetStatus number them from 1.
    statusBar = new TStatusPanelBar({165, 225, 300}, this);
    root->addWidget(statusBar);
    // The path of the export file is the hint of panel 3 (while it shows text).
    statusBar->setMouseTracking(true);
    // eventFilter sets the panel 3 tooltip from the mouse position.
    statusBar->installEventFilter(this);

    waitingTimer = new QTimer(this);
    waitingTimer->setInterval(500);
    clearTimer = new QTimer(this);
    clearTimer->setSingleShot(true);
    // Single shot: each restart pushes the clearing of panel 2 two seconds further out.
    clearTimer->setInterval(2000);
    displayTimer = new QTimer(this);
    displayTimer->setInterval(kDisplayIntervalMs);

    const std::pair<QObject*, const char*> names[] = {
        {startStopButton, "startStopButton"}, {udpPortEdit, "udpPortEdit"},
        {referenceGroup, "referenceGroup"},   {referenceEdit, "referenceEdit"},
        {zeroButton, "zeroButton"},           {invertButton, "invertButton"},
        {saveButton, "saveButton"},           {lastReadingLabel, "lastReadingLabel"},
        {referenceShownLabel, "referenceShownLabel"}, {exportCheck, "exportCheck"},
        {intervalEdit, "intervalEdit"},       {readingsChart, "readingsChart"},
        {statusBar, "statusBar"},             {waitingTimer, "waitingTimer"},
        {clearTimer, "clearTimer"},           {displayTimer, "displayTimer"},
    };
    for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));

    // The window's keys.
    const TIniFile& ini = settings_.Ini();
    const int port = ini.ReadInteger(Section(), kUdpPortKey, kDefaultUdpPort);
    // A stored port outside 1..65535 is replaced by the default.
    udpPortEdit->setText(QString::number(port >= 1 && port <= 65535 ? port : kDefaultUdpPort));
    intervalEdit->setText(QString::fromStdString(ini.ReadString(Section(), kIntervalKey, "100")));
    exportCheck->setChecked(ini.ReadInteger(Section(), kExportKey, 0) != 0);
    const int choice = ini.ReadInteger(Section(), kReferenceKey, 0);
    bool baseOk = false;
    const double base = double(Str2Float(ini.ReadString(Section(), kBaseKey, "z"), baseOk, separator_));
    // A stored base that does not parse, or that is 0, leaves the arbitrary item hidden.
    if (baseOk && base != 0) {
        ShowArbitraryItem();
        ShowBase(base);
    }
    readingsChart->SetMarkers(QString::fromStdString(ini.ReadString(Section(), kMark1Key, "")),
                              QString::fromStdString(ini.ReadString(Section(), kMark2Key, "")),
                              ini.ReadBool(Section(), kMarkersShownKey, false));
    settingReference_ = true;
    // Choice 2 is restored only when there is a usable non-zero base; any other value except 1
    // becomes 0. OnReferenceChosen only stores the index while settingReference_ is set.
    referenceGroup->SetItemIndex(choice == 1 || (choice == 2 && baseOk && base != 0) ? choice : 0);
    settingReference_ = false;
    referenceTag_ = referenceGroup->ItemIndex();

    connect(startStopButton, &QPushButton::clicked, this, [this] { StartStop(); });
    connect(udpPortEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const int p = text.toInt(&ok);
        // Empty or out-of-range text is not stored, so the last valid port is kept.
        if (ok && p >= 1 && p <= 65535) settings_.Ini().WriteInteger(Section(), kUdpPortKey, p);
    });
    connect(intervalEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The interval is stored as typed; it is checked only when the export opens.
        settings_.Ini().WriteString(Section(), kIntervalKey, text.toStdString());
    });
    connect(exportCheck, &QCheckBox::toggled, this, [this](bool on) { OnExportToggled(on); });
    connect(referenceGroup, &TRadioGroup::itemIndexChanged, this, [this](int i) { OnReferenceChosen(i); });
    connect(referenceEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        settings_.Ini().WriteString(Section(), kBaseKey, text.toStdString());
    });
    connect(zeroButton, &QPushButton::clicked, this, [this] { OnZeroReadings(); });
    // Inversion takes effect at once, also during reception.
    connect(invertButton, &QToolButton::toggled, this, [this](bool down) { reception_->SetInverted(down); });
    connect(saveButton, &QPushButton::clicked, this, [this] { SaveRecording(); });
    connect(readingsChart, &ReadingsChart::markerTextStored, this, [this](int marker, const QString& text) {
        settings_.Ini().WriteString(Section(), marker == 1 ? kMark1Key : kMark2Key, text.toStdString());
    });
    connect(readingsChart, &ReadingsChart::labelsToggled, this,
            [this](bool shown) { settings_.Ini().WriteBool(Section(), kMarkersShownKey, shown); });
    // A reading picked on the chart is shown where the last reading is.
    connect(readingsChart, &ReadingsChart::readoutTaken, this, [this](const ChartReadout& r) {
        lastReadingLabel->setText(r.ValueText);
        QPalette p = lastReadingLabel->palette();
        p.setColor(QPalette::WindowText, FromBgr(r.Color));
        lastReadingLabel->setPalette(p);
    });
    connect(waitingTimer, &QTimer::timeout, this, [this] { OnWaitingTimer(); });
    connect(clearTimer, &QTimer::timeout, this, [this] { SetStatus(2, QString()); });
    connect(displayTimer, &QTimer::timeout, this, [this] { RefreshDisplay(); });
}

EthernetWindow::~EthernetWindow() {
    // Stops the reader before the store and export go away; CloseExport(false) leaves the status
    // bar alone.
    StopReception();
    CloseExport(false);
    // The chart reads store_, which as a member is destroyed only after this body, so the chart is
    // deleted first.
    delete readingsChart;  // before the store it reads
    readingsChart = nullptr;
}

// reader_ is kept after a run ends, so the running state comes from IsRunning.
bool EthernetWindow::Receiving() const { return reader_ && reader_->IsRunning(); }

int EthernetWindow::UdpPort() const {
    bool ok = false;
    const int p = udpPortEdit->text().toInt(&ok);
    // 0 stands for text that is not a valid port.
    return ok && p >= 1 && p <= 65535 ? p : 0;
}

QString EthernetWindow::StatusText(int panel) const { return statusBar->PanelText(panel - 1); }

void EthernetWindow::SetStatus(int panel, const QString& text) { statusBar->SetPanelText(panel - 1, text); }

void EthernetWindow::Message(const QString& text) {
    // A presentMessage callback, when set, is used instead of the message box.
    if (presentMessage)
        presentMessage(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

void EthernetWindow::StartStop() {
    if (Receiving())
        StopReception();
    else
        Start();
}

void EthernetWindow::StopReception() {
    if (reader_) reader_->Stop();  // finished() runs AfterStop
}

void EthernetWindow::Start() {
    const int port = UdpPort();
    if (port == 0) {
        Message(QStringLiteral("The UDP port must be a whole number from 1 to 65535."));
        udpPortEdit->setFocus();
        return;
    }
    // When the export cannot be opened, reception does not start.
    if (exportCheck->isChecked() && !OpenExport()) {
        intervalEdit->setFocus();
        return;
    }
    BeforeStart();
    // The previous reader is deleted through the event loop rather than at once.
    if (reader_) reader_->deleteLater();
    TUdpReader::TOptions options;
    options.port = uint16_t(port);
    // The port is kept for the hint in AfterStop, even if the edit changes during reception.
    readerPort_ = port;
    reader_ = new TUdpReader(options, this);
    connect(reader_, &TUdpReader::datagramReceived, this, [this](const QByteArray& d) { OnDatagram(d); });
    connect(reader_, &TUdpReader::message, this,
            [this](const QString& text, bool clearLater) { OnReaderMessage(text, clearLater); });
    connect(reader_, &TUdpReader::finished, this, [this] { AfterStop(); });
    reader_->Start();
    emit receptionChanged(true);
}

bool EthernetWindow::OpenExport() {
    // A non-empty refusal text means the interval is not accepted.
    const QString refusal = QString::fromStdString(ExportIntervalRefusal(intervalEdit->text().toStdString()));
    if (!refusal.isEmpty()) {
        Message(refusal);
        return false;
    }
    std::string error;
    const std::string path = platform::JoinPath(folder_.toStdString(), kEthernetExportFileName);
    if (!export_->Open(path, platform::TickCountMs(), &error)) {
        Message(QString::fromStdString(error));
        return false;
    }
    SetStatus(3, QString::fromLatin1(kEthernetExportOnText));
    return true;
}

void EthernetWindow::CloseExport(bool showClosed) {
    // Does nothing when no file is open, so the calls from closeEvent, AfterStop and the
    // destructor can follow one another.
    if (!export_->IsOpen()) return;
    export_->FlushAndClose();
    if (showClosed) SetStatus(3, QString::fromLatin1(kEthernetExportClosedText));
}

void EthernetWindow::BeforeStart() {
    std::optional<double> base;
    // A base is passed only for the arbitrary choice, and it is nullopt when the edit does not
    // parse.
    if (referenceGroup->ItemIndex() == kReferenceArbitrary) base = ReferenceEditNumber();
    // Begin returns the choice it actually applied, which may differ from the one asked for; the
    // radio group is then set to it without going through OnReferenceChosen.
    const int choice = reception_->Begin(referenceGroup->ItemIndex(), base);
    reception_->SetInverted(invertButton->Down());
    startStopButton->setText(QStringLiteral("STOP"));
    zeroButton->setVisible(true);
    invertButton->setText(QStringLiteral("Invert"));
    SetStatus(1, QStringLiteral("Reading over Ethernet..."));
    SetStatus(2, QString());
    lastReadingLabel->clear();
    // Keeps RefreshDisplay from showing the last_ of the previous run.
    lastValid_ = false;
    saveButton->setVisible(false);
    referenceShownLabel->setVisible(false);
    settingReference_ = true;
    if (choice == kReferenceSensor) referenceGroup->Button(1)->setText(kSensorItem);
    if (choice == kReferenceArbitrary && base) ShowBase(*base);
    referenceGroup->SetItemIndex(choice);
    settingReference_ = false;
    referenceTag_ = choice;
    readingsChart->RecordingReplaced();
    readingsChart->SetStreamRunning(true);
    waitingTimer->start();
    displayTimer->start();
}

void EthernetWindow::AfterStop() {
    displayTimer->stop();
    // Draws the readings that arrived after the last display tick.
    RefreshDisplay();
    readingsChart->SetStreamRunning(false);
    CloseExport(true);
    startStopButton->setText(QStringLiteral("START"));
    SetStatus(1, QStringLiteral("Reading stopped"));
    const QString error = reader_ ? reader_->LastError() : QString();
    // The time-out text is what a normal stop leaves behind, so it is not shown as an error.
    if (!error.isEmpty() && error != QLatin1String(kTimedOutErrorText))
        SetStatus(2, QStringLiteral("Error: ") + error);
    zeroButton->setVisible(false);
    store_->FixTimeEnd();
    emit receptionChanged(false);
    // Shown only when the set-up failed because the port below 1024 was refused.
    if (reader_ && IsPrivilegedPortRefusal(reader_->SetupErrno(), readerPort_)) {
        const QString hint = QString::fromStdString(
            PrivilegedPortHint(readerPort_, QCoreApplication::applicationFilePath().toStdString()));
        if (presentPortHint)
            presentPortHint(hint);
        else
            QMessageBox::warning(this, windowTitle(), hint);
    }
}

void EthernetWindow::OnDatagram(const QByteArray& datagram) {
    const uint64_t now = platform::TickCountMs();
    // Exporting needs both the box checked and the file open.
    const bool exporting = exportCheck->isChecked() && export_->IsOpen();
    int interval = 0;
    // The interval is read for each datagram, so an edit applies from the next one.
    if (exporting) interval = ExportIntervalFromText(intervalEdit->text().toStdString());
    bool suspended = false;
    const TEthernetDatagramResult r = reception_->Process(
        reinterpret_cast<const uint8_t*>(datagram.constData()), [&](const TEthernetValue& v) {
            // The callback runs for each value in the datagram; one refused count marks the export
            // as suspended for this datagram.
            if (exporting && !export_->Count(v, store_->GetCurrentDiap(), interval, now)) suspended = true;
        });
    if (exporting)
        SetStatus(3, suspended ? QString::fromLatin1(kExportSuspendedText) : QString::fromLatin1(kEthernetExportOnText));
    if (r.SensorItemText) referenceGroup->Button(1)->setText(QString::fromStdString(*r.SensorItemText));
    // The base taken again by reception_ is copied into the edit.
    if (r.BaseRetaken) ShowBase(reception_->Base());
    if (r.Failed) {
        SetStatus(2, QStringLiteral("Data receive error"));
        clearTimer->start();
    }
    last_ = r.Last;
    lastValid_ = true;
    // The labels are updated by displayTimer, at most every 33 ms, not once per datagram.
    displayDirty_ = true;
    readingsChart->PointsAdded();
}

void EthernetWindow::RefreshDisplay() {
    // Between datagrams the timer ticks do nothing.
    if (!displayDirty_) return;
    displayDirty_ = false;
    if (lastValid_)
        lastReadingLabel->setText(
            QString::fromStdString(LastReadingText(last_, store_->GetCurrentDiap(), separator_)));
    // The save button appears once the store holds a point, and the label takes the colour of the
    // last point.
    if (store_->PointCount() > 0) {
        saveButton->setVisible(true);
        QPalette p = lastReadingLabel->palette();
        p.setColor(QPalette::WindowText, FromBgr(store_->GetColorInLastPoint()));
        lastReadingLabel->setPalette(p);
    }
    referenceShownLabel->setVisible(reception_->Base() != 0);
}

void EthernetWindow::OnReaderMessage(const QString& text, bool clearLater) {
    SetStatus(2, text);
    if (clearLater) clearTimer->start();
}

void EthernetWindow::OnWaitingTimer() {
    if (Receiving() && store_->PointCount() == 0) {
        // When a reading is shown but the store has no points yet, the second text is used.
        SetStatus(2, lastReadingLabel->text().isEmpty() ? QStringLiteral("Waiting for a readings")
                                                        : QStringLiteral("Waiting for readings in range"));
    } else {
        // The timer stops once points exist or reception has ended.
        waitingTimer->stop();
        // Readings have come: a waiting text would now say the opposite.
        const QString shown = StatusText(2);
        if (shown == QLatin1String("Waiting for a readings") || shown == QLatin1String("Waiting for readings in range"))
            SetStatus(2, QString());
    }
}

void EthernetWindow::OnReferenceChosen(int index) {
    settings_.Ini().WriteInteger(Section(), kReferenceKey, index);
    // A change made by the code, one made while not receiving, or a repeat of the current index is
    // only recorded.
    if (settingReference_ || !Receiving() || index == referenceTag_) {
        referenceTag_ = index;
        return;
    }
    // SelectReference may apply a different choice; the group is then corrected without coming
    // back here.
    const int choice = reception_->SelectReference(index, ReferenceEditNumber());
    if (choice == kReferenceSensor) referenceGroup->Button(1)->setText(kSensorItem);
    if (choice == kReferenceArbitrary) ShowBase(reception_->Base());
    if (choice != index) {
        settingReference_ = true;
        referenceGroup->SetItemIndex(choice);
        settingReference_ = false;
    }
    referenceTag_ = choice;
}

void EthernetWindow::OnZeroReadings() {
    // Zeroing works through the arbitrary reference, so that item is shown and selected first.
    ShowArbitraryItem();
    settingReference_ = true;
    referenceGroup->SetItemIndex(kReferenceArbitrary);
    settingReference_ = false;
    referenceTag_ = kReferenceArbitrary;
    reception_->ZeroReadings();
}

void EthernetWindow::OnExportToggled(bool on) {
    // The setting is stored even when not receiving; Start opens the file in that case.
    settings_.Ini().WriteInteger(Section(), kExportKey, on ? 1 : 0);
    if (!Receiving()) return;
    if (on) {
        if (!OpenExport()) {
            intervalEdit->setFocus();
            // Unchecking calls this method again with off; it stores 0, and CloseExport does
            // nothing because no file is open.
            exportCheck->setChecked(false);
        }
    } else {
        CloseExport(true);
    }
}

void EthernetWindow::SaveRecording() {
    // The end time is fixed first so that it is part of the saved file.
    store_->FixTimeEnd();
    const TRecordingSaveResult r = store_->SaveToFile(platform::JoinPath(folder_.toStdString(), "Data"));
    if (!r.Ok) {
        Message(QString::fromStdString(r.Error));
        return;
    }
    SetStatus(2, QStringLiteral("Saved: ") + QString::fromStdString(r.Path));
    clearTimer->start();
}

void EthernetWindow::ShowArbitraryItem() {
    referenceGroup->Button(2)->setVisible(true);
    referenceEdit->setVisible(true);
}

void EthernetWindow::ShowBase(double base) {
    referenceEdit->setText(QString::fromStdString(RecordingNumberText(base, separator_)));
}

std::optional<double> EthernetWindow::ReferenceEditNumber() const {
    bool ok = false;
    const long double v = Str2Float(referenceEdit->text().toStdString(), ok, separator_);
    // Text that does not parse and infinite values both give no number.
    if (!ok || !std::isfinite(double(v))) return std::nullopt;
    return double(v);
}

bool EthernetWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusBar && (event->type() == QEvent::MouseMove || event->type() == QEvent::ToolTip)) {
        // The x position comes from either kind of event.
        const int x = event->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(event)->position().toPoint().x()
                                                          : static_cast<QHelpEvent*>(event)->pos().x();
        // The hint is shown only while panel 3 shows text and the pointer is inside it, 2 px from
        // either edge.
        const bool overPanel3 = !StatusText(3).isEmpty() && x > statusBar->PanelRect(2).left() + 2 &&
                                x < statusBar->width() - 2;
        statusBar->setToolTip(overPanel3 ? QStringLiteral("The path to the \"ThreadEthernet.txt\": ") + folder_
                                         : QString());
    }
    return QWidget::eventFilter(watched, event);
}

void EthernetWindow::closeEvent(QCloseEvent* event) {
    // The export is closed before the reader stops, so the CloseExport in AfterStop then does
    // nothing.
    CloseExport(true);
    StopReception();
    QWidget::closeEvent(event);
}
