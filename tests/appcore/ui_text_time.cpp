// Calendar, short texts, text conversion and time conversions, under a zone with summer time.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <cwchar>

#include "AppcoreTestSupport.h"
#include "CommonFunc.h"
#include "Language.h"
#include <TestTime.h>

namespace {

// Puts every field, the day of the week too, into one string, so one comparison checks a whole
// SYSTEMTIME and a failure prints it readably.
std::string Show(const SYSTEMTIME& st)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d w%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond, st.wDayOfWeek);
    return buf;
}

// Central European time: UTC+1, summer time UTC+2 from the last Sunday of March to that of October.
class SummerTimeZone : public ::testing::Test {
protected:
    // In this POSIX TZ string, -1 means one hour east of UTC; M3.5.0 is March's last Sunday at the
    // default 02:00, and M10.5.0/3 is October's last Sunday at 03:00. tzset makes the C library's
    // local-time functions read the new value.
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    // Restores the earlier TZ, or its absence, and calls tzset again so that later tests do not
    // run in this zone.
    void TearDown() override
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace

TEST(Calendar, LeapYearsAndMonthLengths)
{
    // Years divisible by 100 are leap years only when they are also divisible by 400 (2000 yes,
    // 1900 and 2100 no); a month outside 1..12 gives 30.
    const std::tuple<int, int, int> cases[] = {
        {2000, 2, 29}, {1900, 2, 28},  {2024, 2, 29},  {2023, 2, 28}, {2100, 2, 28},  {2023, 1, 31},
        {2023, 4, 30}, {2023, 12, 31}, {2023, 13, 30}, {2023, 0, 30}, {2023, -1, 30},
    };
    for (const auto& [y, m, days] : cases)
        EXPECT_EQ(GetMonthDays(y, m), days) << y << "-" << m;
    EXPECT_TRUE(IsLeapYear(2400));
    EXPECT_FALSE(IsLeapYear(2200));
}

TEST(Calendar, DiffDateGivesOrderNotDays)
{
    // The results fit subtracting the dates read as yyyymmdd numbers: 20240101 − 20231231 = 8870,
    // 20240506 − 20240507 = −1, and 20240301 − 20240228 = 73.
    EXPECT_EQ(DiffDate({2023, 12, 31}, {2024, 1, 1}), 8870);
    EXPECT_EQ(DiffDate({2024, 5, 6}, {2024, 5, 6}), 0);
    EXPECT_LT(DiffDate({2024, 5, 7}, {2024, 5, 6}), 0);
    EXPECT_GT(DiffDate({2024, 2, 28}, {2024, 3, 1}), 0);
}

TEST(ShortTexts, TimeSpansAndDates)
{
    // Under an hour the span is mm:ss and from an hour on it is hh:mm:ss; hours do not wrap at 24,
    // so 360000 seconds is 100 hours.
    const std::pair<unsigned, const wchar_t*> spans[] = {
        {0, L"00:00"},       {59, L"00:59"},       {3599, L"59:59"},
        {3600, L"01:00:00"}, {86399, L"23:59:59"}, {360000, L"100:00:00"},
    };
    for (const auto& [s, text] : spans)
        EXPECT_EQ(FormatTimeSpan(s), CString(text)) << s;
    const std::pair<unsigned, const wchar_t*> shortSpans[] = {
        {0, L"0s"}, {59, L"59s"}, {60, L"01:00"}, {3599, L"59:59"}, {3600, L"01:00:00"},
    };
    for (const auto& [s, text] : shortSpans)
        EXPECT_EQ(FormatTimeSpanShort(s), CString(text)) << s;
    EXPECT_EQ(FormatDateTime(MakeTime(2024, 3, 5, 7, 8, 9)), CString(L"2024-03-05 07:08:09"));
}

TEST(ShortTexts, AppendWithSeparatorSkipsEmptyPieces)
{
    CString s;
    AppendWithSeparator(s, L"", L",");
    AppendWithSeparator(s, nullptr, L",");
    EXPECT_TRUE(s.IsEmpty());
    AppendWithSeparator(s, L"a", L",");
    AppendWithSeparator(s, L"", L",");
    // The separator goes only between non-empty pieces and is the one passed with the piece being
    // added, so the result has no leading separator.
    AppendWithSeparator(s, L"b", L", ");
    EXPECT_EQ(s, CString(L"a, b"));
}

TEST(ShortTexts, AlarmMaskNamesTheTypedBits)
{
    ScratchFolder dir;
    // String ids are 40000 plus the bit number, so 40031 names bit 31; 40003 is missing, so bit 3
    // has no name.
    WriteFile(dir / "lang", "[STRING]\n40000=Alarm\n40001=Input\n40002=Panic\n40031=Top\n");
    // The language singleton is destroyed so that GetInstance starts on this file, and it is
    // destroyed again at the end so that later tests do not see it.
    CLanguage::DestroyInstance();
    ASSERT_TRUE(CLanguage::GetInstance()->SetFile(CString(dir.wide("lang"))));
    // Bit 0's name appears only for a mask of 1 alone; when other bits are set, as in 3 or
    // 0x80000007, it is left out.
    const std::pair<uint32_t, const wchar_t*> cases[] = {
        {0, L""},
        {1, L"Alarm"},
        {6, L"Input,Panic"},
        {3, L"Input"},
        {2, L"Input"},
        {0x80000000u, L"Top"},
        {0x80000007u, L"Input,Panic,Top"},
        {8, L""},  // bit 3 has no name
    };
    for (const auto& [mask, text] : cases) {
        _tagRecGroup g{};
        g.nAlarm = static_cast<int32_t>(mask);
        EXPECT_EQ(FormatAlarmType(g), CString(text)) << mask;
    }
    CLanguage::DestroyInstance();
}

TEST(TextConversion, BoundedAndAlwaysTerminated)
{
    char narrow[8];
    std::memset(narrow, 'x', sizeof(narrow));
    // The count includes the terminator: "abc" returns 4, and a 10-character text in 8 bytes keeps
    // 7 characters plus the terminator and returns 8.
    EXPECT_EQ(WideToMulti(L"abc", narrow, 8), 4);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_EQ(WideToMulti(L"abcdefghij", narrow, 8), 8);
    EXPECT_STREQ(narrow, "abcdefg");
    // "中文" is 6 bytes: a 5-byte buffer keeps the whole first character only.
    std::memset(narrow, 'x', sizeof(narrow));
    // Each of the two characters takes 3 bytes; the second does not fit in the 2 bytes left after
    // the first, so 3 bytes plus a terminator are written, never half a character.
    EXPECT_EQ(WideToMulti(L"\u4e2d\u6587", narrow, 5), 4);
    EXPECT_STREQ(narrow, "\xE4\xB8\xAD");
    EXPECT_EQ(WideToMulti(nullptr, narrow, 8), 0);
    EXPECT_EQ(WideToMulti(L"a", nullptr, 8), 0);
    EXPECT_EQ(WideToMulti(L"a", narrow, 0), 0);

    wchar_t wide[4];
    wmemset(wide, L'x', 4);
    EXPECT_EQ(MultiToWide("\xE4\xB8\xAD\xE6\x96\x87", wide, 4), 3);
    EXPECT_EQ(std::wstring(wide), L"\u4e2d\u6587");
    EXPECT_EQ(MultiToWide("abcdef", wide, 4), 4);
    EXPECT_EQ(std::wstring(wide), L"abc");
    EXPECT_EQ(MultiToWide(nullptr, wide, 4), 0);
    EXPECT_EQ(MultiToWide("a", wide, 0), 0);

    // A 36-byte limit inside a zeroed 40-byte entry, as the password prompt uses it.
    char entry[40] = {};
    // With a 36-byte limit, 35 characters and a terminator are written, and bytes 36..39 keep
    // their zeros.
    WideToMulti(std::wstring(50, L'p').c_str(), entry, 36);
    EXPECT_EQ(strlen(entry), 35u);
    for (int i = 35; i < 40; ++i)
        EXPECT_EQ(entry[i], 0);
}

TEST_F(SummerTimeZone, LocalTimesAreReadAsStandardTime)
{
    struct Case {
        SYSTEMTIME st;
        BOOL local;
        int64_t expected;
    };
    // 1705316400 is 19737 days and 11 hours after 1970, which is 11:00 UTC. In July, local 12:00
    // is still read as UTC+1, an hour off the zone's UTC+2. The last case is 2^31, outside the
    // int32 range.
    const Case cases[] = {
        {MakeTime(2024, 1, 15, 12, 0, 0), TRUE, 1705316400},   // winter: 11:00 UTC
        {MakeTime(2024, 7, 15, 12, 0, 0), TRUE, 1721041200},   // summer, still read as UTC+1: 11:00 UTC
        {MakeTime(2024, 7, 15, 12, 0, 0), FALSE, 1721044800},  // as UTC
        {MakeTime(1970, 1, 1, 0, 0, 0), FALSE, 0},
        {MakeTime(2038, 1, 19, 3, 14, 8), FALSE, 2147483648LL},  // past 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemTimeToTime64(c.st, c.local), c.expected) << Show(c.st);
}

TEST_F(SummerTimeZone, TimesToFieldsApplyTheZoneOfThatMoment)
{
    struct Case {
        int64_t t;
        BOOL local;
        std::string expected;
    };
    // Unlike the reading above, the local output uses summer time: 11:00 UTC in July shows as
    // 13:00, so 12:00 read as local and shown again comes back as 13:00. Zero or negative times
    // give all-zero fields.
    const Case cases[] = {
        {1705316400, TRUE, "2024-01-15 12:00:00 w1"},
        {1721041200, TRUE, "2024-07-15 13:00:00 w1"},  // summer time shown as such
        {1721041200, FALSE, "2024-07-15 11:00:00 w1"},
        {2147483648LL, FALSE, "2038-01-19 03:14:08 w2"},
        {0, TRUE, "0000-00-00 00:00:00 w0"},
        {-5, FALSE, "0000-00-00 00:00:00 w0"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st = Time64ToSystemTime(c.t, c.local);
        EXPECT_EQ(Show(st), c.expected) << c.t;
        EXPECT_EQ(st.wMilliseconds, 0);
    }
}

TEST_F(SummerTimeZone, AddingSecondsKnowsNoSummerTimeShift)
{
    struct Case {
        SYSTEMTIME from;
        int64_t seconds;
        std::string expected;
    };
    // The fields are moved as plain calendar time: 01:30 plus an hour is 02:30, though on that day
    // clocks jump from 02:00 to 03:00, and the October 02:30 simply becomes 03:30. Adding 366 days
    // to 2023-12-31 reaches 2024-12-31 because 2024 is a leap year.
    const Case cases[] = {
        {MakeTime(2024, 3, 31, 1, 30, 0), 3600, "2024-03-31 02:30:00 w0"},  // the hour that does not exist locally
        {MakeTime(2024, 10, 27, 2, 30, 0), 3600, "2024-10-27 03:30:00 w0"},
        {MakeTime(2024, 2, 28, 23, 59, 59), 1, "2024-02-29 00:00:00 w4"},
        {MakeTime(2024, 1, 1, 0, 0, 0), -1, "2023-12-31 23:59:59 w0"},
        {MakeTime(2023, 12, 31, 0, 0, 0), 86400LL * 366, "2024-12-31 00:00:00 w2"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME from = c.from;
        // A millisecond value other than zero checks that the sub-second part is carried over
        // unchanged.
        from.wMilliseconds = 250;
        SYSTEMTIME r = SystemTimeAddSeconds(from, c.seconds);
        EXPECT_EQ(Show(r), c.expected) << Show(c.from);
        EXPECT_EQ(r.wMilliseconds, 250);
    }
}
