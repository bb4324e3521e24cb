/*
 * Maps a sensor's model text to a parameter-set level, maps that level to what the parameters tab
 * shows, and turns a level, baud rate and polling delay into a response time-out.
 * FirmwareLevelOfModel looks for "KT7" first and looks for "KT2" only when no "KT7" is found,
 * reading the version numbers through ParseVersion.
 */
#include "parameters/FirmwareLevel.h"

#include <cmath>

#include "parameters/ParameterTable.h"
#include "text/NumberText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole text as a decimal integer (leading blanks and a sign allowed);
// large values saturate.
bool ParseVersion(const std::string& text, long long& value) {
    // The fallback accepts only an optional sign and then digits to the end of the text, after any
    // leading blanks, so trailing blanks or letters still fail.
    if (!TryParseDecimal(text, value)) {
        // Saturate long digit runs rather than call them unreadable.
        size_t i = text.find_first_not_of(" \t");
        if (i == std::string::npos) return false;
        bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') ++i;
        if (i >= text.size()) return false;
        for (size_t j = i; j < text.size(); ++j)
            if (!IsDigit(text[j])) return false;
        // 2^40 is above every major version tested below, so an overlong major such as
        // "99999999999999999999" reaches the level 5 or 6 branch, and a negative one gives level
        // 1.
        value = negative ? -(1ll << 40) : (1ll << 40);
    }
    return true;
}

}  // namespace

TFirmwareLevelResult FirmwareLevelOfModel(const std::string& model, int currentLevel) {
    TFirmwareLevelResult r;
    r.Level = 0;

    const size_t kt7 = model.find("KT7");
    if (kt7 != std::string::npos) {
        // The three letters and the character after them are skipped.
        const std::string v = kt7 + 4 <= model.size() ? model.substr(kt7 + 4) : std::string();
        const size_t dot = v.find('.');
        // Without a point the level is 0 but still counts as applied, unlike an unreadable major.
        if (dot == std::string::npos) return r;
        long long major = 0;
        if (!ParseVersion(v.substr(0, dot), major)) {
            r.LevelApplied = false;
            r.Level = currentLevel;
            return r;
        }
        if (major <= 6) {
            r.Level = 1;
            r.ShortStreamRecords = major == 2;
        } else if (major == 7) {
            r.Level = 2;
        } else if (major == 8) {
            r.Level = 3;
        } else if (major < 12) {
            r.Level = 4;
        } else {
            // Minor version: the leading run of digits after the point.
            size_t end = dot + 1;
            while (end < v.size() && IsDigit(v[end])) ++end;
            long long minor = 0;
            const bool readable = end > dot + 1 && ParseVersion(v.substr(dot + 1, end - dot - 1), minor);
            // "KT7 12.3" gives major 12 and minor 3, so level 6; "KT7 12.0" or "KT7 12." gives
            // level 5.
            r.Level = readable && minor >= 1 ? 6 : 5;
        }
        return r;
    }

    const size_t kt2 = model.find("KT2");
    if (kt2 != std::string::npos) {
        const std::string v = kt2 + 4 <= model.size() ? model.substr(kt2 + 4) : std::string();
        const size_t letter = v.find('v'), dot = v.find('.');
        // For "KT2 v2.01", v is "v2.01" with the letter at 0 and the point at 2, so the version
        // text is "2" and the level becomes 3.
        if (letter == std::string::npos || dot == std::string::npos || dot < letter) return r;
        long long version = 0;
        // An unreadable version, like a version from 3 up, keeps level 0 with LevelApplied still
        // true.
        if (!ParseVersion(v.substr(letter + 1, dot - letter - 1), version)) return r;
        if (version <= 1) r.Level = 1;
        else if (version == 2) r.Level = 3;
    }
    return r;
}

TLevelLayout LevelLayout(int level) {
    level = ClampLevel(level);
    TLevelLayout l{};
    // LatchingOn and LatchingMode never hold together: the box is shown for levels 1 to 3 and the
    // group from level 4 up.
    l.LatchingOn = level >= 1 && level <= 3;
    l.Triggering = level >= 1;
    l.Priority = level >= 2;
    l.LatchingMode = level >= 4;
    l.GridRows = GridRowCount(level);
    l.Ethernet = level >= 5;
    return l;
}

// For a row height of 20 and 21 rows this gives 21 * 21 + 5 = 446.
int GridHeight(int defaultRowHeight, int rowCount) { return (defaultRowHeight + 1) * rowCount + 5; }

int CalcTimeOf(int kind, int level, int baud, int pollDelayMs) {
    // A sensor whose rate is not known yet is timed at the default rate.
    if (baud <= 0) baud = BaudRateOfCode(0);
    const double n = ReadRequestCount(level);
    // Ten bit periods in ms, about 0.0868 at 115200 baud.
    const double msPerChar = 10.0 / baud * 1000.0;
    const double k = kind == ParamWrite ? 18 : 16;
    const double t = n * (msPerChar * k + pollDelayMs) * 2;
    // With n = 1, 115200 baud and a delay of 30, a read gives (0.0868 * 16 + 30) * 2 ≈ 62.8,
    // rounded to 63; a write gives (0.0868 * 18 + 30) * 2 ≈ 63.1, so 63 + 200 = 263.
    return static_cast<int>(std::lround(t)) + (kind == ParamWrite ? 200 : 0);
}
