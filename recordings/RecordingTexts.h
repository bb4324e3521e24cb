#pragma once
// Texts and drawing colours shown for recordings: file names, the saved-readings
// table's cells, and the colour of each point on the chart. Pure functions.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recordings/RecordingFormat.h"

// A stored time as used in file names: "2021.03.04 - 09 h 05 m 07 s"
// (to the nearest millisecond, seconds not rounded up). Empty when the time
// is no valid date.
std::string RecordingNameTime(double days);

// The file name of a recording: "[begin] - [end].kt7", or "begin.kt7" when
// the data folder has just been created. Empty when a time is no valid date.
std::string RecordingFileName(double timeBegin, double timeEnd, bool folderJustCreated);

// A stored time as "yyyy/mm/dd hh:nn:ss.zzz" with the given date and time
// separators in place of "/" and ":". Empty when the time is no valid date.
std::string RecordingTableTime(double days, char dateSeparator, char timeSeparator);

// The length of a recording, "%d h %d m %d,%d s" from the whole milliseconds
// between its times (the milliseconds are not padded: 5.005 s is "5,5").
// Empty when a time is no valid date.
std::string RecordingTotalTime(double timeBegin, double timeEnd);

// A number in its shortest general decimal form (up to 15 significant digits).
std::string RecordingNumberText(double value, char decimalSeparator);

// The columns of the saved-readings table, in their natural order.
enum TRecordingColumn : int {
    kColumnTimeBegin, kColumnTimeEnd, kColumnTotalTime, kColumnSN, kColumnNearBorder,
    kColumnDiap, kColumnPointCount, kColumnComment, kColumnPath, kRecordingColumnCount
};
// Column titles, by column: "Measur. start time", ... "File path".
const std::array<std::string, kRecordingColumnCount>& RecordingColumnTitles();

// The cells of one table row for a recording, by column. The slot is the
// record's current (last) one; without a slot its cells are empty.
std::array<std::string, kRecordingColumnCount> RecordingTableRow(const TRecording& record,
                                                                 const TSensorRecording* sensor,
                                                                 char dateSeparator, char timeSeparator,
                                                                 char decimalSeparator);

// Colours of adjusted readings, and what a second one in a row is shown in.
constexpr int32_t kPlainReadingColor = 0x000000FF;
constexpr int32_t kDerivativeReadingColor = 0x00FFB800;

// One point as the chart draws it: x is the point's index.
struct TChartPoint {
    double Y = 0;
    bool Missing = false;        // a gap in the line (no reading)
    bool SeriesColor = false;    // drawn in the series' own colour (the first point)
    int32_t Color = 0;           // otherwise this colour, 0x00BBGGRR
};

// How a slot's points are drawn: missing readings are gaps at the last value
// (leading gaps at the first valid one); an adjusted reading (colour 0,
// 0x007800 or 0x00B0FB) that follows one shown in the same colour is shown in
// the plain or the derivative colour, so runs of them alternate.
std::vector<TChartPoint> ChartPoints(const std::vector<TRecordingPoint>& points);
