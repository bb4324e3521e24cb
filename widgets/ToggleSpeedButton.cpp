/*
 * Sets up a checkable, auto-raised, text-only tool button that never takes the keyboard focus.
 */
#include "widgets/ToggleSpeedButton.h"

TToggleSpeedButton::TToggleSpeedButton(const QString& caption, const QString& hint,
                                       QWidget* parent)
    : QToolButton(parent) {
    setText(caption);
    setToolTip(hint);
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
}
