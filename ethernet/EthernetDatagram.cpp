/*
 * Decodes a 512-byte result datagram into its 168 readings and its trailer fields, and checks its
 * XOR checksum. It also converts a reading's count to millimetres. Every function takes a pointer
 * to the whole datagram, so the caller must supply all 512 bytes.
 */
#include "ethernet/EthernetDatagram.h"

namespace {

// Little-endian: the bytes {0x34, 0x12} give 0x1234.
uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

uint8_t DatagramChecksum(const uint8_t* datagram) {
    uint8_t x = 0;
    // i runs from 0 to 509 because the bound kChecksumOffset - 1 is 510 and is excluded, so byte
    // 510 is not in the XOR.
    for (size_t i = 0; i < kChecksumOffset - 1; ++i) x ^= datagram[i];
    return x;
}

bool DatagramChecksumOk(const uint8_t* datagram) {
    return DatagramChecksum(datagram) == datagram[kChecksumOffset];
}

TEthernetReading DecodeReading(const uint8_t* datagram, int i) {
    // Reading i starts at byte 3*i. Reading 167 occupies bytes 501 to 503, just before the serial
    // number at 504.
    const uint8_t* p = datagram + 3 * i;
    const uint8_t status = p[2];
    TEthernetReading r;
    r.Derivative = (status & kStatusDerivative) != 0;
    // The present bit is tested before the range bit, so a reading with both bits clear counts as
    // no data, not out of range.
    if (!(status & kStatusPresent))
        r.Code = kNoDataCode;
    else if (!(status & kStatusInsideRange))
        r.Code = kOutOfRangeCode;
    else
        r.Code = Word(p);
    return r;
}

TEthernetDatagram DecodeDatagram(const uint8_t* datagram) {
    TEthernetDatagram d;
    for (int i = 0; i < kReadingsPerDatagram; ++i) d.Readings[size_t(i)] = DecodeReading(datagram, i);
    d.SerialNumber = Word(datagram + kSerialNumberOffset);
    d.LowerBoundary = Word(datagram + kLowerBoundaryOffset);
    d.Range = Word(datagram + kRangeOffset);
    return d;
}

double ReadingMillimetres(const TEthernetReading& reading, double range) {
    // Example: a derivative code of 12288 with range 100 gives 100 * 4096 / 16384 = 25 mm. A
    // derivative code below 8192 gives a negative value.
    const int raw = reading.Derivative ? int(reading.Code) - kDerivativeZero : int(reading.Code);
    return range * raw / kCountsPerRange;
}
