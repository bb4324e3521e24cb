#pragma once
// Test helpers: .kt7 files built byte by byte, and a scratch folder.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Appends little-endian fields in file order.
class TKt7Bytes {
public:
    TKt7Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    TKt7Bytes& F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Bits64(bits);
    }
    TKt7Bytes& Bits64(uint64_t bits) {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    TKt7Bytes& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // The 256 bytes of the comment: length byte, text, then the given filler.
    TKt7Bytes& Info(const std::string& text, uint8_t filler = 0) {
        bytes.push_back(uint8_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.resize(bytes.size() + 255 - text.size(), filler);
        return *this;
    }
    // A whole header: version, times, comment, slot count, reserved field.
    TKt7Bytes& Header(int32_t nSensors, int32_t version0 = 1, double begin = 44259.37855324074,
                      double end = 44259.38541666667, int32_t headNote = 0) {
        I32(version0).I32(0).I32(0).I32(0).F64(begin).F64(end).Info("");
        return I32(nSensors).I32(headNote);
    }
    TKt7Bytes& Sensor(int32_t sn, double nearBorder, double diap, int32_t nPoints, int32_t editMark = 0) {
        return I32(sn).F64(nearBorder).F64(diap).I32(nPoints).I32(editMark);
    }
    TKt7Bytes& Point(double value, double base, int32_t color, uint8_t flags) {
        return F64(value).F64(base).I32(color).U8(flags);
    }
    std::vector<uint8_t> bytes;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TScratchDir {
public:
    TScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kt7testXXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
