#pragma once
// The ordered list of the sensors found by the last search.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/Device.h"

class TDeviceRegistry {
public:
    explicit TDeviceRegistry(TProtocolContext& ctx) : ctx_(ctx) {}

    // Number of entries (at most 255).
    uint8_t DeviceCount() const;
    // Entry i in order of discovery, or nullptr.
    TDevice* At(int index) const;
    // Empties the registry (a search starts).
    void Clear();
    // Registers a found sensor: a new TDevice for the address text, stored
    // last, ComPortSpeed := baud. No duplicate check. nullptr when full.
    TDevice* Register(const std::string& addressText, int baud);
    // Look-up by the decimal address text (also "$0A" style hex). Throws
    // TConversionError when the text is not a number; nullptr when absent.
    TDevice* FindByAddressText(const std::string& addressText) const;
    TDevice* FindByAddress(int address) const;

private:
    TProtocolContext& ctx_;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<TDevice>> Devices;
};
