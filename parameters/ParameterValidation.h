#pragma once
// The checks made before parameters are written to a sensor: every value the
// write will use, in a fixed order, stopping at the first bad one with its
// message and the place where the input focus goes.

#include <string>

#include "parameters/ParameterTable.h"

// Where the focus goes for a failed check.
enum class TFocusKind {
    None,
    GridRow,        // the parameter grid, value cell of row Index
    IpOctet,        // IP edit Index (TIpEdit), octet Sub (0 = IP1 .. 3 = IP4)
    MacCharacter,   // MAC edit Index (TMacEdit); select the one character at
                    // position Sub of its text (1-based)
    PortEdit,       // port edit Index (TPortEdit)
    AutoStreamBox,  // the UDP auto-stream box
};

struct TValidationResult {
    bool Ok = true;
    int Check = 0;           // number of the failed check, 1..24; 0 when Ok
    std::string Message;     // shown in a modal error box
    TFocusKind Focus = TFocusKind::None;
    int Index = -1;
    int Sub = -1;
};

// Checks the tab's values for a firmware level; values that do not exist at
// the level are not examined. The period is converted with the given decimal
// separator first and the other one second.
TValidationResult Correct_Enter_Param(const TParamFormState& form, int level, char decimalSeparator);
