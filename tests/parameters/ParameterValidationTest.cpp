// The checks before a write: order, messages, focus and level gating.

#include <gtest/gtest.h>

#include "tests/support/SampleParameters.h"
#include "parameters/ParameterValidation.h"

namespace {

// One failing tab. change alters the sample, and check is the number of the first check that must
// fail. index is the grid row or the IP, MAC or port slot. sub is the octet index or MAC character
// position, and -1 where neither applies. A null message skips comparing the message text.
struct Case {
    const char* what;
    void (*change)(TParamFormState&);
    int check;
    TFocusKind focus;
    int index;
    int sub;
    const char* message;
};

// The cases run in check order, 1 to 24. A MAC position counts characters from 1 and skips
// nothing. The blank in "01-23-45-67-89-A " is character 17, and the 'G' is character 7. "0C-0D"
// ends after character 5, so the first missing hex digit is character 7. A mask with two bad
// octets focuses the first one, index 1.
const Case kFailures[] = {
    {"address 0", [](TParamFormState& f) { f.Cells[0] = "0"; }, 1, TFocusKind::GridRow, 0, -1,
     "The network address must be between 1 and 255!"},
    {"address 256", [](TParamFormState& f) { f.Cells[0] = "256"; }, 1, TFocusKind::GridRow, 0, -1, nullptr},
    {"address empty", [](TParamFormState& f) { f.Cells[0] = ""; }, 1, TFocusKind::GridRow, 0, -1, nullptr},
    {"address 1a", [](TParamFormState& f) { f.Cells[0] = "1a"; }, 1, TFocusKind::GridRow, 0, -1, nullptr},
    {"period 0.05", [](TParamFormState& f) { f.Cells[4] = "0.05"; }, 2, TFocusKind::GridRow, 4, -1,
     "The measurement period of the sensor must be between 0.1 and 6553.5!"},
    {"period 6553.6", [](TParamFormState& f) { f.Cells[4] = "6553.6"; }, 2, TFocusKind::GridRow, 4, -1, nullptr},
    {"period text", [](TParamFormState& f) { f.Cells[4] = "fast"; }, 2, TFocusKind::GridRow, 4, -1, nullptr},
    {"thinning 0", [](TParamFormState& f) { f.Cells[5] = "0"; }, 3, TFocusKind::GridRow, 5, -1,
     "\xD0\xA1oefficient of the data stream thinning must be between 1 and 255!"},
    {"absence 65536", [](TParamFormState& f) { f.Cells[7] = "65536"; }, 4, TFocusKind::GridRow, 7, -1,
     "Acceptable time of signal absense must be between 0 and 65535!"},
    {"lower AO", [](TParamFormState& f) { f.Cells[8] = "50001"; }, 5, TFocusKind::GridRow, 8, -1,
     "Lower limit of the analog output must be between 0 and 50000!"},
    {"upper AO", [](TParamFormState& f) { f.Cells[9] = "-1"; }, 6, TFocusKind::GridRow, 9, -1,
     "Upper limit of the analog output must be between 0 and 50000!"},
    {"swing 10", [](TParamFormState& f) { f.Cells[10] = "x"; }, 7, TFocusKind::GridRow, 10, -1,
     "First swing of the first discrete output must be between 0 and 50000!"},
    {"swing 11", [](TParamFormState& f) { f.Cells[11] = "x"; }, 8, TFocusKind::GridRow, 11, -1,
     "Second swing of the first discrete output must be between 0 and 50000!"},
    {"swing 12", [](TParamFormState& f) { f.Cells[12] = "x"; }, 9, TFocusKind::GridRow, 12, -1,
     "First swing of the second discrete output must be between 0 and 50000!"},
    {"swing 13", [](TParamFormState& f) { f.Cells[13] = "x"; }, 10, TFocusKind::GridRow, 13, -1,
     "Second swing of the second discrete output must be between 0 and 50000!"},
    {"averaging 256", [](TParamFormState& f) { f.Cells[15] = "256"; }, 11, TFocusKind::GridRow, 15, -1,
     "Number of averaging points must be between 1 and 255!"},
    {"median 4", [](TParamFormState& f) { f.Cells[16] = "4"; }, 12, TFocusKind::GridRow, 16, -1,
     "The number of points in the median filter must be between 1 and 49 and must be odd!"},
    {"median 51", [](TParamFormState& f) { f.Cells[16] = "51"; }, 12, TFocusKind::GridRow, 16, -1, nullptr},
    {"exposure 0", [](TParamFormState& f) { f.Cells[17] = "0"; }, 13, TFocusKind::GridRow, 17, -1,
     "Maximum exposure time must be between 1 and 65535!"},
    {"fixed AO", [](TParamFormState& f) { f.Cells[19] = "65536"; }, 14, TFocusKind::GridRow, 19, -1,
     "Fixed range of the analog output must be between 0 and 65535!"},
    {"fixed DO", [](TParamFormState& f) { f.Cells[20] = ""; }, 15, TFocusKind::GridRow, 20, -1,
     "Fixed range of the digital outputs must be between 0 and 65535!"},
    {"sensor IP", [](TParamFormState& f) { f.Ip[IpSensor][3] = 256; }, 16, TFocusKind::IpOctet, IpSensor, 3,
     "The IP address of the sensor is incorrect"},
    {"gateway octet empty", [](TParamFormState& f) { f.Ip[IpGateway][1] = -1; }, 17, TFocusKind::IpOctet,
     IpGateway, 1, "The gateway IP address is incorrect"},
    {"mask first bad octet", [](TParamFormState& f) { f.Ip[IpMask] = {255, -1, 300, 0}; }, 18,
     TFocusKind::IpOctet, IpMask, 1, "Subnetwork mask is incorrect"},
    {"destination IP", [](TParamFormState& f) { f.Ip[IpDestination][0] = -1; }, 19, TFocusKind::IpOctet,
     IpDestination, 0, "Destination IP address is incorrect"},
    {"MAC last blank", [](TParamFormState& f) { f.Mac[MacSensor] = "01-23-45-67-89-A "; }, 20,
     TFocusKind::MacCharacter, MacSensor, 17, "The MAC address of the sensor is incorrect"},
    {"MAC empty", [](TParamFormState& f) { f.Mac[MacSensor] = kEmptyMacText; }, 20, TFocusKind::MacCharacter,
     MacSensor, 1, nullptr},
    {"MAC letter G", [](TParamFormState& f) { f.Mac[MacDestination] = "0C-0D-G0-0F-A0-B1"; }, 21,
     TFocusKind::MacCharacter, MacDestination, 7, "Destination MAC address is incorrect"},
    {"MAC short text", [](TParamFormState& f) { f.Mac[MacDestination] = "0C-0D"; }, 21,
     TFocusKind::MacCharacter, MacDestination, 7, nullptr},
    {"destination port", [](TParamFormState& f) { f.Port[PortDestination] = "65536"; }, 22,
     TFocusKind::PortEdit, PortDestination, -1, "Destination port number must be between 0 and 65535!"},
    {"source port", [](TParamFormState& f) { f.Port[PortSource] = ""; }, 23, TFocusKind::PortEdit, PortSource,
     -1, "Source port number must be between 0 and 65535!"},
    {"auto-stream undetermined", [](TParamFormState& f) { f.AutoStream = TCheckState::Grayed; }, 24,
     TFocusKind::AutoStreamBox, -1, -1, "The \"UDP data auto-stream\" parameter is set indefinitely!"},
};

// Every case runs at level 6 with '.', so all 24 checks are reached.
TEST(ParameterValidation, EachCheckWithItsMessageAndFocus) {
    for (const Case& c : kFailures) {
        SCOPED_TRACE(c.what);
        TParamFormState form = SampleForm();
        c.change(form);
        const TValidationResult r = Correct_Enter_Param(form, 6, '.');
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Check, c.check);
        EXPECT_EQ(int(r.Focus), int(c.focus));
        EXPECT_EQ(r.Index, c.index);
        EXPECT_EQ(r.Sub, c.sub);
        if (c.message) {
            EXPECT_EQ(r.Message, c.message);
        }
    }
}

// SampleFormAtLevel(5) is the full sample. Lower levels use tabs whose missing values are emptied
// or fresh, which must pass with check 0.
TEST(ParameterValidation, ValidTabPassesAtEveryLevel) {
    for (int level = 0; level <= 6; ++level) {
        const TValidationResult r = Correct_Enter_Param(SampleFormAtLevel(level >= 5 ? 5 : level), level, '.');
        EXPECT_TRUE(r.Ok) << level << ": " << r.Message;
        EXPECT_EQ(r.Check, 0);
    }
}

// Both limits of each range are accepted. The period takes either separator whatever separator is
// passed. The median must be odd, from 1 to 49. An all-zero mask, lowercase MAC digits, ports 0
// and 65535 and an unchecked box all pass.
TEST(ParameterValidation, AcceptedBoundaries) {
    struct Accepted {
        int row;
        const char* text;
        char separator;
    };
    const Accepted cases[] = {
        {0, "1", '.'},     {0, "255", '.'},    {4, "0.1", '.'},   {4, "6553.5", '.'}, {4, "0,1", ','},
        {4, "0,5", '.'},   {4, "0.5", ','},    {5, "255", '.'},   {7, "0", '.'},      {7, "65535", '.'},
        {8, "50000", '.'}, {15, "1", '.'},     {16, "1", '.'},    {16, "3", '.'},     {16, "49", '.'},
        {17, "65535", '.'}, {17, "1", '.'},    {19, "0", '.'},    {20, "65535", '.'},
    };
    for (const Accepted& c : cases) {
        TParamFormState form = SampleForm();
        form.Cells[size_t(c.row)] = c.text;
        EXPECT_TRUE(Correct_Enter_Param(form, 6, c.separator).Ok) << "row " << c.row << " " << c.text;
    }
    TParamFormState form = SampleForm();
    form.Ip[IpMask] = {0, 0, 0, 0};
    form.Port[PortDestination] = "0";
    form.Port[PortSource] = "65535";
    form.Mac[MacSensor] = "ab-cd-ef-01-23-45";
    form.AutoStream = TCheckState::Unchecked;
    EXPECT_TRUE(Correct_Enter_Param(form, 6, '.').Ok);
}

// With checks 2, 12 and 24 failing, only 2 is reported. Breaking the address as well moves the
// result to 1.
TEST(ParameterValidation, FirstFailingCheckWins) {
    TParamFormState form = SampleForm();
    form.Cells[16] = "4";
    form.Cells[4] = "0";
    form.AutoStream = TCheckState::Grayed;
    EXPECT_EQ(Correct_Enter_Param(form, 6, '.').Check, 2);
    form.Cells[0] = "";
    EXPECT_EQ(Correct_Enter_Param(form, 6, '.').Check, 1);
}

// Level 1 passes despite junk in rows 17 to 20 and bad Ethernet values. Level 2 examines row 17 as
// check 13. Level 4 adds rows 19 and 20 as checks 14 and 15. Level 5 adds the Ethernet checks, and
// the first of them to fail is the gateway, check 17.
TEST(ParameterValidation, ValuesOutsideTheLevelAreNotExamined) {
    TParamFormState form = SampleForm();
    form.Cells[17] = form.Cells[18] = form.Cells[19] = form.Cells[20] = "junk";
    form.Ip[IpGateway] = {-1, -1, -1, -1};
    form.Mac[MacSensor] = kEmptyMacText;
    form.Port[PortSource] = "";
    form.AutoStream = TCheckState::Grayed;
    EXPECT_TRUE(Correct_Enter_Param(form, 1, '.').Ok);
    EXPECT_EQ(Correct_Enter_Param(form, 2, '.').Check, 13);
    form.Cells[17] = "65535";
    EXPECT_EQ(Correct_Enter_Param(form, 3, '.').Check, 0);  // row 18 is never checked
    EXPECT_EQ(Correct_Enter_Param(form, 4, '.').Check, 14);
    form.Cells[19] = form.Cells[20] = "7";
    EXPECT_TRUE(Correct_Enter_Param(form, 4, '.').Ok);
    EXPECT_EQ(Correct_Enter_Param(form, 5, '.').Check, 17);
}

// Every other value is valid, so check 24 failing shows that the box's state on a fresh tab is
// rejected at level 5.
TEST(ParameterValidation, FreshTabAtLevelFiveStopsAtTheAutoStreamBox) {
    // Ethernet values typed in, but the box never clicked since start-up.
    TParamFormState form = SampleForm();
    form.AutoStream = TParamFormState{}.AutoStream;
    const TValidationResult r = Correct_Enter_Param(form, 5, '.');
    EXPECT_EQ(r.Check, 24);
    EXPECT_EQ(int(r.Focus), int(TFocusKind::AutoStreamBox));
}

}  // namespace
