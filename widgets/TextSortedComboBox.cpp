/*
 * Keeps a non-editable combo box's items sorted by sorting a copy of the texts before inserting or
 * rebuilding, and swallows key events so only picking an item changes the selection.
 */
#include "widgets/TextSortedComboBox.h"

#include <QKeyEvent>
#include <algorithm>

namespace {
// Plain order of the characters, the way the address texts are compared.
void SortAsText(QStringList& items) {
    // QString::compare is case-sensitive and compares character values, so "B" sorts before "a".
    std::sort(items.begin(), items.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
}
}  // namespace

TTextSortedComboBox::TTextSortedComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

QStringList TTextSortedComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i) items << itemText(i);
    return items;
}

void TTextSortedComboBox::SetItemsSorted(const QStringList& items) {
    QStringList sorted = items;
    SortAsText(sorted);
    clear();
    addItems(sorted);
    // Adding items to an empty combo box selects the first, so the selection is cleared
    // afterwards.
    setCurrentIndex(-1);
}

void TTextSortedComboBox::AddItemSorted(const QString& item) {
    QStringList items = Items();
    items << item;
    SortAsText(items);
    // With duplicate texts indexOf finds the first equal one, and the new item goes in before it.
    int index = int(items.indexOf(item));
    insertItem(index, item);
}

void TTextSortedComboBox::ReplaceCurrentItemText(const QString& text) {
    int index = currentIndex();
    if (index < 0) return;
    QStringList items = Items();
    items[index] = text;
    SortAsText(items);
    clear();
    addItems(items);
    setCurrentIndex(int(items.indexOf(text)));
}

void TTextSortedComboBox::ClearAll() {
    clear();
    setCurrentIndex(-1);
}

void TTextSortedComboBox::keyPressEvent(QKeyEvent* event) { event->accept(); }

void TTextSortedComboBox::keyReleaseEvent(QKeyEvent* event) { event->accept(); }
