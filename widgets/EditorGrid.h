#pragma once
// A grid of text cells with cell editors chosen per cell: a text editor, a
// drop-down list whose text field also accepts typed text, or none (the cell
// is read-only). The editor's text is stored into the cell when the editor
// loses the focus, and CloseEditor() does the same on demand (for example
// when the window loses the focus). Rows beyond the row count are hidden,
// not dropped, so their texts stay.

#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include <functional>

enum class TGridEditor { None, Text, List };

class TEditorGrid : public QTableWidget {
    Q_OBJECT
public:
    TEditorGrid(int rows, int columns, QWidget* parent = nullptr);

    // The editor a cell gets (EditorCreate); default: a text editor.
    std::function<TGridEditor(int row, int column)> OnEditorCreate;
    // The items of a drop-down list editor (EditorDataFromGrid).
    std::function<QStringList(int row, int column)> OnEditorList;

    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // Cells of column 0 and the header rows are not edited.
    void SetFixedColumn(int column, bool fixed);

    // Rows shown: 0 .. count-1; the others are hidden.
    void SetRowCount(int count);
    int RowCount() const { return shownRows_; }
    // Height of one row without its grid line; a row takes this + 1 pixels.
    void SetDefaultRowHeight(int height);
    int DefaultRowHeight() const { return defaultRowHeight_; }

    // The editor most recently created for a cell, while it is open.
    QWidget* ActiveCellEditor() const { return activeEditor_; }
    // A cell editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // Stores the open editor's text into its cell and closes it.
    void CloseEditor();
    // Starts editing a cell as a key press or a double click would.
    bool EditCell(int row, int column);

signals:
    // A cell's text changed (edited or set).
    void cellTextChanged(int row, int column);

private:
    friend class TEditorGridDelegate;
    void EditorCreated(QWidget* editor) { activeEditor_ = editor; }

    QPointer<QWidget> activeEditor_;
    int shownRows_ = 0;
    int defaultRowHeight_ = 20;
    int fixedColumn_ = -1;
};
