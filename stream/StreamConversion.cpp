/*
 * Turns each reading code of a results stream into a value in mm, a chart colour and a
 * recording-store point, and keeps the reference, inversion and value range between readings.
 * Begin resets for a new recording and Add takes one code at a time in arrival order. The setters
 * act between Add calls, and a reference that depends on a reading is only marked pending; the
 * next Add takes it.
 */
#include "stream/StreamConversion.h"

#include "recordings/RecordingFormat.h"
#include "recordings/RecordingStore.h"
#include "text/NumberText.h"

namespace {
// The empty value range a recording starts with; its first point replaces both ends.
constexpr double kNoMin = 1.7e308;
constexpr double kNoMax = 4.9406564584124654e-324;
// Points kept in view on the bottom axis while streaming, minus one.
constexpr int64_t kBottomSpan = 100;
}  // namespace

TStreamConverter::TStreamConverter() = default;

// inverted_ and the colour fields are not reset here, so they carry over into the new recording;
// any choice other than FromSensor or Arbitrary falls back to LowerBoundary.
void TStreamConverter::Begin(const TStreamSensor& sensor, TReferenceChoice choice, double reference) {
    sensor_ = sensor;
    count_ = 0;
    lastChartColor_ = 0;
    firstValue_ = 0;
    lastValue_ = 0;
    minValue_ = kNoMin;
    maxValue_ = kNoMax;
    adjustedNotice_ = false;
    choice_ = choice;
    if (choice == TReferenceChoice::FromSensor) {
        zeroPending_ = true;
    } else if (choice == TReferenceChoice::Arbitrary) {
        tBase_ = reference;
        zeroPending_ = false;
    } else {
        choice_ = TReferenceChoice::LowerBoundary;
        tBase_ = 0;
        zeroPending_ = false;
    }
}

void TStreamConverter::ToggleAdjustedColor() {
    // Each call flips between orange and 0, so two toggles restore the colour.
    adjustedColor_ = adjustedColor_ == 0 ? kStreamColorAdjusted : 0;
}

void TStreamConverter::SelectChoice(TReferenceChoice choice, double reference) {
    // Reselecting the choice in force does nothing, so it neither toggles the colour nor takes a
    // new reference; LowerBoundary leaves the colour alone.
    if (choice == choice_) return;
    if (choice == TReferenceChoice::FromSensor) {
        zeroPending_ = true;
        ToggleAdjustedColor();
    } else if (choice == TReferenceChoice::Arbitrary) {
        tBase_ = reference;
        ToggleAdjustedColor();
    } else {
        choice = TReferenceChoice::LowerBoundary;
        tBase_ = 0;
    }
    choice_ = choice;
}

void TStreamConverter::ZeroReadings() {
    choice_ = TReferenceChoice::Arbitrary;
    zeroPending_ = true;
    ToggleAdjustedColor();
    adjustedColorSaved_ = adjustedColor_;
}

void TStreamConverter::SetInverted(bool down) {
    if (down == inverted_) return;
    inverted_ = down;
    if (down) {
        adjustedColorSaved_ = adjustedColor_;
        adjustedColor_ = kStreamColorInverted;
    } else {
        adjustedColor_ = adjustedColorSaved_;
    }
}

void TStreamConverter::SetArbitraryReference(double reference) {
    // While a zero is pending the typed value is ignored, so it cannot override the reading about
    // to be taken.
    if (choice_ == TReferenceChoice::Arbitrary && !zeroPending_) tBase_ = reference;
}

int64_t TStreamConverter::BottomMin() const {
    const int64_t last = count_ - 1;
    // For example 150 points give 149 - 100 = 49, so points 49 to 149 (101 points) stay in view;
    // up to 100 points give 0.
    return last + 1 > kBottomSpan ? last - kBottomSpan : 0;
}

TStreamStep TStreamConverter::Add(uint16_t code, TRecordingStore* store) {
    TStreamStep step;
    step.Valid = !IsStreamGap(code);

    if (zeroPending_) {
        if (choice_ == TReferenceChoice::LowerBoundary) {
            tBase_ = 0;
            zeroPending_ = false;
        } else if (choice_ == TReferenceChoice::FromSensor) {
            tBase_ = -sensor_.ShortBound;
            zeroPending_ = false;
            step.ReferenceChanged = true;
        }
    }

    double v = 0;
    if (step.Valid) {
        // With Range 50, pure code 25000 gives 25000 * 50 / 50000 = 25 mm; with FromSensor and
        // ShortBound 80, tBase_ is -80 and v becomes 105. A derivative code 25000 gives 0.
        const double raw = sensor_.Derivative ? double(code) - 25000.0 : double(code);
        v = raw * sensor_.Range / 50000.0 - tBase_;
        if (inverted_) v = -v;
        if (count_ == 0) firstValue_ = v;
        if (zeroPending_) {
            // "Zero the readings": this reading becomes the reference and keeps its own value.
            zeroPending_ = false;
            // v already has the old reference subtracted, so adding it back stores the reading's
            // own scaled value: with tBase_ 0 and v 25, tBase_ becomes 25 and the next equal code
            // gives 0.
            tBase_ = v + tBase_;
            step.ReferenceChanged = true;
        }
        if (tBase_ != 0) adjustedNotice_ = true;
        step.Value = v;
        lastValue_ = v;
    }
    threadColor_ = sensor_.Derivative ? kStreamColorDerivative : kStreamColorPure;

    const bool adjusted = inverted_ || tBase_ != 0;
    const int32_t storeColor = adjusted ? adjustedColor_ : threadColor_;
    const bool baseFromSensor = choice_ == TReferenceChoice::FromSensor;

    if (count_ == 0) {
        if (!step.Valid) return step;  // the recording starts with its first valid reading
        count_ = 1;
        lastChartColor_ = threadColor_;
        if (store) store->AddPoint(storeColor, firstValue_, tBase_, sensor_.Derivative, inverted_, baseFromSensor);
        // The value range starts 1% either side of the first value so it is not empty; a first
        // value of 0 leaves both ends at 0.
        if (v > 0) {
            maxValue_ = 1.01 * v;
            minValue_ = 0.99 * v;
        } else {
            maxValue_ = 0.99 * v;
            minValue_ = 1.01 * v;
        }
        step.Plotted = true;
        return step;
    }

    if (step.Valid) {
        if (v > maxValue_) maxValue_ = v;
        if (v < minValue_) minValue_ = v;
        int32_t chartColor = threadColor_;
        int32_t lastStoreColor = threadColor_;
        if (adjusted) {
            // Adjusted readings alternate on the chart; the store keeps them all adjusted.
            chartColor = lastChartColor_ == adjustedColor_ ? threadColor_ : adjustedColor_;
            lastStoreColor = adjustedColor_;
        }
        lastChartColor_ = chartColor;
        if (store) store->AddPoint(lastStoreColor, v, tBase_, sensor_.Derivative, inverted_, baseFromSensor);
    } else {
        // A gap after the first point still counts as a point, stored as a missing reading in the
        // colour in force.
        lastChartColor_ = storeColor;
        if (store) store->AddPoint(storeColor, MissingReading());
    }
    ++count_;
    step.Plotted = true;
    return step;
}

std::string StreamReadingText(uint16_t code, double value, double range, char decimalSeparator) {
    if (code == kStreamOutOfRange) return "Out of range";
    if (code == kStreamNoData) return "No data";
    return ResultTextForRange(range, value, decimalSeparator) + " mm";
}
