// Kept parameter lists: the section's line format, copying a set from and
// onto the tab, and the name a save stores under.

#include <gtest/gtest.h>

#include "tests/support/SameForm.h"
#include "tests/support/SampleParameters.h"
#include "parameters/KeptParameterSets.h"
#include "parameters/ParameterValidation.h"
#include "parameters/ParameterWrite.h"

namespace {

TParamListArr Set(const std::string& name, std::initializer_list<std::pair<int, std::string>> values) {
    TParamListArr s{name, {}};
    for (const auto& [n, v] : values) s.Arr[size_t(n)] = v;
    return s;
}

// FormatParamList writes a blank line, the section header, then for each set a "Name:" line and
// one line per non-empty value. A value line is the two-digit uppercase hex number, a tab and the
// text, in ascending number order: set B lists 1F before 70 although 70 was given first. A blank
// line separates sets, with none after the last, and an empty list still yields the blank line and
// header.
TEST(ParamList, FormatsTheSection) {
    const std::vector<TParamListArr> sets = {Set("Line A", {{0x01, "5"}, {0x05, "115200 baud"}}),
                                             Set("B", {{0x70, "1"}, {0x1F, "3"}})};
    EXPECT_EQ(FormatParamList(sets),
              (std::vector<std::string>{"", "[ParametersList]", "Line A:", "01\t5", "05\t115200 baud", "",
                                        "B:", "1F\t3", "70\t1"}));
    EXPECT_EQ(FormatParamList({}), (std::vector<std::string>{"", "[ParametersList]"}));
}

// Traces LoadParamList over a mixed file. Reading starts only at the [ParametersList] header and
// stops at the next "[Other]" section, so "Late" is never loaded. The value line before any set is
// dropped. Lowercase hex keys and blank-separated pairs are accepted. Numbers above 70 and non-hex
// keys are skipped. A value is cut at ';' and trimmed, control characters are removed, and a key
// with no value stays empty. "[]" keeps the section open, and "x:y:z" starts a set named by the
// text before the first ':'.
TEST(ParamList, LoadsTheLineFormat) {
    const std::vector<std::string> lines = {
        "[MainForm]",
        "Left=10",
        "",
        "[ParametersList]",
        "01\torphan value before any set",
        "Line A:",
        "1f\t3",
        "  0c  16  ",
        "71\tnumber 113",
        "0G\tbad key",
        "05\t115200;old",
        "06\t",
        "08 12\x01\x02x",
        "09\t;gone",
        "0D\t7 ; 9",
        "[]",
        "x:y:z",
        "2a",
        "Line A:",
        "01\t9",
        "[Other]",
        "Late:",
        "01\t1",
    };
    const std::vector<TParamListArr> sets = LoadParamList(lines);
    // The three sets are "Line A", "x" and the second "Line A"; the orphan line and the section
    // after "[Other]" add none.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].Name, "Line A");
    EXPECT_EQ(sets[0].Arr[0x01], "");
    EXPECT_EQ(sets[0].Arr[0x1F], "3");
    EXPECT_EQ(sets[0].Arr[0x0C], "16");
    // "115200;old" keeps only the text before the ';'.
    EXPECT_EQ(sets[0].Arr[0x05], "115200");
    EXPECT_EQ(sets[0].Arr[0x06], "");
    EXPECT_EQ(sets[0].Arr[0x08], "12x");  // control characters skipped
    EXPECT_EQ(sets[0].Arr[0x09], "");
    // "7 ; 9" is cut at the ';' and the blank left before it is trimmed, giving "7".
    EXPECT_EQ(sets[0].Arr[0x0D], "7");
    EXPECT_EQ(sets[0].Arr[0x2A], "");
    EXPECT_EQ(sets[1].Name, "x");          // "[]" did not end the section
    EXPECT_EQ(sets[2].Name, "Line A");     // a repeated name is a set of its own
    EXPECT_EQ(sets[2].Arr[0x01], "9");
    // Every entry above 70 stays empty in every set, so the "71" line was not stored anywhere.
    for (const auto& s : sets)
        for (size_t n = 0x70 + 1; n < s.Arr.size(); ++n) EXPECT_TRUE(s.Arr[n].empty());
    // FindParamList returns the first exact, case-sensitive match, so the duplicate at index 2 is
    // never found and a different case gives -1.
    EXPECT_EQ(FindParamList(sets, "Line A"), 0);
    EXPECT_EQ(FindParamList(sets, "line a"), -1);
}

// Set-like lines outside the section load nothing, and empty input gives an empty list rather than
// an error.
TEST(ParamList, NoSectionNoSets) {
    EXPECT_TRUE(LoadParamList({"[MainForm]", "A:", "01\t1"}).empty());
    EXPECT_TRUE(LoadParamList({}).empty());
}

// Formatting then loading must give back each whole array and each name, including a name with
// blanks at both ends and values with '-' and "..".
TEST(ParamList, SaveAndLoadKeepTheValues) {
    std::vector<TParamListArr> sets = {Set(" spaced name ", {{0x01, "5"}, {0x6C, "502"}}),
                                       Set("Second", {{0x05, "9600 baud"}, {0x70, "0"}})};
    sets[1].Arr[0x15] = "2-";
    sets[1].Arr[0x5C] = "10..0.200";
    const std::vector<std::string> lines = FormatParamList(sets);
    const std::vector<TParamListArr> back = LoadParamList(lines);
    ASSERT_EQ(back.size(), sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(back[i].Name, sets[i].Name);
        EXPECT_EQ(back[i].Arr, sets[i].Arr);
    }
}

// CollectParamList maps the tab onto kept numbers at level 6. The grid rows go to their own
// numbers, but row 6, the computed output period "8641.5", has no entry. Choices become their list
// texts, for example Triggering 1 becomes "by an ext. synch. input". 15 joins both discrete
// outputs, 2 and 1, as "21". IP addresses are written dotted, and a checked auto-stream box
// becomes "1".
TEST(ParamList, CollectsTheTab) {
    const auto v = CollectParamList(SampleForm(), 6);
    const std::pair<int, const char*> expected[] = {
        {0x01, "10"}, {0x02, "On"}, {0x03, "enabled"}, {0x05, "19200 baud"}, {0x06, "1234.5"},
        {0x08, "7"}, {0x09, "513"}, {0x0B, "median filtering"}, {0x0C, "16"}, {0x0D, "5"},
        {0x0E, "derivative"}, {0x11, "40000"}, {0x13, "1234"}, {0x15, "21"}, {0x16, "258"},
        {0x18, "772"}, {0x1A, "1286"}, {0x1C, "1800"}, {0x1E, "by an ext. synch. input"}, {0x1F, "7"},
        {0x20, "300"}, {0x22, "sensitivity"}, {0x23, "1000"}, {0x25, "2000"}, {0x50, "192.168.1.10"},
        {0x54, "192.168.1.1"}, {0x58, "255.255.255.0"}, {0x5C, "10.0.0.200"}, {0x60, "01-23-45-67-89-AB"},
        {0x66, "0C-0D-0E-0F-A0-B1"}, {0x6C, "502"}, {0x6E, "4660"}, {0x70, "1"},
    };
    // Every number not listed must stay empty, so any extra collected entry fails the comparison.
    std::array<std::string, kParamListSize> all{};
    for (const auto& [n, text] : expected) all[size_t(n)] = text;
    EXPECT_EQ(v, all);

    // Unselected choices, an all-empty IP, the empty MAC text and a grayed box each collect as an
    // empty text. A cleared second output shows as '-' within 15.
    TParamFormState form = SampleForm();
    form.SecondDiscreteOutput = -1;
    form.Triggering = -1;
    form.Priority = -1;
    form.LatchingMode = -1;
    form.Ip[IpGateway] = {-1, -1, -1, -1};
    form.Mac[MacDestination] = kEmptyMacText;
    form.AutoStream = TCheckState::Grayed;
    const auto w = CollectParamList(form, 6);
    EXPECT_EQ(w[0x15], "2-");
    EXPECT_EQ(w[0x1E], "");
    EXPECT_EQ(w[0x22], "");
    EXPECT_EQ(w[0x1F], "");
    EXPECT_EQ(w[0x54], "");
    EXPECT_EQ(w[0x66], "");
    EXPECT_EQ(w[0x70], "");
    // Below level 4, 1F carries the latching box as "1" instead of the mode. At level 0 it carries
    // nothing, and at level 6 the unselected mode gives "".
    EXPECT_EQ(CollectParamList(form, 2)[0x1F], "1");  // the latching box below level 4
    EXPECT_EQ(CollectParamList(form, 0)[0x1F], "");
}

// At every level, collecting the sample and applying it to a fresh tab restores everything except
// latching. 1F holds the box only at levels 1 to 3 and the mode only from level 4, so the other
// latching field keeps the value of the fresh tab.
TEST(ParamList, ApplyingACollectedSetRestoresTheTab) {
    for (int level = 0; level <= 6; ++level) {
        SCOPED_TRACE(level);
        const TParamListArr kept{"S", CollectParamList(SampleForm(), level)};
        TParamFormState form;
        ApplyParamList(kept, level, '.', form);
        TParamFormState expected = SampleForm();
        if (level < 1 || level >= 4) expected.LatchingOn = false;  // only levels 1..3 keep the box
        if (level < 4) expected.LatchingMode = -1;                 // only levels 4.. keep the mode
        ExpectSameForm(form, expected);
    }
}

// Apply at level 6 with ',' as separator. "2,5" is the period and "3" the thinning, so row 6 is
// recomputed as 3 × 2.5 = "7,5". "1x" selects output 1 and clears the second. "timer" and "12"
// match no item and clear their choices. "1.2.3" empties all four octets while "1..3.4" empties
// only the second, an empty MAC gives kEmptyMacText, and "yes" checks the box.
TEST(ParamList, ApplyRules) {
    TParamFormState form = SampleForm();
    TParamListArr set{"S", {}};
    set.Arr[0x01] = "";               // grid rows take empty texts too
    set.Arr[0x06] = "2,5";
    set.Arr[0x08] = "3";
    set.Arr[0x15] = "1x";
    set.Arr[0x1E] = "timer";
    set.Arr[0x1F] = "12";
    set.Arr[0x22] = "measurement frequency";
    set.Arr[0x50] = "1.2.3";          // not four numbers: all fields empty
    set.Arr[0x54] = "1..3.4";
    set.Arr[0x60] = "";
    set.Arr[0x6C] = "80";
    set.Arr[0x70] = "yes";
    ApplyParamList(set, 6, ',', form);
    EXPECT_EQ(form.Cells[0], "");
    EXPECT_EQ(form.Cells[6], "7,5");  // recomputed: 3 x 2.5
    EXPECT_EQ(form.FirstDiscreteOutput, 1);
    EXPECT_EQ(form.SecondDiscreteOutput, -1);
    EXPECT_EQ(form.Triggering, -1);
    EXPECT_EQ(form.LatchingMode, -1);
    EXPECT_EQ(form.Priority, 0);
    EXPECT_EQ(form.Ip[IpSensor], (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(form.Ip[IpGateway], (std::array<int, 4>{1, -1, 3, 4}));
    EXPECT_EQ(form.Mac[MacSensor], kEmptyMacText);
    EXPECT_EQ(form.Port[PortDestination], "80");
    EXPECT_EQ(int(form.AutoStream), int(TCheckState::Checked));

    // Empty discrete value changes nothing; an empty 70 grays the box.
    set.Arr[0x15] = "";
    set.Arr[0x70] = "";
    set.Arr[0x06] = "fast";
    ApplyParamList(set, 6, '.', form);
    EXPECT_EQ(form.FirstDiscreteOutput, 1);
    EXPECT_EQ(int(form.AutoStream), int(TCheckState::Grayed));
    EXPECT_EQ(form.Cells[6], "");

    // Latching below level 4: only "0" and "1" change the box.
    form.LatchingOn = true;
    set.Arr[0x1F] = "5";
    ApplyParamList(set, 2, '.', form);
    EXPECT_TRUE(form.LatchingOn);
    set.Arr[0x1F] = "0";
    ApplyParamList(set, 2, '.', form);
    EXPECT_FALSE(form.LatchingOn);
    ApplyParamList(set, 4, '.', form);
    EXPECT_EQ(form.LatchingMode, 0);
}

// ResolveSaveTarget trims the typed name and cuts it at its first ':'. A typed name wins over any
// selection and gives the index of the first set with that name, or -1 for a new set. With nothing
// typed, a single selected name and its own index are used, so selecting 2 points at the duplicate
// "Line A". Two selections or none fail with a message, blanks count as nothing typed, and " : x"
// has an empty name before the ':'.
TEST(ParamList, SaveTarget) {
    const std::vector<TParamListArr> sets = {Set("Line A", {}), Set("B", {}), Set("Line A", {})};
    struct Case {
        const char* edit;
        std::vector<int> selected;
        bool ok;
        const char* name;
        int index;
        const std::string* message;
    };
    const Case cases[] = {
        {"  Line A: extra ", {}, true, "Line A", 0, nullptr},
        {"New", {1}, true, "New", -1, nullptr},
        {"B", {0, 1}, true, "B", 1, nullptr},
        {"", {1}, true, "B", 1, nullptr},
        {"", {2}, true, "Line A", 2, nullptr},
        {"", {0, 2}, false, "", -1, &kMsgSelectOnlyOne},
        {"", {}, false, "", -1, &kMsgNoNameSelectOrEnter},
        {"   ", {}, false, "", -1, &kMsgNoNameSelectOrEnter},
        {" : x", {1}, true, "B", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.edit + "'");
        const TSaveTarget t = ResolveSaveTarget(c.edit, c.selected, sets);
        EXPECT_EQ(t.Ok, c.ok);
        EXPECT_EQ(t.Name, c.name);
        EXPECT_EQ(t.Index, c.index);
        EXPECT_EQ(t.Message, c.message ? *c.message : std::string());
    }
    // With no sets at all, the message asks only for a new name, since there is no list to choose
    // from.
    const TSaveTarget none = ResolveSaveTarget("", {}, {});
    EXPECT_FALSE(none.Ok);
    EXPECT_EQ(none.Message, "No sheet name assigned. Enter a new name.");
    EXPECT_EQ(kMsgSelectOnlyOne, "Select only one name from the list.");
    EXPECT_EQ(kMsgNoNameSelectOrEnter, "No sheet name assigned. Select from the list or enter a new name.");
    EXPECT_EQ(kMsgParamListRead, "Error reading parameter list from file \"Settings.ini\".");
    EXPECT_EQ(kMsgParamListWrite, "Error writing to \"Settings.ini\" file.");
}

// Saving to an existing name replaces that set's whole array and returns its index. A new name
// appends a set and returns the index of the appended set.
TEST(ParamList, SaveReplacesOrAppends) {
    std::vector<TParamListArr> sets = {Set("A", {{0x01, "1"}, {0x05, "9600 baud"}})};
    std::array<std::string, kParamListSize> values{};
    values[0x01] = "2";
    EXPECT_EQ(SaveParamList(sets, ResolveSaveTarget("A", {}, sets), values), 0);
    EXPECT_EQ(sets[0].Arr[0x01], "2");
    EXPECT_EQ(sets[0].Arr[0x05], "");  // the old values are cleared
    EXPECT_EQ(SaveParamList(sets, ResolveSaveTarget("Z", {}, sets), values), 1);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].Name, "Z");
}

TEST(ParamList, GrayedAutoStreamAndEmptyIpSurviveTheFile) {
    TParamFormState form = SampleForm();
    form.AutoStream = TCheckState::Grayed;
    form.Ip[IpDestination] = {-1, -1, -1, -1};
    std::vector<TParamListArr> sets;
    SaveParamList(sets, ResolveSaveTarget("S", {}, sets), CollectParamList(form, 6));
    const std::vector<std::string> lines = FormatParamList(sets);
    for (const std::string& l : lines) {
        EXPECT_NE(l.rfind("70\t", 0), 0u) << l;
        EXPECT_NE(l.rfind("5C\t", 0), 0u) << l;
    }
    TParamFormState applied = SampleForm();
    ApplyParamList(LoadParamList(lines).at(0), 6, '.', applied);
    EXPECT_EQ(int(applied.AutoStream), int(TCheckState::Grayed));
    EXPECT_EQ(applied.Ip[IpDestination], (std::array<int, 4>{-1, -1, -1, -1}));
}

// Each case puts one character the line format cannot carry into the name or into value 06. The
// message must name where it occurs, as the name or as "parameter 06" with the value in quotes,
// and must always list the forbidden characters. A NUL inside the name is reported as control
// character 00.
TEST(ParamList, SaveRefusesWhatTheLineFormatCannotCarry) {
    struct Case {
        std::string name;
        const char* value06;
        const char* named;  // how the message names the character
    };
    const Case cases[] = {
        {"Line [C]", "12.5", "its name contains \"[\""},
        {"Line C]", "12.5", "its name contains \"]\""},
        {"a;b", "12.5", "its name contains \";\""},
        {"a\tb", "12.5", "its name contains a tab"},
        {"a\nb", "12.5", "its name contains a line break"},
        {"A", "12:30", "parameter 06 (\"12:30\") contains \":\""},
        {"A", "1;2", "parameter 06 (\"1;2\") contains \";\""},
        {"A", "[x]", "parameter 06 (\"[x]\") contains \"[\""},
        {"A", "x]", "parameter 06 (\"x]\") contains \"]\""},
        {"A", "1\r\n2", "contains a line break"},
        {"A", "1\x01" "2", "contains control character 01"},
        {std::string("A\0B", 3), "12.5", "its name contains control character 00"},
    };
    for (const Case& c : cases) {
        const std::string& name = c.name;
        SCOPED_TRACE(name + " / " + c.value06);
        std::array<std::string, kParamListSize> values{};
        values[0x01] = "5";
        values[0x06] = c.value06;
        const std::string problem = ParamListSaveProblem(name, values);
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        EXPECT_NE(problem.find("\":\", \";\", \"[\", \"]\" or control characters"), std::string::npos) << problem;
        std::vector<TParamListArr> sets = {Set("Old", {{0x01, "1"}})};
        // SaveParamList refuses with -1 both when appending and when replacing index 0, and leaves
        // the existing set untouched.
        EXPECT_EQ(SaveParamList(sets, TSaveTarget{true, "", name, -1}, values), -1);
        EXPECT_EQ(SaveParamList(sets, TSaveTarget{true, "", name, 0}, values), -1);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].Arr[0x01], "1");
    }

    // What the format carries is kept, blanks around a value aside, and
    // reads back the same.
    std::array<std::string, kParamListSize> values{};
    // The blanks around " 115200 baud " are dropped when saving. Punctuation such as '#', '=',
    // '(', '"' and '{' passes the check in both name and values.
    values[0x05] = " 115200 baud ";
    values[0x1E] = "by an ext. synch. input";
    values[0x60] = "01-23-45-67-89-AB";
    values[0x06] = "12,5 = t/s # (ms) <>!?";
    EXPECT_EQ(ParamListSaveProblem("Line #2 (a=b, \"x\") {y}", values), "");
    std::vector<TParamListArr> sets;
    ASSERT_EQ(SaveParamList(sets, TSaveTarget{true, "", "Line #2 (a=b, \"x\") {y}", -1}, values), 0);
    EXPECT_EQ(sets[0].Arr[0x05], "115200 baud");
    const std::vector<TParamListArr> back = LoadParamList(FormatParamList(sets));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Name, sets[0].Name);
    EXPECT_EQ(back[0].Arr, sets[0].Arr);
}

TEST(ParamList, ALineThatCannotBeReadHidesNothing) {
    // Written by hand or by an earlier version: a name with brackets, a value
    // with ":" and lines of no known form. Every set still loads, with its
    // own values.
    const std::vector<std::string> lines = {
        "[MainForm]", "COM-port=[ParametersList]", "Left=10", "",
        "[parameterslist]",
        "Line A:", "01\t1", "",
        "Line [C]:", "01\t2", "",
        "B:", "06\t12:30", "?? what", "08\t3", "",
        "C:", "01\t4", "[]", "05\t9600 baud",
        "  [Other]", "D:", "01\t5",
    };
    const std::vector<TParamListArr> sets = LoadParamList(lines);
    ASSERT_EQ(sets.size(), 4u);
    const std::pair<const char*, std::vector<std::pair<int, const char*>>> expected[] = {
        {"Line A", {{0x01, "1"}}},
        {"Line [C]", {{0x01, "2"}}},
        {"B", {{0x06, "12:30"}, {0x08, "3"}}},
        {"C", {{0x01, "4"}, {0x05, "9600 baud"}}},
    };
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].Name, expected[i].first);
        std::array<std::string, kParamListSize> arr{};
        for (const auto& [n, v] : expected[i].second) arr[size_t(n)] = v;
        EXPECT_EQ(sets[i].Arr, arr) << sets[i].Name;
    }
}

// The optional second argument collects the lines before the first set that could not be read,
// with the trailing carriage return removed. Each set's unread lines, such as bad keys, numbers
// above 70, bare keys and "[]", go into its Unread in file order. Blank lines are kept in neither
// place.
TEST(ParamList, ASaveKeepsTheLinesItCouldNotRead) {
    const std::vector<std::string> lines = {
        "[ParametersList]",
        "01\torphan value before any set", "; a note\r",
        "Line A:", "0G\tbad key", "01\t5", "71\tnumber 113", "",
        "B:", "2a", "[]", "05\t9600 baud",
    };
    std::vector<std::string> before;
    std::vector<TParamListArr> sets = LoadParamList(lines, &before);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(before, (std::vector<std::string>{"01\torphan value before any set", "; a note"}));
    EXPECT_EQ(sets[0].Unread, (std::vector<std::string>{"0G\tbad key", "71\tnumber 113"}));
    EXPECT_EQ(sets[1].Unread, (std::vector<std::string>{"2a", "[]"}));

    // Replacing a set and adding one keep every line that was not read.
    std::array<std::string, kParamListSize> values{};
    values[0x01] = "7";
    ASSERT_EQ(SaveParamList(sets, ResolveSaveTarget("B", {}, sets), values), 1);
    ASSERT_EQ(SaveParamList(sets, ResolveSaveTarget("New", {}, sets), values), 2);
    const std::vector<std::string> saved = FormatParamList(sets, before);
    EXPECT_EQ(saved, (std::vector<std::string>{"", "[ParametersList]", "01\torphan value before any set", "; a note",
                                               "Line A:", "01\t5", "0G\tbad key", "71\tnumber 113", "",
                                               "B:", "01\t7", "2a", "[]", "", "New:", "01\t7"}));
    std::vector<std::string> beforeAgain;
    const std::vector<TParamListArr> again = LoadParamList(saved, &beforeAgain);
    EXPECT_EQ(beforeAgain, before);
    ASSERT_EQ(again.size(), sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(again[i].Name, sets[i].Name);
        EXPECT_EQ(again[i].Arr, sets[i].Arr);
        EXPECT_EQ(again[i].Unread, sets[i].Unread);
    }
}

// A set collected from a level-1 tab has empty rows 17 to 20. Applied at level 6, those rows are
// emptied, so validation stops at a grid row whose cell is empty.
TEST(ParamList, ASetLackingParametersTheSensorHasIsNotWrittenAsItStands) {
    // Kept from a level-1 sensor, applied to a level-6 one: the values the
    // set lacks are emptied or unselected. An empty value stops the write at
    // its check; an unselected choice would be written as its first item.
    const TParamListArr kept{"L1", CollectParamList(SampleFormAtLevel(1), 1), {}};
    TParamFormState form = SampleForm();
    ApplyParamList(kept, 6, '.', form);
    const TValidationResult v = Correct_Enter_Param(form, 6, '.');
    EXPECT_FALSE(v.Ok);
    ASSERT_EQ(v.Focus, TFocusKind::GridRow);
    EXPECT_EQ(form.Cells[size_t(v.Index)], "");

    // A level-0 tab has no triggering choice, so the kept set lacks it and applying leaves
    // Triggering unselected. Encoding it still yields byte 0, which is the value of the first list
    // item.
    const TParamListArr noChoices{"L0", CollectParamList(SampleFormAtLevel(0), 0), {}};
    form = SampleForm();
    ApplyParamList(noChoices, 6, '.', form);
    EXPECT_EQ(form.Triggering, -1);
    EXPECT_EQ(EncodeParam(form, ParamDef(TParam::Triggering), 6, '.'), (std::vector<uint8_t>{0}));
}

}  // namespace
