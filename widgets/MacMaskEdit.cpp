/*
 * Keeps a 17-character MAC mask in the line edit by taking over every path that could change the
 * text: typing, pasting and input-method commits go through Overwrite, Delete and Backspace blank
 * one position, and cut, undo, word deletes, drops and the context menu are shut off. MaskText
 * rebuilds the mask before each change, and Replace sets the result, emitting textEdited itself
 * since setText does not.
 */
#include "widgets/MacMaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <string>

#include "widgets/KeyFilters.h"

namespace {
constexpr int kLength = 17;
}

TMacMaskEdit::TMacMaskEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(kLength);
    // Without the menu, its cut, paste and delete actions cannot bypass keyPressEvent.
    setContextMenuPolicy(Qt::NoContextMenu);
    setText(EmptyText());
    QFont f = font();
    f.setFamily(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::TypeWriter);
    setFont(f);
}

QString TMacMaskEdit::EmptyText() { return QStringLiteral("  -  -  -  -  -  "); }

QString TMacMaskEdit::MaskText(const QString& text) {
    QString out(kLength, QLatin1Char(' '));
    for (int i = 0; i < kLength; ++i) {
        if (IsDash(i)) {
            out[i] = QLatin1Char('-');
        } else if (i < text.size()) {
            const QChar c = text[i];
            // Non-ASCII and other characters stay blank; "aa-bb" gives "AA-BB-" followed by blanks
            // and dashes.
            if (c.unicode() < 128 && c.isLetterOrNumber()) out[i] = c.toUpper();
        }
    }
    return out;
}

void TMacMaskEdit::SetMaskedText(const QString& text) {
    setText(MaskText(text));
    setCursorPosition(0);
}

void TMacMaskEdit::SelectCharacter(int position) {
    // Position 1 selects the first character; anything outside 1..17 is ignored.
    if (position >= 1 && position <= kLength) setSelection(position - 1, 1);
}

int TMacMaskEdit::NextEditable(int pos) {
    while (pos < kLength && IsDash(pos)) ++pos;
    return pos < kLength ? pos : kLength;
}

int TMacMaskEdit::PreviousEditable(int pos) {
    while (pos >= 0 && IsDash(pos)) --pos;
    // Returns -1 when no editable position is at or before pos.
    return pos;
}

void TMacMaskEdit::Replace(const QString& text, int caret) {
    if (text != this->text()) {
        setText(text);
        emit textEdited(text);
    }
    setCursorPosition(std::min(std::max(caret, 0), kLength));
}

void TMacMaskEdit::Overwrite(const QString& typed) {
    QString t = MaskText(text());
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    for (QChar c : typed) {
        char key = c.unicode() < 128 ? char(c.unicode()) : '\0';
        KeepHexDigitKey(key);
        // Characters the hex filter discards, and backspaces, are skipped without using up a
        // position.
        if (key == '\0' || key == '\b') continue;
        pos = NextEditable(pos);
        if (pos >= kLength) break;
        t[pos] = QChar(key).toUpper();
        ++pos;
    }
    // Example: caret 1 and typed "ab" write positions 1 and 3, skipping the dash at 2, and leave
    // the caret at 4.
    Replace(t, NextEditable(pos));
}

void TMacMaskEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        // Blank the character under the caret (never a dash), then move on
        // as a Right-arrow press would.
        const int from = NextEditable(hasSelectedText() ? selectionStart() : cursorPosition());
        const TMacDeleteResult r = MacEditDelete(MaskText(text()).toStdString(), from);
        Replace(QString::fromStdString(r.text), r.caret);
        // Caret 1 blanks position 1, MacEditDelete moves to the dash at 2, and the caret ends at
        // NextEditable(3) = 3; caret 0 ends at 1.
        setCursorPosition(NextEditable(std::min(r.caret + 1, kLength)));
        return;
    }
    if (key == Qt::Key_Backspace) {
        // With a selection, selectionStart() + 1 makes the character at the selection start the
        // one blanked.
        const int from = hasSelectedText() ? selectionStart() + 1 : cursorPosition();
        // Caret 3 skips the dash at 2 and blanks position 1, leaving the caret there; at caret 0
        // nothing changes.
        const int pos = PreviousEditable(from - 1);
        if (pos >= 0) {
            QString t = MaskText(text());
            t[pos] = QLatin1Char(' ');
            Replace(t, pos);
        }
        return;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
        QLineEdit::keyPressEvent(event);
        if (!hasSelectedText()) {
            const int pos = cursorPosition();
            // A caret landing just before a dash is moved past it going right; going left it
            // stays.
            if (pos < kLength && IsDash(pos))
                setCursorPosition(key == Qt::Key_Right ? NextEditable(pos) : pos);
        }
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Overwrite(QApplication::clipboard()->text());
        return;
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
        event->matches(QKeySequence::Redo) || event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfLine)) {
        return;  // would change the text's length
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed[0].isPrint()) {
        Overwrite(typed);  // discards what is not a hexadecimal digit
        return;
    }
    QLineEdit::keyPressEvent(event);  // navigation, Tab, copy, select all
}

void TMacMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) Overwrite(event->commitString());
    // The event is accepted without the base handler, so no composing text enters the mask.
    event->accept();
}

void TMacMaskEdit::dropEvent(QDropEvent* event) { event->ignore(); }
