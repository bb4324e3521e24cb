/*
 * Builds the stream tab: a readings chart on the left and a column of controls on the right, wired
 * to a TStreamSession, the settings store and the host's callbacks. Buttons call the session's
 * Start and Stop. The session's signals come back to refresh the reading texts at display rate,
 * lock and unlock the host's controls, follow the phase and finish the chart when the stream
 * stops. The reference radio group keeps referenceTag_ as the choice in force and passes changes
 * to the session either as a setting for the next start or, while the stream is not idle, as a
 * live choice. Most control changes are written straight to the settings ini. The session and
 * settings pointers may be null, and the handlers that use them check them first.
 */
#include "stream/ui/StreamTab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <charconv>

#include "shell/Settings.h"
#include "stream/engine/StreamSession.h"
#include "text/NumberText.h"
#include "widgets/ToggleSpeedButton.h"
#include "widgets/chart/ReadingsChart.h"

namespace {

const QString kLowerBoundaryText = QStringLiteral("0 (from a lower boundary)");
// The first text is shown while idle. The pending text stands while a stream waits for its
// reference, until OnReferenceTaken replaces it with the value.
const QString kSensorText = QStringLiteral("... (from a sensor)");
const QString kSensorPendingText = QStringLiteral("... (from the sensor)");
const QString kArbitraryText = QStringLiteral("                       mm (arbitrarily)");

// 0x00BBGGRR as a colour.
QColor ColorOf(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// Stands in the layout for a label whose text changes at display rate while a
// stream runs. A label asks its parent's layout to lay out the whole window
// again on every new text; in this holder (which has no layout) it does not,
// and the holder asks for a new layout only when the label's size hints
// change. The label fills the holder, so it looks and sizes as it would in
// the layout itself.
class TLabelHolder : public QWidget {
public:
    // The holder takes over the label and copies its size policy and size limits, so the layout
    // treats the holder as it would treat the label.
    TLabelHolder(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) {
        label_->setParent(this);
        setSizePolicy(label_->sizePolicy());
        setMinimumSize(label_->minimumSize());
        setMaximumSize(label_->maximumSize());
        TakeHints();
    }
    // The layout sees the hints last taken, not the label's live ones, which is how relayouts are
    // limited to real hint changes.
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return minimumHint_; }
    // An unchanged text returns before setText. For example, "Readings: 99" to "Readings: 100"
    // relays the window out only if the wider text changes the label's hints.
    void SetText(const QString& text) {
        if (label_->text() == text) return;
        label_->setText(text);
        if (TakeHints()) updateGeometry();
    }

protected:
    bool event(QEvent* e) override {
        // The label's own changes (a font, a cleared text) arrive as a layout request.
        if ((e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) && TakeHints()) updateGeometry();
        return QWidget::event(e);
    }
    // The label is kept covering the whole holder.
    void resizeEvent(QResizeEvent*) override { label_->setGeometry(rect()); }

private:
    // Returns true only when either hint differs from the stored one, after storing the new
    // values.
    bool TakeHints() {
        const QSize hint = label_->sizeHint(), minimum = label_->minimumSizeHint();
        if (hint == hint_ && minimum == minimumHint_) return false;
        hint_ = hint;
        minimumHint_ = minimum;
        return true;
    }
    QLabel* label_;
    QSize hint_, minimumHint_;
};

// The settings are read and the controls filled before ConnectControls, so these setText and
// setChecked calls write nothing back to the ini. For the same reason, the interval and export
// flag are passed to the session by hand.
TStreamTab::TStreamTab(const TStreamTabHost& host, TStreamSession* session, TSettings* settings, QWidget* parent)
    : QWidget(parent), host_(host), session_(session), settings_(settings) {
    BuildControls();
    if (settings_) {
        const TMainFormSettings s = settings_->ReadMainForm();
        intervalEdit->setText(QString::fromStdString(s.interval_of_record));
        exportBox->setChecked(s.ExportPotoka != 0);
        chart->SetMarkers(QString::fromStdString(s.mark1), QString::fromStdString(s.mark2), s.MetkiChecked);
        // "out_of_results" 1 starts on the second choice; the stored choice comes at first show.
        SelectChoiceSilently(s.out_of_results == 1 ? 1 : 0);
    }
    if (session_) {
        session_->SetExportIntervalText(intervalEdit->text());
        session_->SetExportEnabled(exportBox->isChecked());
    }
    ConnectControls();
    // Sets the start button's initial enabled state from the session's phase, or as Idle when
    // there is no session.
    OnPhaseChanged();
}

void TStreamTab::BuildControls() {
    startButton = new QPushButton(QStringLiteral("Start the stream"), this);
    stopButton = new QPushButton(QStringLiteral("Stop the stream"), this);
    ReadingsChartOptions chartOptions;
    chartOptions.decimalSeparator = host_.decimalSeparator;
    chart = new ReadingsChart(chartOptions, this);
    chart->setMinimumSize(300, 200);
    chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    readingLabel = new QLabel(this);
    {
        QFont f = readingLabel->font();
        // For example, a 9-point font becomes 9 * 2 + 4 = 22 points.
        f.setPointSize(f.pointSize() * 2 + 4);
        f.setBold(true);
        readingLabel->setFont(f);
    }
    readingLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readingLabel->setMinimumWidth(200);
    readingCountLabel = new QLabel(this);
    readingCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    adjustedLabel = new QLabel(QStringLiteral("* Readings were adjusted to a non-zero value"), this);
    adjustedLabel->hide();

    referenceGroup = new QGroupBox(QStringLiteral(" Reference value: "), this);
    auto* refLayout = new QGridLayout(referenceGroup);
    refLayout->setContentsMargins(8, 4, 8, 4);
    lowerBoundaryChoice = new QRadioButton(kLowerBoundaryText, referenceGroup);
    sensorChoice = new QRadioButton(kSensorText, referenceGroup);
    arbitraryChoice = new QRadioButton(referenceGroup);
    referenceEdit = new QLineEdit(referenceGroup);
    referenceEdit->setMaximumWidth(110);
    arbitraryUnitLabel = new QLabel(QStringLiteral("mm (arbitrarily)"), referenceGroup);
    referenceChoices = new QButtonGroup(referenceGroup);
    // The ids are cast straight to TReferenceChoice in this tab, so 0, 1 and 2 must keep matching
    // the values they are cast to.
    referenceChoices->addButton(lowerBoundaryChoice, 0);
    referenceChoices->addButton(sensorChoice, 1);
    referenceChoices->addButton(arbitraryChoice, 2);
    refLayout->addWidget(lowerBoundaryChoice, 0, 0, 1, 3);
    refLayout->addWidget(sensorChoice, 1, 0, 1, 3);
    refLayout->addWidget(arbitraryChoice, 2, 0);
    refLayout->addWidget(referenceEdit, 2, 1);
    refLayout->addWidget(arbitraryUnitLabel, 2, 2);
    refLayout->setColumnStretch(2, 1);
    // The third choice appears after "Zero the readings" or with a stored non-zero reference.
    arbitraryChoice->hide();
    referenceEdit->hide();
    arbitraryUnitLabel->hide();
    lowerBoundaryChoice->setChecked(true);

    zeroButton = new QPushButton(QStringLiteral("Zero the readings"), this);
    zeroButton->hide();
    invertButton = new TToggleSpeedButton(QStringLiteral("Invert"), QStringLiteral("Readings with the opposite sign"), this);
    invertButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    invertButton->setAutoRaise(false);  // looks like the buttons beside it
    saveButton = new QPushButton(QStringLiteral("Save as *.kt7"), this);
    saveButton->hide();

    exportGroup = new QGroupBox(QStringLiteral(" Exporting "), this);
    auto* exLayout = new QVBoxLayout(exportGroup);
    exLayout->setContentsMargins(8, 4, 8, 4);
    exportBox = new QCheckBox(QStringLiteral("Export stream to a text file"), exportGroup);
    auto* intervalLabel = new QLabel(QStringLiteral("File recording interval, counts"), exportGroup);
    intervalEdit = new QLineEdit(QStringLiteral("100"), exportGroup);
    // The interval text is limited to 10 characters.
    intervalEdit->setMaxLength(10);
    intervalLabel->setBuddy(intervalEdit);
    exLayout->addWidget(exportBox);
    exLayout->addWidget(intervalLabel);
    exLayout->addWidget(intervalEdit);

    // Layout: the chart on the left, the controls in a column on the right.
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    side->addLayout(buttons);
    // The two frequently changing labels go into holders so their new texts do not relay out the
    // whole window.
    readingHolder = new TLabelHolder(readingLabel, this);
    readingCountHolder = new TLabelHolder(readingCountLabel, this);
    side->addWidget(readingHolder);
    side->addWidget(readingCountHolder);
    side->addWidget(referenceGroup);
    auto* adjust = new QHBoxLayout;
    adjust->addWidget(zeroButton);
    adjust->addWidget(invertButton);
    side->addLayout(adjust);
    side->addWidget(saveButton);
    side->addWidget(exportGroup);
    side->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(chart, 1);
    left->addWidget(adjustedLabel);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->addLayout(left, 1);
    root->addLayout(side);

    const std::pair<QObject*, const char*> names[] = {
        {startButton, "startButton"},       {stopButton, "stopButton"},
        {chart, "chart"},                   {readingLabel, "readingLabel"},
        {readingCountLabel, "readingCountLabel"}, {adjustedLabel, "adjustedLabel"},
        {referenceGroup, "referenceGroup"}, {lowerBoundaryChoice, "lowerBoundaryChoice"},
        {sensorChoice, "sensorChoice"},     {arbitraryChoice, "arbitraryChoice"},
        {referenceEdit, "referenceEdit"},   {zeroButton, "zeroButton"},
        {invertButton, "invertButton"},     {saveButton, "saveButton"},
        {exportGroup, "exportGroup"},       {exportBox, "exportBox"},
        {intervalEdit, "intervalEdit"},
    };
    // Each widget gets an object name, so it can be found with findChild.
    for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
}

void TStreamTab::ConnectControls() {
    connect(startButton, &QPushButton::clicked, this, &TStreamTab::StartStream);
    connect(stopButton, &QPushButton::clicked, this, &TStreamTab::StopStream);
    connect(zeroButton, &QPushButton::clicked, this, &TStreamTab::ZeroReadings);
    connect(saveButton, &QPushButton::clicked, this, &TStreamTab::SaveRecording);
    // idClicked comes only from a click, so a choice checked in code never reaches
    // OnReferenceClicked.
    connect(referenceChoices, &QButtonGroup::idClicked, this, &TStreamTab::OnReferenceClicked);
    // textEdited fires only on user edits, so texts set by OnReferenceTaken or StartStream do not
    // come back here; OnReferenceTaken writes TBase itself.
    connect(referenceEdit, &QLineEdit::textEdited, this, &TStreamTab::OnReferenceEdited);
    connect(exportBox, &QCheckBox::toggled, this, &TStreamTab::OnExportToggled);
    // textChanged also fires on setText, so a text set in code still reaches the session and the
    // ini once connected.
    connect(intervalEdit, &QLineEdit::textChanged, this, &TStreamTab::OnIntervalEdited);
    connect(chart, &ReadingsChart::markerTextStored, this, [this](int marker, const QString& text) {
        if (settings_)
            settings_->Ini().WriteString(MainFormKeys::Section, marker == 1 ? MainFormKeys::Mark1 : MainFormKeys::Mark2,
                                         text.toStdString());
    });
    connect(chart, &ReadingsChart::labelsToggled, this, [this](bool on) {
        if (settings_) settings_->Ini().WriteBool(MainFormKeys::Section, MainFormKeys::MetkiChecked, on);
    });
    connect(invertButton, &TToggleSpeedButton::toggled, this, [this](bool down) {
        if (session_) session_->SetInverted(down);
    });
    // Without a session, only the chart, the invert button and the settings are wired.
    if (!session_) return;
    connect(session_, &TStreamSession::displayRefresh, this, &TStreamTab::Refresh);
    // The chart repaints on its own display timer; it only learns that points came.
    connect(session_, &TStreamSession::displayRefresh, chart, &ReadingsChart::PointsAdded);
    connect(session_, &TStreamSession::referenceTaken, this, &TStreamTab::OnReferenceTaken);
    connect(session_, &TStreamSession::phaseChanged, this, &TStreamTab::OnPhaseChanged);
    connect(session_, &TStreamSession::stopped, this, &TStreamTab::OnStopped);
    connect(session_, &TStreamSession::controlsLocked, this, [this](bool locked) {
        if (host_.lockControls) host_.lockControls(locked);
    });
    connect(session_, &TStreamSession::message, this, [this](const QString& text) {
        if (host_.presentMessage) host_.presentMessage(text);
    });
}

// ------------------------------------------------------------- numbers

QString TStreamTab::NumberText(double v) const {
    // The shortest general form, up to 15 significant digits.
    char buf[64];
    // 15 significant digits in general form: for example 0.1 gives "0.1", 1.0/3 gives
    // "0.333333333333333", and 1e20 gives "1e+20".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string text(buf, r.ptr);
    // Trailing zeros are trimmed only from a fixed form with a point; an exponent form is left as
    // it is.
    if (text.find('e') == std::string::npos && text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return QString::fromStdString(WithDecimalSeparator(text, host_.decimalSeparator));
}

bool TStreamTab::ReferenceEditValue(double& v) const {
    bool ok = false;
    // The decimal separator of the host is used, and v is assigned even when parsing fails, so
    // callers must check the return value.
    v = static_cast<double>(Str2Float(referenceEdit->text().toStdString(), ok, host_.decimalSeparator));
    return ok;
}

// ------------------------------------------------------------- reference value

void TStreamTab::SelectChoiceSilently(int index) {
    QAbstractButton* b = referenceChoices->button(index);
    // The third choice exists only once it is shown.
    if (!b || (index == 2 && arbitraryChoice->isHidden())) b = lowerBoundaryChoice;
    const bool blocked = referenceChoices->blockSignals(true);
    b->setChecked(true);
    referenceChoices->blockSignals(blocked);
    // The tag follows the button actually checked, not the index asked for.
    referenceTag_ = referenceChoices->id(b);
}

void TStreamTab::ShowThirdChoice() {
    arbitraryChoice->show();
    referenceEdit->show();
    arbitraryUnitLabel->show();
    // The tab order is set again so the newly shown choice and its edit follow the other two.
    setTabOrder(lowerBoundaryChoice, sensorChoice);
    setTabOrder(sensorChoice, arbitraryChoice);
    setTabOrder(arbitraryChoice, referenceEdit);
}

void TStreamTab::ApplyStoredReference() {
    if (!settings_) return;
    const TMainFormSettings s = settings_->ReadMainForm();
    bool ok = false;
    const double stored = static_cast<double>(Str2Float(s.tBase, ok, host_.decimalSeparator));
    // Only a stored reference that parses and is non-zero reveals the third choice. Otherwise a
    // stored choice of 2 (or anything but 1) falls back to 0.
    if (ok && stored != 0) {
        ShowThirdChoice();
        referenceEdit->setText(NumberText(stored));
        SelectChoiceSilently(s.CalcBaseSelect >= 0 && s.CalcBaseSelect <= 2 ? s.CalcBaseSelect : 0);
    } else {
        SelectChoiceSilently(s.CalcBaseSelect == 1 ? 1 : 0);
    }
    // The session receives whichever choice ended up checked, with the stored value when it parsed
    // (which may be 0) and 0 when it did not.
    if (session_) session_->SetReferenceChoice(static_cast<TReferenceChoice>(referenceTag_), ok ? stored : 0);
}

void TStreamTab::OnReferenceClicked(int index) {
    if (settings_) settings_->Ini().WriteInteger(MainFormKeys::Section, MainFormKeys::CalcBaseSelect, index);
    double v = 0;
    const bool number = ReferenceEditValue(v);
    // A live change happens only when the stream is not idle and the choice really differs.
    // Otherwise the choice is only stored for the next Start.
    if (session_ && session_->Phase() != TStreamPhase::Idle && index != referenceTag_) {
        if (index == 1) {
            sensorChoice->setText(kSensorPendingText);
        } else if (index == 2) {
            // An unparsable edit is shown and sent as 0 when the third choice is taken while
            // streaming.
            if (!number) v = 0;
            referenceEdit->setText(NumberText(v));
        }
        session_->SelectChoice(static_cast<TReferenceChoice>(index), number ? v : 0);
    } else if (session_) {
        session_->SetReferenceChoice(static_cast<TReferenceChoice>(index), number ? v : 0);
    }
    referenceTag_ = index;
}

void TStreamTab::OnReferenceTaken(double reference, TReferenceChoice choice) {
    if (choice == TReferenceChoice::FromSensor) {
        sensorChoice->setText(NumberText(reference) + QStringLiteral(" mm (from a sensor)"));
    } else if (choice == TReferenceChoice::Arbitrary) {
        referenceEdit->setText(NumberText(reference));
        if (settings_)
            settings_->Ini().WriteString(MainFormKeys::Section, MainFormKeys::TBase,
                                         referenceEdit->text().toStdString());
    }
}

void TStreamTab::OnReferenceEdited(const QString& text) {
    if (settings_) settings_->Ini().WriteString(MainFormKeys::Section, MainFormKeys::TBase, text.toStdString());
    double v = 0;
    // The edit reaches the session only while the third choice is in force and the text parses;
    // otherwise it is only saved to the ini.
    if (session_ && referenceTag_ == 2 && ReferenceEditValue(v)) session_->SetArbitraryReference(v);
}

void TStreamTab::ZeroReadings() {
    if (!session_) return;
    // Zeroing selects the third choice without a click signal, so the ini's CalcBaseSelect is not
    // written here.
    ShowThirdChoice();
    SelectChoiceSilently(2);
    session_->ZeroReadings();
}

// ------------------------------------------------------------- start and stop

void TStreamTab::StartStream() {
    if (!session_) return;
    // The reference choice in force for this recording.
    const int index = referenceChoices->checkedId();
    double v = 0;
    if (index == 1) {
        sensorChoice->setText(kSensorPendingText);
        session_->SetReferenceChoice(TReferenceChoice::FromSensor, 0);
        referenceTag_ = 1;
    } else if (index == 2 && ReferenceEditValue(v)) {
        referenceEdit->setText(NumberText(v));
        session_->SetReferenceChoice(TReferenceChoice::Arbitrary, v);
        referenceTag_ = 2;
    } else {
        SelectChoiceSilently(0);
        session_->SetReferenceChoice(TReferenceChoice::LowerBoundary, 0);
    }
    const TStreamStart r = session_->Start();
    // After a refused export the focus moves to the interval; the UI below is reset only when the
    // stream actually started.
    if (r == TStreamStart::ExportRefused) intervalEdit->setFocus();
    if (r != TStreamStart::Started) return;
    zeroButton->show();
    invertButton->setText(QStringLiteral("Invert"));
    readingHolder->SetText(QString());
    readingCountHolder->SetText(QString());
    adjustedLabel->hide();
    saveButton->hide();
    // The recording of this stream (the store exists from the first start on).
    if (chart->StreamRunning()) chart->SetStreamRunning(false);
    chart->SetStore(session_->Store());
    chart->SetStreamRunning(true);
}

void TStreamTab::StopStream() {
    zeroButton->hide();
    if (!session_) return;
    // The result is ignored; a Modbus refusal reaches the user through the session's message
    // signal.
    session_->Stop();
}

void TStreamTab::OnStopped() {
    zeroButton->hide();
    // Refresh runs here because the display timer is stopped, so the texts of the stop are shown
    // at once.
    Refresh();
    // Stopped: the newest points are in, the chart can be zoomed and panned.
    chart->PointsAdded();
    chart->SetStreamRunning(false);
}

void TStreamTab::OnPhaseChanged() {
    const TStreamPhase p = session_ ? session_->Phase() : TStreamPhase::Idle;
    // "Start the stream" is disabled while a stop is being confirmed.
    startButton->setEnabled(p == TStreamPhase::Idle);
}

// ------------------------------------------------------------- export

void TStreamTab::OnExportToggled(bool on) {
    // The box is unchecked with its signals blocked so this handler is not entered again. The ini
    // then records the state the box really has.
    if (session_ && !session_->SetExportEnabled(on)) {
        // Refused while streaming (its message was shown): the box goes back.
        const bool blocked = exportBox->blockSignals(true);
        exportBox->setChecked(false);
        exportBox->blockSignals(blocked);
        intervalEdit->setFocus();
        on = false;
    }
    if (settings_) settings_->Ini().WriteInteger(MainFormKeys::Section, MainFormKeys::ExportPotoka, on ? 1 : 0);
}

void TStreamTab::OnIntervalEdited(const QString& text) {
    if (session_) session_->SetExportIntervalText(text);
    if (settings_)
        settings_->Ini().WriteString(MainFormKeys::Section, MainFormKeys::IntervalOfRecord, text.toStdString());
}

// ------------------------------------------------------------- display

void TStreamTab::Refresh() {
    if (!session_) return;
    readingHolder->SetText(session_->ReadingText());
    const QColor color =
        session_->ReadingHasColor() ? ColorOf(session_->ReadingColor()) : palette().color(QPalette::WindowText);
    // A palette set again repaints the label even when nothing changed.
    if (readingLabel->palette().color(QPalette::WindowText) != color) {
        QPalette pal = readingLabel->palette();
        pal.setColor(QPalette::WindowText, color);
        readingLabel->setPalette(pal);
    }
    // The count appears once a stream leaves Idle. After a stop it stays with its last value until
    // the next Start clears it.
    if (session_->Phase() != TStreamPhase::Idle || session_->ReceivedCount() > 0)
        readingCountHolder->SetText(QStringLiteral("Readings: %1").arg(session_->ReceivedCount()));
    adjustedLabel->setVisible(session_->Converter().AdjustedNoticeShown());
    // The save button appears only when the converter holds points.
    saveButton->setVisible(session_->Converter().PointCount() > 0);
}

void TStreamTab::SaveRecording() {
    if (!session_) return;
    const TRecordingSaveResult r = session_->SaveRecording(host_.dataFolder.toStdString());
    if (!r.Ok) {
        if (host_.presentMessage) host_.presentMessage(QString::fromStdString(r.Error));
        return;
    }
    // The saved file's path is shown in status panel 1.
    if (host_.showStatus) host_.showStatus(1, QString::fromStdString(r.Path));
}
