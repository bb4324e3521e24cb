#pragma once
// Turns accepted result datagrams into readings in mm and appends them to a
// recording: the reference value (from the lower boundary, from the sensor,
// or an arbitrary one re-taken by "Zero the readings"), inversion, the
// point colours, the first value (the height of gaps) and the extremes.
// One object per window or command; every call comes from one thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ethernet/EthernetDatagram.h"

class TRecordingStore;

// Choices of the reference value.
enum TEthernetReference : int {
    kReferenceLowerBoundary = 0,  // readings from the lower boundary of the range
    kReferenceSensor = 1,         // readings from the sensor (reference = -lower boundary)
    kReferenceArbitrary = 2,      // an arbitrary reference, re-taken by "Zero the readings"
};

// Colours of the points (0x00BBGGRR).
inline constexpr int32_t kEthernetPlainColor = 0x0000FF;
inline constexpr int32_t kEthernetDerivativeColor = 0xFFB800;
inline constexpr int32_t kEthernetShiftedColor = 0x00B0FB;   // alternates with 0 when the reference changes
inline constexpr int32_t kEthernetInvertedColor = 0x007800;  // while "Invert" is down

// One reading after conversion.
struct TEthernetValue {
    uint64_t Index = 0;          // ordinal of the reading since the start of reception
    uint16_t Code = kNoDataCode;
    bool Derivative = false;
    bool Valid = false;
    double Value = 0;            // mm after reference and inversion; NaN for a gap
};

// What changed while a datagram was processed, for the window's controls.
struct TEthernetDatagramResult {
    bool LowerBoundaryChanged = false;
    std::optional<std::string> SensorItemText;  // new text of the "from a sensor" choice
    bool BaseRetaken = false;                   // "Zero the readings" took its reference
    bool Failed = false;                        // a reading could not be stored ("Data receive error")
    TEthernetValue Last;                        // reading 167
};

class TEthernetReception {
public:
    explicit TEthernetReception(TRecordingStore& store, char decimalSeparator = '.');

    // A new reception: empty recording (a record is made when there is none),
    // begin time now, first value 0, extremes reset. The reference follows
    // the choice: from the sensor is taken at the first reading; arbitrary
    // uses arbitraryBase (without one the choice falls back to the lower
    // boundary, reference 0). Returns the choice in force.
    int Begin(int choice, std::optional<double> arbitraryBase);
    // The operator picked another reference choice while receiving.
    // Returns the choice in force (an arbitrary one without a number gives
    // the lower boundary).
    int SelectReference(int choice, std::optional<double> arbitraryBase);
    // "Zero the readings": the next valid reading becomes the reference.
    void ZeroReadings();
    // "Invert" down or up; acts from the next reading on.
    void SetInverted(bool inverted);
    // Whether the readings are appended to the recording (default yes). Without
    // them only the header fields are kept, and the conversion runs as if they
    // were there (for a receiver that only prints them).
    void SetKeepPoints(bool keep) { keepPoints_ = keep; }

    // Processes one accepted 512-byte datagram. each, when given, sees every
    // reading in order (gaps included).
    TEthernetDatagramResult Process(const uint8_t* datagram,
                                    const std::function<void(const TEthernetValue&)>& each = {});

    int Choice() const { return choice_; }
    double Base() const { return base_; }
    bool ResetPending() const { return resetPending_; }
    bool Inverted() const { return inverted_; }
    double FirstValue() const { return firstValue_; }
    double MinValue() const { return minValue_; }
    double MaxValue() const { return maxValue_; }
    uint64_t ReadingCount() const { return readings_; }
    int32_t ShiftedColor() const { return shiftedColor_; }
    // "-" + lower boundary + " mm (from a sensor)".
    static std::string LowerBoundaryItemText(int lower);

private:
    void ToggleShiftedColor();
    bool Adjusted() const { return inverted_ || base_ != 0; }

    TRecordingStore& store_;
    char separator_;
    int choice_ = kReferenceLowerBoundary;
    double base_ = 0;
    bool resetPending_ = false;
    bool inverted_ = false;
    int32_t threadColor_ = kEthernetPlainColor;
    int32_t shiftedColor_ = 0;
    int32_t shiftedColorOld_ = 0;
    double firstValue_ = 0;
    double minValue_ = 1.7e308;
    double maxValue_ = 4.9406564584124654e-324;
    uint64_t readings_ = 0;
    uint64_t points_ = 0;  // points of the recording (also counted when they are not kept)
    bool keepPoints_ = true;
};

// "Out of range", "No data", or the value with decimals by range + " mm":
// what the window shows for its last reading.
std::string LastReadingText(const TEthernetValue& reading, double range, char decimalSeparator);
