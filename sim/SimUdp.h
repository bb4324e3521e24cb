#pragma once
// The simulator's result datagrams: 512 bytes of 168 readings with the
// sensor's serial number, lower boundary and range and an XOR checksum, sent
// over UDP at a steady rate. The readings follow a fixed pattern so that a
// receiver can tell a lost, repeated or reordered datagram; fault switches
// send a wrong checksum, a 511- or 513-byte datagram, or pause.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct TSimUdpConfig {
    std::string host = "127.0.0.1";  // IPv4 address the datagrams go to
    int port = 0;                    // 0: no datagrams
    double rate = 100;               // datagrams per second
    long long count = 0;             // datagrams to send; 0: until stopped
    std::string pattern = "sequence";  // "sequence" or "wave"
    int sensor = -1;                 // address of the sensor whose serial/lower/range the datagrams carry
                                     // (-1: the first Ethernet sensor of the bus, else the first one)
    int badChecksumEvery = 0;        // every k-th datagram has a wrong checksum (0: never)
    int shortEvery = 0;              // every k-th datagram is 511 bytes long
    int longEvery = 0;               // every k-th datagram is 513 bytes long
    int pauseEvery = 0;              // after every k-th datagram ...
    double pauseSeconds = 0;         // ... the sender pauses this long
};

// The header the datagrams carry.
struct TSimUdpSensor {
    uint32_t serial = 1;
    int lower = 80;    // mm
    int range = 50;    // mm
    bool derivative = false;
};

// Reading g (counted over all datagrams from 0) of the "sequence" pattern:
// status 0x00 (no data) when g % 50 == 49, 0x01 (out of range) when
// g % 50 == 24, else 0x05 (0x0D for a derivative sensor); the count is
// g % 16384 for every kind.
void SequenceReading(uint64_t g, bool derivative, uint16_t& count, uint8_t& status);
// Datagram number seq (from 0) of a pattern, 512 bytes with a correct
// checksum. Byte 510 holds seq's low byte.
std::vector<uint8_t> BuildSimDatagram(uint64_t seq, const std::string& pattern, const TSimUdpSensor& sensor);

// Sends datagrams on a thread of its own until count is reached or Stop().
class TSimUdpSender {
public:
    TSimUdpSender(TSimUdpConfig config, TSimUdpSensor sensor);
    ~TSimUdpSender();
    TSimUdpSender(const TSimUdpSender&) = delete;
    TSimUdpSender& operator=(const TSimUdpSender&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    // Waits until every datagram of count has been sent (count > 0).
    void Wait();
    // Datagrams sent so far (faulty ones included).
    uint64_t Sent() const { return sent_.load(); }
    // Datagrams the kernel refused (for instance a full buffer).
    uint64_t SendFailures() const { return failures_.load(); }

private:
    void Run();

    TSimUdpConfig config_;
    TSimUdpSensor sensor_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0}, failures_{0};
    std::thread thread_;
};
