/*
 * Builds the parameters tab and keeps its widgets in step with one TParamFormState: the engine's
 * when there is an engine, otherwise ownModel_. Each edit calls SyncModel, which replaces the
 * model with FormState(), a reading taken from the widgets. ShowModel goes the other way through
 * SetFormState, with updating_ set so the filling does not sync half-written states. The command
 * buttons close any open cell editor and sync before calling the engine. The engine's signals then
 * refresh the form, the firmware-level layout, the work controls and the hint. Without an engine
 * the level is kept in ownLevel_, and "Write parameters" only validates.
 */
#include "parameters/ui/ParametersTab.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "parameters/FirmwareLevel.h"
#include "parameters/KeptParameterSets.h"
#include "operations/OperationEngine.h"
#include "parameters/engine/ParameterEngine.h"
#include "protocol/Device.h"
#include "widgets/EditorGrid.h"
#include "widgets/IPAddressEdit.h"
#include "widgets/KeyFilterEdit.h"
#include "widgets/KeyFilters.h"
#include "widgets/MacMaskEdit.h"
#include "widgets/RadioGroup.h"
#include "widgets/TextSortedComboBox.h"
#include "widgets/ToggleSpeedButton.h"

namespace {

constexpr int kValueColumnWidth = 170;
constexpr int kChoicesWidth = 350;       // the column of radio groups
constexpr int kEthernetGroupWidth = 290;

// Converts the standard library strings of the parameter tables to QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The radio items of a parameter, in the order of its definition.
QStringList Items(TParam p) {
    QStringList items;
    for (const std::string& s : ParamDef(p).Items) items << Q(s);
    return items;
}

// Maps the table's editor kind to the grid's. TEditorKind::None and any other value give no
// editor.
TGridEditor EditorOf(TEditorKind kind) {
    switch (kind) {
        case TEditorKind::List: return TGridEditor::List;
        case TEditorKind::Text: return TGridEditor::Text;
        case TEditorKind::None: break;
    }
    return TGridEditor::None;
}

}  // namespace

// Order matters: the widgets must exist before they are connected. ConnectEngine syncs the
// address-box index before the level shapes the tab and the model is shown.
TParametersTab::TParametersTab(const TParamTabHost& host, TParameterEngine* engine, QWidget* parent)
    : QWidget(parent), host_(host), engine_(engine) {
    BuildControls();
    ConnectControls();
    if (engine_) ConnectEngine();
    ApplyFirmwareLevel(FirmwareLevel());
    ShowModel();
}

TParametersTab::~TParametersTab() = default;

// ------------------------------------------------------------- controls

void TParametersTab::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything fits the smallest window; should a large font make it
    // bigger, the page scrolls instead of pushing the window's minimum size.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(6);

    // Left: the grid, the warning and the commands. The grid takes the room
    // the window gives; the commands stay at the foot of the tab whatever
    // the level's row count, so they never move under the pointer.
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    // The grid has kGridRowCount rows: titles in column 0, values in column 1.
    parameterGrid = new TEditorGrid(kGridRowCount, 2, content);
    parameterGrid->setObjectName(QStringLiteral("parameterGrid"));
    parameterGrid->SetDefaultRowHeight(kDefaultRowHeight);
    parameterGrid->setColumnWidth(0, kTitleColumnWidth);
    parameterGrid->setColumnWidth(1, kValueColumnWidth);
    parameterGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    parameterGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    parameterGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parameterGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    parameterGrid->setWordWrap(false);
    parameterGrid->setTextElideMode(Qt::ElideRight);
    // The minimum width holds both column widths plus the frames, so the stretched value column
    // never gets narrower than kValueColumnWidth.
    parameterGrid->setMinimumWidth(kTitleColumnWidth + kValueColumnWidth + 2 * parameterGrid->frameWidth());
    parameterGrid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Rows 0 to 16 get titles here. Rows from 17 up are titled or blanked by ApplyFirmwareLevel,
    // depending on the level.
    for (int r = 0; r <= 16; ++r) parameterGrid->SetCell(r, 0, Q(GridRowTitle(r)));
    {
        // The titles are long for their 235 pixels: a condensed face keeps them whole.
        QFont condensed = parameterGrid->font();
        condensed.setStretch(QFont::Condensed);
        // The font and the tooltip are set on every row, so a title cut off by eliding can still
        // be read in full.
        for (int r = 0; r < kGridRowCount; ++r) {
            parameterGrid->item(r, 0)->setFont(condensed);
            parameterGrid->item(r, 0)->setToolTip(Q(GridRowTitle(r)));
        }
    }
    parameterGrid->SetFixedColumn(0, true);
    // Row 6 is computed from rows 4 and 5: shown, never edited, and it looks so.
    parameterGrid->item(6, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    parameterGrid->item(6, 1)->setBackground(palette().brush(QPalette::Disabled, QPalette::Window));
    parameterGrid->item(6, 1)->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    parameterGrid->item(6, 1)->setToolTip(QStringLiteral("Computed: n × t (rows above); not edited"));
    // Called whenever a cell editor is to open. Only column 1 gets one, of the kind its row has at
    // the current level, so a level change takes effect on the next edit.
    parameterGrid->OnEditorCreate = [this](int r, int c) {
        return c == 1 ? EditorOf(GridEditorKind(r, FirmwareLevel())) : TGridEditor::None;
    };
    // The choice list is built each time a list editor opens, for that row and the current level.
    parameterGrid->OnEditorList = [this](int r, int) {
        QStringList list;
        for (const std::string& s : GridEditorList(r, FirmwareLevel())) list << Q(s);
        return list;
    };
    left->addWidget(parameterGrid, 1);

    notValidHintLabel = new QLabel(QString::fromUtf8(kParamsHintText), content);
    {
        QFont f = notValidHintLabel->font();
        f.setBold(true);
        notValidHintLabel->setFont(f);
        QPalette pal = notValidHintLabel->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        notValidHintLabel->setPalette(pal);
        QSizePolicy sp = notValidHintLabel->sizePolicy();
        // The label keeps its space when hidden, so showing or hiding the hint never shifts the
        // command buttons.
        sp.setRetainSizeWhenHidden(true);
        notValidHintLabel->setSizePolicy(sp);
    }
    left->addWidget(notValidHintLabel);

    readParametersButton = new QPushButton(QStringLiteral("&Read parameters"), content);
    writeParametersButton = new QPushButton(QStringLiteral("&Write parameters"), content);
    restoreDefaultsButton = new QPushButton(QStringLiteral("Restoring &default parameters"), content);
    saveToFlashButton = new QPushButton(QStringLiteral("&Save to FLASH"), content);
    readParametersButton->setToolTip(QStringLiteral("Read every parameter of the selected sensor into the tab"));
    writeParametersButton->setToolTip(
        QStringLiteral("Check the values on the tab and write them into the selected sensor"));
    restoreDefaultsButton->setToolTip(
        QStringLiteral("Give the selected sensor its factory parameters (115200 baud), then read them"));
    saveToFlashButton->setToolTip(
        QStringLiteral("Keep the sensor's present parameters over a power cycle (its flash memory)"));
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(6);
    buttons->setVerticalSpacing(4);
    buttons->addWidget(readParametersButton, 0, 0);
    buttons->addWidget(writeParametersButton, 0, 1);
    buttons->addWidget(restoreDefaultsButton, 1, 0);
    buttons->addWidget(saveToFlashButton, 1, 1);
    left->addLayout(buttons);

    keptParametersButton = new TToggleSpeedButton(QStringLiteral("&Kept parameters list"),
                                                   QStringLiteral("Kept parameters list"), content);
    keptParametersButton->setToolTip(
        QStringLiteral("Show or hide the window of kept parameter sets, beside this window"));
    keptParametersButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    keptParametersButton->setAutoRaise(false);  // a button among buttons, not a label
    // Matches the push buttons' height, so it lines up with the commands at the foot of the tab.
    keptParametersButton->setMinimumHeight(readParametersButton->sizeHint().height());
    // The left and middle columns share spare width 3 to 2; the Ethernet group keeps its fixed
    // width.
    row->addLayout(left, 3);

    // Middle: the choices.
    auto* choices = new QWidget(content);
    choices->setMinimumWidth(kChoicesWidth);
    auto* mid = new QVBoxLayout(choices);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->setSpacing(4);
    digitalOutputsGroup = new QGroupBox(Q(kCaptionGroupBox2), choices);
    auto* outputs = new QHBoxLayout(digitalOutputsGroup);
    outputs->setContentsMargins(6, 4, 6, 6);
    outputs->setSpacing(6);
    // Both discrete outputs offer the same choices.
    const QStringList discrete = Items(TParam::DiscreteOutputs);
    firstDiscreteOutputGroup = new TRadioGroup(Q(kCaptionRadioGroup1), discrete, true, digitalOutputsGroup);
    secondDiscreteOutputGroup = new TRadioGroup(Q(kCaptionRadioGroup2), discrete, true, digitalOutputsGroup);
    outputs->addWidget(firstDiscreteOutputGroup, 1);
    outputs->addWidget(secondDiscreteOutputGroup, 1);
    mid->addWidget(digitalOutputsGroup);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(6);
    triggeringGroup = new TRadioGroup(Q(ParamDef(TParam::Triggering).Title), Items(TParam::Triggering), true, choices);
    priorityGroup = new TRadioGroup(Q(ParamDef(TParam::Priority).Title), Items(TParam::Priority), true, choices);
    pair->addWidget(triggeringGroup, 1);
    pair->addWidget(priorityGroup, 1);
    mid->addLayout(pair);

    latchingOnBox = new QCheckBox(Q(kCaptionCheckBox1), choices);
    mid->addWidget(latchingOnBox);
    latchingModeGroup = new TRadioGroup(Q(ParamDef(TParam::Latching).Title), Items(TParam::Latching), true, choices);
    mid->addWidget(latchingModeGroup);
    mid->addStretch(1);
    // At the foot of the tab, level with the commands.
    mid->addWidget(keptParametersButton, 0, Qt::AlignLeft);
    row->addWidget(choices, 2);

    // Right: the Ethernet settings.
    row->addWidget(BuildEthernetGroup(), 0, Qt::AlignTop);

    firstDiscreteOutputGroup->setObjectName(QStringLiteral("firstDiscreteOutputGroup"));
    secondDiscreteOutputGroup->setObjectName(QStringLiteral("secondDiscreteOutputGroup"));
    triggeringGroup->setObjectName(QStringLiteral("triggeringGroup"));
    priorityGroup->setObjectName(QStringLiteral("priorityGroup"));
    latchingModeGroup->setObjectName(QStringLiteral("latchingModeGroup"));
    latchingOnBox->setObjectName(QStringLiteral("latchingOnBox"));
    notValidHintLabel->setObjectName(QStringLiteral("notValidHintLabel"));
    digitalOutputsGroup->setObjectName(QStringLiteral("digitalOutputsGroup"));
    readParametersButton->setObjectName(QStringLiteral("readParametersButton"));
    writeParametersButton->setObjectName(QStringLiteral("writeParametersButton"));
    restoreDefaultsButton->setObjectName(QStringLiteral("restoreDefaultsButton"));
    saveToFlashButton->setObjectName(QStringLiteral("saveToFlashButton"));
    keptParametersButton->setObjectName(QStringLiteral("keptParametersButton"));
}

QWidget* TParametersTab::BuildEthernetGroup() {
    // Created without a parent; adding it to the row at the foot of BuildControls gives it one.
    ethernetGroup = new QGroupBox(Q(kCaptionGroupBox4));
    ethernetGroup->setObjectName(QStringLiteral("ethernetGroup"));
    // A fixed width: the main window's minimum width grows by exactly this.
    ethernetGroup->setFixedWidth(kEthernetGroupWidth);
    auto* form = new QVBoxLayout(ethernetGroup);
    form->setContentsMargins(8, 6, 8, 8);
    form->setSpacing(2);
    auto add = [&](const TParamDef& def, QWidget* control, const QString& name) {
        auto* label = new QLabel(Q(def.Title), ethernetGroup);
        // The buddy lets the label's mnemonic move the focus to its control.
        label->setBuddy(control);
        control->setObjectName(name);
        form->addWidget(label);
        form->addWidget(control);
        form->addSpacing(4);
    };
    sensorIpEdit = new TIPAddressEdit(ethernetGroup);
    gatewayIpEdit = new TIPAddressEdit(ethernetGroup);
    subnetMaskEdit = new TIPAddressEdit(ethernetGroup);
    destinationIpEdit = new TIPAddressEdit(ethernetGroup);
    sensorMacEdit = new TMacMaskEdit(ethernetGroup);
    destinationMacEdit = new TMacMaskEdit(ethernetGroup);
    // Both port edits accept only decimal digit keys.
    destinationPortEdit = new TKeyFilterEdit(KeepDecimalDigitKey, ethernetGroup);
    sourcePortEdit = new TKeyFilterEdit(KeepDecimalDigitKey, ethernetGroup);
    add(ParamDef(TParam::SensorIp), sensorIpEdit, QStringLiteral("sensorIpEdit"));
    add(ParamDef(TParam::GatewayIp), gatewayIpEdit, QStringLiteral("gatewayIpEdit"));
    add(ParamDef(TParam::SubnetMask), subnetMaskEdit, QStringLiteral("subnetMaskEdit"));
    add(ParamDef(TParam::DestinationIp), destinationIpEdit, QStringLiteral("destinationIpEdit"));
    add(ParamDef(TParam::SensorMac), sensorMacEdit, QStringLiteral("sensorMacEdit"));
    add(ParamDef(TParam::DestinationMac), destinationMacEdit, QStringLiteral("destinationMacEdit"));
    add(ParamDef(TParam::DestinationPort), destinationPortEdit, QStringLiteral("destinationPortEdit"));
    add(ParamDef(TParam::SourcePort), sourcePortEdit, QStringLiteral("sourcePortEdit"));
    autoStreamBox = new QCheckBox(Q(ParamDef(TParam::AutoStream).Title), ethernetGroup);
    autoStreamBox->setObjectName(QStringLiteral("autoStreamBox"));
    autoStreamBox->setTristate(true);
    // Starts partially checked, so no on/off value is assumed before the operator or a read sets
    // one.
    autoStreamBox->setCheckState(Qt::PartiallyChecked);  // the operator must decide
    form->addWidget(autoStreamBox);
    form->addStretch(1);
    // Stays hidden until UpdateEthernetGroup shows it (level 5 or higher, on the active page).
    ethernetGroup->hide();
    return ethernetGroup;
}

void TParametersTab::ConnectControls() {
    connect(readParametersButton, &QPushButton::clicked, this, [this] { ReadParameters(); });
    connect(writeParametersButton, &QPushButton::clicked, this, [this] { WriteParameters(); });
    connect(restoreDefaultsButton, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    connect(saveToFlashButton, &QPushButton::clicked, this, [this] { SaveToFlash(); });
    // Forwarded as the tab's own signal; the kept-parameters window shows or hides on it.
    connect(keptParametersButton, &QToolButton::toggled, this, &TParametersTab::paramListButtonToggled);

    // Every edit goes into the model.
    auto sync = [this] { SyncModel(); };
    connect(parameterGrid, &TEditorGrid::cellTextChanged, this, [this](int r, int c) {
        // The data output period follows its period and thinning at once.
        if (!updating_ && c == 1 && (r == 4 || r == 5)) {
            parameterGrid->SetCell(6, 1, Q(OutputPeriodFromTexts(parameterGrid->Cell(5, 1).toStdString(),
                                                                 parameterGrid->Cell(4, 1).toStdString(),
                                                                 DecimalSeparator())));
        }
        SyncModel();
    });
    for (TRadioGroup* g : {firstDiscreteOutputGroup, secondDiscreteOutputGroup, triggeringGroup, priorityGroup, latchingModeGroup})
        connect(g, &TRadioGroup::itemIndexChanged, this, sync);
    connect(latchingOnBox, &QCheckBox::stateChanged, this, sync);
    connect(autoStreamBox, &QCheckBox::stateChanged, this, sync);
    for (TIPAddressEdit* e : {sensorIpEdit, gatewayIpEdit, subnetMaskEdit, destinationIpEdit})
        connect(e, &TIPAddressEdit::changed, this, sync);
    // The edit types differ, so the list is spelled out as QLineEdit* for the loop to compile.
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{sensorMacEdit, destinationMacEdit,
                                                          destinationPortEdit, sourcePortEdit})
        connect(e, &QLineEdit::textChanged, this, sync);
}

void TParametersTab::ConnectEngine() {
    TParameterEngine* pe = engine_;
    TOperationEngine& e = pe->Engine();
    // The address is ignored; the model the engine filled is shown as it stands.
    connect(pe, &TParameterEngine::fillForm, this, [this](int) { ShowModel(); });
    connect(pe, &TParameterEngine::firmwareLevelApplied, this,
            [this](int, int level, bool applied) { ApplyFirmwareLevel(level, applied); });
    connect(pe, &TParameterEngine::workControlsDisabled, this, [this] { SetWorkControlsEnabled(false); });
    // Without an address box, the new address is not shown anywhere on the tab.
    connect(pe, &TParameterEngine::selectedAddressChanged, this, [this](const QString& text) {
        if (host_.addressBox) host_.addressBox->ReplaceCurrentItemText(text);
    });
    connect(&e, &TOperationEngine::parametersHintVisible, this, &TParametersTab::SetHintVisible);
    if (host_.addressBox) {
        // The engine indexes its read flags by the address box's items.
        pe->SetCurrentItemIndex(host_.addressBox->currentIndex());
        connect(host_.addressBox, &QComboBox::currentIndexChanged, pe, &TParameterEngine::SetCurrentItemIndex);
        // activated is emitted on the operator's choice only, while currentIndexChanged also
        // follows programmatic changes. So only the operator's choices drive the hint.
        connect(host_.addressBox, &QComboBox::activated, pe, &TParameterEngine::SelectionChanged);
    }
}

// ------------------------------------------------------------- model

const TParamFormState& TParametersTab::Model() const { return engine_ ? engine_->Form() : ownModel_; }

TParamFormState& TParametersTab::MutableModel() { return engine_ ? engine_->Form() : ownModel_; }

int TParametersTab::FirmwareLevel() const { return engine_ ? engine_->FirmwareLevel() : ownLevel_; }

char TParametersTab::DecimalSeparator() const {
    return engine_ ? engine_->DecimalSeparator() : SystemDecimalSeparator();
}

// Indices other than the four Ip constants give null.
TIPAddressEdit* TParametersTab::IpEdit(int index) const {
    switch (index) {
        case IpSensor: return sensorIpEdit;
        case IpGateway: return gatewayIpEdit;
        case IpMask: return subnetMaskEdit;
        case IpDestination: return destinationIpEdit;
        default: return nullptr;
    }
}

TMacMaskEdit* TParametersTab::MacEdit(int index) const {
    return index == MacSensor ? sensorMacEdit : index == MacDestination ? destinationMacEdit : nullptr;
}

TKeyFilterEdit* TParametersTab::PortEdit(int index) const {
    return index == PortDestination ? destinationPortEdit : index == PortSource ? sourcePortEdit : nullptr;
}

QWidget* TParametersTab::EthernetGroup() const { return ethernetGroup; }

QRect TParametersTab::GridGlobalRect() const {
    return QRect(parameterGrid->mapToGlobal(QPoint(0, 0)), parameterGrid->size());
}

bool TParametersTab::KeptParametersButtonShown() const { return !keptParametersButton->isHidden(); }

bool TParametersTab::KeptParametersButtonDown() const { return keptParametersButton->Down(); }

void TParametersTab::ReleaseKeptParametersButton() { keptParametersButton->SetDown(false); }

// Read from the widgets, not from the model, so it reflects exactly what is on screen.
TParamFormState TParametersTab::FormState() const {
    TParamFormState s;
    for (int r = 0; r < kGridRowCount; ++r) s.Cells[size_t(r)] = parameterGrid->Cell(r, 1).toStdString();
    s.FirstDiscreteOutput = firstDiscreteOutputGroup->ItemIndex();
    s.SecondDiscreteOutput = secondDiscreteOutputGroup->ItemIndex();
    s.Triggering = triggeringGroup->ItemIndex();
    s.LatchingOn = latchingOnBox->isChecked();
    s.LatchingMode = latchingModeGroup->ItemIndex();
    s.Priority = priorityGroup->ItemIndex();
    for (int e = 0; e < 4; ++e) s.Ip[size_t(e)] = IpEdit(e)->Octets();
    for (int e = 0; e < 2; ++e) {
        s.Mac[size_t(e)] = MacEdit(e)->text().toStdString();
        s.Port[size_t(e)] = PortEdit(e)->text().toStdString();
    }
    // Maps the three check states one to one, partially checked to Grayed.
    switch (autoStreamBox->checkState()) {
        case Qt::Checked: s.AutoStream = TCheckState::Checked; break;
        case Qt::Unchecked: s.AutoStream = TCheckState::Unchecked; break;
        case Qt::PartiallyChecked: s.AutoStream = TCheckState::Grayed; break;
    }
    return s;
}

void TParametersTab::SetFormState(const TParamFormState& s) {
    // updating_ makes every change signal emitted while filling skip SyncModel and the row 6
    // recompute. One SyncModel at the end then stores what the widgets now show.
    updating_ = true;
    // Any open editor is closed before the cells it could sit over are replaced.
    parameterGrid->CloseEditor();
    for (int r = 0; r < kGridRowCount; ++r) parameterGrid->SetCell(r, 1, Q(s.Cells[size_t(r)]));
    firstDiscreteOutputGroup->SetItemIndex(s.FirstDiscreteOutput);
    secondDiscreteOutputGroup->SetItemIndex(s.SecondDiscreteOutput);
    triggeringGroup->SetItemIndex(s.Triggering);
    latchingOnBox->setChecked(s.LatchingOn);
    latchingModeGroup->SetItemIndex(s.LatchingMode);
    priorityGroup->SetItemIndex(s.Priority);
    for (int e = 0; e < 4; ++e) IpEdit(e)->SetOctets(s.Ip[size_t(e)]);
    for (int e = 0; e < 2; ++e) {
        MacEdit(e)->SetMaskedText(Q(s.Mac[size_t(e)]));
        PortEdit(e)->setText(Q(s.Port[size_t(e)]));
    }
    autoStreamBox->setCheckState(s.AutoStream == TCheckState::Checked     ? Qt::Checked
                                       : s.AutoStream == TCheckState::Unchecked ? Qt::Unchecked
                                                                                : Qt::PartiallyChecked);
    updating_ = false;
    SyncModel();
}

void TParametersTab::SyncModel() {
    // The whole model is replaced with the widgets' reading; no field is merged.
    if (!updating_) MutableModel() = FormState();
}

void TParametersTab::ShowModel() {
    // A copy is taken first: SetFormState ends in SyncModel, which assigns to the model, and that
    // would alias a reference to it.
    const TParamFormState state = Model();
    SetFormState(state);
}

// ------------------------------------------------------------- display

void TParametersTab::FillForm(TDevice& device) {
    // The model first takes the widgets' current state; FillParamForm then writes the device's
    // values into it at the current level.
    SyncModel();
    FillParamForm(device, FirmwareLevel(), DecimalSeparator(), MutableModel());
    ShowModel();
    SetHintVisible(false);
}

void TParametersTab::ApplyFirmwareLevel(int level, bool applied) {
    // The level is stored only without an engine, clamped; with an engine the engine's level is
    // used.
    if (!engine_ && applied) ownLevel_ = ClampLevel(level);
    // With applied false, the rows, the radio groups and the check box keep their shape.
    if (applied) {
        const TLevelLayout layout = LevelLayout(level);
        latchingOnBox->setVisible(layout.LatchingOn);
        triggeringGroup->setVisible(layout.Triggering);
        priorityGroup->setVisible(layout.Priority);
        latchingModeGroup->setVisible(layout.LatchingMode);
        // Rows from 17 up are titled below the level's GridRows and blanked above it; the row
        // count then follows.
        for (int r = 17; r < kGridRowCount; ++r)
            parameterGrid->SetCell(r, 0, r < layout.GridRows ? Q(GridRowTitle(r)) : QString());
        parameterGrid->SetRowCount(layout.GridRows);
    }
    // The same least height at every level: the commands below keep their place.
    parameterGrid->setMinimumHeight(GridHeight(parameterGrid->DefaultRowHeight(), kGridRowCount));
    UpdateEthernetGroup();
    if (host_.levelApplied) host_.levelApplied();
}

bool TParametersTab::IsActivePage() const {
    // With no page control the tab counts as active.
    return !host_.pageControl || host_.pageControl->currentWidget() == host_.page;
}

void TParametersTab::UpdateEthernetGroup() {
    ethernetGroup->setVisible(FirmwareLevel() >= 5 && IsActivePage());
}

void TParametersTab::SetHintVisible(bool visible) { notValidHintLabel->setVisible(visible); }

void TParametersTab::ApplyKeptSet(const TParamListArr& set) {
    CloseCellEditor();
    // The set is applied onto the widgets' present state, not the model's.
    TParamFormState state = FormState();
    ApplyParamList(set, FirmwareLevel(), DecimalSeparator(), state);
    SetFormState(state);
    // The hint is shown because the tab's values no longer come from the selected sensor.
    SetHintVisible(true);
}

void TParametersTab::CloseCellEditor() { parameterGrid->CloseEditor(); }

void TParametersTab::SetCommandsEnabled(bool enabled) {
    for (QPushButton* b : {readParametersButton, writeParametersButton, restoreDefaultsButton, saveToFlashButton})
        b->setEnabled(enabled);
}

void TParametersTab::SetWorkControlsEnabled(bool enabled) {
    // Each host control is optional; a missing one is skipped. The engine's workControlsEnabled
    // enables them again.
    if (host_.pageControl) host_.pageControl->setEnabled(enabled);
    if (host_.addressBox) host_.addressBox->setEnabled(enabled);
    if (host_.protocolGroup) host_.protocolGroup->setEnabled(enabled);
}

// ------------------------------------------------------------- commands

void TParametersTab::ReadParameters() {
    CloseCellEditor();
    // Commits the cell edit into the model before the engine reads it.
    SyncModel();
    if (engine_) engine_->ReadParameters();
}

void TParametersTab::WriteParameters() {
    CloseCellEditor();
    SyncModel();
    if (!engine_) {
        // No engine: the values are still checked, nothing is sent.
        if (host_.addressBox && host_.addressBox->count() > 0) CheckEnteredValues();
        return;
    }
    const TWriteLaunch launch = engine_->WriteParameters();
    // Only an Invalid launch with a failed validation shows an error; Refused and NoSensor show
    // nothing here.
    if (launch.Result == TParamStart::Invalid && !launch.Validation.Ok) ShowValidationError(launch.Validation);
}

void TParametersTab::RestoreDefaults() {
    CloseCellEditor();
    if (engine_) engine_->RestoreDefaults();
}

void TParametersTab::SaveToFlash() {
    CloseCellEditor();
    if (engine_) engine_->SaveToFlash();
}

bool TParametersTab::CheckEnteredValues() {
    CloseCellEditor();
    // Checks the widgets' values at the current level and decimal separator.
    const TValidationResult r = ::Correct_Enter_Param(FormState(), FirmwareLevel(), DecimalSeparator());
    if (!r.Ok) ShowValidationError(r);
    return r.Ok;
}

void TParametersTab::ShowValidationError(const TValidationResult& r) {
    // The focus moves to the faulty field before the message, so it is there once the box closes.
    switch (r.Focus) {
        case TFocusKind::GridRow:
            parameterGrid->setFocus(Qt::OtherFocusReason);
            // Row Index, value column.
            parameterGrid->setCurrentCell(r.Index, 1);
            break;
        case TFocusKind::IpOctet:
            if (TIPAddressEdit* e = IpEdit(r.Index)) e->FocusOctet(r.Sub);
            break;
        case TFocusKind::MacCharacter:
            if (TMacMaskEdit* e = MacEdit(r.Index)) {
                e->setFocus(Qt::OtherFocusReason);
                e->SelectCharacter(r.Sub);
            }
            break;
        case TFocusKind::PortEdit:
            if (TKeyFilterEdit* e = PortEdit(r.Index)) e->setFocus(Qt::OtherFocusReason);
            break;
        case TFocusKind::AutoStreamBox:
            autoStreamBox->setFocus(Qt::OtherFocusReason);
            break;
        case TFocusKind::None:
            break;
    }
    const QString text = Q(r.Message);
    // When set, presentError replaces the modal box.
    if (presentError) {
        presentError(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.exec();
}

// ------------------------------------------------------------- events

void TParametersTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window losing the focus closes an open cell editor, keeping its text.
    QWidget* w = window();
    // The tab may end up in another top-level window, so the filter follows the current one and
    // leaves the old one.
    if (w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
}

bool TParametersTab::eventFilter(QObject* watched, QEvent* event) {
    // The base result is returned, so the deactivation still reaches the window.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowDeactivate) CloseCellEditor();
    return QWidget::eventFilter(watched, event);
}
