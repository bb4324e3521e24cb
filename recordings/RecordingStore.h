#pragma once
// Recordings held in memory: a stream window keeps the recording in progress
// here (one record), the saved-readings window one record per file found.
// Every operation works on the current record and, inside it, the current
// sensor slot; with none, reads give zero and changes do nothing.
//
// One lock for the whole process (RecordingStoreLock) guards every store:
// appending, cutting, reading a file into a store and saving take it, and so
// must anything that walks a point list from another thread (a chart).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "recordings/RecordingFormat.h"

std::mutex& RecordingStoreLock();

// Results of reading a recording file.
enum TRecordingReadResult : int {
    kReadComplete = 0,    // read completely
    kReadTooShort = 1,    // the file ends before the part being read
    kReadDamaged = 2,     // read error, or a sensor count or point count no file can hold
    kReadNoSensors = 3,   // the file says it holds no sensor slot
    kReadCannotOpen = -1  // the file could not be opened or its size taken
};
// What a read result means, for messages ("the file is too short", ...).
std::string ReadResultText(int result);

// The outcome of a save.
struct TRecordingSaveResult {
    bool Ok = false;
    std::string Path;            // the file written (or that would have been)
    bool FolderCreated = false;  // the data folder did not exist and was made
    bool FolderFailed = false;   // the data folder could not be made; Error is the operator's message
    int ErrorNumber = 0;         // errno of the failure
    std::string Error;           // what failed; empty on success
};

class TRecordingStore {
public:
    // An empty store; with a record, one new record is added (AddEmptyRecord).
    explicit TRecordingStore(bool withRecord = false);

    // Appends a record made by the program (version 1.0.0.0, one sensor slot
    // with range -1, no points) and makes it and its slot current.
    void AddEmptyRecord();
    // Current record := last record, current slot := its last slot.
    void SetCurrentNums();
    // A new recording in the current slot: no points, begin time now, range
    // unknown (-1). End time, serial number and lower boundary stay.
    void CleanBeforeDataReceive();
    // Removes every record.
    void CleanBeforeDataLoad();

    void SetTimeBegin();  // begin := now
    void FixTimeEnd();    // end := now
    void SetCurrentTimes(double begin, double end);  // both, as day counts

    void SetCurrentSN(int32_t sn);
    void SetCurrentNearBorder(double mm);
    void SetCurrentDiap(double mm);
    int32_t GetCurrentSN() const;
    double GetCurrentNearBorder() const;
    double GetCurrentDiap() const;
    // The times as in file names: "2021.03.04 - 09 h 05 m 07 s".
    std::string GetCurrentTimeBegin() const;
    std::string GetCurrentTimeEnd() const;

    // Appends a point to the current slot; the flags are set from the three booleans.
    void AddPoint(int32_t color, double value, double base, bool derivative, bool inverted, bool baseFromSensor);
    // The same with colour 0 (set it afterwards with SetColorInLastPoint).
    void AddPoint(double value, double base, bool derivative, bool inverted, bool baseFromSensor);
    // Base 0 and no flags: the form for a missing reading (value MissingReading()).
    void AddPoint(int32_t color, double value);

    // Fields of point i of the current slot (0 when there is no such point).
    int32_t GetColor(size_t i) const;
    double GetBase(size_t i) const;
    uint8_t GetFlags(size_t i) const;
    void SetColor(size_t i, int32_t color);
    int32_t GetColorInLastPoint() const;
    void SetColorInLastPoint(int32_t color);
    size_t PointCount() const;

    // Removes points m1..m2 inclusive and marks the slot as edited. False (and
    // nothing changed) unless m1 <= m2 < number of points.
    bool ApplyCutting(size_t m1, size_t m2);

    // Reads a .kt7 file into a new record (with or without its points), or,
    // for OnceMore, into the record read earlier from the same path. Returns a
    // TRecordingReadResult. A new record stays even when the read fails after
    // the header; it holds what was read.
    int ReadFromFileWithArray(const std::string& path);
    int ReadFromFileWithArrayOnceMore(const std::string& path);
    int ReadFromFileWithoutArray(const std::string& path);
    // The same reader over bytes in memory, named path.
    int ReadFromBytes(const uint8_t* data, size_t size, const std::string& path, bool withPoints, bool reuse);

    // Writes the current record and slot into dataDir (made with its parents
    // when missing) under the name from its times. The file is written beside
    // the target and renamed over it once complete, so a failed save leaves
    // any file of that name as it was.
    TRecordingSaveResult SaveToFile(const std::string& dataDir);

    // Inspection. Callers that may race with appends hold RecordingStoreLock().
    size_t RecordCount() const { return records_.size(); }
    const TRecording& Record(size_t i) const { return records_[i]; }
    int CurrentRecordIndex() const { return currentRecord_; }
    int CurrentSensorIndex() const { return currentSensor_; }
    const TRecording* CurrentRecord() const;
    const TSensorRecording* CurrentSensor() const;

private:
    struct TByteSource;
    int Read(const TByteSource& source, const std::string& path, bool withPoints, bool reuse);
    int ReadFile(const std::string& path, bool withPoints, bool reuse);
    void SetCurrentNumsUnlocked();
    TRecording* Current();
    TSensorRecording* Sensor();
    const TSensorRecording* Sensor() const;
    void AppendPoint(const TRecordingPoint& point);

    std::vector<TRecording> records_;
    int currentRecord_ = -1;
    int currentSensor_ = -1;
};
