/*
 * Decodes, encodes and edits the table layout, keeping Columns and Positions as inverse
 * permutations. DecodeTableLayout fills both as it places kinds, MoveTableColumn shifts Columns
 * and rebuilds Positions from them, and EncodeTableLayout writes Columns back in the same
 * "_"-joined form. ClickCutBoundary is independent of the layout: it computes the new cut marker
 * from the old one.
 */
#include "recordings/SavedTableLayout.h"

#include <charconv>
#include <vector>

namespace {

constexpr int kCount = kRecordingColumnCount;

// A piece that is a whole decimal number, and nothing else.
std::optional<int> WholeNumber(const std::string& piece) {
    int value = 0;
    const char* end = piece.data() + piece.size();
    const auto [ptr, ec] = std::from_chars(piece.data(), end, value);
    // Trailing characters fail the number test, so "2v" falls through to the digit-and-mark case.
    // A leading "-" parses here, and the kind range check then rejects it.
    if (piece.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void RebuildPositions(TSavedTableLayout& layout) {
    // Requires Columns to hold each kind exactly once.
    for (int p = 0; p < kCount; ++p) layout.Positions[layout.Columns[p]] = p;
}

}  // namespace

TSavedTableLayout NaturalTableLayout() {
    TSavedTableLayout layout;
    for (int k = 0; k < kCount; ++k) layout.Columns[k] = layout.Positions[k] = k;
    return layout;
}

TSavedTableLayout DecodeTableLayout(const std::string& stored) {
    if (stored.empty()) return NaturalTableLayout();
    TSavedTableLayout layout;
    // -1 marks a position or kind not yet placed.
    layout.Columns.fill(-1);
    layout.Positions.fill(-1);

    // Empty pieces, as in "3__1" or a trailing "_", are kept and then skipped because they are not
    // numbers.
    std::vector<std::string> pieces(1);
    for (char c : stored) {
        if (c == '_') pieces.emplace_back();
        else pieces.back() += c;
    }
    int next = 0;
    for (const std::string& piece : pieces) {
        // Once all nine positions are filled, any further pieces are ignored.
        if (next >= kCount) break;
        int kind = -1;
        char mark = 0;
        if (const auto n = WholeNumber(piece)) {
            kind = *n;
        } else if (piece.size() == 2 && piece[0] >= '0' && piece[0] <= '9') {
            kind = piece[0] - '0';
            mark = piece[1];
        }
        // A duplicate kind is skipped before its mark is read, so "5^" after a 5 sets no sort;
        // when several pieces carry marks, the last placed one wins.
        if (kind < 0 || kind >= kCount || layout.Positions[kind] >= 0) continue;
        layout.Columns[next] = kind;
        layout.Positions[kind] = next;
        if (mark) {
            layout.SortedPosition = next;
            layout.SortMode = (mark == 'V' || mark == 'v') ? 2 : mark == '^' ? 1 : 0;
        }
        ++next;
    }
    // Positions left over take the kinds not placed, smallest first.
    int kind = 0;
    // Example: "4_2" places 4 and 2, then positions 2..8 get 0, 1, 3, 5, 6, 7, 8.
    for (int p = 0; p < kCount; ++p) {
        if (layout.Columns[p] >= 0) continue;
        while (layout.Positions[kind] >= 0) ++kind;
        layout.Columns[p] = kind;
        layout.Positions[kind] = p;
    }
    return layout;
}

std::string EncodeTableLayout(const TSavedTableLayout& layout) {
    std::string out;
    for (int p = 0; p < kCount; ++p) {
        if (p > 0) out += '_';
        out += std::to_string(layout.Columns[p]);
        // A mark other than "^" or "v" decodes to mode 0, so it is not written back.
        if (p == layout.SortedPosition && layout.SortMode == 1) out += '^';
        if (p == layout.SortedPosition && layout.SortMode == 2) out += 'v';
    }
    return out;
}

void MoveTableColumn(TSavedTableLayout& layout, int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= kCount || to >= kCount) return;
    const int kind = layout.Columns[from];
    if (from < to)
        for (int p = from; p < to; ++p) layout.Columns[p] = layout.Columns[p + 1];
    else
        for (int p = from; p > to; --p) layout.Columns[p] = layout.Columns[p - 1];
    layout.Columns[to] = kind;
    RebuildPositions(layout);
    // Without a sort, SortedPosition is left as it is.
    if (layout.SortMode == 0) return;
    int& sorted = layout.SortedPosition;
    // Example: sorted 3, drag from 5 to 1: position 3 lies in 1..4, so it becomes 4, pushed right
    // by the column inserted before it.
    if (sorted == from) sorted = to;
    else if (to <= sorted && sorted < from) ++sorted;
    else if (from < sorted && sorted <= to) --sorted;
}

TCutClick ClickCutBoundary(TCutMode mode, const std::optional<TCutSpan>& marker, size_t i, size_t count) {
    TCutClick out;
    out.Marker = marker;
    out.CutEnabled = marker.has_value();
    // With no mode or an index outside the readings, the marker comes back as given and Changed
    // stays false.
    if (mode == TCutMode::None || i >= count) return out;
    const auto set = [&](size_t first, size_t last) {
        out.Marker = TCutSpan{first, last};
        out.CutEnabled = true;
        out.Changed = true;
    };
    if (!marker) {
        // count - 1 cannot underflow here, because i < count means count is at least 1.
        if (mode == TCutMode::Left) set(i, count - 1);
        else set(0, i);
        return out;
    }
    const size_t f = marker->First, l = marker->Last;
    if (mode == TCutMode::Left) {
        // The last index is tested first, so with a one-reading marker (first == last) a Left
        // click on it clears the marker; in the Right branch the first index is tested first, with
        // the same result.
        if (i == l) {
            out.Marker.reset();
            out.CutEnabled = false;
            out.Changed = true;
        } else if (i == f) {
            // The boundary stays where it is.
        } else if (i < l) {
            set(i, l);
        } else {
            set(i, count - 1);
        }
    } else {
        if (i == f) {
            out.Marker.reset();
            out.CutEnabled = false;
            out.Changed = true;
        } else if (i == l) {
            // The boundary stays where it is.
        } else if (i > f) {
            set(f, i);
        } else {
            set(0, i);
        }
    }
    return out;
}
