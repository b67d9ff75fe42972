/*
 * Locale-independent text of numbers and times for the output files, plus calendar arithmetic on
 * SYSTEMTIME values through std::chrono. AddMicroseconds and MicrosecondsBetween both turn a
 * SYSTEMTIME into microseconds on the system clock via sys_days; AddMicroseconds turns the sum
 * back into a WallTime, which FormatText and FormatIso print.
 */
#include "Format.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace gpsexport {

std::string Fixed(double value, int decimals)
{
    char buf[400];
    // to_chars ignores the locale, so the decimal point is always '.'; any conversion error yields
    // "0".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

WallTime AddMicroseconds(const SYSTEMTIME& start, int64_t offsetUs)
{
    using namespace std::chrono;
    // No field is checked here: a bad date or time is used as given.
    const sys_days day = year_month_day{year{start.wYear}, month{start.wMonth}, std::chrono::day{start.wDay}};
    const auto at = time_point_cast<microseconds>(day) + hours{start.wHour} + minutes{start.wMinute} +
                    seconds{start.wSecond} + milliseconds{start.wMilliseconds} + microseconds{offsetUs};
    // floor rather than truncation, so a negative offset across midnight lands on the day before,
    // e.g. 00:00:00.500 plus -1000000 us gives 23:59:59.500 of the previous day.
    const sys_days d = floor<days>(at);
    const year_month_day ymd{d};
    const auto rest = at - d;
    const hh_mm_ss<microseconds> hms{duration_cast<microseconds>(rest)};
    WallTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(hms.hours().count());
    t.minute = static_cast<int>(hms.minutes().count());
    t.second = static_cast<int>(hms.seconds().count());
    // Subseconds are microseconds, and the division truncates, e.g. 250999 us gives 250 ms.
    t.millisecond = static_cast<int>(hms.subseconds().count() / 1000);
    return t;
}

std::optional<int64_t> MicrosecondsBetween(const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    using namespace std::chrono;
    auto at = [](const SYSTEMTIME& st) -> std::optional<microseconds> {
        const year_month_day ymd{year{st.wYear}, month{st.wMonth}, std::chrono::day{st.wDay}};
        // Years before 1970 and out-of-range fields are refused along with impossible dates such
        // as 31 April.
        if (!ymd.ok() || st.wYear < 1970 || st.wHour >= 24 || st.wMinute >= 60 || st.wSecond >= 60 ||
            st.wMilliseconds >= 1000)
            return std::nullopt;
        return duration_cast<microseconds>(sys_days{ymd}.time_since_epoch()) + hours{st.wHour} + minutes{st.wMinute} +
               seconds{st.wSecond} + milliseconds{st.wMilliseconds};
    };
    const auto a = at(from), b = at(to);
    if (!a || !b) return std::nullopt;
    // Negative when `to` is earlier than `from`.
    return (*b - *a).count();
}

std::string FormatText(const WallTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

std::string FormatIso(const WallTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

const char* SpeedUnitName(int32_t code)
{
    switch (code) {
    case 1:
        return "km/h";
    case 2:
        return "mph";
    case 3:
        return "knots";
    default:
        return "";
    }
}

}  // namespace gpsexport
