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

QString Q(const std::string& s) { return QString::fromStdString(s); }

QStringList Items(TParam p) {
    QStringList items;
    for (const std::string& s : ParamDef(p).Items) items << Q(s);
    return items;
}

TGridEditor EditorOf(TEditorKind kind) {
    switch (kind) {
        case TEditorKind::List: return TGridEditor::List;
        case TEditorKind::Text: return TGridEditor::Text;
        case TEditorKind::None: break;
    }
    return TGridEditor::None;
}

}  // namespace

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
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);

    // Left: the grid, the warning and the commands.
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    KGrid1 = new TEditorGrid(kGridRowCount, 2, content);
    KGrid1->setObjectName(QStringLiteral("KGrid1"));
    KGrid1->SetDefaultRowHeight(kDefaultRowHeight);
    KGrid1->setColumnWidth(0, kTitleColumnWidth);
    KGrid1->setColumnWidth(1, kValueColumnWidth);
    KGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    KGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    KGrid1->setWordWrap(false);
    KGrid1->setTextElideMode(Qt::ElideRight);
    KGrid1->setFixedWidth(kTitleColumnWidth + kValueColumnWidth + 2 * KGrid1->frameWidth());
    for (int r = 0; r <= 16; ++r) KGrid1->SetCell(r, 0, Q(GridRowTitle(r)));
    {
        // The titles are long for their 235 pixels: a condensed face keeps them whole.
        QFont condensed = KGrid1->font();
        condensed.setStretch(QFont::Condensed);
        for (int r = 0; r < kGridRowCount; ++r) {
            KGrid1->item(r, 0)->setFont(condensed);
            KGrid1->item(r, 0)->setToolTip(Q(GridRowTitle(r)));
        }
    }
    KGrid1->SetFixedColumn(0, true);
    // Row 6 is computed: shown, never edited.
    KGrid1->item(6, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    KGrid1->OnEditorCreate = [this](int r, int c) {
        return c == 1 ? EditorOf(GridEditorKind(r, FirmwareLevel())) : TGridEditor::None;
    };
    KGrid1->OnEditorList = [this](int r, int) {
        QStringList list;
        for (const std::string& s : GridEditorList(r, FirmwareLevel())) list << Q(s);
        return list;
    };
    left->addWidget(KGrid1);

    Label_Hint = new QLabel(QString::fromUtf8(kParamsHintText), content);
    {
        QFont f = Label_Hint->font();
        f.setBold(true);
        Label_Hint->setFont(f);
        QPalette pal = Label_Hint->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        Label_Hint->setPalette(pal);
        QSizePolicy sp = Label_Hint->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        Label_Hint->setSizePolicy(sp);
    }
    left->addWidget(Label_Hint);

    Button1 = new QPushButton(QStringLiteral("Read parameters"), content);
    Button4 = new QPushButton(QStringLiteral("Write parameters"), content);
    Button8 = new QPushButton(QStringLiteral("Restoring default parameters"), content);
    Button15 = new QPushButton(QStringLiteral("Save to FLASH"), content);
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(6);
    buttons->setVerticalSpacing(4);
    buttons->addWidget(Button1, 0, 0);
    buttons->addWidget(Button4, 0, 1);
    buttons->addWidget(Button8, 1, 0);
    buttons->addWidget(Button15, 1, 1);
    left->addLayout(buttons);

    SpeedButton_ParamList = new TToggleSpeedButton(QStringLiteral("Kept parameters list"),
                                                   QStringLiteral("Kept parameters list"), content);
    // The kept-parameters window follows the tab instead of this button.
    SpeedButton_ParamList->setVisible(false);
    left->addWidget(SpeedButton_ParamList, 0, Qt::AlignLeft);
    left->addStretch(1);
    row->addLayout(left);

    // Middle: the choices.
    auto* choices = new QWidget(content);
    choices->setFixedWidth(kChoicesWidth);
    auto* mid = new QVBoxLayout(choices);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->setSpacing(6);
    GroupBox2 = new QGroupBox(Q(kCaptionGroupBox2), choices);
    auto* outputs = new QHBoxLayout(GroupBox2);
    outputs->setContentsMargins(6, 4, 6, 6);
    outputs->setSpacing(6);
    const QStringList discrete = Items(TParam::DiscreteOutputs);
    RadioGroup1 = new TRadioGroup(Q(kCaptionRadioGroup1), discrete, true, GroupBox2);
    RadioGroup2 = new TRadioGroup(Q(kCaptionRadioGroup2), discrete, true, GroupBox2);
    outputs->addWidget(RadioGroup1, 1);
    outputs->addWidget(RadioGroup2, 1);
    mid->addWidget(GroupBox2);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(6);
    RadioGroup4 = new TRadioGroup(Q(ParamDef(TParam::Triggering).Title), Items(TParam::Triggering), true, choices);
    RadioGroup5 = new TRadioGroup(Q(ParamDef(TParam::Priority).Title), Items(TParam::Priority), true, choices);
    pair->addWidget(RadioGroup4, 1);
    pair->addWidget(RadioGroup5, 1);
    mid->addLayout(pair);

    CheckBox1 = new QCheckBox(Q(kCaptionCheckBox1), choices);
    mid->addWidget(CheckBox1);
    RadioGroup6 = new TRadioGroup(Q(ParamDef(TParam::Latching).Title), Items(TParam::Latching), true, choices);
    mid->addWidget(RadioGroup6);
    mid->addStretch(1);
    row->addWidget(choices, 0, Qt::AlignTop);

    // Right: the Ethernet settings.
    row->addWidget(BuildEthernetGroup(), 0, Qt::AlignTop);
    row->addStretch(1);

    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup4->setObjectName(QStringLiteral("RadioGroup4"));
    RadioGroup5->setObjectName(QStringLiteral("RadioGroup5"));
    RadioGroup6->setObjectName(QStringLiteral("RadioGroup6"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label_Hint->setObjectName(QStringLiteral("Label_Hint"));
}

QWidget* TParametersTab::BuildEthernetGroup() {
    GroupBox4_ethernet = new QGroupBox(Q(kCaptionGroupBox4));
    GroupBox4_ethernet->setObjectName(QStringLiteral("GroupBox4_ethernet"));
    // A fixed width: the main window's minimum width grows by exactly this.
    GroupBox4_ethernet->setFixedWidth(kEthernetGroupWidth);
    auto* form = new QVBoxLayout(GroupBox4_ethernet);
    form->setContentsMargins(8, 6, 8, 8);
    form->setSpacing(2);
    auto add = [&](const TParamDef& def, QWidget* control) {
        auto* label = new QLabel(Q(def.Title), GroupBox4_ethernet);
        label->setBuddy(control);
        control->setObjectName(QString::fromLatin1(def.Key));
        form->addWidget(label);
        form->addWidget(control);
        form->addSpacing(4);
    };
    GHIPEdit_IP_src = new TIPAddressEdit(GroupBox4_ethernet);
    GHIPEdit_IP_GW = new TIPAddressEdit(GroupBox4_ethernet);
    GHIPEdit_Mask = new TIPAddressEdit(GroupBox4_ethernet);
    GHIPEdit_IP_dst = new TIPAddressEdit(GroupBox4_ethernet);
    MaskEdit_KT7_MAC = new TMacMaskEdit(GroupBox4_ethernet);
    MaskEdit_Remote_MAC = new TMacMaskEdit(GroupBox4_ethernet);
    Edit_Port_dst = new TKeyFilterEdit(KeepDecimalDigitKey, GroupBox4_ethernet);
    Edit_Port_src = new TKeyFilterEdit(KeepDecimalDigitKey, GroupBox4_ethernet);
    add(ParamDef(TParam::SensorIp), GHIPEdit_IP_src);
    add(ParamDef(TParam::GatewayIp), GHIPEdit_IP_GW);
    add(ParamDef(TParam::SubnetMask), GHIPEdit_Mask);
    add(ParamDef(TParam::DestinationIp), GHIPEdit_IP_dst);
    add(ParamDef(TParam::SensorMac), MaskEdit_KT7_MAC);
    add(ParamDef(TParam::DestinationMac), MaskEdit_Remote_MAC);
    add(ParamDef(TParam::DestinationPort), Edit_Port_dst);
    add(ParamDef(TParam::SourcePort), Edit_Port_src);
    CheckBox_Autostream = new QCheckBox(Q(ParamDef(TParam::AutoStream).Title), GroupBox4_ethernet);
    CheckBox_Autostream->setObjectName(QStringLiteral("CheckBox_Autostream"));
    CheckBox_Autostream->setTristate(true);
    CheckBox_Autostream->setCheckState(Qt::PartiallyChecked);  // the operator must decide
    form->addWidget(CheckBox_Autostream);
    form->addStretch(1);
    GroupBox4_ethernet->hide();
    return GroupBox4_ethernet;
}

void TParametersTab::ConnectControls() {
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
    connect(SpeedButton_ParamList, &QToolButton::toggled, this, &TParametersTab::paramListButtonToggled);

    // Every edit goes into the model.
    auto sync = [this] { SyncModel(); };
    connect(KGrid1, &TEditorGrid::cellTextChanged, this, sync);
    for (TRadioGroup* g : {RadioGroup1, RadioGroup2, RadioGroup4, RadioGroup5, RadioGroup6})
        connect(g, &TRadioGroup::itemIndexChanged, this, sync);
    connect(CheckBox1, &QCheckBox::stateChanged, this, sync);
    connect(CheckBox_Autostream, &QCheckBox::stateChanged, this, sync);
    for (TIPAddressEdit* e : {GHIPEdit_IP_src, GHIPEdit_IP_GW, GHIPEdit_Mask, GHIPEdit_IP_dst})
        connect(e, &TIPAddressEdit::changed, this, sync);
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{MaskEdit_KT7_MAC, MaskEdit_Remote_MAC,
                                                          Edit_Port_dst, Edit_Port_src})
        connect(e, &QLineEdit::textChanged, this, sync);
}

void TParametersTab::ConnectEngine() {
    TParameterEngine* pe = engine_;
    TOperationEngine& e = pe->Engine();
    connect(pe, &TParameterEngine::fillForm, this, [this](int) { ShowModel(); });
    connect(pe, &TParameterEngine::firmwareLevelApplied, this,
            [this](int, int level, bool applied) { ApplyFirmwareLevel(level, applied); });
    connect(pe, &TParameterEngine::workControlsDisabled, this, [this] { SetWorkControlsEnabled(false); });
    connect(pe, &TParameterEngine::selectedAddressChanged, this, [this](const QString& text) {
        if (host_.addressBox) host_.addressBox->ReplaceCurrentItemText(text);
    });
    connect(&e, &TOperationEngine::parametersHintVisible, this, &TParametersTab::SetHintVisible);
    if (host_.addressBox) {
        // The engine indexes its read flags by the address box's items.
        pe->SetCurrentItemIndex(host_.addressBox->currentIndex());
        connect(host_.addressBox, &QComboBox::currentIndexChanged, pe, &TParameterEngine::SetCurrentItemIndex);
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

TIPAddressEdit* TParametersTab::IpEdit(int index) const {
    switch (index) {
        case IpSensor: return GHIPEdit_IP_src;
        case IpGateway: return GHIPEdit_IP_GW;
        case IpMask: return GHIPEdit_Mask;
        case IpDestination: return GHIPEdit_IP_dst;
        default: return nullptr;
    }
}

TMacMaskEdit* TParametersTab::MacEdit(int index) const {
    return index == MacSensor ? MaskEdit_KT7_MAC : index == MacDestination ? MaskEdit_Remote_MAC : nullptr;
}

TKeyFilterEdit* TParametersTab::PortEdit(int index) const {
    return index == PortDestination ? Edit_Port_dst : index == PortSource ? Edit_Port_src : nullptr;
}

TParamFormState TParametersTab::FormState() const {
    TParamFormState s;
    for (int r = 0; r < kGridRowCount; ++r) s.Cells[size_t(r)] = KGrid1->Cell(r, 1).toStdString();
    s.FirstDiscreteOutput = RadioGroup1->ItemIndex();
    s.SecondDiscreteOutput = RadioGroup2->ItemIndex();
    s.Triggering = RadioGroup4->ItemIndex();
    s.LatchingOn = CheckBox1->isChecked();
    s.LatchingMode = RadioGroup6->ItemIndex();
    s.Priority = RadioGroup5->ItemIndex();
    for (int e = 0; e < 4; ++e) s.Ip[size_t(e)] = IpEdit(e)->Octets();
    for (int e = 0; e < 2; ++e) {
        s.Mac[size_t(e)] = MacEdit(e)->text().toStdString();
        s.Port[size_t(e)] = PortEdit(e)->text().toStdString();
    }
    switch (CheckBox_Autostream->checkState()) {
        case Qt::Checked: s.AutoStream = TCheckState::Checked; break;
        case Qt::Unchecked: s.AutoStream = TCheckState::Unchecked; break;
        case Qt::PartiallyChecked: s.AutoStream = TCheckState::Grayed; break;
    }
    return s;
}

void TParametersTab::SetFormState(const TParamFormState& s) {
    updating_ = true;
    KGrid1->CloseEditor();
    for (int r = 0; r < kGridRowCount; ++r) KGrid1->SetCell(r, 1, Q(s.Cells[size_t(r)]));
    RadioGroup1->SetItemIndex(s.FirstDiscreteOutput);
    RadioGroup2->SetItemIndex(s.SecondDiscreteOutput);
    RadioGroup4->SetItemIndex(s.Triggering);
    CheckBox1->setChecked(s.LatchingOn);
    RadioGroup6->SetItemIndex(s.LatchingMode);
    RadioGroup5->SetItemIndex(s.Priority);
    for (int e = 0; e < 4; ++e) IpEdit(e)->SetOctets(s.Ip[size_t(e)]);
    for (int e = 0; e < 2; ++e) {
        MacEdit(e)->SetMaskedText(Q(s.Mac[size_t(e)]));
        PortEdit(e)->setText(Q(s.Port[size_t(e)]));
    }
    CheckBox_Autostream->setCheckState(s.AutoStream == TCheckState::Checked     ? Qt::Checked
                                       : s.AutoStream == TCheckState::Unchecked ? Qt::Unchecked
                                                                                : Qt::PartiallyChecked);
    updating_ = false;
    SyncModel();
}

void TParametersTab::SyncModel() {
    if (!updating_) MutableModel() = FormState();
}

void TParametersTab::ShowModel() {
    const TParamFormState state = Model();
    SetFormState(state);
}

// ------------------------------------------------------------- display

void TParametersTab::FillForm(TDevice& device) {
    SyncModel();
    FillParamForm(device, FirmwareLevel(), DecimalSeparator(), MutableModel());
    ShowModel();
    SetHintVisible(false);
}

void TParametersTab::ApplyFirmwareLevel(int level, bool applied) {
    if (!engine_ && applied) ownLevel_ = ClampLevel(level);
    if (applied) {
        const TLevelLayout layout = LevelLayout(level);
        CheckBox1->setVisible(layout.LatchingOn);
        RadioGroup4->setVisible(layout.Triggering);
        RadioGroup5->setVisible(layout.Priority);
        RadioGroup6->setVisible(layout.LatchingMode);
        for (int r = 17; r < kGridRowCount; ++r)
            KGrid1->SetCell(r, 0, r < layout.GridRows ? Q(GridRowTitle(r)) : QString());
        KGrid1->SetRowCount(layout.GridRows);
    }
    KGrid1->setFixedHeight(GridHeight(KGrid1->DefaultRowHeight(), KGrid1->RowCount()));
    UpdateEthernetGroup();
    if (host_.levelApplied) host_.levelApplied();
}

bool TParametersTab::IsActivePage() const {
    return !host_.pageControl || host_.pageControl->currentWidget() == host_.page;
}

void TParametersTab::UpdateEthernetGroup() {
    GroupBox4_ethernet->setVisible(FirmwareLevel() >= 5 && IsActivePage());
}

void TParametersTab::SetHintVisible(bool visible) { Label_Hint->setVisible(visible); }

void TParametersTab::ApplyKeptSet(const TParamListArr& set) {
    CloseCellEditor();
    TParamFormState state = FormState();
    ApplyParamList(set, FirmwareLevel(), DecimalSeparator(), state);
    SetFormState(state);
    SetHintVisible(true);
}

void TParametersTab::CloseCellEditor() { KGrid1->CloseEditor(); }

void TParametersTab::SetWorkControlsEnabled(bool enabled) {
    if (host_.pageControl) host_.pageControl->setEnabled(enabled);
    if (host_.addressBox) host_.addressBox->setEnabled(enabled);
    if (host_.protocolGroup) host_.protocolGroup->setEnabled(enabled);
}

// ------------------------------------------------------------- commands

void TParametersTab::Button1Click() {
    CloseCellEditor();
    SyncModel();
    if (engine_) engine_->ReadParameters();
}

void TParametersTab::Button4Click() {
    CloseCellEditor();
    SyncModel();
    if (!engine_) {
        // No engine: the values are still checked, nothing is sent.
        if (host_.addressBox && host_.addressBox->count() > 0) Correct_Enter_Param();
        return;
    }
    const TWriteLaunch launch = engine_->WriteParameters();
    if (launch.Result == TParamStart::Invalid && !launch.Validation.Ok) ShowValidationError(launch.Validation);
}

void TParametersTab::Button8Click() {
    CloseCellEditor();
    if (engine_) engine_->RestoreDefaults();
}

void TParametersTab::Button15Click() {
    CloseCellEditor();
    if (engine_) engine_->SaveToFlash();
}

bool TParametersTab::Correct_Enter_Param() {
    CloseCellEditor();
    const TValidationResult r = ::Correct_Enter_Param(FormState(), FirmwareLevel(), DecimalSeparator());
    if (!r.Ok) ShowValidationError(r);
    return r.Ok;
}

void TParametersTab::ShowValidationError(const TValidationResult& r) {
    switch (r.Focus) {
        case TFocusKind::GridRow:
            KGrid1->setFocus(Qt::OtherFocusReason);
            KGrid1->setCurrentCell(r.Index, 1);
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
            CheckBox_Autostream->setFocus(Qt::OtherFocusReason);
            break;
        case TFocusKind::None:
            break;
    }
    const QString text = Q(r.Message);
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
    if (w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
}

bool TParametersTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowDeactivate) CloseCellEditor();
    return QWidget::eventFilter(watched, event);
}
