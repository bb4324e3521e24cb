// Ordering of the found-sensor list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "protocol/ProtocolContext.h"
#include "search/FoundSensorSort.h"

namespace {

// CompareString returns true when the first text sorts after the second. A longer text comes after
// a shorter one whatever its bytes, and texts of equal length compare byte by byte as unsigned
// values. Equal texts give false, so the ordering is strict.
TEST(CompareString, LongerTextsComeAfterShorterOnes) {
    struct Case {
        const char* a;
        const char* b;
        bool after;
    };
    const Case cases[] = {
        {"0A", "02", true}, {"02", "0A", false}, {"FF", "FF", false}, {"10", "2", true},
        {"2", "10", false}, {"KT7 9.05  ", "KT7 12.1  ", true}, {"", "", false},
        {"\xff", "a", true},  // bytes compare unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(CompareString(c.a, c.b), c.after) << c.a << " / " << c.b;
}

// Builds a TDeviceList of raw pointers. The devices themselves live in owned, which keeps them
// valid for the whole test.
class SortTest : public ::testing::Test {
protected:
    TDevice& Add(const std::string& addr, int speed, const std::string& model, double lower,
                 double range, int32_t serial) {
        owned.push_back(std::make_unique<TDevice>(ctx, addr));
        TDevice& d = *owned.back();
        d.ComPortSpeed = speed;
        d.Model = model;
        d.ShortBound = lower;
        d.Range = range;
        d.SerialNumber = serial;
        list.push_back(&d);
        return d;
    }
    // Turns an order of indices into list into the address texts at those places.
    std::vector<std::string> Addresses(const std::vector<int>& order) const {
        std::vector<std::string> out;
        for (int k : order) out.push_back(list[k]->AdressStr);
        return out;
    }

    TProtocolContext ctx;
    std::vector<std::unique_ptr<TDevice>> owned;
    TDeviceList list;
};

// Sort fills SortIndex with indices into list, in ascending order of the chosen column's key.
TEST_F(SortTest, EachColumnSortsAscendingByItsKey) {
    Add("02", 9600, "KT7 9.05  ", 30, 10, 905002);
    Add("0A", 57600, "KT2 v2.01 ", 15, 25, 201010);
    Add("01", 115200, "KT7 12.1  ", 80, 50, 1207001);
    Add("03", 921600, "KT7 2.10  ", 10, 5, 210003);
    using V = std::vector<std::string>;
    // Serial numbers compare as numbers, so 201010 comes before 1207001.
    const std::pair<int, V> cases[] = {
        {colAddress, V{"01", "02", "03", "0A"}},
        {colBaudRate, V{"02", "0A", "01", "03"}},
        {colModel, V{"0A", "01", "03", "02"}},  // equal lengths: byte order
        {colShortBound, V{"03", "0A", "02", "01"}},
        {colRange, V{"03", "02", "0A", "01"}},
        {colSerial, V{"0A", "03", "02", "01"}},
    };
    for (const auto& c : cases) {
        TSortState st;
        st.SortColumn = c.first;
        Sort(st, list);
        EXPECT_EQ(Addresses(st.SortIndex), c.second) << "column " << c.first;
    }
}

// Models sort by length first: 3, then 5, then 8 characters.
TEST_F(SortTest, ModelsOfDifferentLengthSortShorterFirst) {
    Add("01", 0, "KT7 12.1", 0, 0, 0);
    Add("02", 0, "KT7", 0, 0, 0);
    Add("03", 0, "KT7 9", 0, 0, 0);
    TSortState st;
    st.SortColumn = colModel;
    Sort(st, list);
    EXPECT_EQ(Addresses(st.SortIndex), (std::vector<std::string>{"02", "03", "01"}));
}

// ColumnClick sorts into order and keeps the column and direction in the state. A first click
// sorts ascending, and a second click on the same column flips it.
TEST_F(SortTest, ColumnClicksFlipTheDirection) {
    Add("02", 9600, "", 0, 0, 0);
    Add("0A", 115200, "", 0, 0, 0);
    Add("01", 19200, "", 0, 0, 0);
    TSortState st;
    std::vector<int> order;
    ASSERT_TRUE(ColumnClick(st, list, colAddress, order));
    EXPECT_EQ(Addresses(order), (std::vector<std::string>{"01", "02", "0A"}));
    ASSERT_TRUE(ColumnClick(st, list, colAddress, order));
    EXPECT_EQ(Addresses(order), (std::vector<std::string>{"0A", "02", "01"}));
    EXPECT_FALSE(st.SortAscending);
    ASSERT_TRUE(ColumnClick(st, list, colBaudRate, order));  // a new column starts ascending
    EXPECT_EQ(Addresses(order), (std::vector<std::string>{"02", "01", "0A"}));
    EXPECT_TRUE(st.SortAscending);
}

// With no devices, ColumnClick returns false. It leaves the state at its defaults (column -1, not
// ascending) and order as it was.
TEST_F(SortTest, ClickOnAnEmptyListChangesNothing) {
    TSortState st;
    std::vector<int> order{7};
    EXPECT_FALSE(ColumnClick(st, list, colRange, order));
    EXPECT_EQ(st.SortColumn, -1);
    EXPECT_FALSE(st.SortAscending);
    EXPECT_EQ(order, std::vector<int>{7});
}

// Nine devices get addresses 01 to 09 from %02X; the three-byte buffer holds two hex digits and
// the terminator. Equal speeds may come in any order, so the test checks only that speeds never
// decrease and that SortIndex is a permutation of 0 to 8.
TEST_F(SortTest, EqualKeysAndLargerListsStaySorted) {
    const int speeds[] = {9600, 921600, 9600, 57600, 115200, 9600, 57600, 921600, 19200};
    int a = 1;
    for (int s : speeds) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", a++);
        Add(buf, s, "", 0, 0, 0);
    }
    TSortState st;
    st.SortColumn = colBaudRate;
    Sort(st, list);
    ASSERT_EQ(st.SortIndex.size(), list.size());
    for (size_t k = 1; k < st.SortIndex.size(); ++k)
        EXPECT_LE(list[st.SortIndex[k - 1]]->ComPortSpeed, list[st.SortIndex[k]]->ComPortSpeed);
    std::vector<int> seen = st.SortIndex;
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < static_cast<int>(seen.size()); ++k) EXPECT_EQ(seen[k], k);
}

// The hex address is shown in decimal and the rate with " baud". Bounds and range get three
// decimals and the given decimal separator.
TEST_F(SortTest, CellTexts) {
    TDevice& d = Add("0A", 57600, "KT2 v2.01 ", 15, 25.5, 201010);
    EXPECT_EQ(FoundListCellText(d, colAddress, '.'), "10");
    EXPECT_EQ(FoundListCellText(d, colBaudRate, '.'), "57600 baud");
    EXPECT_EQ(FoundListCellText(d, colModel, '.'), "KT2 v2.01 ");
    EXPECT_EQ(FoundListCellText(d, colShortBound, ','), "15,000");
    EXPECT_EQ(FoundListCellText(d, colRange, '.'), "25.500");
    EXPECT_EQ(FoundListCellText(d, colSerial, '.'), "201010");
}

}  // namespace
