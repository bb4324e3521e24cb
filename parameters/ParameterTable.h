#pragma once
// The sensor's configuration values in one table: the identifiers that hold
// each value (their TDevice fields and Modbus registers are in the register
// map), the place on the parameters tab that shows them (grid row or
// control), their texts, editors and firmware levels, and the rules that
// turn a TDevice's fields into what the tab shows.
//
// The tab itself is modelled by TParamFormState: the texts and control states
// a front end shows and lets the operator edit. Reading, display, validation,
// writing and kept lists all work on that model, so a GUI and a command-line
// tool share every rule.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/RegisterMap.h"
#include "text/BaudRates.h"

class TDevice;

// ---------------------------------------------------------------------------
// The tab's model
// ---------------------------------------------------------------------------

constexpr int kGridRowCount = 21;   // rows 0..20 of the parameter grid (not all shown at every level)
constexpr int kMaxFirmwareLevel = 6;

// The text of an empty MAC mask edit (mask ">AA-AA-AA-AA-AA-AA;1; ").
inline const std::string kEmptyMacText = "  -  -  -  -  -  ";

enum class TCheckState { Unchecked, Checked, Grayed };

// Captions of the tab's controls that are not a single parameter's title.
inline const std::string kCaptionGroupBox2 = " Digital outputs settings ";
inline const std::string kCaptionRadioGroup1 = " First discrete output ";
inline const std::string kCaptionRadioGroup2 = " Second discrete output ";
inline const std::string kCaptionCheckBox1 = "Turn on latching mode";
inline const std::string kCaptionGroupBox4 = " Ethernet settings ";

// Which IP edit (sensor, gateway, subnet mask, destination).
enum TIpEdit { IpSensor = 0, IpGateway = 1, IpMask = 2, IpDestination = 3 };
// Which MAC edit (sensor, destination).
enum TMacEdit { MacSensor = 0, MacDestination = 1 };
// Which port edit (destination, source).
enum TPortEdit { PortDestination = 0, PortSource = 1 };

// What the parameters tab holds. Radio groups hold the selected item index,
// -1 for no selection; IP octets are -1 when empty.
struct TParamFormState {
    std::array<std::string, kGridRowCount> Cells{};  // the grid's value column
    int FirstDiscreteOutput = -1;
    int SecondDiscreteOutput = -1;
    int Triggering = -1;
    bool LatchingOn = false;  // levels 1 to 3
    int LatchingMode = -1;    // level 4 and above
    int Priority = -1;
    std::array<std::array<int, 4>, 4> Ip{{{-1, -1, -1, -1},
                                          {-1, -1, -1, -1},
                                          {-1, -1, -1, -1},
                                          {-1, -1, -1, -1}}};  // [TIpEdit][IP1..IP4]
    std::array<std::string, 2> Mac{kEmptyMacText, kEmptyMacText};  // [TMacEdit]
    std::array<std::string, 2> Port{};                              // [TPortEdit]
    TCheckState AutoStream = TCheckState::Grayed;  // the box starts undetermined

    friend bool operator==(const TParamFormState&, const TParamFormState&) = default;
};

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

enum class TParam : uint8_t {
    Address, PowerOnState, AnalogOutput, BaudRate, Period, Thinning, OutputPeriod,
    SignalAbsence, AnalogLowLimit, AnalogHighLimit, Swing1Output1, Swing2Output1,
    Swing1Output2, Swing2Output2, FilterType, AveragingPoints, MedianPoints, ExposureTime,
    PreliminaryResult, FixedRangeAnalog, FixedRangeDigital,
    DiscreteOutputs, Triggering, Latching, Priority,
    SensorIp, GatewayIp, SubnetMask, DestinationIp, SensorMac, DestinationMac,
    DestinationPort, SourcePort, AutoStream,
};
constexpr int kParamCount = 34;

// Where the tab shows a parameter.
enum class TParamPlace {
    Grid,            // a row of the parameter grid
    DiscreteGroups,  // the first and second discrete-output groups
    TriggeringGroup, // the triggering group
    LatchingControl, // the latching box below level 4, the latching-mode group from level 4
    PriorityGroup,   // the priority group
    IpEdit, MacEdit, PortEdit,
    AutoStreamBox,   // the UDP auto-stream box
};

// How values are turned into texts and back.
enum class TCoding {
    Decimal,       // decimal number: one field, or a low/high byte pair
    Choice,        // value i <-> text i of Shown (written: 1 for Shown[1], else 0)
    Baud,          // baud-rate code <-> "<rate> baud"
    Period,        // tenths of a millisecond <-> "t.t"
    OutputPeriod,  // computed, read-only
    Discrete,      // first * 16 + second
    Latching,
    Ip, Mac, Port,
    AutoStream,
};

enum class TEditorKind { None, Text, List };

struct TParamDef {
    TParam Param;
    const char* Key;            // short stable name for scripts ("address", "period", ...)
    TParamPlace Place;
    int GridRow;                // grid row, -1 outside the grid
    int EditIndex;              // TIpEdit / TMacEdit / TPortEdit, -1 otherwise
    std::string Title;          // grid row title, or the control's caption or label
    int MinLevel;               // exists from this FirmwareLevel on
    TCoding Coding;
    std::vector<uint8_t> Ids;   // register-map identifiers, in the order their bytes are written
    std::vector<std::string> Items;  // drop-down list or radio-group items
    std::vector<std::string> Shown;  // shown text per value (Choice rows)
    uint8_t KeptNumber;         // number in kept parameter lists, 0 none
};

// Every parameter, in the order of TParam.
const std::vector<TParamDef>& ParamTable();
const TParamDef& ParamDef(TParam p);
// Look-ups; nullptr when there is none.
const TParamDef* ParamOfGridRow(int row);
const TParamDef* ParamOfKey(const std::string& key);
const TParamDef* ParamOfKeptNumber(int number);

// FirmwareLevel clamped to 0..6 (values above 6 behave like 6).
int ClampLevel(int level);
bool ParamExists(const TParamDef& def, int level);

// --- Grid ---
const std::string& GridRowTitle(int row);    // rows 0..20
int GridRowCount(int level);                 // 17, 17, 18, 19, 21, 21, 21
// Editor of a grid row at a level (only column 1 of rows 0..20 is editable;
// row 6 has none) and the texts of its drop-down list.
TEditorKind GridEditorKind(int row, int level);
std::vector<std::string> GridEditorList(int row, int level);

// --- Identifiers ---
// The read requests ("R" + id) in the order they are sent at a level.
std::vector<uint8_t> AsciiReadOrder(int level);
int ReadRequestCount(int level);     // 26, 28, 31, 32, 36, 69, 69

// --- Modbus ---
// The parameter block travels over Modbus only at levels 4 and 6 and above;
// elsewhere the protocol selector is forced to ASCII outside the search tab.
bool ModbusParamsAllowed(int level);

// --- Value texts ---
// A period in tenths of a millisecond as "t.t" with the given separator.
std::string PeriodText(uint32_t tenths, char decimalSeparator);
// Data output period shown from the device: thinning x period, eight
// significant digits, one decimal.
std::string OutputPeriodText(uint32_t thinning, uint32_t periodTenths, char decimalSeparator);
// Data output period recomputed from the texts of rows 5 and 4: empty when
// either does not convert.
std::string OutputPeriodFromTexts(const std::string& thinningText, const std::string& periodText,
                                  char decimalSeparator);

// ---------------------------------------------------------------------------
// Display: TDevice fields -> tab
// ---------------------------------------------------------------------------

// Fills the tab from the device's fields for a firmware level, as the display
// after a read does: parameters that do not exist at the level leave their
// cells and controls untouched. Also sets dev.ComPortSpeed from Uart (codes
// outside 1..8 give 115200).
void FillParamForm(TDevice& dev, int level, char decimalSeparator, TParamFormState& form);

// ---------------------------------------------------------------------------
// Texts of a single parameter (kept lists and scripts)
// ---------------------------------------------------------------------------

// The text the tab shows for a parameter: the grid cell, the item text of a
// radio group, "0"/"1" for check boxes, "" for no selection or a grayed box.
// Discrete outputs give two characters "0", "1", "2" or "-"; latching gives
// "0"/"1" below level 4, the item index from level 4, "" at level 0.
std::string ParamText(const TParamFormState& form, const TParamDef& def, int level);
// Puts such a text back onto the tab.
void SetParamText(TParamFormState& form, const TParamDef& def, const std::string& text, int level);
