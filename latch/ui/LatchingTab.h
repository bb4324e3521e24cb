#pragma once
// The "   Latching result   " tab: the buttons of the latch operations, the
// six-column results table, "Clear table" and the two exports. The table
// follows the size of the main window (its width minus 188, its height minus
// 203) and splits its width among the columns by fixed shares.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QTableWidget;
class QUrl;
class TLatchEngine;

class TLatchingTab : public QWidget {
    Q_OBJECT
public:
    // latch: the operations (nullptr: the buttons do nothing). sizeSource:
    // the main window, whose size the table follows.
    TLatchingTab(TLatchEngine* latch, QWidget* sizeSource, QWidget* parent = nullptr);

    // Opens an exported file with the desktop's default application; its
    // failure is ignored. Tests put a recorder here.
    std::function<bool(const QUrl&)> openUrl;
    // Shows a message that needs the operator; default: a modal box with OK.
    std::function<void(const QString&)> presentError;

    // Lays the controls out for a main window of this size.
    void ApplyWindowSize(const QSize& windowSize);

    // The operation buttons are disabled while any operation runs.
    void SetCommandsEnabled(bool enabled);

    // The buttons' actions.
    void ExportText();
    void ExportWorkbook();

    QTableWidget* Table() const { return table; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRow(int rowNumber);
    void ShowCleared();
    void Present(const QString& text);

    QPushButton* latchButton = nullptr;        // "Latch the result"
    QPushButton* readLatchButton = nullptr;    // "Read from latch"
    QPushButton* readLastButton = nullptr;     // "Read the last result"
    QPushButton* latchAllButton = nullptr;     // "Latch all"
    QPushButton* readAllButton = nullptr;      // "Read all"
    QPushButton* clearTableButton = nullptr;   // "Clear table"
    QPushButton* excelButton = nullptr;        // "Export the table to Excel"
    QPushButton* textButton = nullptr;         // "Export the table to a text file "
    QTableWidget* table = nullptr;             // the results table

    QPointer<TLatchEngine> latch_;
    QPointer<QWidget> sizeSource_;
};
