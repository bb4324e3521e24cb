#pragma once
// Keeps a window's geometry in the settings file: restores it at creation,
// follows the window's moves and resizes while it is normal, and writes
// "Maximized" and the kept normal-state geometry when asked (at the main
// window's close). Used by every resizable window with its own section.

#include <QObject>
#include <QSize>
#include <QString>

#include "shell/Settings.h"

class QWidget;

class TWindowGeometry : public QObject {
    Q_OBJECT
public:
    // screenSize: the screen to restore onto; empty = the primary screen.
    TWindowGeometry(QWidget* window, TSettings& settings, const QString& section,
                    QSize defaultSize, QSize screenSize = {});

    // Reads the section's keys, applies the restore rule and puts the window
    // there (maximized when it was). Call before the window is shown.
    void Restore();
    // Tracking starts this many ms later (the window settles first); 0: now.
    void StartTracking(int delayMs = 20);
    bool Tracking() const { return tracker_.Active(); }
    // Writes "Maximized" and "Width", "Height", "Top", "Left".
    bool Save();
    const Tapp_size& FormSize() const { return tracker_.FormSize(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindowState CurrentState() const;

    QWidget* window_;
    TSettings& settings_;
    std::string section_;
    QSize default_;
    QSize screen_;
    TGeometryTracker tracker_;
};
