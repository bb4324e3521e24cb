#pragma once
// Where every sensor parameter lives: its ASCII identifier, the TDevice field
// that holds it, and its place in the Modbus registers (a whole register of
// the parameter block, one byte of it, or a bit of the flags register). The
// answer decoders and the parameter writer both walk this one map.

#include <cstdint>
#include <string>
#include <vector>

class TDevice;

constexpr int kModbusFlagsRegister = 0x0000;
constexpr int kModbusBlockStart = 0x0010;

// Where a field sits in the Modbus registers.
enum class TRegisterPart : uint8_t {
    None,      // not carried over Modbus
    Word,      // the whole register (written as its low byte)
    HighByte,  // first byte of the register
    LowByte,   // second byte of the register
    FlagBit,   // one bit of the flags register 0x0000
};

// One identifier of the sensor and the TDevice field its value fills.
struct TRegisterField {
    uint8_t Id;                     // ASCII "R" + two hex digits reads it, "W" writes it
    uint16_t TDevice::*Word;        // exactly one of the three is set
    uint8_t TDevice::*Byte;
    std::string TDevice::*Text;     // two hex digits as they arrived
    int ReadFromLevel;              // asked by the parameter read from this FirmwareLevel; -1 never asked
    TRegisterPart Part;
    int Register;                   // block register (0x0010 on), or the bit for FlagBit
    int ModbusFromLevel;            // taken from a Modbus answer from this FirmwareLevel on
};

// Every identifier, ascending.
const std::vector<TRegisterField>& RegisterMap();
// The field of an identifier; nullptr when there is none.
const TRegisterField* RegisterFieldOfId(uint8_t id);

// The numeric value the device holds for a field (0 for text fields).
uint32_t FieldValue(const TDevice& dev, const TRegisterField& field);
// Same by identifier; 0 for text fields and unknown identifiers.
uint32_t IdentifierValue(const TDevice& dev, uint8_t id);
// The text the device holds for a text field; empty for the others.
const std::string& FieldText(const TDevice& dev, const TRegisterField& field);

// Stores the value of an ASCII answer (two hex digits) into the field.
void StoreAsciiValue(TDevice& dev, const TRegisterField& field, const std::string& twoHexDigits);
// Stores the field's part of the Modbus parameter block (two bytes per
// register from 0x0010, high byte first). False, storing nothing, when the
// field is not in the block, the level does not have it or the block is too
// short to carry it.
bool StoreFromModbusBlock(TDevice& dev, const TRegisterField& field, const uint8_t* block, int byteCount,
                          int level);
// Stores the field's bit of the flags register value. False when the field
// is not a flag or the level does not have it.
bool StoreFromModbusFlags(TDevice& dev, const TRegisterField& field, uint16_t flags, int level);

// Register count of the Modbus parameter block at a FirmwareLevel:
// 16, 16, 18, 19, 22, 22, 38 for levels 0..6 (6 and above alike).
int ModbusBlockRegisterCount(int level);
