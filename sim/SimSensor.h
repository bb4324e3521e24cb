#pragma once
// One simulated sensor: its parameters and the answers it gives. No I/O here:
// the bus (SimBus.cpp) hands it complete request frames and puts its answers
// on the line with the right timing.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/SimBus.h"

struct TSimReply {
    std::string bytes;
    int baud = 0;              // rate the answer travels at
    bool waitForRate = false;  // after a rate change: sent once the line runs at `baud`
};

class TSimSensor {
public:
    TSimSensor(const TSimSensorConfig& config, uint32_t seed);

    int Address() const { return params_[0x01]; }
    int Baud() const;
    int Level() const { return config_.level; }
    bool Streaming() const { return streaming_; }
    bool ShortResults() const { return config_.shortResults; }
    const TSimFaults& Faults() const { return config_.faults; }
    void SetFaults(const TSimFaults& faults) { config_.faults = faults; }
    int Param(int id) const;

    // One ASCII command frame, "#" to "\r" inclusive (any prefix already cut).
    // Acts on it when it carries this sensor's address or 0; returns the answer.
    std::optional<TSimReply> HandleAscii(const std::string& frame, double nowSec);
    // One Modbus request with a valid CRC.
    std::optional<TSimReply> HandleModbus(const std::string& frame, double nowSec);
    // The next stream record "!" + value + "\r".
    std::string StreamRecord(double nowSec);
    void SetStreamPattern(TSimStreamPattern p) { pattern_ = p; }

    // The parameter set a defaults command restores (address kept, 115200 baud).
    static std::array<uint8_t, 0x71> DefaultParams(const TSimSensorConfig& config);

private:
    uint16_t Measure(double nowSec);
    std::string EncodeResult(uint16_t value) const;
    std::string AsciiAddress() const;
    std::string IdentLine() const;
    std::string IdentRegisters() const;
    bool ReadRegister(int reg, uint16_t& value, double nowSec);
    int WriteRegisters(int start, const std::vector<uint16_t>& values, bool& rateChanged);
    TSimReply ModbusReply(const std::string& body, bool rateChanged) const;
    void RestoreDefaults();

    TSimSensorConfig config_;
    std::array<uint8_t, 0x71> params_{};
    bool on_ = true;
    bool streaming_ = false;
    TSimStreamPattern pattern_ = TSimStreamPattern::Measured;
    uint64_t streamIndex_ = 0;  // records since the stream started
    uint16_t latched_ = 65534;
    double prevPosition_ = 25000;
    std::mt19937 rng_;
};
