#pragma once
// A header whose titles end in "..." when their column is too narrow,
// instead of being cut off at both sides. With two title lines allowed, a
// title that does not fit on one line is first broken at a blank.

#include <QHeaderView>

class TElidingHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TElidingHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The header is two text lines high and breaks long titles in two.
    void SetTwoLineTitles(bool on);
    // The text drawn for a title in a section of this width.
    QString ShownTitle(const QString& title, int sectionWidth) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int TitleRoom(int sectionWidth) const;
    bool twoLines_ = false;
};
