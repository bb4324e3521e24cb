#include "widgets/ElidingHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeader>

TElidingHeaderView::TElidingHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

void TElidingHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, std::max(0, rect.width() - margin));
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}
