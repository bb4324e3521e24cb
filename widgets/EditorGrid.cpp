/*
 * Builds a table of text cells whose editing all goes through one delegate. OnEditorCreate picks
 * the editor kind per cell, OnEditorList fills drop-down editors, and the delegate reports each
 * new editor back so CloseEditor can commit and close it later. Every cell gets an item up front.
 * A fixed column is coloured and flagged read-only, and rows past the count are hidden. Every item
 * change, whether typed or set, is re-emitted as cellTextChanged.
 */
#include "widgets/EditorGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

class TEditorGridDelegate : public QStyledItemDelegate {
public:
    explicit TEditorGridDelegate(TEditorGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const TGridEditor kind =
            grid_->OnEditorCreate ? grid_->OnEditorCreate(index.row(), index.column()) : TGridEditor::Text;
        QWidget* editor = nullptr;
        if (kind == TGridEditor::List) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setFrame(false);
            editor = box;
        } else if (kind == TGridEditor::Text) {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            editor = line;
        }
        if (editor) grid_->EditorCreated(editor);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->clear();
            if (grid_->OnEditorList) box->addItems(grid_->OnEditorList(index.row(), index.column()));
            // Clearing the current index before setting the text keeps the list from showing its
            // first item instead of the cell's text, which need not be one of the items.
            box->setCurrentIndex(-1);
            box->setEditText(text);
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
            line->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor)) text = box->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        else return;
        // The model is written only when the text differs, so closing an editor with unchanged
        // text emits no cellTextChanged.
        if (model->data(index, Qt::EditRole).toString() != text) model->setData(index, text, Qt::EditRole);
    }

    // Stores the editor's text and closes it, as a focus loss does.
    void Finish(QWidget* editor) {
        // Committing first stores the text before the view starts closing the editor.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

private:
    TEditorGrid* grid_;
};

TEditorGrid::TEditorGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
    setItemDelegate(new TEditorGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every cell gets an item now, so Cell, SetFixedColumn and itemChanged have an item to work
    // on.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) setItem(r, c, new QTableWidgetItem);
    shownRows_ = rows;
    // Sets the row height through the header, and the fixed resize mode set above then keeps that
    // height for each row.
    SetDefaultRowHeight(defaultRowHeight_);
    connect(this, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { emit cellTextChanged(item->row(), item->column()); });
}

QString TEditorGrid::Cell(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void TEditorGrid::SetCell(int row, int column, const QString& text) {
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, column, it);
        // A cell created later in the fixed column is made read-only as well; this call re-applies
        // the flags to the whole column.
        if (column == fixedColumn_) SetFixedColumn(column, true);
    }
    if (it->text() != text) it->setText(text);
}

void TEditorGrid::SetFixedColumn(int column, bool fixed) {
    // Unfixing any column clears the record of the fixed one.
    fixedColumn_ = fixed ? column : -1;
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem* it = item(r, column);
        if (!it) continue;
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (!fixed) f |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
        it->setFlags(f);
        it->setBackground(fixed ? palette().brush(QPalette::Button) : QBrush());
    }
}

void TEditorGrid::SetRowCount(int count) {
    // The count is clamped to the rows that exist, so this never adds rows; for example, 8 on a
    // 5-row grid shows 5.
    count = std::max(0, std::min(count, rowCount()));
    shownRows_ = count;
    for (int r = 0; r < rowCount(); ++r) setRowHidden(r, r >= count);
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() >= count) {
        // A current cell on a row that is now hidden has its editor committed and closed. It then
        // moves to the last shown row, or to no row when none is shown.
        CloseEditor();
        setCurrentCell(count > 0 ? count - 1 : -1, cur.column());
    }
}

void TEditorGrid::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = height;
    // Lowering the minimum lets heights below the style's minimum section size take effect.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height + 1);
}

void TEditorGrid::CloseEditor() {
    // The QPointer becomes null once the editor is deleted, so a closed editor is not used again.
    if (activeEditor_ && state() == QAbstractItemView::EditingState)
        static_cast<TEditorGridDelegate*>(itemDelegate())->Finish(activeEditor_);
    activeEditor_ = nullptr;
}

bool TEditorGrid::EditCell(int row, int column) {
    setCurrentCell(row, column);
    edit(model()->index(row, column));
    // Returns false when the cell gets no editor or is not editable.
    return state() == QAbstractItemView::EditingState;
}
