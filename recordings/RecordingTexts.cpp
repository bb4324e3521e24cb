/*
 * Turns stored recording fields into display text and chart points. Every time passes through
 * DecodeRecordingTime or RecordingTimeMs, so a time outside the valid span gives an empty string,
 * and a file name is empty when either of its times is. RecordingTableRow fills cells by
 * TRecordingColumn index from the record header and, when given, the slot. ChartPoints maps each
 * stored point to one drawn point at the same index, looking only at the drawn point before it.
 */
#include "recordings/RecordingTexts.h"

#include <cmath>
#include <cstdio>

#include "recordings/RecordingTime.h"
#include "text/NumberText.h"

std::string RecordingNameTime(double days) {
    const auto t = DecodeRecordingTime(days);
    if (!t) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d.%02d.%02d - %02d h %02d m %02d s", t->Year, t->Month, t->Day, t->Hour,
                  t->Minute, t->Second);
    return buf;
}

std::string RecordingFileName(double timeBegin, double timeEnd, bool folderJustCreated) {
    const std::string begin = RecordingNameTime(timeBegin);
    const std::string end = RecordingNameTime(timeEnd);
    // A name is built only from two valid times, so a caller never gets a half-formed name.
    if (begin.empty() || end.empty()) return {};
    if (folderJustCreated) return begin + ".kt7";
    return "[" + begin + "] - [" + end + "].kt7";
}

std::string RecordingTableTime(double days, char dateSeparator, char timeSeparator) {
    const auto t = DecodeRecordingTime(days);
    if (!t) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %02d%c%02d%c%02d.%03d", t->Year, dateSeparator, t->Month,
                  dateSeparator, t->Day, t->Hour, timeSeparator, t->Minute, timeSeparator, t->Second,
                  t->Millisecond);
    return buf;
}

std::string RecordingTotalTime(double timeBegin, double timeEnd) {
    const auto begin = RecordingTimeMs(timeBegin);
    const auto end = RecordingTimeMs(timeEnd);
    if (!begin || !end) return {};
    // Worked example: 3'725'005 ms gives hours 1 and rest 125'005, then 2 minutes, 5 seconds and 5
    // ms, shown as "1 h 2 m 5,5 s".
    const long long ms = *end - *begin;
    const long long hours = ms / 3'600'000;
    const long long rest = ms % 3'600'000;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld h %lld m %lld,%lld s", hours, rest / 60'000, rest % 60'000 / 1000,
                  ms % 1000);
    return buf;
}

std::string RecordingNumberText(double value, char decimalSeparator) {
    // Non-finite values get fixed texts here, so they never reach printf or the separator step.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    // %.15G keeps up to 15 significant digits, drops trailing zeros and switches to exponent form
    // with "E" for very large or small values: 0.1 gives "0.1" and 1e20 gives "1E+20".
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return WithDecimalSeparator(buf, decimalSeparator);
}

const std::array<std::string, kRecordingColumnCount>& RecordingColumnTitles() {
    static const std::array<std::string, kRecordingColumnCount> titles = {
        "Measur. start time", "Measur. end time", "Total measur. time", "SN", "Lower boundary", "Range",
        "Qty of measur. points", "Comments", "File path"};
    return titles;
}

std::array<std::string, kRecordingColumnCount> RecordingTableRow(const TRecording& record,
                                                                 const TSensorRecording* sensor,
                                                                 char dateSeparator, char timeSeparator,
                                                                 char decimalSeparator) {
    std::array<std::string, kRecordingColumnCount> row;
    const TRecordingHeader& head = record.Head;
    row[kColumnTimeBegin] = RecordingTableTime(head.TimeBegin, dateSeparator, timeSeparator);
    row[kColumnTimeEnd] = RecordingTableTime(head.TimeEnd, dateSeparator, timeSeparator);
    row[kColumnTotalTime] = RecordingTotalTime(head.TimeBegin, head.TimeEnd);
    // Without a slot, the SN, boundary, range and point-count cells stay empty, while the time,
    // comment and path cells are still filled.
    if (sensor) {
        row[kColumnSN] = std::to_string(sensor->SN);
        row[kColumnNearBorder] = RecordingNumberText(sensor->NearBorder, decimalSeparator);
        row[kColumnDiap] = RecordingNumberText(sensor->Diap, decimalSeparator);
        row[kColumnPointCount] = std::to_string(sensor->NPoints);
    }
    row[kColumnComment] = InfoText(head);
    row[kColumnPath] = head.Path;
    return row;
}

namespace {
// Only points with these stored colours are recoloured when they come in a run.
bool IsAdjustedColor(int32_t c) { return c == 0 || c == 0x007800 || c == 0x00B0FB; }
}  // namespace

std::vector<TChartPoint> ChartPoints(const std::vector<TRecordingPoint>& points) {
    std::vector<TChartPoint> out(points.size());
    if (points.empty()) return out;
    // The first point has no point before it, so it is either a gap or drawn in the series colour,
    // and it is never recoloured.
    if (std::isnan(points[0].Value)) {
        out[0].Missing = true;
    } else {
        out[0].Y = points[0].Value;
        out[0].SeriesColor = true;
    }
    double last = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const TRecordingPoint& p = points[i];
        TChartPoint& shown = out[i];
        if (std::isnan(p.Value)) {
            shown.Missing = true;
            shown.Y = last;
            continue;
        }
        shown.Y = last = p.Value;
        const TChartPoint& before = out[i - 1];
        // The test compares the colour already shown for the point before with this point's stored
        // colour, which is what makes runs alternate. Three 0x007800 points after a
        // series-coloured first point: point 1 fails the test and keeps 0x007800; point 2 matches
        // and gets the plain colour; point 3 sees the plain colour, fails, and keeps 0x007800.
        const bool sameAsBefore = !before.Missing && !before.SeriesColor && before.Color == p.Color;
        if (IsAdjustedColor(p.Color) && sameAsBefore)
            shown.Color = (p.Flags & kPointDerivative) ? kDerivativeReadingColor : kPlainReadingColor;
        else
            shown.Color = p.Color;
    }
    // Leading gaps sit at the level of the first reading.
    if (out[0].Missing) {
        // j stops at the first drawn reading; when every point is a gap, j reaches the end and all
        // Y values stay 0.
        size_t j = 0;
        while (j < out.size() && out[j].Missing) ++j;
        if (j < out.size())
            for (size_t k = 0; k < j; ++k) out[k].Y = out[j].Y;
    }
    return out;
}
