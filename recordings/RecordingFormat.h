#pragma once
// The .kt7 recording file: one results stream of one sensor, little-endian,
// no padding. A file is the 296-byte header, one 28-byte sensor block and
// NPoints point records of 21 bytes each, so a complete file is exactly
// 324 + 21 * NPoints bytes long.
//
//   header        0  FileVersion   4 x int32 (1,0,0,0 for recordings made here)
//                16  TimeBegin     double, days since 1899-12-30, local time
//                24  TimeEnd       double, same encoding
//                32  Info          256 bytes: length byte, then the characters;
//                                  bytes past the length are carried as they are
//               288  NSensors      int32, number of sensor slots
//               292  HeadNote      int32, reserved, carried unchanged
//   sensor      296  SN            int32, serial number
//               300  NearBorder    double, lower boundary of the range, mm
//               308  Diap          double, range, mm
//               316  NPoints       int32
//               320  EditMark      int32, 1 once a piece was cut out
//   points      324 + 21 * i: Value (double, NaN = no reading), Base (double),
//                             Color (int32, 0x00BBGGRR), Flags (byte)

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kRecordingHeaderSize = 296;
constexpr size_t kSensorBlockSize = 28;
constexpr size_t kPointsOffset = kRecordingHeaderSize + kSensorBlockSize;  // 324
constexpr size_t kPointRecordSize = 21;
constexpr size_t kInfoSize = 256;
// More sensor slots than this marks a damaged file; the program makes one.
constexpr int32_t kMaxSensorSlots = 255;

// Point flag bits.
constexpr uint8_t kPointInverted = 1;        // taken with a minus sign ("Invert")
constexpr uint8_t kPointDerivative = 2;      // the sensor sent a derivative result
constexpr uint8_t kPointBaseFromSensor = 4;  // reference value taken from the sensor

// The quiet NaN written for a missing reading (bit pattern 0xFFF8000000000000).
double MissingReading();

// One reading (a TThreadSeries record in files made elsewhere).
struct TRecordingPoint {
    double Value = 0;  // mm as displayed; NaN when the sensor gave no reading
    double Base = 0;   // reference value subtracted when the reading was taken
    int32_t Color = 0; // display colour 0x00BBGGRR
    uint8_t Flags = 0; // kPointInverted | kPointDerivative | kPointBaseFromSensor
};

// The file header as kept in memory, plus the path it was read from.
struct TRecordingHeader {
    std::array<int32_t, 4> FileVersion{};
    double TimeBegin = 0;  // days since 1899-12-30, local time
    double TimeEnd = 0;
    std::array<uint8_t, kInfoSize> Info{};  // byte 0 = length of the comment
    int32_t NSensors = 0;
    int32_t HeadNote = 0;  // reserved field, carried unchanged
    std::string Path;      // file the record was read from; empty for a live recording
};

// The comment held in Info (at most 255 bytes).
std::string InfoText(const TRecordingHeader& head);
// Sets the comment (cut to 255 bytes); bytes past it are left as they were.
void SetInfoText(TRecordingHeader& head, const std::string& text);

// One sensor slot of a recording.
struct TSensorRecording {
    int32_t SN = 0;
    double NearBorder = 0;  // mm
    double Diap = 0;        // range in mm; -1 while not yet known
    int32_t NPoints = 0;    // number of points; equals Points.size() once points are held
    int32_t EditMark = 0;   // written to the file: 0 as recorded, 1 after a cut here
    // The edit mark the file carried when this slot was read. A read leaves
    // EditMark at 0, so a recording saved again without a cut is marked as recorded.
    int32_t FileEditMark = 0;
    std::vector<TRecordingPoint> Points;
};

// One recording: the header and its sensor slots (one for recordings made here).
struct TRecording {
    TRecordingHeader Head;
    std::vector<TSensorRecording> Sensors;
};

// The 324 bytes in front of the points: header and the given slot's block,
// with NPoints set to pointCount.
std::array<uint8_t, kPointsOffset> EncodeRecordingHead(const TRecordingHeader& head,
                                                       const TSensorRecording& sensor,
                                                       int32_t pointCount);
// The header from its 296 bytes (Path is left as it was).
void DecodeRecordingHeader(const uint8_t* in, TRecordingHeader& head);
// SN, NearBorder and Diap of a slot from the 28-byte sensor block; the
// block's point count and edit mark are handed back separately.
void DecodeSensorBlock(const uint8_t* in, TSensorRecording& sensor, int32_t& pointCount, int32_t& editMark);
void EncodePoint(const TRecordingPoint& point, uint8_t* out);  // writes 21 bytes
TRecordingPoint DecodePoint(const uint8_t* in);                // reads 21 bytes

// Size a complete file with this many points has (64-bit; negative counts give 0).
uint64_t RecordingFileSize(int64_t pointCount);
