#pragma once
// The results table as an .xlsx workbook: titles in row 1, bold and italic;
// columns A and B whole numbers (0 where the cell holds none), column C a
// time of day shown as "h.mm.ss", column D text, columns E and F numbers
// where the cell converts and text where it does not; every column as wide as
// its content. Pure C++ on libxlsxwriter.

#include <string>
#include <vector>

#include "latch/LatchTable.h"

// The message when the workbook cannot be written.
inline constexpr const char* kWorkbookFailedText = "Failure to create a table in Excel!";
// The number format of the time column.
inline constexpr const char* kWorkbookTimeFormat = "h.mm.ss";

// A time-of-day text ("14:03:07", "2:03:07 PM", "14.03.07") as a fraction
// of a day; false when the text is not such a time.
bool ParseTimeOfDay(const std::string& text, double& dayFraction);

// Writes the shown rows (titles first) as a workbook at path, atomically: a
// temporary file in the same folder renamed over path once complete. The
// decimal separator is the one the value cells were written with. False,
// with the reason in *error, when it could not be written; path is then
// left as it was.
bool WriteLatchWorkbook(const std::string& path, const std::vector<TLatchCells>& shownRows,
                        char decimalSeparator, std::string* error = nullptr);
