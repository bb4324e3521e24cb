#include "widgets/CaptionProgressBar.h"

#include <QPainter>
#include <algorithm>

#include "widgets/FitText.h"

TCaptionProgressBar::TCaptionProgressBar(QWidget* parent) : QProgressBar(parent) {
    // The style draws the bar only; the caption is drawn on top (paintEvent).
    setTextVisible(false);
    Apply();
}

void TCaptionProgressBar::Apply() {
    // QProgressBar animates when minimum == maximum and ignores values out of
    // range; keep a real range and a value inside it.
    setRange(0, std::max(max_, 1));
    setValue(std::clamp(position_, 0, std::max(max_, 0)));
    update();
}

void TCaptionProgressBar::SetMax(int max) {
    max_ = max;
    position_ = std::clamp(position_, 0, std::max(max_, 0));
    Apply();
}

void TCaptionProgressBar::SetPosition(int position) {
    position_ = std::clamp(position, 0, std::max(max_, 0));
    Apply();
}

void TCaptionProgressBar::StepIt() { SetPosition(position_ + 1); }

void TCaptionProgressBar::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TCaptionProgressBar::Reset() {
    caption_.clear();
    SetPosition(0);
}

void TCaptionProgressBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    if (caption_.isEmpty()) return;
    QPainter p(this);
    const QRect r = rect().adjusted(4, 0, -4, 0);
    const QFont f = FitFont(font(), caption_, r.width());
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, FitText(f, caption_, r.width()));
}
