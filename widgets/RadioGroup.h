#pragma once
// A titled group of radio buttons with an item index: -1 when no item is
// selected (a state the operator cannot pick, but the program can set).
// Long item texts can wrap onto several lines.

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QLabel;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // wrap: item texts wrap at the group's width instead of widening it.
    TRadioGroup(const QString& caption, const QStringList& items, bool wrap = false,
                QWidget* parent = nullptr);

    int ItemIndex() const;
    // Selects item i; any index outside the items clears the selection.
    void SetItemIndex(int i);
    const QStringList& Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    // The radio button of item i (its text is empty when texts wrap).
    QRadioButton* Button(int i) const;

signals:
    // The selection changed (by the operator or the program); -1 for none.
    void itemIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList items_;
    QButtonGroup* group_ = nullptr;
    std::vector<QRadioButton*> buttons_;
    std::vector<QLabel*> labels_;
    int lastIndex_ = -1;
};
