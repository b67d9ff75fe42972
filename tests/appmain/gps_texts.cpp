// GPS and status texts: sectors, speeds in each unit (under a German locale too), map positions per
// map type, status-line names and the vehicle balloon from hostile recording texts.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <corda.h>

#include "DlgVideo.h"
#include "GpsText.h"
#include "Language.h"
#include "Setting.h"
#include "../appviews/video_env.h"
#include "config_driver.h"

using namespace videotest;

namespace {

// Runs the test body under de_DE.UTF-8 (',' as the decimal mark) when the system has it.
class GermanLocale {
public:
    // The old locale name is copied into a std::string before the second setlocale call, because
    // the pointer setlocale returns may be overwritten by the next call and the destructor needs
    // the name.
    GermanLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        // A null answer falls back to "C", so the destructor always has a valid name to restore.
        m_old = old != nullptr ? old : "C";
        // When de_DE.UTF-8 is missing, setlocale returns null and leaves the locale unchanged, so
        // m_ok stays false.
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Restoring every category keeps later tests from running with ',' as the decimal mark.
    ~GermanLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool Active() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

// The speed and direction are cast to uint16_t, so 40000 hundredths still fits. valid defaults to
// 1, so callers pass 0 only to build an invalid fix.
_tagGpsInfo Fix(double lon, double lat, int speed, int unit, int dir = 0, int valid = 1)
{
    _tagGpsInfo g{};
    g.bValid = valid;
    g.nSpeedUnit = unit;
    g.wDirection = static_cast<uint16_t>(dir);
    g.wSpeed = static_cast<uint16_t>(speed);
    g.dLongitude = lon;
    g.dLatitude = lat;
    return g;
}

}  // namespace

TEST(GpsTexts, DirectionSectors)
{
    // The cases pin the sector edges. 22 is still sector 0 and 23 is sector 1, and 338 wraps back
    // to 0, so sector 0 spans 338 through 22 degrees with 45 degrees per sector.
    const std::pair<int, int> cases[] = {{0, 0}, {22, 0}, {23, 1}, {90, 2}, {337, 7}, {338, 0}, {359, 0}};
    for (auto [deg, sector] : cases)
        EXPECT_EQ(DirectionSector(deg), sector) << deg;
}

TEST(GpsTexts, SpeedsPerUnitUnderAGermanLocale)
{
    Env env;
    GermanLocale de;
    // A missing locale fails the test instead of skipping it, so a machine without it cannot pass
    // silently.
    ASSERT_TRUE(de.Active()) << "de_DE.UTF-8 is not installed";
    // speed is in hundredths of speedUnit, and the ini's SPEEDUNIT picks the shown unit. For
    // example, 3600 in unit 1 is 36.00 km/h, which is 22.4 in mph (36 / 1.609) and 19.4 in knots
    // (36 / 1.852). The expected texts keep '.' under the German locale.
    struct Case {
        const wchar_t* unit;
        int speed, speedUnit;
        const wchar_t* text;
    } cases[] = {
        {L"2", 3600, 1, L"22.4 mp/h"}, {L"3", 3600, 1, L"19.4 kn"},   {L"1", 3600, 1, L"36.0 km/h"},
        {L"1", 1000, 2, L"16.1 km/h"}, {L"2", 1000, 2, L"10.0 mp/h"}, {L"1", 0, 1, L"0.0 km/h"},
    };
    for (const Case& c : cases) {
        // The ini value is rewritten before each call, and the expected texts change with it, so
        // FormatSpeed follows the current setting.
        env.SetIni(L"VIDEO", L"SPEEDUNIT", c.unit);
        EXPECT_STREQ(FormatSpeed(c.speed, c.speedUnit), c.text) << c.speed << " unit " << c.unit;
    }
    // 10.00 mph is 16.09 km/h; 400 mph does not wrap.
    EXPECT_EQ(FixSpeedKmh(Fix(0, 0, 1000, 2)), 1609);
    EXPECT_EQ(FixSpeedKmh(Fix(0, 0, 40000, 2)), 64360);
    // 10.00 knots times 1.852 gives 1852 hundredths of km/h.
    EXPECT_EQ(FixSpeedKmh(Fix(0, 0, 1000, 3)), 1852);
}

TEST(GpsTexts, PositionsPerMapType)
{
    Env env;
    GermanLocale de;
    // Both outputs start as "keep" so the invalid fix can be shown to leave them untouched.
    CString lon = L"keep", lat = L"keep";
    CSetting* s = CSetting::GetInstance();
    EXPECT_FALSE(FormatGpsPosition(Fix(116.3974, 39.9093, 0, 1, 0, 0), lon, lat));
    EXPECT_STREQ(lon, L"keep");

    // Map type 1 writes the coordinates as given, with their sign and seven decimals.
    s->m_nMapType = 1;
    ASSERT_TRUE(FormatGpsPosition(Fix(116.3974, -39.9093, 0, 1), lon, lat));
    EXPECT_STREQ(lon, L"116.3974000");
    EXPECT_STREQ(lat, L"-39.9093000");

    double x = 0, y = 0;
    s->m_nMapType = 0;
    s->m_nFixGps = 0;
    ASSERT_TRUE(FormatGpsPosition(Fix(116.3974, 39.9093, 0, 1), lon, lat));
    EXPECT_STREQ(lon, L"116.3974000");
    // With the correction on, the expected value comes from MAP_FixGps itself rather than a fixed
    // number.
    s->m_nFixGps = 1;
    ASSERT_EQ(MAP_FixGps(116.3974, 39.9093, &x, &y), 0);
    ASSERT_TRUE(FormatGpsPosition(Fix(116.3974, 39.9093, 0, 1), lon, lat));
    char buf[64];
    {
        // The expected text is printed under the C locale, because %.7f under de_DE would give ','
        // while FormatGpsPosition gives '.'. The German locale is restored afterwards so that the
        // next call still runs under it.
        const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
        std::setlocale(LC_NUMERIC, "C");
        std::snprintf(buf, sizeof buf, "%.7f", x);
        std::setlocale(LC_NUMERIC, keep.c_str());
    }
    CString want = Utf8ToCString(buf);
    EXPECT_STREQ(lon, want);
    // Without this check, a correction that changed nothing would still match.
    EXPECT_STRNE(lon, L"116.3974000");

    s->m_nMapType = 3;
    ASSERT_EQ(MAP_ConvertGps(0, 116.3974, 39.9093, 2, &x, &y), 0);
    ASSERT_TRUE(FormatGpsPosition(Fix(116.3974, 39.9093, 0, 1), lon, lat));
    {
        const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
        std::setlocale(LC_NUMERIC, "C");
        std::snprintf(buf, sizeof buf, "%.7f", y);
        std::setlocale(LC_NUMERIC, keep.c_str());
    }
    want = Utf8ToCString(buf);
    EXPECT_STREQ(lat, want);
    // The latitude from MAP_ConvertGps must also keep '.' under the German locale.
    EXPECT_EQ(lat.Find(L','), -1);
}

TEST(GpsTexts, StatusNames)
{
    Env env;
    const CString alarm = LangString(10160);
    // An input without a name falls back to "I/O_" plus its number, and a given name replaces that
    // prefix. Both get the same language suffix.
    EXPECT_STREQ(GetIoName(1003, L""), CString(L"I/O_3") + alarm);
    EXPECT_STREQ(GetIoName(1003, L"Door"), CString(L"Door") + alarm);
    EXPECT_STREQ(GetIoName(1012, L"Door"), alarm);
    EXPECT_STREQ(GetIoName(1017, L""), LangString(10024));
    EXPECT_STREQ(GetIoName(1020, L""), LangString(10038));
    // A null name behaves like an empty one.
    EXPECT_STREQ(GetIoNameA(1001, nullptr), CString(L"I/O_1") + alarm);
    EXPECT_STREQ(GetIoNameA(1001, "\xC3\xA9t\xC3\xA9"), CString(L"\u00E9t\u00E9") + alarm);
    EXPECT_STREQ(GetIoNameA(1002, "\xC3\xC5"), CString(L"\u95E8") + alarm);  // GB18030 "door"

    CString l1, l2;
    _tagIOInfo io{};
    io.byFlag0 = 1;
    io.byFlag1 = 1;
    io.byState = 3;
    // l1 and l2 are reused across calls. Going from four items to empty on the next call shows
    // FormatStatusTexts overwrites them rather than appending.
    FormatStatusTexts(nullptr, io, l1, l2);
    EXPECT_STREQ(l1,
                 LangString(62006) + L"," + LangString(63000) + L"," + LangString(63001) + L"," + LangString(63002));
    EXPECT_TRUE(l2.IsEmpty());
    // Zeroing the record leaves byFlag0 as the only difference from the first case.
    io = _tagIOInfo{};
    io.byFlag0 = 2;
    FormatStatusTexts(nullptr, io, l1, l2);
    EXPECT_TRUE(l1.IsEmpty());
    io.byFlag0 = 0;
    FormatStatusTexts(nullptr, io, l1, l2);
    EXPECT_STREQ(l1, LangString(62007));
}

// The on-screen alarm line names each set input apart, in both languages, whether the recorder
// named the input or not.
TEST(GpsTexts, AlarmLineKeepsTheInputsApart)
{
    Env env;
    _tagIOName names{};
    // Index 2 is the third input, so of inputs 1, 3 and 4 only the middle item takes the
    // recorder's name. The others fall back to GetIoName's default.
    strncpy(names.szName[2], "Door", sizeof(names.szName[2]));
    _tagIOInfo io{};
    io.byInputs = 0x0D;  // inputs 1, 3 and 4
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const CString sep = LangString(10033);
        // An empty separator would run the names together, and the comparison below could still
        // pass.
        ASSERT_FALSE(sep.IsEmpty());
        EXPECT_STREQ(CDlgVideo::FormatAlarmLine(io, names),
                     GetIoName(1001, L"") + sep + CString(L"Door") + sep + GetIoName(1004, L""));
        _tagIOInfo one{};
        // Bit 7 is input 8. A single set input gets no separator.
        one.byInputs = 0x80;
        EXPECT_STREQ(CDlgVideo::FormatAlarmLine(one, names), GetIoName(1008, L""));
    }
}

TEST(GpsTexts, BalloonEscapesEveryInsertedText)
{
    Env env;
    GermanLocale de;
    // Map type 1 keeps the position as given, which the "114.0579000, 22.5431000" check relies on.
    CSetting::GetInstance()->m_nMapType = 1;
    SYSTEMTIME st{};
    st.wYear = 2026, st.wMonth = 12, st.wDay = 14, st.wHour = 10, st.wMinute = 0, st.wSecond = 5;
    _tagIOInfo io{};
    io.byFlag0 = 1;
    const CString balloon =
        FormatMapBalloon(Fix(114.0579, 22.5431, 3600, 1), io, st, L"<script>alert('x')</script>&", L"<b>36.0</b> km/h");
    const CString expectStart = CString(L"<span class ='b'>") + LangString(10153) + L":</span>2026-12-14 10:00:05<br/>";
    // Index 0 means the balloon starts with the time caption. The date and time are zero-padded.
    EXPECT_EQ(balloon.Find(expectStart), 0) << CStringToUtf8(balloon).GetString();
    // The single quote is escaped as &#39; as well as <, > and &.
    EXPECT_NE(balloon.Find(L"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;"), -1)
        << CStringToUtf8(balloon).GetString();
    EXPECT_NE(balloon.Find(L"&lt;b&gt;36.0&lt;/b&gt; km/h"), -1);
    EXPECT_EQ(balloon.Find(L"<script"), -1);
    EXPECT_EQ(balloon.Find(L"<b>"), -1);
    EXPECT_NE(balloon.Find(L"114.0579000, 22.5431000<br/>"), -1);
    EXPECT_NE(balloon.Find(LangString(62006)), -1);
    // The balloon ends with &nbsp;.
    EXPECT_EQ(balloon.Right(6), CString(L"&nbsp;"));
    // Each caption is a word of its own, with no blank before it (" alarm" is a suffix).
    const CString open = L"<span class ='b'>";
    int captions = 0;
    // The loop's increment counts each caption found.
    for (int i = balloon.Find(open); i >= 0; i = balloon.Find(open, i + 1), ++captions)
        EXPECT_NE(balloon.GetAt(i + open.GetLength()), L' ') << CStringToUtf8(balloon.Mid(i, 30)).GetString();
    EXPECT_EQ(captions, 6);
    EXPECT_NE(balloon.Find(open + LangString(40000) + L":</span>"), -1);
    // Only the program's own markup remains: every '<' opens one of its three tags.
    for (int i = balloon.Find(L'<'); i >= 0; i = balloon.Find(L'<', i + 1)) {
        const CString rest = balloon.Mid(i);
        // Every '<' must start one of the three tags, so no markup from the inserted texts
        // survives.
        EXPECT_TRUE(rest.Left(17) == L"<span class ='b'>" || rest.Left(7) == L"</span>" || rest.Left(5) == L"<br/>")
            << CStringToUtf8(rest.Left(20)).GetString();
    }
}
