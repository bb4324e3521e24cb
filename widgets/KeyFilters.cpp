/*
 * Character filters change the key in place, '\0' meaning discard, and MacEditDelete works out a
 * MAC edit's Delete on a plain string.
 */
#include "widgets/KeyFilters.h"

#include "text/HexText.h"

char DecimalSeparatorKey(char& key, char decimalSeparator) {
    const char sep = decimalSeparator == '\0' ? '.' : decimalSeparator;
    // With ',' as separator a typed '.' becomes ',' too.
    if (key == '.' || key == ',') key = sep;
    return sep;
}

void KeepDecimalDigitKey(char& key) {
    if ((key >= '0' && key <= '9') || key == 8 || key == 16) return;
    key = '\0';
}

void KeepHexDigitKey(char& key) {
    if (HexDigitValue(key) >= 0 || key == 8 || key == 16) return;
    key = '\0';
}

TMacDeleteResult MacEditDelete(const std::string& text, int caret) {
    TMacDeleteResult r{text, caret};
    if (caret < 0 || static_cast<size_t>(caret) >= text.size()) return r;  // nothing under the caret
    const size_t p = static_cast<size_t>(caret);
    r.text[p] = ' ';
    // A blank before a dash leaves the caret on the dash: caret 1 gives caret 2.
    if (p > 0 && p + 1 < text.size() && text[p + 1] == '-') r.caret = caret + 1;
    return r;
}
