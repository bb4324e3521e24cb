// Decoding of ASCII answers: echoes, results, identification, parameter
// replies and the stream of readings.

#include "ProtocolDoubles.h"

namespace {

using Status = std::pair<int, std::string>;

class AsciiAnswerTest : public ProtocolTest {
protected:
    // Each test starts with the send gate closed, so it can see which answers reopen it.
    AsciiAnswerTest() { ctx.ReadyToSend = false; }
};

// "%" + address + model + lower boundary + range + mark + serial, 39 characters.
std::string Ident(const std::string& address, char mark, const std::string& lower = "080.00",
                  const std::string& range = "0050.00", const std::string& serial = "0001234") {
    // The widths are 1 + 2 address + 10 model + space + 6 lower + space + 7 range + space + 1 mark
    // + space + 7 serial + carriage return, which makes the 39 characters checked below.
    return "%" + address + "KT7 12.1  " + " " + lower + " " + range + " " + mark + " " + serial + "\r";
}

TEST_F(AsciiAnswerTest, EchoRepliesAloneAreRecognised) {
    TDevice& d = Device("05");
    d.GetAnswer("!05ON\r");
    d.GetAnswer("!05OF\r");
    // Each echo of this sensor's address posts one status pair and reopens the gate.
    EXPECT_EQ(events.status, (std::vector<Status>{{0, "  Sensor on"}, {0, "  Sensor off"}}));
    EXPECT_TRUE(ctx.ReadyToSend);

    d.threadResultIsExec = true;
    d.GetAnswer("!05SB\r");
    // The SB echo ends streaming and, being an echo, hands on no readings.
    EXPECT_FALSE(d.threadResultIsExec);
    EXPECT_TRUE(events.readings.empty());

    events.status.clear();
    d.GetAnswer("!05FX\r");
    ASSERT_EQ(events.rows.size(), 1u);
    // The FX echo adds one Latched row carrying the answering address.
    EXPECT_EQ(events.rows[0].kind, TResultsRowKind::Latched);
    EXPECT_EQ(events.rows[0].address, "05");
    EXPECT_EQ(events.status, (std::vector<Status>{{1, "The result is latched"}}));
}

TEST_F(AsciiAnswerTest, DefaultsEchoClearsThePendingAcknowledgement) {
    TDevice& d = Device("05");
    ctx.DefaultsAckPending = true;
    d.GetAnswer("!05DF\r");
    EXPECT_FALSE(ctx.DefaultsAckPending);
    // The DF echo clears the pending flag and posts its status and the defaults-set event once
    // each.
    EXPECT_EQ(events.status, (std::vector<Status>{{1, "The defaults are set"}}));
    EXPECT_EQ(events.defaultsSet, 1);
    // The section is free again afterwards.
    EXPECT_TRUE(ctx.ReceiveSection.try_lock());
    ctx.ReceiveSection.unlock();
}

TEST_F(AsciiAnswerTest, EchoFollowedByAnotherLineOrForAnotherAddressChangesNothing) {
    TDevice& d = Device("05");
    ctx.DefaultsAckPending = true;
    // The cases are two lines at once, a foreign address, an extra carriage return and a missing
    // one. None of them is taken as an echo, yet each still reopens the gate and clears
    // StreamQuiet.
    for (const char* text : {"!05ON\r!05OF\r", "!06ON\r", "!05DF\r\r", "!05ON"}) {
        SCOPED_TRACE(text);
        ctx.ReadyToSend = false;
        ctx.StreamQuiet = true;
        d.GetAnswer(text);
        EXPECT_TRUE(ctx.ReadyToSend);
        EXPECT_FALSE(ctx.StreamQuiet);
    }
    EXPECT_TRUE(events.status.empty());
    EXPECT_TRUE(ctx.DefaultsAckPending);
}

TEST_F(AsciiAnswerTest, LatchedValueInTextEncodingWithOffset) {
    ctx.ShortStreamRecords = false;
    TDevice& d = Device("0A");
    d.pred_rez = 1;
    d.Range = 50;
    d.GetAnswer("!0AFR01234\r");
    EXPECT_EQ(d.wdSwitchResult, 1234);
    // With pred_rez 1 the raw value is offset by 25000: 1234 - 25000 = -23766, and that times
    // Range 50 over 50000 gives -23.766.
    EXPECT_DOUBLE_EQ(d.SwitchedResult, (1234 - 25000) * 50.0 / 50000);
    EXPECT_NEAR(d.SwitchedResult, -23.766, 1e-9);
    ASSERT_EQ(events.rows.size(), 1u);
    EXPECT_EQ(events.rows[0].kind, TResultsRowKind::ReadFromLatch);
    EXPECT_EQ(events.rows[0].raw, 1234);
    EXPECT_EQ(events.status, (std::vector<Status>{{1, "The result is read from the latch"}}));
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(AsciiAnswerTest, LastValueInShortEncoding) {
    ctx.ShortStreamRecords = true;
    TDevice& d = Device("0A");
    d.Range = 50;
    // In short encoding the value is two raw bytes after LR. Here 0xFF 0xFF, 65535, ends up as
    // kOutOfRange.
    d.GetAnswer("!0ALR" + Bytes({0xFF, 0xFF}) + "\r");
    EXPECT_EQ(d.wdLastResult, kOutOfRange);
    ASSERT_EQ(events.rows.size(), 1u);
    EXPECT_EQ(events.rows[0].kind, TResultsRowKind::LastResult);
    EXPECT_EQ(events.rows[0].raw, 0xFFFF);
    EXPECT_EQ(events.status, (std::vector<Status>{{1, "The last result has been read"}}));

    d.GetAnswer("!0ALR" + Bytes({0x30, 0x39}) + "\r");
    EXPECT_EQ(d.wdLastResult, 0x3039);
    // 0x3039 is 12345, which is scaled with no offset: 12345 × 50 / 50000 = 12.345.
    EXPECT_DOUBLE_EQ(d.LastResult, 0x3039 * 50.0 / 50000);
}

TEST_F(AsciiAnswerTest, MalformedResultValueThrowsWithTheGateStillClosed) {
    TDevice& d = Device("0A");
    ctx.ShortStreamRecords = false;
    // A non-digit, no digits, a value above 65535 and a sign each throw before the gate is
    // reopened.
    for (const char* text : {"!0AFR01X34\r", "!0ALR\r", "!0AFR99999\r", "!0AFR-0001\r"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(d.GetAnswer(text), TConversionError);
        EXPECT_FALSE(ctx.ReadyToSend);
    }
    ctx.ShortStreamRecords = true;
    // A short-encoding answer with no value bytes throws too, and none of the failed answers adds
    // a row or changes wdSwitchResult.
    EXPECT_THROW(d.GetAnswer("!0AFR\r"), TConversionError);
    EXPECT_TRUE(events.rows.empty());
    EXPECT_EQ(d.wdSwitchResult, 0);
}

TEST_F(AsciiAnswerTest, IdentificationFillsModelRangeSerialAndEmergency) {
    TDevice& d = Device("0A");
    const std::string text = Ident("0A", '!');
    ASSERT_EQ(text.size(), 39u);
    d.GetAnswer(text);
    // The model text is kept with its two trailing spaces.
    EXPECT_EQ(d.Model, "KT7 12.1  ");
    EXPECT_DOUBLE_EQ(d.ShortBound, 80.0);
    EXPECT_DOUBLE_EQ(d.Range, 50.0);
    EXPECT_EQ(d.SerialNumber, 1234);
    // The "!" mark sets Emergency, and the blank mark in the next identification clears it.
    EXPECT_TRUE(d.Emergency);
    EXPECT_TRUE(ctx.ReadyToSend);

    d.GetAnswer(Ident("0A", ' '));
    EXPECT_FALSE(d.Emergency);
}

TEST_F(AsciiAnswerTest, IdentificationNumbersAcceptEitherDecimalSeparator) {
    TDevice& d = Device("0A");
    for (char sep : {'.', ','}) {
        SCOPED_TRACE(sep);
        ctx.DecimalSeparator = sep;
        // Both separators are read whatever ctx.DecimalSeparator holds, so 012,50 is 12.5 and
        // 0100.25 is 100.25.
        d.GetAnswer(Ident("0A", ' ', "012,50", "0100.25"));
        EXPECT_DOUBLE_EQ(d.ShortBound, 12.5);
        EXPECT_DOUBLE_EQ(d.Range, 100.25);
    }
}

TEST_F(AsciiAnswerTest, BadIdentificationNumberThrowsAndKeepsTheOldValues) {
    TDevice& d = Device("0A");
    d.GetAnswer(Ident("0A", '!'));
    ctx.ReadyToSend = false;
    // A letter in the serial or in the lower boundary throws, leaving the gate closed and the
    // fields from the earlier identification in place.
    EXPECT_THROW(d.GetAnswer(Ident("0A", ' ', "080.00", "0050.00", "00A1234")), TConversionError);
    EXPECT_THROW(d.GetAnswer(Ident("0A", ' ', "08x.00")), TConversionError);
    EXPECT_FALSE(ctx.ReadyToSend);
    EXPECT_EQ(d.SerialNumber, 1234);
    EXPECT_TRUE(d.Emergency);
    // Another address's identification is not taken.
    d.GetAnswer(Ident("0B", ' ', "001.00"));
    EXPECT_DOUBLE_EQ(d.ShortBound, 80.0);
}

// ReadIdent forgets an earlier identification; only a "%" answer of this
// sensor whose numbers convert identifies it again.
TEST_F(AsciiAnswerTest, OnlyADecodedIdentificationIdentifies) {
    struct Case {
        const char* name;
        std::string answer;
        bool identified;
    };
    const Case cases[] = {
        {"identification", Ident("0A", ' '), true},
        {"bad serial number", Ident("0A", ' ', "080.00", "0050.00", "00A1234"), false},
        {"another address", Ident("0B", ' '), false},
        {"a parameter reply", "!0AR0101\r", false},
    };
    TDevice& d = Device("0A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Identified and the open gate are reset for each case so that every ReadIdent sends. A
        // throwing answer is swallowed, so its case still checks the flag.
        ctx.ReadyToSend = true;
        d.Identified = true;
        ASSERT_TRUE(d.ReadIdent());
        EXPECT_FALSE(d.Identified);
        try {
            d.GetAnswer(c.answer);
        } catch (const TConversionError&) {
        }
        EXPECT_EQ(d.Identified.load(), c.identified);
    }
}

TEST_F(AsciiAnswerTest, ParameterRepliesFillTheirField) {
    TDevice& d = Device("0A");
    // A parameter reply is R, two hex digits of parameter code and two of value. Lower-case
    // digits, as in 7f, are accepted.
    d.GetAnswer("!0AR1E01\r");
    d.GetAnswer("!0AR6000\r");
    d.GetAnswer("!0AR010A\r");
    d.GetAnswer("!0AR06FF\r");
    d.GetAnswer("!0AR1D7f\r");
    d.GetAnswer("!0AR0E01\r");
    d.GetAnswer("!0AR5F0C\r");
    d.GetAnswer("!0AR6BAb\r");
    d.GetAnswer("!0AR6F02\r");
    d.GetAnswer("!0AR7001\r");
    EXPECT_EQ(d.SinchroM, 1);
    // The MAC parts keep their two reply characters as text, case included, as "Ab" shows, instead
    // of converting them to numbers.
    EXPECT_EQ(d.KT7_MAC_1, "00");
    EXPECT_EQ(d.NetworkAddress, 0x0A);
    EXPECT_EQ(d.PeriodLo, 0xFF);
    EXPECT_EQ(d.SecondDiffSecondDiscreteOutputHi, 0x7F);
    EXPECT_EQ(d.pred_rez, 1);
    EXPECT_EQ(d.KT7_IPdest_4, 0x0C);
    EXPECT_EQ(d.KT7_RemoteMAC_6, "Ab");
    EXPECT_EQ(d.KT7_LocalPort_2, 2);
    EXPECT_EQ(d.AutoStream, 1);

    // The W echo has the same layout, so a write of code 01 updates the address too.
    d.GetAnswer("!0AW0107\r");  // reply to a write of the address
    EXPECT_EQ(d.NetworkAddress, 7);
}

TEST_F(AsciiAnswerTest, UnknownCodesAndForeignAddressesChangeNoField) {
    TDevice& d = Device("0A");
    d.GetAnswer("!0AR1033\r");  // R10 has no field
    d.GetAnswer("!0BR0233\r");
    d.GetAnswer("!0AW0233\r");
    d.GetAnswer("!0AX0233\r");
    // The R10 code, the 0B address, the W reply for 02 and the X letter set no field, yet every
    // one of these answers reopens the gate.
    EXPECT_EQ(d.GaugeOnOff, 0);
    EXPECT_EQ(d.NetworkAddress, 0);
    EXPECT_TRUE(ctx.ReadyToSend);
}

class StreamTest : public AsciiAnswerTest {
protected:
    // Stream answers are decoded only while threadResultIsExec is set, so every stream test raises
    // it.
    TDevice& Streaming(bool shortRecords) {
        ctx.ShortStreamRecords = shortRecords;
        TDevice& d = Device("01");
        d.threadResultIsExec = true;
        return d;
    }
};

TEST_F(StreamTest, IncompleteRecordWaitsInTheReceiveBuffer) {
    TDevice& d = Streaming(false);
    // A full long record is "!", five digits and a carriage return. The trailing "!0200" is short
    // of that and is kept for the next piece.
    d.GetAnswer("!01000\r!0200");
    EXPECT_EQ(events.readings, std::vector<uint16_t>{1000});
    EXPECT_EQ(events.shown, std::vector<uint16_t>{1000});
    EXPECT_EQ(RxBuffer(), "!0200");
    EXPECT_TRUE(ctx.ReadyToSend);
}

TEST_F(StreamTest, RecordsAreHandedOnInOrderThenTheLastIsShown) {
    TDevice& d = Streaming(false);
    ctx.StreamQuiet = true;
    d.GetAnswer("!00001\r!65534\r!65535\r");
    // Records 65534 and 65535 arrive as kNoData and kOutOfRange, and only the last record of the
    // piece is shown.
    EXPECT_EQ(events.readings, (std::vector<uint16_t>{1, kNoData, kOutOfRange}));
    EXPECT_EQ(events.shown, std::vector<uint16_t>{kOutOfRange});
    EXPECT_FALSE(ctx.StreamQuiet);
    EXPECT_EQ(RxBuffer(), "");
}

TEST_F(StreamTest, ShortRecordsCarryTwoRawBytes) {
    TDevice& d = Streaming(true);
    // A raw byte may itself be "!" or a carriage return.
    d.GetAnswer("!" + Bytes({0x12, 0x34}) + "\r!" + Bytes({0x21, 0x0D}) + "\r!" + Bytes({0xFF}));
    // Records are cut by length, four characters each, so the 0x21 and 0x0D value bytes are not
    // taken as a start or an end, and the lone "!" 0xFF waits.
    EXPECT_EQ(events.readings, (std::vector<uint16_t>{0x1234, 0x210D}));
    EXPECT_EQ(events.shown, std::vector<uint16_t>{0x210D});
    EXPECT_EQ(RxBuffer(), "!" + Bytes({0xFF}));
}

TEST_F(StreamTest, ShortRecordCutAtAValueByteOf0DIsCompletedByTheNextPiece) {
    TDevice& d = Streaming(true);
    // The dispatcher hands over a piece at the first 0x0D, here the high byte.
    SetRxBuffer("");
    d.GetAnswer("!" + Bytes({0x0D}));
    EXPECT_TRUE(events.readings.empty());
    EXPECT_EQ(RxBuffer(), "!" + Bytes({0x0D}));
    // The caller passes the held bytes plus the new ones, which makes the record whole and empties
    // the buffer.
    d.GetAnswer(RxBuffer() + Bytes({0x22}) + "\r");
    EXPECT_EQ(events.readings, std::vector<uint16_t>{0x0D22});
    EXPECT_EQ(RxBuffer(), "");
}

TEST_F(StreamTest, MalformedRecordIsReportedAndTheNextStillTaken) {
    TDevice& d = Streaming(false);
    // The third record is a digit too long: its terminator is not in place.
    d.GetAnswer("!01x00\r!12345\r!123456\r!00042\r");
    // The non-digit record and the over-long one each post "Data receive error". Decoding picks up
    // again at the next "!", so 12345 and 42 are still taken.
    EXPECT_EQ(events.readings, (std::vector<uint16_t>{12345, 42}));
    EXPECT_EQ(events.receiveErrors, (std::vector<std::string>{"Data receive error", "Data receive error"}));
    EXPECT_EQ(events.shown, std::vector<uint16_t>{42});
}

TEST_F(StreamTest, NoValidRecordShowsZero) {
    TDevice& d = Streaming(false);
    // A four-digit record has its carriage return one place early, so none is valid and 0 is
    // shown.
    d.GetAnswer("!1234\r!5678\r");
    EXPECT_TRUE(events.readings.empty());
    EXPECT_EQ(events.shown, std::vector<uint16_t>{0});
}

TEST_F(StreamTest, GarbageAheadOfTheFirstRecordIsCutOff) {
    TDevice& d = Streaming(false);
    // Characters before the first "!" are dropped without an error.
    d.GetAnswer("%x!00007\r");
    EXPECT_EQ(events.readings, std::vector<uint16_t>{7});
}

TEST_F(StreamTest, NotStreamingTakesNoReadings) {
    ctx.ShortStreamRecords = false;
    TDevice& d = Device("01");
    SetRxBuffer("kept");
    d.GetAnswer("!01000\r");
    EXPECT_TRUE(events.readings.empty());
    EXPECT_TRUE(events.shown.empty());
    // Without streaming the answer leaves the receive buffer as it was.
    EXPECT_EQ(RxBuffer(), "kept");
}

TEST_F(StreamTest, ValueCountStopsWithoutAFurtherStartCharacter) {
    struct Case {
        bool shortRecords;
        std::string text;
        int count;
    } cases[] = {
        {false, "", 0},
        {false, "!01000", 0},
        {false, "!01000\r", 1},
        {false, "!01000\r!0200", 1},
        {false, "!01000\rxxxxxxxxxxxxxx", 1},  // longer than a record, no further "!"
        {false, "!01000\rAB!0200", 2},         // characters ahead of a "!" still count as length
        {true, "!ab\r!cd\r!e", 2},
        {true, "!ab\r!cd\r!ef\r", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ctx.ShortStreamRecords = c.shortRecords;
        // A further value counts when a "!" lies ahead and at least a record's length of text
        // remains. After "!01000\r", the text "AB!0200" is seven characters with a "!" and counts,
        // while "!0200" alone is five and does not.
        EXPECT_EQ(Device("01").ValueCount(c.text), c.count);
    }
}

TEST_F(StreamTest, ExtractValueTakesOneRecordAndStoresTheRest) {
    ctx.ShortStreamRecords = false;
    TDevice& d = Device("01");
    std::string text = "xx!00123\r!00456\r!0";
    uint16_t count = 0;
    // The two leading characters are skipped and the first record gives 123. The rest is both
    // returned and stored as the receive buffer.
    EXPECT_TRUE(d.ExtractValue(count, text));
    EXPECT_EQ(count, 123);
    EXPECT_EQ(text, "!00456\r!0");
    EXPECT_EQ(RxBuffer(), "!00456\r!0");

    text = "!0045x\r!1";
    // A bad record is still consumed, so only "!1" remains.
    EXPECT_FALSE(d.ExtractValue(count, text));
    EXPECT_EQ(text, "!1");
    EXPECT_EQ(RxBuffer(), "!1");

    text = "no record";
    EXPECT_FALSE(d.ExtractValue(count, text));
    // With no "!" at all the text is left unchanged.
    EXPECT_EQ(text, "no record");
}

}  // namespace
