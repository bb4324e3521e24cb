/*
 * Lists the .kt7 recordings in a folder and in its direct subfolders with POSIX directory calls.
 * It reads one table row from each file through TRecordingStore without loading the point array.
 * ScanRecordingFolder drives both steps through optional stop, progress and row callbacks.
 * FindRecordingFiles gathers every path first, so progress can be worked out against the final
 * count. Any callback may be empty, and Stopped treats a missing stop check as a stop never being
 * asked for.
 */
#include "recordings/engine/RecordingFolderWalk.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/Paths.h"
#include "recordings/RecordingStore.h"

namespace {

// The names in a folder other than "." and "..", in byte order; none when it
// cannot be listed.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Sorted after reading, because readdir gives names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

// A regular file, or a link that ends at one.
bool IsReadableFileEntry(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link is seen as a link and not as its target.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    // stat follows the link to its target. A dangling link fails here and is skipped.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder of its own (not a link to one) that is not hidden.
bool IsOrdinaryFolder(const std::string& name, const std::string& path) {
    // The name test comes before any stat call, so hidden entries cost no system call.
    if (name.empty() || name.front() == '.') return false;
    struct stat st {};
    // With lstat, a link to a folder reports as a link, so it is never entered.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty std::function means no stop check was given, which reads as not stopped.
bool Stopped(const std::function<bool()>& stopRequested) { return stopRequested && stopRequested(); }

}  // namespace

bool IsRecordingFileName(const std::string& name) {
    static const std::string kExtension = ".kt7";
    // Names shorter than the extension cannot match. For example, "kt7" without a dot is rejected
    // here.
    if (name.size() < kExtension.size()) return false;
    const size_t from = name.size() - kExtension.size();
    for (size_t i = 0; i < kExtension.size(); ++i) {
        char c = name[from + i];
        // Only ASCII capitals are lowered, so "A.KT7" matches and other bytes compare as they are.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

std::vector<std::string> FindRecordingFiles(const std::string& folder, const std::function<bool()>& stopRequested) {
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const std::string& name : FolderEntries(folder)) {
        const std::string path = platform::JoinPath(folder, name);
        // A folder whose name ends in .kt7 fails the regular-file test and falls through to the
        // folder branch, so it is entered as a subfolder.
        if (IsRecordingFileName(name) && IsReadableFileEntry(path))
            files.push_back(path);
        else if (IsOrdinaryFolder(name, path))
            subfolders.push_back(path);
    }
    // Subfolders are searched only for files, never deeper. The stop check before each one returns
    // the files found so far.
    for (const std::string& sub : subfolders) {
        if (Stopped(stopRequested)) break;
        for (const std::string& name : FolderEntries(sub)) {
            const std::string path = platform::JoinPath(sub, name);
            if (IsRecordingFileName(name) && IsReadableFileEntry(path)) files.push_back(path);
        }
    }
    return files;
}

std::optional<TRecordingScanRow> ReadRecordingRow(const std::string& path,
                                                  const TRecordingTableSeparators& separators) {
    TRecordingStore store;
    TRecordingScanRow row;
    row.Path = path;
    // The reader's result is kept even on failure. A file that fails partway still gives a row if
    // a record was made.
    row.Result = store.ReadFromFileWithoutArray(path);
    // No record means the file could not be opened or was shorter than a header.
    if (store.RecordCount() == 0) return std::nullopt;
    row.Record = store.Record(0);
    row.SensorIndex = store.CurrentSensorIndex();
    // SensorIndex may be -1 or past the read slots. In that case the cells are built with a null
    // sensor.
    const TSensorRecording* sensor =
        row.SensorIndex >= 0 && size_t(row.SensorIndex) < row.Record.Sensors.size()
            ? &row.Record.Sensors[size_t(row.SensorIndex)]
            : nullptr;
    row.Cells = RecordingTableRow(row.Record, sensor, separators.Date, separators.Time, separators.Decimal);
    return row;
}

void ScanRecordingFolder(const std::string& folder, const TRecordingTableSeparators& separators,
                         const TRecordingScanCallbacks& callbacks) {
    const auto progress = [&](int percent) {
        if (callbacks.Progress) callbacks.Progress(percent);
    };
    // A scan stopped before it begins reports nothing, not even progress 0.
    if (Stopped(callbacks.StopRequested)) return;
    progress(0);
    const std::vector<std::string> files = FindRecordingFiles(folder, callbacks.StopRequested);
    const size_t n = files.size();
    for (size_t i = 0; i < n; ++i) {
        if (Stopped(callbacks.StopRequested)) return;
        // For n = 3 this gives 33, 66 and 100, each sent before its file is read. With n = 0 the
        // loop never runs, so only 0 is reported and nothing is divided.
        progress(int((i + 1) * 100 / n));
        std::optional<TRecordingScanRow> row = ReadRecordingRow(files[i], separators);
        // The row is moved into the callback. A file that gives no row still counted toward
        // progress.
        if (row && callbacks.Row) callbacks.Row(std::move(*row));
    }
}
