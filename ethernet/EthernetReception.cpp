/*
 * Converts decoded datagrams into millimetre readings relative to a chosen reference and appends
 * them as points to a TRecordingStore. Begin resets the recording, the counters and the reference.
 * SelectReference, ZeroReadings and SetInverted change base_, resetPending_ and the colours
 * between datagrams. Process then walks the 168 readings in order. resetPending_ defers taking the
 * reference to a later reading: the sensor choice takes it from the store's lower boundary, and
 * ZeroReadings takes it from the next valid value.
 */
#include "ethernet/EthernetReception.h"

#include <cmath>
#include <exception>

#include "recordings/RecordingFormat.h"
#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "text/NumberText.h"

TEthernetReception::TEthernetReception(TRecordingStore& store, char decimalSeparator)
    : store_(store), separator_(decimalSeparator) {}

int TEthernetReception::Begin(int choice, std::optional<double> arbitraryBase) {
    // If the store has no record, one is added; otherwise the existing one is cleaned for the new
    // data.
    if (store_.RecordCount() == 0)
        store_.AddEmptyRecord();
    else
        store_.CleanBeforeDataReceive();
    store_.SetTimeBegin();
    firstValue_ = 0;
    // The extremes start at the largest double and the smallest positive double, and the first
    // valid reading replaces both in Process.
    minValue_ = 1.7e308;
    maxValue_ = 4.9406564584124654e-324;
    readings_ = 0;
    points_ = 0;
    // The sensor reference is deferred because Process stores the lower boundary only when a
    // datagram arrives.
    if (choice == kReferenceSensor) {
        resetPending_ = true;
    } else if (choice == kReferenceArbitrary && arbitraryBase) {
        base_ = *arbitraryBase;
        resetPending_ = false;
    } else {
        choice = kReferenceLowerBoundary;
        base_ = 0;
        resetPending_ = false;
    }
    choice_ = choice;
    return choice_;
}

int TEthernetReception::SelectReference(int choice, std::optional<double> arbitraryBase) {
    // Picking the choice already in force changes nothing, so an arbitrary reference is not
    // re-taken and the colour is not toggled.
    if (choice == choice_) return choice_;
    if (choice == kReferenceSensor) {
        resetPending_ = true;
        ToggleShiftedColor();
    } else if (choice == kReferenceArbitrary) {
        base_ = arbitraryBase.value_or(0);
        ToggleShiftedColor();
    } else {
        // The lower-boundary reference applies at once with base 0. A reset still pending from
        // before is cleared at the next reading in Process.
        choice = kReferenceLowerBoundary;
        base_ = 0;
    }
    choice_ = choice;
    return choice_;
}

void TEthernetReception::ZeroReadings() {
    // The arbitrary choice with a pending reset makes Process take the next valid reading's raw
    // value as the new reference.
    choice_ = kReferenceArbitrary;
    resetPending_ = true;
    ToggleShiftedColor();
    // The toggled colour is saved so that releasing Invert restores it rather than an older one.
    shiftedColorOld_ = shiftedColor_;
}

void TEthernetReception::SetInverted(bool inverted) {
    if (inverted == inverted_) return;
    inverted_ = inverted;
    if (inverted) {
        shiftedColorOld_ = shiftedColor_;
        shiftedColor_ = kEthernetInvertedColor;
    } else {
        shiftedColor_ = shiftedColorOld_;
    }
}

void TEthernetReception::ToggleShiftedColor() {
    shiftedColor_ = shiftedColor_ == 0 ? kEthernetShiftedColor : 0;
}

std::string TEthernetReception::LowerBoundaryItemText(int lower) {
    return "-" + std::to_string(lower) + " mm (from a sensor)";
}

TEthernetDatagramResult TEthernetReception::Process(const uint8_t* datagram,
                                                    const std::function<void(const TEthernetValue&)>& each) {
    TEthernetDatagramResult result;
    const TEthernetDatagram d = DecodeDatagram(datagram);
    store_.SetCurrentSN(d.SerialNumber);
    // A change of lower boundary is reported only in the datagram where it changes, together with
    // the new text of the sensor choice.
    if (double(d.LowerBoundary) != store_.GetCurrentNearBorder()) {
        store_.SetCurrentNearBorder(d.LowerBoundary);
        result.LowerBoundaryChanged = true;
        result.SensorItemText = LowerBoundaryItemText(d.LowerBoundary);
    }
    store_.SetCurrentDiap(d.Range);
    const double range = store_.GetCurrentDiap();
    for (const TEthernetReading& reading : d.Readings) {
        TEthernetValue out;
        out.Index = readings_++;
        out.Code = reading.Code;
        out.Derivative = reading.Derivative;
        out.Valid = reading.Valid();
        // Gaps keep NaN as their value.
        out.Value = std::nan("");
        // A pending sensor or lower-boundary reference is resolved before conversion, at the first
        // reading. A pending arbitrary reference waits for a valid reading below.
        if (resetPending_) {
            if (choice_ == kReferenceLowerBoundary) {
                base_ = 0;
                resetPending_ = false;
            } else if (choice_ == kReferenceSensor) {
                base_ = -store_.GetCurrentNearBorder();
                result.SensorItemText = RecordingNumberText(base_, separator_) + " mm (from a sensor)";
                resetPending_ = false;
            }
        }
        const bool empty = points_ == 0;
        if (out.Valid) {
            // Example: range 100 and a plain code of 8192 give 50 mm. With the sensor reference
            // and a lower boundary of 20, base_ is -20, so the value is 70.
            double v = ReadingMillimetres(reading, range) - base_;
            if (inverted_) v = -v;
            if (empty) firstValue_ = v;
            if (resetPending_) {
                resetPending_ = false;
                // v + base_ is the reading in mm before the reference is subtracted, so later
                // readings are measured from it. This reading keeps the value computed with the
                // old base.
                base_ = v + base_;
                result.BaseRetaken = true;
            }
            out.Value = v;
        }
        threadColor_ = reading.Derivative ? kEthernetDerivativeColor : kEthernetPlainColor;
        // While the readings are adjusted (inverted or with a non-zero base) the points take the
        // shifted colour; otherwise they take the plain or derivative colour.
        const int32_t storeColor = Adjusted() ? shiftedColor_ : threadColor_;
        try {
            // The first valid point is stored as firstValue_ and seeds the extremes with 1% on
            // each side: 50 gives 49.5 and 50.5, and -50 gives -50.5 and -49.5.
            if (out.Valid && empty) {
                if (keepPoints_)
                    store_.AddPoint(storeColor, firstValue_, base_, reading.Derivative, inverted_,
                                    choice_ == kReferenceSensor);
                ++points_;
                if (out.Value > 0) {
                    maxValue_ = 1.01 * out.Value;
                    minValue_ = 0.99 * out.Value;
                } else {
                    maxValue_ = 0.99 * out.Value;
                    minValue_ = 1.01 * out.Value;
                }
            } else if (out.Valid) {
                if (out.Value > maxValue_) maxValue_ = out.Value;
                if (out.Value < minValue_) minValue_ = out.Value;
                if (keepPoints_)
                    store_.AddPoint(storeColor, out.Value, base_, reading.Derivative, inverted_,
                                    choice_ == kReferenceSensor);
                ++points_;
            } else if (!empty) {
                if (keepPoints_) store_.AddPoint(storeColor, MissingReading());
                ++points_;
            }
        } catch (const std::exception&) {
            result.Failed = true;  // out of memory: this reading is lost, the next ones go on
        }
        // each still sees the reading when storing it failed.
        if (each) each(out);
        result.Last = out;
    }
    return result;
}

std::string LastReadingText(const TEthernetValue& reading, double range, char decimalSeparator) {
    // The two special codes are checked before the value, which is NaN for them.
    if (reading.Code == kOutOfRangeCode) return "Out of range";
    if (reading.Code == kNoDataCode) return "No data";
    return ResultTextForRange(range, reading.Value, decimalSeparator) + " mm";
}
