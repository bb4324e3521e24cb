/*
 * Assembles one datagram in a single zero-filled buffer. Every setter writes its bytes in place
 * and returns the builder for chaining. Build stamps the checksum over the buffer as it then
 * stands and returns a copy, so setters called after Build change the builder but not datagrams
 * already built.
 */
#pragma once
// Result datagrams for tests: readings, header fields and a correct checksum.

#include <array>
#include <cstdint>
#include <vector>

#include "ethernet/EthernetDatagram.h"

struct TDatagramBuilder {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kDatagramSize, 0);

    TDatagramBuilder& Reading(int i, uint16_t count, uint8_t status) {
        bytes[3 * i] = uint8_t(count & 0xFF);
        bytes[3 * i + 1] = uint8_t(count >> 8);
        bytes[3 * i + 2] = status;
        return *this;
    }
    TDatagramBuilder& All(uint16_t count, uint8_t status) {
        for (int i = 0; i < kReadingsPerDatagram; ++i) Reading(i, count, status);
        return *this;
    }
    TDatagramBuilder& Header(uint16_t serial, uint16_t lower, uint16_t range) {
        Word(kSerialNumberOffset, serial);
        Word(kLowerBoundaryOffset, lower);
        Word(kRangeOffset, range);
        return *this;
    }
    // Sets the checksum byte to match; call last.
    std::vector<uint8_t> Build() {
        bytes[kChecksumOffset] = DatagramChecksum(bytes.data());
        return bytes;
    }

private:
    // Low byte first: 300 is written as 0x2C, then 0x01.
    void Word(size_t at, uint16_t v) {
        bytes[at] = uint8_t(v & 0xFF);
        bytes[at + 1] = uint8_t(v >> 8);
    }
};
