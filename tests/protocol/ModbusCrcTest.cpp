// CRC-16/MODBUS and the two frame-area routines built on it.

#include <gtest/gtest.h>

#include "ProtocolDoubles.h"
#include "protocol/ModbusCrc.h"

namespace {

TEST(ModbusCrc, CheckValueAndKnownFrames) {
    EXPECT_EQ(ModbusCrc16(std::string("123456789")), 0x4B37);
    EXPECT_EQ(ModbusCrc16(std::string()), 0xFFFF);
    EXPECT_EQ(ModbusCrc16(Bytes({0x01, 0x06, 0x00, 0xBC, 0x4F, 0x4E})), 0x2AFC);
    EXPECT_EQ(WithModbusCrc(Bytes({0x01, 0x03, 0x00, 0x10, 0x00, 0x01})),
              Bytes({0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0x85, 0xCF}));
}

TEST(ModbusCrc, CrcControlReturnsTheWireOrderAndTakesTheCountModulo256) {
    std::array<uint8_t, 255> frame{};
    const std::string probe = Bytes({0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0x85, 0xCF});
    std::copy(probe.begin(), probe.end(), frame.begin());
    // (first CRC byte on the wire) * 256 + (second), comparable with the received pair.
    EXPECT_EQ(SwappedFrameCrc(frame, 6), 0x85CF);
    EXPECT_EQ(SwappedFrameCrc(frame, 256 + 6), 0x85CF);
    // A full frame with its CRC leaves a zero remainder.
    EXPECT_EQ(SwappedFrameCrc(frame, 8), 0x0000);
}

TEST(ModbusCrc, Podschet6ByteFillsTheFrameAreaAndAppendsTheCrc) {
    std::array<uint8_t, 255> frame{};
    frame[6] = 0x77;
    const std::string out = WithCrcOfFirstSixBytes(frame, Bytes({0x01, 0x06, 0x00, 0xBC, 0x4F, 0x4E}));
    EXPECT_EQ(out, Bytes({0x01, 0x06, 0x00, 0xBC, 0x4F, 0x4E, 0xFC, 0x2A}));
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[5], 0x4E);
    EXPECT_EQ(frame[6], 0x77);  // only six bytes are copied
}

}  // namespace
