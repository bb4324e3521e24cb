/*
 * Computes, without touching any widget, what the readings chart shows: whether a mouse drag zooms
 * or undoes, the scroll bar's range, the value-axis step and label text, marker sizes, the
 * read-out point, statistics over a span, and the axis ranges while streaming. Callers pass in
 * point vectors and plain numbers and get back small state structs, optional indices or strings,
 * which the chart code then applies. Only TShownColorWalker and TRunningExtremes keep state
 * between calls: the walker moves forward through the points, and the extremes are fed one reading
 * at a time before StreamingAxes or FittedAxes reads them.
 */
#include "chart/ChartRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "recordings/RecordingTexts.h"
#include "text/NumberText.h"

// ---- Rubber-band zoom --------------------------------------------------

TZoomDrag ClassifyZoomDrag(int dx, int dy, int minDistance) {
    // A drag counts only when both sides exceed minDistance; up-and-left undoes, any other
    // direction zooms. With minDistance 5: (-20,-3) is Nothing, (-20,-10) UndoZoom, (20,-10) Zoom.
    if (std::abs(dx) <= minDistance || std::abs(dy) <= minDistance) return TZoomDrag::Nothing;
    if (dx < 0 && dy < 0) return TZoomDrag::UndoZoom;
    return TZoomDrag::Zoom;
}

// Same thresholds as ClassifyZoomDrag, so the cursor during the drag matches what releasing it
// will do.
TDragCursor DragCursor(int dx, int dy, int minDistance) {
    if (std::abs(dx) <= minDistance || std::abs(dy) <= minDistance) return TDragCursor::Arrow;
    if (dx < 0 && dy < 0) return TDragCursor::Minus;
    return TDragCursor::Plus;
}

// ---- Scroll bar -----------------------------------------------------------

TScrollBarState OperScroll(size_t pointCount, double axisMin, double axisMax) {
    // a and b are the first and last whole point indices inside the axis, and hidden counts the
    // points outside the view. With 1000 points and an axis of 10.5 to 99.2: a 11, b 99, hidden
    // 911, Position 11, Nv 88 (that is, b minus a).
    TScrollBarState s;
    if (pointCount == 0 || !std::isfinite(axisMin) || !std::isfinite(axisMax)) return s;
    const double last = static_cast<double>(pointCount - 1);
    const double a = std::clamp(std::ceil(axisMin), 0.0, last);
    const double b = std::clamp(std::floor(axisMax), 0.0, last);
    const double hidden = static_cast<double>(pointCount) + a - b - 1;
    // With five or fewer points out of view the default state is returned unchanged.
    if (hidden <= 5) return s;
    s.Visible = true;
    s.Maximum = static_cast<int>(hidden);
    s.Position = std::min(static_cast<int>(a), s.Maximum);
    s.Nv = static_cast<int>(pointCount) - s.Maximum - 1;
    return s;
}

// ---- Value axis -----------------------------------------------------------

TValueAxisFormat ValueAxisFormat(double d) {
    TValueAxisFormat f;
    // The negated test sends NaN down the same path as 5 and above.
    if (!(d < 5)) {  // also NaN: fall back to the wide format
        f.Pattern = "###0.#######";
        return f;
    }
    // Zero or negative input leaves the format unchanged and reports that through Changed.
    if (d <= 0) {
        f.Changed = false;
        return f;
    }
    // s·10^k falls in 1 to 10, so c is rounded from it. Take d 3: s 0.4286, k 1, scale 10, c 4
    // becomes 5, Step 0.5. For d 1, c is 1 and Step 0.1.
    const double s = d / 7;
    const int k = static_cast<int>(std::floor(std::log10(1 / s))) + 1;
    const double scale = std::pow(10.0, k);
    long c = std::lround(std::round(s * scale) / scale * scale);
    // A leading digit of 3 becomes 4, and 4 or more (including 10) becomes 5, so steps are 1, 2, 4
    // or 5 times a power of ten.
    if (c >= 4) c = 5;
    else if (c == 3) c = 4;
    f.AutoStep = false;
    f.Step = static_cast<double>(c) / scale;
    f.MinDecimals = 1;
    f.MaxDecimals = std::max(k, 1);
    f.Pattern = "###0." + std::string(static_cast<size_t>(std::max(k - 1, 0)), '#') + "0";
    return f;
}

// Prints MaxDecimals places, then drops trailing zeros while keeping MinDecimals. With 3 and 1,
// 2.500 gives "2.5" and 3.000 gives "3.0".
std::string AxisLabelText(double value, const TValueAxisFormat& format, char decimalSeparator) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", format.MaxDecimals, value);
    std::string t = buf;
    const size_t dot = t.find('.');
    if (dot != std::string::npos) {
        const size_t keep = dot + 1 + static_cast<size_t>(format.MinDecimals);
        while (t.size() > keep && t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    // For example, -0.0004 printed as "-0.000" and trimmed to "-0.0" loses its minus sign.
    if (t == "-0" || t.rfind("-0.", 0) == 0) {
        // "-0" and "-0.00" after rounding read as zero.
        bool zero = t.find_first_not_of("-0.") == std::string::npos;
        if (zero) t.erase(0, 1);
    }
    return WithDecimalSeparator(t, decimalSeparator);
}

// ---- Point markers ----------------------------------------------------------

TPointMarkerStyle RunningMarkerStyle() { return TPointMarkerStyle{}; }

// The span is rounded first, and each narrower band of spans gets its own marker values; 96 and
// above uses the running style.
TPointMarkerStyle StoppedMarkerStyle(double span) {
    const double s = std::round(span);
    if (s < 6) return {true, 5, 7, true};
    if (s < 16) return {true, 4, 5, true};
    if (s < 41) return {true, 3, 4, true};
    if (s < 96) return {true, 2, 3, true};
    return RunningMarkerStyle();
}

// ---- Point colours ---------------------------------------------------------------

namespace {

bool IsGap(const TRecordingPoint& p) { return std::isnan(p.Value); }

}  // namespace

// The first non-gap point decides the whole series' colour; empty or all-gap input gives the plain
// colour.
int32_t SeriesColorFor(const std::vector<TRecordingPoint>& points) {
    for (const TRecordingPoint& p : points)
        if (!IsGap(p)) return (p.Flags & kPointDerivative) ? kDerivativeReadingColor : kPlainReadingColor;
    return kPlainReadingColor;
}

TShownColorWalker::TShownColorWalker(const std::vector<TRecordingPoint>& points, int32_t seriesColor)
    : points_(points), seriesColor_(seriesColor) {}

// Example: if points 3 to 9 share one adjusted colour, Restart(10) stops at r 3 and replays 3 to
// 9. The loop never goes below index 1.
void TShownColorWalker::Restart(size_t i) {
    // Point m's colour depends on point m - 1's only inside a run of equal
    // adjusted colours; go back to where that chain starts.
    size_t r = i == 0 ? 0 : i - 1;
    while (r >= 2) {
        const TRecordingPoint& p = points_[r];
        const TRecordingPoint& before = points_[r - 1];
        if (IsGap(p) || !IsAdjustedReadingColor(p.Color) || IsGap(before) || before.Color != p.Color) break;
        --r;
    }
    // The state is reset to "previous plain, nothing shown" before the replay, so it matches a
    // walk from the chain start.
    next_ = r;
    prevPlain_ = true;
    prevShown_ = 0;
    while (next_ < i) ColorAt(next_);
}

// ---- Read-out ---------------------------------------------------------------------

std::optional<size_t> ReadoutIndex(const std::vector<TRecordingPoint>& points, double x, double valueMin,
                                   double valueMax) {
    // x goes to the nearest point. A non-finite x, a gap, or a value outside the value range gives
    // no read-out.
    if (!std::isfinite(x)) return std::nullopt;
    const double xv = std::round(x);
    if (xv < 0 || xv >= static_cast<double>(points.size())) return std::nullopt;
    const size_t i = static_cast<size_t>(xv);
    const double y = points[i].Value;
    if (IsGap(points[i]) || y < valueMin || y > valueMax) return std::nullopt;
    return i;
}

// Each property adds one line ending in '\r'; no flags and a zero base give an empty string.
std::string ReadoutPropertyLines(uint8_t flags, double base) {
    std::string out;
    if (flags & kPointDerivative) out += "\u2022 result as a derivative\r";
    if (flags & kPointInverted) out += "\u2022 the value is inverted (with a minus sign)\r";
    if (base != 0) out += "\u2022 the value is shifted by the reference value\r";
    return out;
}

// ---- Marker lines and the reference edit ------------------------------------------

std::optional<double> MarkerValue(const std::string& text, char decimalSeparator) {
    // Text that fails to parse, or that parses to infinity or NaN, gives no marker.
    bool ok = false;
    const long double v = Str2Float(text, ok, decimalSeparator);
    if (!ok || !std::isfinite(static_cast<double>(v))) return std::nullopt;
    return static_cast<double>(v);
}

std::string ReferenceEditText(double t, double range, char decimalSeparator) {
    // Whole numbers, non-finite values and a negative or NaN range use the recording text.
    // Otherwise t 2.5 with range 10 gives "2.500", and with range 0.5 gives "2.50000".
    if (!std::isfinite(t) || t == std::trunc(t) || !(range >= 0)) return RecordingNumberText(t, decimalSeparator);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", range >= 1 ? 3 : 5, t);
    return WithDecimalSeparator(buf, decimalSeparator);
}

// Texts of up to three characters take width000; longer ones take their own width. Seven is added
// either way.
int ReferenceEditWidth(size_t textLength, int textWidth, int width000) {
    return (textLength > 3 ? textWidth : width000) + 7;
}

// Returns the smallest count above textLength whose blanks are wider than the edit.
int ReferencePaddingBlanks(size_t textLength, int editWidth, const std::function<int(int)>& blanksWidth) {
    int n = static_cast<int>(textLength) + 1;
    while (blanksWidth(n) <= editWidth) ++n;
    return n;
}

// ---- Statistics ------------------------------------------------------------------

TSpanStatistics SpanStatistics(const std::vector<TRecordingPoint>& points, double first, double last,
                               double bandLow, double bandHigh) {
    TSpanStatistics s;
    // Empty points, first after last, or NaN bounds give the zeroed struct.
    if (points.empty() || !(first <= last)) return s;
    const double top = static_cast<double>(points.size() - 1);
    // Only whole indices inside both the span and the points count: first 2.3 and last 5.9 over 10
    // points give indices 3 to 5.
    const double lo = std::max(std::ceil(first), 0.0);
    const double hi = std::min(std::floor(last), top);
    if (lo > hi) return s;
    double mean = 0, m2 = 0;
    for (size_t i = static_cast<size_t>(lo); i <= static_cast<size_t>(hi); ++i) {
        const double v = points[i].Value;
        if (std::isnan(v)) {
            ++s.Missing;
            continue;
        }
        // Values outside the band count as neither valid nor missing.
        if (v < bandLow || v > bandHigh) continue;
        if (s.Valid == 0) s.Min = s.Max = v;
        s.Min = std::min(s.Min, v);
        s.Max = std::max(s.Max, v);
        ++s.Valid;
        // Welford's running mean and sum of squared deviations.
        const double delta = v - mean;
        mean += delta / static_cast<double>(s.Valid);
        m2 += delta * (v - mean);
    }
    if (s.Valid == 0) return s;
    s.Mean = mean;
    // Sample deviation (divides by n−1); a single value gives 0.
    s.StdDev = s.Valid > 1 ? std::sqrt(m2 / static_cast<double>(s.Valid - 1)) : 0;
    s.PeakToPeak = s.Max - s.Min;
    return s;
}

std::string StatisticsText(const TSpanStatistics& s, double range, char decimalSeparator) {
    // A range of zero or less formats digits as for range 10.
    const double digitsRange = range > 0 ? range : 10;
    auto num = [&](double v) { return ResultTextForRange(digitsRange, v, decimalSeparator); };
    std::string t = "n " + std::to_string(s.Valid) + "  missing " + std::to_string(s.Missing);
    if (s.Valid == 0) return t + "  mean \u2014  \u03c3 \u2014  min \u2014  max \u2014  p-p \u2014";
    t += "  mean " + num(s.Mean) + "  \u03c3 " + num(s.StdDev) + "  min " + num(s.Min) + "  max " + num(s.Max) +
         "  p-p " + num(s.PeakToPeak);
    return t;
}

// ---- Axes while streaming ------------------------------------------------------------

void TRunningExtremes::Add(double v) {
    // The first value opens a 1 % band that stays ordered for negative values too: -10 gives Min
    // -10.1 and Max -9.9, while 0 gives both 0.
    if (std::isnan(v)) return;
    if (!Any) {
        Any = true;
        Max = v > 0 ? 1.01 * v : 0.99 * v;
        Min = v > 0 ? 0.99 * v : 1.01 * v;
        return;
    }
    Max = std::max(Max, v);
    Min = std::min(Min, v);
}

TStreamingAxes StreamingAxes(const TRunningExtremes& e, size_t lastX) {
    TStreamingAxes a;
    // A 10 % margin on each side: extremes 0 and 10 give a range of -1 to 11.
    const double margin = (e.Max - e.Min) * 0.1;
    a.ValueMin = e.Min - margin;
    a.ValueMax = e.Max + margin;
    a.XMax = static_cast<double>(lastX);
    // More than 100 steps from the first point: the newest 101 points.
    a.XMin = lastX >= 100 ? static_cast<double>(lastX - 100) : 0;
    return a;
}

TStreamingAxes FittedAxes(const TRunningExtremes& e, size_t pointCount) {
    TStreamingAxes a;
    // Half the streaming margin, and the whole recording in x.
    const double margin = (e.Max - e.Min) * 0.05;
    a.ValueMin = e.Min - margin;
    a.ValueMax = e.Max + margin;
    a.XMin = 0;
    a.XMax = pointCount > 0 ? static_cast<double>(pointCount - 1) : 0;
    return a;
}
