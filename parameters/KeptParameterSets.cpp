#include "parameters/KeptParameterSets.h"
#include "text/HexText.h"

#include <algorithm>

namespace {

const std::string& SectionHeader() {
    static const std::string header = "[" + kParamListSection + "]";
    return header;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes blanks and control characters at both ends.
std::string Trim(const std::string& s) {
    auto keep = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    const auto first = std::find_if(s.begin(), s.end(), keep);
    const auto last = std::find_if(s.rbegin(), s.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

// A section header: "[" and "]" with at least one character between the
// first of each.
bool EndsSection(const std::string& line) {
    const size_t open = line.find('['), close = line.find(']');
    return open != std::string::npos && close != std::string::npos && close > open + 1;
}

// A value line: hexadecimal key, a tab or blank, the value. Lines that are
// not of that form, and keys above 0x70, are ignored.
void ReadValueLine(const std::string& line, TParamListArr& set) {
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
        return;  // any other character in the key
    }
    if (i >= line.size() || key >= kParamListSize) return;
    std::string value;
    for (++i; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ';') {  // ends the value at once, even an empty one
            set.Arr[size_t(key)] = Trim(value);
            return;
        }
        if (c >= ' ') value += line[i];  // control characters are skipped
    }
    value = Trim(value);
    if (!value.empty()) set.Arr[size_t(key)] = value;
}

}  // namespace

std::vector<TParamListArr> LoadParamList(const std::vector<std::string>& lines) {
    std::vector<TParamListArr> sets;
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(SectionHeader()) != std::string::npos; });
    if (it == lines.end()) return sets;
    for (++it; it != lines.end(); ++it) {
        const std::string& line = *it;
        if (EndsSection(line)) break;
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon >= 1) {
            sets.push_back(TParamListArr{line.substr(0, colon), {}});
        } else if (!sets.empty()) {
            ReadValueLine(line, sets.back());
        }
    }
    return sets;
}

std::vector<std::string> FormatParamList(const std::vector<TParamListArr>& sets) {
    std::vector<std::string> lines = {"", SectionHeader()};
    for (size_t s = 0; s < sets.size(); ++s) {
        if (s) lines.emplace_back();
        lines.push_back(sets[s].Name + ":");
        for (int n = 0; n < kParamListSize; ++n)
            if (!sets[s].Arr[size_t(n)].empty()) lines.push_back(HexByteText(unsigned(n)) + "\t" + sets[s].Arr[size_t(n)]);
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

int SaveParamList(std::vector<TParamListArr>& sets, const TSaveTarget& target,
                  const std::array<std::string, kParamListSize>& values) {
    if (target.Index >= 0 && size_t(target.Index) < sets.size()) {
        sets[size_t(target.Index)].Arr = values;
        return target.Index;
    }
    sets.push_back(TParamListArr{target.Name, values});
    return int(sets.size() - 1);
}
