// The main window on the offscreen platform: captions, start state, settings
// across a restart, layout rules, emergency indicator, closing.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <memory>

#include "operations/OperationEngine.h"
#include "text/TextConversions.h"
#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "protocol/ProtocolContext.h"
#include "shell/IniFile.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WindowGeometry.h"
#include "widgets/BalloonHint.h"
#include "widgets/CaptionProgressBar.h"
#include "widgets/HoverPanel.h"
#include "widgets/StatusPanelBar.h"
#include "widgets/TextSortedComboBox.h"
#include "widgets/ToggleSpeedButton.h"

namespace {
const QSize kScreen(1280, 900);
}

class MainFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;

    MainWindowOptions Options() const {
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        o.screenSize = kScreen;
        o.listPorts = [] {
            return QList<TPortEntry>{{"/dev/ttyS1", "/dev/ttyS1 - built-in"},
                                     {"/dev/ttyUSB0", "/dev/ttyUSB0 - USB serial"}};
        };
        return o;
    }
    std::unique_ptr<MainWindow> NewForm() {
        auto f = std::make_unique<MainWindow>(Options());
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get())) return nullptr;
        return f;
    }
    QString IniPath() const { return dir_->filePath("Settings.ini"); }
    QString IniText() const {
        auto t = ReadWholeFile(IniPath().toStdString());
        return t ? QString::fromStdString(*t) : QString();
    }

private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() { dir_.reset(); }

    void captionsAndTabOrder() {
        auto f = NewForm();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), "Quorvis " + QString::fromStdString(GetFileVersion()));
        const QStringList tabs = {"   Sensor search   ", "   Sensor parameters   ",
                                  "   Results stream via COM port", "   Latching result   "};
        QCOMPARE(f->PageControl1->count(), 4);
        for (int i = 0; i < 4; ++i) QCOMPARE(f->PageControl1->tabText(i), tabs[i]);
        QCOMPARE(f->PageControl1->widget(0), f->TabSheet1);
        QCOMPARE(f->PageControl1->widget(1), f->TabSheet5);
        QCOMPARE(f->PageControl1->widget(2), f->TabSheet2);
        QCOMPARE(f->PageControl1->widget(3), f->TabSheet3);
        QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);

        QCOMPARE(f->RadioGroup_protocol_obm->title(), " Data exchange protocol ");
        QCOMPARE(f->RadioButton_ascii->text(), "Standart (ASCII)");
        QCOMPARE(f->RadioButton_modbus->text(), "Modbus RTU");
        QCOMPARE(f->Button5->text(), "Find sensors");
        QCOMPARE(f->Button3->text(), "Turn on the sensor");
        QCOMPARE(f->Button2->text(), "Turn off the sensor");
        QCOMPARE(f->Edit1->maxLength(), 9);
        QCOMPARE(f->Edit2->maxLength(), 3);
        QCOMPARE(f->SpeedButton_EthernetWindow->toolTip(), "Ethernet data");
        QCOMPARE(f->SpeedButton_SavedData->toolTip(), "Working with saved readings");

        QTreeWidgetItem* h = f->ListView1->headerItem();
        QCOMPARE(f->ListView1->columnCount(), 6);
        const char* titles[] = {"Network address", "Baud rate", "Model version",
                                "Lower boundary", "Range", "Serial number"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(h->text(i), QString(titles[i]));
            Qt::Alignment horizontal = Qt::Alignment(h->textAlignment(i)) & Qt::AlignHorizontal_Mask;
            QCOMPARE(horizontal, i == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
        }

        // The port list with a tool tip per entry.
        QCOMPARE(f->ComboBox2->count(), 2);
        QCOMPARE(f->ComboBox2->currentText(), "/dev/ttyS1");
        QCOMPARE(f->ComboBox2->itemData(1, Qt::ToolTipRole).toString(), "/dev/ttyUSB0 - USB serial");
        QVERIFY(f->ComboBox2->isEditable());
    }

    void workTabsDisabledAtStart() {
        auto f = NewForm();
        QVERIFY(f);
        QVERIFY(f->IsTabEnabled(f->TabSheet1));
        QVERIFY(!f->IsTabEnabled(f->TabSheet5));
        QVERIFY(!f->IsTabEnabled(f->TabSheet2));
        QVERIFY(!f->IsTabEnabled(f->TabSheet3));
        // Choosing ASCII again before any search leaves the stream tab locked.
        f->RadioButton_modbus->click();
        f->RadioButton_ascii->click();
        QVERIFY(!f->IsTabEnabled(f->TabSheet2));
    }

    void defaultsWithoutSettingsFile() {
        auto f = NewForm();
        QVERIFY(f);
        QCOMPARE(f->size(), QSize(800, 610));
        QCOMPARE(f->pos(), QPoint((1280 - 800) / 2, (900 - 610) / 2));
        QCOMPARE(f->Edit1->text(), "40");
        QCOMPARE(f->Edit2->text(), "3");
        QVERIFY(f->RadioButton_ascii->isChecked());
        QCOMPARE(f->ProtocolMode(), 0);
        QCOMPARE(f->minimumSize(), QSize(800, 610));
        QVERIFY(!QFile::exists(IniPath()));  // reading the settings writes nothing
    }

    void settingsSurviveARestart() {
        {
            auto f = NewForm();
            QVERIFY(f);
            QTRY_VERIFY(f->Geometry().Tracking());
            f->resize(1000, 700);
            f->move(50, 60);
            f->Edit1->setText("55");
            f->Edit2->setText("10");
            f->ComboBox2->setCurrentIndex(1);
            f->RadioButton_modbus->click();
            QCOMPARE(f->ProtocolMode(), 1);
            f->close();
        }
        QVERIFY(IniText().contains("delay_of_find=55"));
        auto g = NewForm();
        QVERIFY(g);
        QCOMPARE(g->size(), QSize(1000, 700));
        QCOMPARE(g->pos(), QPoint(50, 60));
        QCOMPARE(g->Edit1->text(), "55");
        QCOMPARE(g->Edit2->text(), "10");
        QCOMPARE(g->ComboBox2->currentText(), "/dev/ttyUSB0");
        QVERIFY(g->RadioButton_modbus->isChecked());
        QCOMPARE(g->ProtocolMode(), 1);
    }

    void maximizedKeepsTheNormalSize() {
        {
            auto f = NewForm();
            QVERIFY(f);
            QTRY_VERIFY(f->Geometry().Tracking());
            f->resize(900, 650);
            f->showMaximized();
            QTRY_VERIFY(f->isMaximized());
            f->close();
        }
        TIniFile ini(IniPath().toStdString());
        QCOMPARE(ini.ReadInteger("MainForm", "Maximized", -1), 1);
        QCOMPARE(ini.ReadInteger("MainForm", "Width", -1), 900);
        QCOMPARE(ini.ReadInteger("MainForm", "Height", -1), 650);
        auto g = NewForm();
        QVERIFY(g);
        QVERIFY(g->windowState() & Qt::WindowMaximized);
    }

    void settingsOfOtherPartsArePreserved() {
        QFile file(IniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[MainForm]\nmark1=1,5\ntBase=z\n\n[SDMForm]\nGrid_Width=300\n");
        file.close();
        {
            auto f = NewForm();
            QVERIFY(f);
            f->Edit1->setText("70");
            f->close();
        }
        TIniFile ini(IniPath().toStdString());
        QCOMPARE(QString::fromStdString(ini.ReadString("MainForm", "mark1", "")), "1,5");
        QCOMPARE(ini.ReadInteger("SDMForm", "Grid_Width", 0), 300);
        QCOMPARE(QString::fromStdString(ini.ReadString("MainForm", "delay_of_find", "")), "70");
    }

    void minimumSizeAndEthernetGroup() {
        auto f = NewForm();
        QVERIFY(f);
        f->resize(500, 300);
        QCOMPARE(f->size(), QSize(800, 610));

        auto* group = new QWidget(f->TabSheet5);
        group->setFixedWidth(200);
        group->hide();
        f->SetEthernetGroup(group);
        f->SetTabEnabled(f->TabSheet5, true);
        f->Context().FirmwareLevel = 5;
        f->PageControl1->setCurrentWidget(f->TabSheet5);
        QCOMPARE(f->minimumSize(), QSize(1000, 610));
        QVERIFY(f->width() >= 1000);
        f->PageControl1->setCurrentWidget(f->TabSheet1);
        QCOMPARE(f->minimumSize(), QSize(800, 610));
    }

    void statusPanelsAndListColumnsFollowTheWidth() {
        auto f = NewForm();
        QVERIFY(f);
        f->resize(1000, 700);
        QTRY_COMPARE(f->width(), 1000);
        TStatusPanelBar* sb = f->StatusBar1;
        QCOMPARE(sb->PanelCount(), 4);
        QCOMPARE(sb->PanelWidth(0), 150);
        QCOMPARE(sb->PanelWidth(1), 250);
        QCOMPARE(sb->PanelWidth(3), 150);
        const int cw = f->centralWidget()->width();
        QCOMPARE(sb->PanelWidth(2), cw - 150 - 250 - 210);

        f->SetProgressVisible(true);
        QCOMPARE(f->QProgressBar1->geometry().left(), 150 + 250 + sb->PanelWidth(2) + 1);

        const int c = f->ListView1->viewport()->width();
        const double share[] = {0.183, 0.154, 0.189, 0.15, 0.15};
        int used = 0;
        for (int i = 0; i < 5; ++i) {
            int w = int(std::ceil(c * share[i]));
            QCOMPARE(f->ListView1->header()->sectionSize(i), w);
            used += w;
        }
        QCOMPARE(f->ListView1->header()->sectionSize(5), c - used);
    }

    void emergencyIndicatorBlinks() {
        auto f = NewForm();
        QVERIFY(f);
        TDevice* sensor = f->Registry().Register("0C", 115200);
        QVERIFY(sensor);
        const QColor face = f->palette().color(QPalette::Button);

        sensor->Emergency = false;
        f->CheckEmergency(sensor);
        QVERIFY(!f->PanelEmergency->isVisible());

        sensor->Emergency = true;
        f->CheckEmergency(sensor);
        QVERIFY(f->PanelEmergency->isVisible());
        QCOMPARE(f->PanelEmergency->text(), "The sensor #12 is operating in emergency mode!");
        QVERIFY(f->Timer11->isActive());
        QCOMPARE(f->Timer11->interval(), 400);
        // Lies over status panel 2.
        QCOMPARE(f->PanelEmergency->geometry().left(), 150 + 250);
        QCOMPARE(f->PanelEmergency->width(), f->StatusBar1->PanelWidth(2));
        // First tick: yellow; then back to the button face.
        QTRY_COMPARE_WITH_TIMEOUT(f->PanelEmergency->palette().color(QPalette::Window),
                                  QColor(255, 255, 0), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(f->PanelEmergency->palette().color(QPalette::Window), face, 1000);

        // Hover underlines, leaving takes the underline away and hides the balloon.
        emit f->PanelEmergency->mouseMoved();
        QVERIFY(f->PanelEmergency->font().bold());
        QVERIFY(f->PanelEmergency->font().underline());
        emit f->PanelEmergency->clicked();
        QVERIFY(f->BalloonHint1->isVisible());
        QVERIFY(f->BalloonHint1->Text().startsWith("Sensor software is damaged.\n\rContact the manufacturer:\n\r"));
        QCOMPARE(f->BalloonHint1->TipGlobal(),
                 f->PanelEmergency->mapToGlobal(QPoint(f->PanelEmergency->width() / 2, 2)));
        emit f->PanelEmergency->mouseLeft();
        QVERIFY(f->PanelEmergency->font().bold());
        QVERIFY(!f->PanelEmergency->font().underline());
        QVERIFY(!f->BalloonHint1->isVisible());

        // Through the selected sensor; a search start hides it.
        f->ComboBox1->SetItemsSorted({"12"});
        f->ComboBox1->setCurrentIndex(0);
        sensor->Emergency = false;
        f->CheckEmergency();
        QVERIFY(!f->PanelEmergency->isVisible());
        QVERIFY(!f->Timer11->isActive());
        sensor->Emergency = true;
        f->CheckEmergency();
        QVERIFY(f->PanelEmergency->isVisible());
        f->Button5Click();
        QVERIFY(!f->PanelEmergency->isVisible());
        QVERIFY(!f->Timer11->isActive());
    }

    void addressListSortedAsTextIgnoresKeys() {
        auto f = NewForm();
        QVERIFY(f);
        f->ComboBox1->SetItemsSorted({"2", "10", "1"});
        QCOMPARE(f->ComboBox1->Items(), QStringList({"1", "10", "2"}));
        f->ComboBox1->setCurrentIndex(0);
        f->ComboBox1->setFocus();
        QTest::keyClick(f->ComboBox1, Qt::Key_Down);
        QTest::keyClick(f->ComboBox1, Qt::Key_2);
        QCOMPARE(f->ComboBox1->currentIndex(), 0);
        f->ComboBox1->ReplaceCurrentItemText("3");
        QCOMPARE(f->ComboBox1->Items(), QStringList({"10", "2", "3"}));
        QCOMPARE(f->ComboBox1->currentText(), "3");
    }

    void portChangeLocksAndRestoresTheSensorTabs() {
        auto f = NewForm();
        QVERIFY(f);
        f->Registry().Register("02", 9600);
        f->Registry().Register("0A", 57600);
        f->Registry().Register("01", 9600);
        f->SetConnectedPort("/dev/ttyS1");
        f->ComboBox2->setCurrentIndex(1);
        QVERIFY(!f->IsTabEnabled(f->TabSheet3));
        QVERIFY(!f->ComboBox1->isEnabled());
        QCOMPARE(f->ComboBox1->count(), 0);

        f->ComboBox2->setCurrentIndex(0);
        QVERIFY(f->IsTabEnabled(f->TabSheet5));
        QVERIFY(f->IsTabEnabled(f->TabSheet2));
        QVERIFY(f->IsTabEnabled(f->TabSheet3));
        QVERIFY(f->ComboBox1->isEnabled());
        QCOMPARE(f->ComboBox1->Items(), QStringList({"1", "10", "2"}));
        QCOMPARE(f->ComboBox1->currentText(), "1");
        QVERIFY(IniText().contains("COM-port=/dev/ttyS1"));
    }

    void resetAndProtocolRules() {
        auto f = NewForm();
        QVERIFY(f);
        f->PageControl1->setEnabled(false);
        f->ComboBox1->setEnabled(false);
        for (int p = 0; p < 4; ++p) f->ShowStatusText(p, QString("text %1").arg(p));

        f->RadioButton_modbus->click();
        f->ResetFormElements();
        QVERIFY(f->PageControl1->isEnabled());
        QVERIFY(f->IsTabEnabled(f->TabSheet5));
        QVERIFY(f->IsTabEnabled(f->TabSheet3));
        QVERIFY(!f->IsTabEnabled(f->TabSheet2));  // no stream over Modbus
        QVERIFY(f->ComboBox1->isEnabled());
        QVERIFY(f->ComboBox2->isEnabled());
        for (int p = 0; p < 3; ++p) QCOMPARE(f->StatusBar1->PanelText(p), QString());
        QCOMPARE(f->StatusBar1->PanelText(3), "text 3");

        // Away from the search tab the selector is usable only at levels 4 and 6+.
        f->Context().FirmwareLevel = 4;
        f->PageControl1->setCurrentWidget(f->TabSheet3);
        QVERIFY(f->RadioGroup_protocol_obm->isEnabled());
        QVERIFY(!f->ComboBox2->isEnabled());
        QCOMPARE(f->ProtocolMode(), 1);
        f->Context().FirmwareLevel = 5;
        f->ActivateModbus();
        QVERIFY(!f->RadioGroup_protocol_obm->isEnabled());
        QVERIFY(f->RadioButton_ascii->isChecked());
        QCOMPARE(f->ProtocolMode(), 0);
        QVERIFY(f->IsTabEnabled(f->TabSheet2));
        QVERIFY(IniText().contains("Protocol_obmena=0"));
        f->PageControl1->setCurrentWidget(f->TabSheet1);
        QVERIFY(f->RadioGroup_protocol_obm->isEnabled());
    }

    void progressBarCaption() {
        auto f = NewForm();
        QVERIFY(f);
        f->ShowProgress(0, 24, QString());
        f->SetProgressVisible(true);
        QVERIFY(f->QProgressBar1->isVisible());
        f->QProgressBar1->StepIt();
        f->QProgressBar1->SetCaption(" Network address: 1 Baud rate: 9600");
        QCOMPARE(f->QProgressBar1->Position(), 1);
        QCOMPARE(f->QProgressBar1->text(), " Network address: 1 Baud rate: 9600");
        f->QProgressBar1->SetPosition(30);
        QCOMPARE(f->QProgressBar1->value(), 24);
        f->QProgressBar1->SetMax(0);  // an upper limit of 0: an empty bar, not a busy one
        QVERIFY(f->QProgressBar1->maximum() > f->QProgressBar1->minimum());
        QCOMPARE(f->QProgressBar1->value(), 0);
        f->SetProgressVisible(false);
        QVERIFY(!f->QProgressBar1->isVisible());
    }

    void toggleButtonsShowAndHideTheirWindows() {
        auto f = NewForm();
        QVERIFY(f);
        auto* saved = new QWidget(f.get(), Qt::Window);
        auto* ethernet = new QWidget(f.get(), Qt::Window);
        f->SetSavedDataWindow(saved);
        f->SetEthernetWindow(ethernet);
        bool udpStopped = false;
        f->OnStopUdpReader = [&] { udpStopped = true; };

        f->SpeedButton_SavedData->click();
        QVERIFY(saved->isVisible());
        f->SpeedButton_SavedData->click();
        QVERIFY(!saved->isVisible());
        f->SpeedButton_SavedData->click();
        saved->close();
        QVERIFY(!f->SpeedButton_SavedData->Down());  // released at once

        f->SpeedButton_EthernetWindow->click();
        QVERIFY(ethernet->isVisible());
        ethernet->close();
        QVERIFY(f->SpeedButton_EthernetWindow->Down());  // released 50 ms later
        QTRY_VERIFY(!f->SpeedButton_EthernetWindow->Down());
        QVERIFY(udpStopped);
    }

    void foundSensorListSortsByColumn() {
        auto f = NewForm();
        QVERIFY(f);
        emit f->ListView1->header()->sectionClicked(0);  // empty list: nothing
        QCOMPARE(f->ListView1->topLevelItemCount(), 0);
        struct S { const char* addr; int baud; double range; int serial; };
        for (S s : {S{"02", 57600, 50, 7}, S{"0A", 9600, 25, 3}, S{"01", 115200, 100, 5}}) {
            TDevice* d = f->Registry().Register(s.addr, s.baud);
            d->Model = "KT7 12.1  ";
            d->Range = s.range;
            d->SerialNumber = s.serial;
        }
        f->AddIDInfo();
        auto column = [&](int c) {
            QStringList texts;
            for (int i = 0; i < f->ListView1->topLevelItemCount(); ++i)
                texts << f->ListView1->topLevelItem(i)->text(c);
            return texts;
        };
        QCOMPARE(column(0), QStringList({"2", "10", "1"}));  // registry order
        QCOMPARE(column(1), QStringList({"57600 baud", "9600 baud", "115200 baud"}));
        QCOMPARE(f->ListView1->topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignHCenter));

        emit f->ListView1->header()->sectionClicked(0);
        QCOMPARE(column(0), QStringList({"1", "2", "10"}));
        emit f->ListView1->header()->sectionClicked(0);
        QCOMPARE(column(0), QStringList({"10", "2", "1"}));
        emit f->ListView1->header()->sectionClicked(1);
        QCOMPARE(column(0), QStringList({"10", "2", "1"}));  // 9600, 57600, 115200
        emit f->ListView1->header()->sectionClicked(5);
        QCOMPARE(column(5), QStringList({"3", "5", "7"}));
    }

    void engineSignalsReachTheWindow() {
        TOperationEngine engine(dir_->path());
        MainWindowOptions o = Options();
        o.engine = &engine;
        MainWindow f(o);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(&f.Context(), &engine.Context());

        engine.ShowStatus(1, "Search completed");
        QCOMPARE(f.StatusBar1->PanelText(1), "Search completed");
        emit engine.portProblem("No connection");
        QCOMPARE(f.StatusBar1->PanelText(2), "No connection");

        // The engine works on the sensor the address list names.
        TDevice* d = engine.Registry().Register("07", 19200);
        d->Emergency = true;
        f.ComboBox1->SetItemsSorted({"7"});
        f.ComboBox1->setCurrentIndex(0);
        QCOMPARE(engine.SelectedAddressText(), "7");
        emit engine.checkEmergency();
        QVERIFY(f.PanelEmergency->isVisible());

        f.PageControl1->setEnabled(false);
        f.ComboBox1->setEnabled(false);
        emit engine.defaultsSet();
        QVERIFY(f.PageControl1->isEnabled());
        QVERIFY(f.ComboBox1->isEnabled());

        f.ShowStatusText(0, "  Sensor on");
        emit engine.resetFormElements();
        QCOMPARE(f.StatusBar1->PanelText(0), QString());
        QVERIFY(f.IsTabEnabled(f.TabSheet3));

        engine.SetConnectedPort("/dev/ttyUSB0");
        QCOMPARE(f.ConnectedPort(), "/dev/ttyUSB0");
        f.close();
    }

    void closingRunsItsStepsInOrder() {
        auto f = NewForm();
        QVERIFY(f);
        QStringList steps;
        f->OnDisconnectPort = [&] {
            steps << QString("port%1").arg(QFile::exists(IniPath()) ? "+ini" : "");
        };
        f->OnStopUdpReader = [&] {
            steps << QString("udp%1").arg(QFile::exists(IniPath()) ? "+ini" : "");
        };
        f->OnCloseExportFile = [&] { steps << "export"; };
        f->close();
        QCOMPARE(steps, QStringList({"port", "udp+ini", "export"}));
        TIniFile ini(IniPath().toStdString());
        QCOMPARE(ini.ReadInteger("MainForm", "Width", -1), 800);
        QCOMPARE(ini.ReadInteger("MainForm", "Maximized", -1), 0);
    }
};

QTEST_MAIN(MainFormTest)
#include "MainWindowTest.moc"
