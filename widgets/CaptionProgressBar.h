#pragma once
// A progress bar that shows a caption text of its own instead of a percentage,
// on one line, in a smaller font when it would not fit otherwise.
// The position is kept between 0 and the maximum; a maximum of 0 or less
// shows an empty bar (never the busy animation).

#include <QProgressBar>
#include <QString>

class TCaptionProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TCaptionProgressBar(QWidget* parent = nullptr);

    void SetMax(int max);
    int Max() const { return max_; }
    void SetPosition(int position);
    int Position() const { return position_; }
    // Position + 1 (not past the maximum).
    void StepIt();
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    // Position 0 and no caption.
    void Reset();

    QString text() const override { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Apply();

    int max_ = 100;
    int position_ = 0;
    QString caption_;
};
