// Command frames of both protocols, the send gate and the Modbus request flags.

#include <functional>

#include "ProtocolDoubles.h"
#include "protocol/ModbusCrc.h"

namespace {

using Command = std::function<bool(TDevice&)>;

struct FrameCase {
    const char* name;
    Command send;
    std::string expected;  // what reaches the port
};

class FramesTest : public ProtocolTest {};

TEST_F(FramesTest, AsciiFramesAreByteExact) {
    // Only WriteParam goes to the write target; every other frame uses the device's own address.
    ctx.SetWriteTargetAddress("05");
    // An ASCII frame is "#", the two-character address, the command and a carriage return.
    // Read_No_xx writes its code as two upper-case hex digits, so 14 gives 0E. ReadAllSwitchResult
    // goes to address 00, and StopThreadResult is led by a fixed filler.
    const FrameCase cases[] = {
        {"SwitchOn", &TDevice::SwitchOn, "#0AON\r"},
        {"SwitchOff", &TDevice::SwitchOff, "#0AOF\r"},
        {"Read_No_xx(0x0E)", [](TDevice& d) { return d.Read_No_xx(14); }, "#0AR0E\r"},
        {"Read_No_xx(0x6F)", [](TDevice& d) { return d.Read_No_xx(0x6F); }, "#0AR6F\r"},
        {"Read_No_0E", &TDevice::Read_No_0E, "#0AR0E\r"},
        {"WriteParam uses the write target", [](TDevice& d) { return d.WriteParam(1, "0B"); }, "#05W010B\r"},
        {"SaveToFlash", &TDevice::SaveToFlash, "#0AFL\r"},
        {"SetParmDefault", &TDevice::SetParmDefault, "#0ADF\r"},
        {"SwitchResult", &TDevice::SwitchResult, "#0AFX\r"},
        {"ReadSwitchResult", &TDevice::ReadSwitchResult, "#0AFR\r"},
        {"ReadLastResult", &TDevice::ReadLastResult, "#0ALR\r"},
        {"ReadIdent", &TDevice::ReadIdent, "#0AID\r"},
        {"StartThreadResult", &TDevice::StartThreadResult, "#0AST\r"},
        {"StopThreadResult", &TDevice::StopThreadResult, "takqxqzi#0ASB\r"},
        {"ReadAllSwitchResult", &TDevice::ReadAllSwitchResult, "#00FX\r"},
    };
    TDevice& d = Device("0A");
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        // Each frame closes the gate, so it is reopened before every case.
        ctx.ReadyToSend = true;
        EXPECT_TRUE(c.send(d));
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], c.expected);
    }
}

TEST_F(FramesTest, SwitchOnForAddress1FIsSixBytes) {
    Device("1F").SwitchOn();
    ASSERT_EQ(port.writes.size(), 1u);
    // This is the same kind of frame compared as bytes, six of them for a two-character address.
    EXPECT_EQ(port.writes[0], Bytes({0x23, 0x31, 0x46, 0x4F, 0x4E, 0x0D}));
}

TEST_F(FramesTest, StopThreadResultKeepsTheFillerOutOfDCommand) {
    TDevice& d = Device("05");
    d.StopThreadResult();
    ASSERT_EQ(port.writes.size(), 1u);
    // Eight filler characters plus the six-byte frame make 14, and DCommand holds only the frame.
    EXPECT_EQ(port.writes[0].size(), 14u);
    EXPECT_EQ(port.writes[0], "takqxqzi#05SB\r");
    EXPECT_EQ(d.DCommand, "#05SB\r");
}

TEST_F(FramesTest, ModbusFramesAreByteExact) {
    ctx.ProtocolMode = 1;
    ctx.FirmwareLevel = 6;
    ctx.SetWriteTargetAddress("05");
    // A Modbus frame is an address byte, a function code and register words. Function 0x06 writes
    // one register, 0x03 reads, and 0x10 writes a block with a register count and a byte count.
    // The block WriteParam goes to the write target 0x05.
    const FrameCase cases[] = {
        {"SwitchOn", &TDevice::SwitchOn, Bytes({0x1A, 0x06, 0x00, 0xBC, 0x4F, 0x4E})},
        {"SwitchOff", &TDevice::SwitchOff, Bytes({0x1A, 0x06, 0x00, 0xBC, 0x4F, 0x46})},
        {"SwitchResult", &TDevice::SwitchResult, Bytes({0x1A, 0x06, 0x00, 0xBC, 0x46, 0x58})},
        {"SetParmDefault", &TDevice::SetParmDefault, Bytes({0x1A, 0x06, 0x00, 0xBC, 0x44, 0x46})},
        {"SaveToFlash", &TDevice::SaveToFlash, Bytes({0x1A, 0x06, 0x00, 0xBC, 0x46, 0x4C})},
        {"ReadAllSwitchResult", &TDevice::ReadAllSwitchResult, Bytes({0x00, 0x06, 0x00, 0xBC, 0x46, 0x58})},
        {"ReadLastResult", &TDevice::ReadLastResult, Bytes({0x1A, 0x03, 0x01, 0x01, 0x00, 0x01})},
        {"ReadSwitchResult", &TDevice::ReadSwitchResult, Bytes({0x1A, 0x03, 0x01, 0x00, 0x00, 0x01})},
        {"ReadIdent", &TDevice::ReadIdent, Bytes({0x1A, 0x03, 0x00, 0xBD, 0x00, 0x0B})},
        {"Read_Flag_modbus", &TDevice::Read_Flag_modbus, Bytes({0x1A, 0x03, 0x00, 0x00, 0x00, 0x01})},
        {"ReadAllParam_modbus", &TDevice::ReadAllParam_modbus, Bytes({0x1A, 0x03, 0x00, 0x10, 0x00, 0x26})},
        {"Read_No_0E", &TDevice::Read_No_0E, Bytes({0x1A, 0x03, 0x00, 0x23, 0x00, 0x01})},
        {"WriteParam block", [](TDevice& d) { return d.WriteParam(1, Bytes({0x00, 0x07, 0x12, 0x34})); },
         Bytes({0x05, 0x10, 0x00, 0x10, 0x00, 0x02, 0x04, 0x00, 0x07, 0x12, 0x34})},
    };
    TDevice& d = Device("1A");
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        ctx.ReadyToSend = true;
        EXPECT_TRUE(c.send(d));
        ASSERT_EQ(port.writes.size(), 1u);
        // Every frame ends in its CRC, and under Modbus DCommand holds the whole frame, CRC
        // included.
        EXPECT_EQ(port.writes[0], WithModbusCrc(c.expected));
        EXPECT_EQ(d.DCommand, port.writes[0]);
    }
}

TEST_F(FramesTest, ModbusKnownFramesCarryTheirCrc) {
    ctx.ProtocolMode = 1;
    Device("01").SwitchOn();
    ASSERT_EQ(port.writes.size(), 1u);
    // Literal CRC bytes check WithModbusCrc itself, not just agreement with it.
    EXPECT_EQ(port.writes[0], Bytes({0x01, 0x06, 0x00, 0xBC, 0x4F, 0x4E, 0xFC, 0x2A}));
    // The second argument picks the protocol, as the ASCII probes below pass 0.
    EXPECT_EQ(SearchProbeFrame(1, 1), Bytes({0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0x85, 0xCF}));
}

TEST_F(FramesTest, SearchProbeAsciiWritesTheAddressInHex) {
    EXPECT_EQ(SearchProbeFrame(1, 0), "#01R01\r");
    EXPECT_EQ(SearchProbeFrame(0x1A, 0), "#1AR01\r");
    // The address is written in upper-case hex with at least two digits, so 0x100 gives three
    // digits rather than being cut to 00.
    EXPECT_EQ(SearchProbeFrame(0x100, 0), "#100R01\r");
}

TEST_F(FramesTest, ModbusAddressByteIsTheHexAddressText) {
    ctx.ProtocolMode = 1;
    Device("1A").SwitchOff();
    // The gate is reopened between the two sends so that both reach the port.
    ctx.ReadyToSend = true;
    Device("10").SwitchOff();
    ASSERT_EQ(port.writes.size(), 2u);
    // "1A" and "10" are read as hex, so the second address byte is 0x10, not 10.
    EXPECT_EQ(static_cast<uint8_t>(port.writes[0][0]), 0x1A);
    EXPECT_EQ(static_cast<uint8_t>(port.writes[1][0]), 0x10);
}

TEST_F(FramesTest, StreamAndParameterReadsStayAsciiUnderModbus) {
    ctx.ProtocolMode = 1;
    TDevice& d = Device("03");
    d.Read_No_xx(0x14);
    ctx.ReadyToSend = true;
    d.StartThreadResult();
    ctx.ReadyToSend = true;
    d.StopThreadResult();
    // Under Modbus these three still go out as ASCII frames, filler included.
    EXPECT_EQ(port.writes, (std::vector<std::string>{"#03R14\r", "#03ST\r", "takqxqzi#03SB\r"}));
}

TEST_F(FramesTest, ModbusWriteParamFlagsRegisterWhileFlagsWritePending) {
    ctx.ProtocolMode = 1;
    ctx.SetWriteTargetAddress("07");
    ctx.ModbusFlagsWritePending = true;
    TDevice& d = Device("09");
    d.mb_version_for_RW_all_N = "\x26";
    EXPECT_TRUE(d.WriteParam(2, Bytes({0x00, 0x0D})));
    ASSERT_EQ(port.writes.size(), 1u);
    // With the flags write pending, WriteParam writes its two bytes to register 0 with function
    // 0x06 at the write target, and it leaves the recorded register count alone.
    EXPECT_EQ(port.writes[0], WithModbusCrc(Bytes({0x07, 0x06, 0x00, 0x00, 0x00, 0x0D})));
    EXPECT_EQ(d.mb_version_for_RW_all_N, "\x26");
    EXPECT_TRUE(ctx.ModbusFlagsWritePending);  // cleared by the echo, not by the request
}

TEST_F(FramesTest, ModbusBlockWriteRecordsTheRegisterCount) {
    ctx.ProtocolMode = 1;
    ctx.SetWriteTargetAddress("07");
    TDevice& d = Device("09");
    const std::string block(2 * 22, '\x01');
    EXPECT_TRUE(d.WriteParam(0, block));
    // 44 bytes are 22 registers, 0x16, which is recorded in mb_version_for_RW_all_N. The frame
    // carries 0x16 as the register count and 0x2C, that is 44, as the byte count.
    EXPECT_EQ(d.mb_version_for_RW_all_N, std::string(1, '\x16'));
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], WithModbusCrc(Bytes({0x07, 0x10, 0x00, 0x10, 0x00, 0x16, 0x2C}) + block));
}

TEST_F(FramesTest, ReadAllParamRegisterCountFollowsFirmwareLevel) {
    ctx.ProtocolMode = 1;
    // Levels 0 and 1 read 0x10 registers, 2 reads 0x12, 3 reads 0x13, 4 and 5 read 0x16, and 6 and
    // 7 read 0x26.
    const std::pair<int, int> levels[] = {{0, 0x10}, {1, 0x10}, {2, 0x12}, {3, 0x13},
                                          {4, 0x16}, {5, 0x16}, {6, 0x26}, {7, 0x26}};
    TDevice& d = Device("01");
    for (auto [level, n] : levels) {
        SCOPED_TRACE(level);
        ctx.FirmwareLevel = level;
        ctx.ReadyToSend = true;
        SetRxBuffer("stale");
        port.writes.clear();
        d.ReadAllParam_modbus();
        EXPECT_EQ(d.mb_version_for_RW_all_N, std::string(1, static_cast<char>(n)));
        // The block read also clears whatever was left in the receive buffer.
        EXPECT_EQ(RxBuffer(), "");
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], WithModbusCrc(Bytes({0x01, 0x03, 0x00, 0x10, 0x00, n})));
    }
}

TEST_F(FramesTest, ModbusReadsRaiseTheirOutstandingFlag) {
    ctx.ProtocolMode = 1;
    struct FlagCase {
        const char* name;
        Command send;
        std::atomic<bool>* raised;
    } cases[] = {
        {"ReadLastResult", &TDevice::ReadLastResult, &ctx.MbWaitLastResult},
        {"ReadSwitchResult", &TDevice::ReadSwitchResult, &ctx.MbWaitSwitchResult},
        {"ReadIdent", &TDevice::ReadIdent, &ctx.MbWaitIdent},
        {"Read_Flag_modbus", &TDevice::Read_Flag_modbus, &ctx.MbWaitFlags},
        {"ReadAllParam_modbus", &TDevice::ReadAllParam_modbus, &ctx.MbWaitAllParams},
        {"Read_No_0E", &TDevice::Read_No_0E, &ctx.MbWaitPredRez},
    };
    TDevice& d = Device("01");
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.ReadyToSend = true;
        *c.raised = false;
        c.send(d);
        EXPECT_TRUE(*c.raised);
    }
    // The flags read and the block read exclude each other.
    ctx.ReadyToSend = true;
    // Raising the flags-read wait clears the block-read wait, and the block read clears the flags
    // wait in turn.
    d.Read_Flag_modbus();
    EXPECT_TRUE(ctx.MbWaitFlags);
    EXPECT_FALSE(ctx.MbWaitAllParams);
    ctx.ReadyToSend = true;
    d.ReadAllParam_modbus();
    EXPECT_FALSE(ctx.MbWaitFlags);
    EXPECT_TRUE(ctx.MbWaitAllParams);
}

TEST_F(FramesTest, ClosedGateRefusesEveryCommandButTheBroadcastLatch) {
    const Command gated[] = {
        &TDevice::SwitchOn,         &TDevice::SwitchOff,         [](TDevice& d) { return d.Read_No_xx(1); },
        &TDevice::Read_No_0E,       [](TDevice& d) { return d.WriteParam(1, "01"); },
        &TDevice::SaveToFlash,      &TDevice::SetParmDefault,    &TDevice::SwitchResult,
        &TDevice::ReadSwitchResult, &TDevice::ReadLastResult,    &TDevice::ReadIdent,
        &TDevice::StartThreadResult, &TDevice::StopThreadResult, &TDevice::Read_Flag_modbus,
        &TDevice::ReadAllParam_modbus,
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ctx.ProtocolMode = mode;
        ctx.ReadyToSend = false;
        TDevice& d = Device("05");
        for (const Command& send : gated) EXPECT_FALSE(send(d));
        EXPECT_TRUE(port.writes.empty());
        EXPECT_FALSE(ctx.MbWaitLastResult || ctx.MbWaitSwitchResult || ctx.MbWaitIdent || ctx.MbWaitFlags ||
                     ctx.MbWaitAllParams || ctx.MbWaitPredRez);
        // The broadcast latch gets past the closed gate. Its frame is six bytes in ASCII and eight
        // in Modbus with the CRC, and the gate stays closed after it.
        EXPECT_TRUE(d.ReadAllSwitchResult());
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0].size(), mode == 0 ? 6u : 8u);
        EXPECT_FALSE(ctx.ReadyToSend);
        port.writes.clear();
    }
}

TEST_F(FramesTest, GateAcceptsOneFrameUntilAnAnswerReopensIt) {
    TDevice& d = Device("05");
    // SendCommand writes any text as given and closes the gate.
    EXPECT_TRUE(d.SendCommand("a"));
    EXPECT_FALSE(d.GateOpen());
    EXPECT_FALSE(d.SendCommand("b"));
    EXPECT_EQ(port.writes, std::vector<std::string>{"a"});
    // An echo from this sensor reopens the gate.
    d.GetAnswer("!05ON\r");
    EXPECT_TRUE(d.GateOpen());
    EXPECT_TRUE(d.SendCommand("c"));
}

TEST_F(FramesTest, FailedPortWriteStillClosesTheGate) {
    port.writeSucceeds = false;
    TDevice& d = Device("05");
    // SwitchOn reports that the gate let it through even though the write failed, and the gate is
    // closed all the same.
    EXPECT_TRUE(d.SwitchOn());
    EXPECT_FALSE(ctx.ReadyToSend);
    // The broadcast latch reports the write itself.
    EXPECT_FALSE(d.ReadAllSwitchResult());
}

TEST_F(FramesTest, ReadIdentWaitsTheSearchDelayOfAtLeast10Ms) {
    TDevice& d = Device("05");
    ctx.SearchDelay = 40;
    d.ReadIdent();
    ctx.SearchDelay = 5;
    d.ReadIdent();  // gate closed: still waits
    // The wait is SearchDelay raised to at least 10, and it is also waited when the gate refuses
    // the frame.
    EXPECT_EQ(sleeps, (std::vector<int>{40, 10}));
}

TEST_F(FramesTest, StartThreadResultMarksStreamingEvenWhenTheGateIsClosed) {
    TDevice& d = Device("05");
    ctx.ReadyToSend = false;
    EXPECT_FALSE(d.StartThreadResult());
    // Streaming is marked although the frame is refused, so stream answers are decoded even
    // without the start command having been sent.
    EXPECT_TRUE(d.threadResultIsExec);
}

}  // namespace
