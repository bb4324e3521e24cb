/*
 * Lays out one sunken QLabel per panel side by side, the last stretched to the right edge, and
 * keeps each panel's full text in texts_ while its label shows an elided copy. LayoutPanels places
 * the labels from widths_ and elides again; it runs at construction, on each resize and on
 * SetPanelWidth, so geometry and shown text stay in step.
 */
#include "widgets/StatusPanelBar.h"

#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

TStatusPanelBar::TStatusPanelBar(const std::vector<int>& widths, QWidget* parent)
    : QWidget(parent), widths_(widths) {
    for (size_t i = 0; i < widths_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(3, 0, 3, 0);
        panels_.push_back(label);
        texts_.emplace_back();
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    LayoutPanels();
}

void TStatusPanelBar::SetPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= PanelCount()) return;
    // An unchanged text neither repaints nor emits panelTextChanged.
    if (texts_[size_t(panel)] == text) return;
    texts_[size_t(panel)] = text;
    ShowText(panel);
    emit panelTextChanged(panel, text);
}

QString TStatusPanelBar::PanelText(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return {};
    return texts_[size_t(panel)];
}

bool TStatusPanelBar::PanelTextCut(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return false;
    // True when the label holds an elided copy, which ShowText sets only when the full text did
    // not fit.
    return panels_[size_t(panel)]->text() != texts_[size_t(panel)];
}

void TStatusPanelBar::ShowText(int panel) {
    QLabel* label = panels_[size_t(panel)];
    const QString& full = texts_[size_t(panel)];
    const int room = label->contentsRect().width() - 2 * label->margin();
    // A negative room is clamped to 0 for elidedText.
    const QString shown = label->fontMetrics().elidedText(full, Qt::ElideRight, std::max(room, 0));
    label->setText(shown);
    // A text that does not fit is readable in full as the panel's tooltip;
    // otherwise the bar's own tooltip shows.
    label->setToolTip(shown == full ? QString() : full);
}

int TStatusPanelBar::PanelWidth(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return 0;
    return widths_[size_t(panel)];
}

void TStatusPanelBar::SetPanelWidth(int panel, int width) {
    if (panel < 0 || panel >= PanelCount()) return;
    // A negative width is stored as 0.
    widths_[size_t(panel)] = std::max(width, 0);
    LayoutPanels();
}

QRect TStatusPanelBar::PanelRect(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return {};
    int left = 0;
    for (int i = 0; i < panel; ++i) left += widths_[size_t(i)];
    int width = widths_[size_t(panel)];
    // For widths {100, 50, 80} in a 300-pixel bar the last panel starts at 150 and is 150 wide; in
    // a 200-pixel bar it keeps its 80.
    if (panel == PanelCount() - 1) width = std::max(width, this->width() - left);
    return QRect(left, 0, width, height());
}

QSize TStatusPanelBar::sizeHint() const {
    int w = 0;
    for (int x : widths_) w += x;
    return QSize(w, fontMetrics().height() + 8);
}

QSize TStatusPanelBar::minimumSizeHint() const { return QSize(0, fontMetrics().height() + 8); }

void TStatusPanelBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPanels();
}

void TStatusPanelBar::LayoutPanels() {
    for (int i = 0; i < PanelCount(); ++i) {
        // Geometry comes first because ShowText measures the label's new contentsRect.
        panels_[size_t(i)]->setGeometry(PanelRect(i));
        ShowText(i);
    }
}
