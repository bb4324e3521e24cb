/*
 * The latching tab: command buttons down the left, the results table to their right, and "Clear
 * table" and the export buttons below it. When it has a TLatchEngine, the buttons start its
 * operations, and the widget mirrors the engine's table through rowAppended and tableCleared,
 * replaying any existing rows first. Sizes follow another widget, sizeSource, through an event
 * filter that redoes the layout on each resize. Exports write fixed files in the data folder
 * through the engine, then open them with the openUrl hook. Failures go to the presentError hook
 * or a message box.
 */
#include "latch/ui/LatchingTab.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QUrl>

#include "latch/LatchWorkbook.h"
#include "latch/engine/LatchEngine.h"
#include "widgets/ElidingHeaderView.h"

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 160;
constexpr int kButtonHeight = 28;
// The table starts right of the button column: 8 + 160 + 8 = 176.
constexpr int kTableLeft = kMargin + kButtonWidth + kMargin;

// The window-size rules of the buttons below the table.
constexpr int kClearTableFromBottom = 174;
// Export buttons are 34 high and the clear button 28, so starting 3 pixels higher centres both on
// one line; at a window height of 600 both centres fall at 440.
constexpr int kExportFromBottom = 177;

}  // namespace

TLatchingTab::TLatchingTab(TLatchEngine* latch, QWidget* sizeSource, QWidget* parent)
    : QWidget(parent), latch_(latch), sizeSource_(sizeSource) {
    // A hook that can be replaced; the exports skip opening the file when it is empty.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // Buttons are parented to the tab, which owns and deletes them.
    auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    latchButton = button("Latch the result", "latchButton");
    readLatchButton = button("Read from latch", "readLatchButton");
    readLastButton = button("Read the last result", "readLastButton");
    latchAllButton = button("Latch all", "latchAllButton");
    readAllButton = button("Read all", "readAllButton");
    clearTableButton = button("Clear table", "clearTableButton");
    excelButton = button("Excel", "excelButton");
    textButton = button("TXT", "textButton");
    latchButton->setToolTip(QStringLiteral("Latch the result of the selected sensor"));
    readLatchButton->setToolTip(QStringLiteral("Read the latched result of the selected sensor"));
    readLastButton->setToolTip(QStringLiteral("Read the last result of the selected sensor"));
    latchAllButton->setToolTip(QStringLiteral("Latch the results of all found sensors at once"));
    readAllButton->setToolTip(QStringLiteral("Read the latched results of all found sensors"));
    clearTableButton->setToolTip(QStringLiteral("Clear the table"));
    excelButton->setToolTip(QStringLiteral("Export the table to Excel"));
    textButton->setToolTip(QStringLiteral("Export the table to a text file "));
    excelButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    textButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));

    // One row from the start: the empty row shown when there is no data.
    table = new QTableWidget(1, kLatchColumnCount, this);
    table->setObjectName(QStringLiteral("latchTable"));
    QStringList titles;
    for (const std::string& t : LatchColumnTitles()) titles << QString::fromStdString(t);
    // At the default window size "Network address" takes two lines instead of being cut.
    auto* header = new TElidingHeaderView(Qt::Horizontal, table);
    // Lets a long title such as "Network address" wrap onto a second line.
    header->SetTwoLineTitles(true);
    table->setHorizontalHeader(header);
    table->setHorizontalHeaderLabels(titles);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->hide();
    // The table is read-only, and a click selects exactly one whole row.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // No horizontal scroll bar; ApplyWindowSize sizes the columns to the table's width instead.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);

    // Without an engine the command buttons stay unconnected and both exports return at once.
    if (latch_) {
        TLatchEngine* l = latch_;
        // The engine is the context of each connection, so they end when it is destroyed.
        connect(latchButton, &QPushButton::clicked, l, [l] { l->LatchSelected(); });
        connect(readLatchButton, &QPushButton::clicked, l, [l] { l->ReadLatchSelected(); });
        connect(readLastButton, &QPushButton::clicked, l, [l] { l->ReadLastSelected(); });
        connect(latchAllButton, &QPushButton::clicked, l, [l] { l->LatchAll(); });
        connect(readAllButton, &QPushButton::clicked, l, [l] { l->ReadAll(); });
        connect(clearTableButton, &QPushButton::clicked, l, [l] { l->ClearTable(); });
        connect(l, &TLatchEngine::rowAppended, this, &TLatchingTab::ShowRow);
        connect(l, &TLatchEngine::tableCleared, this, &TLatchingTab::ShowCleared);
        // Rows the engine already holds are shown, numbered 1 to RowCount.
        for (int r = 1; r <= l->Table().RowCount(); ++r) ShowRow(r);
    }
    connect(excelButton, &QPushButton::clicked, this, &TLatchingTab::ExportWorkbook);
    connect(textButton, &QPushButton::clicked, this, &TLatchingTab::ExportText);

    latchButton->setGeometry(kMargin, kMargin, kButtonWidth, kButtonHeight);
    readLatchButton->setGeometry(kMargin, kMargin + 36, kButtonWidth, kButtonHeight);
    readLastButton->setGeometry(kMargin, kMargin + 72, kButtonWidth, kButtonHeight);
    // A wider gap sets "Latch all" and "Read all" apart from the three single-sensor buttons.
    latchAllButton->setGeometry(kMargin, kMargin + 124, kButtonWidth, kButtonHeight);
    readAllButton->setGeometry(kMargin, kMargin + 160, kButtonWidth, kButtonHeight);

    if (sizeSource_) {
        sizeSource_->installEventFilter(this);
        // Laid out once now, since no resize may follow.
        ApplyWindowSize(sizeSource_->size());
    }
}

bool TLatchingTab::eventFilter(QObject* watched, QEvent* event) {
    // Only watches the event; the event still goes on to its target.
    if (watched == sizeSource_ && event->type() == QEvent::Resize) ApplyWindowSize(sizeSource_->size());
    return QWidget::eventFilter(watched, event);
}

void TLatchingTab::ApplyWindowSize(const QSize& windowSize) {
    // A 1000 by 700 window gives a table 812 by 497 at x 176.
    const int w = LatchTableWidth(windowSize.width());
    const int h = LatchTableHeight(windowSize.height());
    // A window too small gives a table of size zero rather than a negative one.
    table->setGeometry(kTableLeft, kMargin, std::max(0, w), std::max(0, h));
    const auto widths = LatchColumnWidths(w);
    for (int c = 0; c < kLatchColumnCount; ++c)
        table->horizontalHeader()->resizeSection(c, std::max(0, widths[static_cast<size_t>(c)]));
    // Both buttons sit at a fixed distance from the window's bottom edge.
    const int clearTop = windowSize.height() - kClearTableFromBottom;
    const int exportTop = windowSize.height() - kExportFromBottom;
    clearTableButton->setGeometry(kTableLeft, clearTop, 120, kButtonHeight);
    excelButton->setGeometry(kTableLeft + 132, exportTop, 84, 34);
    textButton->setGeometry(kTableLeft + 222, exportTop, 84, 34);
}

void TLatchingTab::ShowRow(int rowNumber) {
    // Numbers outside the engine table's rows are ignored.
    if (!latch_ || rowNumber < 1 || rowNumber > latch_->Table().RowCount()) return;
    const TLatchCells& cells = latch_->Table().Row(rowNumber - 1);
    // Rows only grow; data row 1 reuses row index 0, the empty placeholder row.
    if (table->rowCount() < rowNumber) table->setRowCount(rowNumber);
    for (int c = 0; c < kLatchColumnCount; ++c) {
        // setItem takes ownership and replaces the item already in that cell.
        auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<size_t>(c)]));
        table->setItem(rowNumber - 1, c, item);
    }
    // The newest row becomes the selected one and is scrolled into view.
    table->setCurrentCell(rowNumber - 1, 0);
    table->scrollToItem(table->item(rowNumber - 1, 0));
}

void TLatchingTab::ShowCleared() {
    // Drops every row after the first, then empties the first, leaving the placeholder row.
    table->setRowCount(1);
    for (int c = 0; c < kLatchColumnCount; ++c) table->setItem(0, c, new QTableWidgetItem(QString()));
}

void TLatchingTab::Present(const QString& text) {
    // When presentError is set, it is used in place of the message box.
    if (presentError) {
        presentError(text);
        return;
    }
    // A modal box, titled with the application name.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}

// Covers the five command buttons only; "Clear table" and the exports are left as they are.
void TLatchingTab::SetCommandsEnabled(bool enabled) {
    for (QPushButton* b : {latchButton, readLatchButton, readLastButton, latchAllButton, readAllButton})
        b->setEnabled(enabled);
}

void TLatchingTab::ExportText() {
    if (!latch_) return;
    const QString path = latch_->ReportPath();
    QString error;
    if (!latch_->ExportReport(path, &error)) {
        Present(QStringLiteral("\"Report.txt\" cannot be written: ") + error);
        return;
    }
    // The report opens only after a successful write; whether it opened is not checked.
    if (openUrl) openUrl(QUrl::fromLocalFile(path));
}

void TLatchingTab::ExportWorkbook() {
    if (!latch_) return;
    const QString path = latch_->WorkbookPath();
    // The wait cursor is restored before any error appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // No reason is asked for; a failure shows one fixed message after a beep.
    const bool written = latch_->ExportWorkbook(path);
    QApplication::restoreOverrideCursor();
    if (!written) {
        QApplication::beep();
        Present(QString::fromLatin1(kWorkbookFailedText));
        return;
    }
    if (openUrl) openUrl(QUrl::fromLocalFile(path));
}
