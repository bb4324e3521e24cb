#pragma once
// Ordering of the found-sensor list: one sort routine per list column, the
// text order of addresses and models, and the column-click rule. Pure code,
// shared by the list view of the window and the command-line tool.

#include <string>
#include <vector>

#include "protocol/Device.h"

// The registry entries in registry order.
using TDeviceList = std::vector<const TDevice*>;

// List columns.
enum TFoundListColumn : int {
    colAddress = 0,     // "Network address"
    colBaudRate = 1,    // "Baud rate"
    colModel = 2,       // "Model version"
    colShortBound = 3,  // "Lower boundary"
    colRange = 4,       // "Range"
    colSerial = 5,      // "Serial number"
};

// True when a comes after b: a longer text comes after a shorter one; texts of
// equal length compare byte by byte. Equal texts give false.
bool CompareString(const std::string& a, const std::string& b);

// Sort SortIndex[low..high] (positions into devices) ascending by the key of
// the column, with the classic recursive partition around the middle entry.
void QuickSortAdr(std::vector<int>& SortIndex, const TDeviceList& devices, int low, int high);
void QuickSortSpeed(std::vector<int>& SortIndex, const TDeviceList& devices, int low, int high);
void QuickSortModel(std::vector<int>& SortIndex, const TDeviceList& devices, int low, int high);
void QuickSortShortBound(std::vector<int>& SortIndex, const TDeviceList& devices, int low, int high);
void QuickSortRange(std::vector<int>& SortIndex, const TDeviceList& devices, int low, int high);
void QuickSortSN(std::vector<int>& SortIndex, const TDeviceList& devices, int low, int high);

// Sorting state of the list; survives across searches.
struct TSortState {
    std::vector<int> SortIndex;  // registry positions in sorted order
    int SortColumn = -1;
    bool SortAscending = false;
};

// SortIndex := 0 .. n-1, then the routine of SortColumn over the whole range
// (an unknown column leaves registry order).
void Sort(TSortState& state, const TDeviceList& devices);

// A click on a column title. An empty list changes nothing and returns
// false. Otherwise a new column sorts ascending, the same column again flips
// the direction; displayOrder gets the registry positions in display order.
bool ColumnClick(TSortState& state, const TDeviceList& devices, int column,
                 std::vector<int>& displayOrder);

// Cell text of a list row: address in decimal; "<speed> baud"; model; lower
// boundary and range in fixed notation with 3 decimals (at most 10
// significant digits) with the given decimal separator; serial number.
std::string FoundListCellText(const TDevice& device, int column, char decimalSeparator);
