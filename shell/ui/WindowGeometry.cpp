/*
 * Ties one window to one settings section. Restore reads the stored geometry, fits it to the
 * screen size through RestoreGeometry, applies it and seeds the tracker. StartTracking starts the
 * tracker, now or after a delay. Save writes the tracker's kept normal-state geometry and the
 * current maximized flag. The event filter feeds each move and resize to the tracker, and
 * re-applies the kept geometry when a resize brings the window back from maximized.
 */
#include "shell/ui/WindowGeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

TWindowGeometry::TWindowGeometry(QWidget* window, TSettings& settings, const QString& section,
                                 QSize defaultSize, QSize screenSize)
    : QObject(window),
      window_(window),
      settings_(settings),
      section_(section.toStdString()),
      default_(defaultSize),
      screen_(screenSize) {
    window_->installEventFilter(this);
}

TWindowState TWindowGeometry::CurrentState() const {
    return window_->isMaximized() ? TWindowState::wsMaximized : TWindowState::wsNormal;
}

void TWindowGeometry::Restore() {
    QSize screen = screen_;
    // With no screen size given, the primary screen's full geometry is used, or 1024x768 when
    // there is no primary screen.
    if (screen.isEmpty()) {
        QScreen* s = QGuiApplication::primaryScreen();
        screen = s ? s->geometry().size() : QSize(1024, 768);
    }
    Tapp_size g = RestoreGeometry(settings_.ReadGeometry(section_), screen.width(),
                                  screen.height(), default_.width(), default_.height());
    // The tracker is seeded before resize and move, so the events these cause are measured against
    // the restored geometry.
    tracker_ = TGeometryTracker(g);
    window_->resize(g.Width, g.Height);
    window_->move(g.Left, g.Top);
    if (g.WS == TWindowState::wsMaximized)
        window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
}

void TWindowGeometry::StartTracking(int delayMs) {
    if (delayMs <= 0) {
        tracker_.Start();
        return;
    }
    // The timer's context is this object, so the start is dropped if the object is gone first.
    QTimer::singleShot(delayMs, this, [this] { tracker_.Start(); });
}

bool TWindowGeometry::Save() {
    // The tracker's kept size is written, not the window's current one, so a maximized window
    // keeps its normal-state size.
    return settings_.WriteGeometry(section_, tracker_.FormSize(), window_->isMaximized());
}

bool TWindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    if (event->type() == QEvent::Move) {
        QPoint p = window_->pos();
        tracker_.OnMove(CurrentState(), p.y(), p.x(), window_->height(), window_->width());
    } else if (event->type() == QEvent::Resize) {
        QPoint p = window_->pos();
        auto back = tracker_.OnResize(CurrentState(), p.y(), p.x(), window_->height(),
                                      window_->width());
        if (back) {
            // Coming back from maximized: put the window where it was kept,
            // after the window system has finished its own state change.
            Tapp_size g = *back;
            QTimer::singleShot(0, this, [this, g] {
                // The window may have been maximized again before this deferred call runs.
                if (window_->isMaximized()) return;
                window_->resize(g.Width, g.Height);
                window_->move(g.Left, g.Top);
            });
        }
    }
    // Always false, so the window still handles every event itself.
    return false;
}
