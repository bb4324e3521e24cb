#pragma once
// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001, no final xor).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Plain CRC of a byte run, as the wire carries it low byte first.
uint16_t ModbusCrc16(const uint8_t* data, size_t count);
inline uint16_t ModbusCrc16(const std::string& bytes) {
    return ModbusCrc16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
// Appends the CRC of the bytes, low byte first.
std::string WithModbusCrc(const std::string& bytes);

// CRC over the first count (mod 256) bytes of the frame, with its bytes
// exchanged: (first CRC byte on the wire) * 256 + (second CRC byte).
uint16_t SwappedFrameCrc(const std::array<uint8_t, 255>& frame, int count);
// Copies the first 6 bytes of text into the frame area, and returns the text
// followed by the two CRC bytes, low byte first.
std::string WithCrcOfFirstSixBytes(std::array<uint8_t, 255>& frame, const std::string& text);
