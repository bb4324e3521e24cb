#pragma once
#include "seriallink/PrivateToEngine.h"
// TSerialPortDriver: owns one serial port. Opens and closes it, applies the
// line settings, writes bytes, and runs a polling thread (TPollingThread) that
// reads whatever has arrived and hands it to the driver's thread (the main
// thread) through OnReceiveData, one delivery at a time.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/SerialDevice.h"
#include "protocol/ProtocolContext.h"
#include "seriallink/FrameTrace.h"

// Port number, 0-based: COM1 is 0 ... COM256 is 255.
enum TComPortNumber : uint8_t {
    pnCOM1 = 0, pnCOM2, pnCOM3, pnCOM4, pnCOM5, pnCOM6, pnCOM7, pnCOM8,
    pnCOM9, pnCOM10, pnCOM256 = 255
};

enum TComPortBaudRate : uint8_t {
    br110 = 0, br300, br600, br1200, br2400, br4800, br9600, br14400,
    br19200, br38400, br56000, br57600, br115200, br230400, br460800, br921600
};

enum TComPortDataBits : uint8_t { db5BITS = 0, db6BITS, db7BITS, db8BITS };
enum TComPortStopBits : uint8_t { sb1BITS = 0, sb1HALFBITS, sb2BITS };
enum TComPortParity : uint8_t { ptNONE = 0, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TComPortHwHandshaking : uint8_t { hhNONE = 0, hhRTSCTS };
enum TComPortSwHandshaking : uint8_t { shNONE = 0, shXONXOFF };

// Bit rate of a speed value; 0 for a value outside the enumeration.
int BaudRateBits(TComPortBaudRate speed);

class TPollingThread;
class TMainThreadQueue;

class TSerialPortDriver : public QObject, public IPortWriter {
    Q_OBJECT

public:
    // Maps a 0-based port number to the device path opened for it.
    using PortNameFunction = std::function<std::string(int comPort)>;

    explicit TSerialPortDriver(QObject* parent = nullptr);
    ~TSerialPortDriver() override;
    TSerialPortDriver(const TSerialPortDriver&) = delete;
    TSerialPortDriver& operator=(const TSerialPortDriver&) = delete;

    // --- Port selection (only while closed) ---
    TComPortNumber ComPort() const;
    void SetComPort(TComPortNumber port);
    // The path opened for ComPort; by default "/dev/ttyS<ComPort>".
    void SetPortNameFunction(PortNameFunction fn);
    // Names the device directly; a later SetComPort goes back to numbers.
    void SetDevicePath(const std::string& path);
    // The path Connect opens.
    std::string DevicePath() const;

    // --- Line settings ---
    TComPortBaudRate ComPortSpeed() const;
    // Stores the speed; while open re-applies all settings (and purges).
    // False when the open line does not take it: the speed stays the old one.
    bool SetComPortSpeed(TComPortBaudRate speed);
    // Stores the speed; while open only re-programs the line. False, with the
    // old speed kept, when the open line does not take it.
    bool ComPortSpeedSimply(TComPortBaudRate speed);
    // Programs the device with the line settings (by default the device's
    // Configure). Tests put in a line that refuses some rates.
    using LineProgrammer = std::function<bool(platform::SerialDevice&, const platform::SerialSettings&)>;
    void SetLineProgrammer(LineProgrammer programmer);
    TComPortDataBits ComPortDataBits() const;
    void SetComPortDataBits(TComPortDataBits bits);
    TComPortStopBits ComPortStopBits() const;
    void SetComPortStopBits(TComPortStopBits bits);
    TComPortParity ComPortParity() const;
    void SetComPortParity(TComPortParity parity);
    TComPortHwHandshaking ComPortHwHandshaking() const;
    void SetComPortHwHandshaking(TComPortHwHandshaking hs);
    TComPortSwHandshaking ComPortSwHandshaking() const;
    void SetComPortSwHandshaking(TComPortSwHandshaking hs);
    uint16_t ComPortInBufSize() const;
    void SetComPortInBufSize(uint16_t size);    // only while closed
    uint16_t ComPortOutBufSize() const;
    void SetComPortOutBufSize(uint16_t size);   // only while closed
    uint16_t ComPortPollingDelay() const;
    // While open, a changed delay replaces the polling thread.
    void SetComPortPollingDelay(uint16_t ms);
    bool EnableDTROnOpen() const;
    void SetEnableDTROnOpen(bool on);
    uint16_t OutputTimeout() const;
    void SetOutputTimeout(uint16_t ms);

    // --- Operations ---
    // Opens the port (true at once if already open), programs it and starts
    // polling. False when the device cannot be opened; LastError tells why.
    bool Connect();
    // Stops polling and closes the port. Safe from inside OnReceiveData.
    void Disconnect();
    bool Connected() const;
    // Why the last Connect failed (EACCES: no permission).
    platform::SerialError LastError() const;

    bool ApplyCOMSettings();
    bool FlushBuffers(bool input, bool output);
    // True only when every byte was written. Callable from any thread.
    bool SendData(const void* bytes, size_t count);
    bool SendString(const std::string& bytes) override;
    bool SendZString(const char* text);
    // Output queue size minus the bytes still queued; -1 when closed.
    int OutFreeSpace() const;
    // Waits (from a thread other than the driver's) until the polling thread
    // has read the port afresh and what it read has been handled, so bytes
    // that had arrived before the call are delivered. False when the port is
    // closed (also when it closes meanwhile), on time-out, or when stop is
    // requested.
    bool WaitForFreshPoll(int timeoutMs, std::stop_token stop = {});
    // Polling passes completed so far (read and handled); any thread.
    uint64_t PollPasses();
    bool ToggleDTR(bool on);
    bool ToggleRTS(bool on);

    // How the frame trace shows this port's bytes (text by default). Set it
    // before the port is opened; it is asked only while the trace is on.
    void SetTraceNotation(std::function<TFrameNotation()> notation);

signals:
    // Bytes read by the polling thread, on the driver's thread. Never empty.
    void OnReceiveData(const QByteArray& data);
    // The open port stopped working (device unplugged, line hung up). Sent
    // once; the port is already closed when it arrives.
    void PortFailure(const QString& text);

private:
    friend class TPollingThread;

    // Run on the driver's thread for what a polling thread posted; dropped
    // when the connection it was read on has been closed meanwhile.
    void Deliver(const QByteArray& data, uint64_t connection);
    void Fail(const QString& text, uint64_t connection);
    TFrameNotation TraceNotation() const;

    platform::SerialSettings SettingsLocked() const;
    bool ApplyLocked();
    bool ProgramLineLocked();
    void StartPollingLocked();
    void StopPollingLocked();

    mutable std::mutex FLock;  // settings, open/close, writes
    platform::SerialDevice FComPortHandle;
    std::atomic<bool> FOpen{false};
    std::atomic<uint64_t> FConnection{0};
    platform::SerialError FLastError;

    TComPortNumber FComPort = pnCOM2;
    std::string FDevicePath;
    PortNameFunction FPortName;
    TComPortBaudRate FComPortBaudRate = br9600;
    TComPortDataBits FComPortDataBits = db8BITS;
    TComPortStopBits FComPortStopBits = sb1BITS;
    TComPortParity FComPortParity = ptNONE;
    TComPortHwHandshaking FComPortHwHandshaking = hhNONE;
    TComPortSwHandshaking FComPortSwHandshaking = shNONE;
    uint16_t FComPortInBufSize = 4096;
    uint16_t FComPortOutBufSize = 4096;
    uint16_t FComPortPollingDelay = 20;
    bool FEnableDTROnOpen = true;
    uint16_t FOutputTimeout = 100;
    std::vector<uint8_t> FTempInBuffer;
    std::unique_ptr<TPollingThread> Thread_X;
    // Hands reads and failures of the polling thread to the driver's thread.
    std::unique_ptr<TMainThreadQueue> FMainQueue;
    std::function<TFrameNotation()> FTraceNotation;
    LineProgrammer FLineProgrammer;
    // Completed polling passes, for WaitForFreshPoll, which sleeps on
    // FPollChanged until the count has grown or the port has closed.
    void CountPollPass();
    void WakePollWaiters();
    std::mutex FPollLock;
    std::condition_variable_any FPollChanged;
    uint64_t FPollPasses = 0;  // guarded by FPollLock
};
