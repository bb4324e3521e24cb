#pragma once
// The result datagram of an Ethernet-capable sensor: exactly 512 bytes
// holding 168 readings of three bytes (16-bit count, little-endian, then a
// status byte), the sensor's serial number, the lower boundary and the range
// of its measuring range (16-bit, mm), one byte nobody reads, and a checksum
// byte: the XOR of bytes 0 to 509 (byte 510 is outside it).

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kDatagramSize = 512;
inline constexpr int kReadingsPerDatagram = 168;
inline constexpr size_t kSerialNumberOffset = 504;
inline constexpr size_t kLowerBoundaryOffset = 506;
inline constexpr size_t kRangeOffset = 508;
inline constexpr size_t kChecksumOffset = 511;

// Reading codes that are no measurement.
inline constexpr uint16_t kNoDataCode = 65534;
inline constexpr uint16_t kOutOfRangeCode = 65535;
// A count covers the measuring range in this many steps.
inline constexpr double kCountsPerRange = 16384;
// Zero of a derivative result's count.
inline constexpr int kDerivativeZero = 8192;

// Bits of a reading's status byte.
inline constexpr uint8_t kStatusPresent = 0x01;      // a measurement is present
inline constexpr uint8_t kStatusInsideRange = 0x04;  // it lies inside the range
inline constexpr uint8_t kStatusDerivative = 0x08;   // the count is signed around kDerivativeZero

struct TEthernetReading {
    uint16_t Code = kNoDataCode;  // the count, or kNoDataCode / kOutOfRangeCode
    bool Derivative = false;
    bool Valid() const { return Code != kNoDataCode && Code != kOutOfRangeCode; }
};

struct TEthernetDatagram {
    std::array<TEthernetReading, kReadingsPerDatagram> Readings{};
    uint16_t SerialNumber = 0;
    uint16_t LowerBoundary = 0;  // mm
    uint16_t Range = 0;          // mm
};

// Only datagrams of exactly this size are taken.
inline bool IsResultDatagramSize(size_t size) { return size == kDatagramSize; }
// XOR of bytes 0..509 of a 512-byte datagram.
uint8_t DatagramChecksum(const uint8_t* datagram);
// The checksum byte matches the bytes it covers.
bool DatagramChecksumOk(const uint8_t* datagram);

// Reading i (0..167) of a 512-byte datagram: no data when bit 0 of its status
// is clear, out of range when bit 2 is clear, else the count.
TEthernetReading DecodeReading(const uint8_t* datagram, int i);
// Every field of a 512-byte datagram.
TEthernetDatagram DecodeDatagram(const uint8_t* datagram);

// A valid reading in mm from the lower boundary: range * count / 16384, the
// count taken from its zero at 8192 for a derivative result.
double ReadingMillimetres(const TEthernetReading& reading, double range);
