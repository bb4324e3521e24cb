#pragma once
// A serial device through termios: exclusive open, raw line settings,
// modem lines, flush, non-blocking read and blocking write.
//
// One thread may read while others write or change settings; opening and
// closing must not race with either (the owner serialises them).

#include <cstddef>
#include <cstdint>
#include <string>

struct termios;

namespace platform {

struct SerialError {
    int code = 0;       // errno of the failing call; 0 when there was no error
    std::string text;   // what went wrong, for the operator

    // The caller lacks the rights to open the device (on Debian: not in the
    // "dialout" group).
    bool PermissionDenied() const;
    // Another program holds the device.
    bool InUse() const;
};

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };

struct SerialSettings {
    int baudRate = 9600;    // bit/s
    int dataBits = 8;       // 5..8
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    bool rtsCts = false;    // hardware handshake
    bool xonXoff = false;   // software handshake, both directions
    bool dtr = true;        // DTR raised while open
};

// True when termios can run the line at this rate.
bool BaudRateSupported(int baudRate);
// Turns the settings into a raw termios block; false (t unchanged) when the
// rate is not one termios knows.
bool FillTermios(termios& t, const SerialSettings& settings);

// Result of one read pass.
enum class ReadStatus {
    Data,      // count bytes arrived
    Nothing,   // nothing has arrived
    Lost,      // the device is gone (hang-up, unplugged adapter, closed pty)
    Error,     // any other failure
};

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the device for reading and writing, non-blocking, without making
    // it the controlling terminal, and takes it exclusively: a device another
    // program holds cannot be opened. False with the reason in err.
    bool Open(const std::string& path, SerialError* err = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    // Programs the line: raw bytes, rate, frame, handshake, DTR. False when
    // the device refuses the settings or does not hold the rate afterwards.
    bool Configure(const SerialSettings& settings, SerialError* err = nullptr);
    bool SetDtr(bool on, SerialError* err = nullptr);
    bool SetRts(bool on, SerialError* err = nullptr);
    // Discards pending input and/or output.
    bool Flush(bool input, bool output, SerialError* err = nullptr);
    // Waits until every byte written has left the output queue.
    bool Drain(SerialError* err = nullptr);

    // Takes what has arrived, up to size bytes, without waiting.
    ReadStatus Read(uint8_t* buffer, size_t size, size_t& count, SerialError* err = nullptr);
    // Writes every byte. When the output queue is full, waits for room, but
    // gives up with ETIMEDOUT after stallMs without progress.
    bool WriteAll(const uint8_t* data, size_t size, int stallMs = 2000, SerialError* err = nullptr);
    // Bytes still queued for output; -1 on error.
    int OutputQueued() const;

private:
    int fd_ = -1;
    std::string path_;
};

// Texts for an errno, used by the device and its owners.
SerialError MakeSerialError(int code, const std::string& what);
// The error of a failed open of path, with a text that tells the operator
// what to do about it.
SerialError OpenFailure(int code, const std::string& path);

}  // namespace platform
