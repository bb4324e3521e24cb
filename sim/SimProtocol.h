#pragma once
// Small protocol helpers of the simulated sensors. Deliberately separate from
// the program's own protocol code: the simulator is its counterpart and must
// not share its mistakes.

#include <cstdint>
#include <string>

namespace sim {

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001, no final xor).
uint16_t Crc16(const std::string& bytes, size_t count);
inline uint16_t Crc16(const std::string& bytes) { return Crc16(bytes, bytes.size()); }
// The bytes followed by their CRC, low byte first.
std::string WithCrc(const std::string& bytes);
// True when the last two bytes are the CRC of the others.
bool CrcOk(const std::string& frame);

// Two upper-case hexadecimal digits.
std::string Hex2(int value);
// Value of two upper-case hexadecimal digits at pos, or -1 (lower case is refused:
// the line protocol uses upper case only).
int ParseHex2(const std::string& text, size_t pos);

// Baud rate <-> code 1..8 of identifier 05 / register 0x12; 0 or -1 when unknown.
int BaudCode(int baud);
int BaudFromCode(int code);
bool IsLineRate(int baud);

// Firmware level 0..6 from a 10-character model text; shortResults is set for
// KT7 major version 2 (results as two raw bytes).
int LevelFromModel(const std::string& model, bool* shortResults = nullptr);

// Parameter identifiers of the ASCII protocol that exist at a level.
bool IdExists(int id, int level);
// Identifiers that can be written (04 and 0F are read-only).
bool IdWritable(int id, int level);
// Registers of the Modbus parameter block at a level (from 0x0010).
int BlockRegisterCount(int level);
// The identifiers behind a block register: high and low byte, -1 for a fixed 0
// byte. False for a register outside 0x0010..0x0035.
bool RegisterIds(int reg, int& hiId, int& loId);

// Text of a number in exactly `width` characters, as many decimals as fit,
// no blanks (e.g. 80 in 6 -> "80.000", 123456 in 6 -> "123456").
std::string FixedWidth(double value, int width);

// Bytes shown readably for traces: printable ASCII as is, the rest as \xHH.
std::string Printable(const std::string& bytes);

}  // namespace sim
