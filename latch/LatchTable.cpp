/*
 * Builds the latch results table: cell texts padded with fixed blanks for each latch event, column
 * widths as shares of the table width, a semicolon-separated report, and a plan of broadcasts over
 * the sensors' rates. TLatchTable::Append numbers each event and keeps its cells beside it, and
 * ShownRows puts the titles on top of those rows.
 */
#include "latch/LatchTable.h"

#include <algorithm>
#include <cmath>

#include "protocol/Device.h"  // kOutOfRange, kNoData
#include "text/NumberText.h"

namespace {

const std::string kLead = "    ";
const std::string kValueLead(15, ' ');

// Out-of-range and no-data counts get fixed texts padded further in the latched column; any other
// count shows the mm value formatted for the range after 15 blanks.
std::string ValueCell(uint16_t count, double mm, double range, char sep, bool latchedColumn) {
    if (count == kOutOfRange) return latchedColumn ? "         Out of range" : "       Out of range";
    if (count == kNoData) return latchedColumn ? "            No data" : "          No data";
    return kValueLead + ResultTextForRange(range, mm, sep);
}

std::string WithoutLeadingBlanks(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    // A cell of blanks alone becomes empty.
    return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

const TLatchCells& LatchColumnTitles() {
    static const TLatchCells titles = {"   Count", "Network address", "     Time", "     The result is latched",
                                       "        Latched result", "     The usual result"};
    return titles;
}

// Each of the first five columns gets the rounded-up share of the width, and the last takes what
// is left: width 1000 gives 98, 82, 114, 248, 212 and 246.
std::array<int, kLatchColumnCount> LatchColumnWidths(int tableWidth) {
    static constexpr double kShare[5] = {0.098, 0.082, 0.114, 0.248, 0.212};
    std::array<int, kLatchColumnCount> w{};
    int used = 0;
    for (int i = 0; i < 5; ++i) {
        w[static_cast<size_t>(i)] = static_cast<int>(std::ceil(tableWidth * kShare[i]));
        used += w[static_cast<size_t>(i)];
    }
    w[5] = tableWidth - used;
    return w;
}

std::string LatchStatusText(TResultsRowKind kind, bool modbus) {
    switch (kind) {
    case TResultsRowKind::Latched: return "The result is latched";
    case TResultsRowKind::ReadFromLatch:
        // Only this kind reads differently in Modbus; a kind not listed gives an empty text.
        return modbus ? "The lock result was received" : "The result is read from the latch";
    case TResultsRowKind::LastResult: return "The last result has been read";
    case TResultsRowKind::EverythingLatched: return kResultsLatchedText;
    }
    return {};
}

TLatchCells LatchRowCells(const TLatchEvent& e, int rowNumber, char sep) {
    TLatchCells c;
    c[0] = kLead + std::to_string(rowNumber);
    // EverythingLatched rows leave the address blank.
    c[1] = e.kind == TResultsRowKind::EverythingLatched ? kLead : kLead + std::to_string(e.address);
    c[2] = kLead + e.timeText;
    // Each kind fills one of columns 3 to 5, and the others stay empty.
    switch (e.kind) {
    case TResultsRowKind::Latched: c[3] = "               Latched"; break;
    case TResultsRowKind::ReadFromLatch: c[4] = ValueCell(e.count, e.mm, e.range, sep, true); break;
    case TResultsRowKind::LastResult: c[5] = ValueCell(e.count, e.mm, e.range, sep, false); break;
    case TResultsRowKind::EverythingLatched: c[3] = "      Everything is latched"; break;
    }
    return c;
}

int TLatchTable::Append(const TLatchEvent& event, char sep) {
    // Row numbers start at 1, and rows_ and events_ grow together so an index finds both.
    const int number = RowCount() + 1;
    rows_.push_back(LatchRowCells(event, number, sep));
    events_.push_back(event);
    return number;
}

std::vector<TLatchCells> TLatchTable::ShownRows() const {
    std::vector<TLatchCells> shown;
    shown.push_back(LatchColumnTitles());
    // With no rows an empty row follows the titles, so at least two rows are shown.
    if (rows_.empty()) shown.emplace_back();
    shown.insert(shown.end(), rows_.begin(), rows_.end());
    return shown;
}

std::string LatchReportText(const std::vector<TLatchCells>& shownRows) {
    std::string text;
    for (const TLatchCells& row : shownRows) {
        // Leading blanks are dropped, and every cell, the last included, ends with ";" before the
        // CRLF.
        for (const std::string& cell : row) text += WithoutLeadingBlanks(cell) + ";";
        text += "\r\n";
    }
    return text;
}

std::vector<TLatchBroadcast> LatchAllPlan(const std::vector<int>& sensorRates, int currentRate) {
    std::vector<int> rates = sensorRates;
    std::sort(rates.begin(), rates.end());
    // Duplicate rates count once, so {9600, 115200, 9600} gives two broadcasts, at 9600 and then
    // 115200.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    if (rates.empty()) return {};
    // A single distinct rate gives one broadcast at currentRate with both flags false.
    if (rates.size() == 1) return {TLatchBroadcast{currentRate, false, false}};
    std::vector<TLatchBroadcast> plan;
    for (int r : rates) plan.push_back(TLatchBroadcast{r, true, true});
    return plan;
}
