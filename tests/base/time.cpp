/*
 * Tests the Windows-style time calls: SYSTEMTIME and FILETIME in both directions, DOS date and
 * time, UTC/local conversion, tick counters and civil-day arithmetic. ZoneGuard pins TZ for the
 * local-time checks and restores it when it goes out of scope, so the other tests see the
 * machine's own zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "win/time.h"
#include <TestTime.h>

namespace {
// Sets a fixed time zone for one test (POSIX rule, needs no zone files).
class ZoneGuard {
public:
    // The previous TZ is saved, including whether it was set at all. tzset makes the C library
    // reread the variable.
    explicit ZoneGuard(const char* tz)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // The zone is reread after restoring, otherwise the library would keep the test's zone.
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};
}  // namespace

TEST(Time, SystemTimeFileTimeRoundTrip)
{
    struct Row {
        SYSTEMTIME st;
        ULONGLONG ticks;  // 100-ns since 1601
        WORD dayOfWeek;
    };
    const Row rows[] = {
        {MakeTime(1601, 1, 1), 0, 1},
        {MakeTime(1970, 1, 1), winbase::kUnixEpochAsFileTime, 4},
        {MakeTime(2016, 12, 20, 8, 5, 9, 123), winbase::kUnixEpochAsFileTime + 1482221109ULL * 10000000 + 1230000, 2},
        {MakeTime(2000, 2, 29, 23, 59, 59, 999), winbase::kUnixEpochAsFileTime + 951868799ULL * 10000000 + 9990000, 2},
    };
    for (const Row& r : rows) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&r.st, &ft));
        EXPECT_EQ(winbase::FileTimeToU64(ft), r.ticks);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, r.st.wYear);
        EXPECT_EQ(back.wMonth, r.st.wMonth);
        EXPECT_EQ(back.wDay, r.st.wDay);
        EXPECT_EQ(back.wHour, r.st.wHour);
        EXPECT_EQ(back.wSecond, r.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, r.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, r.dayOfWeek);
    }
    // Each entry has one field out of range: February 29 in a non-leap year, month 13, year 0
    // before 1601, day 0, hour 24, minute 60, second 60, or millisecond 1000.
    const SYSTEMTIME invalid[] = {MakeTime(2017, 2, 29),
                                  MakeTime(2016, 13, 1),
                                  MakeTime(0, 1, 1),
                                  MakeTime(2016, 1, 0),
                                  MakeTime(2016, 1, 1, 24),
                                  MakeTime(2016, 1, 1, 0, 60),
                                  MakeTime(2016, 1, 1, 0, 0, 60),
                                  MakeTime(2016, 1, 1, 0, 0, 0, 1000)};
    for (const SYSTEMTIME& st : invalid) {
        FILETIME ft;
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    }
}

TEST(Time, DosDateTimeAndLocalConversion)
{
    SYSTEMTIME st = MakeTime(2016, 12, 20, 8, 5, 9);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    WORD d = 0, t = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &d, &t));
    // Bits 9 and up hold years since 1980, bits 5-8 the month, bits 0-4 the day: (36 << 9) | (12
    // << 5) | 20.
    EXPECT_EQ(d, ((2016 - 1980) << 9) | (12 << 5) | 20);
    // The seconds field holds 9 / 2 = 4, which decodes to 8 s; the converted-back time is
    // therefore 1 s, or 10,000,000 ticks, earlier.
    EXPECT_EQ(t, (8 << 11) | (5 << 5) | (9 / 2));
    FILETIME back;
    ASSERT_TRUE(DosDateTimeToFileTime(d, t, &back));
    EXPECT_EQ(winbase::FileTimeToU64(ft) - winbase::FileTimeToU64(back), 10000000u);  // odd second lost
    SYSTEMTIME early = MakeTime(1979, 12, 31);
    ASSERT_TRUE(SystemTimeToFileTime(&early, &ft));
    // A date before 1980 has no DOS form.
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &d, &t));

    // POSIX "CST-8" means 8 hours ahead of UTC, so 20:00 UTC on the 20th is 04:00 on the 21st.
    ZoneGuard zone("CST-8");
    SYSTEMTIME utc = MakeTime(2016, 12, 20, 20, 0, 0);
    FILETIME u, l, u2;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &u));
    ASSERT_TRUE(FileTimeToLocalFileTime(&u, &l));
    SYSTEMTIME local;
    ASSERT_TRUE(FileTimeToSystemTime(&l, &local));
    EXPECT_EQ(local.wDay, 21);
    EXPECT_EQ(local.wHour, 4);
    ASSERT_TRUE(LocalFileTimeToFileTime(&l, &u2));
    EXPECT_EQ(CompareFileTime(&u, &u2), 0);

    struct tm tm {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2016-12-20 08:00 local. tm_isdst = -1
    // lets mktime decide daylight time itself.
    tm.tm_year = 116;
    tm.tm_mon = 11;
    tm.tm_mday = 20;
    tm.tm_hour = 8;
    tm.tm_isdst = -1;
    __time64_t t64 = _mktime64(&tm);
    // 08:00 local at UTC+8 is midnight UTC.
    EXPECT_EQ(t64, 1482192000LL);  // 2016-12-20 00:00 UTC
    struct tm out {};
    EXPECT_EQ(_localtime64_s(&out, &t64), 0);
    EXPECT_EQ(out.tm_hour, 8);
}

TEST(Time, TickCountsAdvanceTogether)
{
    ULONGLONG a64 = GetTickCount64();
    Sleep(20);
    ULONGLONG b64 = GetTickCount64();
    // Requires only 15 ms of the 20 ms sleep, to allow for timer granularity.
    EXPECT_GE(b64 - a64, 15u);  // generous: only that time moved forward
    // The 32-bit counter is the low part of the 64-bit one.
    DWORD t32 = GetTickCount();
    // The unsigned subtraction wraps, so the check holds across a 32-bit rollover. It allows up to
    // 1000 ms between the two reads.
    EXPECT_LE(static_cast<DWORD>(t32 - static_cast<DWORD>(b64 & 0xFFFFFFFFu)), 1000u);
}

TEST(Time, CivilDays)
{
    const struct Case {
        int y;
        unsigned m, d;
        int64_t days;  // since 1970-01-01
    } cases[] = {
        {1970, 1, 1, 0},        {1969, 12, 31, -1},    {2000, 2, 29, 11016},    {2000, 3, 1, 11017},
        {1899, 12, 30, -25569}, {1601, 1, 1, -134774}, {9999, 12, 31, 2932896},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(winbase::DaysFromCivil(c.y, c.m, c.d), c.days);
        int y = 0;
        unsigned m = 0, d = 0;
        winbase::CivilFromDays(c.days, &y, &m, &d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    EXPECT_EQ(winbase::DaysInMonth(2000, 2), 29);  // divisible by 400
    EXPECT_EQ(winbase::DaysInMonth(1900, 2), 28);  // by 100 only
    EXPECT_EQ(winbase::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(winbase::DaysInMonth(2023, 2), 28);
    EXPECT_EQ(winbase::DaysInMonth(2023, 4), 30);
    EXPECT_EQ(winbase::DaysInMonth(2023, 12), 31);
}
