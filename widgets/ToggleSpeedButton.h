#pragma once
// A flat two-state button: pressed stays down until pressed again. The hint
// is shown as its tool tip.

#include <QString>
#include <QToolButton>

class TToggleSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TToggleSpeedButton(const QString& caption, const QString& hint,
                                QWidget* parent = nullptr);
    bool Down() const { return isChecked(); }
    // Changes the state; emits toggled only when it changes.
    void SetDown(bool down) { setChecked(down); }
};
