// Decoding of Modbus RTU answers placed in the frame area.

#include <algorithm>

#include "ProtocolDoubles.h"
#include "protocol/ModbusCrc.h"
#include "protocol/RegisterMap.h"

namespace {

using Status = std::pair<int, std::string>;

// Fixture for the Modbus answer decoder. Each test puts a frame where the receive path would leave
// it, calls GetAnswer_modbus, and checks the wait flags, the send gate, the stored device fields
// and the recorded events.
class ModbusAnswerTest : public ProtocolTest {
protected:
    // Starts in protocol mode 1 with ReadyToSend false, so any test that expects true afterwards
    // shows that the decoder itself reopened the gate.
    ModbusAnswerTest() {
        ctx.ProtocolMode = 1;
        ctx.ReadyToSend = false;
    }
    // As the receive path leaves it: the frame with its CRC in the receive
    // buffer and in the frame area.
    void Receive(TDevice& d, const std::string& withoutCrc) {
        // The CRC is appended here, so callers pass only address, function and payload. The same
        // bytes go to both the receive buffer and the frame area.
        const std::string frame = WithModbusCrc(withoutCrc);
        SetRxBuffer(frame);
        // Zeroing first keeps the tail of a longer earlier frame from remaining behind this one.
        ctx.ModbusFrame.fill(0);
        std::copy(frame.begin(), frame.end(), ctx.ModbusFrame.begin());
        d.GetAnswer_modbus();
    }
    // A function 3 answer with the given data bytes.
    void ReadAnswer(TDevice& d, const std::string& data) {
        // Builds address, 0x03, byte count, then the data. Two data bytes for device "01" give
        // five bytes before the CRC, and seven with it. Block(38) gives a byte count of 76.
        Receive(d, Bytes({d.AddressByte(), 0x03, static_cast<int>(data.size())}) + data);
    }
    // True if any of the seven request flags is still set. Used to check that an answer forgot
    // every outstanding request.
    bool AnyFlagRaised() {
        return ctx.MbWaitLastResult || ctx.MbWaitSwitchResult || ctx.MbWaitIdent || ctx.MbWaitFlags ||
               ctx.MbWaitAllParams || ctx.MbWaitPredRez || ctx.ModbusFlagsWritePending;
    }
    // Sets the same seven flags that AnyFlagRaised reads, so the two stay paired.
    void RaiseAllFlags() {
        for (auto* f : {&ctx.MbWaitLastResult, &ctx.MbWaitSwitchResult, &ctx.MbWaitIdent, &ctx.MbWaitFlags,
                        &ctx.MbWaitAllParams, &ctx.MbWaitPredRez, &ctx.ModbusFlagsWritePending})
            *f = true;
    }
};

// Function 0x83 is 0x03 with the exception bit set. Each code from 1 to 7 must clear all seven
// flags, reopen the gate and show exactly one text. Code 9 under function 0x86 clears the flags
// too but shows nothing.
TEST_F(ModbusAnswerTest, ExceptionForgetsEveryRequestAndShowsItsText) {
    const std::pair<int, const char*> cases[] = {
        {1, "Error (0x01): invalid command."},
        {2, "Error (0x02): the register address is not available."},
        {3, "Error (0x03): invalid data value."},
        {4, "Error (0x04): flash write error."},
        {5, "Error (0x05): invalid number of registers."},
        {6, "Error (0x06): attempting to write to the registers for reading."},
        {7, "Error (0x07): attempting to write to reserved registers."},
    };
    TDevice& d = Device("01");
    // Flags, gate and messages are reset on each pass, so each code is judged on its own answer.
    for (auto [code, text] : cases) {
        SCOPED_TRACE(code);
        RaiseAllFlags();
        ctx.ReadyToSend = false;
        events.messages.clear();
        Receive(d, Bytes({0x01, 0x83, code}));
        EXPECT_FALSE(AnyFlagRaised());
        EXPECT_TRUE(ctx.ReadyToSend);
        EXPECT_EQ(events.messages, std::vector<std::string>{text});
    }
    events.messages.clear();
    RaiseAllFlags();
    Receive(d, Bytes({0x01, 0x86, 0x09}));
    EXPECT_FALSE(AnyFlagRaised());
    EXPECT_TRUE(events.messages.empty());
}

// 0x3039 is 12345, and 12345 * 100 / 50000 = 24.69 mm with Range 100. The second answer goes to
// the latched result only after the first has cleared MbWaitLastResult.
TEST_F(ModbusAnswerTest, LastAndLatchedResults) {
    TDevice& d = Device("01");
    d.Range = 100;
    ctx.MbWaitLastResult = true;
    ctx.MbWaitSwitchResult = true;  // the last-result answer is taken first
    ReadAnswer(d, Bytes({0x30, 0x39}));
    EXPECT_EQ(d.wdLastResult, 12345);
    EXPECT_DOUBLE_EQ(d.LastResult, 12345 * 100.0 / 50000);
    EXPECT_FALSE(ctx.MbWaitLastResult);
    EXPECT_TRUE(ctx.MbWaitSwitchResult);
    // Seven bytes (three header, two data, two CRC) are still in the receive buffer after the
    // last-result answer. Only the latched-result answer below leaves it empty.
    EXPECT_EQ(RxBuffer().size(), 7u);

    // With pred_rez at 1, the expected millimetres subtract 25000 from the count. 0xFFFE is 65534,
    // so (65534 - 25000) * 100 / 50000 = 81.068 mm, while the stored count reads kNoData.
    d.pred_rez = 1;
    ReadAnswer(d, Bytes({0xFF, 0xFE}));
    EXPECT_EQ(d.wdSwitchResult, kNoData);
    EXPECT_DOUBLE_EQ(d.SwitchedResult, (65534 - 25000) * 100.0 / 50000);
    EXPECT_FALSE(ctx.MbWaitSwitchResult);
    EXPECT_EQ(RxBuffer(), "");

    // Each answer adds one results row and one status on panel 1, in the order the answers
    // arrived.
    ASSERT_EQ(events.rows.size(), 2u);
    EXPECT_EQ(events.rows[0].kind, TResultsRowKind::LastResult);
    EXPECT_EQ(events.rows[1].kind, TResultsRowKind::ReadFromLatch);
    EXPECT_EQ(events.rows[1].raw, kNoData);
    EXPECT_EQ(events.status, (std::vector<Status>{{1, "The last result has been read"},
                                                  {1, "The lock result was received"}}));
    EXPECT_TRUE(ctx.ReadyToSend);
}

// The 22 data bytes are a 10-character model and three big-endian 32-bit values in thousandths.
// 0x00013A74 = 80500 gives 80.5, 0xFFFFD025 = -12251 gives -12.251, and 0x00011170 = 70000.
TEST_F(ModbusAnswerTest, IdentificationRegisters) {
    TDevice& d = Device("01");
    ctx.MbWaitIdent = true;
    d.Emergency = true;
    // Model, lower boundary 80.5 mm, range -12.251 mm (signed), serial 70000.
    ReadAnswer(d, std::string("KT7 12.1  ") + Bytes({0x00, 0x01, 0x3A, 0x74}) + Bytes({0xFF, 0xFF, 0xD0, 0x25}) +
                      Bytes({0x00, 0x01, 0x11, 0x70}));
    EXPECT_EQ(d.Model, "KT7 12.1  ");
    EXPECT_DOUBLE_EQ(d.ShortBound, 80.5);
    EXPECT_DOUBLE_EQ(d.Range, -12.251);
    EXPECT_EQ(d.SerialNumber, 70000);
    EXPECT_TRUE(d.Emergency);  // not carried over Modbus
    EXPECT_FALSE(ctx.MbWaitIdent);
    EXPECT_EQ(RxBuffer(), "");
}

// Only the identification registers themselves identify the sensor: an
// exception or a short read answer to the request leaves it unidentified.
TEST_F(ModbusAnswerTest, OnlyADecodedIdentificationIdentifies) {
    // Ten model characters plus 12 zero bytes make the 22 data bytes of a complete identification
    // answer.
    const std::string full = std::string("KT7 12.1  ") + std::string(12, '\0');
    struct Case {
        const char* name;
        std::string frame;  // without its CRC
        bool identified;
    };
    const Case cases[] = {
        {"identification registers", Bytes({0x01, 0x03, 22}) + full, true},
        {"exception 2", Bytes({0x01, 0x83, 0x02}), false},
        {"exception without a text", Bytes({0x01, 0x83, 0x0B}), false},
        {"one register", Bytes({0x01, 0x03, 0x02, 0x00, 0x01}), false},
    };
    TDevice& d = Device("01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.ReadyToSend = true;
        d.Identified = true;  // from an earlier identification
        // ReadIdent must succeed and clear Identified before any answer arrives, so only the
        // decoder can set it back.
        ASSERT_TRUE(d.ReadIdent());
        EXPECT_FALSE(d.Identified);
        Receive(d, c.frame);
        // Identified is atomic and is read through load(). Exceptions, including code 0x0B which
        // has no text, and a one-register answer all leave it false.
        EXPECT_EQ(d.Identified.load(), c.identified);
        EXPECT_FALSE(ctx.MbWaitIdent);
        EXPECT_TRUE(ctx.ReadyToSend);
    }
    // A short answer stores nothing: the model stays that of the full answer.
    EXPECT_EQ(d.Model, "KT7 12.1  ");
}

// 0x000D has bits 0, 2 and 3 set. At level 6 this gives GaugeOnOff 1, AnalogExit 0, SinchroM 1 and
// AutoStream 1.
TEST_F(ModbusAnswerTest, FlagsRegisterBitsDependOnFirmwareLevel) {
    TDevice& d = Device("01");
    ctx.FirmwareLevel = 6;
    ctx.MbWaitFlags = true;
    ReadAnswer(d, Bytes({0x00, 0x0D}));
    EXPECT_EQ(d.GaugeOnOff, 1);
    EXPECT_EQ(d.AnalogExit, 0);
    EXPECT_EQ(d.SinchroM, 1);
    EXPECT_EQ(d.AutoStream, 1);
    EXPECT_FALSE(ctx.MbWaitFlags);

    // Level 0 keeps the synchronisation and autostream fields.
    ctx.FirmwareLevel = 0;
    ctx.MbWaitFlags = true;
    // 0x0002 sets only bit 1, so AnalogExit is 1 and GaugeOnOff is 0. SinchroM and AutoStream keep
    // the 1 left by the level 6 answer.
    ReadAnswer(d, Bytes({0x00, 0x02}));
    EXPECT_EQ(d.GaugeOnOff, 0);
    EXPECT_EQ(d.AnalogExit, 1);
    EXPECT_EQ(d.SinchroM, 1);
    EXPECT_EQ(d.AutoStream, 1);

    ctx.FirmwareLevel = 5;
    ctx.MbWaitFlags = true;
    // At level 5 SinchroM is decoded and becomes 0, but AutoStream keeps its earlier 1.
    ReadAnswer(d, Bytes({0x00, 0x00}));
    EXPECT_EQ(d.SinchroM, 0);
    EXPECT_EQ(d.AutoStream, 1);
}

// The 38-register block with register r holding the bytes (r, r + 0x80).
std::string Block(int registers) {
    std::string data;
    // Register 0x10 holds 0x10 0x90, register 0x11 holds 0x11 0x91, and so on. A value read from
    // the wrong register or byte therefore shows at once.
    for (int r = 0x10; r < 0x10 + registers; ++r) data += Bytes({r, r + 0x80});
    return data;
}

// Word fields take both bytes of their register, for example NetworkAddress 0x1090 from register
// 0x10. Hi fields take the first byte and Lo fields the second.
TEST_F(ModbusAnswerTest, ParameterBlockAtLevel6) {
    TDevice& d = Device("01");
    ctx.FirmwareLevel = 6;
    ctx.MbWaitAllParams = true;
    ReadAnswer(d, Block(38));
    EXPECT_FALSE(ctx.MbWaitAllParams);
    EXPECT_EQ(d.NetworkAddress, 0x1090);
    EXPECT_EQ(d.ByteFormat, 0x1191);
    EXPECT_EQ(d.Uart, 0x1292);
    EXPECT_EQ(d.PeriodHi, 0x13);
    EXPECT_EQ(d.PeriodLo, 0x93);
    EXPECT_EQ(d.Constant, 0x1494);
    EXPECT_EQ(d.TimeHi, 0x15);
    EXPECT_EQ(d.TimeLo, 0x95);
    EXPECT_EQ(d.TypeData, 0x1696);
    EXPECT_EQ(d.MiddlePoint, 0x1797);
    EXPECT_EQ(d.MedianPoint, 0x1898);
    EXPECT_EQ(d.LowLevelAnalogExitHi, 0x19);
    // The high byte of register 0x19 and the low byte of register 0x1A. The other byte of each
    // register is not checked here.
    EXPECT_EQ(d.HighLevelAnalogExitLo, 0x9A);
    EXPECT_EQ(d.DiscreteOutputs, 0x9B);
    EXPECT_EQ(d.FirstDiffFirstDiscreteOutputHi, 0x1C);
    EXPECT_EQ(d.SecondDiffFirstDiscreteOutputLo, 0x9D);
    EXPECT_EQ(d.FirstDiffSecondDiscreteOutputHi, 0x1E);
    EXPECT_EQ(d.SecondDiffSecondDiscreteOutputLo, 0x9F);
    EXPECT_EQ(d.exp_t_max_MB, 0x20);
    EXPECT_EQ(d.exp_t_max_LB, 0xA0);
    EXPECT_EQ(d.priority, 0xA1);
    EXPECT_EQ(d.QuickFix, 0x22A2);
    EXPECT_EQ(d.pred_rez, 0xA3);
    EXPECT_EQ(d.FixDiapAO_MB, 0x24);
    EXPECT_EQ(d.FixDiapDO_LB, 0xA5);
    EXPECT_EQ(d.KT7_IP_1, 0x26);
    EXPECT_EQ(d.KT7_IP_2, 0xA6);
    EXPECT_EQ(d.KT7_GWIP_1, 0x28);
    EXPECT_EQ(d.KT7_MASK_4, 0xAB);
    EXPECT_EQ(d.KT7_IPdest_4, 0xAD);
    // MAC fields keep their byte as two hex digits, so the high byte 0x2E of register 0x2E becomes
    // "2E".
    EXPECT_EQ(d.KT7_MAC_1, "2E");
    EXPECT_EQ(d.KT7_MAC_6, "B0");
    EXPECT_EQ(d.KT7_RemoteMAC_1, "31");
    EXPECT_EQ(d.KT7_RemoteMAC_6, "B3");
    EXPECT_EQ(d.KT7_RemotePort_1, 0x34);
    EXPECT_EQ(d.KT7_RemotePort_2, 0xB4);
    EXPECT_EQ(d.KT7_LocalPort_1, 0x35);
    EXPECT_EQ(d.KT7_LocalPort_2, 0xB5);
}

TEST_F(ModbusAnswerTest, ShortParameterBlockStoresOnlyTheRegistersItCarries) {
    TDevice& d = Device("01");
    ctx.FirmwareLevel = 6;
    ctx.MbWaitAllParams = true;
    // 22 registers run from 0x10 to 0x25. The low byte of 0x25 still reaches FixDiapDO_LB, while
    // the IP and MAC registers from 0x26 on keep their defaults of 0 and "".
    ReadAnswer(d, Block(22));
    EXPECT_EQ(d.FixDiapDO_LB, 0xA5);
    EXPECT_EQ(d.KT7_IP_1, 0);
    EXPECT_EQ(d.KT7_MAC_1, "");
    EXPECT_FALSE(ctx.MbWaitAllParams);
}

TEST_F(ModbusAnswerTest, MacByteIsStoredAsTwoUpperCaseDigits) {
    TDevice& d = Device("01");
    ctx.FirmwareLevel = 6;
    ctx.MbWaitAllParams = true;
    std::string data = Block(38);
    // Index 2 * (0x2E - 0x10) is the high byte of register 0x2E. A value below 0x10 must keep its
    // leading zero and give "0B".
    data[2 * (0x2E - 0x10)] = 0x0B;
    // Index 2 * (0x30 - 0x10) + 1 is the low byte of register 0x30. Lower-case input 0xab must
    // come out as "AB".
    data[2 * (0x30 - 0x10) + 1] = static_cast<char>(0xab);
    ReadAnswer(d, data);
    EXPECT_EQ(d.KT7_MAC_1, "0B");
    EXPECT_EQ(d.KT7_MAC_6, "AB");
}

TEST_F(ModbusAnswerTest, ParameterBlockBelowLevel6LeavesLaterFieldsAlone) {
    struct Case {
        int level;
        bool exposure, quickFix, predRez, fixedRanges;
    } cases[] = {{0, false, false, false, false},
                 {2, true, false, false, false},
                 {3, true, true, false, false},  // 19 registers end before 0x0023
                 {4, true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A new device for each level, so fields stored at one level cannot make another level
        // pass.
        TDevice& d = Device("01");
        ctx.FirmwareLevel = c.level;
        ctx.MbWaitAllParams = true;
        // The block length follows the level, so each level is fed exactly the registers that
        // ModbusBlockRegisterCount gives it.
        ReadAnswer(d, Block(ModbusBlockRegisterCount(c.level)));
        EXPECT_EQ(d.SecondDiffSecondDiscreteOutputLo, 0x9F);
        EXPECT_EQ(d.exp_t_max_MB, c.exposure ? 0x20 : 0);
        EXPECT_EQ(d.priority, c.exposure ? 0xA1 : 0);
        EXPECT_EQ(d.QuickFix, c.quickFix ? 0x22A2 : 0);
        EXPECT_EQ(d.pred_rez, c.predRez ? 0xA3 : 0);
        EXPECT_EQ(d.FixDiapDO_LB, c.fixedRanges ? 0xA5 : 0);
        EXPECT_EQ(d.KT7_IP_1, 0);
        EXPECT_EQ(d.KT7_MAC_1, "");
    }
}

TEST_F(ModbusAnswerTest, PredRezOnlyFromLevel3) {
    TDevice& d = Device("01");
    ctx.MbWaitPredRez = true;
    ctx.FirmwareLevel = 2;
    // At level 2 the answer is ignored. pred_rez stays 0 and the flag stays raised for a later
    // answer.
    ReadAnswer(d, Bytes({0x00, 0x01}));
    EXPECT_EQ(d.pred_rez, 0);
    EXPECT_TRUE(ctx.MbWaitPredRez);
    ctx.FirmwareLevel = 3;
    ReadAnswer(d, Bytes({0x00, 0x01}));
    EXPECT_EQ(d.pred_rez, 1);
    EXPECT_FALSE(ctx.MbWaitPredRez);
}

// With no flag raised, 0x1234 is stored nowhere and no row or status appears. Only the gate is
// reopened.
TEST_F(ModbusAnswerTest, ReadAnswerWithNoRequestOnlyReopensTheGate) {
    TDevice& d = Device("01");
    ReadAnswer(d, Bytes({0x12, 0x34}));
    EXPECT_TRUE(ctx.ReadyToSend);
    EXPECT_EQ(d.wdLastResult, 0);
    EXPECT_EQ(d.GaugeOnOff, 0);
    EXPECT_TRUE(events.rows.empty());
    EXPECT_TRUE(events.status.empty());
}

TEST_F(ModbusAnswerTest, CommandEchoes) {
    TDevice& d = Device("01");
    ctx.DefaultsAckPending = true;
    for (const char* code : {"ON", "OF", "FX", "DF", "FL"})
        Receive(d, Bytes({0x01, 0x06, 0x00, 0xBC, code[0], code[1]}));
    EXPECT_EQ(events.status, (std::vector<Status>{{0, "  Sensor on"},
                                                  {0, "  Sensor off"},
                                                  {1, "The result is latched"},
                                                  {1, "The defaults are set"}}));
    ASSERT_EQ(events.rows.size(), 1u);
    EXPECT_EQ(events.rows[0].kind, TResultsRowKind::Latched);
    // "DF" with DefaultsAckPending set clears the pending flag and reports DefaultsSet once.
    EXPECT_FALSE(ctx.DefaultsAckPending);
    EXPECT_EQ(events.defaultsSet, 1);
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(ModbusAnswerTest, FlagsWriteEchoOnlyClearsItsFlag) {
    TDevice& d = Device("01");
    ctx.ModbusFlagsWritePending = true;
    // With a flags write pending, an echo of register 0x0000 only clears that flag. Its 'O' 'N' is
    // not taken as the sensor-on command.
    Receive(d, Bytes({0x01, 0x06, 0x00, 0x00, 'O', 'N'}));
    EXPECT_FALSE(ctx.ModbusFlagsWritePending);
    EXPECT_TRUE(events.status.empty());
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(ModbusAnswerTest, BlockWriteEchoTakesTheAnsweringAddress) {
    TDevice& d = Device("01");
    // A function 0x10 echo of 22 registers from 0x0010, answered by address 0x22. The device
    // created as "01" takes 0x22 as its network address.
    Receive(d, Bytes({0x22, 0x10, 0x00, 0x10, 0x00, 0x16}));
    EXPECT_EQ(d.NetworkAddress, 0x22);
    EXPECT_TRUE(ctx.ReadyToSend);
}

}  // namespace
