// The saved-readings table's "GridColumns" value (section "[SDMForm]" of
// "Settings.ini", which may have been edited by hand).
//
// Any value: every kind is shown at exactly one position, the sort names a
// position or none, and the layout written back reads back the same, sort
// included when it has a direction. A column drag keeps all of that.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "recordings/SavedTableLayout.h"

namespace {

void CheckWhole(const TSavedTableLayout& l) {
    for (int p = 0; p < kRecordingColumnCount; ++p) {
        FUZZ_CHECK(l.Columns[p] >= 0 && l.Columns[p] < kRecordingColumnCount);
        FUZZ_CHECK(l.Positions[l.Columns[p]] == p);
    }
    FUZZ_CHECK(l.SortedPosition >= -1 && l.SortedPosition < kRecordingColumnCount);
    FUZZ_CHECK(l.SortMode >= 0 && l.SortMode <= 2);
}

void CheckRoundTrip(const TSavedTableLayout& l) {
    const TSavedTableLayout back = DecodeTableLayout(EncodeTableLayout(l));
    FUZZ_CHECK(back.Columns == l.Columns);
    if (l.SortMode != 0) {
        FUZZ_CHECK(back.SortedPosition == l.SortedPosition);
        FUZZ_CHECK(back.SortMode == l.SortMode);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    TSavedTableLayout l = DecodeTableLayout(value);
    CheckWhole(l);
    CheckRoundTrip(l);
    if (size >= 2) {
        MoveTableColumn(l, data[0] % kRecordingColumnCount, data[1] % kRecordingColumnCount);
        CheckWhole(l);
        CheckRoundTrip(l);
    }
    return 0;
}
