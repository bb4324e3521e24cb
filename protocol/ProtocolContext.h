#pragma once
// The process-wide values of the request cycle, shared by every TDevice, the
// receive dispatcher and the operation workers. One instance lives in the
// engine object. Flags crossing threads are atomics; the send gate also
// wakes the threads waiting for it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "protocol/SendGate.h"

class TDevice;

// Where command frames go: the serial driver's SendString.
class IPortWriter {
public:
    virtual ~IPortWriter() = default;
    // Writes the bytes as they stand; true when all of them were written.
    virtual bool SendString(const std::string& bytes) = 0;
};

// The kinds of rows the answer decoders append to the results table.
enum class TResultsRowKind { Latched, ReadFromLatch, LastResult, EverythingLatched };

// Everything the decoders show the operator leaves the domain through here.
// The engine turns these calls into signals; tests record them.
// All calls happen on the thread that runs the decoder (the main thread).
class IDeviceEvents {
public:
    virtual ~IDeviceEvents() = default;
    // Status bar text: panel 0 sensor state, 1 outcome, 2 receive errors, 3 export.
    virtual void StatusText(int /*panel*/, const std::string& /*text*/) {}
    // A receive error: panel 2 shows the text and clears itself after a few seconds.
    virtual void ReceiveError(const std::string& /*text*/) {}
    // A row for the results table of the latching tab; the device is the answering one.
    virtual void ResultsRow(TResultsRowKind /*kind*/, const TDevice& /*device*/) {}
    // One stream reading (raw count), in arrival order.
    virtual void AddStreamReading(uint16_t /*count*/) {}
    // After the readings of one answer: the last count extracted (0 when none).
    virtual void ShowLastStreamReading(uint16_t /*count*/) {}
    // A modal message box with an OK button.
    virtual void Message(const std::string& /*text*/) {}
    // The defaults answer arrived: page control and the address box enabled, ActivateModbus.
    virtual void DefaultsSet() {}
    // A TDevice was created: the stream display's reference value goes back to 0.
    virtual void DeviceCreated() {}
};

struct TProtocolContext {
    // Send gate: true while no request is outstanding. Workers sleep on it
    // until the answer (or the time-out) reopens it.
    TSendGate ReadyToSend{true};
    // 0 "Standart (ASCII)", 1 "Modbus RTU".
    std::atomic<int> ProtocolMode{0};
    // Result values arrive as two raw bytes instead of five digits.
    std::atomic<bool> ShortStreamRecords{true};
    // Parameter-set level of the selected sensor (0..6).
    std::atomic<int> FirmwareLevel{0};
    // The user's decimal separator, for numbers in sensor answers.
    std::atomic<char> DecimalSeparator{'.'};

    // Modbus outstanding-request flags.
    std::atomic<bool> MbWaitLastResult{false};
    std::atomic<bool> MbWaitSwitchResult{false};
    std::atomic<bool> MbWaitIdent{false};
    std::atomic<bool> MbWaitFlags{false};
    std::atomic<bool> MbWaitAllParams{false};
    std::atomic<bool> MbWaitPredRez{false};
    std::atomic<bool> ModbusFlagsWritePending{false};
    // Forgets the requests whose answer will not come any more (time-out,
    // incomplete frame).
    void ForgetPendingModbusRequests() {
        MbWaitAllParams = false;
        MbWaitFlags = false;
        ModbusFlagsWritePending = false;
        MbWaitPredRez = false;
    }
    // Forgets every outstanding request (an exception answer ends them all).
    void ForgetAllModbusRequests() {
        ForgetPendingModbusRequests();
        MbWaitLastResult = false;
        MbWaitSwitchResult = false;
        MbWaitIdent = false;
    }

    // Stream bookkeeping.
    std::atomic<bool> StreamRunning{false};
    std::atomic<bool> StreamQuiet{false};

    // Defaults acknowledgement, changed under ReceiveSection.
    std::atomic<bool> DefaultsAckPending{false};
    std::mutex ReceiveSection;

    // Search.
    std::atomic<bool> SearchActive{false};
    std::atomic<int> SearchBaudRate{0};
    std::atomic<int> SearchDelay{10};

    // Received bytes not yet consumed. Decoders run on the main thread but
    // operation workers empty the buffer too, so every access holds RxLock
    // (recursive: the dispatcher holds it while a decoder also touches it).
    std::recursive_mutex RxLock;
    std::string RxBuffer;
    void ClearRxBuffer() {
        std::lock_guard<std::recursive_mutex> g(RxLock);
        RxBuffer.clear();
    }

    // Bytes under test as a Modbus frame; also the CRC work area.
    std::array<uint8_t, 255> ModbusFrame{};
    bool ModbusCrcOk = false;

    // Address text (two hex digits) that parameter-write frames carry.
    void SetWriteTargetAddress(const std::string& a) {
        std::lock_guard<std::mutex> g(WriteTargetLock);
        WriteTargetAddress = a;
    }
    std::string GetWriteTargetAddress() {
        std::lock_guard<std::mutex> g(WriteTargetLock);
        return WriteTargetAddress;
    }

    // Collaborators, set once by the owner before use.
    IPortWriter* Port = nullptr;
    IDeviceEvents* Events = nullptr;
    // Pause of the calling worker thread, in ms (ReadIdent waits SearchDelay).
    std::function<void(int)> SleepMs;

private:
    std::mutex WriteTargetLock;
    std::string WriteTargetAddress;
};
