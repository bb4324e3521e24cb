// The latching tab in the real main window, against the simulated bus: its
// buttons, titles, width and size rules, rows of every kind, "Clear table",
// the preliminary-result read on entering the tab, and both exports with
// the file opener replaced by a recorder.

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>

#include "latch/engine/LatchEngine.h"
#include "latch/ui/LatchingTab.h"
#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimBus.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Builds one simulated sensor at 115200 baud with range 50. The fixed result is the value the
// tests later read back: 30000 appears in the table as "30.000" and 0xFFFF as "Out of range".
TSimSensorConfig Sensor(int address, const char* model, int level, int result) {
    TSimSensorConfig s;
    s.address = address;
    s.baud = 115200;
    s.model = model;
    s.level = level;
    s.range = 50;
    s.fixedResult = result;
    return s;
}

}  // namespace

// Each test builds its own bus, engine and window over a fresh temporary folder. init and cleanup
// reset them, so no settings file, table row or received frame carries over from one test to the
// next.
class LatchingTabTest : public QObject {
    Q_OBJECT

private:
    // Serves as both the settings folder and the export target; cleanup frees it last because the
    // engine and the window both use its path.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TSimBus> bus_;
    std::unique_ptr<TOperationEngine> engine_;
    std::unique_ptr<MainWindow> form_;
    // Texts the window would present as messages. The presentMessage hook records them instead, so
    // a failed export is checked without a dialog blocking the run.
    QStringList messages_;
    // URLs the tab asked to open, in the order asked, recorded by the opener that replaces the
    // real one.
    QList<QUrl> opened_;

    // The window on the simulated bus after a search that found both of its
    // sensors: 1 at level 3 measuring 30 mm, 2 at level 2 out of range.
    MainWindow* FormWithSensors() {
        TSimBusConfig bus;
        bus.sensors = {Sensor(1, "KT7 8.1", 3, 30000), Sensor(2, "KT7 7.1", 2, 0xFFFF)};
        std::string error;
        // On failure StartSimBus returns null and fills error; the warning names the reason and
        // the caller's QVERIFY fails on the null window.
        bus_ = StartSimBus(bus, &error);
        if (!bus_) {
            qWarning("simulated bus: %s", error.c_str());
            return nullptr;
        }
        engine_ = std::make_unique<TOperationEngine>(dir_->path());
        engine_->SetEndPauseMs(0);
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        // A fixed screen size keeps the window's placement independent of the machine running the
        // test.
        o.screenSize = QSize(1280, 900);
        const QString port = QString::fromStdString(bus_->DevicePath());
        // The only port offered is the simulated bus's device path, so it is also the port chosen
        // when the search runs.
        o.listPorts = [port] { return QList<TPortEntry>{{port, port}}; };
        o.engine = engine_.get();
        o.presentMessage = [this](const QString& text) { messages_ << text; };
        form_ = std::make_unique<MainWindow>(o);
        form_->resize(1000, 700);
        form_->show();
        // Clicks and geometry mean little before the window is exposed; returning null here makes
        // the calling test fail at once.
        if (!QTest::qWaitForWindowExposed(form_.get())) return nullptr;
        // Exports then record their URL instead of launching a program; returning true reports the
        // open as having worked.
        Tab()->openUrl = [this](const QUrl& url) {
            opened_ << url;
            return true;
        };
        const TMainWindowControls c(form_.get());
        // With an upper limit of 2 the test expects the search to reach exactly addresses 1 and 2,
        // which the count check below confirms.
        c.searchDelayEdit->setText(QStringLiteral("40"));
        c.upperLimitEdit->setText(QStringLiteral("2"));
        QTest::mouseClick(c.findSensorsButton, Qt::LeftButton);
        // The search counts as ended only when the button is enabled again and the engine reports
        // no running operation; both must hold, within 30 s.
        if (!WaitUntil([&] { return c.findSensorsButton->isEnabled() && !engine_->IsOperationRunning(); }, 30000)) {
            qWarning("the search did not end");
            return nullptr;
        }
        if (c.addressBox->count() != 2) {
            // Status panel 1 is logged with the count, so a wrong number of sensors shows what the
            // search reported.
            qWarning("search found %d sensors: %s", int(c.addressBox->count()), qPrintable(form_->StatusText(1)));
            return nullptr;
        }
        return form_.get();
    }
    // These are looked up again on every call; Find stops the run if the tab content, the table or
    // a named button is absent.
    TLatchingTab* Tab() const { return Find<TLatchingTab>(form_.get(), "latchTabContent"); }
    QTableWidget* Table() const { return Find<QTableWidget>(form_.get(), "latchTable"); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(form_.get(), name); }
    // Clicks a button and waits until its operation has ended.
    bool Click(const char* name) {
        // Returns false if the operation is still running after 10 s, so callers wrap it in
        // QVERIFY.
        QTest::mouseClick(Button(name), Qt::LeftButton);
        return WaitUntil([&] { return !engine_->IsOperationRunning(); }, 10000);
    }
    // Reads all six columns; a cell with no item reads as an empty string, so a blank row compares
    // equal to six empty strings.
    QStringList Row(int row) const {
        QStringList cells;
        for (int c = 0; c < 6; ++c) {
            const QTableWidgetItem* item = Table()->item(row, c);
            cells << (item ? item->text() : QString());
        }
        return cells;
    }
    // Switching to the latching tab is what starts the read tested in
    // enteringTheTabReadsTheResultTypeAboveLevelTwo.
    void EnterLatchTab() {
        const TMainWindowControls c(form_.get());
        c.tabs->setCurrentWidget(c.latchTab);
    }
    void ChooseSensor(int index) {
        const TMainWindowControls c(form_.get());
        c.tabs->setCurrentWidget(c.searchTab);
        // setCurrentIndex by itself does not emit activated, which Qt emits only on user
        // interaction, so the signal is emitted by hand to make the window act on the choice; the
        // wait that follows ignores its own result.
        c.addressBox->setCurrentIndex(index);
        emit c.addressBox->activated(index);
        WaitUntil([&] { return !engine_->IsOperationRunning(); }, 10000);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        messages_.clear();
        opened_.clear();
    }
    // The window is freed before the engine it points to, the engine before the bus, the bus is
    // stopped before it is freed, and the folder goes last.
    void cleanup() {
        form_.reset();
        engine_.reset();
        if (bus_) bus_->Stop();
        bus_.reset();
        dir_.reset();
    }

    void buttonsTitlesAndSizeRules() {
        QVERIFY(FormWithSensors());
        const std::pair<const char*, const char*> captions[] = {
            {"latchButton", "Latch the result"},   {"readLatchButton", "Read from latch"},
            {"readLastButton", "Read the last result"}, {"latchAllButton", "Latch all"},
            {"readAllButton", "Read all"},         {"clearTableButton", "Clear table"},
        };
        for (const auto& [name, caption] : captions) QCOMPARE(Button(name)->text(), QString::fromLatin1(caption));
        QCOMPARE(Button("excelButton")->toolTip(), QStringLiteral("Export the table to Excel"));
        QCOMPARE(Button("textButton")->toolTip(), QStringLiteral("Export the table to a text file "));
        const TMainWindowControls c(form_.get());
        // The tab caption is compared with its padding spaces, which are part of the expected
        // text.
        QCOMPARE(c.tabs->tabText(c.tabs->indexOf(c.latchTab)), QStringLiteral("   Latching result   "));

        QTableWidget* t = Table();
        QCOMPARE(t->columnCount(), 6);
        const QStringList titles = {"   Count", "Network address", "     Time", "     The result is latched",
                                    "        Latched result", "     The usual result"};
        for (int col = 0; col < 6; ++col) QCOMPARE(t->horizontalHeaderItem(col)->text(), titles[col]);
        // An empty table still shows one blank row.
        QCOMPARE(t->rowCount(), 1);

        // At both sizes the table keeps fixed margins of 188 in width and 203 in height, so
        // 1000x700 gives a table of 812x497; the column widths follow LatchColumnWidths of the
        // table width, and the two buttons sit 174 and 177 above the window's bottom.
        for (const QSize size : {QSize(1000, 700), QSize(1200, 800)}) {
            form_->resize(size);
            QVERIFY(WaitUntil([&] { return form_->size() == size; }, 3000));
            QCOMPARE(t->width(), size.width() - 188);
            QCOMPARE(t->height(), size.height() - 203);
            const auto widths = LatchColumnWidths(size.width() - 188);
            for (int col = 0; col < 6; ++col) QCOMPARE(t->horizontalHeader()->sectionSize(col), widths[size_t(col)]);
            QCOMPARE(Button("clearTableButton")->y(), size.height() - 174);
            QCOMPARE(Button("textButton")->y(), size.height() - 177);
        }
        // A window 1000 wide has a table 812 wide.
        form_->resize(1000, 700);
        // The layout can settle after the resize, so the width is awaited rather than compared at
        // once.
        QVERIFY(WaitUntil([&] { return Table()->width() == 812; }, 3000));
    }

    void rowsOfEveryKindThenClearTable() {
        QVERIFY(FormWithSensors());
        EnterLatchTab();
        // Entering the tab starts a read of its own; it has to end before the latch button will
        // start another operation.
        QVERIFY(WaitUntil([&] { return !engine_->IsOperationRunning(); }));
        QVERIFY(Click("latchButton"));
        QVERIFY(WaitUntil([&] { return Table()->item(0, 3) != nullptr; }));
        QCOMPARE(Row(0)[0], QStringLiteral("    1"));
        QCOMPARE(Row(0)[1], QStringLiteral("    1"));
        // The time cell is four spaces then a clock time; the pattern allows one or two hour
        // digits and either ':' or '.' between fields.
        QVERIFY(QRegularExpression(QStringLiteral("^    \\d{1,2}[:.]\\d\\d[:.]\\d\\d")).match(Row(0)[2]).hasMatch());
        QCOMPARE(Row(0)[3], QStringLiteral("               Latched"));
        QCOMPARE(form_->StatusText(1), QStringLiteral("The result is latched"));
        // The newly added row becomes the current one.
        QCOMPARE(Table()->currentRow(), 0);

        QVERIFY(Click("readLatchButton"));
        QCOMPARE(form_->StatusText(1), QStringLiteral("The result is read from the latch"));
        QVERIFY(Click("readLastButton"));
        QCOMPARE(form_->StatusText(1), QStringLiteral("The last result has been read"));
        QVERIFY(Click("readAllButton"));  // sensor 2 has latched nothing yet
        // While "Latch all" runs, no other operation can be started from the tab.
        QTest::mouseClick(Button("latchAllButton"), Qt::LeftButton);
        // Checked right after the click with no wait, so the operation must already be running
        // when the click returns.
        QVERIFY(engine_->IsOperationRunning());
        for (const char* name : {"latchButton", "readLatchButton", "readLastButton", "latchAllButton", "readAllButton"})
            QVERIFY2(!Button(name)->isEnabled(), name);
        QVERIFY(WaitUntil([&] { return !engine_->IsOperationRunning(); }, 10000));
        QVERIFY(Button("readAllButton")->isEnabled());
        QCOMPARE(form_->StatusText(1), QStringLiteral("Results are latched"));
        QVERIFY(Click("readAllButton"));
        // Eight rows by now: 0 latch, 1 read from latch, 2 read last, 3 and 4 the first "Read
        // all", 5 the "Latch all" summary, 6 and 7 the second "Read all".
        QVERIFY(WaitUntil([&] { return Table()->rowCount() == 8 && Table()->item(7, 4); }));
        const QString value = QStringLiteral("               30.000");
        QCOMPARE(Row(1)[4], value);
        QCOMPARE(Row(2)[5], value);
        QCOMPARE(Row(3)[4], value);
        // Sensor 2 has latched nothing in the first "Read all", so its row shows "No data" in the
        // latched-result column.
        QCOMPARE(Row(4)[1], QStringLiteral("    2"));
        QCOMPARE(Row(4)[4], QStringLiteral("            No data"));
        // The summary row of "Latch all" names no address: its address cell holds only the four
        // padding spaces.
        QCOMPARE(Row(5)[1], QStringLiteral("    "));
        QCOMPARE(Row(5)[3], QStringLiteral("      Everything is latched"));
        QCOMPARE(Row(6)[4], value);
        // After "Latch all", sensor 2's fixed result 0xFFFF shows as "Out of range".
        QCOMPARE(Row(7)[4], QStringLiteral("         Out of range"));
        // The current row follows the last row added.
        QCOMPARE(Table()->currentRow(), 7);

        // A picture of the tab with rows of every kind, when asked for.
        const QByteArray shot = qgetenv("QUORVIS_LATCH_SCREENSHOT");
        // The screenshot is taken only when the variable holds a file path; the short wait lets
        // the rows be painted first.
        if (!shot.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(form_->grab().save(QString::fromLocal8Bit(shot)));
        }

        // Clearing works at once, with no operation to wait for.
        QTest::mouseClick(Button("clearTableButton"), Qt::LeftButton);
        QCOMPARE(Table()->rowCount(), 1);
        QCOMPARE(Row(0), QStringList(QList<QString>(6, QString())));
        QVERIFY(Click("latchButton"));
        // After clearing, the next result fills the blank row instead of adding one, and the count
        // starts again from 1.
        QVERIFY(WaitUntil([&] { return Table()->item(0, 0) && !Table()->item(0, 0)->text().isEmpty(); }));
        QCOMPARE(Row(0)[0], QStringLiteral("    1"));
        QCOMPARE(Table()->rowCount(), 1);
    }

    // Entering the tab reads the preliminary-result type at level 3, not at level 2.
    void enteringTheTabReadsTheResultTypeAboveLevelTwo() {
        QVERIFY(FormWithSensors());
        // Address box index 0 holds sensor 1 at level 3, index 1 holds sensor 2 at level 2; the
        // flag says whether entering the tab should read.
        const std::pair<int, bool> cases[] = {{0, true}, {1, false}};  // address box entries "1", "2"
        for (const auto& [index, reads] : cases) {
            ChooseSensor(index);
            // Cleared after the sensor is chosen, so only frames sent on entering the tab are
            // counted.
            bus_->ClearReceivedFrames();
            EnterLatchTab();
            QVERIFY(WaitUntil([&] { return !engine_->IsOperationRunning(); }));
            const std::vector<std::string> frames = bus_->ReceivedFrames();
            const std::string read = index == 0 ? "#01R0E\r" : "#02R0E\r";
            // The level 3 sensor must receive its read frame exactly once; the level 2 sensor must
            // receive no frames at all.
            QCOMPARE(std::count(frames.begin(), frames.end(), read) == 1, reads);
            if (!reads) QVERIFY(frames.empty());
        }
    }

    void exportsWriteBesideTheSettingsAndOpenTheFile() {
        QVERIFY(FormWithSensors());
        EnterLatchTab();
        QVERIFY(WaitUntil([&] { return !engine_->IsOperationRunning(); }));
        QVERIFY(Click("latchButton"));
        QVERIFY(WaitUntil([&] { return Table()->item(0, 3) != nullptr; }));

        // The text export is written as Report.txt in the settings folder and opened at once:
        // semicolon-separated cells, each line ending with a semicolon and CRLF, the header row
        // first.
        QTest::mouseClick(Button("textButton"), Qt::LeftButton);
        const QString report = dir_->filePath(QStringLiteral("Report.txt"));
        QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(report)});
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("Count;Network address;Time;The result is latched;Latched result;The usual result;\r\n1;1;"));
        // The single latch row ends with "Latched" and then two empty cells for the latched and
        // the usual result.
        QVERIFY(text.endsWith(";Latched;;;\r\n"));

        QTest::mouseClick(Button("excelButton"), Qt::LeftButton);
        const QString book = dir_->filePath(QStringLiteral("Report.xlsx"));
        // The workbook is Report.xlsx beside the text report, the second URL opened, and a
        // successful export adds no message.
        QCOMPARE(opened_.size(), 2);
        QCOMPARE(opened_[1], QUrl::fromLocalFile(book));
        QVERIFY(QFile::exists(book));
        QVERIFY(messages_.isEmpty());

        // A workbook that cannot be written: the program's message, nothing opened.
        QVERIFY(QFile::remove(book));
        // A folder holding a subfolder now takes the workbook's path, so the export cannot write
        // the file there.
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("Report.xlsx/in the way")));
        QTest::mouseClick(Button("excelButton"), Qt::LeftButton);
        // The failure yields exactly one message, and the opener is not called again, leaving the
        // count at two.
        QCOMPARE(messages_, QStringList{QStringLiteral("Failure to create a table in Excel!")});
        QCOMPARE(opened_.size(), 2);
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with init before and
// cleanup after every test.
QTEST_MAIN(LatchingTabTest)
#include "LatchingTabTest.moc"
