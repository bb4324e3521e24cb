// "Find sensors" in the real main window, against the simulated sensor bus:
// controls during and after a search, the found-sensor list, the address
// list, not found, search errors, ports that cannot be opened, switching a
// sensor on, the response time-out and the emergency indicator.

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <string>

#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "search/BusSearch.h"
#include "shell/IniFile.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WindowGeometry.h"
#include "sim/SimBus.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// One found-sensor list row, column by column.
QStringList Row(const QTreeWidget* list, int row) {
    QStringList cells;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; c < 6 && item; ++c) cells << item->text(c);
    return cells;
}

QStringList Column(const QTreeWidget* list, int column) {
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i) cells << list->topLevelItem(i)->text(column);
    return cells;
}

// "80.000" with the separator the window uses.
QString Mm(const char* text) {
    QString s = QString::fromLatin1(text);
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 128) s.replace(QLatin1Char('.'), point);
    return s;
}

}  // namespace

class SearchFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TSimBus> bus_;
    std::unique_ptr<TOperationEngine> engine_;
    std::unique_ptr<MainWindow> form_;
    QStringList messages_;

    QString SimPort() const { return bus_ ? QString::fromStdString(bus_->DevicePath()) : QString(); }

    // The window on a fresh engine; the port list offers the simulator's port.
    MainWindow* NewForm() {
        form_.reset();
        engine_ = std::make_unique<TOperationEngine>(dir_->path());
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        o.screenSize = QSize(1280, 900);
        const QString port = SimPort();
        o.listPorts = [port] {
            return port.isEmpty() ? QList<TPortEntry>{} : QList<TPortEntry>{{port, port}};
        };
        o.engine = engine_.get();
        o.presentMessage = [this](const QString& text) { messages_ << text; };
        form_ = std::make_unique<MainWindow>(o);
        form_->show();
        if (!QTest::qWaitForWindowExposed(form_.get())) return nullptr;
        return form_.get();
    }
    bool StartBus(TSimBusConfig config) {
        std::string error;
        bus_ = StartSimBus(std::move(config), &error);
        if (!bus_) qWarning("simulated bus: %s", error.c_str());
        return bus_ != nullptr;
    }
    // Clicks "Find sensors" and waits until the search and its operations are over.
    bool Search(MainWindow* f, int ms = 20000) {
        QPushButton* button = Find<QPushButton>(f, "findSensorsButton");
        QTest::mouseClick(button, Qt::LeftButton);
        return WaitUntil([&] { return button->isEnabled() && !engine_->IsOperationRunning(); }, ms);
    }
    QString Panel(int panel) const { return form_->StatusText(panel); }
    void VerifySearchControlsUsable(MainWindow* f) {
        const TMainWindowControls c(f);
        QVERIFY(c.findSensorsButton->isEnabled());
        QVERIFY(c.addressBox->isEnabled());
        QVERIFY(c.portBox->isEnabled());
        QVERIFY(c.protocolGroup->isEnabled());
        QVERIFY(!c.progressBar->isVisible());
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        messages_.clear();
    }
    void cleanup() {
        form_.reset();
        engine_.reset();
        if (bus_) bus_->Stop();
        bus_.reset();
        dir_.reset();
    }

    void defaultsFindTheThreeLowSensors() {
        QVERIFY(StartBus(DemoBusConfig()));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        QCOMPARE(c.portBox->currentText(), SimPort());

        int maximum = -1;
        bool disabledWhileRunning = false;
        connect(f->Search(), &TBusSearch::searchProgress, f, [&](int, int max, const QString&) {
            maximum = max;
            disabledWhileRunning = !c.findSensorsButton->isEnabled() && !c.addressBox->isEnabled() &&
                                   !c.portBox->isEnabled() &&
                                   !c.protocolGroup->isEnabled() &&
                                   !f->IsTabEnabled(c.latchTab) && c.progressBar->isVisible();
        });
        QVERIFY(Search(f));
        QCOMPARE(maximum, 24);
        QVERIFY(disabledWhileRunning);
        QCOMPARE(Panel(1), "Search completed");
        VerifySearchControlsUsable(f);
        QVERIFY(f->IsTabEnabled(c.parametersTab));
        QVERIFY(f->IsTabEnabled(c.streamTab));
        QVERIFY(f->IsTabEnabled(c.latchTab));
        QVERIFY(messages_.isEmpty());

        // Registry order: the order the passes found them (9600, 115200, 921600).
        QCOMPARE(c.foundSensorsList->topLevelItemCount(), 3);
        QCOMPARE(Row(c.foundSensorsList, 0), QStringList({"2", "9600 baud", "KT7 9.05  ", Mm("30.000"),
                                                    Mm("10.000"), "905002"}));
        QCOMPARE(Row(c.foundSensorsList, 1), QStringList({"1", "115200 baud", "KT7 12.1  ", Mm("80.000"),
                                                    Mm("50.000"), "1207001"}));
        QCOMPARE(Row(c.foundSensorsList, 2), QStringList({"3", "921600 baud", "KT7 2.10  ", Mm("10.000"),
                                                    Mm("5.000"), "210003"}));
        QCOMPARE(c.addressBox->Items(), QStringList({"1", "2", "3"}));
        QCOMPARE(c.addressBox->currentText(), "1");
        // The port runs at the rate of the sensor the address list names (sensor
        // 1 at 115200, not the first one found at 9600), so the next operation
        // reaches it; the port is remembered.
        QCOMPARE(engine_->PortSpeed(), 115200);
        QCOMPARE(engine_->ConnectedPort(), SimPort());
        TIniFile ini(dir_->filePath("Settings.ini").toStdString());
        QCOMPARE(QString::fromStdString(ini.ReadString("MainForm", "COM-port", "")), SimPort());

        // Column titles sort the list; the title shows the arrow of the order.
        QHeaderView* header = c.foundSensorsList->header();
        QCOMPARE(header->sortIndicatorSection(), -1);
        emit header->sectionClicked(0);
        QCOMPARE(Column(c.foundSensorsList, 0), QStringList({"1", "2", "3"}));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        emit header->sectionClicked(0);
        QCOMPARE(Column(c.foundSensorsList, 0), QStringList({"3", "2", "1"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        emit c.foundSensorsList->header()->sectionClicked(4);
        QCOMPARE(Column(c.foundSensorsList, 0), QStringList({"3", "2", "1"}));  // 5, 10, 50 mm
        emit c.foundSensorsList->header()->sectionClicked(2);
        QCOMPARE(Column(c.foundSensorsList, 0), QStringList({"1", "3", "2"}));  // "KT7 1", "KT7 2", "KT7 9"

        // The first sensor is sound; the third one blinks its emergency.
        QVERIFY(!c.emergencyPanel->isVisible());
        c.addressBox->setCurrentIndex(2);
        emit c.addressBox->activated(2);
        QCOMPARE(engine_->PortSpeed(), 921600);
        QVERIFY(c.emergencyPanel->isVisible());
        QCOMPARE(c.emergencyPanel->text(), "The sensor #3 is operating in emergency mode!");
        QVERIFY(c.emergencyBlinkTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(c.emergencyPanel->palette().color(QPalette::Window),
                                  QColor(255, 255, 0), 1000);

        // "Turn on the sensor" on the selected one.
        QTest::mouseClick(c.switchOnButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Panel(0), "  Sensor on", 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 3000);
        QVERIFY(messages_.isEmpty());

        // Panel 0 shows the state of the sensor selected now: unknown for
        // sensor 1, "on" again for sensor 3. An outcome in panel 1 was the
        // previous sensor's.
        f->ShowStatusText(1, "Parameters have been stored in FLASH");
        c.addressBox->setCurrentIndex(0);
        emit c.addressBox->activated(0);
        QCOMPARE(Panel(0), QString());
        QCOMPARE(Panel(1), QString());
        c.addressBox->setCurrentIndex(2);
        emit c.addressBox->activated(2);
        QCOMPARE(Panel(0), "  Sensor on");
    }

    void upperLimitTenFindsAllFourAndOptionsSurviveARestart() {
        QVERIFY(StartBus(DemoBusConfig()));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        QTRY_VERIFY(f->Geometry().Tracking());
        f->resize(1000, 700);
        c.upperLimitEdit->setText("10");
        QVERIFY(Search(f));
        QCOMPARE(Panel(1), "Search completed");
        QCOMPARE(c.foundSensorsList->topLevelItemCount(), 4);
        // 57600 comes between 9600 and 115200.
        QCOMPARE(Column(c.foundSensorsList, 0), QStringList({"2", "10", "1", "3"}));
        QCOMPARE(Row(c.foundSensorsList, 1), QStringList({"10", "57600 baud", "KT2 v2.01 ", Mm("15.000"),
                                                    Mm("25.000"), "201010"}));
        QCOMPARE(c.addressBox->Items(), QStringList({"1", "10", "2", "3"}));
        f->close();

        MainWindow* g = NewForm();
        QVERIFY(g);
        const TMainWindowControls cg(g);
        QCOMPARE(g->size(), QSize(1000, 700));
        QCOMPARE(cg.searchDelayEdit->text(), "40");
        QCOMPARE(cg.upperLimitEdit->text(), "10");
        QCOMPARE(cg.portBox->currentText(), SimPort());
    }

    void emptyBusIsNotFound() {
        QVERIFY(StartBus(TSimBusConfig{}));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        c.upperLimitEdit->setText("2");
        QVERIFY(Search(f));
        QCOMPARE(Panel(1), "Search completed: not found");
        VerifySearchControlsUsable(f);
        QCOMPARE(c.addressBox->count(), 0);
        QCOMPARE(c.foundSensorsList->topLevelItemCount(), 0);
        QVERIFY(!f->IsTabEnabled(c.latchTab));
        QVERIFY(!f->IsTabEnabled(c.parametersTab));
        QVERIFY(engine_->ConnectedPort().isEmpty());
        QVERIFY(messages_.isEmpty());
    }

    void badOptionsAreASearchError_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("upper");
        QTest::newRow("delay not a number") << QString() << "4x" << "3";
        QTest::newRow("empty upper limit") << QString() << "40" << "";
        QTest::newRow("COM name without number") << "COMx" << "40" << "3";
        // ChoiceCOM would quietly make these COM1.
        QTest::newRow("COM0") << "COM0" << "40" << "3";
        QTest::newRow("COM999") << "COM999" << "40" << "3";
    }

    void badOptionsAreASearchError() {
        QFETCH(QString, port);
        QFETCH(QString, delay);
        QFETCH(QString, upper);
        QVERIFY(StartBus(TSimBusConfig{}));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        if (!port.isEmpty()) c.portBox->setEditText(port);
        c.searchDelayEdit->setText(delay);
        c.upperLimitEdit->setText(upper);
        QTest::mouseClick(c.findSensorsButton, Qt::LeftButton);
        // Refused at once: nothing runs.
        QCOMPARE(Panel(1), "Search completed: search error");
        QVERIFY(!engine_->IsOperationRunning());
        VerifySearchControlsUsable(f);
        QCOMPARE(c.addressBox->count(), 0);
        QCOMPARE(engine_->ResponseTimeoutMs(), 4000);
    }

    // Values a hand-edited settings file holds are brought within the
    // limits; the boxes take digits only, and a number typed beyond a limit
    // is searched with that limit.
    void searchOptionsStayWithinTheirLimits() {
        {
            QFile file(dir_->filePath("Settings.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[MainForm]\ndelay_of_find=-5\nrange_of_find=1000\n");
        }
        MainWindow* f = NewForm();  // no bus: the empty port ends the search at once
        QVERIFY(f);
        const TMainWindowControls c(f);
        QCOMPARE(c.searchDelayEdit->text(), "1");
        QCOMPARE(c.upperLimitEdit->text(), "255");

        c.searchDelayEdit->clear();
        QTest::keyClicks(c.searchDelayEdit, "0x");
        QCOMPARE(c.searchDelayEdit->text(), "0");
        c.upperLimitEdit->clear();
        QTest::keyClicks(c.upperLimitEdit, "999");
        QStringList requested;
        connect(f, &MainWindow::searchRequested, f,
                [&](const QString&, const QString& delay, const QString& upper) { requested << delay << upper; });
        QTest::mouseClick(c.findSensorsButton, Qt::LeftButton);
        QCOMPARE(requested, QStringList({"1", "255"}));
        QCOMPARE(c.searchDelayEdit->text(), "1");
        QCOMPARE(c.upperLimitEdit->text(), "255");
        TIniFile ini(dir_->filePath("Settings.ini").toStdString());
        QCOMPARE(QString::fromStdString(ini.ReadString("MainForm", "delay_of_find", "")), "1");

        c.searchDelayEdit->clear();
        QTest::keyClicks(c.searchDelayEdit, "50000");
        QCOMPARE(c.searchDelayEdit->text(), "5000");
        requested.clear();
        QTest::mouseClick(c.findSensorsButton, Qt::LeftButton);
        QCOMPARE(requested.value(0), "1000");
    }

    // A sensor that answers its identification with a Modbus exception: its
    // message, then the search error; no sensor is offered for work.
    void refusedIdentificationIsASearchError() {
        TSimBusConfig config = OneSensorBus();
        config.sensors[0].faults.modbusException = 2;
        QVERIFY(StartBus(config));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        QTest::mouseClick(c.modbusButton, Qt::LeftButton);
        QCOMPARE(f->ProtocolMode(), 1);
        c.searchDelayEdit->setText("200");
        c.upperLimitEdit->setText("1");
        QVERIFY(Search(f));
        QCOMPARE(messages_, QStringList({"Error (0x02): the register address is not available."}));
        QCOMPARE(Panel(1), "Search completed: search error");
        VerifySearchControlsUsable(f);
        QCOMPARE(c.addressBox->count(), 0);
        QCOMPARE(c.foundSensorsList->topLevelItemCount(), 0);
        QVERIFY(engine_->ConnectedPort().isEmpty());

        // "Turn on the sensor" has no sensor to work on: nothing is sent.
        bus_->ClearReceivedFrames();
        QTest::mouseClick(c.switchOnButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 3000);
        QVERIFY(bus_->ReceivedFrames().empty());
        QCOMPARE(Panel(0), QString());
    }

    void portThatCannotBeOpenedSaysWhy_data() {
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing device") << false << "does not exist";
        QTest::newRow("no permission") << true << "\"dialout\" group";
    }

    void portThatCannotBeOpenedSaysWhy() {
        QFETCH(bool, permission);
        QFETCH(QString, reason);
        QString path = dir_->filePath("ttyUSB9");
        if (permission) {
            if (geteuid() == 0) QSKIP("root opens any device");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        }
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        c.portBox->setEditText(path);
        c.upperLimitEdit->setText("1");
        QVERIFY(Search(f));
        QVERIFY(Panel(1) != "Search completed: not found");
        QVERIFY2(Panel(1).contains(path), qPrintable(Panel(1)));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains(reason), qPrintable(messages_[0]));
        VerifySearchControlsUsable(f);
    }

    void silentSensorRunsOutOfTime() {
        QVERIFY(StartBus(OneSensorBus()));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        c.upperLimitEdit->setText("1");
        QVERIFY(Search(f));
        QCOMPARE(c.addressBox->Items(), QStringList({"1"}));

        // The time-out is not cut short: a sensor answering 400 ms late
        // within a 600 ms time-out is served.
        engine_->SetResponseTimeout(600);
        TSimFaults late;
        late.lateMs = 400;
        bus_->SetFaults(1, late);
        QTest::mouseClick(c.switchOnButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Panel(0), "  Sensor on", 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 3000);
        QVERIFY(messages_.isEmpty());

        TSimFaults silent;
        silent.silent = true;
        bus_->SetFaults(1, silent);
        QTest::mouseClick(c.switchOnButton, Qt::LeftButton);
        // While it waits, panel 1 says what runs and no other command can start.
        QVERIFY(engine_->IsOperationRunning());
        QCOMPARE(Panel(1), "Turning the sensor on...");
        auto* readButton = Find<QPushButton>(f, "readParametersButton");
        for (QPushButton* b : {c.findSensorsButton, c.switchOnButton, c.switchOffButton, readButton})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QTRY_COMPARE_WITH_TIMEOUT(messages_, QStringList({"Sensor response interval exceeded"}), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 3000);
        // The window is usable again and the next command can be sent.
        QCOMPARE(Panel(0), QString());
        QVERIFY(Panel(1) != "Turning the sensor on...");
        for (QPushButton* b : {c.findSensorsButton, c.switchOnButton, c.switchOffButton, readButton})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(f->IsTabEnabled(c.parametersTab));
        bus_->SetFaults(1, TSimFaults{});
        QTest::mouseClick(c.switchOffButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Panel(0), "  Sensor off", 3000);
    }

    // The simulator goes away while "Turn on the sensor" waits: the window
    // names the port at once, not the sensor after the time-out, and the
    // next command says the port is closed without waiting.
    void lostPortIsNamedAtOnce() {
        QVERIFY(StartBus(OneSensorBus()));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        const QString path = SimPort();
        c.upperLimitEdit->setText("1");
        QVERIFY(Search(f));
        QCOMPARE(c.addressBox->Items(), QStringList({"1"}));

        TSimFaults silent;
        silent.silent = true;
        bus_->SetFaults(1, silent);
        QTest::mouseClick(c.switchOnButton, Qt::LeftButton);
        QVERIFY(engine_->IsOperationRunning());
        bus_->Stop();
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, 1000);
        QVERIFY2(messages_[0].startsWith("The serial port " + path + " stopped working: "),
                 qPrintable(messages_[0]));
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 1000);
        QVERIFY(f->IsTabEnabled(c.parametersTab));
        QVERIFY2(Panel(2).contains(path), qPrintable(Panel(2)));
        QVERIFY2(c.portBox->toolTip().contains(path), qPrintable(c.portBox->toolTip()));
        // Too long for its panel: shown cut, and whole as the panel's tooltip.
        QVERIFY(c.statusPanelBar->PanelTextCut(2));
        QCOMPARE(c.statusPanelBar->findChildren<QLabel*>().value(2)->toolTip(), Panel(2));

        QTest::mouseClick(c.switchOffButton, Qt::LeftButton);
        QCOMPARE(messages_.size(), 2);
        QVERIFY2(messages_[1].contains(path) && messages_[1].contains("closed"), qPrintable(messages_[1]));
        QVERIFY(!engine_->IsOperationRunning());
        QVERIFY(!messages_.contains("Sensor response interval exceeded"));
        // The error text goes after 5 s; the port box keeps the cause.
        QTRY_COMPARE_WITH_TIMEOUT(Panel(2), QString(), 6000);
        QVERIFY(c.portBox->toolTip().contains(path));
    }

    // A port that is missing is named when the window starts with it and
    // when it is typed, in panel 1 and in the port box's tooltip; choosing a
    // port that can be opened takes the text away again.
    void missingPortIsNamedWhenChosen() {
        QVERIFY(StartBus(OneSensorBus()));
        const QString missing = dir_->filePath("ttyUSB7");
        {
            QFile file(dir_->filePath("Settings.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("[MainForm]\nCOM-port=" + SimPort() + "\n").toUtf8());
        }
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        QCOMPARE(Panel(1), QString());

        c.portBox->setFocus();
        c.portBox->lineEdit()->selectAll();
        QTest::keyClicks(c.portBox, missing);
        QTest::keyClick(c.portBox, Qt::Key_Return);
        QVERIFY2(Panel(1).contains(missing) && Panel(1).contains("does not exist"), qPrintable(Panel(1)));
        QVERIFY2(c.portBox->toolTip().contains("does not exist"), qPrintable(c.portBox->toolTip()));
        QVERIFY(Panel(2).isEmpty());  // one panel only
        QVERIFY(!engine_->IsOperationRunning());

        const int sim = c.portBox->findText(SimPort());
        QVERIFY(sim >= 0);
        c.portBox->setCurrentIndex(sim);
        emit c.portBox->activated(sim);
        QCOMPARE(Panel(1), QString());
        QVERIFY(!c.portBox->toolTip().contains("does not exist"));

        // Started with the missing port: said at once.
        form_.reset();
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        o.listPorts = [] { return QList<TPortEntry>{}; };
        o.preselectPort = missing;
        o.engine = engine_.get();
        o.presentMessage = [this](const QString& text) { messages_ << text; };
        form_ = std::make_unique<MainWindow>(o);
        QVERIFY2(Panel(1).contains("does not exist"), qPrintable(Panel(1)));
        QVERIFY(messages_.isEmpty());
    }

    // A port problem met during a search is explained whatever the outcome,
    // also when sensors were found.
    void portProblemIsShownWhateverTheOutcome() {
        QVERIFY(StartBus(OneSensorBus()));
        MainWindow* f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f);
        c.upperLimitEdit->setText("1");
        const QString problem = "The serial port " + SimPort() + " cannot be opened: it is busy.";
        bool reported = false;
        connect(f->Search(), &TBusSearch::searchProgress, f, [&] {
            if (!reported) engine_->ReportPortProblem(problem);
            reported = true;
        });
        QVERIFY(Search(f));
        QCOMPARE(c.addressBox->Items(), QStringList({"1"}));
        QCOMPARE(messages_, QStringList({problem}));
        QCOMPARE(Panel(1), "Search completed");
    }
};

QTEST_MAIN(SearchFormTest)
#include "SearchFormTest.moc"
