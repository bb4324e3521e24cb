#pragma once
// A simulated bus of sensors behind a pseudo-terminal. The program under
// test opens DevicePath() like a serial port.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimUdp.h"

// Ways a simulated sensor can misbehave, switchable at run time.
struct TSimFaults {
    int lateMs = 0;                // answer this much later than the line time
    bool byteByByte = false;       // write the answer one byte at a time, with pauses
    int wrongAddress = -1;         // answer as if from this address (-1: off)
    bool corruptCrc = false;       // Modbus answers carry a wrong CRC
    int modbusException = 0;       // answer every Modbus request with this exception code
    bool streamAfterStop = false;  // keep streaming after SB (still echoes SB)
    bool silent = false;           // never answer
};

struct TSimSensorConfig {
    int address = 1;
    int baud = 115200;
    std::string model = "KT7 12.1  ";  // exactly 10 characters
    int level = 6;                      // firmware level 0..6
    double lower = 80;                  // mm
    double range = 50;                  // mm
    int32_t serial = 1;
    bool emergency = false;
    bool shortResults = false;          // results as two raw bytes
    uint8_t predRez = 0;                // 1: results carry the 25000 offset
    bool ethernet = false;
    int fixedResult = -1;               // every result this count (-1: moving target)
    TSimFaults faults;
};

// What a streaming sensor sends.
enum class TSimStreamPattern {
    Measured,  // its moving target with noise
    Sequence,  // SimStreamSequenceCode(0), (1), ... from every stream start
};

// The known code sequence of streamPattern = sequence: three "no data" codes
// first, then codes whose two-byte form holds a 0x0D byte (high, low or
// both) among ordinary ones, "out of range" at k % 97 == 50 and "no data" at
// k % 89 == 60.
uint16_t SimStreamSequenceCode(uint64_t k);

struct TSimBusConfig {
    std::vector<TSimSensorConfig> sensors;
    int streamIntervalMs = 2;   // time between two stream records; 0: back to back at the line rate
    TSimStreamPattern streamPattern = TSimStreamPattern::Measured;
    uint32_t seed = 1;          // noise generator seed
    bool trace = false;         // write every frame and answer to stderr
    TSimUdpConfig udp;          // result datagrams over UDP (off while udp.port is 0)
};

// The header the datagrams carry: the sensor udp.sensor names, else the
// first Ethernet sensor, else the first sensor.
TSimUdpSensor UdpSensorOf(const TSimBusConfig& config);

// The demo bus served with no --config.
TSimBusConfig DemoBusConfig();
// Parses the --config text format (see README). False with a message on error.
bool ParseSimConfig(const std::string& text, TSimBusConfig& out, std::string& error);
// "IPv4-address:port" into host and port. False when it is not one.
bool ParseUdpTarget(const std::string& text, TSimUdpConfig& out);
// The configuration in the --config text format (ParseSimConfig reads it back).
std::string FormatSimConfig(const TSimBusConfig& config);

class TSimSensor;

class TSimBus {
public:
    explicit TSimBus(TSimBusConfig config);
    ~TSimBus();
    TSimBus(const TSimBus&) = delete;
    TSimBus& operator=(const TSimBus&) = delete;

    // Opens the pseudo-terminal and starts serving. False with a message on error.
    bool Start(std::string* error = nullptr);
    // Path of the terminal the program opens, e.g. /dev/pts/5.
    std::string DevicePath() const;
    // Stops serving and closes the terminal (the "adapter unplugged" case).
    void Stop();

    // Fault switches and state of the sensor at a (current) address; thread-safe.
    void SetFaults(int address, const TSimFaults& faults);
    // Parameter byte of a sensor by ASCII identifier, as the sensor holds it now.
    int ParamByte(int address, int id) const;
    // Current address and baud rate of the sensor configured at index i.
    int SensorAddress(int index) const;
    int SensorBaud(int index) const;
    // Every request frame received, in order (for tests of request sequences;
    // a long run keeps at least the most recent 32768).
    std::vector<std::string> ReceivedFrames() const;
    void ClearReceivedFrames();
    // Stream records written to the line so far (every sensor).
    uint64_t StreamRecordsSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
