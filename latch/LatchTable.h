#pragma once
// The results table of the latching tab: its column titles and widths, the
// cell texts of the four kinds of rows, the status text each kind shows, the
// rows themselves, the "Report.txt" text, and the plan of "Latch all" (which
// baud rates get a broadcast latch). Pure C++.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ProtocolContext.h"  // TResultsRowKind

inline constexpr int kLatchColumnCount = 6;
using TLatchCells = std::array<std::string, kLatchColumnCount>;

// Column titles, with their leading blanks.
const TLatchCells& LatchColumnTitles();
// Column widths for a table of the given width: the first five a share of it
// (rounded up), the last what is left.
std::array<int, kLatchColumnCount> LatchColumnWidths(int tableWidth);
// The table's size for a main window of this size.
inline int LatchTableWidth(int windowWidth) { return windowWidth - 188; }
inline int LatchTableHeight(int windowHeight) { return windowHeight - 203; }

// Status panel 1 text of a row kind; a read from the latch says it
// differently over Modbus.
std::string LatchStatusText(TResultsRowKind kind, bool modbus);
// "Results are latched", after the broadcasts of "Latch all".
inline constexpr const char* kResultsLatchedText = "Results are latched";

// What one row records; the cell texts are made from it.
struct TLatchEvent {
    TResultsRowKind kind = TResultsRowKind::Latched;
    int address = 0;        // the answering sensor (unused for EverythingLatched)
    std::string timeText;   // local time of day in the long time format
    uint16_t count = 0;     // raw result (ReadFromLatch, LastResult)
    double mm = 0;          // its distance
    double range = 0;       // the sensor's range, for the number of decimals
};

// The six cells of data row rowNumber: "    " + number, "    " + address in
// decimal (blanks only for EverythingLatched), "    " + time, then the
// kind's cells 3..5. A result of 0xFFFF or 0xFFFE reads "Out of range" or
// "No data"; any other is fifteen blanks and the distance with the decimals
// of the range, with the given decimal separator.
TLatchCells LatchRowCells(const TLatchEvent& event, int rowNumber, char decimalSeparator);

// The rows of the table, below the title row.
class TLatchTable {
public:
    // Appends the row of the event as row RowCount() + 1; returns its number.
    int Append(const TLatchEvent& event, char decimalSeparator);
    // Back to the title row and one empty row; the next row is number 1.
    void Clear() {
        rows_.clear();
        events_.clear();
    }
    // Data rows (CountRowTable).
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const TLatchCells& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
    // What the row at index records (its time text as shown).
    const TLatchEvent& Event(int index) const { return events_.at(static_cast<size_t>(index)); }
    // The rows on screen: the titles, then the data rows, or one empty row
    // when there are none.
    std::vector<TLatchCells> ShownRows() const;

private:
    std::vector<TLatchCells> rows_;
    std::vector<TLatchEvent> events_;
};

// "Report.txt": every shown row, each cell without its leading blanks and
// followed by ";", lines ended by CR LF, UTF-8.
std::string LatchReportText(const std::vector<TLatchCells>& shownRows);

// One broadcast latch of "Latch all".
struct TLatchBroadcast {
    int rate = 0;             // the port rate it goes out at
    bool switchRate = false;  // the port is switched to rate first
    bool waitAfter = false;   // followed by the search delay (at least 10 ms)
};
// The broadcasts for sensors at these rates (any order), the port being at
// currentRate: one per distinct rate in ascending order, each with a rate
// switch and the wait, when there are two or more rates; one at the current
// rate, without either, when they all share one; none without sensors.
std::vector<TLatchBroadcast> LatchAllPlan(const std::vector<int>& sensorRates, int currentRate);
// The wait after each broadcast: the search delay, at least 10 ms.
inline int LatchAllWaitMs(int searchDelayMs) { return searchDelayMs < 10 ? 10 : searchDelayMs; }
