/*
 * Computes CRC-16/MODBUS with a table built at compile time. It either appends the CRC to a frame
 * in wire order or returns it byte-swapped.
 */
#include "protocol/ModbusCrc.h"

#include <algorithm>

namespace {

// Byte-wise table of the reflected 0xA001 polynomial.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint16_t ModbusCrc16(const uint8_t* data, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

std::string WithModbusCrc(const std::string& bytes) {
    const uint16_t crc = ModbusCrc16(bytes);
    std::string out = bytes;
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    return out;
}

uint16_t SwappedFrameCrc(const std::array<uint8_t, 255>& frame, int count) {
    // A count of 258 covers 2 bytes, and -1 covers 255.
    const size_t n = static_cast<uint8_t>(count);  // the count is taken modulo 256
    const uint16_t crc = ModbusCrc16(frame.data(), std::min(n, frame.size()));
    // A CRC of 0x1234, sent as 34 12, gives 0x3412.
    return static_cast<uint16_t>(((crc & 0xFF) << 8) | (crc >> 8));
}

std::string WithCrcOfFirstSixBytes(std::array<uint8_t, 255>& frame, const std::string& text) {
    // At most six bytes are copied, and the rest of the frame area is left as it was.
    const size_t n = std::min<size_t>(6, text.size());
    std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), n, frame.begin());
    const uint16_t swapped = SwappedFrameCrc(frame, 6);
    std::string out = text;
    out += static_cast<char>(swapped >> 8);    // low CRC byte first
    out += static_cast<char>(swapped & 0xFF);
    return out;
}
