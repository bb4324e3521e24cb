/*
 * Builds the saved-readings window: a collapsible side panel with the table of recordings that a
 * TRecordingFolderScan finds, beside a ReadingsChart of the recording opened from that table.
 * Read-out labels and cut controls sit under the chart. The first show and the update button start
 * a scan. Rows arrive through OnRow, and OnScanFinished enables and re-sorts the table. A double
 * click reads a file into store_, which the chart draws. In cut mode, clicks on the chart mark a
 * range of readings that CutMarked removes from the store and SaveChanges writes to the data
 * folder. Panel width and visibility, column order, sort, auto-width and the chart markers are
 * kept in the settings ini.
 */
#include "recordings/ui/SavedReadingsWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "widgets/OperatorMessage.h"
#include "platform/Paths.h"
#include "recordings/RecordingTexts.h"
#include "text/NumberText.h"
#include "recordings/engine/RecordingFolderScan.h"
#include "shell/ui/WindowGeometry.h"
#include "widgets/CaptionProgressBar.h"
#include "widgets/RadioGroup.h"
#include "widgets/chart/ReadingsChart.h"
#include "widgets/chart/ReadingsPlottable.h"

namespace {

constexpr int kDefaultWidth = 700;
constexpr int kDefaultHeight = 300;
// The smallest width of the expanded panel, and the lowest stored width that RestoreSettings
// accepts.
constexpr int kPanelMinWidth = 115;
// Used as both the minimum and the maximum width while collapsed, leaving room only for the
// vertical caption and the button.
constexpr int kPanelCollapsedWidth = 17;
constexpr int kPanelDefaultWidth = 350;
constexpr int kChartReserve = 100;  // client width kept for the chart beside the panel

// The sort key of a cell, beside its text: numbers and times compare as numbers.
constexpr int kSortKeyRole = Qt::UserRole + 1;

// A table cell that sorts by its key when both cells have one, by text otherwise.
class TFileTableItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // QTableWidget sorting calls this. Point counts 9 and 10 compare as numbers, while as text
    // "10" would sort first. A cell without a key makes the pair compare by text.
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(kSortKeyRole), b = other.data(kSortKeyRole);
        if (a.isValid() && b.isValid()) return a.toDouble() < b.toDouble();
        return text() < other.text();
    }
};

// The first character of a date or time format that is no field letter.
char FormatSeparator(const QString& format, char fallback) {
    // Letters, spaces and non-ASCII characters are skipped. "dd.MM.yyyy" gives '.', "h:mm AP"
    // gives ':', and a format made only of letters gives the fallback.
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c.unicode() < 128) return char(c.unicode());
    return fallback;
}

TRecordingTableSeparators SystemSeparators() {
    const QLocale locale = QLocale::system();
    TRecordingTableSeparators s;
    // The date fallback here is '.', not the struct's default '-'.
    s.Date = FormatSeparator(locale.dateFormat(QLocale::ShortFormat), '.');
    s.Time = FormatSeparator(locale.timeFormat(QLocale::ShortFormat), ':');
    const QString point = locale.decimalPoint();
    // The separator must be a single ASCII character to fit a char. Otherwise '.' is used.
    s.Decimal = (point.size() == 1 && point[0].unicode() < 128) ? char(point[0].unicode()) : '.';
    return s;
}

// The sort keys of a row, by column; nullopt for text columns.
std::optional<double> SortKey(const TRecordingScanRow& row, int column) {
    const TRecordingHeader& head = row.Record.Head;
    // The same slot choice ReadRecordingRow made, so the keys match the cells' texts.
    const TSensorRecording* sensor =
        row.SensorIndex >= 0 && size_t(row.SensorIndex) < row.Record.Sensors.size()
            ? &row.Record.Sensors[size_t(row.SensorIndex)]
            : nullptr;
    // NaN and infinite values get no key, so their cells sort by text.
    auto finite = [](double v) -> std::optional<double> {
        if (std::isfinite(v)) return v;
        return std::nullopt;
    };
    switch (column) {
        case kColumnTimeBegin: return finite(head.TimeBegin);
        case kColumnTimeEnd: return finite(head.TimeEnd);
        // A total time is keyed only when the difference itself is finite.
        case kColumnTotalTime: return finite(head.TimeEnd - head.TimeBegin);
        case kColumnSN: return sensor ? std::optional<double>(sensor->SN) : std::nullopt;
        case kColumnNearBorder: return sensor ? finite(sensor->NearBorder) : std::nullopt;
        case kColumnDiap: return sensor ? finite(sensor->Diap) : std::nullopt;
        case kColumnPointCount: return sensor ? std::optional<double>(sensor->NPoints) : std::nullopt;
        default: return std::nullopt;
    }
}

// The cursors of cut mode: a bracket beside the pointer's line, "[" for
// the left boundary and "]" for the right one. The hot spot is on the line.
QCursor CutCursor(bool left) {
    // Drawn on a transparent 32 by 32 pixmap, with the vertical line at x = 15.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const int x = 15;
    // The bracket's arms point right for "[" and left for "]".
    const int side = left ? 1 : -1;
    const auto draw = [&](const QPen& pen) {
        p.setPen(pen);
        p.drawLine(x, 2, x, 29);
        p.drawLine(x + side * 3, 6, x + side * 3, 25);
        p.drawLine(x + side * 3, 6, x + side * 9, 6);
        p.drawLine(x + side * 3, 25, x + side * 9, 25);
    };
    // A wide white stroke under a narrow black one keeps the bracket visible on both light and
    // dark plots.
    draw(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
    draw(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap));
    p.setPen(QPen(QColor(0xFF, 0x00, 0xFF), 1));
    p.drawLine(x, 3, x, 28);
    p.end();
    // The hot spot sits on the vertical line, so the clicked reading is the one under the line.
    return QCursor(pm, x, 15);
}

// The same colour as the cursor's centre line, for the overlay of the marked readings.
const QColor kCutMarkerColor(0xFF, 0x00, 0xFF);

}  // namespace

// ------------------------------------------------------------- creation

SavedReadingsWindow::SavedReadingsWindow(const SavedReadingsWindowOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window),
      options_(options),
      settings_(options.programFolder.toStdString()) {
    setWindowTitle(QStringLiteral("Working with saved readings"));
    BuildControls();
    // Created after the controls, as a child of the window. Its signals feed the table and the
    // progress bar.
    scan_ = new TRecordingFolderScan(this);
    connect(scan_, &TRecordingFolderScan::progressChanged, this, &SavedReadingsWindow::OnProgress);
    connect(scan_, &TRecordingFolderScan::rowFound, this, &SavedReadingsWindow::OnRow);
    connect(scan_, &TRecordingFolderScan::finished, this, &SavedReadingsWindow::OnScanFinished);
    // Comes last because it fills widgets that BuildControls made and may collapse the panel.
    RestoreSettings();
}

SavedReadingsWindow::~SavedReadingsWindow() {
    // The scan and the chart are children, so they outlive the store: stop
    // the one and detach the other first.
    scan_->Stop();
    chart->SetStore(nullptr);
}

void SavedReadingsWindow::BuildControls() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(3, 3, 3, 3);
    splitter = new QSplitter(Qt::Horizontal, this);
    // The splitter never squeezes a side to nothing. Collapsing is done only by SetPanelCollapsed.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(BuildSidePanel());
    splitter->addWidget(BuildChartSide());
    splitter->setStretchFactor(0, 0);
    // Extra width on resize goes to the chart side, and the panel keeps its width.
    splitter->setStretchFactor(1, 1);
    root->addWidget(splitter);
    setMinimumSize(kDefaultWidth, kDefaultHeight);

    const std::pair<QObject*, const char*> names[] = {
        {splitter, "splitter"},
        {dataPanel, "dataPanel"},
        {dataCaption, "dataCaption"},
        {collapseButton, "collapseButton"},
        {fileTable, "fileTable"},
        {scanProgressBar, "scanProgressBar"},
        {panelButtons, "panelButtons"},
        {rescanButton, "rescanButton"},
        {autoWidthBox, "autoWidthBox"},
        {chart, "chart"},
        {referenceGroup, "referenceGroup"},
        {referenceEdit, "referenceEdit"},
        {readingLabel, "readingLabel"},
        {propertiesLabel, "propertiesLabel"},
        {statusLabel, "statusLabel"},
        {editingGroup, "editingGroup"},
        {leftCutButton, "leftCutButton"},
        {rightCutButton, "rightCutButton"},
        {cutButton, "cutButton"},
        {saveChangesButton, "saveChangesButton"},
    };
    // Gives every listed widget an object name that findChild can use.
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

QWidget* SavedReadingsWindow::BuildSidePanel() {
    dataPanel = new QFrame(this);
    dataPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    dataPanel->setMinimumWidth(kPanelMinWidth);
    auto* layout = new QVBoxLayout(dataPanel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto* head = new QHBoxLayout;
    // SetPanelCollapsed finds this layout by name to turn it upright.
    head->setObjectName(QStringLiteral("dataHead"));
    dataCaption = new QLabel(QStringLiteral("Data"), dataPanel);
    dataCaption->setAlignment(Qt::AlignCenter);
    collapseButton = new QToolButton(dataPanel);
    collapseButton->setText(QStringLiteral("<"));
    collapseButton->setAutoRaise(true);
    collapseButton->setFixedSize(15, 17);
    collapseButton->setToolTip(QStringLiteral("Hide the list"));
    head->addWidget(dataCaption, 1);
    head->addWidget(collapseButton, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(head);

    fileTable = new QTableWidget(0, kRecordingColumnCount, dataPanel);
    fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Single cells until the first scan ends. OnScanFinished then switches to whole rows.
    fileTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    fileTable->setWordWrap(false);
    fileTable->verticalHeader()->hide();
    fileTable->verticalHeader()->setDefaultSectionSize(fileTable->fontMetrics().height() + 6);
    QHeaderView* header = fileTable->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // Columns can be neither moved nor clicked until the first scan has ended.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    fileTable->setEnabled(false);  // until the first scan has ended
    layout->addWidget(fileTable, 1);

    scanProgressBar = new TCaptionProgressBar(dataPanel);
    // The scan reports percentages, so the bar runs from 0 to 100.
    scanProgressBar->SetMax(100);
    scanProgressBar->hide();
    layout->addWidget(scanProgressBar);

    panelButtons = new QWidget(dataPanel);
    auto* buttons = new QVBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    rescanButton = new QPushButton(QStringLiteral("Update the list"), panelButtons);
    autoWidthBox = new QCheckBox(QStringLiteral("Autofit a columns"), panelButtons);
    buttons->addWidget(rescanButton, 0, Qt::AlignHCenter);
    buttons->addWidget(autoWidthBox);
    layout->addWidget(panelButtons);

    connect(collapseButton, &QToolButton::clicked, this, [this] { SetPanelCollapsed(!collapsed_); });
    connect(rescanButton, &QPushButton::clicked, this, [this] { Rescan(); });
    connect(autoWidthBox, &QCheckBox::toggled, this, [this](bool on) {
        // Written at each toggle. RestoreSettings blocks this signal while it sets the stored
        // value.
        settings_.Ini().WriteBool(SavedFormKeys::Section, SavedFormKeys::AutoWidth, on);
    });
    connect(fileTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenRow(row); });
    connect(header, &QHeaderView::sectionMoved, this, &SavedReadingsWindow::OnSectionMoved);
    connect(header, &QHeaderView::sectionClicked, this, &SavedReadingsWindow::OnSectionClicked);
    // A resize of the panel writes its state, and a press on the collapsed panel expands it.
    dataPanel->installEventFilter(this);
    return dataPanel;
}

QWidget* SavedReadingsWindow::BuildChartSide() {
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    ReadingsChartOptions chartOptions;
    chartOptions.applicationCursor = true;
    chartOptions.fromSensorSuffix = QStringLiteral(" mm (from a sensor)");
    // Read once when the chart is built. The table instead takes the system separators at each
    // scan.
    chartOptions.decimalSeparator = SystemSeparators().Decimal;
    chart = new ReadingsChart(chartOptions, side);
    chart->setEnabled(false);
    // The destructor detaches the chart from store_ before store_ goes away.
    chart->SetStore(&store_);
    QCustomPlot* plot = chart->Plot();
    // An extra graph on the readings' axes that shows the marked range.
    cutMarkerGraph = plot->addGraph(plot->xAxis, plot->yAxis);
    cutMarkerGraph->setPen(QPen(kCutMarkerColor, 2));
    cutMarkerGraph->setAdaptiveSampling(true);
    // Installed after the chart's own filter, so it sees a release first.
    plot->installEventFilter(this);
    connect(chart, &ReadingsChart::readoutTaken, this, &SavedReadingsWindow::ShowReadout);
    connect(chart, &ReadingsChart::viewChanged, this, [this] {
        // The marker's line is as wide as the readings' line at this zoom.
        // (more readings in view than pixel columns: drawn one pixel wide).
        const double span = chart->Plot()->xAxis->range().size();
        QPen pen = cutMarkerGraph->pen();
        // With 2000 readings in view on an 800-pixel plot area the pen is 1 pixel wide. With fewer
        // readings than pixel columns, StoppedMarkerStyle picks the width.
        pen.setWidth(span + 1 > chart->PlotArea().width() ? 1 : StoppedMarkerStyle(span).LineWidth);
        cutMarkerGraph->setPen(pen);
    });
    connect(chart, &ReadingsChart::markerTextStored, this, [this](int marker, const QString& text) {
        // Marker 1 goes to Mark1, and any other marker to Mark2.
        settings_.Ini().WriteString(SavedFormKeys::Section, marker == 1 ? SavedFormKeys::Mark1 : SavedFormKeys::Mark2,
                                    text.toStdString());
    });
    connect(chart, &ReadingsChart::labelsToggled, this, [this](bool shown) {
        settings_.Ini().WriteBool(SavedFormKeys::Section, SavedFormKeys::MetkiChecked, shown);
    });
    layout->addWidget(chart, 1);

    // Under the chart, kept low so the chart has room at the smallest size:
    // the reference reported for the reading under the cursor, the read-out,
    // and the cut controls.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    referenceGroup = new TRadioGroup(QStringLiteral(" Reference value: "),
                                     {QStringLiteral("0 (from a lower boundary)"),
                                      QStringLiteral("... (from the sensor)"), QStringLiteral("mm (arbitrarily)")},
                                     false, side);
    referenceEdit = new QLineEdit(QStringLiteral("..."), referenceGroup);
    referenceEdit->setReadOnly(true);
    referenceEdit->setFixedWidth(64);
    // If the group's layout is not a box layout, the edit is not placed in it.
    if (auto* column = qobject_cast<QBoxLayout*>(referenceGroup->layout())) {
        column->setSpacing(0);
        column->setContentsMargins(6, 0, 6, 2);
        // The edit goes in front of the third choice.
        QRadioButton* third = referenceGroup->Button(2);
        column->removeWidget(third);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(referenceEdit);
        row->addWidget(third, 1);
        // Inserted at index 2, so the row takes the slot the third button had.
        column->insertLayout(2, row);
    }
    // The group only reports the reading under the cursor: a click re-selects that.
    connect(referenceGroup, &TRadioGroup::itemIndexChanged, this, [this] {
        // After a rescan reportedReference_ is -1, so a click leaves no choice selected.
        if (referenceGroup->ItemIndex() != reportedReference_) referenceGroup->SetItemIndex(reportedReference_);
    });
    bottom->addWidget(referenceGroup, 0, Qt::AlignTop);

    bottom->addStretch(1);

    // The read-out line: the reading under the cross-hair in its own colour,
    // its properties, and what was opened (or why nothing is drawn).
    auto* readout = new QHBoxLayout;
    readout->setSpacing(8);
    readingLabel = new QLabel(side);
    QFont big = readingLabel->font();
    big.setPointSize(big.pointSize() + 2);
    big.setBold(true);
    readingLabel->setFont(big);
    propertiesLabel = new QLabel(side);
    statusLabel = new QLabel(side);
    statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {propertiesLabel, statusLabel}) {
        // Long texts are cut at the window's width rather than widening it.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    readout->addWidget(readingLabel);
    // The properties and status labels share the leftover width in the ratio 1 to 2.
    readout->addWidget(propertiesLabel, 1);
    readout->addWidget(statusLabel, 2);
    layout->addLayout(readout);

    editingGroup = new QGroupBox(QStringLiteral(" Editing the data array "), side);
    auto* edit = new QGridLayout(editingGroup);
    edit->setContentsMargins(6, 2, 6, 4);
    edit->setSpacing(3);
    leftCutButton = new QToolButton(editingGroup);
    leftCutButton->setText(QStringLiteral("["));
    leftCutButton->setToolTip(QStringLiteral("Set the left cut boundary"));
    rightCutButton = new QToolButton(editingGroup);
    rightCutButton->setText(QStringLiteral("]"));
    rightCutButton->setToolTip(QStringLiteral("Set the right cut boundary"));
    for (QToolButton* b : {leftCutButton, rightCutButton}) {
        // Checkable. OnCutButton keeps the two from being down together.
        b->setCheckable(true);
        b->setFixedSize(30, 24);
    }
    cutButton = new QPushButton(QStringLiteral("X"), editingGroup);
    cutButton->setToolTip(QStringLiteral("Cut a piece"));
    cutButton->setFixedSize(30, 24);
    saveChangesButton = new QPushButton(QStringLiteral("Save changes"), editingGroup);
    edit->addWidget(leftCutButton, 0, 0);
    edit->addWidget(rightCutButton, 0, 1);
    edit->addWidget(cutButton, 0, 2);
    edit->addWidget(saveChangesButton, 1, 0, 1, 3);
    // Cut waits for a marked range and save waits for a cut. The group shows only for a recording
    // with a sensor.
    cutButton->setEnabled(false);
    saveChangesButton->setEnabled(false);
    editingGroup->hide();
    bottom->addWidget(editingGroup, 0, Qt::AlignTop);
    layout->addLayout(bottom);

    connect(leftCutButton, &QToolButton::toggled, this, [this](bool down) { OnCutButton(TCutMode::Left, down); });
    connect(rightCutButton, &QToolButton::toggled, this, [this](bool down) { OnCutButton(TCutMode::Right, down); });
    connect(cutButton, &QPushButton::clicked, this, [this] { CutMarked(); });
    connect(saveChangesButton, &QPushButton::clicked, this, [this] { SaveChanges(); });
    return side;
}

void SavedReadingsWindow::RestoreSettings() {
    geometry_ = new TWindowGeometry(this, settings_, QString::fromLatin1(SavedFormKeys::Section),
                                    QSize(kDefaultWidth, kDefaultHeight), options_.screenSize);
    geometry_->Restore();
    geometry_->StartTracking(20);

    const TIniFile& ini = settings_.Ini();
    using namespace SavedFormKeys;
    // Signals are blocked so that setting the stored value does not write it straight back.
    autoWidthBox->blockSignals(true);
    autoWidthBox->setChecked(ini.ReadBool(Section, AutoWidth, true));
    autoWidthBox->blockSignals(false);
    layout_ = DecodeTableLayout(ini.ReadString(Section, GridColumns, ""));
    chart->SetMarkers(QString::fromStdString(ini.ReadString(Section, Mark1, "")),
                      QString::fromStdString(ini.ReadString(Section, Mark2, "")),
                      ini.ReadBool(Section, MetkiChecked, false));
    // Titles are set first because they give the starting column widths. The header order is then
    // applied to those columns.
    FillHeadRow();
    ApplyLayoutToHeader();

    // The panel's width (set at the first show, once the window is laid
    // out): the stored one when it leaves room for the chart.
    const int client = width() - 6;
    int stored = ini.ReadInteger(Section, GridWidth, kPanelDefaultWidth);
    if (stored < kPanelMinWidth || stored > client - kChartReserve)
        stored = std::max(kPanelMinWidth, client - kChartReserve);
    // Collapsing here stores the panel's current width in rememberedWidth_, which the next line
    // replaces with the stored width.
    if (!ini.ReadBool(Section, GridShown, true)) SetPanelCollapsed(true);
    rememberedWidth_ = stored;
    // What was read is what the file holds: nothing to write back.
    writtenWidth_ = rememberedWidth_;
    writtenShown_ = collapsed_ ? 0 : 1;
    // Set last, so WritePanelState, and with it the SetPanelCollapsed call above, writes nothing
    // during the restore.
    panelSettled_ = true;
}

// The column titles, each column as wide as its title.
void SavedReadingsWindow::FillHeadRow() {
    const auto& titles = RecordingColumnTitles();
    QStringList labels;
    for (const std::string& t : titles) labels << QString::fromStdString(t);
    fileTable->setHorizontalHeaderLabels(labels);
    const QFontMetrics fm(fileTable->horizontalHeader()->font());
    for (int k = 0; k < kRecordingColumnCount; ++k)
        fileTable->setColumnWidth(k, fm.horizontalAdvance(labels[k]) + 6 + 12);
}

// The model's columns are the kinds; the header shows them in the layout's order.
void SavedReadingsWindow::ApplyLayoutToHeader() {
    // While this is set, OnSectionMoved ignores the moves made here.
    applyingLayout_ = true;
    QHeaderView* header = fileTable->horizontalHeader();
    for (int p = 0; p < kRecordingColumnCount; ++p) {
        // Positions before p are already settled. With Columns = {2, 0, 1}, p = 0 moves column 2
        // from visual 2 to 0, and the other two are then already in place.
        const int from = header->visualIndex(layout_.Columns[p]);
        if (from != p) header->moveSection(from, p);
    }
    applyingLayout_ = false;
}

void SavedReadingsWindow::WriteLayout() {
    settings_.Ini().WriteString(SavedFormKeys::Section, SavedFormKeys::GridColumns, EncodeTableLayout(layout_));
}

void SavedReadingsWindow::WritePanelState() {
    if (!panelSettled_) return;
    // While collapsed the panel is only 17 pixels wide, so the width it had before is the one
    // stored.
    const int width = collapsed_ ? rememberedWidth_ : dataPanel->width();
    const int shown = collapsed_ ? 0 : 1;
    // Only changed values are written, so repeated resizes to the same width cost nothing.
    if (width == writtenWidth_ && shown == writtenShown_) return;
    using namespace SavedFormKeys;
    if (width != writtenWidth_) settings_.Ini().WriteInteger(Section, GridWidth, width);
    if (shown != writtenShown_) settings_.Ini().WriteBool(Section, GridShown, shown == 1);
    writtenWidth_ = width;
    writtenShown_ = shown;
}

void SavedReadingsWindow::SetPanelCollapsed(bool collapsed) {
    // Returns when nothing changes, so a second collapse cannot overwrite rememberedWidth_ with
    // the collapsed width.
    if (collapsed == collapsed_) return;
    auto* head = dataPanel->findChild<QHBoxLayout*>(QStringLiteral("dataHead"));
    if (collapsed) {
        rememberedWidth_ = dataPanel->width();
        collapsed_ = true;
        fileTable->hide();
        panelButtons->hide();
        scanProgressBar->hide();
        // Hiding the handle keeps the collapsed panel from being dragged wider.
        splitter->handle(1)->hide();
        dataPanel->setMinimumWidth(kPanelCollapsedWidth);
        dataPanel->setMaximumWidth(kPanelCollapsedWidth);
        dataPanel->layout()->setContentsMargins(0, 0, 0, 0);
        // Turns the head upright, with the button above the caption.
        if (head) head->setDirection(QBoxLayout::BottomToTop);
        // One letter per line, to fit the narrow panel.
        dataCaption->setText(QStringLiteral("D\na\nt\na"));
        dataCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        collapseButton->setText(QStringLiteral(">"));
        collapseButton->setToolTip(QStringLiteral("Show the list"));
        // The hand cursor marks the whole panel as clickable, since eventFilter expands it on any
        // press.
        dataPanel->setCursor(Qt::PointingHandCursor);
    } else {
        collapsed_ = false;
        dataPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        dataPanel->setMinimumWidth(kPanelMinWidth);
        dataPanel->layout()->setContentsMargins(2, 2, 2, 2);
        if (head) head->setDirection(QBoxLayout::LeftToRight);
        dataCaption->setText(QStringLiteral("Data"));
        dataCaption->setAlignment(Qt::AlignCenter);
        collapseButton->setText(QStringLiteral("<"));
        collapseButton->setToolTip(QStringLiteral("Hide the list"));
        dataPanel->unsetCursor();
        splitter->handle(1)->show();
        fileTable->show();
        panelButtons->show();
        // Collapsing hid the bar, so it comes back only while a scan is running.
        if (Scanning()) scanProgressBar->show();
        const int total = splitter->width();
        // On a 700-wide splitter a remembered width of 650 is clamped to 600, leaving 100 for the
        // chart.
        const int w = std::clamp(rememberedWidth_, kPanelMinWidth, std::max(kPanelMinWidth, total - kChartReserve));
        splitter->setSizes({w, std::max(0, total - w)});
    }
    WritePanelState();
}

// ------------------------------------------------------------- events

void SavedReadingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sizes the splitter and starts a scan. Later shows keep the table as it
    // is.
    if (!firstShown_) {
        firstShown_ = true;
        if (!collapsed_) {
            const int total = splitter->width();
            // Done here because only now does the splitter have its real width.
            splitter->setSizes({rememberedWidth_, std::max(0, total - rememberedWidth_)});
        }
        Rescan();
    }
}

bool SavedReadingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // The check on chart is needed because the filter is already on dataPanel while the side panel
    // is built, before chart exists.
    if (chart && watched == chart->Plot()) {
        const QEvent::Type type = event->type();
        // In cut mode the right button belongs to this window: it ends cut
        // mode instead of panning or opening the chart's menu.
        const bool rightInCutMode = cutMode_ != TCutMode::None && (type == QEvent::MouseButtonPress ||
                                                                   type == QEvent::MouseButtonRelease) &&
                                    static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        // Every plot event passes through ChartMouse. Only right-button presses and releases in
        // cut mode are kept from the plot.
        ChartMouse(event);
        return rightInCutMode;
    }
    if (watched == dataPanel) {
        // Resizes during construction and before the window is shown are not written.
        if (event->type() == QEvent::Resize && isVisible()) WritePanelState();
        // The press still goes on to the panel after it expands it.
        if (event->type() == QEvent::MouseButtonPress && collapsed_) SetPanelCollapsed(false);
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------- scan

bool SavedReadingsWindow::Scanning() const { return scan_->IsRunning(); }

void SavedReadingsWindow::Rescan() {
    ResetCutState();
    editingGroup->hide();
    reportedReference_ = -1;
    referenceGroup->SetItemIndex(-1);
    if (QRadioButton* b = referenceGroup->Button(1)) b->setText(QStringLiteral("... (from the sensor)"));
    readingLabel->clear();
    propertiesLabel->clear();
    statusLabel->clear();
    referenceEdit->setText(QStringLiteral("..."));

    chart->setEnabled(false);
    // The store is emptied before the chart is told, so the chart does not draw the old recording.
    store_.CleanBeforeDataLoad();
    chart->RecordingReplaced();
    // Sorting is off while rows are appended, so a row stays at the index OnRow inserted it at.
    // OnScanFinished applies the sort.
    fileTable->setSortingEnabled(false);
    fileTable->setRowCount(0);
    // setRowCount(0) deleted the items, so openedItem_ would dangle.
    openedItem_ = nullptr;
    recordingShown_ = false;
    // Enabled again in OnScanFinished. A stopped scan emits no finished, but Start replaces it
    // with one that will.
    rescanButton->setEnabled(false);
    scanProgressBar->Reset();
    if (!collapsed_) scanProgressBar->show();

    scan_->Start(options_.programFolder, SystemSeparators());
}

void SavedReadingsWindow::OnProgress(int percent) {
    scanProgressBar->SetCaption(QString::number(percent) + QStringLiteral(" %"));
    scanProgressBar->SetPosition(percent);
}

void SavedReadingsWindow::OnRow(const TRecordingScanRow& row) {
    // Appended at the end. With sorting off it stays at row r.
    const int r = fileTable->rowCount();
    fileTable->insertRow(r);
    const bool autoWidth = autoWidthBox->isChecked();
    const QFontMetrics fm(fileTable->font());
    for (int k = 0; k < kRecordingColumnCount; ++k) {
        const QString text = QString::fromStdString(row.Cells[size_t(k)]);
        auto* item = new TFileTableItem(text);
        // Only numeric and time columns get a key, so text columns sort by their text.
        if (const auto key = SortKey(row, k)) item->setData(kSortKeyRole, *key);
        fileTable->setItem(r, k, item);
        if (autoWidth) {
            // The text plus 12 pixels. A column only widens, so a long value widens it for good.
            const int wanted = fm.horizontalAdvance(text) + 6 + 6;
            if (fileTable->columnWidth(k) < wanted) fileTable->setColumnWidth(k, wanted);
        }
    }
}

void SavedReadingsWindow::OnScanFinished() {
    rescanButton->setEnabled(true);
    scanProgressBar->hide();
    QHeaderView* header = fileTable->horizontalHeader();
    // Only the first finished scan unlocks moving and clicking the columns and whole-row
    // selection.
    if (!tableReady_) {
        tableReady_ = true;
        header->setSectionsMovable(true);
        header->setSectionsClickable(true);
        fileTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    if (layout_.SortMode != 0 && layout_.SortedPosition >= 0) {
        // SortedPosition is a visual position, so the column kind is looked up there. sortItems
        // and the indicator take the logical column.
        const int kind = layout_.Columns[size_t(layout_.SortedPosition)];
        // A SortMode of 1 sorts ascending, and any other non-zero mode sorts descending.
        const Qt::SortOrder order = layout_.SortMode == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
        fileTable->sortItems(kind, order);
        header->setSortIndicator(kind, order);
        header->setSortIndicatorShown(true);
    }
    fileTable->setEnabled(true);
    emit scanFinished();
}

// ------------------------------------------------------------- table layout

void SavedReadingsWindow::OnSectionMoved(int, int oldVisual, int newVisual) {
    if (applyingLayout_) return;
    // The drag is mirrored in layout_ and written at once.
    MoveTableColumn(layout_, oldVisual, newVisual);
    WriteLayout();
}

void SavedReadingsWindow::OnSectionClicked(int logical) {
    // A header click before the first scan ends changes nothing.
    if (!tableReady_) return;
    QHeaderView* header = fileTable->horizontalHeader();
    // The visual position is stored, matching how OnScanFinished reads it back.
    const int position = header->visualIndex(logical);
    // A click on the sorted column turns its direction; another column sorts ascending.
    const bool same = layout_.SortMode != 0 && layout_.SortedPosition == position;
    // A second click on the ascending column gives mode 2, a third gives 1 again, and a click on
    // any other column gives 1.
    const int mode = same && layout_.SortMode == 1 ? 2 : 1;
    const Qt::SortOrder order = mode == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    fileTable->sortItems(logical, order);
    header->setSortIndicator(logical, order);
    header->setSortIndicatorShown(true);
    layout_.SortedPosition = position;
    layout_.SortMode = mode;
    WriteLayout();
}

// ------------------------------------------------------------- recording

int SavedReadingsWindow::OpenedRow() const { return openedItem_ ? openedItem_->row() : -1; }

void SavedReadingsWindow::OpenRow(int row) {
    // The path column is fetched by kind, so it is found whatever the visual order.
    QTableWidgetItem* item = fileTable->item(row, kColumnPath);
    if (!item) return;
    const std::string path = item->text().toStdString();
    // This read loads the points as well, unlike the scan's read.
    const int result = store_.ReadFromFileWithArrayOnceMore(path);
    openedItem_ = item;
    const TRecording* record = store_.CurrentRecord();
    // The recording counts as shown only when the store's current record is this file.
    recordingShown_ = record && record->Head.Path == path;
    ShowRecording(true);
    // The status line ShowRecording just wrote gets the read result added when the read was
    // incomplete.
    if (recordingShown_ && result != kReadComplete)
        statusLabel->setText(statusLabel->text() + QStringLiteral(" (") +
                             QString::fromStdString(ReadResultText(result)) + QStringLiteral(")"));
    // When nothing could be shown, the status is replaced by the reason.
    if (!recordingShown_)
        statusLabel->setText(QStringLiteral("The recording cannot be read: ") +
                             QString::fromStdString(ReadResultText(result)));
}

// Draws the open recording (or nothing) and resets the cut state.
void SavedReadingsWindow::ShowRecording(bool resetZoom) {
    const TSensorRecording* sensor = recordingShown_ ? store_.CurrentSensor() : nullptr;
    if (!recordingShown_) {
        statusLabel->clear();
    } else if (!sensor) {
        statusLabel->setText(QStringLiteral("The recording holds no sensor data: nothing to draw"));
    } else if (sensor->Points.empty()) {
        statusLabel->setText(QStringLiteral("The recording holds no readings"));
    } else {
        statusLabel->setText(QStringLiteral("%1 readings, SN %2").arg(sensor->Points.size()).arg(sensor->SN));
    }
    // The ranges are saved before SetStore, so they can be put back when resetZoom is false.
    const QCPRange x = chart->Plot()->xAxis->range(), y = chart->Plot()->yAxis->range();
    // A recording that could not be read leaves the chart empty, whatever
    // the store held before.
    chart->SetStore(recordingShown_ ? &store_ : nullptr);
    // After a cut the chart stays where the operator was looking.
    if (!resetZoom) chart->ZoomTo(x.lower, x.upper, std::make_pair(y.lower, y.upper));
    // The chart can be used only when there are readings to point at.
    chart->setEnabled(sensor && !sensor->Points.empty());
    // A marker belongs to the points as they were, so it is cleared on every redraw.
    ResetCutState();
    // Shown whenever a sensor exists, even one with no readings.
    editingGroup->setVisible(sensor != nullptr);
}

void SavedReadingsWindow::ResetCutState() {
    // The marker is cleared before DrawCutMarker, so the overlay is drawn empty.
    marker_.reset();
    DrawCutMarker();
    LeaveCutMode();
    cutButton->setEnabled(false);
    saveChangesButton->setEnabled(false);
}

void SavedReadingsWindow::OnCutButton(TCutMode mode, bool down) {
    // The two buttons exclude each other; both may be up.
    QToolButton* other = mode == TCutMode::Left ? rightCutButton : leftCutButton;
    if (down && other->isChecked()) {
        // Blocked so the other button's toggled signal does not call back here and reset cutMode_
        // to None.
        const bool blocked = other->blockSignals(true);
        other->setChecked(false);
        other->blockSignals(blocked);
    }
    // Releasing the pressed button leaves cut mode.
    cutMode_ = down ? mode : TCutMode::None;
    UpdateCutCursor();
}

void SavedReadingsWindow::ClickReading(size_t i) {
    if (!recordingShown_ || cutMode_ == TCutMode::None) return;
    // ClickCutBoundary decides the new marker and whether a cut may be made, from the mode, the
    // old marker, the clicked index and the point count.
    const TCutClick click = ClickCutBoundary(cutMode_, marker_, i, store_.PointCount());
    marker_ = click.Marker;
    cutButton->setEnabled(click.CutEnabled);
    // Redrawn only when the marker actually changed.
    if (click.Changed) DrawCutMarker();
}

void SavedReadingsWindow::LeaveCutMode() {
    cutMode_ = TCutMode::None;
    UpdateCutCursor();
    for (QToolButton* b : {leftCutButton, rightCutButton}) {
        // Blocked so that raising the buttons does not re-enter OnCutButton.
        const bool blocked = b->blockSignals(true);
        b->setChecked(false);
        b->blockSignals(blocked);
    }
}

void SavedReadingsWindow::CutMarked() {
    if (!marker_ || !recordingShown_) return;
    // If the cut is refused, the store, the table and the chart stay as they were.
    if (!store_.ApplyCutting(marker_->First, marker_->Last)) return;
    // The open recording's row shows the new count.
    const int row = OpenedRow();
    if (QTableWidgetItem* count = row >= 0 ? fileTable->item(row, kColumnPointCount) : nullptr) {
        const size_t n = store_.PointCount();
        // Both the text and the sort key change, so sorting uses the new count.
        count->setText(QString::number(n));
        count->setData(kSortKeyRole, double(n));
    }
    // false keeps the view where it was. ShowRecording also resets the cut state.
    ShowRecording(false);
    // Must come after ShowRecording, whose ResetCutState disables the button.
    saveChangesButton->setEnabled(true);
}

void SavedReadingsWindow::SaveChanges() {
    const TRecordingSaveResult saved =
        store_.SaveToFile(platform::DataFolder(options_.programFolder.toStdString()));
    if (!saved.Ok) {
        // The button stays usable: the operator may free the disk and try again.
        if (saved.FolderFailed)
            ShowMessage(QString::fromStdString(saved.Error));
        else
            ShowMessage(QStringLiteral("The recording could not be saved to ") + QString::fromStdString(saved.Path) +
                        QStringLiteral(":\r") + QString::fromStdString(saved.Error));
        return;
    }
    // Disabled only after a successful save. Another cut enables it again.
    saveChangesButton->setEnabled(false);
    statusLabel->setText(QStringLiteral("Saved as ") + QString::fromStdString(saved.Path));
}

QString SavedReadingsWindow::StatusText() const { return statusLabel->text(); }

void SavedReadingsWindow::ShowMessage(const QString& text) {
    ShowOperatorMessage(this, text, options_.presentMessage);
}

// ------------------------------------------------------------- chart

void SavedReadingsWindow::ChartMouse(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return;
    const auto* e = static_cast<QMouseEvent*>(event);
    const QPoint at = e->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // The press point is kept to tell a click from a drag.
        pressAt_ = at;
        dragged_ = false;
        if (e->button() == Qt::RightButton) rightPressed_ = true;
        return;
    }
    if (type == QEvent::MouseMove) {
        if (e->buttons() != Qt::NoButton) {
            // A move of more than 2 pixels, measured as the Manhattan length, counts as a drag, so
            // panning never sets a boundary.
            if ((at - pressAt_).manhattanLength() > 2) dragged_ = true;
        } else {
            // A move with no button down refreshes the cursor.
            UpdateCutCursor();
        }
        return;
    }
    // A release: the cut boundaries first, then the chart's own handling.
    if (rightPressed_ || (e->buttons() & Qt::RightButton)) {
        rightPressed_ = false;
        if (cutMode_ != TCutMode::None) LeaveCutMode();
        return;
    }
    const bool shiftLeft = (e->modifiers() & Qt::ShiftModifier) && e->button() == Qt::LeftButton;
    // Only a plain left click inside the plot area, without Shift and without dragging, can set a
    // boundary.
    if (e->button() != Qt::LeftButton || shiftLeft || dragged_ || !chart->PlotArea().contains(at)) return;
    if (cutMode_ == TCutMode::None) return;
    // The key under the pointer is rounded to the nearest reading, so 41.6 picks reading 42.
    const double x = std::round(chart->Plot()->xAxis->pixelToCoord(at.x()));
    // Negative and too-large keys are rejected before the cast to size_t.
    if (x < 0 || x >= double(std::numeric_limits<size_t>::max())) return;
    ClickReading(size_t(x));
}

void SavedReadingsWindow::UpdateCutCursor() {
    QWidget* plot = chart->Plot();
    if (cutMode_ == TCutMode::None) plot->unsetCursor();
    else plot->setCursor(CutCursor(cutMode_ == TCutMode::Left));
}

QVector<QPointF> SavedReadingsWindow::CutMarkerPoints() const {
    QVector<QPointF> out;
    // Reads the overlay's points back from the marker graph.
    for (auto it = cutMarkerGraph->data()->constBegin(); it != cutMarkerGraph->data()->constEnd(); ++it)
        out.push_back(QPointF(it->key, it->value));
    return out;
}

// The marked readings copied point by point; a gap stays a gap.
void SavedReadingsWindow::DrawCutMarker() {
    QVector<double> keys, values;
    if (marker_) {
        // RecordingStoreLock is held while the points are read.
        std::lock_guard<std::mutex> lock(RecordingStoreLock());
        const TSensorRecording* s = store_.CurrentSensor();
        // Drawn only when the range lies within the points. Otherwise the overlay is emptied.
        if (s && marker_->Last < s->Points.size()) {
            // Both ends are included, so First 10 and Last 12 give 3 points.
            for (size_t i = marker_->First; i <= marker_->Last; ++i) {
                keys.push_back(double(i));
                values.push_back(s->Points[i].Value);
            }
        }
    }
    // The last argument tells the graph the keys are already sorted.
    cutMarkerGraph->setData(keys, values, true);
    // A queued replot, so several changes in a row are drawn once.
    chart->Plot()->replot(QCustomPlot::rpQueuedReplot);
}

// The reading under the cross-hair: value in its own colour, its
// properties, and the reference it was taken with (reported only).
void SavedReadingsWindow::ShowReadout(const ChartReadout& r) {
    readingLabel->setText(r.ValueText);
    QPalette pal = readingLabel->palette();
    pal.setColor(QPalette::WindowText, ColorOfBgr(r.Color));
    readingLabel->setPalette(pal);
    propertiesLabel->setText(r.PropertyLines);
    // The second choice shows the reported text only when it is the reference in use.
    if (QRadioButton* b = referenceGroup->Button(1))
        b->setText(r.ReferenceChoice == 1 ? r.ReferenceText : QStringLiteral("... (from the sensor)"));
    // The edit shows as many decimals as readings of the recording's range have.
    referenceEdit->setText(r.ReferenceChoice == 2 ? QString::fromStdString(ResultTextForRange(
                                                        store_.GetCurrentDiap(), r.Base, SystemSeparators().Decimal))
                                                  : QStringLiteral("..."));
    // Set before SetItemIndex, so the group's change handler finds the new index already reported
    // and does not undo it.
    reportedReference_ = r.ReferenceChoice;
    referenceGroup->SetItemIndex(r.ReferenceChoice);
}
