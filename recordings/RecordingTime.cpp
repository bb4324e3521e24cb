/*
 * Converts between day-count doubles and calendar fields. RecordingTimeMs is the single gate: it
 * rejects non-finite or out-of-span values and rounds to whole milliseconds. DecodeRecordingTime
 * splits that count into a day and a time of day, then shifts the day by kEpochOffsetDays onto the
 * 1970 origin used by CivilFromDays. EncodeRecordingTime goes the other way, and RecordingTimeNow
 * encodes the system clock read in local time.
 */
#include "recordings/RecordingTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// 0100-01-01 and 9999-12-31 as day counts: the span a date-time may hold.
constexpr double kFirstDay = -657434.0;
// RecordingTimeMs takes kFirstDay inclusive and kLastDay exclusive.
constexpr double kLastDay = 2958466.0;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is shifted to begin in March, so the leap day falls at its end; eras are 400-year
    // cycles of 146097 days, and y - 399 makes the division floor for negative years.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year: March 1 gives 0, and January 1 (m + 9 = 10) gives (1530 + 2) /
    // 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // Subtracting 146096 makes the division floor for dates before the origin.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // The computed year starts in March, so January and February belong to the next civil year.
    year = int(y + (month <= 2));
}

// Constant-initialised, so day counts work in other files' static initialisers too.
constexpr int64_t kEpochOffsetDays = DaysFromCivil(1899, 12, 30);  // negative

}  // namespace

std::optional<int64_t> RecordingTimeMs(double days) {
    // Checking the span first also keeps the int64 conversion below from overflowing.
    if (!std::isfinite(days) || days < kFirstDay || days >= kLastDay) return std::nullopt;
    const double whole = std::trunc(days);
    // The fraction is the time of day, counting forward from the day's start.
    const int64_t ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    return int64_t(whole) * kMsPerDay + ms;
}

std::optional<TRecordingDateTime> DecodeRecordingTime(double days) {
    const std::optional<int64_t> total = RecordingTimeMs(days);
    if (!total) return std::nullopt;
    // Milliseconds run forward within a day, also before 1899-12-30.
    int64_t day = *total / kMsPerDay;
    int64_t ms = *total % kMsPerDay;
    // Integer division truncates toward zero, so negative counts are moved onto a forward time of
    // day. For -1.25, RecordingTimeMs gives -64'800'000, which yields day 0 and ms -64'800'000,
    // corrected here to day -1 and 21'600'000 (06:00).
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    TRecordingDateTime t;
    // kEpochOffsetDays is the 1970-based day of 1899-12-30, so adding it converts the day count
    // for CivilFromDays.
    CivilFromDays(day + kEpochOffsetDays, t.Year, t.Month, t.Day);
    t.Hour = int(ms / 3'600'000);
    t.Minute = int(ms / 60'000 % 60);
    t.Second = int(ms / 1000 % 60);
    t.Millisecond = int(ms % 1000);
    return t;
}

double EncodeRecordingTime(const TRecordingDateTime& t) {
    const int64_t day = DaysFromCivil(t.Year, unsigned(t.Month), unsigned(t.Day)) - kEpochOffsetDays;
    const double fraction =
        double(((int64_t(t.Hour) * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond) / double(kMsPerDay);
    // Mirrors the decoding, where the whole part counts back while the fraction counts forward:
    // day -1 at 06:00 gives -1 - 0.25 = -1.25.
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

double RecordingTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    TRecordingDateTime t;
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
    t.Millisecond = int(ms < 0 ? ms + 1000 : ms);
    return EncodeRecordingTime(t);
}
