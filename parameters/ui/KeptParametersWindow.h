#pragma once
// KeptParametersWindow, the "Kept parameters list" window: the names of the kept
// parameter sets of "Settings.ini". A click on a name puts that set onto the
// parameters tab; "Save" keeps the tab's values under the name in the name
// edit (or the one selected name) and rewrites the file. Its controls carry
// their member names as object names.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "parameters/KeptParameterSets.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TParametersTab;

class KeptParametersWindow : public QWidget {
    Q_OBJECT
public:
    // settingsFolder: the folder of "Settings.ini". The window is a tool
    // window of parent that stays on top.
    KeptParametersWindow(TParametersTab* tab, const QString& settingsFolder, QWidget* parent = nullptr);

    // The kept sets as last loaded (file order).
    const std::vector<TParamListArr>& Sets() const { return sets_; }
    QString SettingsPath() const;

    // The main window changed tabs: hidden on the others; on the parameters
    // tab shown again while the tab's "Kept parameters list" button is down.
    void PageChanged(bool parametersTabActive);

    // Shows a message; default: a modal box with OK.
    std::function<void(const QString&)> presentMessage;

signals:
    // The window was closed by the operator.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* nameEdit = nullptr;      // the name to keep the tab's values under
    QPushButton* saveButton = nullptr;  // "Save"
    QListWidget* setNamesList = nullptr;  // the kept sets' names, two columns

    // Reloads every kept set from "Settings.ini" and lists their names.
    void ReloadSets();
    // A name was clicked: its set goes onto the parameters tab.
    void ApplySet(int row);
    // "Save".
    void SaveSet();
    void Message(const std::string& text);
    // Writes every other section, then the kept sets; false when the file
    // could not be read or replaced (it is then left as it was).
    bool RewriteSettings();
    void LayoutColumns();
    // Puts the window beside the main window, never over its parameter grid.
    void PlaceBesideMainWindow();

    TParametersTab* tab_;
    QString folder_;
    std::vector<TParamListArr> sets_;
};
