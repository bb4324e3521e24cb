/*
 * Splits and joins the texts of the IP and MAC edits. Both IP functions use -1 for an empty or
 * non-numeric octet, so they agree on what an empty octet is. MAC texts are read by fixed
 * positions: two digits at the start of every three characters.
 */
#include "text/NetworkText.h"

#include <algorithm>

#include "text/NumberText.h"

bool IpTextToOctets(const std::string& text, std::array<int, 4>& out) {
    auto toInt = [](const std::string& part) {
        int v = 0;
        // Parts follow the shared integer rule, so "0x10" gives 16 and a leading blank is allowed,
        // while a trailing blank gives -1.
        return TryStrToInt(part, v) ? v : -1;
    };
    std::string rest = text;
    for (int entry = 3; entry >= 1; --entry) {
        size_t dot = rest.rfind('.');
        if (dot == std::string::npos) return false;
        out[static_cast<size_t>(entry)] = toInt(rest.substr(dot + 1));
        rest.erase(dot);
    }
    out[0] = toInt(rest);
    return true;
}

std::string IpOctetsText(const std::array<int, 4>& octets) {
    if (std::all_of(octets.begin(), octets.end(), [](int o) { return o == -1; })) return std::string();
    std::string text;
    for (size_t i = 0; i < octets.size(); ++i) {
        if (i) text += '.';
        if (octets[i] != -1) text += std::to_string(octets[i]);
    }
    return text;
}

std::string MacDigitsOfEditText(const std::string& editText) {
    std::string result;
    // Example: "01-2" takes "01" at position 0 and "2" at position 3, then stops, giving "012".
    for (size_t pos = 0; pos < 18; pos += 3) {
        if (pos >= editText.size()) break;
        result += editText.substr(pos, 2);
    }
    return result;
}

int MacEditPositionOfDigit(int digit) {
    if (digit < 1 || digit > 12) return digit;
    // Two characters per group, each group followed by a "-".
    return digit + (digit - 1) / 2;
}
