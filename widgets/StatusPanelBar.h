#pragma once
// A status bar of text panels with fixed pixel widths, left to right; the
// last panel reaches to the right edge. Other widgets may be laid over the
// panels (a progress bar, an indicator); PanelRect tells where each panel is.

#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

class TStatusPanelBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanelBar(const std::vector<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return int(panels_.size()); }
    void SetPanelText(int panel, const QString& text);
    // The whole text; a text wider than its panel is shown cut with "…" and
    // in full as the panel's tooltip.
    QString PanelText(int panel) const;
    bool PanelTextCut(int panel) const;
    // The width set for the panel (the last panel may be drawn wider).
    int PanelWidth(int panel) const;
    void SetPanelWidth(int panel, int width);
    // Where the panel is drawn, in this widget's coordinates.
    QRect PanelRect(int panel) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A panel's text changed (for the windows that clear texts later).
    void panelTextChanged(int panel, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPanels();
    void ShowText(int panel);

    std::vector<int> widths_;
    std::vector<QLabel*> panels_;
    std::vector<QString> texts_;
};
