#pragma once
// Turns the values on the parameters tab into what a parameter write sends:
// the ASCII "W" commands (identifier and two-digit value, in order: address
// first, baud rate last) and, for Modbus, the flags register value and the
// register block written from register 0x0010.
//
// The tab is expected to have passed Correct_Enter_Param; a value that does
// not convert or does not fit its bytes raises TConversionError instead of
// being sent wrong.

#include <cstdint>
#include <string>
#include <vector>

#include "parameters/ParameterTable.h"

// What the writer does right after a command was handed to the port.
enum class TAfterSend {
    None,
    RetargetAddress,  // WriteTargetAddress := NewAddressHex (after the address command)
    ConfirmAddress,   // the address command was answered: AddressChangeConfirmed
    FollowBaudRate,   // the port follows to BaudRate (after the baud-rate command)
};

struct TAsciiWriteStep {
    uint8_t Id;          // parameter identifier
    std::string Value;   // two upper-case hexadecimal digits
    TAfterSend After;
};

struct TWritePlan {
    int NewAddress = 0;
    std::string NewAddressText;    // decimal: the address box's new entry
    std::string NewAddressHex;     // two hex digits: the sensor's new AdressStr
    std::vector<TAsciiWriteStep> Ascii;   // 25, 27, 30, 31, 35, 68, 68 commands for levels 0..6
    uint8_t ModbusFlags = 0;       // flags register 0x0000
    std::string ModbusFlagsData;   // its two bytes: 0x00, flags
    std::string ModbusBlockData;   // the block from 0x0010, two bytes per register, high byte first
    int BaudRate = 115200;         // rate of the baud-rate row: where the port follows
};

TWritePlan BuildWritePlan(const TParamFormState& form, int level, char decimalSeparator);

// The byte values a parameter is written with, in the order of its
// identifiers (TParamDef::Ids). Empty for the computed output period.
std::vector<uint8_t> EncodeParam(const TParamFormState& form, const TParamDef& def, int level,
                                 char decimalSeparator);
// Period text -> tenths of a millisecond (x 10, rounded to double,
// truncated towards zero).
uint16_t EncodePeriod(const std::string& text, char decimalSeparator);
// Flags register: 1 power-on "On", 2 analog output "enabled", 4 triggering by
// the external input (level 1 on), 8 auto-stream checked (level 6 on).
uint8_t ModbusFlagsValue(const TParamFormState& form, int level);
// The register block of the level (ModbusBlockRegisterCount registers);
// register 0x0011 is written as 0.
std::string ModbusBlockData(const TParamFormState& form, int level, char decimalSeparator);

// "01" when the cell reads "On" / "enabled", else "00".
std::string CellOnOff_to_01(const std::string& cell);
std::string Cell_EnabDisab_to_01(const std::string& cell);
