// The receive dispatcher (TReceiveDispatcher) fed the bytes of a serial
// line in random pieces, in both protocols, during and outside a search,
// with sensors that stream or not and any text in the address box.
//
// Every delivery has to return. Two watchdogs turn an endless loop into a
// failure that names it: a bound on the decoder events one delivery may
// cause (a loop that hands the same line to a decoder again and again), and
// a timer for a loop that causes no events at all.
//
// Input:
//   byte 0  bit 0 Modbus, bit 1 two-byte records, bit 2 search running,
//           bit 3 sensor A streams, bit 4 sensor B streams,
//           bits 5-6 address box: 0 empty, 1 sensor A, 2 sensor B, 3 "x1"
//   byte 1  address of sensor A; byte 2 address of sensor B (0: no sensor B)
//   byte 3  bits 0-6 outstanding Modbus requests, bit 7 firmware level 6 (else 1)
//   then pieces: a length byte L and 1 + L % 64 bytes; L = 0xFF instead
//   toggles the stream state of sensor A, L = 0xFE that of sensor B.

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "FuzzCheck.h"
#include "protocol/DeviceRegistry.h"
#include "seriallink/ReceiveDispatch.h"

namespace {

// A delivery that runs longer than this is stuck.
constexpr int kDeliveryLimitMs = 3000;

std::atomic<long long> g_deliveryStartMs{0};  // 0 while no delivery runs

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Watchdog() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long start = g_deliveryStartMs.load();
        if (start != 0 && NowMs() - start > kDeliveryLimitMs) {
            std::fprintf(stderr,
                         "receive dispatcher: a delivery has not returned after %d ms: an endless loop\n",
                         kDeliveryLimitMs);
            std::abort();
        }
    }
}

// Counts what the decoders report during one delivery.
class TCountingEvents : public IDeviceEvents {
public:
    long long budget = 0;
    void Spend() {
        if (--budget < 0) {
            std::fprintf(stderr,
                         "receive dispatcher: one delivery caused more decoder events than its bytes can "
                         "explain: the same input is decoded again and again (an endless loop)\n");
            std::abort();
        }
    }
    void StatusText(int, const std::string&) override { Spend(); }
    void ReceiveError(const std::string&) override { Spend(); }
    void ResultsRow(TResultsRowKind, const TDevice&) override { Spend(); }
    void AddStreamReading(uint16_t) override { Spend(); }
    void ShowLastStreamReading(uint16_t) override { Spend(); }
    void Message(const std::string&) override { Spend(); }
    void DefaultsSet() override { Spend(); }
    void DeviceCreated() override {}
};

std::string Hex2(uint8_t v) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", v);
    return hex;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);  // the dispatcher's timers need one
    std::thread(Watchdog).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t flags = data[0];
    TProtocolContext ctx;
    TCountingEvents events;
    ctx.Events = &events;  // the dispatcher keeps an events receiver already set
    ctx.ProtocolMode = (flags & 0x01) ? 1 : 0;
    ctx.ShortStreamRecords = (flags & 0x02) != 0;
    ctx.SearchActive = (flags & 0x04) != 0;
    ctx.SearchBaudRate = 115200;
    ctx.MbWaitLastResult = (data[3] & 0x01) != 0;
    ctx.MbWaitSwitchResult = (data[3] & 0x02) != 0;
    ctx.MbWaitIdent = (data[3] & 0x04) != 0;
    ctx.MbWaitFlags = (data[3] & 0x08) != 0;
    ctx.MbWaitAllParams = (data[3] & 0x10) != 0;
    ctx.MbWaitPredRez = (data[3] & 0x20) != 0;
    ctx.ModbusFlagsWritePending = (data[3] & 0x40) != 0;
    ctx.FirmwareLevel = (data[3] & 0x80) ? 6 : 1;

    TDeviceRegistry registry(ctx);
    TDevice* a = registry.Register(Hex2(data[1]), 115200);
    TDevice* b = data[2] ? registry.Register(Hex2(data[2]), 115200) : nullptr;
    a->threadResultIsExec = (flags & 0x08) != 0;
    if (b) b->threadResultIsExec = (flags & 0x10) != 0;

    TReceiveDispatcher dispatcher(ctx, registry);
    switch ((flags >> 5) & 0x03) {
        case 0: dispatcher.SetSelectedAddressText(QString()); break;
        case 1: dispatcher.SetSelectedAddressText(QString::number(data[1])); break;
        case 2: dispatcher.SetSelectedAddressText(QString::number(data[2])); break;
        default: dispatcher.SetSelectedAddressText(QStringLiteral("x1")); break;
    }

    size_t pos = 4;
    while (pos < size) {
        const uint8_t l = data[pos++];
        if (l == 0xFF) {
            a->threadResultIsExec = !a->threadResultIsExec;
            continue;
        }
        if (l == 0xFE) {
            if (b) b->threadResultIsExec = !b->threadResultIsExec;
            continue;
        }
        const size_t n = std::min<size_t>(1 + l % 64, size - pos);
        const QByteArray piece(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(n));
        pos += n;

        // A delivery decodes at most what the buffer holds: a few events per
        // byte are plenty.
        events.budget = 8 * static_cast<long long>(ctx.RxBuffer.size() + n) + 64;
        g_deliveryStartMs = NowMs();
        dispatcher.OnBytesReceived(piece);
        g_deliveryStartMs = 0;
        FUZZ_CHECK(registry.DeviceCount() <= 255);
    }
    return 0;
}
