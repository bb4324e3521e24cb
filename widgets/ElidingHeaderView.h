#pragma once
// A header whose titles end in "..." when their column is too narrow,
// instead of being cut off at both sides.

#include <QHeaderView>

class TElidingHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TElidingHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
