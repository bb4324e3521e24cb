// The parameter table: titles, editors, read order, value texts and the
// display of a device's fields on the tab, also through the answer decoders.

#include <gtest/gtest.h>

#include "tests/support/SameForm.h"
#include "tests/support/SampleParameters.h"
#include "parameters/FirmwareLevel.h"
#include "parameters/ParameterWrite.h"
#include "protocol/Device.h"
#include "text/HexText.h"

namespace {

// GridRowTitle returns an empty text past the last row. The visible row count grows from 17 at
// levels 0 and 1 to 21 from level 4. Every row from 0 to kGridRowCount - 1 must map to a table
// entry whose Title equals the row title.
TEST(ParameterTable, RowTitlesAndRowCounts) {
    EXPECT_EQ(GridRowTitle(0), "Network address");
    EXPECT_EQ(GridRowTitle(5), "\xD0\xA1oefficient of the data stream thinning, n");  // Cyrillic Es
    EXPECT_EQ(GridRowTitle(7), "Acceptable time of signal absense, ms");
    EXPECT_EQ(GridRowTitle(13), "2-nd swing of the 2-nd discrete output:");
    EXPECT_EQ(GridRowTitle(20), "Fixed range of the digital outputs");
    EXPECT_EQ(GridRowTitle(21), "");
    const int rows[] = {17, 17, 18, 19, 21, 21, 21};
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(GridRowCount(level), rows[level]);
    for (int row = 0; row < kGridRowCount; ++row) {
        ASSERT_NE(ParamOfGridRow(row), nullptr) << row;
        EXPECT_EQ(ParamOfGridRow(row)->Title, GridRowTitle(row));
    }
}

// Row 6, the period computed from other rows, has no editor in the case checked. Rows 1, 3, 14 and
// 15 offer lists. GridEditorList for row 18 is empty below level 3 even though its editor kind is
// already a list.
TEST(ParameterTable, GridEditors) {
    EXPECT_EQ(GridEditorKind(6, 0), TEditorKind::None);
    EXPECT_EQ(GridEditorKind(0, 6), TEditorKind::Text);
    EXPECT_EQ(GridEditorKind(15, 0), TEditorKind::List);
    EXPECT_EQ(GridEditorKind(15, 1), TEditorKind::Text);
    EXPECT_EQ(GridEditorList(15, 0), (std::vector<std::string>{"1", "2", "4", "8", "16", "32"}));
    EXPECT_EQ(GridEditorList(14, 0), (std::vector<std::string>{"averaging", "median filtering"}));
    EXPECT_EQ(GridEditorList(1, 0), (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(GridEditorKind(18, 2), TEditorKind::List);
    EXPECT_TRUE(GridEditorList(18, 2).empty());  // the list exists from level 3
    EXPECT_EQ(GridEditorList(18, 3), (std::vector<std::string>{"in its pure form", "derivative"}));
    EXPECT_EQ(GridEditorList(3, 0).size(), 8u);
    EXPECT_EQ(GridEditorList(3, 0).front(), "9600 baud");
}

// Level 0 reads 01 to 0D and then 11 to 1D, 13 + 13 = 26 requests. Level 3 inserts 0E directly
// after 0D, and level 5 places the Ethernet block starting at 50 at index 36, ending with 70.
TEST(ParameterTable, ReadOrderPerLevel) {
    std::vector<uint8_t> level0;
    for (int id = 0x01; id <= 0x0D; ++id) level0.push_back(uint8_t(id));
    for (int id = 0x11; id <= 0x1D; ++id) level0.push_back(uint8_t(id));
    EXPECT_EQ(AsciiReadOrder(0), level0);

    const std::vector<uint8_t> level3 = AsciiReadOrder(3);
    EXPECT_EQ(level3[13], 0x0E);  // right after 0D
    EXPECT_EQ(level3.back(), 0x22);

    const std::vector<uint8_t> level5 = AsciiReadOrder(5);
    EXPECT_EQ(level5[36], 0x50);
    EXPECT_EQ(level5.back(), 0x70);

    const int counts[] = {26, 28, 31, 32, 36, 69, 69};
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(ReadRequestCount(level), counts[level]) << level;
}

// PeriodText counts tenths: 65535 gives "6553,5" with ',' as separator. OutputPeriodText
// multiplies the count by that period, so 7 × 1234.5 = 8641.5. OutputPeriodFromTexts reads either
// separator in its input and writes the chosen one. It returns an empty text when either input
// fails to parse.
TEST(ParameterTable, PeriodTexts) {
    EXPECT_EQ(PeriodText(1, '.'), "0.1");
    EXPECT_EQ(PeriodText(65535, ','), "6553,5");
    EXPECT_EQ(PeriodText(0, '.'), "0.0");
    EXPECT_EQ(OutputPeriodText(7, 12345, '.'), "8641.5");
    EXPECT_EQ(OutputPeriodText(255, 65535, ','), "1671142,5");
    // Eight significant digits.
    EXPECT_EQ(OutputPeriodText(65535, 65535, '.'), "429483620.0");
    EXPECT_EQ(OutputPeriodFromTexts("7", "1234,5", ','), "8641,5");
    EXPECT_EQ(OutputPeriodFromTexts("3", "0.5", ','), "1,5");
    EXPECT_EQ(OutputPeriodFromTexts("x", "0.5", '.'), "");
    EXPECT_EQ(OutputPeriodFromTexts("3", "", '.'), "");
    // 2 × 1e300 has 301 integer digits, and with ".0" the text is 303 characters long.
    const std::string huge = OutputPeriodFromTexts("2", "1e300", '.');  // written out in full
    EXPECT_EQ(huge.size(), 303u);
    EXPECT_EQ(huge.substr(huge.size() - 2), ".0");
}

// Filling from the sample device at each level must show exactly what SampleFormAtLevel gives.
// QuickFix 7 feeds the latching mode from level 4, and 1 checks the latching box below it. The
// fill also sets the device's ComPortSpeed from its baud-rate code.
TEST(ParameterDisplay, ShowsWhatExistsAtEachLevel) {
    for (int level = 0; level <= 6; ++level) {
        SCOPED_TRACE(level);
        TProtocolContext ctx;
        TDevice d(ctx, "0A");
        FillSampleDevice(d);
        d.QuickFix = level >= 4 ? 7 : 1;
        TParamFormState form;
        FillParamForm(d, level, '.', form);
        ExpectSameForm(form, SampleFormAtLevel(level));
        EXPECT_EQ(d.ComPortSpeed, 19200);
    }
}

// The fill starts from the full sample, so each empty cell or cleared choice proves that a code
// with no text overwrites the old value. Even so, Uart code 0 still sets ComPortSpeed to 115200,
// and DiscreteOutputs 03 clears both outputs. SinchroM 4, priority 2 and AutoStream 2 fall back to
// the first item or to unchecked.
TEST(ParameterDisplay, CodesWithoutTextEmptyTheCellOrClearTheSelection) {
    TProtocolContext ctx;
    TDevice d(ctx, "0A");
    FillSampleDevice(d);
    d.GaugeOnOff = 5;
    d.AnalogExit = 2;
    d.Uart = 0;
    d.TypeData = 3;
    d.pred_rez = 9;
    d.DiscreteOutputs = 0x03;
    d.SinchroM = 4;
    d.priority = 2;
    d.QuickFix = 12;
    d.AutoStream = 2;
    TParamFormState form = SampleForm();
    FillParamForm(d, 6, '.', form);
    EXPECT_EQ(form.Cells[1], "");
    EXPECT_EQ(form.Cells[2], "");
    EXPECT_EQ(form.Cells[3], "");
    EXPECT_EQ(d.ComPortSpeed, 115200);
    EXPECT_EQ(form.Cells[14], "");
    EXPECT_EQ(form.Cells[18], "");
    EXPECT_EQ(form.FirstDiscreteOutput, -1);
    EXPECT_EQ(form.SecondDiscreteOutput, -1);
    EXPECT_EQ(form.Triggering, 0);
    EXPECT_EQ(form.Priority, 0);
    EXPECT_EQ(form.LatchingMode, 0);  // 10 and above show as "disabled"
    EXPECT_EQ(int(form.AutoStream), int(TCheckState::Unchecked));

    // At level 3, DiscreteOutputs 12 selects outputs 1 and 2. QuickFix 1 checks the latching box
    // and 2 clears it.
    d.TypeData = 0;
    d.DiscreteOutputs = 0x12;
    d.QuickFix = 1;
    FillParamForm(d, 3, '.', form);
    EXPECT_EQ(form.Cells[14], "averaging over n values");
    EXPECT_EQ(form.FirstDiscreteOutput, 1);
    EXPECT_EQ(form.SecondDiscreteOutput, 2);
    EXPECT_TRUE(form.LatchingOn);
    d.QuickFix = 2;
    FillParamForm(d, 3, '.', form);
    EXPECT_FALSE(form.LatchingOn);
}

// Values written by the ASCII plan, answered back through the answer parser,
// show again as they were typed.
TEST(ParameterDisplay, AsciiWriteReadRoundTripAtEveryLevel) {
    // Each ASCII write step is fed back as an answer for address 0A: "!0AR", the two-digit hex id,
    // the written value and a carriage return. The device decoded from these answers must show the
    // typed tab again.
    for (int level = 0; level <= 6; ++level) {
        SCOPED_TRACE(level);
        TProtocolContext ctx;
        TDevice d(ctx, "0A");
        const TParamFormState typed = SampleFormAtLevel(level);
        for (const TAsciiWriteStep& s : BuildWritePlan(typed, level, '.').Ascii)
            d.GetAnswer("!0AR" + HexByteText(s.Id) + s.Value + "\r");
        TParamFormState shown;
        FillParamForm(d, level, '.', shown);
        ExpectSameForm(shown, typed);
    }
}

// The same through the Modbus flags and block answers, at the levels that
// transfer parameters over Modbus.
TEST(ParameterDisplay, ModbusWriteReadRoundTrip) {
    // Only levels 4 and 6 allow Modbus parameter transfer. Each answer builds a frame of address
    // 0A, function 03, byte count and data, with the rest of the frame zeroed. The flags data must
    // go first, with MbWaitFlags set, and the block follows with MbWaitAllParams set.
    for (int level : {4, 6}) {
        SCOPED_TRACE(level);
        TProtocolContext ctx;
        ctx.FirmwareLevel = level;
        TDevice d(ctx, "0A");
        const TParamFormState typed = SampleFormAtLevel(level);
        const TWritePlan plan = BuildWritePlan(typed, level, '.');

        auto answer = [&](const std::string& data) {
            ctx.ModbusFrame.fill(0);
            ctx.ModbusFrame[0] = 0x0A;
            ctx.ModbusFrame[1] = 0x03;
            ctx.ModbusFrame[2] = uint8_t(data.size());
            for (size_t i = 0; i < data.size(); ++i) ctx.ModbusFrame[3 + i] = uint8_t(data[i]);
            d.GetAnswer_modbus();
        };
        ctx.MbWaitFlags = true;
        answer(plan.ModbusFlagsData);
        ctx.MbWaitAllParams = true;
        answer(plan.ModbusBlockData);

        TParamFormState shown;
        FillParamForm(d, level, '.', shown);
        if (level < 6) {
            // Below level 6 the Ethernet settings do not travel over Modbus.
            shown.Ip = typed.Ip;
            shown.Mac = typed.Mac;
            shown.Port = typed.Port;
            shown.AutoStream = typed.AutoStream;
        }
        ExpectSameForm(shown, typed);
    }
}

// Each key and each non-zero kept number finds its own table entry, so both are unique. The output
// period has kept number 0 and is not kept, and 07 maps to no entry.
TEST(ParameterTable, KeysAndKeptNumbers) {
    for (const TParamDef& def : ParamTable()) {
        EXPECT_EQ(ParamOfKey(def.Key), &def);
        if (def.KeptNumber) {
            EXPECT_EQ(ParamOfKeptNumber(def.KeptNumber), &def);
        }
    }
    EXPECT_EQ(ParamOfKey("nope"), nullptr);
    EXPECT_EQ(ParamDef(TParam::DestinationPort).KeptNumber, 0x6C);
    EXPECT_EQ(ParamDef(TParam::OutputPeriod).KeptNumber, 0);
    EXPECT_EQ(ParamOfKeptNumber(0x07), nullptr);  // the high byte of the period
}

// Modbus parameter transfer is allowed only at levels 4 and 6, not at 5.
TEST(ParameterTable, ModbusAllowedLevels) {
    const bool allowed[] = {false, false, false, false, true, false, true};
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(ModbusParamsAllowed(level), allowed[level]) << level;
}

}  // namespace
