#pragma once
// A drop-down list that keeps its items sorted as text ("10" before "2") and
// ignores the keyboard: the selection changes only by picking an item.

#include <QComboBox>
#include <QStringList>

class TTextSortedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TTextSortedComboBox(QWidget* parent = nullptr);

    // Replaces the items; nothing is selected.
    void SetItemsSorted(const QStringList& items);
    void AddItemSorted(const QString& item);
    // The current item gets the text, the items are sorted again and the
    // item with that text is selected.
    void ReplaceCurrentItemText(const QString& text);
    // Items, selection and text emptied.
    void ClearAll();
    QStringList Items() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
