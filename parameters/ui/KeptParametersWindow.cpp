/*
 * Lists the kept parameter sets stored in "Settings.ini", puts a clicked set onto the parameters
 * tab, and saves the tab's values as a named set. ReloadSets reads the file into sets_ and fills
 * the list in the same order. It runs on every show and after every save, so list rows and sets_
 * always match. SaveSet takes the target name from the name edit and the selected rows, checks the
 * tab's values, and stores them in sets_. RewriteSettings then rebuilds the whole file: the other
 * sections come first, sorted without regard to case, and the kept sets follow. The window's
 * visibility follows the tab's toggle button, and closing the window releases that button.
 */
#include "parameters/ui/KeptParametersWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "widgets/OperatorMessage.h"
#include "parameters/ui/ParametersTab.h"
#include "shell/IniFile.h"

namespace {

// True when stat succeeds, or when it fails for any reason other than ENOENT. A file that is
// present but cannot be stat'ed therefore counts as existing, and ReloadSets reports it as a read
// error instead of treating it as empty. errno is read only when stat has failed, because ||
// short-circuits.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Folds only 'A'..'Z', independent of the locale. Every other byte, including bytes of non-ASCII
// UTF-8, compares unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case-insensitive ASCII order. For example, "apple" sorts before "Banana" because 'a' < 'b' once
// folded, while a plain compare would put "Banana" first ('B' is 66, 'a' is 97).
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

}  // namespace

KeptParametersWindow::KeptParametersWindow(TParametersTab* tab, const QString& settingsFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), tab_(tab), folder_(settingsFolder) {
    setWindowTitle(QStringLiteral("Kept parameters list"));
    setMinimumSize(270, 120);
    resize(330, 230);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(7);  // the name edit ends 7 pixels left of the button
    nameEdit = new QLineEdit(this);
    saveButton = new QPushButton(QStringLiteral("Save"), this);
    top->addWidget(nameEdit, 1);
    top->addWidget(saveButton);
    root->addLayout(top);

    // Two columns of names, filled top to bottom.
    setNamesList = new QListWidget(this);
    setNamesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setNamesList->setFlow(QListView::TopToBottom);
    setNamesList->setWrapping(true);
    setNamesList->setResizeMode(QListView::Adjust);
    setNamesList->setUniformItemSizes(true);
    setNamesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setNamesList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(setNamesList, 1);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    setNamesList->setObjectName(QStringLiteral("setNamesList"));

    connect(saveButton, &QPushButton::clicked, this, [this] { SaveSet(); });
    // The clicked item is turned into its row; ApplySet then finds the set by the row's text.
    connect(setNamesList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ApplySet(setNamesList->row(item)); });
    // tab_ may be null. Sets can then be listed and clicked, but SaveSet stops after it settles
    // the name.
    if (tab_) {
        connect(tab_, &TParametersTab::paramListButtonToggled, this, [this](bool down) { setVisible(down); });
        // Releasing the tab's button on close keeps the button and the window's visibility in
        // step.
        connect(this, &KeptParametersWindow::closed, tab_, [this] { tab_->ReleaseKeptParametersButton(); });
    }
}

QString KeptParametersWindow::SettingsPath() const {
    // An empty folder means "./Settings.ini", which resolves against the process's current
    // directory.
    return QDir(folder_.isEmpty() ? QStringLiteral(".") : folder_).filePath(QStringLiteral("Settings.ini"));
}

void KeptParametersWindow::Message(const std::string& text) {
    ShowOperatorMessage(this, QString::fromStdString(text), presentMessage);
}

// ------------------------------------------------------------- loading

void KeptParametersWindow::ReloadSets() {
    // Both are cleared before the read, so a failed read leaves an empty list instead of stale
    // names.
    sets_.clear();
    setNamesList->clear();
    const std::string path = SettingsPath().toStdString();
    const std::optional<std::string> text = ReadWholeFile(path);
    if (text) {
        sets_ = LoadParamList(SettingsTextLines(*text));
    } else if (FileExists(path)) {
        // A missing file simply holds no sets; one that cannot be read is an error.
        Message(kMsgParamListRead);
    }
    for (const TParamListArr& set : sets_) setNamesList->addItem(QString::fromStdString(set.Name));
    setNamesList->clearSelection();
    // No selection and no current row. SaveSet reads the selected rows, so a stale selection would
    // change the save target.
    setNamesList->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    LayoutColumns();
}

// ------------------------------------------------------------- applying

void KeptParametersWindow::ApplySet(int row) {
    QListWidgetItem* item = setNamesList->item(row);
    if (!item) return;
    const QString name = item->text();
    nameEdit->setText(name);
    // The set is found by the name's text, not by its row. A name missing from sets_ still fills
    // the edit but applies nothing.
    const int index = FindParamList(sets_, name.toStdString());
    if (index < 0 || !tab_) return;
    tab_->ApplyKeptSet(sets_[size_t(index)]);
}

// ------------------------------------------------------------- saving

void KeptParametersWindow::SaveSet() {
    std::vector<int> selected;
    for (int i = 0; i < setNamesList->count(); ++i)
        if (setNamesList->item(i)->isSelected()) selected.push_back(i);
    // Decides the name from the edit and the selected rows. When it fails, its message is shown
    // and neither sets_ nor the file changes.
    const TSaveTarget target = ResolveSaveTarget(nameEdit->text().toStdString(), selected, sets_);
    if (!target.Ok) {
        Message(target.Message);
        return;
    }
    nameEdit->setText(QString::fromStdString(target.Name));
    if (!tab_) return;
    // Commits any open grid editor, so the cell being edited is part of the saved values.
    tab_->CloseCellEditor();
    // The values come from the tab's widgets (FormState), not from the engine's model.
    const auto values = CollectParamList(tab_->FormState(), tab_->FirmwareLevel());
    if (const std::string problem = ParamListSaveProblem(target.Name, values); !problem.empty()) {
        Message(problem);
        return;
    }
    // sets_ changes in memory first. If the rewrite then fails, ReloadSets reloads the file, and
    // the list drops the unsaved change.
    SaveParamList(sets_, target, values);
    if (!RewriteSettings()) Message(kMsgParamListWrite);
    ReloadSets();
}

bool KeptParametersWindow::RewriteSettings() {
    const TIniFile file(SettingsPath().toStdString());
    // A file that exists but cannot be read is not replaced: the settings of
    // the other windows in it would be lost.
    const std::optional<TIniText> ini = file.Load();
    if (!ini) return false;

    std::vector<std::string> names = ini->SectionNames();
    // stable_sort keeps the file's order among names that differ only in case.
    std::stable_sort(names.begin(), names.end(), LessNoCase);
    std::string out;
    bool first = true;
    for (const std::string& name : names) {
        // The kept sets' section is skipped here and written last, from sets_.
        if (IniNamesEqual(name, kParamListSection)) continue;
        // One blank line between sections, none before the first.
        if (!first) out += '\n';
        first = false;
        out += "[" + name + "]\n";
        for (const std::string& key : ini->SectionKeys(name))
            out += key + "=" + ini->Get(name, key).value_or(std::string()) + "\n";
    }
    // Lines of the section that could not be read stay in the file.
    std::vector<std::string> unreadBefore;
    // The loaded text is parsed again only to collect the section's unreadable lines; the parsed
    // sets are discarded.
    LoadParamList(SettingsTextLines(ini->Format()), &unreadBefore);
    for (const std::string& line : FormatParamList(sets_, unreadBefore)) out += line + "\n";
    return SaveFileAtomically(file.Path(), out);
}

// ------------------------------------------------------------- window

void KeptParametersWindow::PageChanged(bool parametersTabActive) {
    if (!parametersTabActive) {
        hide();
        return;
    }
    // With its button on the tab, the window comes back only while the
    // button is down.
    if (!tab_ || !tab_->KeptParametersButtonShown() || tab_->KeptParametersButtonDown()) show();
}

void KeptParametersWindow::PlaceBesideMainWindow() {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // Without a main window the primary screen is used; if there is no screen at all, the window
    // is not moved.
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    if (!main) {
        frame.moveCenter(area.center());
        move(frame.topLeft());
        return;
    }
    // Beside the main window, where the screen has room: right, else left.
    // On a screen too small for both it overlaps the main window's right
    // edge, away from the parameter grid on the left.
    constexpr int kGap = 4;
    const QRect owner = main->frameGeometry();
    // Example: main window right edge 999 and frame width 330 give x = 1004. On a screen whose
    // available right edge is 1279, 1004 + 329 > 1279, so the left side is tried. With the main
    // window's left edge at 200 that gives 200 - 4 - 330 = -134, which is off the screen. So x =
    // max(0, 1280 - 330) = 950, kept if the grid ends left of 950.
    int x = owner.right() + 1 + kGap;
    if (x + frame.width() - 1 > area.right()) {
        x = owner.left() - kGap - frame.width();
        if (x < area.left()) {
            x = std::max(area.left(), area.right() + 1 - frame.width());
            // Still never over the grid, even if part of it leaves the screen.
            if (tab_) {
                const QRect grid = tab_->GridGlobalRect();
                if (x <= grid.right()) x = grid.right() + 1 + kGap;
            }
        }
    }
    // The top is aligned with the main window and clamped so the bottom stays on screen. The max()
    // keeps a window taller than the area at the area's top.
    const int y = std::clamp(owner.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    move(x, y);
}

void KeptParametersWindow::showEvent(QShowEvent* event) {
    // Only shows the program asks for are placed; shows coming from the window system keep the
    // current position.
    if (!event->spontaneous()) PlaceBesideMainWindow();
    QWidget::showEvent(event);
    // Reloading on every show picks up changes other windows made to the file.
    ReloadSets();
}

void KeptParametersWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // An ignored close leaves the window open, so the button is released only on a real close.
    if (event->isAccepted()) emit closed();
}

void KeptParametersWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutColumns();
}

void KeptParametersWindow::LayoutColumns() {
    // Each cell is half the viewport wide (at least 1), giving two columns. For example, a
    // 318-pixel viewport gives 159-pixel cells.
    const int width = std::max(1, setNamesList->viewport()->width() / 2);
    const int height = setNamesList->fontMetrics().height() + 4;
    setNamesList->setGridSize(QSize(width, height));
}
