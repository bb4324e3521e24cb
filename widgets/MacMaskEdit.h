#pragma once
// A MAC address edit with the fixed mask "AA-AA-AA-AA-AA-AA": always 17
// characters, a blank in every unfilled position, upper case. Typing
// overwrites the character at the caret and skips the dashes; only
// hexadecimal digits are accepted. Delete blanks the character at the caret
// (the text keeps its length) and moves the caret one place to the right.
// Backspace blanks the character before the caret.

#include <QLineEdit>
#include <QString>

class TMacMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMacMaskEdit(QWidget* parent = nullptr);

    // The empty mask text "  -  -  -  -  -  ".
    static QString EmptyText();
    // Puts a text through the mask position by position: a dash at every
    // third place, letters and digits upper-cased, anything else (or a
    // missing character) a blank.
    static QString MaskText(const QString& text);
    // Sets the masked text.
    void SetMaskedText(const QString& text);
    // Selects the one character at a 1-based position of the text.
    void SelectCharacter(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static bool IsDash(int pos) { return pos % 3 == 2; }
    // The first character position at or after pos that is not a dash (17 at the end).
    static int NextEditable(int pos);
    static int PreviousEditable(int pos);
    // Overwrites from the caret (or the selection start) with the hex digits of text.
    void Overwrite(const QString& text);
    void Replace(const QString& text, int caret);
};
