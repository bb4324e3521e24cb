#pragma once
// Keyboard filters of the edits and the Delete rule of the MAC edit. Plain
// functions on characters and texts, so they are tested without widgets.

#include <string>

// A typed "." or "," becomes the decimal separator, which is returned ('.'
// when none is set). Other keys are left alone.
char DecimalSeparatorKey(char& key, char decimalSeparator);
// Keep decimal digits, Backspace (8) and 16; any other key becomes '\0'.
void KeepDecimalDigitKey(char& key);
// Keep hexadecimal digits (either case), Backspace (8) and 16; any other key
// becomes '\0'.
void KeepHexDigitKey(char& key);

// Delete key in a MAC edit: returns the new text (same length) and the
// caret as the handler leaves it; the caller then treats the key as a
// Right-arrow press, so the edit moves the caret on instead of deleting.
struct TMacDeleteResult {
    std::string text;
    int caret;
};
TMacDeleteResult MacEditDelete(const std::string& text, int caret);
