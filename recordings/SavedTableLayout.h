#pragma once
// Layout and sort of the saved-readings file table, and how it is kept in
// the settings value "GridColumns": the nine column kinds in the order they
// are shown, joined by "_", with "^" (sort direction 1) or "v" (direction 2)
// right after the number of the column the rows are sorted by, for example
// "0_1_2v_3_4_5_6_7_8". Pure functions.
//
// Also the rule of the cut boundaries set by clicks on the chart.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "recordings/RecordingTexts.h"

struct TSavedTableLayout {
    // Columns[p]: the column kind (TRecordingColumn) shown at position p.
    std::array<int, kRecordingColumnCount> Columns{};
    // Positions[k]: where kind k is shown; always the inverse of Columns.
    std::array<int, kRecordingColumnCount> Positions{};
    // Position the rows are sorted by; -1 when none.
    int SortedPosition = -1;
    // 0 no sort, 1 ascending ("^"), 2 descending ("v").
    int SortMode = 0;

    bool operator==(const TSavedTableLayout&) const = default;
};

// Every kind at its own position, no sort.
TSavedTableLayout NaturalTableLayout();

// Reads a stored value. Pieces are taken in order, each placing a kind at
// the next free position: a number 0..8 not yet placed; or such a digit and
// one more character, which also makes that position the sorted one ("^"
// direction 1, "V"/"v" direction 2, any other character no direction).
// Other pieces are skipped. Positions left over get the smallest kinds not
// placed, in order. An empty value is the natural layout.
TSavedTableLayout DecodeTableLayout(const std::string& stored);

// The stored value; the sort mark only when a sort is set.
std::string EncodeTableLayout(const TSavedTableLayout& layout);

// A column dragged from position `from` to `to`: the kinds in between shift
// one place toward `from`, and the sorted position follows its column.
void MoveTableColumn(TSavedTableLayout& layout, int from, int to);

// The cut boundaries: which readings (first..last index) the cut marker
// covers. The marker is set by clicks on readings while "[" (left boundary)
// or "]" (right boundary) is down.
enum class TCutMode { None, Left, Right };

struct TCutSpan {
    size_t First = 0;
    size_t Last = 0;
    bool operator==(const TCutSpan&) const = default;
};

struct TCutClick {
    std::optional<TCutSpan> Marker;  // the marker after the click
    bool CutEnabled = false;         // "X" can cut the marked readings
    bool Changed = false;            // the marker was redrawn or cleared
};

// A click on reading i (of count readings) with the marker as it is:
// Left  - none: i..end; before it or inside: i..last; on its last: cleared;
//         on its first: unchanged; past it: i..end.
// Right - none: 0..i; past it or inside: first..i; on its first: cleared;
//         on its last: unchanged; before it: 0..i.
// With no cut mode, or i outside the readings, nothing changes.
TCutClick ClickCutBoundary(TCutMode mode, const std::optional<TCutSpan>& marker, size_t i, size_t count);
