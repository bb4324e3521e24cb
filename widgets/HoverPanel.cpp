#include "widgets/HoverPanel.h"

#include <QMouseEvent>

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
