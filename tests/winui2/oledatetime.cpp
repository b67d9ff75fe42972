// COleDateTime: the day count, invalid dates, comparison to the second, and its exchange with a
// date-time picker.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <win/afxwin.h>

namespace {

// The day count is days since 1899-12-30 with the time of day as a fraction: 12:00 adds 0.5 and
// 06:00 adds 0.25, so 2000-02-29 12:00 is 36585.5.
TEST(OleDateTime, DaysSinceTheEpochAndBack)
{
    struct Case {
        int y, mo, d, h, mi, s;
        double dt;  // the day count the format defines
    };
    // Before the epoch the whole part counts days back while the fraction still counts time
    // forward: 1899-12-29 06:00 is one day back plus a quarter day, written -1.25.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},    {1900, 1, 1, 0, 0, 0, 2.0},     {2000, 2, 29, 12, 0, 0, 36585.5},
        {2026, 5, 1, 6, 0, 0, 46143.25}, {1899, 12, 29, 6, 0, 0, -1.25}, {9999, 12, 31, 23, 59, 59, 2958465.99998843},
    };
    for (const Case& c : cases) {
        COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(COleDateTime::valid, t.GetStatus()) << c.y;
        EXPECT_NEAR(c.dt, t.m_dt, 1e-7) << c.y;
        SYSTEMTIME st{};
        ASSERT_TRUE(t.GetAsSystemTime(st));
        EXPECT_EQ(c.y, st.wYear);
        EXPECT_EQ(c.mo, st.wMonth);
        EXPECT_EQ(c.d, st.wDay);
        EXPECT_EQ(c.h, st.wHour);
        EXPECT_EQ(c.mi, st.wMinute);
        EXPECT_EQ(c.s, st.wSecond);
        // Converting back through SYSTEMTIME gives a value equal to the original.
        EXPECT_TRUE(COleDateTime(st) == t);
    }
    SYSTEMTIME st{};
    COleDateTime(2026, 5, 1, 0, 0, 0).GetAsSystemTime(st);
    // wDayOfWeek counts from Sunday as 0.
    EXPECT_EQ(5, st.wDayOfWeek);  // a Friday
}

TEST(OleDateTime, InvalidDatesAndComparisons)
{
    // Each case is out of range: 29 February in a non-leap year, month 13, 31 April, a two-digit
    // year, and hour 24.
    for (auto [y, m, d, h] :
         {std::array<int, 4>{2026, 2, 29, 0}, {2026, 13, 1, 0}, {2026, 4, 31, 0}, {99, 1, 1, 0}, {2026, 1, 1, 24}}) {
        COleDateTime t(y, m, d, h, 0, 0);
        EXPECT_EQ(COleDateTime::invalid, t.GetStatus()) << y << "-" << m << "-" << d << " " << h;
        SYSTEMTIME st{};
        EXPECT_FALSE(t.GetAsSystemTime(st));
        // An invalid value compares false with everything, itself included.
        EXPECT_FALSE(t == t);
        EXPECT_FALSE(t < COleDateTime(2026, 1, 1, 0, 0, 0));
        EXPECT_FALSE(t > COleDateTime(2026, 1, 1, 0, 0, 0));
    }
    const COleDateTime a(2026, 5, 1, 8, 0, 0), b(2026, 5, 1, 8, 0, 1);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a == COleDateTime(2026, 5, 1, 8, 0, 0));
    // Both pairs lie where the day count is negative, and they must still order by the moment they
    // name.
    EXPECT_TRUE(COleDateTime(1899, 12, 29, 23, 0, 0) < COleDateTime(1899, 12, 30, 1, 0, 0));
    EXPECT_TRUE(COleDateTime(1899, 12, 28, 23, 0, 0) < COleDateTime(1899, 12, 29, 1, 0, 0));
}

constexpr UINT IDD_OLE_TEST = 9741;
constexpr int IDC_PICKER = 1001;

// A dialog whose data exchange attaches m_picker to the picker control and moves m_time to or from
// it.
class CPickerDlg : public CDialog {
public:
    CPickerDlg() : CDialog(IDD_OLE_TEST) {}
    CDateTimeCtrl m_picker;
    COleDateTime m_time;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_PICKER, m_picker);
        DDX_DateTimeCtrl(pDX, IDC_PICKER, m_time);
    }
};

TEST(OleDateTime, ExchangeWithAPicker)
{
    // The template is registered in code under IDD_OLE_TEST with one time-format up-down picker,
    // so Create can find it.
    DLGTEMPLATEDEF t;
    t.nID = IDD_OLE_TEST;
    t.cx = 120;
    t.cy = 40;
    t.controls = {{L"SysDateTimePick32", IDC_PICKER, L"", 8, 8, 80, 13, WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN}};
    RegisterDialogTemplate(t);
    CPickerDlg dlg;
    // Set before Create, so the exchange run as the dialog starts loads this value into the
    // picker.
    dlg.m_time = COleDateTime(2026, 5, 1, 7, 8, 9);
    ASSERT_TRUE(dlg.Create(IDD_OLE_TEST, nullptr));
    // Loaded into the picker by the dialog's start.
    SYSTEMTIME st{};
    ASSERT_EQ(GDT_VALID, dlg.m_picker.GetTime(&st));
    EXPECT_EQ(2026, st.wYear);
    EXPECT_EQ(7, st.wHour);
    EXPECT_EQ(9, st.wSecond);
    // Saved back from what the picker shows.
    st.wHour = 21;
    ASSERT_TRUE(dlg.m_picker.SetTime(&st));
    // TRUE runs the exchange in the saving direction, reading the picker into m_time.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_TRUE(dlg.m_time == COleDateTime(2026, 5, 1, 21, 8, 9));
    dlg.DestroyWindow();
}

}  // namespace
