// The saved-readings window on the offscreen platform: the scan filling the
// table, the table layout kept in the settings, opening, cutting and saving
// a recording, the side panel, and the main window's toggle button.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "recordings/RecordingTexts.h"
#include "recordings/RecordingTime.h"
#include "recordings/ui/SavedReadingsWindow.h"
#include "shell/IniFile.h"
#include "shell/ui/MainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/recordings/RecordingBytes.h"
#include "widgets/RadioGroup.h"
#include "widgets/chart/ReadingsChart.h"

#include <qcustomplot.h>

namespace {

namespace fs = std::filesystem;

// The screen size handed to the window, which centres itself in it: a 700 by 300 window lands at
// ((1280 - 700) / 2, (900 - 300) / 2), that is (290, 300).
const QSize kScreen(1280, 900);
// 2021-03-04 09:05:07 and 09:15:00.
const double kBegin = EncodeRecordingTime({2021, 3, 4, 9, 5, 7, 0});
// The end time is only written into the header; no check reads it back.
const double kEnd = EncodeRecordingTime({2021, 3, 4, 9, 15, 0, 0});
// The name of a recording in the Data folder that is cut and saved in place, so its bytes are
// replaced under this name.
const char* kBracketedName = "[2021.03.04 - 09 h 05 m 07 s] - [2021.03.04 - 09 h 15 m 00 s].kt7";

// Builds a recording with one sensor of serial number sn and the given number of points, where
// point i reads 100 + i. The cut checks rely on that: a marked point (10, 110) is reading 10 with
// value 110.
std::vector<uint8_t> Recording(int32_t sn, int32_t points, double begin = kBegin, double end = kEnd) {
    TKt7Bytes b;
    b.Header(1, 1, begin, end).Sensor(sn, 80.0, 50.5, points);
    for (int32_t i = 0; i < points; ++i) b.Point(100.0 + i, 0.0, 0x0000FF, 0);
    return b.bytes;
}

// Reads a little-endian 32-bit integer starting at byte offset at. For example, the bytes 0x27
// 0x00 0x00 0x00 give 39. The caller must keep at + 3 inside the vector.
int32_t I32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return int32_t(v);
}

}  // namespace

class SavedReadingsWindowTest : public QObject {
    Q_OBJECT

private:
    // A fresh temporary folder for each test. It serves as the program folder that is scanned and
    // as the folder that holds Settings.ini, so files and settings from one test never reach
    // another.
    std::unique_ptr<QTemporaryDir> dir_;
    // Every message the window presents through presentMessage. The cut-and-save test expects none
    // after a save.
    QStringList messages_;

    // The temporary folder's path, used both as the scan root and for the settings file.
    std::string Folder() const { return dir_->path().toStdString(); }
    // Creates the parent folders first, so WriteBytes can write straight into nested paths such as
    // sub/deeper. The returned string is also what RowOf compares against the table's path cells.
    std::string File(const std::string& rel) const {
        const fs::path p = fs::path(Folder()) / rel;
        fs::create_directories(p.parent_path());
        return p.string();
    }
    // Points the window at the temporary folder and the fixed screen size, and collects presented
    // messages in messages_ rather than showing them.
    SavedReadingsWindowOptions Options() {
        SavedReadingsWindowOptions o;
        o.programFolder = dir_->path();
        o.screenSize = kScreen;
        o.presentMessage = [this](const QString& m) { messages_ << m; };
        return o;
    }
    // A window shown and done with its first scan.
    std::unique_ptr<SavedReadingsWindow> Shown() {
        // A null result means the window was never exposed or the scan never finished. Callers
        // check it with QVERIFY(w) before going on.
        auto w = std::make_unique<SavedReadingsWindow>(Options());
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        if (!WaitUntil([&] { return !w->Scanning(); })) return nullptr;
        return w;
    }
    std::string Ini(const char* key) const {
        return TIniFile(Folder() + "/Settings.ini").ReadString(SavedFormKeys::Section, key, "<none>");
    }
    // Looks the table up by its object name.
    static QTableWidget* Table(const SavedReadingsWindow* w) { return Find<QTableWidget>(w, "fileTable"); }
    // The table's cells of one column kind, top to bottom.
    static QStringList Column(const SavedReadingsWindow* w, int kind) {
        QStringList out;
        // Assumes every row has an item in that column; a row without one would be dereferenced as
        // null.
        for (int r = 0; r < Table(w)->rowCount(); ++r) out << Table(w)->item(r, kind)->text();
        return out;
    }
    // Returns -1 when no row's path cell matches the given string exactly.
    static int RowOf(const SavedReadingsWindow* w, const std::string& path) {
        for (int r = 0; r < Table(w)->rowCount(); ++r)
            if (Table(w)->item(r, kColumnPath)->text().toStdString() == path) return r;
        return -1;
    }
    // A double click on the row's path cell, as the operator opens a recording.
    static void DoubleClickRow(SavedReadingsWindow* w, int row) {
        QTableWidget* t = Table(w);
        // Scrolling first keeps the cell inside the viewport, so its visual rect gives real click
        // coordinates.
        t->scrollToItem(t->item(row, kColumnPath));
        const QPoint at = t->visualRect(t->model()->index(row, kColumnPath)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    }

    // A click on the chart at reading i, halfway up the plot.
    static void ClickChart(SavedReadingsWindow* w, double reading, Qt::MouseButton button = Qt::LeftButton,
                           Qt::KeyboardModifiers keys = {}) {
        QCustomPlot* plot = w->Chart()->Plot();
        // The x axis maps the reading index to a pixel, and y is the middle of the plot area, so
        // the click lands on that reading whatever its value.
        const QPoint at(int(std::lround(plot->xAxis->coordToPixel(reading))), w->Chart()->PlotArea().center().y());
        QTest::mouseClick(plot, button, keys, at);
    }

private slots:
    void init() {
        // Each test starts with an empty folder, no Settings.ini and no messages.
        dir_ = std::make_unique<QTemporaryDir>();
        messages_.clear();
    }
    void cleanup() { dir_.reset(); }

    // Seven entries are written, but only the three top-level files ending in .kt7 (in any letter
    // case) are counted. The scan reports 33, 66 and 100 percent. The two-level file, the file
    // under the hidden folder, the .kt7x file and the folder named b.kt7 add neither a step nor a
    // row.
    void scanListsTheRecordingsBesideTheProgram() {
        WriteBytes(File("a.KT7"), Recording(11, 3));
        const std::vector<uint8_t> whole = Recording(12, 0);
        // The first 300 bytes of a recording with no points. It is still listed, with serial
        // number and point count shown as 0, while its begin time is read.
        WriteBytes(File("head300.kt7"), std::vector<uint8_t>(whole.begin(), whole.begin() + 300));
        WriteBytes(File("short100.kt7"), std::vector<uint8_t>(100));  // counted, but no row
        WriteBytes(File("a.kt7x"), Recording(13, 1));
        fs::create_directories(File("b.kt7/x"));
        WriteBytes(File("sub/deeper/two-levels.kt7"), Recording(14, 1));
        WriteBytes(File(".hidden/h.kt7"), Recording(15, 1));

        auto w = std::make_unique<SavedReadingsWindow>(Options());
        auto* bar = Find<TCaptionProgressBar>(w.get(), "scanProgressBar");
        QStringList captions;
        // Records the bar's caption at each value change, giving one caption per scanned file.
        connect(bar, &QProgressBar::valueChanged, this, [&] { captions << bar->Caption(); });
        // The table stays disabled until the first scan has finished.
        QVERIFY(!Table(w.get())->isEnabled());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Rescanning is blocked while a scan is running.
        QVERIFY(!Find<QPushButton>(w.get(), "rescanButton")->isEnabled());
        QVERIFY(WaitUntil([&] { return !w->Scanning(); }));

        QCOMPARE(captions, (QStringList{"33 %", "66 %", "100 %"}));
        QVERIFY(!bar->isVisible());
        QVERIFY(Find<QPushButton>(w.get(), "rescanButton")->isEnabled());
        QVERIFY(Table(w.get())->isEnabled());
        // Two rows come from three counted files, because the 100-byte file has no row.
        QCOMPARE(Table(w.get())->rowCount(), 2);
        const int a = RowOf(w.get(), File("a.KT7"));
        const int head = RowOf(w.get(), File("head300.kt7"));
        QVERIFY(a >= 0 && head >= 0);
        QCOMPARE(Table(w.get())->item(a, kColumnSN)->text(), "11");
        QCOMPARE(Table(w.get())->item(a, kColumnPointCount)->text(), "3");
        QCOMPARE(Table(w.get())->item(head, kColumnSN)->text(), "0");
        QCOMPARE(Table(w.get())->item(head, kColumnPointCount)->text(), "0");
        QVERIFY(!Table(w.get())->item(head, kColumnTimeBegin)->text().isEmpty());

        // "Update the list" starts afresh and finds a new file.
        WriteBytes(File("Data/new.kt7"), Recording(16, 2));
        // The rescan starts over and picks up Data/new.kt7, so two rows become three.
        QTest::mouseClick(Find<QPushButton>(w.get(), "rescanButton"), Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return !w->Scanning(); }));
        QCOMPARE(Table(w.get())->rowCount(), 3);
    }

    void storedLayoutIsShownSortedAndWrittenBack() {
        // The stored layout lists the column kinds by position, in reverse order. The trailing ^
        // marks an ascending sort on the last position.
        TIniFile(Folder() + "/Settings.ini").WriteString("SDMForm", "GridColumns", "8_7_6_5_4_3_2_1_0^");
        // The begin times rise from serial 10 to 20 to 30, while the file names run the other way.
        // A sort by start time therefore shows 10, 20, 30.
        WriteBytes(File("1.kt7"), Recording(30, 1, kBegin + 2));
        WriteBytes(File("2.kt7"), Recording(10, 1, kBegin));
        WriteBytes(File("3.kt7"), Recording(20, 1, kBegin + 1));
        auto w = Shown();
        QVERIFY(w);
        QHeaderView* header = Table(w.get())->horizontalHeader();
        // The header follows the stored order: position p holds kind 8 - p.
        for (int p = 0; p < kRecordingColumnCount; ++p) QCOMPARE(header->logicalIndex(p), 8 - p);
        // Sorted by the last position (the start time), ascending.
        QCOMPARE(Column(w.get(), kColumnSN), (QStringList{"10", "20", "30"}));

        // A click on the serial number's title sorts by it; a second turns the order.
        const int snPosition = header->visualIndex(kColumnSN);
        const QPoint snTitle(header->sectionViewportPosition(kColumnSN) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, snTitle);
        // The first click sorts ascending, which here matches the start-time order. The second
        // click turns it to descending.
        QCOMPARE(Column(w.get(), kColumnSN), (QStringList{"10", "20", "30"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, snTitle);
        QCOMPARE(Column(w.get(), kColumnSN), (QStringList{"30", "20", "10"}));
        QCOMPARE(snPosition, 5);
        // The layout is written back after the sort: the mark moves to kind 3 as "3v" for
        // descending, and the trailing ^ is gone.
        QCOMPARE(Ini("GridColumns"), "8_7_6_5_4_3v_2_1_0");

        // The sorted column dragged from position 5 to 1 takes the sort mark along.
        header->moveSection(5, 1);
        QCOMPARE(Ini("GridColumns"), "8_3v_7_6_5_4_2_1_0");
        // The window's TableLayout agrees with the header, position by position.
        for (int p = 0; p < kRecordingColumnCount; ++p)
            QCOMPARE(header->logicalIndex(p), w->TableLayout().Columns[size_t(p)]);

        // A new window shows the same layout and sort.
        w.reset();
        auto again = Shown();
        QVERIFY(again);
        header = Table(again.get())->horizontalHeader();
        QCOMPARE(header->logicalIndex(1), int(kColumnSN));
        QCOMPARE(Column(again.get(), kColumnSN), (QStringList{"30", "20", "10"}));
    }

    void damagedLayoutPlacesTheKindsLeftOver() {
        // A damaged layout: the second 3 is a duplicate, x is not a number, and 12 is beyond the
        // nine kinds. Only 3 is kept. The kinds left over follow in ascending order, and with no
        // sort mark no sort indicator is shown.
        TIniFile(Folder() + "/Settings.ini").WriteString("SDMForm", "GridColumns", "3_3_x_12");
        auto w = Shown();
        QVERIFY(w);
        QHeaderView* header = Table(w.get())->horizontalHeader();
        const int expected[] = {3, 0, 1, 2, 4, 5, 6, 7, 8};
        for (int p = 0; p < kRecordingColumnCount; ++p) QCOMPARE(header->logicalIndex(p), expected[p]);
        QVERIFY(!header->isSortIndicatorShown());
    }

    void cutAndSaveReplacesTheFileInData() {
        const std::string path = File(std::string("Data/") + kBracketedName);
        WriteBytes(path, Recording(77, 50));
        // The file holds 324 bytes of header and sensor plus 21 bytes per point, so 324 + 50 * 21
        // = 1374 bytes.
        const size_t before = ReadBytes(path).size();
        auto w = Shown();
        QVERIFY(w);
        const int row = RowOf(w.get(), path);
        QVERIFY(row >= 0);
        DoubleClickRow(w.get(), row);
        QCOMPARE(w->Store().PointCount(), size_t(50));
        auto* group = Find<QGroupBox>(w.get(), "editingGroup");
        auto* left = Find<QToolButton>(w.get(), "leftCutButton");
        auto* right = Find<QToolButton>(w.get(), "rightCutButton");
        auto* cut = Find<QPushButton>(w.get(), "cutButton");
        auto* save = Find<QPushButton>(w.get(), "saveChangesButton");
        QVERIFY(group->isVisible());
        // There is nothing to cut or save before a span is marked.
        QVERIFY(!cut->isEnabled() && !save->isEnabled());

        QVERIFY(w->Chart()->isEnabled());
        // Without a cut mode, a click on the chart marks nothing.
        ClickChart(w.get(), 10);  // no cut mode: no marker
        QVERIFY(!w->CutMarker());
        QTest::mouseClick(left, Qt::LeftButton);
        QCOMPARE(w->CutMode(), TCutMode::Left);
        ClickChart(w.get(), 10);
        // In left mode a click at 10 marks from reading 10 to the last reading, 49. That is 49 -
        // 10 + 1 = 40 points.
        QCOMPARE(w->CutMarker(), (TCutSpan{10, 49}));
        QCOMPARE(w->CutMarkerPoints().size(), 40);
        // The cut buttons exclude each other: checking right unchecks left. A right click at 20
        // then narrows the span's end to {10, 20}, which is 11 points.
        QTest::mouseClick(right, Qt::LeftButton);
        QVERIFY(!left->isChecked());
        QCOMPARE(w->CutMode(), TCutMode::Right);
        ClickChart(w.get(), 20);
        QCOMPARE(w->CutMarker(), (TCutSpan{10, 20}));
        const QVector<QPointF> marked = w->CutMarkerPoints();
        QCOMPARE(marked.size(), 11);
        QCOMPARE(marked.front(), QPointF(10, 110));
        QCOMPARE(marked.back(), QPointF(20, 120));
        QVERIFY(cut->isEnabled());
        // The cut drops the 11 marked points, so 50 becomes 39. The table row follows, and the
        // marker, the cut button and the mode are cleared.
        QTest::mouseClick(cut, Qt::LeftButton);

        QCOMPARE(w->Store().PointCount(), size_t(39));
        QCOMPARE(Table(w.get())->item(RowOf(w.get(), path), kColumnPointCount)->text(), "39");
        QVERIFY(!w->CutMarker());
        QVERIFY(w->CutMarkerPoints().isEmpty());
        QVERIFY(!cut->isEnabled() && !right->isChecked());
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!save->isEnabled());
        QVERIFY(messages_.isEmpty());

        const std::vector<uint8_t> after = ReadBytes(path);
        // 1374 - 11 * 21 = 1143 bytes remain. The header's point count at offset 316 becomes 39,
        // and the value at offset 320 is 1.
        QCOMPARE(after.size(), before - 11 * 21);
        QCOMPARE(I32At(after, 316), 39);  // point count
        QCOMPARE(I32At(after, 320), 1);   // edited
        // The readings after the cut follow the ten before it.
        double value = 0;
        // Point 10 after the cut starts at 324 + 21 * 10. It was reading 21 before the cut, so its
        // first 8 bytes hold 100 + 21 = 121.
        std::memcpy(&value, after.data() + 324 + 21 * 10, 8);
        QCOMPARE(value, 121.0);
        // The save replaces the file in Data rather than adding a second one.
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(File("Data"))) ++files;
        QCOMPARE(files, 1);
    }

    void recordingFromElsewhereIsSavedAsANewFileInData() {
        const std::string path = File("elsewhere.kt7");
        WriteBytes(path, Recording(5, 4));
        auto w = Shown();
        QVERIFY(w);
        DoubleClickRow(w.get(), RowOf(w.get(), path));
        QTest::mouseClick(Find<QToolButton>(w.get(), "rightCutButton"), Qt::LeftButton);
        ClickChart(w.get(), 0);
        QTest::mouseClick(Find<QPushButton>(w.get(), "cutButton"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(w.get(), "saveChangesButton"), Qt::LeftButton);
        // A file outside Data keeps its original size, 324 + 4 * 21 = 408 bytes.
        QCOMPARE(ReadBytes(path).size(), size_t(324 + 4 * 21));  // left as it was
        // The Data folder did not exist: it is made, and the file named by its begin time.
        const std::vector<uint8_t> saved = ReadBytes(File("Data/2021.03.04 - 09 h 05 m 07 s.kt7"));
        QCOMPARE(saved.size(), size_t(324 + 3 * 21));
        QCOMPARE(I32At(saved, 320), 1);
    }

    void readoutReportsTheReadingAndItsReference() {
        TKt7Bytes b;
        b.Header(1, 1, kBegin, kEnd).Sensor(3, 80.0, 50.0, 5);
        // Two of the five points carry non-zero second and fourth fields. The cases below show how
        // each is reported.
        b.Point(100.0, 0.0, 0x0000FF, 0).Point(101.5, 12.5, 0x00FF00, 4).Point(102.5, 0.0, 0x0000FF, 0);
        b.Point(103.5, 7.25, 0x0000FF, 0).Point(104.0, 0.0, 0x0000FF, 0);
        WriteBytes(File("ref.kt7"), b.bytes);
        auto w = Shown();
        QVERIFY(w);
        DoubleClickRow(w.get(), 0);
        auto* group = Find<TRadioGroup>(w.get(), "referenceGroup");
        auto* edit = Find<QLineEdit>(w.get(), "referenceEdit");
        // The reference field only displays values and shows "..." when there is nothing to
        // report.
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->text(), "...");
        struct Case {
            int reading, choice;
            QString value, sensorCaption, edit;
        };
        const Case cases[] = {
            {1, 1, "101.5", "12.5 mm (from a sensor)", "..."},
            {2, 0, "102.5", "... (from the sensor)", "..."},
            {3, 2, "103.5", "... (from the sensor)", "7.250"},  // range 50: three decimals
        };
        for (const Case& c : cases) {
            // A shift-click reads the reading out without cutting. Reading 1 reports choice 1,
            // with its 12.5 mm in the sensor caption. Reading 2 reports choice 0. Reading 3
            // reports choice 2 and shows 7.250 in the field.
            ClickChart(w.get(), c.reading, Qt::LeftButton, Qt::ShiftModifier);
            QVERIFY2(Find<QLabel>(w.get(), "readingLabel")->text().startsWith(c.value), qPrintable(c.value));
            QCOMPARE(group->ItemIndex(), c.choice);
            QCOMPARE(group->Button(1)->text(), c.sensorCaption);
            QCOMPARE(edit->text(), c.edit);
        }
        // The group only reports: the operator's choice falls back to the reported one.
        QTest::mouseClick(group->Button(0), Qt::LeftButton);
        // The operator's click on choice 0 is undone, and the last reported choice, 2, is shown
        // again.
        QCOMPARE(group->ItemIndex(), 2);
    }

    void rightClickEndsCutMode() {
        WriteBytes(File("r.kt7"), Recording(5, 50));
        auto w = Shown();
        QVERIFY(w);
        DoubleClickRow(w.get(), 0);
        auto* left = Find<QToolButton>(w.get(), "leftCutButton");
        QCustomPlot* plot = w->Chart()->Plot();
        // The bracket cursor shows only while a cut mode is on.
        QVERIFY(plot->cursor().shape() != Qt::BitmapCursor);
        QTest::mouseClick(left, Qt::LeftButton);
        QVERIFY(left->isChecked());
        QTest::mouseMove(plot, w->Chart()->PlotArea().center());
        QCOMPARE(plot->cursor().shape(), Qt::BitmapCursor);  // the bracket
        ClickChart(w.get(), 30);
        // A left-mode click at 30 marks from 30 to the last reading, 49.
        QCOMPARE(w->CutMarker(), (TCutSpan{30, 49}));
        // The right button ends cut mode (and opens no menu, which would block here).
        ClickChart(w.get(), 10, Qt::RightButton);
        QVERIFY(!left->isChecked());
        QCOMPARE(w->CutMode(), TCutMode::None);
        QVERIFY(plot->cursor().shape() != Qt::BitmapCursor);
        // Once the mode has ended, a plain click leaves the old marker as it was.
        ClickChart(w.get(), 10);  // no mode: the marker stays as it was
        QCOMPARE(w->CutMarker(), (TCutSpan{30, 49}));
    }

    void recordingWithoutSensorOrPointsOpensEmpty() {
        TKt7Bytes noSensor;
        // A header with a zero count, followed by a sensor block without points.
        noSensor.Header(0).Sensor(1, 0, 0, 0);
        WriteBytes(File("nosensor.kt7"), noSensor.bytes);
        WriteBytes(File("empty.kt7"), Recording(8, 0));
        auto w = Shown();
        QVERIFY(w);
        DoubleClickRow(w.get(), RowOf(w.get(), File("nosensor.kt7")));
        QVERIFY(w->StatusText().contains("no sensor"));
        // With no sensor, the editing group stays hidden.
        QVERIFY(!Find<QGroupBox>(w.get(), "editingGroup")->isVisible());
        DoubleClickRow(w.get(), RowOf(w.get(), File("empty.kt7")));
        QVERIFY(w->StatusText().contains("no readings"));
        QTest::mouseClick(Find<QToolButton>(w.get(), "leftCutButton"), Qt::LeftButton);
        // In left mode on a recording without readings, a click on reading 0 marks nothing.
        w->ClickReading(0);
        QVERIFY(!w->CutMarker());

        // A file gone since the scan: told, nothing drawn.
        const std::string gone = File("gone.kt7");
        WriteBytes(gone, Recording(9, 3));
        QTest::mouseClick(Find<QPushButton>(w.get(), "rescanButton"), Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return !w->Scanning(); }));
        // The row stays in the table after the file is removed. Opening it reports that it cannot
        // be read.
        fs::remove(gone);
        DoubleClickRow(w.get(), RowOf(w.get(), gone));
        QVERIFY(w->StatusText().contains("cannot be read"));
    }

    void windowAnswersDuringALongScan() {
        const std::vector<uint8_t> bytes = Recording(1, 0);
        // 5000 empty recordings make the scan long enough to click during it.
        for (int i = 0; i < 5000; ++i) WriteBytes(File("Data/" + std::to_string(i) + ".kt7"), bytes);
        auto w = std::make_unique<SavedReadingsWindow>(Options());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* box = Find<QCheckBox>(w.get(), "autoWidthBox");
        const bool wasChecked = box->isChecked();
        QVERIFY(WaitUntil([&] { return Table(w.get())->rowCount() > 0; }));
        // Mid-scan, a click is handled and the rows keep coming.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        const int rowsAtClick = Table(w.get())->rowCount();
        QVERIFY(w->Scanning());
        QCOMPARE(box->isChecked(), !wasChecked);
        QVERIFY(rowsAtClick < 5000);
        // The scan is given up to 60000 ms to list all 5000 rows.
        QVERIFY(WaitUntil([&] { return !w->Scanning(); }, 60000));
        QCOMPARE(Table(w.get())->rowCount(), 5000);
    }

    void sidePanelCollapsesAndIsRestored() {
        auto w = Shown();
        QVERIFY(w);
        auto* panel = Find<QFrame>(w.get(), "dataPanel");
        const int width = panel->width();
        QTest::mouseClick(Find<QToolButton>(w.get(), "collapseButton"), Qt::LeftButton);
        QVERIFY(w->PanelCollapsed());
        // The collapse is checked with QTRY_COMPARE, which retries until the panel has narrowed to
        // 17 pixels.
        QTRY_COMPARE(panel->width(), 17);
        QVERIFY(!Table(w.get())->isVisible());
        // Collapsing stores Grid_Shown as 0 and the expanded width as Grid_Width, so the next
        // window can restore both.
        QCOMPARE(Ini("Grid_Shown"), "0");
        QCOMPARE(Ini("Grid_Width"), std::to_string(width));
        w.reset();

        auto again = Shown();
        QVERIFY(again);
        QVERIFY(again->PanelCollapsed());
        // A click on the collapsed strip expands it back to the stored width and stores Grid_Shown
        // as 1.
        QTest::mouseClick(Find<QFrame>(again.get(), "dataPanel"), Qt::LeftButton, {}, QPoint(8, 60));
        QVERIFY(!again->PanelCollapsed());
        QTRY_COMPARE(Find<QFrame>(again.get(), "dataPanel")->width(), width);
        QCOMPARE(Ini("Grid_Shown"), "1");
    }

    void opensAtTheDefaultSizeInTheMiddle() {
        // Size, position and title are set when the window is constructed, without showing it.
        SavedReadingsWindow w(Options());
        QCOMPARE(w.size(), QSize(700, 300));
        QCOMPARE(w.pos(), QPoint((1280 - 700) / 2, (900 - 300) / 2));
        QCOMPARE(w.minimumSize(), QSize(700, 300));
        QCOMPARE(w.windowTitle(), "Working with saved readings");
    }

    void mainWindowButtonShowsAndHidesTheWindow() {
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        o.screenSize = kScreen;
        // An empty port list, so the main window finds no serial ports.
        o.listPorts = [] { return QList<TPortEntry>{}; };
        MainWindow form(o);
        // The main window is the parent and owns the saved-readings window.
        auto* saved = new SavedReadingsWindow(Options(), &form);
        form.SetSavedDataWindow(saved);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* button = Find<TToggleSpeedButton>(&form, "savedReadingsWindowButton");
        QCOMPARE(button->toolTip(), "Working with saved readings");
        // The QPointer becomes null if the window is deleted, which tells hiding apart from
        // destruction.
        QPointer<SavedReadingsWindow> alive(saved);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(saved->isVisible());
        QVERIFY(WaitUntil([&] { return !saved->Scanning(); }));
        // Closing the window only hides it, and it also raises the main window's toggle button.
        saved->close();
        QVERIFY(!button->Down());
        QVERIFY(alive);  // hidden, not destroyed
        QVERIFY(!saved->isVisible());
        // The button then shows and hides the same window with each click.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(saved->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!saved->isVisible());
    }
};

// The moc output is included here because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SavedReadingsWindowTest)
#include "SavedReadingsWindowTest.moc"
