#include "widgets/KeyFilterEdit.h"

#include <QKeyEvent>

TKeyFilterEdit::TKeyFilterEdit(TKeyFilter filter, QWidget* parent)
    : QLineEdit(parent), filter_(std::move(filter)) {}

void TKeyFilterEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (filter_ && text.size() == 1 && text[0].isPrint()) {
        const char16_t u = text[0].unicode();
        char key = u < 128 ? char(u) : '\x7f';  // outside ASCII: no filter keeps it
        const char typed = key;
        filter_(key);
        if (key == '\0' || key == '\x7f') {
            event->accept();
            return;
        }
        if (key != typed) {
            // The filter put another character in place of the typed one.
            insert(QString(QChar(key)));
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
