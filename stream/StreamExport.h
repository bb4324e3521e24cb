#pragma once
// Export of a results stream to a text file ("Thread.txt"): every N-th
// reading as one line ended by a carriage return, "NaN" for a gap, the
// value with the decimals of the sensor's range. Lines are collected and
// written in batches (at most every 500 ms) through a staging buffer of
// 32768 bytes; a batch larger than that buffer is written in several
// pieces, never cut and never past the buffer. No Qt.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* kExportFileName = "Thread.txt";
inline constexpr const char* kExportOnText = "Writing a stream to a file \"Thread.txt\"";
inline constexpr const char* kExportClosedText = "Writing stream to file completed";
inline constexpr const char* kExportSuspendedText = "Writing a stream to a file is suspended";
// Messages of the check before a stream starts.
inline constexpr const char* kExportNoIntervalAtStart =
    "The starting is impossible!\rSet the file recording interval or disable stream-to-file export.";
inline constexpr const char* kExportWrongIntervalAtStart =
    "The starting is impossible!\rSet the correct interval for recording to a file or disable stream-to-file "
    "export.";
// Messages when export is ticked while streaming.
inline constexpr const char* kExportNoIntervalWhileStreaming =
    "The interval for writing to a file is not set!\rRecording is not possible.";
inline constexpr const char* kExportWrongIntervalWhileStreaming =
    "Wrong interval for recording to a file!\rRecording is not possible.";

// The interval text as N: its integer value, 0 when it is no integer.
int ExportIntervalOf(const std::string& text);

enum class TExportIntervalCheck {
    Ok,
    Missing,  // the text is empty
    Wrong,    // no integer, 0, or negative (a negative interval would never write a line)
};
TExportIntervalCheck CheckExportInterval(const std::string& text);

// What the status panel of the export shows after a reading.
enum class TExportState { Writing, Suspended };

class TStreamExport {
public:
    static constexpr size_t kStagingSize = 32768;
    static constexpr uint32_t kBatchMs = 500;

    TStreamExport() = default;
    ~TStreamExport();
    TStreamExport(const TStreamExport&) = delete;
    TStreamExport& operator=(const TStreamExport&) = delete;

    // Arms the export: interval N, counter 0, batch clock at nowMs; creates
    // (empties) the file at path unless one is open. False with the reason in
    // error when the file cannot be created.
    bool Arm(const std::string& path, int interval, uint32_t nowMs, std::string& error);
    // The stream's start was accepted: counter 0, batch clock at nowMs.
    void Restart(uint32_t nowMs);

    // One reading: interval is the current text's value (N = 0 or negative
    // suspends). valid false is a gap ("NaN"). range gives the decimals.
    TExportState Count(bool valid, double value, double range, char decimalSeparator, int interval,
                       uint32_t nowMs);

    // Writes what is buffered and closes the file (nothing when none is open).
    void FlushAndClose();

    bool IsOpen() const { return file_ != nullptr; }
    int RecordsCount() const { return recordsCount_; }
    const std::string& Buffered() const { return buffer_; }
    // A write to the file failed since it was armed.
    bool WriteFailed() const { return writeFailed_; }

private:
    void WriteBuffered();

    std::FILE* file_ = nullptr;
    int recordsCount_ = 0;
    int recordInterval_ = 0;
    uint32_t startTime_ = 0;
    bool writeFailed_ = false;
    std::string buffer_;
    std::array<char, kStagingSize> staging_{};
};
