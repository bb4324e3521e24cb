// "Find sensors" in the real main window, against the simulated sensor bus:
// controls during and after a search, the found-sensor list, the address
// list, not found, search errors, ports that cannot be opened, switching a
// sensor on, the response time-out and the emergency indicator.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "search/BusSearch.h"
#include "shell/IniFile.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WindowGeometry.h"
#include "sim/SimBus.h"
#include "widgets/CaptionProgressBar.h"
#include "widgets/HoverPanel.h"
#include "widgets/StatusPanelBar.h"
#include "widgets/TextSortedComboBox.h"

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

TSimBusConfig OneSensorBus() {
    TSimBusConfig bus;
    TSimSensorConfig s;
    s.address = 1;
    s.baud = 115200;
    s.serial = 4711;
    bus.sensors.push_back(s);
    return bus;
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
        bus_ = std::make_unique<TSimBus>(std::move(config));
        std::string error;
        return bus_->Start(&error);
    }
    // Clicks "Find sensors" and waits until the search and its operations are over.
    bool Search(MainWindow* f, int ms = 20000) {
        QTest::mouseClick(f->Button5, Qt::LeftButton);
        QElapsedTimer t;
        t.start();
        while (!(f->Button5->isEnabled() && !engine_->IsOperationRunning())) {
            if (t.elapsed() > ms) return false;
            QTest::qWait(5);
        }
        return true;
    }
    QString Panel(int panel) const { return form_->StatusBar1->PanelText(panel); }
    void VerifySearchControlsUsable(MainWindow* f) {
        QVERIFY(f->Button5->isEnabled());
        QVERIFY(f->ComboBox1->isEnabled());
        QVERIFY(f->ComboBox2->isEnabled());
        QVERIFY(f->RadioGroup_protocol_obm->isEnabled());
        QVERIFY(!f->QProgressBar1->isVisible());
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
        QCOMPARE(f->ComboBox2->currentText(), SimPort());

        int maximum = -1;
        bool disabledWhileRunning = false;
        connect(f->Search(), &TBusSearch::searchProgress, f, [&](int, int max, const QString&) {
            maximum = max;
            disabledWhileRunning = !f->Button5->isEnabled() && !f->ComboBox1->isEnabled() &&
                                   !f->ComboBox2->isEnabled() &&
                                   !f->RadioGroup_protocol_obm->isEnabled() &&
                                   !f->IsTabEnabled(f->TabSheet3) && f->QProgressBar1->isVisible();
        });
        QVERIFY(Search(f));
        QCOMPARE(maximum, 24);
        QVERIFY(disabledWhileRunning);
        QCOMPARE(Panel(1), "Search completed");
        VerifySearchControlsUsable(f);
        QVERIFY(f->IsTabEnabled(f->TabSheet5));
        QVERIFY(f->IsTabEnabled(f->TabSheet2));
        QVERIFY(f->IsTabEnabled(f->TabSheet3));
        QVERIFY(messages_.isEmpty());

        // Registry order: the order the passes found them (9600, 115200, 921600).
        QCOMPARE(f->ListView1->topLevelItemCount(), 3);
        QCOMPARE(Row(f->ListView1, 0), QStringList({"2", "9600 baud", "KT7 9.05  ", Mm("30.000"),
                                                    Mm("10.000"), "905002"}));
        QCOMPARE(Row(f->ListView1, 1), QStringList({"1", "115200 baud", "KT7 12.1  ", Mm("80.000"),
                                                    Mm("50.000"), "1207001"}));
        QCOMPARE(Row(f->ListView1, 2), QStringList({"3", "921600 baud", "KT7 2.10  ", Mm("10.000"),
                                                    Mm("5.000"), "210003"}));
        QCOMPARE(f->ComboBox1->Items(), QStringList({"1", "2", "3"}));
        QCOMPARE(f->ComboBox1->currentText(), "1");
        // The port runs at the first sensor's rate; the port is remembered.
        QCOMPARE(engine_->PortSpeed(), 9600);
        QCOMPARE(engine_->ConnectedPort(), SimPort());
        TIniFile ini(dir_->filePath("Settings.ini").toStdString());
        QCOMPARE(QString::fromStdString(ini.ReadString("MainForm", "COM-port", "")), SimPort());

        // Column titles sort the list.
        emit f->ListView1->header()->sectionClicked(0);
        QCOMPARE(Column(f->ListView1, 0), QStringList({"1", "2", "3"}));
        emit f->ListView1->header()->sectionClicked(0);
        QCOMPARE(Column(f->ListView1, 0), QStringList({"3", "2", "1"}));
        emit f->ListView1->header()->sectionClicked(4);
        QCOMPARE(Column(f->ListView1, 0), QStringList({"3", "2", "1"}));  // 5, 10, 50 mm
        emit f->ListView1->header()->sectionClicked(2);
        QCOMPARE(Column(f->ListView1, 0), QStringList({"1", "3", "2"}));  // "KT7 1", "KT7 2", "KT7 9"

        // The first sensor is sound; the third one blinks its emergency.
        QVERIFY(!f->PanelEmergency->isVisible());
        f->ComboBox1->setCurrentIndex(2);
        emit f->ComboBox1->activated(2);
        QCOMPARE(engine_->PortSpeed(), 921600);
        QVERIFY(f->PanelEmergency->isVisible());
        QCOMPARE(f->PanelEmergency->text(), "The sensor #3 is operating in emergency mode!");
        QVERIFY(f->Timer11->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(f->PanelEmergency->palette().color(QPalette::Window),
                                  QColor(255, 255, 0), 1000);

        // "Turn on the sensor" on the selected one.
        QTest::mouseClick(f->Button3, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Panel(0), "  Sensor on", 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 3000);
        QVERIFY(messages_.isEmpty());
    }

    void upperLimitTenFindsAllFourAndOptionsSurviveARestart() {
        QVERIFY(StartBus(DemoBusConfig()));
        MainWindow* f = NewForm();
        QVERIFY(f);
        QTRY_VERIFY(f->Geometry().Tracking());
        f->resize(1000, 700);
        f->Edit2->setText("10");
        QVERIFY(Search(f));
        QCOMPARE(Panel(1), "Search completed");
        QCOMPARE(f->ListView1->topLevelItemCount(), 4);
        // 57600 comes between 9600 and 115200.
        QCOMPARE(Column(f->ListView1, 0), QStringList({"2", "10", "1", "3"}));
        QCOMPARE(Row(f->ListView1, 1), QStringList({"10", "57600 baud", "KT2 v2.01 ", Mm("15.000"),
                                                    Mm("25.000"), "201010"}));
        QCOMPARE(f->ComboBox1->Items(), QStringList({"1", "10", "2", "3"}));
        f->close();

        MainWindow* g = NewForm();
        QVERIFY(g);
        QCOMPARE(g->size(), QSize(1000, 700));
        QCOMPARE(g->Edit1->text(), "40");
        QCOMPARE(g->Edit2->text(), "10");
        QCOMPARE(g->ComboBox2->currentText(), SimPort());
    }

    void emptyBusIsNotFound() {
        QVERIFY(StartBus(TSimBusConfig{}));
        MainWindow* f = NewForm();
        QVERIFY(f);
        f->Edit2->setText("2");
        QVERIFY(Search(f));
        QCOMPARE(Panel(1), "Search completed: not found");
        VerifySearchControlsUsable(f);
        QCOMPARE(f->ComboBox1->count(), 0);
        QCOMPARE(f->ListView1->topLevelItemCount(), 0);
        QVERIFY(!f->IsTabEnabled(f->TabSheet3));
        QVERIFY(!f->IsTabEnabled(f->TabSheet5));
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
    }

    void badOptionsAreASearchError() {
        QFETCH(QString, port);
        QFETCH(QString, delay);
        QFETCH(QString, upper);
        QVERIFY(StartBus(TSimBusConfig{}));
        MainWindow* f = NewForm();
        QVERIFY(f);
        if (!port.isEmpty()) f->ComboBox2->setEditText(port);
        f->Edit1->setText(delay);
        f->Edit2->setText(upper);
        QTest::mouseClick(f->Button5, Qt::LeftButton);
        // Refused at once: nothing runs.
        QCOMPARE(Panel(1), "Search completed: search error");
        QVERIFY(!engine_->IsOperationRunning());
        VerifySearchControlsUsable(f);
        QCOMPARE(f->ComboBox1->count(), 0);
        QCOMPARE(engine_->ResponseTimeoutMs(), 4000);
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
        f->ComboBox2->setEditText(path);
        f->Edit2->setText("1");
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
        f->Edit2->setText("1");
        QVERIFY(Search(f));
        QCOMPARE(f->ComboBox1->Items(), QStringList({"1"}));

        TSimFaults silent;
        silent.silent = true;
        bus_->SetFaults(1, silent);
        engine_->SetResponseTimeout(400);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(f->Button3, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(messages_, QStringList({"Sensor response interval exceeded"}), 3000);
        QVERIFY(t.elapsed() >= 400);
        QTRY_VERIFY_WITH_TIMEOUT(!engine_->IsOperationRunning(), 3000);
        // The window is usable again and the next command can be sent.
        QCOMPARE(Panel(0), QString());
        QVERIFY(f->IsTabEnabled(f->TabSheet5));
        bus_->SetFaults(1, TSimFaults{});
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Panel(0), "  Sensor off", 3000);
    }
};

QTEST_MAIN(SearchFormTest)
#include "SearchFormTest.moc"
