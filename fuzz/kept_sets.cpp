// The kept parameter lists of "Settings.ini" (section "[ParametersList]").
//
// Any file: what loads, written back and loaded again, is the same (names,
// values and the lines that could not be read, in their places). Then the
// input's first line is taken as a name typed into "Save" and its next lines
// as values: a save that is accepted loads back exactly as saved, next to
// every set that was there.

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "parameters/KeptParameterSets.h"

namespace {

bool Same(const std::vector<TParamListArr>& a, const std::vector<TParamListArr>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Arr != b[i].Arr || a[i].Unread != b[i].Unread) return false;
    return true;
}

// The text of the file after a save: the lines joined as the window writes them.
std::vector<std::string> Saved(const std::vector<TParamListArr>& sets, const std::vector<std::string>& before) {
    std::string text;
    for (const std::string& line : FormatParamList(sets, before)) text += line + "\n";
    return SettingsTextLines(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = SettingsTextLines(std::string(reinterpret_cast<const char*>(data), size));

    std::vector<std::string> before;
    std::vector<TParamListArr> sets = LoadParamList(lines, &before);
    const std::vector<std::string> once = Saved(sets, before);
    std::vector<std::string> beforeAgain;
    const std::vector<TParamListArr> again = LoadParamList(once, &beforeAgain);
    FUZZ_CHECK(Same(again, sets));
    FUZZ_CHECK(beforeAgain == before);
    FUZZ_CHECK(Saved(again, beforeAgain) == once);

    if (lines.empty()) return 0;
    std::array<std::string, kParamListSize> values{};
    for (size_t i = 1; i < lines.size() && i <= values.size(); ++i) values[i - 1] = lines[i];
    const TSaveTarget target = ResolveSaveTarget(lines[0], {}, sets);
    if (!target.Ok) return 0;
    const bool refused = !ParamListSaveProblem(target.Name, values).empty();
    const int index = SaveParamList(sets, target, values);
    FUZZ_CHECK(refused == (index < 0));
    if (refused) return 0;
    std::vector<std::string> beforeSaved;
    const std::vector<TParamListArr> loaded = LoadParamList(Saved(sets, before), &beforeSaved);
    FUZZ_CHECK(Same(loaded, sets));
    FUZZ_CHECK(beforeSaved == before);
    FUZZ_CHECK(loaded[size_t(index)].Name == target.Name);
    return 0;
}
