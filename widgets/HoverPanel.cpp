/*
 * Draws its one-line text in a font FitFont shrinks to the width and elided by FitText, and turns
 * presses, moves, entering and leaving into signals.
 */
#include "widgets/HoverPanel.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/FitText.h"

THoverPanel::THoverPanel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void THoverPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(event);
}

void THoverPanel::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved();
    QLabel::mouseMoveEvent(event);
}

void THoverPanel::enterEvent(QEnterEvent* event) {
    emit mouseMoved();
    QLabel::enterEvent(event);
}

void THoverPanel::leaveEvent(QEvent* event) {
    emit mouseLeft();
    QLabel::leaveEvent(event);
}

void THoverPanel::paintEvent(QPaintEvent* event) {
    // QFrame draws only the frame, so QLabel's own text is never painted under the fitted one.
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect r = contentsRect().adjusted(3, 0, -3, 0);
    const QFont f = FitFont(font(), text(), r.width());
    p.setFont(f);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(r, int(alignment()), FitText(f, text(), r.width()));
}
