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
    // Lines among the set's lines that could not be read, exactly as they
    // were; written back after the set's values so that a save never drops
    // them.
    std::vector<std::string> Unread{};
};

inline const std::string kParamListSection = "ParametersList";

// Messages of the kept-parameters window.
inline const std::string kMsgParamListRead = "Error reading parameter list from file \"Settings.ini\".";
inline const std::string kMsgParamListWrite = "Error writing to \"Settings.ini\" file.";
inline const std::string kMsgNoNameSelectOrEnter =
    "No sheet name assigned. Select from the list or enter a new name.";
inline const std::string kMsgNoNameEnter = "No sheet name assigned. Enter a new name.";
inline const std::string kMsgSelectOnlyOne = "Select only one name from the list.";

// The lines of a settings text as the kept-set reader takes them: split at
// line feeds, one carriage return before a line feed dropped.
std::vector<std::string> SettingsTextLines(const std::string& text);
// The kept sets of a settings file given as its lines: those after the
// "[ParametersList]" header, up to the next section header (a line that
// starts with "[" and has at least one character before its first "]").
// A line "name:" starts a set, unless it is a value line (hexadecimal digits
// and a tab, as sets are written); other lines are value lines. Lines that
// cannot be read are kept: in the set they belong to, or in unreadBefore when
// they come before the first set. A line that cannot be read never hides the
// lines after it.
std::vector<TParamListArr> LoadParamList(const std::vector<std::string>& lines,
                                         std::vector<std::string>* unreadBefore = nullptr);
// The lines that end the settings file: an empty line, "[ParametersList]",
// the unread lines that came before the first set, then the sets in order
// with an empty line between two sets.
std::vector<std::string> FormatParamList(const std::vector<TParamListArr>& sets,
                                         const std::vector<std::string>& unreadBefore = {});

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
// Why a set with this name and these values cannot be kept, or empty when it
// can. The line format cannot carry ":" (it marks a name line), ";" (it ends
// a value), "[" and "]" (they may read as a section header) or control
// characters (tabs, line breaks) in a name or a value; the message names the
// character found, where, and all of them. Blanks around a value are not
// kept and do not count.
std::string ParamListSaveProblem(const std::string& name,
                                 const std::array<std::string, kParamListSize>& values);
// Stores the values, trimmed of blanks, under the target: the replaced set's
// values are cleared first. Returns the index of the stored set, or -1 (and
// changes nothing) when ParamListSaveProblem refuses the set.
int SaveParamList(std::vector<TParamListArr>& sets, const TSaveTarget& target,
                  const std::array<std::string, kParamListSize>& values);
