/*
 * Converts the in-memory recording types to and from the little-endian bytes of the .kt7 layout,
 * with one fixed offset per field. The Put and Get helpers handle integers one byte at a time,
 * least significant byte first, so the result does not depend on the host's byte order. Doubles
 * travel as their 64-bit pattern through memcpy. The head encoder packs the header and one sensor
 * block into the 324 bytes in front of the points, while decoding is split into separate header
 * and block calls.
 */
#include "recordings/RecordingFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte i holds bits 8*i up to 8*i+7, so 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}
void PutU64(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(in[i]) << (8 * i);
    return v;
}
uint64_t GetU64(const uint8_t* in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(in[i]) << (8 * i);
    return v;
}
void PutI32(uint8_t* out, int32_t v) { PutU32(out, uint32_t(v)); }
// memcpy carries the exact bit pattern, NaN payloads included, so a missing reading is written
// back exactly as it was read.
void PutDouble(uint8_t* out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU64(out, bits);
}
double GetDouble(const uint8_t* in) {
    uint64_t bits = GetU64(in);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

double MissingReading() {
    const uint64_t bits = 0xFFF8000000000000ull;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string InfoText(const TRecordingHeader& head) {
    return std::string(reinterpret_cast<const char*>(head.Info.data()) + 1, head.Info[0]);
}

void SetInfoText(TRecordingHeader& head, const std::string& text) {
    // The text is cut to 255 bytes so its length fits the length byte; a 300-character text keeps
    // its first 255 characters.
    const size_t n = std::min<size_t>(text.size(), kInfoSize - 1);
    head.Info[0] = uint8_t(n);
    std::memcpy(head.Info.data() + 1, text.data(), n);
}

std::array<uint8_t, kPointsOffset> EncodeRecordingHead(const TRecordingHeader& head,
                                                       const TSensorRecording& sensor,
                                                       int32_t pointCount) {
    std::array<uint8_t, kPointsOffset> out{};
    uint8_t* p = out.data();
    for (int i = 0; i < 4; ++i) PutI32(p + 4 * i, head.FileVersion[size_t(i)]);
    PutDouble(p + 16, head.TimeBegin);
    PutDouble(p + 24, head.TimeEnd);
    std::memcpy(p + 32, head.Info.data(), kInfoSize);
    PutI32(p + 288, head.NSensors);
    PutI32(p + 292, head.HeadNote);
    PutI32(p + 296, sensor.SN);
    PutDouble(p + 300, sensor.NearBorder);
    PutDouble(p + 308, sensor.Diap);
    // NPoints is taken from pointCount and not from sensor.NPoints, so the count written is
    // whatever the caller passes.
    PutI32(p + 316, pointCount);
    PutI32(p + 320, sensor.EditMark);
    return out;
}

void DecodeRecordingHeader(const uint8_t* in, TRecordingHeader& head) {
    for (int i = 0; i < 4; ++i) head.FileVersion[size_t(i)] = int32_t(GetU32(in + 4 * i));
    head.TimeBegin = GetDouble(in + 16);
    head.TimeEnd = GetDouble(in + 24);
    std::memcpy(head.Info.data(), in + 32, kInfoSize);
    head.NSensors = int32_t(GetU32(in + 288));
    head.HeadNote = int32_t(GetU32(in + 292));
}

void DecodeSensorBlock(const uint8_t* in, TSensorRecording& sensor, int32_t& pointCount, int32_t& editMark) {
    sensor.SN = int32_t(GetU32(in));
    sensor.NearBorder = GetDouble(in + 4);
    sensor.Diap = GetDouble(in + 12);
    // The count and the mark are handed back rather than stored, so the reader can reject a
    // negative count first and keep the mark apart from EditMark.
    pointCount = int32_t(GetU32(in + 20));
    editMark = int32_t(GetU32(in + 24));
}

void EncodePoint(const TRecordingPoint& point, uint8_t* out) {
    PutDouble(out, point.Value);
    PutDouble(out + 8, point.Base);
    PutI32(out + 16, point.Color);
    out[20] = point.Flags;
}

TRecordingPoint DecodePoint(const uint8_t* in) {
    TRecordingPoint point;
    point.Value = GetDouble(in);
    point.Base = GetDouble(in + 8);
    point.Color = int32_t(GetU32(in + 16));
    point.Flags = in[20];
    return point;
}

uint64_t RecordingFileSize(int64_t pointCount) {
    // For example, 1000 points give 324 + 21 * 1000 = 21324 bytes.
    if (pointCount < 0) return 0;
    return uint64_t(kPointsOffset) + uint64_t(kPointRecordSize) * uint64_t(pointCount);
}
