#pragma once
// The parameter-set level of a sensor, derived from its model text, what the
// parameters tab shows at each level, and the time-out of parameter reads
// and writes.

#include <string>

struct TFirmwareLevelResult {
    // False when the model names a KT7 whose major version cannot be read:
    // the level, the tab's controls and grid rows then stay as they are.
    bool LevelApplied = true;
    int Level = 0;                   // the new FirmwareLevel (the current one when not applied)
    bool ShortStreamRecords = false; // results arrive in the two-byte form (KT7 major version 2)
};

// The level of a model text (for example "KT7 12.3", "KT2 v2.01").
TFirmwareLevelResult FirmwareLevelOfModel(const std::string& model, int currentLevel);

// What the parameters tab shows at a level.
struct TLevelLayout {
    bool LatchingOn;    // the latching on/off box
    bool Triggering;    // the triggering group
    bool Priority;      // the priority group
    bool LatchingMode;  // the latching-mode group
    int GridRows;       // 17, 17, 18, 19, 21, 21, 21
    bool Ethernet;      // the Ethernet group, while the parameters tab is the active page
};
TLevelLayout LevelLayout(int level);
// Height of the parameter grid for a row count.
int GridHeight(int defaultRowHeight, int rowCount);

enum TParamOperation { ParamRead = 0, ParamWrite = 1 };
// Response time-out in ms of a parameter read (kind 0) or write (kind 1) of a
// sensor at a level, baud rate and polling delay of the serial driver.
int CalcTimeOf(int kind, int level, int baud, int pollDelayMs);
