/*
 * Draws a tooltip window shaped as a rounded box with a triangular pointer whose tip sits on a
 * given point. ShowAt fixes the tip, chooses whether the box sits above or below it, sizes and
 * moves the window, and cuts it to Outline. paintEvent draws the same Outline from BodyRect, so
 * pointerDown_ must be set before either of them runs. DisplayText normalises text with any
 * line-break style before it is measured or drawn.
 */
#include "widgets/BalloonHint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <algorithm>

namespace {
constexpr int kPad = 10;      // text margin inside the balloon
constexpr int kArrowH = 12;   // height of the pointer
constexpr int kArrowW = 16;   // width of the pointer at its base
// With the pointer's left edge here, the tip lies kArrowAt + kArrowW / 2 = 32 pixels from the
// window's left edge; ShowAt subtracts exactly this to put the tip on the point.
constexpr int kArrowAt = 24;  // pointer's distance from the balloon's left edge
constexpr int kRadius = 8;
}  // namespace

TBalloonHint::TBalloonHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void TBalloonHint::SetText(const QString& text) {
    text_ = text;
    if (isVisible()) update();
}

QString TBalloonHint::DisplayText() const {
    QString t = text_;
    // Pairs are replaced before lone '\r', so "\r\n" yields one break rather than two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QSize TBalloonHint::BodySize() const {
    QRect r = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, DisplayText());
    // The body is at least kArrowAt + kArrowW wide so the pointer's base always fits on it; a
    // one-letter text still gets 40 + 20 = 60 pixels.
    return QSize(std::max(r.width(), kArrowAt + kArrowW) + 2 * kPad, r.height() + 2 * kPad);
}

void TBalloonHint::ShowAt(QWidget* anchor, const QPoint& point) {
    if (!anchor) return;
    tip_ = anchor->mapToGlobal(point);
    QSize body = BodySize();
    // One extra pixel in each direction makes room for the half-pixel offset in BodyRect.
    QSize total(body.width() + 1, body.height() + kArrowH + 1);
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 100000, 100000);
    // The balloon goes above the point when its whole height fits between the tip and the top of
    // the available screen area; otherwise it goes below, with the pointer facing up.
    pointerDown_ = tip_.y() - total.height() >= avail.top();
    int left = tip_.x() - kArrowAt - kArrowW / 2;
    int top = pointerDown_ ? tip_.y() - total.height() : tip_.y();
    resize(total);
    move(left, top);
    // Without a compositor a window cannot be see-through: cut it to the shape.
    setMask(QRegion(Outline().toFillPolygon().toPolygon()));
    show();
    raise();
    update();
}

QRectF TBalloonHint::BodyRect() const {
    QSize body = BodySize();
    // The half-pixel offset centres the 1-pixel outline on pixel rows and columns. When the
    // balloon is below the point, the body starts after the pointer's height.
    return QRectF(0.5, pointerDown_ ? 0.5 : kArrowH + 0.5, body.width(), body.height());
}

QPainterPath TBalloonHint::Outline() const {
    const QRectF box = BodyRect();
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    QPainterPath arrow;
    qreal x0 = kArrowAt, x1 = kArrowAt + kArrowW, xt = kArrowAt + kArrowW / 2.0;
    if (pointerDown_) {
        // The pointer's base reaches one pixel into the body, so the united path has no seam along
        // the edge.
        arrow.moveTo(x0, box.bottom() - 1);
        arrow.lineTo(xt, box.bottom() + kArrowH);
        arrow.lineTo(x1, box.bottom() - 1);
    } else {
        arrow.moveTo(x0, box.top() + 1);
        arrow.lineTo(xt, box.top() - kArrowH);
        arrow.lineTo(x1, box.top() + 1);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void TBalloonHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = Outline();
    const QRectF box = BodyRect();
    p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(path);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawText(box.adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignTop, DisplayText());
}

void TBalloonHint::mousePressEvent(QMouseEvent*) { hide(); }
