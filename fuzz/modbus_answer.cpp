// Modbus RTU answers of a sensor: TDevice::GetAnswer_modbus on any frame,
// with any firmware level and any set of outstanding requests.
//
// Input: byte 0 the outstanding-request flags (one bit each), byte 1 the
// firmware level (modulo 7), the rest the frame (at most 255 bytes; the rest
// of the frame area keeps what an earlier frame left, here zeros).

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "protocol/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t wait = data[0];
    TProtocolContext ctx;
    ctx.MbWaitLastResult = (wait & 0x01) != 0;
    ctx.MbWaitSwitchResult = (wait & 0x02) != 0;
    ctx.MbWaitIdent = (wait & 0x04) != 0;
    ctx.MbWaitFlags = (wait & 0x08) != 0;
    ctx.MbWaitAllParams = (wait & 0x10) != 0;
    ctx.MbWaitPredRez = (wait & 0x20) != 0;
    ctx.ModbusFlagsWritePending = (wait & 0x40) != 0;
    ctx.FirmwareLevel = data[1] % 7;
    const size_t n = std::min<size_t>(size - 2, ctx.ModbusFrame.size());
    std::copy(data + 2, data + 2 + n, ctx.ModbusFrame.begin());
    ctx.RxBuffer.assign(reinterpret_cast<const char*>(data + 2), n);

    TDevice device(ctx, "01");
    device.GetAnswer_modbus();
    FUZZ_CHECK(ctx.ReadyToSend.load());
    if (ctx.ModbusFrame[1] & 0x80) {
        // An exception answer ends every outstanding request.
        FUZZ_CHECK(!ctx.MbWaitLastResult && !ctx.MbWaitSwitchResult && !ctx.MbWaitIdent && !ctx.MbWaitFlags &&
                   !ctx.MbWaitAllParams && !ctx.MbWaitPredRez && !ctx.ModbusFlagsWritePending);
    }
    return 0;
}
