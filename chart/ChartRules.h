#pragma once
// Rules of the readings chart that need no drawing: what a mouse drag does,
// where the scroll bar stands, how the value axis is labelled, which points
// get a marker, which stored reading a read-out snaps to, marker and
// reference texts, statistics of a span and the axes while a stream runs.
// Pure functions over the recording's points; X of a point is its index.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recordings/RecordingFormat.h"
#include "recordings/RecordingTexts.h"

// ---- Rubber-band zoom --------------------------------------------------

// A drag must be longer than this many pixels in both directions to count.
constexpr int kMinZoomDistance = 5;

enum class TZoomDrag { Nothing, Zoom, UndoZoom };
// What releasing the left button after a drag of (dx, dy) pixels does:
// nothing when either distance is at most minDistance, undo when dragged to
// the upper left (dx < 0 and dy < 0), otherwise zoom to the rectangle.
TZoomDrag ClassifyZoomDrag(int dx, int dy, int minDistance = kMinZoomDistance);

enum class TDragCursor { Arrow, Plus, Minus };
// The cursor shown while dragging: arrow while the drag is still too short,
// minus towards the upper left, plus in the other directions.
TDragCursor DragCursor(int dx, int dy, int minDistance = kMinZoomDistance);

// ---- Scroll bar -----------------------------------------------------------

struct TScrollBarState {
    bool Visible = false;
    int Maximum = 0;   // number of points outside the view
    int Position = 0;  // index of the first point in view
    int Nv = 0;        // X steps shown at once (the bar's page)
};
// The scroll bar for pointCount points and a bottom axis from axisMin to
// axisMax: shown when more than 5 points lie outside the whole X steps in
// view. Only points that exist count, so a view reaching past either end of
// the recording hides what lies beyond no point.
TScrollBarState OperScroll(size_t pointCount, double axisMin, double axisMax);

// ---- Value axis -----------------------------------------------------------

struct TValueAxisFormat {
    bool Changed = true;   // false: keep the format in use (empty span)
    bool AutoStep = true;  // let the axis choose its step
    double Step = 0;       // the step when not automatic
    int MinDecimals = 0;   // decimals always shown
    int MaxDecimals = 7;   // decimals shown at most (trailing zeros dropped)
    std::string Pattern;   // the format as a picture: "###0.#0"
};
// The label format and step for a value axis spanning d (maximum - minimum):
// d >= 5 up to seven decimals and an automatic step; d = 0 no change;
// otherwise a step of 1, 2, 4 or 5 units of the decade of d / 7.
TValueAxisFormat ValueAxisFormat(double d);
// A tick label in that format: at least MinDecimals, at most MaxDecimals.
std::string AxisLabelText(double value, const TValueAxisFormat& format, char decimalSeparator);

// ---- Point markers ----------------------------------------------------------

struct TPointMarkerStyle {
    bool EveryPoint = false;  // every point gets a circle (else isolated readings only)
    int Size = 2;             // circle radius in pixels
    int LineWidth = 2;        // width of the line through the points
    bool WhiteFill = false;   // white circle with an outline in the point's colour
};
// Style while the stream runs, and when stopped with a visible X span of 96 or more.
TPointMarkerStyle RunningMarkerStyle();
// Style of a stopped chart by its visible X span (rounded to an integer).
TPointMarkerStyle StoppedMarkerStyle(double span);

// True when point i is a valid reading with gaps on both sides, so it gets a
// circle even when no marker is drawn elsewhere (the newest point never does).
template <typename IsGap>
bool IsIsolatedReading(size_t i, size_t count, IsGap&& isGap) {
    if (i >= count || isGap(i)) return false;
    if (i == 0) return count > 1 && isGap(1);
    return isGap(i - 1) && i + 1 < count && isGap(i + 1);
}

// ---- Point colours ---------------------------------------------------------------

// Walks the points in order and gives each the colour it is drawn in (the
// colour of the segment ending at it): a run of adjusted readings alternates
// between the stored colour and the plain (or derivative) colour; the first
// point of a recording is drawn in the series colour. Starting in the middle
// costs a walk back to the start of the run the point belongs to.
class TShownColorWalker {
public:
    TShownColorWalker(const std::vector<TRecordingPoint>& points, int32_t seriesColor);
    // Colour of point i (0 for a gap). Calls for i, i + 1, i + 2, ... cost a
    // few comparisons each; any other order restarts the walk.
    int32_t ColorAt(size_t i) {
        if (i != next_) Restart(i);
        next_ = i + 1;
        if (i == 0) {
            prevPlain_ = true;
            prevShown_ = points_[0].Value != points_[0].Value ? 0 : seriesColor_;
            return prevShown_;
        }
        return prevShown_ = NextColor(points_[i], prevShown_, prevPlain_);
    }
    // One step of the walk for a point after the first: its colour from the
    // colour of the point before and whether that one breaks a run (a gap or
    // the first point); updates that flag for the next step.
    static int32_t NextColor(const TRecordingPoint& p, int32_t prevShown, bool& prevPlain) {
        if (p.Value != p.Value) {  // a gap
            prevPlain = true;
            return 0;
        }
        const bool alternate = !prevPlain && prevShown == p.Color && IsAdjustedReadingColor(p.Color);
        prevPlain = false;
        if (alternate) return (p.Flags & kPointDerivative) ? kDerivativeReadingColor : kPlainReadingColor;
        return p.Color;
    }
    // The state after point i - 1, for a caller that walks on with NextColor.
    bool PreviousBreaksRun() const { return prevPlain_; }
    static bool IsAdjustedReadingColor(int32_t c) { return c == 0 || c == 0x007800 || c == 0x00B0FB; }

private:
    void Restart(size_t i);
    const std::vector<TRecordingPoint>& points_;
    int32_t seriesColor_;
    size_t next_ = 0;       // index the state below belongs to
    int32_t prevShown_ = 0; // shown colour of point next_ - 1
    bool prevPlain_ = true; // point next_ - 1 is missing, first, or absent
};
// The colour the program draws a plain run in: red, light blue for a derivative result.
int32_t SeriesColorFor(const std::vector<TRecordingPoint>& points);

// ---- Read-out ---------------------------------------------------------------------

// The stored reading a read-out at bottom-axis value x shows: x rounded to
// the nearest integer, when that point exists, is a reading and lies within
// the value axis's current range.
std::optional<size_t> ReadoutIndex(const std::vector<TRecordingPoint>& points, double x, double valueMin,
                                   double valueMax);

// Lines describing how a reading was adjusted, each "•" + text + "\r":
// derivative, inverted, shifted by a reference value.
std::string ReadoutPropertyLines(uint8_t flags, double base);

// ---- Marker lines and the reference edit ------------------------------------------

// The value of a marker edit's text, either decimal separator; none when no number.
std::optional<double> MarkerValue(const std::string& text, char decimalSeparator);

// The reference edit's text for value t: whole numbers in the shortest
// general form; otherwise 3 decimals for a range of 1 mm or more, 5 below,
// and the general form when the range is unknown (negative or NaN).
std::string ReferenceEditText(double t, double range, char decimalSeparator);
// The edit's width: the text's width + 7 when it has more than 3
// characters, otherwise the width of "000" + 7.
int ReferenceEditWidth(size_t textLength, int textWidth, int width000);
// Blanks in front of "mm (arbitrarily)" so the item text starts right of the
// edit: from one per text character, one more at a time until the run is
// wider than the edit (at least one added). blanksWidth(n) gives the width of n blanks.
int ReferencePaddingBlanks(size_t textLength, int editWidth, const std::function<int(int)>& blanksWidth);

// ---- Statistics ------------------------------------------------------------------

struct TSpanStatistics {
    size_t Valid = 0;    // readings in the span
    size_t Missing = 0;  // gaps in the span
    double Mean = 0, StdDev = 0, Min = 0, Max = 0, PeakToPeak = 0;  // 0 without readings
};
// Statistics of points first..last inclusive (clipped to the recording; an
// empty span when first > last). The standard deviation is the sample one
// (n - 1); 0 for a single reading.
// With a band, readings outside bandLow..bandHigh are left out (not counted as missing).
TSpanStatistics SpanStatistics(const std::vector<TRecordingPoint>& points, double first, double last,
                               double bandLow = -HUGE_VAL, double bandHigh = HUGE_VAL);
// One line: "n 12  missing 3  mean 1.234  σ 0.012  min 1.200  max 1.260  p-p 0.060",
// values with the digits of the range; dashes without readings.
std::string StatisticsText(const TSpanStatistics& s, double range, char decimalSeparator);

// ---- Axes while streaming ------------------------------------------------------------

// Smallest and largest plotted value: the first reading v sets them to
// 0.99 v and 1.01 v (in order), later readings widen them.
struct TRunningExtremes {
    bool Any = false;
    double Min = 0, Max = 0;
    void Add(double v);
};
struct TStreamingAxes {
    double ValueMin = 0, ValueMax = 0;  // extremes with a 10 % margin
    double XMin = 0, XMax = 0;          // the newest 101 points, or all of them
};
// Axes for a recording whose last point has X lastX while it streams.
TStreamingAxes StreamingAxes(const TRunningExtremes& e, size_t lastX);
// Axes after undoing a zoom: X from the first to the last point, values from
// the extremes with a 5 % margin.
TStreamingAxes FittedAxes(const TRunningExtremes& e, size_t pointCount);
