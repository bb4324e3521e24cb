#pragma once
// A text panel that reports clicks, mouse moves over it and the mouse leaving
// it. Its one-line text shrinks (and at last is elided) to fit the panel.

#include <QLabel>

class THoverPanel : public QLabel {
    Q_OBJECT
public:
    explicit THoverPanel(QWidget* parent = nullptr);

signals:
    void clicked();
    void mouseMoved();
    void mouseLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
