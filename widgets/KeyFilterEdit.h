#pragma once
// A one-line edit whose typed characters pass a keyboard filter first: the
// filter gets each character and either keeps it or turns it into '\0',
// which discards the key. Navigation and editing keys are not filtered.

#include <QLineEdit>

#include <functional>

class TKeyFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    using TKeyFilter = std::function<void(char&)>;
    explicit TKeyFilterEdit(TKeyFilter filter = {}, QWidget* parent = nullptr);
    void SetKeyFilter(TKeyFilter filter) { filter_ = std::move(filter); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKeyFilter filter_;
};
