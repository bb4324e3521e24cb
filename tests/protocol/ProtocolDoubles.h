/*
 * Test doubles for the protocol code. ProtocolTest owns one TProtocolContext and, in its
 * constructor, points the context's port, events and sleep hook at recorders, so every write,
 * status, row and pause ends up in a vector the tests inspect. Devices made by Device are owned by
 * the fixture through unique_ptr, so references to them stay valid while more are added. RxBuffer
 * and SetRxBuffer take the context's receive lock, as the decoders' side does.
 */
#pragma once
// A port that records what is written and events that record what the
// decoders show, around one protocol context.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Device.h"

// Bytes from a list of values 0..255.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    // Each value becomes one char, so 0x85 becomes a single byte in the string.
    for (int v : values) s += static_cast<char>(v);
    return s;
}

class FakePort : public IPortWriter {
public:
    bool SendString(const std::string& bytes) override {
        writes.push_back(bytes);
        // The bytes are recorded even when writeSucceeds is false, so a test can see what a failed
        // send tried to write.
        return writeSucceeds;
    }
    std::vector<std::string> writes;
    bool writeSucceeds = true;
};

struct RecordedRow {
    TResultsRowKind kind;
    std::string address;
    uint16_t raw;      // the count the row shows (latched or last)
    double mm;
};

class RecordingEvents : public IDeviceEvents {
public:
    void StatusText(int panel, const std::string& text) override { status.emplace_back(panel, text); }
    void ReceiveError(const std::string& text) override { receiveErrors.push_back(text); }
    // A LastResult row takes wdLastResult and LastResult. Every other kind takes the switched
    // count and millimetres.
    void ResultsRow(TResultsRowKind kind, const TDevice& d) override {
        const bool last = kind == TResultsRowKind::LastResult;
        rows.push_back({kind, d.AdressStr, last ? d.wdLastResult : d.wdSwitchResult,
                        last ? d.LastResult : d.SwitchedResult});
    }
    void AddStreamReading(uint16_t count) override { readings.push_back(count); }
    void ShowLastStreamReading(uint16_t count) override { shown.push_back(count); }
    void Message(const std::string& text) override { messages.push_back(text); }
    void DefaultsSet() override { ++defaultsSet; }
    void DeviceCreated() override { ++created; }

    std::vector<std::pair<int, std::string>> status;
    std::vector<std::string> receiveErrors;
    std::vector<RecordedRow> rows;
    std::vector<uint16_t> readings;
    std::vector<uint16_t> shown;
    std::vector<std::string> messages;
    int defaultsSet = 0;
    int created = 0;
};

class ProtocolTest : public testing::Test {
protected:
    ProtocolTest() {
        ctx.Port = &port;
        ctx.Events = &events;
        // The hook only records the requested milliseconds, so timed code runs without pausing and
        // the test can check the delays it asked for.
        ctx.SleepMs = [this](int ms) { sleeps.push_back(ms); };
    }
    TDevice& Device(const std::string& address) {
        devices.push_back(std::make_unique<TDevice>(ctx, address));
        return *devices.back();
    }
    std::string RxBuffer() {
        std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
        return ctx.RxBuffer;
    }
    void SetRxBuffer(const std::string& s) {
        std::lock_guard<std::recursive_mutex> g(ctx.RxLock);
        ctx.RxBuffer = s;
    }

    TProtocolContext ctx;
    FakePort port;
    RecordingEvents events;
    std::vector<int> sleeps;
    std::vector<std::unique_ptr<TDevice>> devices;
};
