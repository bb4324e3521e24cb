/*
 * Keeps recordings in memory and moves them to and from .kt7 files. One process-wide mutex from
 * RecordingStoreLock guards the record list and the current record and sensor indices. The public
 * methods take that mutex and work on the current slot, which SetCurrentNumsUnlocked sets to the
 * last sensor of the last record. Reading goes through a TByteSource, so a file read with pread
 * and a memory buffer share one decoder, Read, which can refill a record already loaded from the
 * same path. Saving writes a temporary file next to the target, flushes it and renames it over the
 * target.
 */
#include "recordings/RecordingStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "recordings/RecordingTexts.h"
#include "recordings/RecordingTime.h"

// The function-local static gives one lock shared by every store instance, built on first use.
std::mutex& RecordingStoreLock() {
    static std::mutex lock;
    return lock;
}

// Gives the text for the kRead* codes the readers return; any other value is shown with its
// number.
std::string ReadResultText(int result) {
    switch (result) {
        case kReadComplete: return "read completely";
        case kReadTooShort: return "the file is too short for the recording it announces";
        case kReadDamaged: return "the file is damaged (read error, or impossible sensor or point count)";
        case kReadNoSensors: return "the file holds no sensor";
        case kReadCannotOpen: return "the file cannot be opened";
        default: return "unknown result " + std::to_string(result);
    }
}

// Where a read takes its bytes from: a file (pread) or a buffer.
struct TRecordingStore::TByteSource {
    // Total bytes the source holds; Read compares it with the sizes the header announces before
    // reading further.
    uint64_t Size = 0;
    // Fills n bytes at offset and returns false when any of them cannot be had; out may then be
    // partly filled.
    std::function<bool(uint64_t offset, uint8_t* out, size_t n)> ReadAt;
};

TRecordingStore::TRecordingStore(bool withRecord) {
    // With withRecord false the store starts empty, with no current record until one is added or
    // read.
    if (withRecord) AddEmptyRecord();
}

void TRecordingStore::AddEmptyRecord() {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    TRecording record;
    // A record made here has version 1,0,0,0 and one sensor slot, with its range marked unknown by
    // -1.
    record.Head.FileVersion = {1, 0, 0, 0};
    record.Head.NSensors = 1;
    record.Sensors.resize(1);
    record.Sensors[0].Diap = -1.0;
    records_.push_back(std::move(record));
    // The new record and its only slot become current.
    SetCurrentNumsUnlocked();
}

void TRecordingStore::SetCurrentNums() {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    SetCurrentNumsUnlocked();
}

// The caller must hold the lock. An empty list gives -1 and -1; a last record with no slots gives
// sensor -1.
void TRecordingStore::SetCurrentNumsUnlocked() {
    currentRecord_ = int(records_.size()) - 1;
    currentSensor_ = currentRecord_ < 0 ? -1 : int(records_.back().Sensors.size()) - 1;
}

// Takes no lock itself; the locking methods call it while holding RecordingStoreLock. It returns
// null when the index is -1 or past the end of the list.
TRecording* TRecordingStore::Current() {
    if (currentRecord_ < 0 || size_t(currentRecord_) >= records_.size()) return nullptr;
    return &records_[size_t(currentRecord_)];
}

const TRecording* TRecordingStore::CurrentRecord() const {
    if (currentRecord_ < 0 || size_t(currentRecord_) >= records_.size()) return nullptr;
    return &records_[size_t(currentRecord_)];
}

const TSensorRecording* TRecordingStore::CurrentSensor() const { return Sensor(); }

TSensorRecording* TRecordingStore::Sensor() {
    TRecording* record = Current();
    if (!record || currentSensor_ < 0 || size_t(currentSensor_) >= record->Sensors.size()) return nullptr;
    return &record->Sensors[size_t(currentSensor_)];
}

const TSensorRecording* TRecordingStore::Sensor() const {
    // Reuses the bounds checks of the non-const version and only reads through the pointer.
    return const_cast<TRecordingStore*>(this)->Sensor();
}

// Prepares the current slot for a fresh live run: points are dropped, the range goes back to
// unknown and the start time is stamped now.
void TRecordingStore::CleanBeforeDataReceive() {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    TSensorRecording* sensor = Sensor();
    if (!sensor) return;
    sensor->Points.clear();
    sensor->NPoints = 0;
    sensor->Diap = -1.0;
    Current()->Head.TimeBegin = RecordingTimeNow();
}

// Drops every record before files are loaded. Both indices go to -1, so lookups give null until a
// read or AddEmptyRecord.
void TRecordingStore::CleanBeforeDataLoad() {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    records_.clear();
    currentRecord_ = -1;
    currentSensor_ = -1;
}

void TRecordingStore::SetTimeBegin() {
    if (TRecording* record = Current()) record->Head.TimeBegin = RecordingTimeNow();
}

void TRecordingStore::FixTimeEnd() {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    if (TRecording* record = Current()) record->Head.TimeEnd = RecordingTimeNow();
}

void TRecordingStore::SetCurrentTimes(double begin, double end) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    if (TRecording* record = Current()) {
        record->Head.TimeBegin = begin;
        record->Head.TimeEnd = end;
    }
}

void TRecordingStore::SetCurrentSN(int32_t sn) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    if (TSensorRecording* s = Sensor()) s->SN = sn;
}
void TRecordingStore::SetCurrentNearBorder(double mm) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    if (TSensorRecording* s = Sensor()) s->NearBorder = mm;
}
void TRecordingStore::SetCurrentDiap(double mm) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    if (TSensorRecording* s = Sensor()) s->Diap = mm;
}
int32_t TRecordingStore::GetCurrentSN() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s ? s->SN : 0;
}
double TRecordingStore::GetCurrentNearBorder() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s ? s->NearBorder : 0;
}
double TRecordingStore::GetCurrentDiap() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s ? s->Diap : 0;
}

std::string TRecordingStore::GetCurrentTimeBegin() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TRecording* record = CurrentRecord();
    return record ? RecordingNameTime(record->Head.TimeBegin) : std::string();
}
std::string TRecordingStore::GetCurrentTimeEnd() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TRecording* record = CurrentRecord();
    return record ? RecordingNameTime(record->Head.TimeEnd) : std::string();
}

// NPoints follows Points.size() after each append, so the count written on save matches the points
// held.
void TRecordingStore::AppendPoint(const TRecordingPoint& point) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    TSensorRecording* s = Sensor();
    if (!s) return;
    s->Points.push_back(point);
    s->NPoints = int32_t(s->Points.size());
}

namespace {
// Packs the three booleans into the kPoint* bits; derivative plus inverted gives 2 | 1 = 3.
uint8_t FlagsOf(bool derivative, bool inverted, bool baseFromSensor) {
    return uint8_t((inverted ? kPointInverted : 0) | (derivative ? kPointDerivative : 0) |
                   (baseFromSensor ? kPointBaseFromSensor : 0));
}
}  // namespace

void TRecordingStore::AddPoint(int32_t color, double value, double base, bool derivative, bool inverted,
                               bool baseFromSensor) {
    AppendPoint({value, base, color, FlagsOf(derivative, inverted, baseFromSensor)});
}
void TRecordingStore::AddPoint(double value, double base, bool derivative, bool inverted, bool baseFromSensor) {
    AppendPoint({value, base, 0, FlagsOf(derivative, inverted, baseFromSensor)});
}
void TRecordingStore::AddPoint(int32_t color, double value) { AppendPoint({value, 0, color, 0}); }

// An index out of range or a missing slot reads as 0 rather than failing.
int32_t TRecordingStore::GetColor(size_t i) const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s && i < s->Points.size() ? s->Points[i].Color : 0;
}
double TRecordingStore::GetBase(size_t i) const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s && i < s->Points.size() ? s->Points[i].Base : 0;
}
uint8_t TRecordingStore::GetFlags(size_t i) const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s && i < s->Points.size() ? s->Points[i].Flags : 0;
}
void TRecordingStore::SetColor(size_t i, int32_t color) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    TSensorRecording* s = Sensor();
    if (s && i < s->Points.size()) s->Points[i].Color = color;
}
int32_t TRecordingStore::GetColorInLastPoint() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s && !s->Points.empty() ? s->Points.back().Color : 0;
}
void TRecordingStore::SetColorInLastPoint(int32_t color) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    TSensorRecording* s = Sensor();
    if (s && !s->Points.empty()) s->Points.back().Color = color;
}
size_t TRecordingStore::PointCount() const {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    const TSensorRecording* s = Sensor();
    return s ? s->Points.size() : 0;
}

// Removes points m1 through m2 inclusive; with 10 points, m1 = 2 and m2 = 4 leave 7. Reversed or
// out-of-range bounds are rejected, and a successful cut marks the slot as edited for the next
// save.
bool TRecordingStore::ApplyCutting(size_t m1, size_t m2) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    TSensorRecording* s = Sensor();
    if (!s || m1 > m2 || m2 >= s->Points.size()) return false;
    // The +1 is needed because the end iterator of erase is exclusive while m2 is inclusive.
    s->Points.erase(s->Points.begin() + std::ptrdiff_t(m1), s->Points.begin() + std::ptrdiff_t(m2) + 1);
    s->NPoints = int32_t(s->Points.size());
    s->EditMark = 1;
    return true;
}

// ---------------------------------------------------------------- reading

int TRecordingStore::ReadFromFileWithArray(const std::string& path) { return ReadFile(path, true, false); }
int TRecordingStore::ReadFromFileWithArrayOnceMore(const std::string& path) { return ReadFile(path, true, true); }
int TRecordingStore::ReadFromFileWithoutArray(const std::string& path) { return ReadFile(path, false, false); }

// Opens the file and wraps it in a pread-based source for Read; the descriptor is closed however
// Read ends.
int TRecordingStore::ReadFile(const std::string& path, bool withPoints, bool reuse) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The record to reuse still becomes current, as when the file opens.
        if (reuse) {
            std::lock_guard<std::mutex> guard(RecordingStoreLock());
            for (size_t i = 0; i < records_.size(); ++i)
                if (records_[i].Head.Path == path) {
                    currentRecord_ = int(i);
                    break;
                }
        }
        return kReadCannotOpen;
    }
    struct stat st {};
    // Directories, devices and pipes are refused, because Read needs a fixed size to compare with
    // the announced point count.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kReadCannotOpen;
    }
    TByteSource source;
    source.Size = uint64_t(st.st_size);
    source.ReadAt = [fd](uint64_t offset, uint8_t* out, size_t n) {
        size_t done = 0;
        while (done < n) {
            // pread keeps no file position, so each call names its own offset. Short reads loop,
            // EINTR retries, and end of file or an error returns false.
            const ssize_t got = ::pread(fd, out + done, n - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += size_t(got);
        }
        return true;
    };
    const int result = Read(source, path, withPoints, reuse);
    ::close(fd);
    return result;
}

int TRecordingStore::ReadFromBytes(const uint8_t* data, size_t size, const std::string& path, bool withPoints,
                                   bool reuse) {
    TByteSource source;
    source.Size = size;
    source.ReadAt = [data, size](uint64_t offset, uint8_t* out, size_t n) {
        // The test is written so that offset + n cannot overflow; with size 100, offset 90 and n
        // 20 it fails, because 20 > 10.
        if (offset > size || n > size - offset) return false;
        if (n) std::memcpy(out, data + offset, n);
        return true;
    };
    return Read(source, path, withPoints, reuse);
}

// Decodes the header, the sensor block and, when withPoints is set, the point records, then
// returns a kRead* code. With reuse, a record whose Path equals path is refilled in place and made
// current; otherwise a new record is appended. A return after the record is chosen leaves in it
// whatever was decoded so far.
int TRecordingStore::Read(const TByteSource& source, const std::string& path, bool withPoints, bool reuse) {
    std::lock_guard<std::mutex> guard(RecordingStoreLock());
    bool reused = false;
    if (reuse) {
        for (size_t i = 0; i < records_.size(); ++i)
            if (records_[i].Head.Path == path) {
                currentRecord_ = int(i);
                reused = true;
                break;
            }
    }
    // A source too short for a header appends nothing, though a reused record has already become
    // current.
    if (source.Size < kRecordingHeaderSize) return kReadTooShort;
    if (!reused) {
        records_.emplace_back();
        currentRecord_ = int(records_.size()) - 1;
    }
    TRecording& record = records_[size_t(currentRecord_)];
    // Slots are cleared first, so a reused record never mixes old and new sensors.
    record.Sensors.clear();
    currentSensor_ = -1;

    uint8_t head[kRecordingHeaderSize];
    if (!source.ReadAt(0, head, sizeof head)) return kReadDamaged;
    DecodeRecordingHeader(head, record.Head);
    // A reused record already carries this path, and DecodeRecordingHeader leaves Path untouched.
    if (!reused) record.Head.Path = path;
    if (record.Head.NSensors == 0) return kReadNoSensors;
    // A count no recording has is refused before any slot is made.
    if (record.Head.NSensors < 0 || record.Head.NSensors > kMaxSensorSlots) return kReadDamaged;
    // Only the last slot is filled from the sensor block at byte 296, and the earlier slots stay
    // default; NSensors 3 gives slots 0 to 2 with slot 2 current.
    record.Sensors.resize(size_t(record.Head.NSensors));
    currentSensor_ = record.Head.NSensors - 1;
    TSensorRecording& sensor = record.Sensors.back();

    // The sensor block ends at byte 324.
    if (source.Size < kPointsOffset) return kReadTooShort;
    uint8_t block[kSensorBlockSize];
    if (!source.ReadAt(kRecordingHeaderSize, block, sizeof block)) return kReadDamaged;
    int32_t count = 0;
    int32_t editMark = 0;
    DecodeSensorBlock(block, sensor, count, editMark);
    // Sizes in 64 bits: 21 times a large count does not fit 32.
    if (count < 0) return kReadDamaged;
    sensor.NPoints = count;
    sensor.FileEditMark = editMark;
    // A file shorter than its announced points is refused before anything is reserved, so a huge
    // count in a small file never allocates.
    if (source.Size < RecordingFileSize(count)) return kReadTooShort;
    // On a header-only read NPoints holds the count while Points stays empty, since the slot was
    // just recreated.
    if (!withPoints) return kReadComplete;

    // Filled as decoded (no zeroing pass first); the size test above bounds the reservation.
    sensor.Points.clear();
    sensor.Points.reserve(size_t(count));
    constexpr size_t kChunkPoints = 4096;
    // The buffer holds at most 4096 records (86016 bytes), fewer when the file has fewer points; a
    // count of 0 gives an empty buffer and no loop pass.
    std::vector<uint8_t> buf(std::min(kChunkPoints, size_t(count)) * kPointRecordSize);
    for (size_t first = 0; first < size_t(count); first += kChunkPoints) {
        const size_t n = std::min(kChunkPoints, size_t(count) - first);
        if (!source.ReadAt(kPointsOffset + first * kPointRecordSize, buf.data(), n * kPointRecordSize)) {
            // When a chunk fails, NPoints drops to the number of points decoded so far, keeping
            // the count equal to the vector.
            sensor.NPoints = int32_t(sensor.Points.size());
            return kReadDamaged;
        }
        for (size_t k = 0; k < n; ++k) sensor.Points.push_back(DecodePoint(buf.data() + k * kPointRecordSize));
    }
    return kReadComplete;
}

// ---------------------------------------------------------------- saving

namespace {

// Loops over short writes and retries on EINTR; an error or a write of zero bytes returns false.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, data + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

// Makes dir and its missing parents. False with errno set when it cannot.
bool MakeFolders(const std::string& dir) {
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    // Creates each prefix that ends before a '/' and then the whole path, so "a/b/c" tries "a",
    // "a/b" and "a/b/c". Folders that already exist (EEXIST) are passed over.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    // EEXIST also comes when a file of that name exists, so the final path is checked to be a
    // folder.
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

// Writes the current sensor of the current record to a file in dataDir named from its begin and
// end times, creating the folder when needed. The result carries Ok, the path and, on failure,
// errno and a message. A failure before the rename leaves any existing file untouched.
TRecordingSaveResult TRecordingStore::SaveToFile(const std::string& dataDir) {
    TRecordingSaveResult result;
    // Copies errno into the result, so callers set errno first whenever cleanup calls could change
    // it.
    auto fail = [&](const std::string& what) {
        result.ErrorNumber = errno;
        result.Error = what + ": " + std::strerror(errno);
        return result;
    };
    double begin = 0, end = 0;
    {
        std::lock_guard<std::mutex> guard(RecordingStoreLock());
        if (!Current() || !Sensor()) {
            result.Error = "there is no recording to save";
            return result;
        }
        begin = Current()->Head.TimeBegin;
        end = Current()->Head.TimeEnd;
    }
    struct stat st {};
    const bool folderExists = ::stat(dataDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!folderExists) {
        if (!MakeFolders(dataDir)) {
            result.FolderFailed = true;
            result.ErrorNumber = errno;
            result.Error = "Failure to create the Data folder in the program directory:\r" + std::to_string(errno);
            return result;
        }
        result.FolderCreated = true;
    }
    // RecordingFileName also receives the folder-created flag; an empty name means the times give
    // no valid date.
    const std::string name = RecordingFileName(begin, end, result.FolderCreated);
    if (name.empty()) {
        result.Error = "the recording's times are no valid dates";
        return result;
    }
    // Puts exactly one slash between folder and name whether or not dataDir ends with one.
    result.Path = (dataDir.back() == '/' ? dataDir : dataDir + "/") + name;

    std::string tmpl = result.Path + ".tmpXXXXXX";
    std::vector<char> tmpName(tmpl.begin(), tmpl.end());
    tmpName.push_back('\0');
    // mkstemp fills in the six X's with a unique suffix and creates the file exclusively. The file
    // sits in the target's folder, so the later rename stays within one file system.
    const int fd = ::mkstemp(tmpName.data());
    if (fd < 0) return fail("cannot create a file in " + dataDir);
    const std::string tmp(tmpName.data());
    // Closes and removes the temporary file, then restores errno so the message names the failure
    // and not the cleanup.
    auto abandon = [&](const std::string& what) {
        const int saved = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        return fail(what);
    };
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    // With no file yet the mode is 0644; otherwise only the permission bits of the old file are
    // kept, so 0600 stays 0600.
    const mode_t mode = ::stat(result.Path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of " + tmp);

    bool written = true;
    {
        // No point is appended between the count and the last point record.
        std::lock_guard<std::mutex> guard(RecordingStoreLock());
        TRecording& record = *Current();
        TSensorRecording& sensor = *Sensor();
        // The counts are brought in line with the vectors before encoding, so the point count
        // written equals the records that follow.
        record.Head.NSensors = int32_t(record.Sensors.size());
        sensor.NPoints = int32_t(sensor.Points.size());
        const auto head = EncodeRecordingHead(record.Head, sensor, sensor.NPoints);
        written = WriteAll(fd, head.data(), head.size());
        constexpr size_t kChunkPoints = 4096;
        std::vector<uint8_t> buf(kChunkPoints * kPointRecordSize);
        // Points are encoded 4096 at a time into one reused buffer, and the loop stops at the
        // first failed write.
        for (size_t first = 0; written && first < sensor.Points.size(); first += kChunkPoints) {
            const size_t n = std::min(kChunkPoints, sensor.Points.size() - first);
            for (size_t k = 0; k < n; ++k) EncodePoint(sensor.Points[first + k], buf.data() + k * kPointRecordSize);
            written = WriteAll(fd, buf.data(), n * kPointRecordSize);
        }
    }
    if (!written) return abandon("cannot write " + tmp);
    // The data reaches the disk before the rename makes it visible under the final name.
    if (::fsync(fd) != 0) return abandon("cannot flush " + tmp);
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot close " + tmp);
    }
    // rename replaces any existing file of that name in one step, so readers see either the old
    // file or the new one.
    if (::rename(tmp.c_str(), result.Path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot replace " + result.Path);
    }
    // Syncing the folder makes the new directory entry durable; a failure here is ignored because
    // the file is already in place.
    const int dfd = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    result.Ok = true;
    return result;
}
