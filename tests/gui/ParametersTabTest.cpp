// The parameters tab and the kept-parameters window on the offscreen
// platform: the tab shaped and filled per firmware level, the grid's
// editors, the Ethernet edits, the validation messages with the focus where
// they send it, kept sets saved and applied, and a read and a write of
// simulated sensors through the real engine.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "operations/PortDiscovery.h"
#include "operations/OperationEngine.h"
#include "parameters/KeptParameterSets.h"
#include "parameters/engine/ParameterEngine.h"
#include "parameters/ui/KeptParametersWindow.h"
#include "parameters/ui/ParametersTab.h"
#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "shell/IniFile.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimBus.h"
#include "text/HexText.h"
#include "widgets/EditorGrid.h"
#include "widgets/IPAddressEdit.h"
#include "widgets/KeyFilterEdit.h"
#include "widgets/MacMaskEdit.h"
#include "widgets/RadioGroup.h"
#include "widgets/TextSortedComboBox.h"
#include "widgets/ToggleSpeedButton.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/SampleParameters.h"

namespace {

// Model texts stored in a device's Model before Select; the tests expect ApplyFirmwareLevel to
// turn them into levels 1, 4 and 6, as the rows of fillFromDevice_data are named, and keep them
// with their trailing spaces.
const QString kModelLevel1 = QStringLiteral("KT7 6.01  ");
const QString kModelLevel4 = QStringLiteral("KT7 9.05  ");
const QString kModelLevel6 = QStringLiteral("KT7 12.1  ");

// The shared sample device, with the values this tab's checks were written
// for: address 5, analog output disabled, thinning 3, discrete outputs 0x12
// and latching mode 1.
void FillDevice(TDevice& d) {
    // The shared sample values go in first, so the assignments below change only the five fields
    // these checks depend on and leave the Ethernet values from the sample as they are.
    FillSampleDevice(d);
    d.NetworkAddress = 5;
    d.AnalogExit = 0;
    d.Constant = 3;
    // The tests read 0x12 back as item 1 of the first discrete-output group and item 2 of the
    // second; in the write test, first-group item 2 with the second at 0 reaches the sensor as
    // 0x20.
    d.DiscreteOutputs = 0x12;
    // Shown as the latching box checked below level 4 and as item 1 of the latching-mode group
    // from level 4 on.
    d.QuickFix = 1;
}

// Collects the value column of the top rows rows in order, so a whole column is compared against
// one list; passing a level's row count leaves out the hidden rows past it.
QStringList Column1(const TEditorGrid* grid, int rows) {
    QStringList cells;
    for (int r = 0; r < rows; ++r) cells << grid->Cell(r, 1);
    return cells;
}

// The parameters tab's controls, found by their object names.
struct TParamTabControls {
    // Each control is looked up once, when the struct is built, by its object name.
    explicit TParamTabControls(const TParametersTab* tab)
        : parameterGrid(Find<TEditorGrid>(tab, "parameterGrid")),
          firstDiscreteOutputGroup(Find<TRadioGroup>(tab, "firstDiscreteOutputGroup")),
          secondDiscreteOutputGroup(Find<TRadioGroup>(tab, "secondDiscreteOutputGroup")),
          triggeringGroup(Find<TRadioGroup>(tab, "triggeringGroup")),
          latchingOnBox(Find<QCheckBox>(tab, "latchingOnBox")),
          latchingModeGroup(Find<TRadioGroup>(tab, "latchingModeGroup")),
          priorityGroup(Find<TRadioGroup>(tab, "priorityGroup")),
          ethernetGroup(Find<QGroupBox>(tab, "ethernetGroup")),
          autoStreamBox(Find<QCheckBox>(tab, "autoStreamBox")),
          notValidHintLabel(Find<QLabel>(tab, "notValidHintLabel")),
          readParametersButton(Find<QPushButton>(tab, "readParametersButton")),
          writeParametersButton(Find<QPushButton>(tab, "writeParametersButton")),
          keptParametersButton(Find<TToggleSpeedButton>(tab, "keptParametersButton")) {}

    // Plain pointers into the tab: the struct deletes none of them, and they are good only while
    // the tab lives.
    TEditorGrid* parameterGrid;
    TRadioGroup* firstDiscreteOutputGroup;
    TRadioGroup* secondDiscreteOutputGroup;
    TRadioGroup* triggeringGroup;
    QCheckBox* latchingOnBox;
    TRadioGroup* latchingModeGroup;
    TRadioGroup* priorityGroup;
    QGroupBox* ethernetGroup;
    QCheckBox* autoStreamBox;
    QLabel* notValidHintLabel;
    QPushButton* readParametersButton;
    QPushButton* writeParametersButton;
    TToggleSpeedButton* keptParametersButton;
};

// The kept-parameters window's controls, found by their object names.
struct TKeptWindowControls {
    // Looked up once by object name; the struct deletes none of these pointers.
    explicit TKeptWindowControls(const KeptParametersWindow* window)
        : nameEdit(Find<QLineEdit>(window, "nameEdit")),
          saveButton(Find<QPushButton>(window, "saveButton")),
          setNamesList(Find<QListWidget>(window, "setNamesList")) {}

    QLineEdit* nameEdit;
    QPushButton* saveButton;
    QListWidget* setNamesList;
};

// Clicks the name in this row of the (shown) kept-parameters window.
void ClickName(const TKeptWindowControls& kept, int row) {
    // The click lands on the centre of the item's visual rectangle inside the viewport, so the
    // list handles it as a real mouse press and the window applies that set.
    QListWidget* list = kept.setNamesList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(),
                      list->visualItemRect(list->item(row)).center());
}

}  // namespace

// Each slot builds its own Rig or main window with its own temporary folder, so no widgets, engine
// or settings file carry over from one slot to the next.
class ParametersTabTest : public QObject {
    Q_OBJECT

private:
    // One engine, the tab and the kept-parameters window, as the main window
    // holds them.
    struct Rig {
        // Declared first, so it is destroyed last: the engine and the kept-parameters window are
        // given its path, and Settings.ini is written into it.
        QTemporaryDir dir;
        // Only readAndWriteSimulatedSensors starts a bus; elsewhere it stays null, and the
        // destructor stops it only when it is set.
        std::unique_ptr<TSimBus> bus;
        std::unique_ptr<TOperationEngine> engine;
        std::unique_ptr<TParameterEngine> pe;
        std::unique_ptr<TTextSortedComboBox> addressBox;
        std::unique_ptr<TParametersTab> tab;
        std::unique_ptr<KeptParametersWindow> list;
        std::unique_ptr<TParamTabControls> ui;     // the tab's controls
        std::unique_ptr<TKeptWindowControls> kept;  // the kept-parameters window's controls
        QStringList errors;    // validation boxes
        QStringList messages;  // kept-list window boxes

        Rig() {
            engine = std::make_unique<TOperationEngine>(dir.path());
            engine->SetEndPauseMs(0);
            pe = std::make_unique<TParameterEngine>(*engine);
            addressBox = std::make_unique<TTextSortedComboBox>();
            // The engine follows the address box's text, so changing the box's current index in
            // Select also tells the engine which sensor is picked.
            QObject::connect(addressBox.get(), &QComboBox::currentTextChanged, engine.get(),
                             &TOperationEngine::SetSelectedAddressText);
            TParamTabHost host;
            host.addressBox = addressBox.get();
            tab = std::make_unique<TParametersTab>(host, pe.get());
            // Validation messages are collected as text rather than shown, so the tests can count
            // them and compare their wording.
            tab->presentError = [this](const QString& t) { errors << t; };
            // The window is given the tab and the temporary folder; its settings file is the
            // Settings.ini that IniPath names, as keptSetSavedAndApplied and
            // unreadableSettingsFile rely on.
            list = std::make_unique<KeptParametersWindow>(tab.get(), dir.path());
            list->presentMessage = [this](const QString& t) { messages << t; };
            // The controls are looked up only after both the tab and the window exist.
            ui = std::make_unique<TParamTabControls>(tab.get());
            kept = std::make_unique<TKeptWindowControls>(list.get());
            // The tab is sized and shown so that geometry, isVisibleTo and focus checks run on a
            // real window; the grid-height check in fillFromDevice is made at this size.
            tab->resize(1100, 620);
            tab->show();
        }
        // Teardown order: the window before the tab, the tab before the parameter engine it was
        // given, and that before the operation engine it was built on; the bus is stopped last.
        ~Rig() {
            list.reset();
            tab.reset();
            pe.reset();
            engine.reset();
            if (bus) bus->Stop();
        }
        // Registers the sensor under the hex text of its address, sets its model only when a
        // device comes back, and adds the decimal text to the address box in sorted order; the box
        // item is added even when registration returns null, and callers here use the result
        // without checking it.
        TDevice* AddDevice(int address, int baud, const QString& model) {
            TDevice* d = engine->Registry().Register(HexByteText(unsigned(address)), baud);
            if (d) d->Model = model.toStdString();
            addressBox->AddItemSorted(QString::number(address));
            return d;
        }
        // Selects a registered sensor as the main window's address list would.
        void Select(int address) {
            // The order matters: first the index (and through the connection the engine's selected
            // address), then the port speed of that device, then its firmware level, which
            // reshapes the tab. The address must already be registered, since d is used without a
            // null check.
            addressBox->setCurrentIndex(addressBox->findText(QString::number(address)));
            TDevice* d = engine->Registry().FindByAddress(address);
            engine->SetPortSpeed(d->ComPortSpeed);
            pe->ApplyFirmwareLevel(*d);
        }
        // The settings file shared by the kept-parameters window and the tests that write or
        // inspect it.
        QString IniPath() const { return dir.filePath(QStringLiteral("Settings.ini")); }
    };

private slots:
    // Shape and content of the tab after a fill at levels 1, 4 and 6.
    void fillFromDevice_data() {
        // Expected grid rows per model: 17 at level 1, 21 at levels 4 and 6.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("rows");
        QTest::newRow("level 1") << kModelLevel1 << 17;
        QTest::newRow("level 4") << kModelLevel4 << 21;
        QTest::newRow("level 6") << kModelLevel6 << 21;
    }
    // Select runs before FillForm, so the level is applied first; the checks read the level back
    // from the engine rather than from the row name.
    void fillFromDevice() {
        QFETCH(QString, model);
        QFETCH(int, rows);
        Rig rig;
        TDevice* d = rig.AddDevice(5, 115200, model);
        FillDevice(*d);
        rig.Select(5);
        const int level = rig.pe->FirmwareLevel();
        rig.tab->FillForm(*d);
        TParametersTab& tab = *rig.tab;
        const TParamTabControls& ui = *rig.ui;

        // Rows at or past the level's count are hidden and all others shown, checked over every
        // one of the kGridRowCount rows.
        QCOMPARE(ui.parameterGrid->RowCount(), rows);
        for (int r = 0; r < kGridRowCount; ++r) QCOMPARE(ui.parameterGrid->isRowHidden(r), r >= rows);
        // Every row of the level shows without scrolling.
        QVERIFY(ui.parameterGrid->height() >= (TParametersTab::kDefaultRowHeight + 1) * rows + 5);
        QCOMPARE(ui.parameterGrid->columnWidth(0), 235);
        // The 17 rows every level shows, in order; row 6, 3703.5, is computed as the thinning 3
        // times the period 1234.5 in row 4.
        QStringList expected = {"5",    "On",    "disabled", "19200 baud", "1234.5", "3",    "3703.5",
                                "513",  "40000", "1234",     "258",        "772",    "1286", "1800",
                                "median filtering", "16", "5"};
        // From level 4 on, rows 17 to 20 are added, making 21.
        if (level >= 4) expected << "300" << "derivative" << "1000" << "2000";
        QCOMPARE(Column1(ui.parameterGrid, rows), expected);
        // Row 19's title is checked too, so the added rows are known to sit in that order.
        if (level >= 4) QCOMPARE(ui.parameterGrid->Cell(19, 0), QStringLiteral("Fixed range of the analog output"));

        // Discrete outputs 0x12; triggering and priority 1; latching 1.
        QCOMPARE(ui.firstDiscreteOutputGroup->ItemIndex(), 1);
        QCOMPARE(ui.secondDiscreteOutputGroup->ItemIndex(), 2);
        // Triggering shows at every level; priority only from level 2; the latching box only below
        // level 4 and the latching-mode group only from level 4 on, so exactly one of those two
        // shows.
        QVERIFY(ui.triggeringGroup->isVisibleTo(&tab));
        QCOMPARE(ui.triggeringGroup->ItemIndex(), 1);
        QCOMPARE(ui.latchingOnBox->isVisibleTo(&tab), level < 4);
        QCOMPARE(ui.latchingModeGroup->isVisibleTo(&tab), level >= 4);
        QCOMPARE(ui.priorityGroup->isVisibleTo(&tab), level >= 2);
        if (level < 4) QVERIFY(ui.latchingOnBox->isChecked());
        if (level >= 4) {
            QCOMPARE(ui.latchingModeGroup->ItemIndex(), 1);
            QCOMPARE(ui.priorityGroup->ItemIndex(), 1);
        }

        // The Ethernet group shows only from level 5, so among the data rows only level 6 gets
        // these checks.
        QCOMPARE(ui.ethernetGroup->isVisibleTo(&tab), level >= 5);
        if (level >= 5) {
            // These values come from FillSampleDevice and are left unchanged by FillDevice; the
            // mask's fourth octet reads 0.
            QCOMPARE(tab.IpEdit(IpSensor)->Text(), QStringLiteral("192.168.1.10"));
            QCOMPARE(tab.IpEdit(IpMask)->IP4(), 0);
            QCOMPARE(tab.IpEdit(IpDestination)->Octets(), (std::array<int, 4>{10, 0, 0, 200}));
            QCOMPARE(tab.MacEdit(MacSensor)->text(), QStringLiteral("01-23-45-67-89-AB"));
            QCOMPARE(tab.MacEdit(MacDestination)->text(), QStringLiteral("0C-0D-0E-0F-A0-B1"));
            QCOMPARE(tab.PortEdit(PortDestination)->text(), QStringLiteral("502"));
            QCOMPARE(tab.PortEdit(PortSource)->text(), QStringLiteral("4660"));
            QCOMPARE(ui.autoStreamBox->checkState(), Qt::Checked);
        } else {
            // Not part of the fill: the box keeps its undetermined start.
            QCOMPARE(ui.autoStreamBox->checkState(), Qt::PartiallyChecked);
        }
        QVERIFY(ui.notValidHintLabel->isHidden());
        // What the tab shows is what a write would use.
        QCOMPARE(rig.pe->Form(), tab.FormState());
    }

    // Switching from a level-4 to a level-1 sensor reshapes the tab; the
    // commands stay where they were, so a click after the change lands.
    void levelChangeReshapesTab() {
        Rig rig;
        rig.AddDevice(1, 115200, kModelLevel4);
        rig.AddDevice(2, 115200, kModelLevel1);
        rig.Select(1);
        QVERIFY(rig.ui->latchingModeGroup->isVisibleTo(rig.tab.get()));
        QCOMPARE(rig.ui->parameterGrid->RowCount(), 21);
        // Pending events are processed before each position is read, so both readings come from a
        // settled layout.
        QCoreApplication::processEvents();
        // Positions are taken in tab coordinates, so where the window itself sits on screen does
        // not matter.
        const QPoint read = rig.ui->readParametersButton->mapTo(rig.tab.get(), QPoint());
        const QPoint kept = rig.ui->keptParametersButton->mapTo(rig.tab.get(), QPoint());
        // Sensor 2 is the level-1 model: the latching box replaces the mode group and the grid
        // drops to 17 rows.
        rig.Select(2);
        QVERIFY(!rig.ui->latchingModeGroup->isVisibleTo(rig.tab.get()));
        QVERIFY(rig.ui->latchingOnBox->isVisibleTo(rig.tab.get()));
        QCOMPARE(rig.ui->parameterGrid->RowCount(), 17);
        QCoreApplication::processEvents();
        QCOMPARE(rig.ui->readParametersButton->mapTo(rig.tab.get(), QPoint()), read);
        QCOMPARE(rig.ui->keptParametersButton->mapTo(rig.tab.get(), QPoint()), kept);
    }

    // Editors per row; an edit is kept when the grid or the window loses the focus.
    void gridEditors() {
        Rig rig;
        // An unknown model gives level 0, the only level at which row 15 is edited through a list.
        rig.AddDevice(1, 115200, QStringLiteral("unknown   "));  // level 0
        rig.Select(1);
        TParametersTab& tab = *rig.tab;
        const TParamTabControls& ui = *rig.ui;
        // The tab's window has to be active for the focus changes below, including the loss of
        // focus of the whole window, to take effect.
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        TEditorGrid* grid = ui.parameterGrid;

        // Trying to edit a read-only cell makes the view print this warning; announcing it stops
        // the expected warning from failing the test, and QTest fails if it never comes.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        QVERIFY(!grid->EditCell(6, 1));   // computed row: no editor
        QVERIFY(!(grid->item(6, 1)->flags() & Qt::ItemIsEditable));
        // ... recomputed on every edit of the period t (row 4) or of n (row 5).
        const QString sep(QChar::fromLatin1(tab.DecimalSeparator()));
        grid->SetCell(4, 1, "2" + sep + "5");
        grid->SetCell(5, 1, QStringLiteral("3"));
        QCOMPARE(grid->Cell(6, 1), "7" + sep + "5");
        // A non-number for n empties the computed cell both on the grid and in the engine's form.
        grid->SetCell(5, 1, QStringLiteral("x"));
        QCOMPARE(grid->Cell(6, 1), QString());
        QCOMPARE(QString::fromStdString(rig.pe->Form().Cells[6]), QString());
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        QVERIFY(!grid->EditCell(3, 0));   // titles are not edited
        QVERIFY(grid->EditCell(3, 1));
        auto* box = qobject_cast<QComboBox*>(grid->ActiveCellEditor());
        QVERIFY(box);
        QVERIFY(box->isEditable());
        // Eight rates are listed, the last 921600 baud; since the box is editable, a rate that is
        // not in the list can be typed as well.
        QCOMPARE(box->count(), 8);
        QCOMPARE(box->itemText(7), QStringLiteral("921600 baud"));
        box->setEditText(QStringLiteral("115200"));  // typed text is accepted
        ui.writeParametersButton->setFocus();                     // the grid loses the focus
        // QTRY_COMPARE waits because the commit happens through events; the cell keeps the typed
        // 115200 without the " baud" suffix that the list items carry.
        QTRY_COMPARE(grid->Cell(3, 1), QStringLiteral("115200"));
        QCOMPARE(QString::fromStdString(rig.pe->Form().Cells[3]), QStringLiteral("115200"));

        // Row 15 is a list at level 0 only.
        QVERIFY(grid->EditCell(15, 1));
        QVERIFY(qobject_cast<QComboBox*>(grid->ActiveCellEditor()));
        // Closed here so the next EditCell starts from a grid that is not editing.
        grid->CloseEditor();

        // The window losing the focus ends editing and keeps the text.
        QVERIFY(grid->EditCell(5, 1));
        auto* line = qobject_cast<QLineEdit*>(grid->ActiveCellEditor());
        QVERIFY(line);
        line->setText(QStringLiteral("9"));
        // A second top-level window takes the activation, so the tab's whole window loses focus,
        // not just the grid.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(grid->Cell(5, 1), QStringLiteral("9"));
        QVERIFY(!grid->IsEditing());

        // From level 1 on, row 15 takes typed numbers only.
        rig.engine->Registry().FindByAddress(1)->Model = kModelLevel4.toStdString();
        rig.Select(1);
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        QVERIFY(grid->EditCell(15, 1));
        QVERIFY(qobject_cast<QLineEdit*>(grid->ActiveCellEditor()));
        grid->CloseEditor();
    }

    // Keyboard rules of the Ethernet edits.
    void ethernetEdits() {
        Rig rig;
        TParametersTab& tab = *rig.tab;
        const TParamTabControls& ui = *rig.ui;
        // No sensor is selected; the group is shown directly so its edits can take the focus and
        // the keys.
        ui.ethernetGroup->show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));

        TMacMaskEdit* mac = tab.MacEdit(MacSensor);
        // An empty MAC edit shows its mask: six blank pairs joined by dashes, 17 characters.
        QCOMPARE(mac->text(), QStringLiteral("  -  -  -  -  -  "));
        mac->setFocus();
        mac->setCursorPosition(0);
        // Only the hex digits 0,1,a,2,B,3,c,4,d,5,e,F land, in capitals, filling all twelve
        // places; g, z and the typed dash are dropped.
        QTest::keyClicks(mac, QStringLiteral("g0-1a2B3c4d5eFz"));  // only hex digits get in
        QCOMPARE(mac->text(), QStringLiteral("01-A2-B3-C4-D5-EF"));
        mac->setCursorPosition(15);  // before the last character
        // Delete blanks the character after the caret, E at index 15, rather than shifting the
        // rest left, so the mask keeps its 17 characters, and the caret moves from 15 to 16.
        QTest::keyClick(mac, Qt::Key_Delete);
        QCOMPARE(mac->text(), QStringLiteral("01-A2-B3-C4-D5- F"));
        QCOMPARE(mac->cursorPosition(), 16);
        mac->setCursorPosition(1);  // a dash follows: the caret jumps past it
        // The 1 at index 1 is blanked; index 2 is a dash, so the caret lands at 3.
        QTest::keyClick(mac, Qt::Key_Delete);
        QCOMPARE(mac->text(), QStringLiteral("0 -A2-B3-C4-D5- F"));
        QCOMPARE(mac->cursorPosition(), 3);
        mac->setCursorPosition(0);
        // At index 0 the 0 is blanked, which leaves the first pair empty and the length still 17.
        QTest::keyClick(mac, Qt::Key_Delete);
        QCOMPARE(mac->text(), QStringLiteral("  -A2-B3-C4-D5- F"));
        QCOMPARE(mac->text().size(), 17);

        TKeyFilterEdit* port = tab.PortEdit(PortDestination);
        port->setFocus();
        // Of "-6+0a3 " only the digits 6, 0 and 3 are kept.
        QTest::keyClicks(port, QStringLiteral("-6+0a3 "));
        QCOMPARE(port->text(), QStringLiteral("603"));

        TIPAddressEdit* ip = tab.IpEdit(IpGateway);
        // Keys are sent to whatever widget has the focus at that moment, so the test follows the
        // focus from one octet edit to the next.
        ip->FocusOctet(0);
        for (QChar c : QStringLiteral("192.168.x1.300"))  // each key where the focus is now
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        // The x is dropped, and 300 is kept as typed: the edit does not cap an octet at 255, while
        // the write validation rejects such values, as the "mask octet 256" case shows.
        QCOMPARE(ip->Octets(), (std::array<int, 4>{192, 168, 1, 300}));
        // Octet 2 set to -1 reads back as empty text between the dots, and the engine's form
        // records -1 for that octet too.
        ip->SetIP(2, -1);
        QCOMPARE(ip->IP3(), -1);
        QCOMPARE(ip->Text(), QStringLiteral("192.168..300"));
        QCOMPARE(rig.pe->Form().Ip[IpGateway], (std::array<int, 4>{192, 168, -1, 300}));
    }

    // "Write parameters" with one bad value: its message, the focus on it,
    // nothing sent.
    void validationMessagesAndFocus() {
        Rig rig;
        TDevice* d = rig.AddDevice(5, 115200, kModelLevel6);
        FillDevice(*d);
        rig.Select(5);
        TParametersTab& tab = *rig.tab;
        const TParamTabControls& ui = *rig.ui;
        tab.FillForm(*d);
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        // The valid filled state is saved once and put back before each case, so each case spoils
        // exactly one value.
        const TParamFormState valid = tab.FormState();

        // focus is the widget that must hold the keyboard focus after the failed write; where,
        // when set, also checks the cell or the selection inside it.
        struct Case {
            const char* name;
            std::function<void()> spoil;
            QString message;
            QWidget* focus;
            std::function<bool()> where;  // the exact place in the focused control
        };
        TEditorGrid* grid = ui.parameterGrid;
        // Builds a spoiler that writes text into the value column of one row; the string literals
        // passed in live for the whole program, so the lambda can keep the pointer.
        auto cell = [grid](int row, const char* text) {
            return [grid, row, text] { grid->SetCell(row, 1, QString::fromUtf8(text)); };
        };
        // True when the grid's current cell is the value cell of that row.
        auto onRow = [grid](int row) {
            return [grid, row] { return grid->currentRow() == row && grid->currentColumn() == 1; };
        };
        // True when exactly one character is selected and it starts at that index: 16 is the last
        // hex place of the sensor MAC, and 7 is the G in "0C-0D-0G".
        auto selected = [](TMacMaskEdit* e, int start) {
            return [e, start] { return e->selectionStart() == start && e->selectedText().size() == 1; };
        };
        // Grid rows used: 0 address, 4 period, 5 thinning, 16 median points, 17 exposure, 20 fixed
        // digital range; 6553.6 is the first one-decimal value above the 6553.5 limit.
        const Case cases[] = {
            {"address 0", cell(0, "0"), "The network address must be between 1 and 255!", grid, onRow(0)},
            {"address 1a", cell(0, "1a"), "The network address must be between 1 and 255!", grid, onRow(0)},
            {"period 6553.6", cell(4, "6553.6"),
             "The measurement period of the sensor must be between 0.1 and 6553.5!", grid, onRow(4)},
            {"thinning empty", cell(5, ""),
             QString::fromUtf8("\xD0\xA1oefficient of the data stream thinning must be between 1 and 255!"),
             grid, onRow(5)},
            {"median even", cell(16, "4"),
             "The number of points in the median filter must be between 1 and 49 and must be odd!", grid,
             onRow(16)},
            {"exposure 0", cell(17, "0"), "Maximum exposure time must be between 1 and 65535!", grid,
             onRow(17)},
            {"fixed digital range", cell(20, "65536"),
             "Fixed range of the digital outputs must be between 0 and 65535!", grid, onRow(20)},
            {"gateway octet empty", [&tab] { tab.IpEdit(IpGateway)->SetIP(2, -1); },
             "The gateway IP address is incorrect", tab.IpEdit(IpGateway)->OctetEdit(2), {}},
            {"mask octet 256", [&tab] { tab.IpEdit(IpMask)->SetIP(0, 256); }, "Subnetwork mask is incorrect",
             tab.IpEdit(IpMask)->OctetEdit(0), {}},
            {"sensor MAC last blank", [&tab] { tab.MacEdit(MacSensor)->SetMaskedText("01-23-45-67-89-A"); },
             "The MAC address of the sensor is incorrect", tab.MacEdit(MacSensor),
             selected(tab.MacEdit(MacSensor), 16)},
            {"destination MAC letter", [&tab] { tab.MacEdit(MacDestination)->SetMaskedText("0C-0D-0G-0F-A0-B1"); },
             "Destination MAC address is incorrect", tab.MacEdit(MacDestination),
             selected(tab.MacEdit(MacDestination), 7)},
            {"destination port", [&tab] { tab.PortEdit(PortDestination)->setText("65536"); },
             "Destination port number must be between 0 and 65535!", tab.PortEdit(PortDestination), {}},
            {"source port empty", [&tab] { tab.PortEdit(PortSource)->clear(); },
             "Source port number must be between 0 and 65535!", tab.PortEdit(PortSource), {}},
            {"auto-stream undetermined",
             [&ui] { ui.autoStreamBox->setCheckState(Qt::PartiallyChecked); },
             "The \"UDP data auto-stream\" parameter is set indefinitely!", ui.autoStreamBox, {}},
        };
        for (const Case& c : cases) {
            tab.SetFormState(valid);
            // The focus is parked on the read button, so if it ends up on the expected control,
            // only the validation can have moved it there.
            ui.readParametersButton->setFocus();
            rig.errors.clear();
            c.spoil();
            // Each case must give exactly one message with the expected text, put the focus on the
            // bad control and start no operation, which is the "nothing sent" check.
            ui.writeParametersButton->click();
            QVERIFY2(rig.errors.size() == 1, c.name);
            QVERIFY2(rig.errors[0] == c.message, qPrintable(QString("%1: %2").arg(c.name, rig.errors[0])));
            QVERIFY2(QApplication::focusWidget() == c.focus, c.name);
            if (c.where) QVERIFY2(c.where(), c.name);
            QVERIFY2(!rig.engine->IsOperationRunning(), c.name);
        }
    }

    // A set kept under a trimmed name, applied to a changed tab, brings the
    // values back; the other sections of the file survive the rewrite.
    void keptSetSavedAndApplied() {
        Rig rig;
        {
            // The file holds other sections, a comment line and one kept set, "Old", with a single
            // entry; the check after saving shows how all of it is rewritten.
            QFile f(rig.IniPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[SDMForm]\nGrid_Width=350\n; a comment\n[MainForm]\nWidth=900\nTop=12\n"
                    "\n[ParametersList]\nOld:\n01\t7\n\n[EthernetForm]\nmark1=2.5\n");
        }
        TDevice* d = rig.AddDevice(5, 115200, kModelLevel6);
        FillDevice(*d);
        rig.Select(5);
        TParametersTab& tab = *rig.tab;
        const TParamTabControls& ui = *rig.ui;
        tab.FillForm(*d);
        ui.parameterGrid->SetCell(5, 1, QStringLiteral("4"));  // an edit before keeping the set
        const TParamFormState kept = tab.FormState();

        rig.list->show();
        // The list starts with the one set read from the file, "Old".
        QCOMPARE(rig.kept->setNamesList->count(), 1);
        // "  Line A: extra " is stored as "Line A": the surrounding spaces go, and so does
        // everything from the colon on; the edit then shows the stored name.
        rig.kept->nameEdit->setText(QStringLiteral("  Line A: extra "));
        rig.kept->saveButton->click();
        QVERIFY(rig.messages.isEmpty());
        QCOMPARE(rig.kept->nameEdit->text(), QStringLiteral("Line A"));
        QCOMPARE(rig.kept->setNamesList->count(), 2);
        QCOMPARE(rig.kept->setNamesList->item(1)->text(), QStringLiteral("Line A"));

        const QString text = QString::fromStdString(*ReadWholeFile(rig.IniPath().toStdString()));
        // After the save the other sections come first, here in the order EthernetForm, MainForm,
        // SDMForm, each followed by a blank line; the comment line is gone, and ParametersList
        // comes last with Old and then Line A.
        QVERIFY2(text.startsWith("[EthernetForm]\nmark1=2.5\n\n[MainForm]\nWidth=900\nTop=12\n\n"
                                 "[SDMForm]\nGrid_Width=350\n\n[ParametersList]\nOld:\n01\t7\n\nLine A:\n01\t5\n"),
                 qPrintable(text));
        // Entries are a two-hex-digit key, a tab and the value text: 01 the address, 06 the period
        // 1234.5, 15 the discrete outputs written as 12, 60 the sensor MAC and 70 the auto-stream
        // box.
        QVERIFY(text.contains("\n06\t1234.5\n"));
        QVERIFY(text.contains("\n15\t12\n"));
        QVERIFY(text.contains("\n60\t01-23-45-67-89-AB\n"));
        QVERIFY(text.contains("\n70\t1\n"));

        // Another state on the tab, then the kept set again.
        TParamFormState other;
        // A default state with only the address changed, so the full comparison below shows that
        // applying the set brings back every field.
        other.Cells[0] = "9";
        tab.SetFormState(other);
        // The hint is hidden first, so the check below proves that applying the set is what shows
        // it.
        tab.SetHintVisible(false);
        ClickName(*rig.kept, 1);
        QCOMPARE(rig.kept->nameEdit->text(), QStringLiteral("Line A"));
        TParamFormState expected = kept;
        // Only row 6 is set apart from the captured state: after applying it reads 4938.0, with
        // one decimal place.
        expected.Cells[6] = "4938.0";  // recomputed: 4 x 1234.5
        QCOMPARE(tab.FormState(), expected);
        QCOMPARE(rig.pe->Form(), expected);
        // Applying a kept set shows the hint label, which a fill and a read leave hidden.
        QVERIFY(!ui.notValidHintLabel->isHidden());

        // The undetermined auto-stream box is kept as no value and comes back.
        ui.autoStreamBox->setCheckState(Qt::PartiallyChecked);
        tab.IpEdit(IpDestination)->Clear();
        rig.kept->nameEdit->setText(QStringLiteral("Gray"));
        rig.kept->saveButton->click();
        // The sets in list order are Old, Line A and Gray; an undetermined box and a cleared IP
        // address are kept as empty values under keys 0x70 and 0x5C.
        const std::vector<TParamListArr>& sets = rig.list->Sets();
        QCOMPARE(int(sets.size()), 3);
        QVERIFY(sets[2].Arr[0x70].empty());
        QVERIFY(sets[2].Arr[0x5C].empty());
        // Moving between the two sets gives each one's auto-stream state back, and the cleared
        // destination comes back as four -1 octets.
        ClickName(*rig.kept, 1);
        QCOMPARE(ui.autoStreamBox->checkState(), Qt::Checked);
        ClickName(*rig.kept, 2);
        QCOMPARE(ui.autoStreamBox->checkState(), Qt::PartiallyChecked);
        QCOMPARE(tab.IpEdit(IpDestination)->Octets(), (std::array<int, 4>{-1, -1, -1, -1}));
    }

    // "Save" without a name in the edit.
    void keptSetNameRules() {
        Rig rig;
        rig.AddDevice(5, 115200, kModelLevel1);
        rig.Select(5);
        rig.list->show();
        // Save with an empty edit and nothing selected gives kMsgNoNameEnter only.
        rig.kept->saveButton->click();
        QCOMPARE(rig.messages, QStringList{QString::fromStdString(kMsgNoNameEnter)});

        rig.kept->nameEdit->setText(QStringLiteral("A"));
        rig.kept->saveButton->click();
        rig.kept->nameEdit->setText(QStringLiteral("B"));
        rig.kept->saveButton->click();
        QCOMPARE(rig.kept->setNamesList->count(), 2);
        rig.messages.clear();
        rig.kept->nameEdit->clear();
        // With an empty edit, no selection gives kMsgNoNameSelectOrEnter and two selected names
        // give kMsgSelectOnlyOne, in that order.
        rig.kept->saveButton->click();
        rig.kept->setNamesList->item(0)->setSelected(true);
        rig.kept->setNamesList->item(1)->setSelected(true);
        rig.kept->saveButton->click();
        QCOMPARE(rig.messages, (QStringList{QString::fromStdString(kMsgNoNameSelectOrEnter),
                                            QString::fromStdString(kMsgSelectOnlyOne)}));

        // One name selected: the set is replaced under that name.
        rig.ui->parameterGrid->SetCell(0, 1, QStringLiteral("77"));
        rig.kept->setNamesList->clearSelection();
        rig.kept->setNamesList->item(1)->setSelected(true);
        rig.kept->saveButton->click();
        QCOMPARE(rig.kept->nameEdit->text(), QStringLiteral("B"));
        QCOMPARE(rig.kept->setNamesList->count(), 2);
        QCOMPARE(rig.list->Sets()[1].Arr[0x01], std::string("77"));
    }

    // A settings file that cannot be read is reported and never replaced.
    void unreadableSettingsFile() {
        Rig rig;
        // A folder named Settings.ini takes the file's place, so the window cannot read it.
        QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("Settings.ini")));
        rig.list->show();
        QCOMPARE(rig.messages, QStringList{QString::fromStdString(kMsgParamListRead)});
        rig.messages.clear();
        rig.kept->nameEdit->setText(QStringLiteral("A"));
        rig.kept->saveButton->click();
        QCOMPARE(rig.messages.value(0), QString::fromStdString(kMsgParamListWrite));
        // The path is still a folder, so the failed write did not replace it.
        QVERIFY(QFileInfo(rig.IniPath()).isDir());
    }

    // The "Kept parameters list" button at the foot of the tab shows and
    // hides the window; while it is down the window comes and goes with the page.
    void keptWindowFollowsButtonAndPage() {
        Rig rig;
        QVERIFY(rig.ui->keptParametersButton->isVisible());
        QCOMPARE(rig.ui->keptParametersButton->text(), QStringLiteral("&Kept parameters list"));
        // With the button up, coming back to the page keeps the window hidden.
        rig.list->PageChanged(true);
        QVERIFY(!rig.list->isVisible());
        QTest::mouseClick(rig.ui->keptParametersButton, Qt::LeftButton);
        QVERIFY(rig.list->isVisible());
        QVERIFY(rig.list->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(rig.list->windowTitle(), QStringLiteral("Kept parameters list"));
        // While the button is down, leaving the page hides the window and coming back shows it
        // again.
        rig.list->PageChanged(false);
        QVERIFY(!rig.list->isVisible());
        rig.list->PageChanged(true);
        QVERIFY(rig.list->isVisible());
        QTest::mouseClick(rig.ui->keptParametersButton, Qt::LeftButton);
        QVERIFY(!rig.list->isVisible());
        rig.ui->keptParametersButton->SetDown(true);
        // Closing the window by itself brings the button up, keeping the two in step.
        rig.list->close();
        QVERIFY(!rig.ui->keptParametersButton->Down());
    }

    // In the main window: the kept-parameters window and the Ethernet group
    // come with the parameters tab, and the group widens the minimum width.
    void mainWindowTabChange() {
        QTemporaryDir dir;
        TOperationEngine engine(dir.path());
        MainWindowOptions o;
        o.settingsFolder = dir.path();
        o.screenSize = QSize(1600, 1000);
        // The port list is empty, so the window does not see the machine's ports.
        o.listPorts = [] { return QList<TPortEntry>{}; };
        o.engine = &engine;
        auto f = std::make_unique<MainWindow>(o);
        const TMainWindowControls c(f.get());
        auto* tab = Find<TParametersTab>(f.get(), "parametersTabContent");
        auto* kept = Find<KeptParametersWindow>(f.get(), "keptParametersWindow");
        QStringList messages;
        // Replaces the tab's own message handler, so the check at the end reads the message as
        // text.
        tab->presentError = [&messages](const QString& t) { messages << t; };
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QVERIFY(c.parametersTab->isAncestorOf(tab));
        QVERIFY(f->ParamEngine());
        QWidget* group = tab->EthernetGroup();
        QVERIFY(!kept->isVisible());

        // The sensor is registered on the engine and picked through the address box, and
        // ApplyFirmwareLevel is called directly, as Rig::Select does.
        TDevice* d = engine.Registry().Register("01", 115200);
        d->Model = kModelLevel6.toStdString();
        c.addressBox->SetItemsSorted({"1"});
        c.addressBox->setCurrentIndex(0);
        f->ParamEngine()->ApplyFirmwareLevel(*d);
        QVERIFY(!group->isVisible());  // not on the parameters page

        // The parameters page is enabled first so it can become the current page.
        f->SetTabEnabled(c.parametersTab, true);
        c.tabs->setCurrentWidget(c.parametersTab);
        QVERIFY(!kept->isVisible());  // until its button is pressed
        QVERIFY(group->isVisible());
        const TParamTabControls ui(tab);
        QTest::mouseClick(ui.keptParametersButton, Qt::LeftButton);
        QVERIFY(kept->isVisible());
        // Beside the main window, never over the grid.
        const QRect grid(ui.parameterGrid->mapToGlobal(QPoint()), ui.parameterGrid->size());
        QVERIFY(!kept->frameGeometry().intersects(grid));
        const QRect screen = f->screen()->availableGeometry();
        // The window is expected to the right of the main window only when there is room for it;
        // otherwise the only check is that it does not cover the grid.
        if (f->frameGeometry().right() + kept->frameGeometry().width() < screen.right())
            QVERIFY(kept->frameGeometry().left() > f->frameGeometry().right());
        // While the group shows, the minimum width is 800 plus the group's width, and a resize to
        // 800 is widened back up to that.
        QCOMPARE(f->minimumWidth(), 800 + group->width());
        f->resize(800, 610);
        QTRY_VERIFY(f->width() >= 800 + group->width());

        // A level-4 sensor has no Ethernet settings.
        d->Model = kModelLevel4.toStdString();
        f->ParamEngine()->ApplyFirmwareLevel(*d);
        QVERIFY(!group->isVisible());
        QCOMPARE(f->minimumWidth(), 800);
        d->Model = kModelLevel6.toStdString();
        f->ParamEngine()->ApplyFirmwareLevel(*d);
        QVERIFY(group->isVisible());

        // Leaving the page hides both the window and the group and brings the minimum width back
        // to 800.
        c.tabs->setCurrentWidget(c.searchTab);
        QVERIFY(!kept->isVisible());
        QVERIFY(!group->isVisible());
        QCOMPARE(f->minimumWidth(), 800);
        // It was widened for the group only: back to the size it had.
        QTRY_COMPARE(f->width(), 800);
        c.tabs->setCurrentWidget(c.parametersTab);
        QVERIFY(kept->isVisible());  // the button is still down
        QTest::mouseClick(ui.keptParametersButton, Qt::LeftButton);
        QVERIFY(!kept->isVisible());

        // A big window gives the grid and the groups the room.
        const QSize gridSmall = ui.parameterGrid->size();
        const int choicesSmall = ui.triggeringGroup->width();
        f->resize(1580, 980);
        QTRY_COMPARE(f->size(), QSize(1580, 980));
        QTRY_VERIFY(ui.parameterGrid->width() > gridSmall.width() + 200);
        QVERIFY(ui.parameterGrid->height() > gridSmall.height() + 200);
        QVERIFY(ui.triggeringGroup->width() > choicesSmall);
        f->resize(1090, 610);

        // "Write parameters" checks the values on the tab in the window.
        c.tabs->setCurrentWidget(c.parametersTab);
        // A fresh lookup finds the same button; without a fill, the first message is about the
        // network address.
        TParamTabControls(tab).writeParametersButton->click();
        QCOMPARE(messages.value(0), QStringLiteral("The network address must be between 1 and 255!"));
        f->close();
    }

    // "Read parameters" of demo sensor 1 from the simulated bus fills the
    // whole tab; a kept set applied to sensor 2 and written lands there.
    void readAndWriteSimulatedSensors() {
        Rig rig;
        std::string error;
        // On failure StartSimBus fills error, which becomes the failure text.
        rig.bus = StartSimBus(DemoBusConfig(), &error);
        QVERIFY2(rig.bus, error.c_str());
        rig.engine->SetPollingDelayMs(3);
        // The engine opens the simulated bus's device path as its port.
        QVERIFY(rig.engine->OpenPort(QString::fromStdString(rig.bus->DevicePath())));
        rig.AddDevice(1, 115200, kModelLevel6);
        // Sensor 2 is registered at 9600 baud and level 4; after the write it is expected at
        // 115200.
        rig.AddDevice(2, 9600, kModelLevel4);
        rig.pe->ResetParamsReadFlags(2);
        rig.Select(1);
        QStringList status;
        // Only texts for status panel 1 are collected; the test waits on two of them.
        QObject::connect(rig.engine.get(), &TOperationEngine::statusText,
                         [&status](int panel, const QString& t) { if (panel == 1) status << t; });
        TParametersTab& tab = *rig.tab;
        const TParamTabControls& ui = *rig.ui;

        ui.readParametersButton->click();
        // Both waits are needed: the status text marks the end of the read, and the engine must be
        // idle before the tab is checked and another operation is started.
        QVERIFY(WaitUntil([&] { return status.contains("Parameter reading complete"); }));
        QVERIFY(WaitUntil([&] { return !rig.engine->IsOperationRunning(); }));
        // All 21 rows of level 6 as read from demo sensor 1.
        const QStringList cells = {"1",     "On",    "disabled", "115200 baud", "2.0",   "1",     "2.0",
                                   "100",   "0",     "50000",    "10000",       "20000", "30000", "40000",
                                   "averaging over n values", "1", "3", "3000", "in its pure form", "0", "0"};
        QCOMPARE(Column1(ui.parameterGrid, 21), cells);
        QCOMPARE(ui.firstDiscreteOutputGroup->ItemIndex(), 0);
        QCOMPARE(ui.secondDiscreteOutputGroup->ItemIndex(), 0);
        QCOMPARE(ui.triggeringGroup->ItemIndex(), 0);
        QCOMPARE(ui.latchingModeGroup->ItemIndex(), 0);
        QCOMPARE(ui.priorityGroup->ItemIndex(), 0);
        QVERIFY(ui.ethernetGroup->isVisible());
        QCOMPARE(tab.IpEdit(IpSensor)->Text(), QStringLiteral("192.168.0.3"));
        QCOMPARE(tab.IpEdit(IpGateway)->Text(), QStringLiteral("192.168.0.1"));
        QCOMPARE(tab.IpEdit(IpMask)->Text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(tab.MacEdit(MacSensor)->text(), QStringLiteral("02-4B-54-12-6A-D9"));
        QCOMPARE(tab.MacEdit(MacDestination)->text(), QStringLiteral("FF-FF-FF-FF-FF-FF"));
        QCOMPARE(tab.PortEdit(PortDestination)->text(), QStringLiteral("603"));
        QCOMPARE(tab.PortEdit(PortSource)->text(), QStringLiteral("502"));
        QCOMPARE(ui.autoStreamBox->checkState(), Qt::Unchecked);
        QVERIFY(ui.notValidHintLabel->isHidden());

        // The operator changes a few values and keeps them.
        ui.parameterGrid->SetCell(5, 1, QStringLiteral("4"));
        ui.parameterGrid->SetCell(8, 1, QStringLiteral("1234"));
        ui.parameterGrid->SetCell(17, 1, QStringLiteral("2500"));
        ui.firstDiscreteOutputGroup->SetItemIndex(2);
        ui.latchingModeGroup->SetItemIndex(3);
        rig.list->show();
        rig.kept->nameEdit->setText(QStringLiteral("Line B"));
        rig.kept->saveButton->click();
        QVERIFY(rig.messages.isEmpty());

        // Sensor 2 (level 4) gets the kept set, keeping its own address.
        rig.Select(2);
        QVERIFY(!ui.ethernetGroup->isVisible());
        // Row 0 is Line B, the only set in this rig's fresh folder.
        ClickName(*rig.kept, 0);
        QVERIFY(!ui.notValidHintLabel->isHidden());
        // The set carries sensor 1's address, so it is set back to 2 and the write goes to sensor
        // 2.
        ui.parameterGrid->SetCell(0, 1, QStringLiteral("2"));
        // The received frames are cleared so the count of 35 covers this write only.
        rig.bus->ClearReceivedFrames();
        ui.writeParametersButton->click();
        QVERIFY(rig.errors.isEmpty());
        QVERIFY(WaitUntil([&] { return status.contains("Parameters are wrote"); }));
        QVERIFY(WaitUntil([&] { return !rig.engine->IsOperationRunning(); }));
        QCOMPARE(int(rig.bus->ReceivedFrames().size()), 35);
        // Two-byte values are low byte plus 256 times high byte: 1234 = 210 + 256 x 4, and 2500 =
        // 196 + 256 x 9; 0x15 gets 0x20 from first-group item 2, and 0x1F the latching mode 3.
        QCOMPARE(rig.bus->ParamByte(2, 0x08), 4);
        QCOMPARE(rig.bus->ParamByte(2, 0x11) + 256 * rig.bus->ParamByte(2, 0x12), 1234);
        QCOMPARE(rig.bus->ParamByte(2, 0x20) + 256 * rig.bus->ParamByte(2, 0x21), 2500);
        QCOMPARE(rig.bus->ParamByte(2, 0x15), 0x20);
        QCOMPARE(rig.bus->ParamByte(2, 0x1F), 3);
        // The kept baud rate moved the sensor, and the port followed.
        QCOMPARE(rig.bus->SensorBaud(1), 115200);
        // The registry now holds 115200 for address 2, the rate that came with sensor 1's kept
        // set.
        QCOMPARE(rig.engine->Registry().FindByAddress(2)->ComPortSpeed, 115200);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot, feeding every
// _data slot's rows to the slot of the same name.
QTEST_MAIN(ParametersTabTest)
#include "ParametersTabTest.moc"
