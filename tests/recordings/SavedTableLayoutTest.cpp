// The saved-readings table's stored layout, column drags and the cut
// boundaries set by clicks on the chart.

#include <gtest/gtest.h>

#include <string>

#include "recordings/SavedTableLayout.h"

namespace {

using Cols = std::array<int, kRecordingColumnCount>;

void ExpectInverse(const TSavedTableLayout& l) {
    for (int p = 0; p < kRecordingColumnCount; ++p) EXPECT_EQ(l.Positions[l.Columns[p]], p);
}

TEST(SavedTableLayout, DecodesStoredValues) {
    struct Case {
        std::string stored;
        Cols columns;
        int sorted;
        int mode;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, 0},
        {"0_1_2v_3_4_5_6_7_8", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 2, 2},
        {"8_7_6_5_4_3_2_1_0^", {8, 7, 6, 5, 4, 3, 2, 1, 0}, 8, 1},
        {"3_3_x_12", {3, 0, 1, 2, 4, 5, 6, 7, 8}, -1, 0},
        {"5V_2", {5, 2, 0, 1, 3, 4, 6, 7, 8}, 0, 2},
        // A mark that is no direction still names the position, without a sort.
        {"1_4*", {1, 4, 0, 2, 3, 5, 6, 7, 8}, 1, 0},
        // Kinds out of range, a mark on a placed kind, long pieces, empty pieces.
        {"9_-1_0_0^_3vv__7", {0, 7, 1, 2, 3, 4, 5, 6, 8}, -1, 0},
        {"garbage", {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, 0},
        // More than nine pieces: the extra ones find no position.
        {"8_7_6_5_4_3_2_1_0_2^", {8, 7, 6, 5, 4, 3, 2, 1, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const TSavedTableLayout l = DecodeTableLayout(c.stored);
        EXPECT_EQ(l.Columns, c.columns);
        EXPECT_EQ(l.SortedPosition, c.sorted);
        EXPECT_EQ(l.SortMode, c.mode);
        ExpectInverse(l);
    }
}

TEST(SavedTableLayout, WritesTheSortMarkAfterTheSortedPosition) {
    TSavedTableLayout l = NaturalTableLayout();
    EXPECT_EQ(EncodeTableLayout(l), "0_1_2_3_4_5_6_7_8");
    l.SortedPosition = 2;
    l.SortMode = 2;
    EXPECT_EQ(EncodeTableLayout(l), "0_1_2v_3_4_5_6_7_8");
    l.SortMode = 0;  // a position without a direction is written without a mark
    EXPECT_EQ(EncodeTableLayout(l), "0_1_2_3_4_5_6_7_8");
    for (const char* stored : {"8_7_6_5_4_3_2_1_0^", "3_0_1_2_4_5_6_7_8", "1_0v_2_3_4_5_6_7_8"})
        EXPECT_EQ(EncodeTableLayout(DecodeTableLayout(stored)), stored);
}

TEST(SavedTableLayout, ColumnDragsCarryTheSortedPosition) {
    struct Case {
        int sorted, from, to, sortedAfter;
    };
    const Case cases[] = {
        {4, 4, 1, 1},  // the sorted column itself
        {2, 0, 3, 1},  // a column from its left to past it
        {2, 5, 1, 3},  // a column from its right to before it
        {2, 5, 6, 2},  // a move beside it
        {2, 2, 2, 2},  // no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sorted << ": " << c.from << " -> " << c.to);
        TSavedTableLayout l = NaturalTableLayout();
        l.SortedPosition = c.sorted;
        l.SortMode = 1;
        const int sortedKind = l.Columns[c.sorted];
        MoveTableColumn(l, c.from, c.to);
        EXPECT_EQ(l.SortedPosition, c.sortedAfter);
        EXPECT_EQ(l.Columns[l.SortedPosition], sortedKind);
        ExpectInverse(l);
    }
    TSavedTableLayout l = NaturalTableLayout();
    MoveTableColumn(l, 0, 3);
    EXPECT_EQ(l.Columns, (Cols{1, 2, 3, 0, 4, 5, 6, 7, 8}));
    EXPECT_EQ(l.SortedPosition, -1);  // no sort: nothing follows
    MoveTableColumn(l, 8, 0);
    EXPECT_EQ(l.Columns, (Cols{8, 1, 2, 3, 0, 4, 5, 6, 7}));
    ExpectInverse(l);
}

TEST(CutBoundary, ClicksSetTheMarker) {
    using M = TCutMode;
    struct Case {
        M mode;
        std::optional<TCutSpan> before;
        size_t i;
        std::optional<TCutSpan> after;
        bool cutEnabled;
    };
    const std::optional<TCutSpan> none;
    const TCutSpan mid{10, 20};
    const Case cases[] = {
        {M::Left, none, 10, TCutSpan{10, 49}, true},
        {M::Right, none, 20, TCutSpan{0, 20}, true},
        {M::Left, mid, 5, TCutSpan{5, 20}, true},
        {M::Left, mid, 15, TCutSpan{15, 20}, true},
        {M::Left, mid, 20, none, false},
        {M::Left, mid, 10, mid, true},
        {M::Left, mid, 30, TCutSpan{30, 49}, true},
        {M::Right, mid, 30, TCutSpan{10, 30}, true},
        {M::Right, mid, 15, TCutSpan{10, 15}, true},
        {M::Right, mid, 10, none, false},
        {M::Right, mid, 20, mid, true},
        {M::Right, mid, 5, TCutSpan{0, 5}, true},
        {M::Left, mid, 50, mid, true},   // no reading there
        {M::None, none, 10, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " click " << c.i);
        const TCutClick r = ClickCutBoundary(c.mode, c.before, c.i, 50);
        EXPECT_EQ(r.Marker, c.after);
        EXPECT_EQ(r.CutEnabled, c.cutEnabled);
    }
    // Left at reading 10 of 50, then right at 20: readings 10..20, eleven of them.
    auto m = ClickCutBoundary(M::Left, none, 10, 50).Marker;
    m = ClickCutBoundary(M::Right, m, 20, 50).Marker;
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (TCutSpan{10, 20}));
}

}  // namespace
