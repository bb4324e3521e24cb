/*
 * Sorts an index of registry positions rather than the device pointers, so the registry keeps its
 * order and rows map through the index. Sort rebuilds the identity index and picks the column's
 * routine. Each routine only supplies a key getter and an "after" test to the shared partition
 * template. ColumnClick decides the direction and reverses the ascending index for display, while
 * FoundListCellText formats cells independently of any order.
 */
#include "search/FoundSensorSort.h"
#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Example: "9" against "10" gives false on length alone, so "9" sorts first; "0A" against "09"
// compares 'A' (0x41) with '9' (0x39) and returns true. The unsigned char cast makes bytes above
// 0x7F sort after ASCII whatever the sign of char.
bool CompareString(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    for (size_t k = 0; k < a.size(); ++k) {
        const auto ca = static_cast<unsigned char>(a[k]);
        const auto cb = static_cast<unsigned char>(b[k]);
        if (ca != cb) return ca > cb;
    }
    return false;
}

namespace {

// The classic recursive partition around the key of the middle entry.
// after(x, y) is true when key x sorts after key y.
template <class Key, class Get, class After>
void QuickSortBy(std::vector<int>& idx, int low, int high, Get get, After after) {
    // An empty list arrives as high = -1 and a single entry as low == high; both return without
    // touching idx.
    if (low >= high || low < 0 || high >= static_cast<int>(idx.size())) return;
    // The pivot key is held by value, so swaps that move the middle entry do not change what the
    // scans compare against.
    const Key pivot = get(idx[(low + high) / 2]);
    int i = low;
    int j = high;
    do {
        while (after(pivot, get(idx[i]))) ++i;
        while (after(get(idx[j]), pivot)) --j;
        // Entries equal to the pivot stop both scans and are swapped too, which keeps both halves
        // shrinking when many keys are equal.
        if (i <= j) {
            std::swap(idx[i], idx[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    // Entries left between j and i already equal the pivot and need no further sorting. Equal keys
    // may come out in any order.
    if (low < j) QuickSortBy<Key>(idx, low, j, get, after);
    if (i < high) QuickSortBy<Key>(idx, i, high, get, after);
}

template <class T>
bool NumAfter(const T& a, const T& b) { return a > b; }

}  // namespace

// The key is the stored AdressStr text, not the decimal number the address cell shows.
void QuickSortAdr(std::vector<int>& SortIndex, const TDeviceList& d, int low, int high) {
    QuickSortBy<std::string>(SortIndex, low, high, [&](int k) { return d[k]->AdressStr; },
                             CompareString);
}

void QuickSortSpeed(std::vector<int>& SortIndex, const TDeviceList& d, int low, int high) {
    QuickSortBy<int32_t>(SortIndex, low, high, [&](int k) { return d[k]->ComPortSpeed; },
                         NumAfter<int32_t>);
}

void QuickSortModel(std::vector<int>& SortIndex, const TDeviceList& d, int low, int high) {
    QuickSortBy<std::string>(SortIndex, low, high, [&](int k) { return d[k]->Model; },
                             CompareString);
}

void QuickSortShortBound(std::vector<int>& SortIndex, const TDeviceList& d, int low, int high) {
    QuickSortBy<double>(SortIndex, low, high, [&](int k) { return d[k]->ShortBound; },
                        NumAfter<double>);
}

void QuickSortRange(std::vector<int>& SortIndex, const TDeviceList& d, int low, int high) {
    QuickSortBy<double>(SortIndex, low, high, [&](int k) { return d[k]->Range; },
                        NumAfter<double>);
}

void QuickSortSN(std::vector<int>& SortIndex, const TDeviceList& d, int low, int high) {
    QuickSortBy<int32_t>(SortIndex, low, high, [&](int k) { return d[k]->SerialNumber; },
                         NumAfter<int32_t>);
}

// The index is rebuilt on every call, so a previous order never leaks into the next one. With n =
// 0, hi is -1 and the routine returns at once.
void Sort(TSortState& state, const TDeviceList& devices) {
    const int n = static_cast<int>(devices.size());
    state.SortIndex.resize(n);
    for (int k = 0; k < n; ++k) state.SortIndex[k] = k;
    const int hi = n - 1;
    switch (state.SortColumn) {
        case colAddress: QuickSortAdr(state.SortIndex, devices, 0, hi); break;
        case colBaudRate: QuickSortSpeed(state.SortIndex, devices, 0, hi); break;
        case colModel: QuickSortModel(state.SortIndex, devices, 0, hi); break;
        case colShortBound: QuickSortShortBound(state.SortIndex, devices, 0, hi); break;
        case colRange: QuickSortRange(state.SortIndex, devices, 0, hi); break;
        case colSerial: QuickSortSN(state.SortIndex, devices, 0, hi); break;
        default: break;
    }
}

bool ColumnClick(TSortState& state, const TDeviceList& devices, int column,
                 std::vector<int>& displayOrder) {
    if (devices.empty()) return false;
    // Trace: SortColumn -1, click column 2 gives ascending; click 2 again, !(true && true) gives
    // descending; a third click, !(true && false) gives ascending again. Any other column starts
    // ascending.
    state.SortAscending = !(column == state.SortColumn && state.SortAscending);
    state.SortColumn = column;
    Sort(state, devices);
    displayOrder = state.SortIndex;
    // SortIndex itself always stays ascending; only the copy handed out is reversed.
    if (!state.SortAscending) std::reverse(displayOrder.begin(), displayOrder.end());
    return true;
}

namespace {

// Fixed notation with 3 decimals, rounded to at most 10 significant digits.
std::string Fixed3(double v, char sep) {
    // log10 is undefined for 0 and infinities, so those skip the rounding. Example: 12345678.9876
    // has magnitude 7, so decimals is 2 and it prints "12345678.990". 1.23456 has decimals 9, is
    // not pre-rounded and prints "1.235".
    if (std::isfinite(v) && v != 0) {
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v))));
        const int decimals = 10 - 1 - magnitude;  // decimals that keep 10 digits
        if (decimals < 3) {
            const double scale = std::pow(10.0, decimals);
            v = std::round(v * scale) / scale;
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return WithDecimalSeparator(buf, sep);
}

}  // namespace

std::string FoundListCellText(const TDevice& device, int column, char decimalSeparator) {
    switch (column) {
        case colAddress: return std::to_string(device.AddressByte());
        case colBaudRate: return std::to_string(device.ComPortSpeed) + " baud";
        case colModel: return device.Model;
        case colShortBound: return Fixed3(device.ShortBound, decimalSeparator);
        case colRange: return Fixed3(device.Range, decimalSeparator);
        case colSerial: return std::to_string(device.SerialNumber);
        default: return {};
    }
}
