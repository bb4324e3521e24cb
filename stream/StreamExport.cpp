/*
 * Writes every N-th reading of a stream as a text line, collecting lines in buffer_ and writing
 * them to the file in batches through staging_. Arm opens the file and resets the counter, Count
 * is called once per reading and decides when a line and a batch are due, and FlushAndClose, also
 * run by the destructor, writes the rest and closes the file.
 */
#include "stream/StreamExport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/NumberText.h"

int ExportIntervalOf(const std::string& text) {
    int n = 0;
    return TryStrToInt(text, n) ? n : 0;
}

TExportIntervalCheck CheckExportInterval(const std::string& text) {
    if (text.empty()) return TExportIntervalCheck::Missing;
    return ExportIntervalOf(text) > 0 ? TExportIntervalCheck::Ok : TExportIntervalCheck::Wrong;
}

TStreamExport::~TStreamExport() { FlushAndClose(); }

bool TStreamExport::Arm(const std::string& path, int interval, uint32_t nowMs, std::string& error) {
    recordInterval_ = interval;
    recordsCount_ = 0;
    startTime_ = nowMs;
    // An open file is kept with its buffered lines, so arming again mid-stream only resets the
    // counter and the batch clock.
    if (!file_) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) {
            error = "Cannot create \"" + path + "\": " + std::strerror(errno);
            return false;
        }
        buffer_.clear();
        writeFailed_ = false;
    }
    return true;
}

void TStreamExport::Restart(uint32_t nowMs) {
    recordsCount_ = 0;
    startTime_ = nowMs;
}

TExportState TStreamExport::Count(bool valid, double value, double range, char decimalSeparator, int interval,
                                  uint32_t nowMs) {
    recordInterval_ = interval;
    if (interval <= 0) return TExportState::Suspended;
    // With N = 3, readings 3, 6 and 9 write lines; the counter restarts at 0 after each one.
    if (++recordsCount_ < recordInterval_) return TExportState::Writing;
    recordsCount_ = 0;
    if (valid) buffer_ += ResultTextForRange(range, value, decimalSeparator);
    else buffer_ += "NaN";
    buffer_ += '\r';
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond clock.
    if (nowMs - startTime_ > kBatchMs) {
        startTime_ = nowMs;
        WriteBuffered();
    }
    return TExportState::Writing;
}

void TStreamExport::WriteBuffered() {
    // The staging buffer is handed to the file in pieces that fit it, so a
    // batch of any size is written whole.
    for (size_t done = 0; done < buffer_.size();) {
        const size_t n = std::min(buffer_.size() - done, staging_.size());
        std::memcpy(staging_.data(), buffer_.data() + done, n);
        if (file_ && std::fwrite(staging_.data(), 1, n, file_) != n) writeFailed_ = true;
        done += n;
    }
    // Readers of the file see each batch as soon as it is written.
    if (file_ && std::fflush(file_) != 0) writeFailed_ = true;
    buffer_.clear();
}

void TStreamExport::FlushAndClose() {
    if (!file_) return;
    if (!buffer_.empty()) WriteBuffered();
    if (std::fclose(file_) != 0) writeFailed_ = true;
    file_ = nullptr;
}
