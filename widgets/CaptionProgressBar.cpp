#include "widgets/CaptionProgressBar.h"

#include <algorithm>

TCaptionProgressBar::TCaptionProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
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
