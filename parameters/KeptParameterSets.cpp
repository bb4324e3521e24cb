#include "parameters/KeptParameterSets.h"
#include "text/HexText.h"

#include <algorithm>
#include <utility>
#include <optional>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes blanks and control characters at both ends.
std::string Trim(const std::string& s) {
    auto keep = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    const auto first = std::find_if(s.begin(), s.end(), keep);
    const auto last = std::find_if(s.rbegin(), s.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The name of a section header line, as the settings file reads it: the
// line starts (after blanks) with "[" and has a "]" further on.
std::optional<std::string> HeaderName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool IsParamListHeader(const std::string& line) {
    const std::optional<std::string> name = HeaderName(line);
    return name && name->size() == kParamListSection.size() &&
           std::equal(name->begin(), name->end(), kParamListSection.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

// A header that ends the section: at least one character between "[" and
// the first "]" ("[]" does not end it).
bool EndsSection(const std::string& line) {
    const std::string t = Trim(line);
    return !t.empty() && t[0] == '[' && t.find(']') != std::string::npos && t.find(']') > 1;
}

// Hexadecimal digits (after blanks) followed by a tab: a value line as sets
// are written, even when its value holds a ":".
bool StartsLikeValueLine(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t digits = i;
    while (i < line.size() && HexDigitValue(line[i]) >= 0) ++i;
    return i > digits && i < line.size() && line[i] == '\t';
}

// A value line: hexadecimal key, a tab or blank, the value. False when the
// line is not of that form or its key is above 0x70.
bool ReadValueLine(const std::string& line, TParamListArr& set) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    int key = 0, digits = 0;
    for (; i < line.size(); ++i) {
        const int d = HexDigitValue(line[i]);
        if (d >= 0) {
            if (key <= kParamListSize) key = key * 16 + d;  // stays above the limit once there
            ++digits;
            continue;
        }
        if (IsBlank(line[i]) && digits > 0) break;
        return false;  // any other character in the key
    }
    if (i >= line.size() || key >= kParamListSize) return false;
    std::string value;
    for (++i; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ';') {  // ends the value at once, even an empty one
            set.Arr[size_t(key)] = Trim(value);
            return true;
        }
        if (c >= ' ') value += line[i];  // control characters are skipped
    }
    value = Trim(value);
    if (!value.empty()) set.Arr[size_t(key)] = value;
    return true;
}

// The first character of the text a kept set cannot carry.
std::optional<char> RefusedCharacter(const std::string& text) {
    for (char c : text)
        if (c == ':' || c == ';' || c == '[' || c == ']' || static_cast<unsigned char>(c) < ' ' || c == 0x7F)
            return c;
    return std::nullopt;
}

std::string Shown(char c) {
    switch (c) {
        case '\t': return "a tab";
        case '\n':
        case '\r': return "a line break";
        default: break;
    }
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) {
        return "control character " + HexByteText(static_cast<unsigned char>(c));
    }
    return std::string("\"") + c + "\"";
}

}  // namespace

std::vector<std::string> SettingsTextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::vector<TParamListArr> LoadParamList(const std::vector<std::string>& lines,
                                         std::vector<std::string>* unreadBefore) {
    std::vector<TParamListArr> sets;
    if (unreadBefore) unreadBefore->clear();
    auto it = std::find_if(lines.begin(), lines.end(), IsParamListHeader);
    if (it == lines.end()) return sets;
    for (++it; it != lines.end(); ++it) {
        const std::string& line = *it;
        if (EndsSection(line)) break;
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon >= 1 && !StartsLikeValueLine(line)) {
            sets.push_back(TParamListArr{line.substr(0, colon), {}, {}});
            continue;
        }
        if (Trim(line).empty()) continue;  // a separator
        if (!sets.empty() && ReadValueLine(line, sets.back())) continue;
        // Kept as it is, but for carriage returns at its end: they belong to
        // the line's end, which the file gets anew when it is written.
        std::string unread = line;
        while (!unread.empty() && unread.back() == '\r') unread.pop_back();
        if (sets.empty()) {
            if (unreadBefore) unreadBefore->push_back(unread);
        } else {
            sets.back().Unread.push_back(unread);
        }
    }
    return sets;
}

std::vector<std::string> FormatParamList(const std::vector<TParamListArr>& sets,
                                         const std::vector<std::string>& unreadBefore) {
    std::vector<std::string> lines = {"", "[" + kParamListSection + "]"};
    lines.insert(lines.end(), unreadBefore.begin(), unreadBefore.end());
    for (size_t s = 0; s < sets.size(); ++s) {
        if (s) lines.emplace_back();
        lines.push_back(sets[s].Name + ":");
        for (int n = 0; n < kParamListSize; ++n)
            if (!sets[s].Arr[size_t(n)].empty()) lines.push_back(HexByteText(unsigned(n)) + "\t" + sets[s].Arr[size_t(n)]);
        lines.insert(lines.end(), sets[s].Unread.begin(), sets[s].Unread.end());
    }
    return lines;
}

int FindParamList(const std::vector<TParamListArr>& sets, const std::string& name) {
    for (size_t i = 0; i < sets.size(); ++i)
        if (sets[i].Name == name) return int(i);
    return -1;
}

std::array<std::string, kParamListSize> CollectParamList(const TParamFormState& form, int level) {
    std::array<std::string, kParamListSize> values{};
    for (const auto& def : ParamTable())
        if (def.KeptNumber > 0) values[def.KeptNumber] = ParamText(form, def, level);
    return values;
}

void ApplyParamList(const TParamListArr& set, int level, char decimalSeparator, TParamFormState& form) {
    for (const auto& def : ParamTable())
        if (def.KeptNumber > 0) SetParamText(form, def, set.Arr[def.KeptNumber], level);
    form.Cells[6] = OutputPeriodFromTexts(form.Cells[5], form.Cells[4], decimalSeparator);
}

TSaveTarget ResolveSaveTarget(const std::string& editText, const std::vector<int>& selected,
                              const std::vector<TParamListArr>& sets) {
    TSaveTarget t;
    std::string name = Trim(editText);
    name = name.substr(0, name.find(':'));
    // A name that is empty after trimming is treated like an empty edit: a
    // set stored under an empty name would not load back as a set of its own.
    if (!name.empty()) {
        t.Ok = true;
        t.Name = name;
        t.Index = FindParamList(sets, name);
        return t;
    }
    std::vector<int> valid;
    for (int i : selected)
        if (i >= 0 && size_t(i) < sets.size()) valid.push_back(i);
    if (valid.size() == 1) {
        t.Ok = true;
        t.Index = valid[0];
        t.Name = sets[size_t(t.Index)].Name;
    } else if (valid.size() > 1) {
        t.Message = kMsgSelectOnlyOne;
    } else {
        t.Message = sets.empty() ? kMsgNoNameEnter : kMsgNoNameSelectOrEnter;
    }
    return t;
}

std::string ParamListSaveProblem(const std::string& name,
                                 const std::array<std::string, kParamListSize>& values) {
    static const std::string rule =
        " A kept set cannot hold the characters \":\", \";\", \"[\", \"]\" or control characters (such as tabs and "
        "line breaks) in its name or its values.";
    if (const std::optional<char> c = RefusedCharacter(name))
        return "The set cannot be saved: its name contains " + Shown(*c) + "." + rule;
    for (int n = 0; n < kParamListSize; ++n) {
        const std::string value = Trim(values[size_t(n)]);
        if (const std::optional<char> c = RefusedCharacter(value))
            return "The set cannot be saved: the value of parameter " + HexByteText(unsigned(n)) + " (\"" + value +
                   "\") contains " + Shown(*c) + "." + rule;
    }
    return {};
}

int SaveParamList(std::vector<TParamListArr>& sets, const TSaveTarget& target,
                  const std::array<std::string, kParamListSize>& values) {
    if (!ParamListSaveProblem(target.Name, values).empty()) return -1;
    std::array<std::string, kParamListSize> kept;
    for (size_t n = 0; n < values.size(); ++n) kept[n] = Trim(values[n]);
    if (target.Index >= 0 && size_t(target.Index) < sets.size()) {
        sets[size_t(target.Index)].Arr = kept;
        return target.Index;
    }
    sets.push_back(TParamListArr{target.Name, kept, {}});
    return int(sets.size() - 1);
}
