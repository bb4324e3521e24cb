#pragma once
// Date-times of recordings: days since 1899-12-30 00:00 as a double, the
// fraction being the time of day, in local time. Before that day the whole
// part counts back while the fraction still counts forward (-1.25 is
// 1899-12-29 06:00).

#include <cstdint>
#include <optional>

struct TRecordingDateTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The stored time as a count of milliseconds since 1899-12-30 00:00 (negative
// before it; differences are durations), to the
// nearest millisecond (a day-count double rarely holds a whole millisecond
// exactly). Empty for NaN, infinities and times outside years 100..9999.
std::optional<int64_t> RecordingTimeMs(double days);

// The stored time split into its calendar fields, to the nearest millisecond.
std::optional<TRecordingDateTime> DecodeRecordingTime(double days);

// The day count of a calendar date and time.
double EncodeRecordingTime(const TRecordingDateTime& t);

// The local time now as a day count.
double RecordingTimeNow();
