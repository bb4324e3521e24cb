// The main window on the offscreen platform: captions, start state, settings
// across a restart, layout rules, emergency indicator, closing.

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "operations/OperationEngine.h"
#include "text/ProgramVersion.h"
#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "protocol/ProtocolContext.h"
#include "shell/IniFile.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WindowGeometry.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/ElidingHeaderView.h"

namespace {
// Screen size given to every window; centering the default 800x610 window depends on it.
const QSize kScreen(1280, 900);
}

// Each test gets a fresh temporary settings folder, so a window starts without Settings.ini unless
// the test writes or leaves one.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;

    // Two ports are offered, each with a descriptive text that the port box shows as the entry's
    // tool tip.
    MainWindowOptions Options() const {
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        o.screenSize = kScreen;
        o.listPorts = [] {
            return QList<TPortEntry>{{"/dev/ttyS1", "/dev/ttyS1 - built-in"},
                                     {"/dev/ttyUSB0", "/dev/ttyUSB0 - USB serial"}};
        };
        // These ports need not exist here; trying a chosen port is tested against real ones.
        o.checkPort = [](const QString&) { return QString(); };
        return o;
    }
    // Returns null when the window is not exposed, so the caller's QVERIFY fails rather than
    // testing an unshown window.
    std::unique_ptr<MainWindow> NewForm() {
        auto f = std::make_unique<MainWindow>(Options());
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get())) return nullptr;
        return f;
    }
    QString IniPath() const { return dir_->filePath("Settings.ini"); }
    QString IniText() const {
        // A missing file gives an empty string, so the contains checks fail instead of touching an
        // empty result.
        auto t = ReadWholeFile(IniPath().toStdString());
        return t ? QString::fromStdString(*t) : QString();
    }

private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() { dir_.reset(); }

    void captionsAndTabOrder() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // The title joins the program name with the version the program reports.
        QCOMPARE(f->windowTitle(), "Quorvis " + QString::fromStdString(GetFileVersion()));
        const QStringList tabs = {"   Sensor search   ", "   Sensor parameters   ",
                                  "   Results stream via COM port", "   Latching result   "};
        QCOMPARE(c.tabs->count(), 4);
        for (int i = 0; i < 4; ++i) QCOMPARE(c.tabs->tabText(i), tabs[i]);
        QCOMPARE(c.tabs->widget(0), c.searchTab);
        QCOMPARE(c.tabs->widget(1), c.parametersTab);
        QCOMPARE(c.tabs->widget(2), c.streamTab);
        QCOMPARE(c.tabs->widget(3), c.latchTab);
        // The search tab is current at start.
        QCOMPARE(c.tabs->currentWidget(), c.searchTab);

        QCOMPARE(c.protocolGroup->title(), " Data exchange protocol ");
        QCOMPARE(c.asciiButton->text(), "Standart (ASCII)");
        QCOMPARE(c.modbusButton->text(), "Modbus RTU");
        // Each command button: its caption with a mnemonic, and a tooltip.
        const std::pair<QPushButton*, const char*> commands[] = {
            {c.findSensorsButton, "&Find sensors"},
            {c.switchOnButton, "Turn &on the sensor"},
            {c.switchOffButton, "Turn o&ff the sensor"},
            {Find<QPushButton>(f.get(), "readParametersButton"), "&Read parameters"},
            {Find<QPushButton>(f.get(), "writeParametersButton"), "&Write parameters"},
            {Find<QPushButton>(f.get(), "restoreDefaultsButton"), "Restoring &default parameters"},
            {Find<QPushButton>(f.get(), "saveToFlashButton"), "&Save to FLASH"},
        };
        for (const auto& [button, caption] : commands) {
            QCOMPARE(button->text(), QString(caption));
            // A caption with '&' gives the button a shortcut; every command button must also have
            // a tool tip.
            QVERIFY2(!button->shortcut().isEmpty(), caption);
            QVERIFY2(!button->toolTip().isEmpty(), caption);
        }
        // The search delay edit takes at most 9 characters and the upper limit edit at most 3.
        QCOMPARE(c.searchDelayEdit->maxLength(), 9);
        QCOMPARE(c.upperLimitEdit->maxLength(), 3);
        QCOMPARE(c.ethernetWindowButton->toolTip(), "Ethernet data");
        QCOMPARE(c.savedReadingsWindowButton->toolTip(), "Working with saved readings");

        QTreeWidgetItem* h = c.foundSensorsList->headerItem();
        QCOMPARE(c.foundSensorsList->columnCount(), 6);
        const char* titles[] = {"Network address", "Baud rate", "Model version",
                                "Lower boundary", "Range", "Serial number"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(h->text(i), QString(titles[i]));
            // Only the horizontal bits are compared: column 0 is left-aligned, all others
            // centered.
            Qt::Alignment horizontal = Qt::Alignment(h->textAlignment(i)) & Qt::AlignHorizontal_Mask;
            QCOMPARE(horizontal, i == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
        }

        // The port list with a tool tip per entry.
        QCOMPARE(c.portBox->count(), 2);
        // With no settings file the first listed port is current; an entry's tool tip is its
        // description.
        QCOMPARE(c.portBox->currentText(), "/dev/ttyS1");
        QCOMPARE(c.portBox->itemData(1, Qt::ToolTipRole).toString(), "/dev/ttyUSB0 - USB serial");
        // The box is editable, so a port that is not listed can still be typed.
        QVERIFY(c.portBox->isEditable());
    }

    void workTabsDisabledAtStart() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // Only the search tab is usable before any sensor is found.
        QVERIFY(f->IsTabEnabled(c.searchTab));
        QVERIFY(!f->IsTabEnabled(c.parametersTab));
        QVERIFY(!f->IsTabEnabled(c.streamTab));
        QVERIFY(!f->IsTabEnabled(c.latchTab));
        // Choosing ASCII again before any search leaves the stream tab locked.
        c.modbusButton->click();
        c.asciiButton->click();
        QVERIFY(!f->IsTabEnabled(c.streamTab));
    }

    void defaultsWithoutSettingsFile() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        QCOMPARE(f->size(), QSize(800, 610));
        // The default window is centered on the given screen: (1280 - 800) / 2 = 240 and (900 -
        // 610) / 2 = 145.
        QCOMPARE(f->pos(), QPoint((1280 - 800) / 2, (900 - 610) / 2));
        QCOMPARE(c.searchDelayEdit->text(), "40");
        QCOMPARE(c.upperLimitEdit->text(), "3");
        QVERIFY(c.asciiButton->isChecked());
        QCOMPARE(f->ProtocolMode(), 0);
        // The default size is also the minimum size.
        QCOMPARE(f->minimumSize(), QSize(800, 610));
        // Loading defaults must not create the settings file.
        QVERIFY(!QFile::exists(IniPath()));  // reading the settings writes nothing
    }

    void settingsSurviveARestart() {
        {
            auto f = NewForm();
            QVERIFY(f);
            const TMainWindowControls c(f.get());
            // The resize and move are made only after the window's geometry reports tracking,
            // awaited for up to the default 5 s of QTRY_VERIFY.
            QTRY_VERIFY(f->Geometry().Tracking());
            f->resize(1000, 700);
            f->move(50, 60);
            c.searchDelayEdit->setText("55");
            c.upperLimitEdit->setText("10");
            c.portBox->setCurrentIndex(1);
            c.modbusButton->click();
            QCOMPARE(f->ProtocolMode(), 1);
            // Closing writes the settings; the braces free the first window before the second one
            // reads them.
            f->close();
        }
        // The search delay is saved under the key delay_of_find.
        QVERIFY(IniText().contains("delay_of_find=55"));
        auto g = NewForm();
        QVERIFY(g);
        const TMainWindowControls cg(g.get());
        QCOMPARE(g->size(), QSize(1000, 700));
        QCOMPARE(g->pos(), QPoint(50, 60));
        QCOMPARE(cg.searchDelayEdit->text(), "55");
        QCOMPARE(cg.upperLimitEdit->text(), "10");
        QCOMPARE(cg.portBox->currentText(), "/dev/ttyUSB0");
        QVERIFY(cg.modbusButton->isChecked());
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
        // While maximized the saved Width and Height keep the normal size set just before,
        // 900x650, with Maximized set to 1.
        QCOMPARE(ini.ReadInteger("MainForm", "Maximized", -1), 1);
        QCOMPARE(ini.ReadInteger("MainForm", "Width", -1), 900);
        QCOMPARE(ini.ReadInteger("MainForm", "Height", -1), 650);
        auto g = NewForm();
        QVERIFY(g);
        // The next window reads Maximized and starts maximized.
        QVERIFY(g->windowState() & Qt::WindowMaximized);
    }

    void settingsOfOtherPartsArePreserved() {
        QFile file(IniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds keys the window does not own, in MainForm and in another section; saving
        // must keep them beside its own delay_of_find.
        file.write("[MainForm]\nmark1=1,5\ntBase=z\n\n[SDMForm]\nGrid_Width=300\n");
        file.close();
        {
            auto f = NewForm();
            QVERIFY(f);
            const TMainWindowControls c(f.get());
            c.searchDelayEdit->setText("70");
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
        const TMainWindowControls c(f.get());
        f->resize(500, 300);
        // A resize below the minimum is held at 800x610.
        QCOMPARE(f->size(), QSize(800, 610));

        // A hidden group 200 wide, set as the Ethernet group, with firmware level 5 and the
        // parameters tab current, raises the minimum width to 800 + 200 = 1000.
        auto* group = new QWidget(c.parametersTab);
        group->setFixedWidth(200);
        group->hide();
        f->SetEthernetGroup(group);
        f->SetTabEnabled(c.parametersTab, true);
        f->Context().FirmwareLevel = 5;
        c.tabs->setCurrentWidget(c.parametersTab);
        QCOMPARE(f->minimumSize(), QSize(1000, 610));
        QTRY_VERIFY(f->width() >= 1000);
        c.tabs->setCurrentWidget(c.searchTab);
        // Leaving the parameters tab drops the minimum back to 800, and the window narrows to it
        // again.
        QCOMPARE(f->minimumSize(), QSize(800, 610));
        // Widened only for the group: narrow again without it.
        QTRY_COMPARE(f->width(), 800);
    }

    // At the default size every fixed text is whole: the emergency warning
    // and the found-sensor list's titles (in two lines where needed).
    void fixedTextsAreWholeAtTheDefaultSize() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        QCOMPARE(f->size(), QSize(800, 610));
        // Registering returns the device to change; the window then checks it for emergency mode.
        TDevice* sensor = f->Registry().Register("03", 115200);
        QVERIFY(sensor);
        sensor->Emergency = true;
        f->CheckEmergency(sensor);
        QVERIFY(c.emergencyPanel->isVisible());
        // The panel must be wide enough for its whole text and must end inside the status bar.
        QVERIFY(c.emergencyPanel->contentsRect().width() >=
                c.emergencyPanel->fontMetrics().horizontalAdvance(c.emergencyPanel->text()));
        QVERIFY(c.emergencyPanel->geometry().right() < c.statusPanelBar->width());

        // ShownTitle gives the title as it would be drawn in a section of that width; no title may
        // be elided with U+2026, and a title broken into lines must read the same once each line
        // break becomes a space.
        auto* header = static_cast<TElidingHeaderView*>(c.foundSensorsList->header());
        for (int i = 0; i < 6; ++i) {
            const QString title = c.foundSensorsList->headerItem()->text(i);
            const QString shown = header->ShownTitle(title, header->sectionSize(i));
            QVERIFY2(!shown.contains(QChar(0x2026)), qPrintable(shown));
            QCOMPARE(QString(shown).replace('\n', ' '), title);
        }
    }

    // A port another program holds is still offered, but marked with the reason.
    void busyPortIsMarked() {
        MainWindowOptions o = Options();
        o.listPorts = [] {
            return QList<TPortEntry>{{"/dev/ttyS1", "built-in", QString()},
                                     {"/dev/ttyUSB0", "USB serial", "/dev/ttyUSB0 is in use by another program."}};
        };
        // The port box is filled when the window is built, so this window is never shown.
        MainWindow f(o);
        const TMainWindowControls c(&f);
        QCOMPARE(c.portBox->count(), 2);
        // The tool tip joins the description and the reason with a line break; the busy entry is
        // grey, the free one has no foreground of its own.
        QCOMPARE(c.portBox->itemData(1, Qt::ToolTipRole).toString(),
                 "USB serial\n/dev/ttyUSB0 is in use by another program.");
        QCOMPARE(c.portBox->itemData(1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        QVERIFY(!c.portBox->itemData(0, Qt::ForegroundRole).isValid());
    }

    // F5 starts "Find sensors" on the search tab.
    void f5FindsSensors() {
        auto f = NewForm();
        QVERIFY(f);
        int requested = 0;
        // Counts how often the window asks for a search instead of running one.
        connect(f.get(), &MainWindow::searchRequested, f.get(), [&] { ++requested; });
        QTest::keyClick(f.get(), Qt::Key_F5);
        QTRY_COMPARE(requested, 1);
    }

    void statusPanelsAndListColumnsFollowTheWidth() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        f->resize(1000, 700);
        QTRY_COMPARE(f->width(), 1000);
        TStatusPanelBar* sb = c.statusPanelBar;
        // Panels 0, 1 and 3 have fixed widths of 150, 250 and 150.
        QCOMPARE(sb->PanelCount(), 4);
        QCOMPARE(sb->PanelWidth(0), 150);
        QCOMPARE(sb->PanelWidth(1), 250);
        QCOMPARE(sb->PanelWidth(3), 150);
        const int cw = f->centralWidget()->width();
        // Panel 2 takes what is left of the central width after 150, 250 and 210; a central width
        // of 1000 would leave it 390.
        QCOMPARE(sb->PanelWidth(2), cw - 150 - 250 - 210);

        f->SetProgressVisible(true);
        // The progress bar starts one pixel past the end of panel 2.
        QCOMPARE(c.progressBar->geometry().left(), 150 + 250 + sb->PanelWidth(2) + 1);

        const int client = c.foundSensorsList->viewport()->width();
        // Columns 0 to 4 get the ceiling of their share of the viewport width, so a viewport 900
        // wide gives column 0 ceil(164.7) = 165; column 5 takes the rest, so the columns fill the
        // viewport exactly.
        const double share[] = {0.183, 0.154, 0.189, 0.15, 0.15};
        int used = 0;
        for (int i = 0; i < 5; ++i) {
            int w = int(std::ceil(client * share[i]));
            QCOMPARE(c.foundSensorsList->header()->sectionSize(i), w);
            used += w;
        }
        QCOMPARE(c.foundSensorsList->header()->sectionSize(5), client - used);
    }

    void emergencyIndicatorBlinks() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // The registry address "0C" appears in the warning as #12.
        TDevice* sensor = f->Registry().Register("0C", 115200);
        QVERIFY(sensor);
        // The button face color is taken before blinking starts, since the panel returns to it
        // between yellow ticks.
        const QColor face = f->palette().color(QPalette::Button);

        sensor->Emergency = false;
        // A sensor not in emergency mode leaves the panel hidden.
        f->CheckEmergency(sensor);
        QVERIFY(!c.emergencyPanel->isVisible());

        sensor->Emergency = true;
        f->CheckEmergency(sensor);
        QVERIFY(c.emergencyPanel->isVisible());
        QCOMPARE(c.emergencyPanel->text(), "The sensor #12 is operating in emergency mode!");
        QVERIFY(c.emergencyBlinkTimer->isActive());
        // The panel blinks every 400 ms.
        QCOMPARE(c.emergencyBlinkTimer->interval(), 400);
        // Lies over status panel 2 (and as far into panel 3 as its text needs).
        QCOMPARE(c.emergencyPanel->geometry().left(), 150 + 250);
        // The panel covers at least the whole of panel 2.
        QVERIFY(c.emergencyPanel->width() >= c.statusPanelBar->PanelWidth(2));
        // First tick: yellow; then back to the button face.
        QTRY_COMPARE_WITH_TIMEOUT(c.emergencyPanel->palette().color(QPalette::Window),
                                  QColor(255, 255, 0), 1000);
        // Each wait allows 1 s, more than two 400 ms ticks, so both colors are seen within it.
        QTRY_COMPARE_WITH_TIMEOUT(c.emergencyPanel->palette().color(QPalette::Window), face, 1000);

        // Hover underlines, leaving takes the underline away and hides the balloon.
        emit c.emergencyPanel->mouseMoved();
        // Hovering makes the text bold and underlined; leaving removes only the underline and
        // hides the balloon.
        QVERIFY(c.emergencyPanel->font().bold());
        QVERIFY(c.emergencyPanel->font().underline());
        emit c.emergencyPanel->clicked();
        QVERIFY(c.emergencyBalloon->isVisible());
        QVERIFY(c.emergencyBalloon->Text().startsWith("Sensor software is damaged.\n\rContact the manufacturer:\n\r"));
        // The balloon's tip points at the panel's horizontal middle, 2 pixels below its top, in
        // global coordinates.
        QCOMPARE(c.emergencyBalloon->TipGlobal(),
                 c.emergencyPanel->mapToGlobal(QPoint(c.emergencyPanel->width() / 2, 2)));
        emit c.emergencyPanel->mouseLeft();
        QVERIFY(c.emergencyPanel->font().bold());
        QVERIFY(!c.emergencyPanel->font().underline());
        QVERIFY(!c.emergencyBalloon->isVisible());

        // Through the selected sensor; a search start hides it.
        c.addressBox->SetItemsSorted({"12"});
        // Without an argument CheckEmergency checks the sensor named by the address box; "12"
        // names the device registered as "0C".
        c.addressBox->setCurrentIndex(0);
        sensor->Emergency = false;
        f->CheckEmergency();
        QVERIFY(!c.emergencyPanel->isVisible());
        QVERIFY(!c.emergencyBlinkTimer->isActive());
        sensor->Emergency = true;
        f->CheckEmergency();
        QVERIFY(c.emergencyPanel->isVisible());
        c.findSensorsButton->click();
        // Starting a search hides the panel and stops the blink timer.
        QVERIFY(!c.emergencyPanel->isVisible());
        QVERIFY(!c.emergencyBlinkTimer->isActive());
    }

    void addressListSortedAsTextIgnoresKeys() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        c.addressBox->SetItemsSorted({"2", "10", "1"});
        // Items sort as text, not as numbers, so "10" comes before "2".
        QCOMPARE(c.addressBox->Items(), QStringList({"1", "10", "2"}));
        c.addressBox->setCurrentIndex(0);
        c.addressBox->setFocus();
        QTest::keyClick(c.addressBox, Qt::Key_Down);
        QTest::keyClick(c.addressBox, Qt::Key_2);
        // Arrow and digit keys do not change the selection.
        QCOMPARE(c.addressBox->currentIndex(), 0);
        c.addressBox->ReplaceCurrentItemText("3");
        // Replacing the current item's text sorts the list again: "1" becomes "3", moves last and
        // stays current.
        QCOMPARE(c.addressBox->Items(), QStringList({"10", "2", "3"}));
        QCOMPARE(c.addressBox->currentText(), "3");
    }

    void portChangeLocksAndRestoresTheSensorTabs() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // Three sensors are registered before the port counts as connected.
        f->Registry().Register("02", 9600);
        f->Registry().Register("0A", 57600);
        f->Registry().Register("01", 9600);
        f->SetConnectedPort("/dev/ttyS1");
        // Choosing a port other than the connected one locks the sensor tabs and empties and
        // disables the address box.
        c.portBox->setCurrentIndex(1);
        QVERIFY(!f->IsTabEnabled(c.latchTab));
        QVERIFY(!c.addressBox->isEnabled());
        QCOMPARE(c.addressBox->count(), 0);

        // Returning to the connected port unlocks the tabs, rebuilds the address list from the
        // registry sorted as text with its first entry current, and saves the port as COM-port.
        c.portBox->setCurrentIndex(0);
        QVERIFY(f->IsTabEnabled(c.parametersTab));
        QVERIFY(f->IsTabEnabled(c.streamTab));
        QVERIFY(f->IsTabEnabled(c.latchTab));
        QVERIFY(c.addressBox->isEnabled());
        QCOMPARE(c.addressBox->Items(), QStringList({"1", "10", "2"}));
        QCOMPARE(c.addressBox->currentText(), "1");
        QVERIFY(IniText().contains("COM-port=/dev/ttyS1"));
    }

    void resetAndProtocolRules() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        c.tabs->setEnabled(false);
        c.addressBox->setEnabled(false);
        // All four status panels get a text, so the reset can be seen to clear panels 0 to 2 and
        // leave panel 3.
        for (int p = 0; p < 4; ++p) f->ShowStatusText(p, QString("text %1").arg(p));

        c.modbusButton->click();
        f->ResetControls();
        QVERIFY(c.tabs->isEnabled());
        QVERIFY(f->IsTabEnabled(c.parametersTab));
        QVERIFY(f->IsTabEnabled(c.latchTab));
        // With Modbus chosen, the reset unlocks every sensor tab except the stream tab.
        QVERIFY(!f->IsTabEnabled(c.streamTab));  // no stream over Modbus
        QVERIFY(c.addressBox->isEnabled());
        QVERIFY(c.portBox->isEnabled());
        for (int p = 0; p < 3; ++p) QCOMPARE(f->StatusText(p), QString());
        QCOMPARE(f->StatusText(3), "text 3");

        // Away from the search tab the selector is usable only at levels 4 and 6+.
        f->Context().FirmwareLevel = 4;
        // At level 4, away from the search tab, the protocol group stays usable while the port box
        // is locked.
        c.tabs->setCurrentWidget(c.latchTab);
        QVERIFY(c.protocolGroup->isEnabled());
        QVERIFY(!c.portBox->isEnabled());
        QCOMPARE(f->ProtocolMode(), 1);
        f->Context().FirmwareLevel = 5;
        // At level 5 the group is disabled and the protocol is forced back to ASCII, which unlocks
        // the stream tab and saves Protocol_obmena=0.
        f->UpdateProtocolGroup();
        QVERIFY(!c.protocolGroup->isEnabled());
        QVERIFY(c.asciiButton->isChecked());
        QCOMPARE(f->ProtocolMode(), 0);
        QVERIFY(f->IsTabEnabled(c.streamTab));
        QVERIFY(IniText().contains("Protocol_obmena=0"));
        c.tabs->setCurrentWidget(c.searchTab);
        // On the search tab the protocol group is usable again.
        QVERIFY(c.protocolGroup->isEnabled());
    }

    void progressBarCaption() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // The bar runs from 0 to 24; one step moves it to 1, and the caption set after it is shown
        // as given.
        f->ShowProgress(0, 24, QString());
        f->SetProgressVisible(true);
        QVERIFY(c.progressBar->isVisible());
        c.progressBar->StepIt();
        c.progressBar->SetCaption(" Network address: 1 Baud rate: 9600");
        QCOMPARE(c.progressBar->Position(), 1);
        QCOMPARE(c.progressBar->text(), " Network address: 1 Baud rate: 9600");
        c.progressBar->SetPosition(30);
        // A position past the maximum is held at the maximum, 24.
        QCOMPARE(c.progressBar->value(), 24);
        c.progressBar->SetMax(0);  // an upper limit of 0: an empty bar, not a busy one
        // An upper limit of 0 must still leave the maximum above the minimum, since a range of 0
        // to 0 would show a busy bar.
        QVERIFY(c.progressBar->maximum() > c.progressBar->minimum());
        QCOMPARE(c.progressBar->value(), 0);
        f->SetProgressVisible(false);
        QVERIFY(!c.progressBar->isVisible());
    }

    void toggleButtonsShowAndHideTheirWindows() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // Both windows are top-level windows owned by the main window and are freed with it.
        auto* saved = new QWidget(f.get(), Qt::Window);
        auto* ethernet = new QWidget(f.get(), Qt::Window);
        f->SetSavedDataWindow(saved);
        f->SetEthernetWindow(ethernet);
        bool udpStopped = false;
        f->OnStopUdpReader = [&] { udpStopped = true; };

        c.savedReadingsWindowButton->click();
        QVERIFY(saved->isVisible());
        c.savedReadingsWindowButton->click();
        QVERIFY(!saved->isVisible());
        c.savedReadingsWindowButton->click();
        saved->close();
        // Closing the saved-readings window releases its button at once.
        QVERIFY(!c.savedReadingsWindowButton->Down());  // released at once

        c.ethernetWindowButton->click();
        QVERIFY(ethernet->isVisible());
        ethernet->close();
        // Closing the Ethernet window releases its button only 50 ms later, and it also calls the
        // UDP reader's stop hook.
        QVERIFY(c.ethernetWindowButton->Down());  // released 50 ms later
        QTRY_VERIFY(!c.ethernetWindowButton->Down());
        QVERIFY(udpStopped);
    }

    void foundSensorListSortsByColumn() {
        auto f = NewForm();
        QVERIFY(f);
        const TMainWindowControls c(f.get());
        // A click on the header of an empty list changes nothing.
        emit c.foundSensorsList->header()->sectionClicked(0);  // empty list: nothing
        QCOMPARE(c.foundSensorsList->topLevelItemCount(), 0);
        struct S { const char* addr; int baud; double range; int serial; };
        for (S s : {S{"02", 57600, 50, 7}, S{"0A", 9600, 25, 3}, S{"01", 115200, 100, 5}}) {
            TDevice* d = f->Registry().Register(s.addr, s.baud);
            d->Model = "KT7 12.1  ";
            d->Range = s.range;
            d->SerialNumber = s.serial;
        }
        f->ShowFoundSensors();
        auto column = [&](int column) {
            QStringList texts;
            for (int i = 0; i < c.foundSensorsList->topLevelItemCount(); ++i)
                texts << c.foundSensorsList->topLevelItem(i)->text(column);
            return texts;
        };
        // Rows come in registry order; each address appears in decimal without its leading zero,
        // and each baud rate with the word "baud".
        QCOMPARE(column(0), QStringList({"2", "10", "1"}));  // registry order
        QCOMPARE(column(1), QStringList({"57600 baud", "9600 baud", "115200 baud"}));
        QCOMPARE(c.foundSensorsList->topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignHCenter));

        emit c.foundSensorsList->header()->sectionClicked(0);
        // The first click on a column sorts it ascending by number, so 1, 2, 10; the second click
        // sorts it descending.
        QCOMPARE(column(0), QStringList({"1", "2", "10"}));
        emit c.foundSensorsList->header()->sectionClicked(0);
        QCOMPARE(column(0), QStringList({"10", "2", "1"}));
        emit c.foundSensorsList->header()->sectionClicked(1);
        // Sorting by baud rate ascending, 9600, 57600 and 115200, puts sensors 10, 2 and 1 in that
        // order.
        QCOMPARE(column(0), QStringList({"10", "2", "1"}));  // 9600, 57600, 115200
        emit c.foundSensorsList->header()->sectionClicked(5);
        QCOMPARE(column(5), QStringList({"3", "5", "7"}));
    }

    void engineSignalsReachTheWindow() {
        TOperationEngine engine(dir_->path());
        MainWindowOptions o = Options();
        o.engine = &engine;
        MainWindow f(o);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const TMainWindowControls c(&f);
        // The window and the engine share one protocol context.
        QCOMPARE(&f.Context(), &engine.Context());

        engine.ShowStatus(1, "Search completed");
        QCOMPARE(f.StatusText(1), "Search completed");
        // A port problem from the engine goes to status panel 2.
        emit engine.portProblem("No connection");
        QCOMPARE(f.StatusText(2), "No connection");

        // The engine works on the sensor the address list names.
        TDevice* d = engine.Registry().Register("07", 19200);
        d->Emergency = true;
        c.addressBox->SetItemsSorted({"7"});
        c.addressBox->setCurrentIndex(0);
        // The engine takes its selected address from the window's address box.
        QCOMPARE(engine.SelectedAddressText(), "7");
        emit engine.checkEmergency();
        QVERIFY(c.emergencyPanel->isVisible());

        c.tabs->setEnabled(false);
        c.addressBox->setEnabled(false);
        // defaultsSet enables the tabs and the address box again.
        emit engine.defaultsSet();
        QVERIFY(c.tabs->isEnabled());
        QVERIFY(c.addressBox->isEnabled());

        f.ShowStatusText(0, "  Sensor on");
        // resetFormElements clears status panel 0 and unlocks the latching tab.
        emit engine.resetFormElements();
        QCOMPARE(f.StatusText(0), QString());
        QVERIFY(f.IsTabEnabled(c.latchTab));

        engine.SetConnectedPort("/dev/ttyUSB0");
        QCOMPARE(f.ConnectedPort(), "/dev/ttyUSB0");
        f.close();
    }

    // Each hook records the order of the closing steps and whether Settings.ini exists at that
    // moment.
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
        // The port is disconnected before the settings are written, the UDP reader is stopped
        // after, and the export file is closed last.
        QCOMPARE(steps, QStringList({"port", "udp+ini", "export"}));
        TIniFile ini(IniPath().toStdString());
        QCOMPARE(ini.ReadInteger("MainForm", "Width", -1), 800);
        // The untouched window saves its default width, 800, and a Maximized value of 0.
        QCOMPARE(ini.ReadInteger("MainForm", "Maximized", -1), 0);
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with init before and
// cleanup after every test.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
