#pragma once
// One results stream, reading by reading: a reading code becomes a value in
// mm (sensor scale, result type, reference value, inversion), a point of the
// chart series with its colour, and a point of the recording store. The
// reference value and the colour rules live here; the engine and the
// windows only hand codes in and show what comes out. No Qt.

#include <cstdint>
#include <string>

class TRecordingStore;

// Colours in the 0x00BBGGRR layout of the recording file.
inline constexpr int32_t kStreamColorPure = 0x0000FF;        // red: result "in its pure form"
inline constexpr int32_t kStreamColorDerivative = 0xFFB800;  // light blue: "derivative" result
inline constexpr int32_t kStreamColorAdjusted = 0x00B0FB;    // orange: shifted or inverted readings
inline constexpr int32_t kStreamColorInverted = 0x007800;    // dark green: while "Invert" is down

// Codes with a meaning of their own.
inline constexpr uint16_t kStreamOutOfRange = 0xFFFF;
inline constexpr uint16_t kStreamNoData = 0xFFFE;
inline bool IsStreamGap(uint16_t code) { return code == kStreamOutOfRange || code == kStreamNoData; }

// The three reference-value choices.
enum class TReferenceChoice : int {
    LowerBoundary = 0,  // "0 (from a lower boundary)": reference 0
    FromSensor = 1,     // distances from the sensor: reference -lower boundary
    Arbitrary = 2,      // a value in mm of the operator's, or taken by "Zero the readings"
};

// What the converter needs to know of the streaming sensor.
struct TStreamSensor {
    double ShortBound = 0;  // mm, lower boundary of the measuring range
    double Range = 0;       // mm, full scale of a code
    bool Derivative = false;  // result type "derivative": codes carry a 25000 offset
};

// What one reading did.
struct TStreamStep {
    bool Valid = false;     // not a gap code
    double Value = 0;       // mm, after reference and inversion (valid readings)
    bool Plotted = false;   // a chart and store point was added (false: a gap before the first valid reading)
    bool ReferenceChanged = false;  // the reference value was taken at this reading
};

class TStreamConverter {
public:
    TStreamConverter();

    // A new recording: no points, value range empty, the reference choice in
    // force taken (choice 1 at the next reading; choice 2 uses reference).
    void Begin(const TStreamSensor& sensor, TReferenceChoice choice, double reference);

    // One reading code in arrival order. The store (may be null) gets the
    // recording's point.
    TStreamStep Add(uint16_t code, TRecordingStore* store);

    // --- Reference value and inversion while streaming ---
    // Another choice selected. For Arbitrary, reference is the edit's value
    // (0 when it holds no number).
    void SelectChoice(TReferenceChoice choice, double reference);
    // "Zero the readings": the next valid reading becomes the reference.
    void ZeroReadings();
    // "Invert" down or up; acts from the next reading on.
    void SetInverted(bool down);
    // The stream stops: a reference still to be taken is not taken any more.
    void CancelPendingReference() { zeroPending_ = false; }
    // The arbitrary reference typed while streaming (taken at once when choice 2 is in force).
    void SetArbitraryReference(double reference);

    // --- State ---
    TReferenceChoice Choice() const { return choice_; }
    double Reference() const { return tBase_; }
    bool ZeroPending() const { return zeroPending_; }
    bool Inverted() const { return inverted_; }
    // "* Readings were adjusted to a non-zero value" is to be shown.
    bool AdjustedNoticeShown() const { return adjustedNotice_; }
    int32_t ThreadColor() const { return threadColor_; }
    int32_t AdjustedColor() const { return adjustedColor_; }
    double FirstValue() const { return firstValue_; }
    double MinValue() const { return minValue_; }
    double MaxValue() const { return maxValue_; }
    // Value axis: the recording's range with a tenth of it as margin on both sides.
    double AxisMin() const { return minValue_ - (maxValue_ - minValue_) * 0.1; }
    double AxisMax() const { return maxValue_ + (maxValue_ - minValue_) * 0.1; }
    // Bottom axis minimum: the newest 101 points stay in view.
    int64_t BottomMin() const;
    // Points of the recording so far (the first valid reading is point 0;
    // every later reading, valid or gap, is one more).
    int64_t PointCount() const { return count_; }
    // The chart colour of the newest point: adjusted readings alternate
    // between the adjusted colour and the plain one, segment by segment.
    int32_t LastChartColor() const { return lastChartColor_; }
    // The value of the last valid reading converted.
    double LastValue() const { return lastValue_; }
    const TStreamSensor& Sensor() const { return sensor_; }

private:
    void ToggleAdjustedColor();

    TStreamSensor sensor_;
    TReferenceChoice choice_ = TReferenceChoice::LowerBoundary;
    double tBase_ = 0;
    bool zeroPending_ = false;
    bool inverted_ = false;
    bool adjustedNotice_ = false;
    int32_t threadColor_ = kStreamColorPure;
    int32_t adjustedColor_ = kStreamColorAdjusted;
    int32_t adjustedColorSaved_ = kStreamColorAdjusted;
    double firstValue_ = 0;
    double minValue_ = 1.7e308;
    double maxValue_ = 4.9406564584124654e-324;
    double lastValue_ = 0;
    int64_t count_ = 0;
    int32_t lastChartColor_ = 0;
};

// The large reading text after an answer: "Out of range", "No data" or the
// value with the range's decimals and " mm".
std::string StreamReadingText(uint16_t code, double value, double range, char decimalSeparator);
