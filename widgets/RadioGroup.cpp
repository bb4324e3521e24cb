/*
 * Builds one radio button per item in an exclusive QButtonGroup whose ids are the item indexes, so
 * checkedId is the item index and -1 when none is checked. With wrap the texts live in
 * word-wrapping labels, whose mouse releases the group filters to check the matching button. The
 * group's toggles are reduced to one itemIndexChanged per change of the index.
 */
#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, bool wrap, QWidget* parent)
    : QGroupBox(caption, parent), items_(items) {
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(wrap ? 3 : 2);
    for (int i = 0; i < int(items.size()); ++i) {
        // With wrap the button has no text of its own; the accessible name still carries the item.
        auto* button = new QRadioButton(wrap ? QString() : items[i], this);
        button->setAccessibleName(items[i]);
        group_->addButton(button, i);
        buttons_.push_back(button);
        if (!wrap) {
            column->addWidget(button);
            continue;
        }
        // The text sits in a label beside the button, so it can wrap; a
        // click on the label selects the item like a click on the button.
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* label = new QLabel(items[i], this);
        label->setWordWrap(true);
        label->setBuddy(button);
        label->installEventFilter(this);
        labels_.push_back(label);
        row->addWidget(button, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    // Switching items toggles two buttons, so comparing with lastIndex_ leaves one signal per
    // change; clearing through SetItemIndex(-1) also reports -1.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool) {
        const int now = ItemIndex();
        if (now != lastIndex_) {
            lastIndex_ = now;
            emit itemIndexChanged(now);
        }
    });
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int i) {
    // Checking a button unchecks the previous one through the exclusive group.
    if (i >= 0 && i < Count()) {
        buttons_[size_t(i)]->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group keeps one button checked: lift the rule to clear it.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

QRadioButton* TRadioGroup::Button(int i) const {
    return i >= 0 && i < Count() ? buttons_[size_t(i)] : nullptr;
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (size_t i = 0; i < labels_.size(); ++i) {
            // A disabled group ignores clicks on its labels; returning true keeps the release from
            // the label.
            if (labels_[i] == watched && isEnabled()) {
                buttons_[i]->setChecked(true);
                buttons_[i]->setFocus(Qt::MouseFocusReason);
                return true;
            }
        }
    }
    return QGroupBox::eventFilter(watched, event);
}
