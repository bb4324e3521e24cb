/*
 * Replaces each section's title just before the style draws it. A title wider than its section's
 * room loses its end to an ellipsis; with two lines on, it is first broken at a blank. TitleRoom
 * gives the room, ShownTitle the text, and sizeHint raises the height to two lines to match.
 */
#include "widgets/ElidingHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

TElidingHeaderView::TElidingHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

void TElidingHeaderView::SetTwoLineTitles(bool on) {
    twoLines_ = on;
    updateGeometry();
    viewport()->update();
}

int TElidingHeaderView::TitleRoom(int sectionWidth) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    int room = sectionWidth - 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    // The sort arrow takes its share of the section.
    if (isSortIndicatorShown()) room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, &opt, this);
    // Never negative, so elidedText is always given a width of 0 or more.
    return std::max(0, room);
}

QString TElidingHeaderView::ShownTitle(const QString& title, int sectionWidth) const {
    const QFontMetrics fm = fontMetrics();
    const int room = TitleRoom(sectionWidth);
    if (fm.horizontalAdvance(title) <= room) return title;
    if (twoLines_) {
        // The longest first line that fits, broken at a blank.
        for (qsizetype blank = title.lastIndexOf(QLatin1Char(' ')); blank > 0;
             blank = title.lastIndexOf(QLatin1Char(' '), blank - 1)) {
            const QString first = title.left(blank);
            if (fm.horizontalAdvance(first) <= room) {
                return first + QLatin1Char('\n') + fm.elidedText(title.mid(blank + 1), Qt::ElideRight, room);
            }
        }
    }
    // Without two lines, or when no first line fits, the whole title is elided on one line.
    return fm.elidedText(title, Qt::ElideRight, room);
}

QSize TElidingHeaderView::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    if (twoLines_ && orientation() == Qt::Horizontal) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
        s.setHeight(std::max(s.height(), 2 * fontMetrics().lineSpacing() + 2 * margin));
    }
    return s;
}

void TElidingHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The options for the section are filled in first, so only the text is replaced; the sort
    // arrow and section state stay as the header set them.
    opt.text = ShownTitle(opt.text, rect.width());
    // save and restore keep any painter changes the style makes from reaching the next section.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}
