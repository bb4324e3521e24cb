/*
 * Describes every parameter of the parameters tab in one table and moves values between the
 * device, the tab's model and text. BuildTable fills the table once; ParamDef indexes it by enum
 * value, and the grid-row, key and kept-number lookups scan it. Each entry gives a parameter's
 * place on the tab, the lowest firmware level that has it, its coding and the register identifiers
 * that hold it. FillParamForm reads a TDevice into a TParamFormState, and ParamText and
 * SetParamText turn each parameter's part of that state into a text and back, which is the form
 * kept parameter lists store.
 */
#include "parameters/ParameterTable.h"

#include <algorithm>
#include <cstdio>

#include "protocol/Device.h"
#include "text/NetworkText.h"
#include "text/NumberText.h"

namespace {

// Tables are function-local statics, so they are ready whenever they are first used.
const std::vector<std::string>& BaudTexts() {
    // Codes run from 1, so the text of baud code c sits at index c-1: code 1 is at index 0.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int code = 1; code <= kBaudCodeCount; ++code) t.push_back(BaudTextOfCode(code));
        return t;
    }();
    return texts;
}

// Row 5's title starts with the Cyrillic capital Es (U+0421), not a Latin C.
#define CYRILLIC_ES "\xD0\xA1"

// The index is the grid row; the grid lambda in BuildTable and GridRowTitle read titles by row
// number.
const std::array<std::string, kGridRowCount>& GridTitles() {
    static const std::array<std::string, kGridRowCount> titles = {
        "Network address",
        "Sensor status after power is supplied",
        "Analog output",
        "Baud rate",
        "Measurement period, t, ms",
        CYRILLIC_ES "oefficient of the data stream thinning, n",
        "Data output period, T=n*t, ms",
        "Acceptable time of signal absense, ms",
        "Lower limit of the analog output",
        "Upper limit of the analog output",
        "1-st swing of the 1-st discrete output:",
        "2-nd swing of the 1-st discrete output:",
        "1-st swing of the 2-nd discrete output:",
        "2-nd swing of the 2-nd discrete output:",
        "Data pre-filtering type",
        "Number of averaging points",
        "The number of points of the median filter",
        "Maximum exposure time, us",
        "Type of the preliminary result",
        "Fixed range of the analog output",
        "Fixed range of the digital outputs",
    };
    return titles;
}

// ParamDef reads entry p at index p, so parameters must be pushed in the order of the TParam
// enumerators; adding a parameter out of that order makes ParamDef return the wrong definition.
std::vector<TParamDef> BuildTable() {
    using P = TParam;
    using Pl = TParamPlace;
    using C = TCoding;
    const std::vector<std::string> none;
    // Grid parameters take their title from GridTitles by row; EditIndex is -1 because grid cells
    // are addressed by GridRow instead.
    auto grid = [&](P p, const char* key, int row, int level, C coding, std::vector<uint8_t> ids,
                    std::vector<std::string> items = {}, std::vector<std::string> shown = {}) {
        return TParamDef{p, key, Pl::Grid, row, -1, GridTitles()[size_t(row)], level, coding,
                         std::move(ids), std::move(items), std::move(shown), 0};
    };
    const std::vector<std::string> discreteItems = {"Disabled", "Enabled (initial value is 0)",
                                                    "Enabled (initial value is 1)"};
    const std::vector<std::string> latchingItems = {
        "disabled",
        "en., only with a record in the latch",
        "en., the analog output limits are recalc.",
        "en., the analog output limits are recalc., +ROM",
        "en., the 1-st disc. output limits are recalc.",
        "en., the 1-st disc. output limits are recalc., +ROM",
        "en., the 2-nd disc. output limits are recalc.",
        "en., the 2-nd disc. output limits are recalc., +ROM",
        "en., the lower limit of the 1st and upper limit of the 2nd DO are recalc.",
        "en., the lower limit of the 1st and upper limit of the 2nd DO are recalc., +ROM",
    };

    std::vector<TParamDef> t;
    t.push_back(grid(P::Address, "address", 0, 0, C::Decimal, {0x01}));
    t.push_back(grid(P::PowerOnState, "power-on-state", 1, 0, C::Choice, {0x02}, {"Off", "On"},
                     {"Off", "On"}));
    t.push_back(grid(P::AnalogOutput, "analog-output", 2, 0, C::Choice, {0x03},
                     {"disabled", "enabled"}, {"disabled", "enabled"}));
    t.push_back(grid(P::BaudRate, "baud-rate", 3, 0, C::Baud, {0x05}, BaudTexts()));
    t.push_back(grid(P::Period, "period", 4, 0, C::Period, {0x06, 0x07}));
    t.push_back(grid(P::Thinning, "thinning", 5, 0, C::Decimal, {0x08}));
    // The output period has no identifiers: FillParamForm computes it from the thinning
    // (dev.Constant) and the period, and its KeptNumber stays 0.
    t.push_back(grid(P::OutputPeriod, "output-period", 6, 0, C::OutputPeriod, {}));
    t.push_back(grid(P::SignalAbsence, "signal-absence", 7, 0, C::Decimal, {0x09, 0x0A}));
    t.push_back(grid(P::AnalogLowLimit, "analog-low", 8, 0, C::Decimal, {0x11, 0x12}));
    t.push_back(grid(P::AnalogHighLimit, "analog-high", 9, 0, C::Decimal, {0x13, 0x14}));
    t.push_back(grid(P::Swing1Output1, "swing1-output1", 10, 0, C::Decimal, {0x16, 0x17}));
    t.push_back(grid(P::Swing2Output1, "swing2-output1", 11, 0, C::Decimal, {0x18, 0x19}));
    t.push_back(grid(P::Swing1Output2, "swing1-output2", 12, 0, C::Decimal, {0x1A, 0x1B}));
    t.push_back(grid(P::Swing2Output2, "swing2-output2", 13, 0, C::Decimal, {0x1C, 0x1D}));
    t.push_back(grid(P::FilterType, "filter-type", 14, 0, C::Choice, {0x0B},
                     {"averaging", "median filtering"}, {"averaging over n values", "median filtering"}));
    t.push_back(grid(P::AveragingPoints, "averaging-points", 15, 0, C::Decimal, {0x0C},
                     {"1", "2", "4", "8", "16", "32"}));
    t.push_back(grid(P::MedianPoints, "median-points", 16, 0, C::Decimal, {0x0D}));
    t.push_back(grid(P::ExposureTime, "exposure-time", 17, 2, C::Decimal, {0x20, 0x21}));
    t.push_back(grid(P::PreliminaryResult, "preliminary-result", 18, 3, C::Choice, {0x0E},
                     {"in its pure form", "derivative"}, {"in its pure form", "derivative"}));
    t.push_back(grid(P::FixedRangeAnalog, "fixed-range-analog", 19, 4, C::Decimal, {0x23, 0x24}));
    t.push_back(grid(P::FixedRangeDigital, "fixed-range-digital", 20, 4, C::Decimal, {0x25, 0x26}));

    // The entries from here on have GridRow -1, so FillParamForm, ParamText and SetParamText
    // handle them through their Place and not through a grid cell.
    t.push_back({P::DiscreteOutputs, "discrete-outputs", Pl::DiscreteGroups, -1, -1,
                 " Digital outputs settings ", 0, C::Discrete, {0x15}, discreteItems, none, 0});
    t.push_back({P::Triggering, "triggering", Pl::TriggeringGroup, -1, -1, " Triggering ", 1, C::Choice,
                 {0x1E}, {"by timer", "by an ext. synch. input"}, none, 0});
    t.push_back({P::Latching, "latching", Pl::LatchingControl, -1, -1, " Latching ", 1, C::Latching, {0x1F},
                 latchingItems, none, 0});
    t.push_back({P::Priority, "priority", Pl::PriorityGroup, -1, -1, " Priority of ", 2, C::Choice, {0x22},
                 {"measurement frequency", "sensitivity"}, none, 0});

    // Each IP address spans four consecutive identifiers, one per octet: the sensor IP reads
    // 0x50..0x53.
    auto ip = [&](P p, const char* key, TIpEdit e, const char* label, uint8_t id) {
        return TParamDef{p, key, Pl::IpEdit, -1, e, label, 5, C::Ip,
                         {id, uint8_t(id + 1), uint8_t(id + 2), uint8_t(id + 3)}, none, none, 0};
    };
    t.push_back(ip(P::SensorIp, "sensor-ip", IpSensor, "Sensor IP address:", 0x50));
    t.push_back(ip(P::GatewayIp, "gateway-ip", IpGateway, "Gateway IP address:", 0x54));
    t.push_back(ip(P::SubnetMask, "subnet-mask", IpMask, "Subnetwork mask:", 0x58));
    t.push_back(ip(P::DestinationIp, "destination-ip", IpDestination, "Destination IP address:", 0x5C));
    // Each MAC address spans six consecutive identifiers, one per byte: the sensor MAC reads
    // 0x60..0x65, and the destination MAC starts right after it, at 0x66.
    auto mac = [&](P p, const char* key, TMacEdit e, const char* label, uint8_t id) {
        std::vector<uint8_t> ids;
        for (int i = 0; i < 6; ++i) ids.push_back(uint8_t(id + i));
        return TParamDef{p, key, Pl::MacEdit, -1, e, label, 5, C::Mac, ids, none, none, 0};
    };
    t.push_back(mac(P::SensorMac, "sensor-mac", MacSensor, "Sensor MAC address:", 0x60));
    t.push_back(mac(P::DestinationMac, "destination-mac", MacDestination, "Destination MAC address:", 0x66));
    // Ports: the high byte has the lower identifier.
    t.push_back({P::DestinationPort, "destination-port", Pl::PortEdit, -1, PortDestination,
                 "Destination port:", 5, C::Port, {0x6C, 0x6D}, none, none, 0});
    t.push_back({P::SourcePort, "source-port", Pl::PortEdit, -1, PortSource, "Source port:", 5, C::Port,
                 {0x6E, 0x6F}, none, none, 0});
    t.push_back({P::AutoStream, "auto-stream", Pl::AutoStreamBox, -1, -1, "UDP data auto-stream", 5,
                 C::AutoStream, {0x70}, none, none, 0});

    // A kept list stores a parameter under its first identifier.
    for (auto& d : t)
        if (!d.Ids.empty()) d.KeptNumber = d.Ids.front();
    return t;
}

// Returns a reference, so an unknown identifier yields a function-local static empty string rather
// than a temporary.
const std::string& TextField(const TDevice& dev, uint8_t id) {
    static const std::string empty;
    const TRegisterField* f = RegisterFieldOfId(id);
    return f ? FieldText(dev, *f) : empty;
}

// Value of a parameter held in a low/high byte pair (or a single field).
uint32_t PairValue(const TDevice& dev, const TParamDef& def) {
    // The first identifier holds the low byte and the second the high byte: 0x34 at 0x06 and 0x12
    // at 0x07 give 0x1234 = 4660. A one-identifier parameter is read directly.
    if (def.Ids.size() == 1) return IdentifierValue(dev, def.Ids[0]);
    return IdentifierValue(dev, def.Ids[1]) * 256u + IdentifierValue(dev, def.Ids[0]);
}

// "n.d" of a count of tenths.
std::string TenthsText(unsigned long long tenths, char decimalSeparator) {
    // A zero separator falls back to '.': 1234 tenths with '\0' give "123.4".
    const char sep = decimalSeparator == '\0' ? '.' : decimalSeparator;
    return std::to_string(tenths / 10) + sep + std::to_string(tenths % 10);
}

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : int(it - items.begin());
}

}  // namespace

// ---------------------------------------------------------------------------

const std::vector<TParamDef>& ParamTable() {
    static const std::vector<TParamDef> table = BuildTable();
    return table;
}

// No bounds check; relies on every TParam value having an entry at its own index.
const TParamDef& ParamDef(TParam p) { return ParamTable()[static_cast<size_t>(p)]; }

const TParamDef* ParamOfGridRow(int row) {
    for (const auto& d : ParamTable())
        if (d.Place == TParamPlace::Grid && d.GridRow == row) return &d;
    return nullptr;
}

const TParamDef* ParamOfKey(const std::string& key) {
    for (const auto& d : ParamTable())
        if (key == d.Key) return &d;
    return nullptr;
}

// Zero and negatives are refused, so a parameter without identifiers, whose KeptNumber is 0, is
// never found by number.
const TParamDef* ParamOfKeptNumber(int number) {
    if (number <= 0) return nullptr;
    for (const auto& d : ParamTable())
        if (d.KeptNumber == number) return &d;
    return nullptr;
}

int ClampLevel(int level) { return std::clamp(level, 0, kMaxFirmwareLevel); }

bool ParamExists(const TParamDef& def, int level) { return ClampLevel(level) >= def.MinLevel; }

const std::string& GridRowTitle(int row) {
    static const std::string empty;
    return row >= 0 && row < kGridRowCount ? GridTitles()[size_t(row)] : empty;
}

int GridRowCount(int level) {
    // Rows 0..16 exist from level 0 (17 rows), row 17 from level 2, row 18 from level 3, rows 19
    // and 20 from level 4; the counts follow the MinLevel values in BuildTable.
    static constexpr int counts[kMaxFirmwareLevel + 1] = {17, 17, 18, 19, 21, 21, 21};
    return counts[ClampLevel(level)];
}

TEditorKind GridEditorKind(int row, int level) {
    // Row 6, the output period, has no editor because it is computed from rows 4 and 5.
    if (row < 0 || row >= kGridRowCount || row == 6) return TEditorKind::None;
    switch (row) {
        case 1: case 2: case 3: case 14: case 18: return TEditorKind::List;
        // At level 0 the averaging points are chosen from the fixed list 1, 2, 4, ..., 32; from
        // level 1 on they are typed.
        case 15: return ClampLevel(level) == 0 ? TEditorKind::List : TEditorKind::Text;
        default: return TEditorKind::Text;
    }
}

std::vector<std::string> GridEditorList(int row, int level) {
    if (GridEditorKind(row, level) != TEditorKind::List) return {};
    const TParamDef* d = ParamOfGridRow(row);
    // Returns an empty list for rows without a list editor or whose parameter the level does not
    // have yet, such as row 18 below level 3.
    if (!d || !ParamExists(*d, level)) return {};
    return d->Items;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> AsciiReadOrder(int level) {
    std::vector<uint8_t> ids;
    // Keeps the register map's order; a negative ReadFromLevel marks a field that is never read.
    for (const auto& f : RegisterMap())
        if (f.ReadFromLevel >= 0 && ClampLevel(level) >= f.ReadFromLevel) ids.push_back(f.Id);
    return ids;
}

int ReadRequestCount(int level) { return static_cast<int>(AsciiReadOrder(level).size()); }

// Levels 4, 6 and above are allowed; level 5 is not.
bool ModbusParamsAllowed(int level) { return level == 4 || level >= 6; }

// ---------------------------------------------------------------------------

std::string PeriodText(uint32_t tenths, char decimalSeparator) {
    return TenthsText(tenths, decimalSeparator);
}

std::string OutputPeriodText(uint32_t thinning, uint32_t periodTenths, char decimalSeparator) {
    // The product is formed in 64 bits so that two large 32-bit factors cannot overflow.
    unsigned long long n = 1ull * thinning * periodTenths;
    // Eight significant digits (the count of tenths has the same digits).
    unsigned long long limit = 100000000ull, factor = 1;
    while (n / factor >= limit) factor *= 10;
    // Rounds half up to the kept digits: thinning 3 and 123456789 tenths give 370370367, factor
    // becomes 10, and n becomes 370370370, shown as "37037037.0". Small products are left as they
    // are: 4 and 25 give "10.0".
    if (factor > 1) n = (n + factor / 2) / factor * factor;
    return TenthsText(n, decimalSeparator);
}

std::string OutputPeriodFromTexts(const std::string& thinningText, const std::string& periodText,
                                  char decimalSeparator) {
    long long n = 0;
    bool ok = false;
    const long double t = Str2Float(periodText, ok, decimalSeparator);
    // An unreadable thinning or period yields an empty text instead of a number.
    if (!TryParseDecimal(thinningText, n) || !ok) return std::string();
    const long double product = static_cast<long double>(n) * t;
    // The first snprintf only measures the text; the second writes it, using the string's
    // terminator slot for its own null. "3" and "12.5" give 37.5, written as "37.5".
    std::string text(size_t(std::snprintf(nullptr, 0, "%.1Lf", product)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.1Lf", product);
    return WithDecimalSeparator(text, decimalSeparator);
}

// ---------------------------------------------------------------------------

void FillParamForm(TDevice& dev, int level, char decimalSeparator, TParamFormState& form) {
    // Clamped once here so that every level test below sees 0..kMaxFirmwareLevel.
    level = ClampLevel(level);
    for (const auto& def : ParamTable()) {
        if (!ParamExists(def, level)) continue;
        // Only grid parameters get a cell; the codings that dereference it (Decimal, Baud, Period,
        // OutputPeriod) are used only by grid entries in BuildTable.
        std::string* cell = def.GridRow >= 0 ? &form.Cells[size_t(def.GridRow)] : nullptr;
        switch (def.Coding) {
            case TCoding::Decimal:
                *cell = std::to_string(PairValue(dev, def));
                break;
            case TCoding::Choice: {
                const uint32_t v = IdentifierValue(dev, def.Ids[0]);
                if (cell) {
                    *cell = v < def.Shown.size() ? def.Shown[v] : std::string();
                } else {
                    // Triggering and priority: 1 selects item 1, anything else item 0.
                    (def.Param == TParam::Triggering ? form.Triggering : form.Priority) = v == 1 ? 1 : 0;
                }
                break;
            }
            case TCoding::Baud: {
                const int code = dev.Uart;
                // Reading the form also updates the device's port speed to match its baud code.
                dev.ComPortSpeed = BaudRateOfCode(code);
                *cell = BaudTextOfCode(code);
                break;
            }
            case TCoding::Period:
                *cell = PeriodText(PairValue(dev, def), decimalSeparator);
                break;
            case TCoding::OutputPeriod:
                *cell = OutputPeriodText(dev.Constant, PairValue(dev, ParamDef(TParam::Period)),
                                         decimalSeparator);
                break;
            case TCoding::Discrete: {
                // The high nibble is the first output and the low nibble the second: 0x21 gives 2
                // and 1, while 0x31 marks both -1 because 3 has no item.
                const unsigned v = dev.DiscreteOutputs, first = v >> 4, second = v & 0xF;
                const bool known = first <= 2 && second <= 2;
                form.FirstDiscreteOutput = known ? int(first) : -1;
                form.SecondDiscreteOutput = known ? int(second) : -1;
                break;
            }
            case TCoding::Latching:
                // From level 4 the latching mode is a list index 0..9, with larger values shown as
                // 0; levels 1 to 3 only have on (1) or off. Level 0 never gets here, since
                // latching needs level 1.
                if (level >= 4)
                    form.LatchingMode = dev.QuickFix <= 9 ? dev.QuickFix : 0;
                else
                    form.LatchingOn = dev.QuickFix == 1;
                break;
            case TCoding::Ip:
                for (size_t i = 0; i < 4; ++i)
                    form.Ip[size_t(def.EditIndex)][i] = int(IdentifierValue(dev, def.Ids[i]));
                break;
            case TCoding::Mac: {
                std::string text;
                for (size_t i = 0; i < def.Ids.size(); ++i) {
                    if (i) text += '-';
                    text += TextField(dev, def.Ids[i]);
                }
                form.Mac[size_t(def.EditIndex)] = text;
                break;
            }
            case TCoding::Port:
                form.Port[size_t(def.EditIndex)] =
                    std::to_string(IdentifierValue(dev, def.Ids[0]) * 256u + IdentifierValue(dev, def.Ids[1]));
                break;
            case TCoding::AutoStream:
                form.AutoStream = dev.AutoStream == 1 ? TCheckState::Checked : TCheckState::Unchecked;
                break;
        }
    }
}

// ---------------------------------------------------------------------------

std::string ParamText(const TParamFormState& form, const TParamDef& def, int level) {
    level = ClampLevel(level);
    // Any grid parameter, whatever its coding, is kept as the cell's text.
    if (def.GridRow >= 0) return form.Cells[size_t(def.GridRow)];
    switch (def.Place) {
        case TParamPlace::DiscreteGroups: {
            auto digit = [](int i) { return i >= 0 && i <= 2 ? char('0' + i) : '-'; };
            // Two characters, '-' for an output not known: 2 and -1 give "2-".
            return {digit(form.FirstDiscreteOutput), digit(form.SecondDiscreteOutput)};
        }
        case TParamPlace::TriggeringGroup:
        case TParamPlace::PriorityGroup: {
            const int i = def.Place == TParamPlace::TriggeringGroup ? form.Triggering : form.Priority;
            return i >= 0 && size_t(i) < def.Items.size() ? def.Items[size_t(i)] : std::string();
        }
        case TParamPlace::LatchingControl:
            // Level 0 has no latching control, so it is kept as empty; levels 1 to 3 keep "0" or
            // "1", and higher levels keep the mode number.
            if (level == 0) return std::string();
            if (level <= 3) return form.LatchingOn ? "1" : "0";
            return form.LatchingMode >= 0 ? std::to_string(form.LatchingMode) : std::string();
        case TParamPlace::IpEdit:
            return IpOctetsText(form.Ip[size_t(def.EditIndex)]);
        case TParamPlace::MacEdit: {
            const std::string& text = form.Mac[size_t(def.EditIndex)];
            // A MAC edit still showing its empty mask is kept as empty text; SetParamText maps
            // empty back to the mask.
            return text == kEmptyMacText ? std::string() : text;
        }
        case TParamPlace::PortEdit:
            return form.Port[size_t(def.EditIndex)];
        case TParamPlace::AutoStreamBox:
            // A grayed box is kept as empty text, which SetParamText turns back into Grayed.
            return form.AutoStream == TCheckState::Checked     ? "1"
                   : form.AutoStream == TCheckState::Unchecked ? "0"
                                                               : "";
        case TParamPlace::Grid:
            break;
    }
    return std::string();
}

void SetParamText(TParamFormState& form, const TParamDef& def, const std::string& text, int level) {
    level = ClampLevel(level);
    if (def.GridRow >= 0) {
        form.Cells[size_t(def.GridRow)] = text;
        return;
    }
    switch (def.Place) {
        case TParamPlace::DiscreteGroups: {
            // An empty text leaves both outputs unchanged; otherwise each missing or out-of-range
            // character gives -1, so "1" sets 1 and -1.
            if (text.empty()) return;
            auto item = [&](size_t i) {
                return i < text.size() && text[i] >= '0' && text[i] <= '2' ? text[i] - '0' : -1;
            };
            form.FirstDiscreteOutput = item(0);
            form.SecondDiscreteOutput = item(1);
            return;
        }
        case TParamPlace::TriggeringGroup:
            // A text that is not one of the items gives -1, which leaves neither radio item
            // selected.
            form.Triggering = IndexOf(def.Items, text);
            return;
        case TParamPlace::PriorityGroup:
            form.Priority = IndexOf(def.Items, text);
            return;
        case TParamPlace::LatchingControl: {
            if (level == 0) return;
            if (level <= 3) {
                // At levels 1 to 3 any text other than "0" or "1" leaves the check as it was.
                if (text == "0") form.LatchingOn = false;
                if (text == "1") form.LatchingOn = true;
                return;
            }
            long long i = -1;
            // From level 4, anything but a whole number 0..9 sets -1, which ParamText keeps as
            // empty.
            form.LatchingMode = TryParseDecimal(text, i) && i >= 0 && i <= 9 ? int(i) : -1;
            return;
        }
        case TParamPlace::IpEdit: {
            std::array<int, 4> octets{-1, -1, -1, -1};
            // A text that does not parse resets all four octets to -1 instead of leaving a partly
            // parsed address.
            if (!IpTextToOctets(text, octets)) octets = {-1, -1, -1, -1};
            form.Ip[size_t(def.EditIndex)] = octets;
            return;
        }
        case TParamPlace::MacEdit:
            // An empty text leaves the mask edit showing its empty mask.
            form.Mac[size_t(def.EditIndex)] = text.empty() ? kEmptyMacText : text;
            return;
        case TParamPlace::PortEdit:
            form.Port[size_t(def.EditIndex)] = text;
            return;
        case TParamPlace::AutoStreamBox:
            // Empty is grayed and "0" unchecked; any other text, not only "1", checks the box.
            form.AutoStream = text.empty()  ? TCheckState::Grayed
                              : text == "0" ? TCheckState::Unchecked
                                            : TCheckState::Checked;
            return;
        case TParamPlace::Grid:
            return;
    }
}
