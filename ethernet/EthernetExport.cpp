/*
 * Formats readings for the export text file and decides which readings become lines.
 * TEthernetExportFile counts readings against an interval and appends every interval-th one to
 * pending_. It writes pending_ when more than 500 ms have passed since the last write, and again
 * when closing. Open must succeed before Count for any line to reach a file; without an open file,
 * WritePending drops the collected text.
 */
#include "ethernet/EthernetExport.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text/NumberText.h"

std::string EthernetExportNumber(double value, double range, char decimalSeparator) {
    // Example: a range of 300 gives 2 decimals, so 12.3456 becomes "12.35", and a range of 5 gives
    // 4 decimals.
    const int decimals = range > 1000 ? 0 : range > 500 ? 1 : range > 100 ? 2 : range > 10 ? 3 : 4;
    if (!std::isfinite(value)) return "NaN";
    // 400 bytes is enough for a fixed-notation double up to about 1e308, plus sign and up to 4
    // decimals.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "NaN";
    return WithDecimalSeparator(std::string(buf, end), decimalSeparator);
}

int ExportIntervalFromText(const std::string& text) {
    int n = 0;
    return TryStrToInt(text, n) ? n : 0;
}

std::string ExportIntervalRefusal(const std::string& text) {
    if (text.empty())
        return "The starting is impossible!\nSet the file recording interval or disable stream-to-file export.";
    if (ExportIntervalFromText(text) == 0)
        return "The starting is impossible!\nSet the correct interval for recording to a file or disable "
               "stream-to-file export.";
    return "";
}

TEthernetExportFile::~TEthernetExportFile() { FlushAndClose(); }

bool TEthernetExportFile::Open(const std::string& path, uint64_t nowMs, std::string* error) {
    // Calling Open on a file that is already open only restarts counting: the file is not
    // recreated, and pending lines and a past write failure are kept.
    if (!file_) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) {
            if (error) *error = "Cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        pending_.clear();
        writeFailed_ = false;
    }
    Restart(nowMs);
    return true;
}

void TEthernetExportFile::Restart(uint64_t nowMs) {
    count_ = 0;
    lastWriteMs_ = nowMs;
}

bool TEthernetExportFile::Count(const TEthernetValue& reading, double range, int interval, uint64_t nowMs) {
    if (interval == 0) return false;
    // With interval 3, readings 1 and 2 are only counted. The third adds a line and resets the
    // count to 0.
    if (++count_ != interval) return true;
    count_ = 0;
    pending_ += reading.Valid ? EthernetExportNumber(reading.Value, range, separator_) : std::string("NaN");
    pending_ += '\r';
    if (nowMs - lastWriteMs_ > 500) {
        lastWriteMs_ = nowMs;
        WritePending();
    }
    return true;
}

bool TEthernetExportFile::WritePending() {
    if (file_ && !pending_.empty()) {
        // A short write sets writeFailed_. It stays set until Open is called on a closed object,
        // and it makes FlushAndClose return false.
        if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) writeFailed_ = true;
        std::fflush(file_);
    }
    pending_.clear();
    return !writeFailed_;
}

bool TEthernetExportFile::FlushAndClose() {
    if (!file_) return true;
    WritePending();
    const bool closed = std::fclose(file_) == 0;
    // Resetting file_ makes the destructor's later FlushAndClose return true without touching the
    // closed handle.
    file_ = nullptr;
    return closed && !writeFailed_;
}
