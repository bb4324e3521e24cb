// ASCII answers of a sensor: TDevice::ValueCount, ExtractValue and GetAnswer
// on any bytes, with any stream and record-format state.
//
// Input: byte 0 flags (bit 0 two-byte records, bit 1 decimal comma, bit 2 the
// sensor streams, bit 3 the address text is bytes 1-2 as they are instead of
// byte 1 in hexadecimal), bytes 1-2 the address, the rest the answer text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "protocol/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    std::string address;
    if (flags & 0x08) {
        address.assign(reinterpret_cast<const char*>(data + 1), 2);
    } else {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", data[1]);
        address = hex;
    }
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    TProtocolContext ctx;
    ctx.ShortStreamRecords = (flags & 0x01) != 0;
    ctx.DecimalSeparator = (flags & 0x02) ? ',' : '.';
    TDevice device(ctx, address);
    device.threadResultIsExec = (flags & 0x04) != 0;

    const int records = device.ValueCount(text);
    FUZZ_CHECK(records >= 0 && size_t(records) <= text.size());

    // Every call consumes at least one record's worth or stops: taking all
    // records never needs more calls than there are characters.
    std::string rest = text;
    for (size_t calls = 0;; ++calls) {
        FUZZ_CHECK(calls <= text.size());
        const size_t before = rest.size();
        uint16_t count = 0;
        const bool ok = device.ExtractValue(count, rest);
        FUZZ_CHECK(rest.size() <= before);
        FUZZ_CHECK(ctx.RxBuffer == rest);
        if (rest.size() == before) {
            FUZZ_CHECK(!ok);
            break;
        }
    }

    try {
        device.GetAnswer(text);
    } catch (const TConversionError&) {
        // A malformed number in an answer is reported to the operator.
    }
    FUZZ_CHECK(ctx.ReadyToSend.load());
    return 0;
}
