#pragma once
// Finding the recordings kept beside the program and reading the row the
// saved-readings table shows for each. Plain C++ (no Qt, no threads): the
// scan thread of TRecordingFolderScan and quorvis-cli run the same walk.
//
// What is searched: the folder itself and each of its ordinary subfolders,
// one level deep ("Data", where recordings are saved, is one of them). A
// subfolder whose name starts with "." is hidden and not entered; symbolic
// links to folders are never followed, so a link back up cannot make the
// walk go round. A file is taken when its name ends in ".kt7" in any mix of
// cases and it is a regular file (or a link to one): devices and pipes are
// left alone, since opening them could block.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recordings/RecordingFormat.h"
#include "recordings/RecordingTexts.h"

// The characters the table's texts are written with; the window passes the
// system's, quorvis-cli fixed ones so scripts see the same on every machine.
struct TRecordingTableSeparators {
    char Date = '-';
    char Time = ':';
    char Decimal = '.';
};

// One recording found: what the reader made of it and the table's cells.
struct TRecordingScanRow {
    std::string Path;
    int Result = 0;           // the reader's result (TRecordingReadResult)
    TRecording Record;        // header and sensor slots as read, without points
    int SensorIndex = -1;     // the slot the row shows (the last one); -1 when there is none
    std::array<std::string, kRecordingColumnCount> Cells;  // by TRecordingColumn
};

// True when name ends in ".kt7", compared without regard to case.
bool IsRecordingFileName(const std::string& name);

// The recording files under folder, in the order they are read: the
// folder's own files, then each subfolder's; names in byte order within a
// folder, so a listing is the same on every run. Stops early (with what was
// found so far) once stopRequested returns true.
std::vector<std::string> FindRecordingFiles(const std::string& folder,
                                            const std::function<bool()>& stopRequested = {});

// Reads the header and sensor block of one file. Empty when the reader made
// no record of it (the file cannot be opened or is shorter than a header);
// a file that fails later still gives a row with what was read.
std::optional<TRecordingScanRow> ReadRecordingRow(const std::string& path,
                                                  const TRecordingTableSeparators& separators = {});

// The whole scan: progress 0 first, then for file i of n (from 0) the
// progress (i + 1) * 100 / n and its row, if it gives one. Checks
// stopRequested before each file and stops without another call once it
// returns true.
struct TRecordingScanCallbacks {
    std::function<bool()> StopRequested;
    std::function<void(int percent)> Progress;
    std::function<void(TRecordingScanRow row)> Row;
};
void ScanRecordingFolder(const std::string& folder, const TRecordingTableSeparators& separators,
                         const TRecordingScanCallbacks& callbacks);
