// The results table of the latching tab: cell texts of every row kind,
// column widths, numbering across "Clear table", the "Report.txt" text byte
// for byte, and the broadcasts "Latch all" plans.

#include <gtest/gtest.h>

#include "latch/LatchTable.h"

namespace {

// Builds an event stamped "14:03:07" with a 50 mm range by default, so every expected row below
// shows that time and, for range 50, three decimals (12345 counts with mm 12.345 gives "12.345").
TLatchEvent Event(TResultsRowKind kind, int address, uint16_t count = 0, double mm = 0, double range = 50) {
    TLatchEvent e;
    e.kind = kind;
    e.address = address;
    e.timeText = "14:03:07";
    e.count = count;
    e.mm = mm;
    e.range = range;
    return e;
}

using K = TResultsRowKind;

// One table case: the event, the decimal separator passed to the cell formatter, and the six
// padded cell texts expected back.
struct RowCase {
    TLatchEvent event;
    char separator;
    TLatchCells cells;
};

// Each case is formatted as row number 3, so the first cell is always "    3"; the result goes to
// the Latched, ReadFromLatch or LastResult column by kind, and counts 0xFFFE and 0xFFFF give "No
// data" and "Out of range" instead of millimetres.
TEST(LatchRowCells, EveryKindWithItsExactTexts) {
    const RowCase cases[] = {
        {Event(K::Latched, 16), '.', {"    3", "    16", "    14:03:07", "               Latched", "", ""}},
        {Event(K::ReadFromLatch, 10, 12345, 12.345), '.',
         {"    3", "    10", "    14:03:07", "", "               12.345", ""}},
        {Event(K::ReadFromLatch, 10, 12345, 12.345), ',',
         {"    3", "    10", "    14:03:07", "", "               12,345", ""}},
        {Event(K::ReadFromLatch, 255, 0xFFFE), '.', {"    3", "    255", "    14:03:07", "", "            No data", ""}},
        {Event(K::ReadFromLatch, 1, 0xFFFF), '.', {"    3", "    1", "    14:03:07", "", "         Out of range", ""}},
        {Event(K::LastResult, 1, 0xFFFE), '.', {"    3", "    1", "    14:03:07", "", "", "          No data"}},
        {Event(K::LastResult, 1, 0xFFFF), '.', {"    3", "    1", "    14:03:07", "", "", "       Out of range"}},
        // Decimals follow the range: 4 up to 10 mm, 1 above 1000 mm.
        {Event(K::LastResult, 1, 100, 0.5, 10), '.', {"    3", "    1", "    14:03:07", "", "", "               0.5000"}},
        {Event(K::LastResult, 1, 100, 2500.04, 5000), '.',
         {"    3", "    1", "    14:03:07", "", "", "               2500.0"}},
        // No address for the broadcasts.
        {Event(K::EverythingLatched, 7), '.', {"    3", "    ", "    14:03:07", "      Everything is latched", "", ""}},
    };
    for (const RowCase& c : cases) {
        // The kind is printed as a number so a failing case can be told apart from the others.
        EXPECT_EQ(LatchRowCells(c.event, 3, c.separator), c.cells) << "kind " << int(c.event.kind);
    }
}

// ReadFromLatch has two texts chosen by the flag; the engine test pairs the flag with the second
// protocol.
TEST(LatchTable, StatusTextsOfEveryKind) {
    EXPECT_EQ(LatchStatusText(K::Latched, false), "The result is latched");
    EXPECT_EQ(LatchStatusText(K::ReadFromLatch, false), "The result is read from the latch");
    EXPECT_EQ(LatchStatusText(K::ReadFromLatch, true), "The lock result was received");
    EXPECT_EQ(LatchStatusText(K::LastResult, true), "The last result has been read");
    EXPECT_EQ(LatchStatusText(K::EverythingLatched, false), "Results are latched");
}

// The five fixed columns round up (812 * 0.098 = 79.576 gives 80), and the sixth gets what
// remains, 812 - 615 = 197, so the widths always sum to the table width.
TEST(LatchTable, ColumnWidthsShareTheTableAndTheLastTakesTheRest) {
    // A window 1000 wide has a table 812 wide.
    ASSERT_EQ(LatchTableWidth(1000), 812);
    EXPECT_EQ(LatchTableHeight(700), 497);
    const auto w = LatchColumnWidths(812);
    // ceil(812 * 0.098) = 80, ceil(66.584) = 67, ceil(92.568) = 93, ceil(201.376) = 202, ceil(172.144) = 173.
    EXPECT_EQ(w, (std::array<int, 6>{80, 67, 93, 202, 173, 812 - 80 - 67 - 93 - 202 - 173}));
}

// Append returns the new row's 1-based number, which the first cell also shows; Clear resets that
// count.
TEST(LatchTable, ClearTableAfterFiveRowsNumbersTheNextRowOne) {
    TLatchTable t;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.Append(Event(K::Latched, 1), '.'), i + 1);
    EXPECT_EQ(t.Row(4)[0], "    5");
    t.Clear();
    EXPECT_EQ(t.RowCount(), 0);
    // The shown rows keep a blank placeholder under the titles while the table is empty.
    ASSERT_EQ(t.ShownRows().size(), 2u);  // titles and one empty row
    EXPECT_EQ(t.ShownRows()[1], TLatchCells{});
    EXPECT_EQ(t.Append(Event(K::Latched, 1), '.'), 1);
    EXPECT_EQ(t.Row(0)[0], "    1");
    // The placeholder is replaced rather than kept, so one row still gives two shown rows.
    EXPECT_EQ(t.ShownRows().size(), 2u);  // the empty row is taken by the first row
}

// Even an empty table writes the blank placeholder: six empty fields, each closed by a semicolon,
// with CRLF line ends.
TEST(LatchReport, ClearedTableIsTheTitlesAndSixSemicolons) {
    TLatchTable t;
    EXPECT_EQ(LatchReportText(t.ShownRows()),
              "Count;Network address;Time;The result is latched;Latched result;The usual result;\r\n"
              ";;;;;;\r\n");
}

// The report trims the padding, and each row keeps the separator it was appended with (row 3 stays
// "12,345").
TEST(LatchReport, OneRowOfEachKindByteForByte) {
    TLatchTable t;
    t.Append(Event(K::Latched, 16), '.');
    t.Append(Event(K::ReadFromLatch, 10, 0xFFFE), '.');
    t.Append(Event(K::LastResult, 10, 12345, 12.345), ',');
    t.Append(Event(K::EverythingLatched, 0), '.');
    EXPECT_EQ(LatchReportText(t.ShownRows()),
              "Count;Network address;Time;The result is latched;Latched result;The usual result;\r\n"
              "1;16;14:03:07;Latched;;;\r\n"
              "2;10;14:03:07;;No data;;\r\n"
              "3;10;14:03:07;;;12,345;\r\n"
              "4;;14:03:07;Everything is latched;;;\r\n");
}

// Duplicate rates collapse to one broadcast each, sorted upward, each switching the port and
// waiting afterwards.
TEST(LatchAllPlan, OneBroadcastPerRateAscendingOrOneAtTheCurrentRate) {
    const std::vector<TLatchBroadcast> two = LatchAllPlan({19200, 9600, 19200, 9600}, 19200);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].rate, 9600);
    EXPECT_EQ(two[1].rate, 19200);
    for (const TLatchBroadcast& b : two) {
        EXPECT_TRUE(b.switchRate);
        EXPECT_TRUE(b.waitAfter);
    }

    // When all sensors share a single rate, one broadcast goes out at the port's current rate
    // (57600 here, not 115200), with no switch and no wait.
    const std::vector<TLatchBroadcast> one = LatchAllPlan({115200, 115200}, 57600);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].rate, 57600);
    EXPECT_FALSE(one[0].switchRate);
    EXPECT_FALSE(one[0].waitAfter);

    EXPECT_TRUE(LatchAllPlan({}, 9600).empty());
    // A short wait of 3 ms is raised to 10, while 40 stays 40.
    EXPECT_EQ(LatchAllWaitMs(3), 10);
    EXPECT_EQ(LatchAllWaitMs(40), 40);
}

}  // namespace
