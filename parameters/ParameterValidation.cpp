/*
 * Runs the checks made before a write as one ordered pass: first the grid range checks 1 to 15,
 * each applied only from its firmware level on. From level 5 it goes on to the four IP edits
 * (checks 16 to 19), the two MAC edits (20, 21), the two ports (22, 23) and the auto-stream box
 * (24). The first failure returns its check number, message and focus target, built by Fail. When
 * every check passes, the function returns a default TValidationResult, which has Ok set.
 */
#include "parameters/ParameterValidation.h"

#include "text/NetworkText.h"
#include "text/NumberText.h"

namespace {

// One grid check: its number, the lowest level that applies it, the grid row it reads, inclusive
// bounds, and whether the value must be odd. Check 2 ignores Min and Max and uses PeriodInRange
// instead.
struct TRangeCheck {
    int Check;
    int Level;
    int Row;
    long long Min, Max;
    bool OddOnly;
    const char* Message;
};

const char* const kPeriodMessage = "The measurement period of the sensor must be between 0.1 and 6553.5!";

// Checks 1 to 15, in order. Check 2, the period, is a floating-point one.
const TRangeCheck kGridChecks[] = {
    {1, 0, 0, 1, 255, false, "The network address must be between 1 and 255!"},
    {2, 0, 4, 0, 0, false, kPeriodMessage},
    {3, 0, 5, 1, 255, false, "\xD0\xA1oefficient of the data stream thinning must be between 1 and 255!"},
    {4, 0, 7, 0, 65535, false, "Acceptable time of signal absense must be between 0 and 65535!"},
    {5, 0, 8, 0, 50000, false, "Lower limit of the analog output must be between 0 and 50000!"},
    {6, 0, 9, 0, 50000, false, "Upper limit of the analog output must be between 0 and 50000!"},
    {7, 0, 10, 0, 50000, false, "First swing of the first discrete output must be between 0 and 50000!"},
    {8, 0, 11, 0, 50000, false, "Second swing of the first discrete output must be between 0 and 50000!"},
    {9, 0, 12, 0, 50000, false, "First swing of the second discrete output must be between 0 and 50000!"},
    {10, 0, 13, 0, 50000, false, "Second swing of the second discrete output must be between 0 and 50000!"},
    {11, 0, 15, 1, 255, false, "Number of averaging points must be between 1 and 255!"},
    {12, 0, 16, 1, 49, true,
     "The number of points in the median filter must be between 1 and 49 and must be odd!"},
    {13, 2, 17, 1, 65535, false, "Maximum exposure time must be between 1 and 65535!"},
    {14, 4, 19, 0, 65535, false, "Fixed range of the analog output must be between 0 and 65535!"},
    {15, 4, 20, 0, 65535, false, "Fixed range of the digital outputs must be between 0 and 65535!"},
};

const char* const kIpMessages[4] = {"The IP address of the sensor is incorrect",
                                    "The gateway IP address is incorrect", "Subnetwork mask is incorrect",
                                    "Destination IP address is incorrect"};
const char* const kMacMessages[2] = {"The MAC address of the sensor is incorrect",
                                     "Destination MAC address is incorrect"};
const char* const kPortMessages[2] = {"Destination port number must be between 0 and 65535!",
                                      "Source port number must be between 0 and 65535!"};
const char* const kAutoStreamMessage = "The \"UDP data auto-stream\" parameter is set indefinitely!";

TValidationResult Fail(int check, const std::string& message, TFocusKind focus, int index, int sub = -1) {
    return {false, check, message, focus, index, sub};
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A text that TryParseDecimal rejects, such as an empty cell, fails. With oddOnly set, a median
// count of 4 fails while 5 passes.
bool InRange(const std::string& text, long long min, long long max, bool oddOnly) {
    long long v = 0;
    if (!TryParseDecimal(text, v)) return false;
    return v >= min && v <= max && (!oddOnly || v % 2 != 0);
}

bool PeriodInRange(const std::string& text, char decimalSeparator) {
    bool ok = false;
    // ok stays false when the text does not convert, and such a text fails the check.
    const long double typed = Str2Float(text, ok, decimalSeparator);
    if (!ok) return false;
    // Rounded to double; the lower bound is the extended-precision 0.1, so a
    // typed 0.1 (slightly above it in double precision) passes.
    const long double v = static_cast<double>(typed);
    return v >= 0.1L && v <= 6553.5L;
}

}  // namespace

TValidationResult Correct_Enter_Param(const TParamFormState& form, int level, char decimalSeparator) {
    level = ClampLevel(level);
    for (const TRangeCheck& c : kGridChecks) {
        // Checks above the clamped level are skipped. At level 3, checks 14 and 15 (rows 19 and
        // 20) are not examined; check 13 starts at level 2.
        if (level < c.Level) continue;
        const std::string& text = form.Cells[size_t(c.Row)];
        const bool ok = c.Check == 2 ? PeriodInRange(text, decimalSeparator)
                                     : InRange(text, c.Min, c.Max, c.OddOnly);
        if (!ok) return Fail(c.Check, c.Message, TFocusKind::GridRow, c.Row);
    }
    // Below level 5 the Ethernet controls are not examined at all.
    if (level < 5) return {};

    for (int e = 0; e < 4; ++e)
        for (int o = 0; o < 4; ++o) {
            const int octet = form.Ip[size_t(e)][size_t(o)];
            // An empty octet is -1 and fails here. An empty third octet of the gateway gives check
            // 17 with focus Index 1 and Sub 2.
            if (octet < 0 || octet > 255) return Fail(16 + e, kIpMessages[e], TFocusKind::IpOctet, e, o);
        }
    for (int e = 0; e < 2; ++e) {
        const std::string twelve = MacDigitsOfEditText(form.Mac[size_t(e)]);
        for (int p = 1; p <= 12; ++p) {
            const size_t i = size_t(p - 1);
            // A missing or non-hexadecimal digit at position p fails with check 20 + e. The focus
            // goes to the character of the edit text that holds digit p.
            if (i >= twelve.size() || !IsHexDigit(twelve[i]))
                return Fail(20 + e, kMacMessages[e], TFocusKind::MacCharacter, e, MacEditPositionOfDigit(p));
        }
    }
    // Port texts must parse as decimal 0 to 65535; an empty text fails with check 22 + e.
    for (int e = 0; e < 2; ++e)
        if (!InRange(form.Port[size_t(e)], 0, 65535, false))
            return Fail(22 + e, kPortMessages[e], TFocusKind::PortEdit, e);
    // Grayed is the box's starting, undetermined state, so the operator has to check or uncheck it
    // before a write.
    if (form.AutoStream == TCheckState::Grayed)
        return Fail(24, kAutoStreamMessage, TFocusKind::AutoStreamBox, -1);
    return {};
}
