/*
 * Builds four digit-only line edits joined by dot labels and reads them as octets, -1 for an empty
 * one. The frame filters each field's key presses to move between octets, and textEdited jumps on
 * after a third digit; both use FocusOctet, which selects the next octet's text so typing replaces
 * it. All getters and setters go through OctetEdit, which returns nullptr outside 0..3.
 */
#include "widgets/IPAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

TIPAddressEdit::TIPAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    // The width of four zeros gives each field room for three digits with some to spare.
    const int digitWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            row->addWidget(dot);
        }
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("IP%1").arg(i + 1));
        e->setFrame(false);
        e->setAlignment(Qt::AlignCenter);
        e->setMinimumWidth(digitWidth);
        // Up to three digits with no range check, so "999" stays as typed; a "." in an empty octet
        // passes the filter below and is then rejected here.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), e));
        e->installEventFilter(this);
        // textChanged fires for typing and for setText alike, so SetIP and Clear also emit
        // changed.
        connect(e, &QLineEdit::textChanged, this, [this] { emit changed(); });
        // A third digit completes the octet: go on to the next one.
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // textEdited fires only for the operator's edits, so SetIP never moves the focus; "12"
            // plus a typed "3" leaves the cursor at 3 and moves on, while a digit typed before the
            // end does not; IP4 has no next octet.
            if (text.size() == 3 && i < 3 && octets_[size_t(i)]->cursorPosition() == 3) FocusOctet(i + 1);
        });
        octets_[size_t(i)] = e;
        row->addWidget(e, 1);
    }
    setFocusProxy(octets_[0]);
}

QLineEdit* TIPAddressEdit::OctetEdit(int i) const {
    return i >= 0 && i < 4 ? octets_[size_t(i)] : nullptr;
}

int TIPAddressEdit::IP(int i) const {
    const QLineEdit* e = OctetEdit(i);
    if (!e || e->text().isEmpty()) return -1;
    bool ok = false;
    const int v = e->text().toInt(&ok);
    return ok ? v : -1;
}

void TIPAddressEdit::SetIP(int i, int value) {
    if (QLineEdit* e = OctetEdit(i)) e->setText(value < 0 ? QString() : QString::number(value));
}

std::array<int, 4> TIPAddressEdit::Octets() const { return {IP(0), IP(1), IP(2), IP(3)}; }

void TIPAddressEdit::SetOctets(const std::array<int, 4>& octets) {
    for (int i = 0; i < 4; ++i) SetIP(i, octets[size_t(i)]);
}

void TIPAddressEdit::FocusOctet(int i) {
    if (QLineEdit* e = OctetEdit(i)) {
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
}

QString TIPAddressEdit::Text() const {
    const std::array<int, 4> o = Octets();
    // For example {10, -1, 0, 5} gives "10..0.5"; only all four empty gives "".
    if (o[0] < 0 && o[1] < 0 && o[2] < 0 && o[3] < 0) return QString();
    QStringList parts;
    for (int v : o) parts << (v < 0 ? QString() : QString::number(v));
    return parts.join(QLatin1Char('.'));
}

void TIPAddressEdit::Clear() { SetOctets({-1, -1, -1, -1}); }

int TIPAddressEdit::IndexOf(QObject* edit) const {
    for (int i = 0; i < 4; ++i)
        if (octets_[size_t(i)] == edit) return i;
    return -1;
}

bool TIPAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    // IndexOf is -1 for any object that is not an octet field, so those events go straight to
    // QFrame.
    const int i = IndexOf(watched);
    if (i >= 0 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QLineEdit* e = octets_[size_t(i)];
        const QString text = key->text();
        if ((text == QLatin1String(".") || text == QLatin1String(" ")) && !e->text().isEmpty()) {
            if (i < 3) FocusOctet(i + 1);
            // Returning true keeps the key from the field; in IP4 the separator is swallowed
            // without moving.
            return true;
        }
        // Backspace at the start of any octet, not only an empty one, jumps to the end of the
        // previous octet without deleting anything.
        if (key->key() == Qt::Key_Backspace && e->cursorPosition() == 0 && !e->hasSelectedText() && i > 0) {
            QLineEdit* prev = octets_[size_t(i - 1)];
            prev->setFocus(Qt::OtherFocusReason);
            prev->setCursorPosition(int(prev->text().size()));
            return true;
        }
        if (key->key() == Qt::Key_Right && e->cursorPosition() == e->text().size() && i < 3) {
            octets_[size_t(i + 1)]->setFocus(Qt::OtherFocusReason);
            octets_[size_t(i + 1)]->setCursorPosition(0);
            return true;
        }
        if (key->key() == Qt::Key_Left && e->cursorPosition() == 0 && i > 0) {
            QLineEdit* prev = octets_[size_t(i - 1)];
            prev->setFocus(Qt::OtherFocusReason);
            prev->setCursorPosition(int(prev->text().size()));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
