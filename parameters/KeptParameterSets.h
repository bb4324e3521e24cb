#pragma once
// Kept parameter lists: named sets of the texts the parameters tab shows,
// stored as lines of the "[ParametersList]" section of the settings file.
// This unit parses and formats those lines, copies a set from and onto the
// tab's model, and resolves the name a "Save" stores under. Reading and
// rewriting the file itself is the settings file's business.

#include <array>
#include <string>
#include <vector>

#include "parameters/ParameterTable.h"

constexpr int kParamListSize = 113;   // parameter numbers 00..70 (hexadecimal)

// One kept set.
struct TParamListArr {
    std::string Name;                                 // never contains ":"
    std::array<std::string, kParamListSize> Arr{};    // value text by number; empty = not kept
};

inline const std::string kParamListSection = "ParametersList";

// Messages of the kept-parameters window.
inline const std::string kMsgParamListRead = "Error reading parameter list from file \"Settings.ini\".";
inline const std::string kMsgParamListWrite = "Error writing to \"Settings.ini\" file.";
inline const std::string kMsgNoNameSelectOrEnter =
    "No sheet name assigned. Select from the list or enter a new name.";
inline const std::string kMsgNoNameEnter = "No sheet name assigned. Enter a new name.";
inline const std::string kMsgSelectOnlyOne = "Select only one name from the list.";

// The kept sets of a settings file given as its lines: those after the first
// line containing "[ParametersList]", up to the next section header.
std::vector<TParamListArr> LoadParamList(const std::vector<std::string>& lines);
// The lines that end the settings file: an empty line, "[ParametersList]",
// then the sets in order with an empty line between two sets.
std::vector<std::string> FormatParamList(const std::vector<TParamListArr>& sets);

// Index of the first set with exactly this name, or -1.
int FindParamList(const std::vector<TParamListArr>& sets, const std::string& name);

// The tab's values as a kept set's value texts.
std::array<std::string, kParamListSize> CollectParamList(const TParamFormState& form, int level);
// Puts a kept set onto the tab and recomputes the data output period (row 6).
void ApplyParamList(const TParamListArr& set, int level, char decimalSeparator, TParamFormState& form);

// Where "Save" stores the tab's values.
struct TSaveTarget {
    bool Ok = false;
    std::string Message;   // when not Ok: the message to show
    std::string Name;      // the name saved under; also the new text of the name edit
    int Index = -1;        // the set replaced, -1 for a new set appended
};
// editText: the name edit's text; selected: indices of the names selected
// in the list.
TSaveTarget ResolveSaveTarget(const std::string& editText, const std::vector<int>& selected,
                              const std::vector<TParamListArr>& sets);
// Stores the values under the target: the replaced set's values are cleared
// first. Returns the index of the stored set.
int SaveParamList(std::vector<TParamListArr>& sets, const TSaveTarget& target,
                  const std::array<std::string, kParamListSize>& values);
