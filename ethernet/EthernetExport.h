#pragma once
// Export of the received readings to the text file "ThreadEthernet.txt":
// every N-th reading (gaps counted too) as one line, the value with decimals
// by the range or "NaN", ended by a carriage return. Lines are collected and
// written at most every 500 ms, and at the end. The collected text is never
// cut, however many lines arrive between two writes.

#include <cstdint>
#include <cstdio>
#include <string>

#include "ethernet/EthernetReception.h"

inline constexpr const char* kEthernetExportFileName = "ThreadEthernet.txt";
inline constexpr const char* kEthernetExportOnText = "Recording a stream to a file \"ThreadEthernet.txt\"";
inline constexpr const char* kEthernetExportClosedText = "Recording stream to file is complete";
inline constexpr const char* kExportSuspendedText = "Writing a stream to a file is suspended";

// The value of one line: fixed notation with 0 decimals when range > 1000,
// 1 when > 500, 2 when > 100, 3 when > 10, else 4.
std::string EthernetExportNumber(double value, double range, char decimalSeparator);
// The interval text as a whole number; 0 when it is none.
int ExportIntervalFromText(const std::string& text);
// Why an interval text cannot start reception with export ("" when it can):
// empty, or not a non-zero whole number.
std::string ExportIntervalRefusal(const std::string& text);

class TEthernetExportFile {
public:
    TEthernetExportFile() = default;
    ~TEthernetExportFile();
    TEthernetExportFile(const TEthernetExportFile&) = delete;
    TEthernetExportFile& operator=(const TEthernetExportFile&) = delete;

    // Creates (or empties) the file and starts counting from nowMs. False
    // with the reason in error when the file cannot be created.
    bool Open(const std::string& path, uint64_t nowMs, std::string* error = nullptr);
    bool IsOpen() const { return file_ != nullptr; }
    // Counting starts again (a new reception with the file already open).
    void Restart(uint64_t nowMs);

    // One reading, with the interval in force (0: suspended, nothing counted).
    // Returns false when suspended.
    bool Count(const TEthernetValue& reading, double range, int interval, uint64_t nowMs);

    // Writes the collected lines and closes the file. False when a write failed.
    bool FlushAndClose();
    // Decimal separator of the numbers ('.' by default).
    void SetDecimalSeparator(char separator) { separator_ = separator; }
    // Lines waiting to be written (for tests).
    const std::string& Pending() const { return pending_; }

private:
    bool WritePending();

    std::FILE* file_ = nullptr;
    std::string pending_;
    char separator_ = '.';
    int count_ = 0;
    uint64_t lastWriteMs_ = 0;
    bool writeFailed_ = false;
};
