#pragma once
// A balloon-shaped pop-up text with a pointer at a spot of another widget.
// The text may hold line breaks ("\n", "\r" or both); it hides on a click
// on it or when told to.

#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QPointer>
#include <QString>
#include <QWidget>

class TBalloonHint : public QWidget {
    Q_OBJECT
public:
    explicit TBalloonHint(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    // Shows the balloon with its pointer at the point (in anchor coordinates):
    // above the point when there is room on the screen, below it otherwise.
    void ShowAt(QWidget* anchor, const QPoint& point);
    void HideHint() { hide(); }
    // Where the pointer's tip is, in global coordinates (valid while shown).
    QPoint TipGlobal() const { return tip_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString DisplayText() const;
    QSize BodySize() const;
    QRectF BodyRect() const;
    QPainterPath Outline() const;

    QString text_;
    QPoint tip_;
    bool pointerDown_ = true;  // balloon above the point, pointer pointing down
};
