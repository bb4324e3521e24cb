// Stream decoding throughput: answer text in, reading codes out through the
// stream branch of the ASCII answer decoder.
//
// Line rate at 921600 bit/s: 13,166 text records/s (7 bytes each) and
// 23,040 two-byte records/s (4 bytes each). One answer holds what the serial
// driver collects in one 30 ms poll (about 400 text or 690 short records), or
// a single record when bytes trickle in.

#include <benchmark/benchmark.h>

#include <string>

#include "protocol/Device.h"

namespace {

class CountingEvents : public IDeviceEvents {
public:
    void AddStreamReading(uint16_t count) override {
        ++readings;
        sum += count;
    }
    void ShowLastStreamReading(uint16_t count) override { last = count; }
    long long readings = 0;
    unsigned long long sum = 0;
    uint16_t last = 0;
};

std::string MakeAnswer(bool shortRecords, int records) {
    std::string text;
    for (int i = 0; i < records; ++i) {
        const unsigned value = static_cast<unsigned>(20000 + (i * 37) % 10000);
        text += '!';
        if (shortRecords) {
            text += static_cast<char>(value >> 8);
            text += static_cast<char>(value & 0xFF);
        } else {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%05u", value);
            text += digits;
        }
        text += '\r';
    }
    return text;
}

// Arguments: encoding (0 text, 1 short), records per answer.
void BM_StreamDecode(benchmark::State& state) {
    const bool shortRecords = state.range(0) == 1;
    const int records = static_cast<int>(state.range(1));
    TProtocolContext ctx;
    CountingEvents events;
    ctx.Events = &events;
    ctx.ShortStreamRecords = shortRecords;
    TDevice device(ctx, "01");
    device.threadResultIsExec = true;
    const std::string answer = MakeAnswer(shortRecords, records);

    for (auto _ : state) {
        device.GetAnswer(answer);
        benchmark::DoNotOptimize(events.sum);
    }
    if (events.readings != static_cast<long long>(state.iterations()) * records)
        state.SkipWithError("reading count mismatch");
    state.counters["readings/s"] = benchmark::Counter(static_cast<double>(events.readings),
                                                      benchmark::Counter::kIsRate);
    state.SetLabel(shortRecords ? "two-byte records" : "text records");
}

BENCHMARK(BM_StreamDecode)
    ->ArgNames({"short", "records"})
    ->Args({0, 1})
    ->Args({0, 400})
    ->Args({1, 1})
    ->Args({1, 690});

}  // namespace

BENCHMARK_MAIN();
