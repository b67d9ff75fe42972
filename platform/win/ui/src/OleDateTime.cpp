// COleDateTime and its data exchange.
#include <win/ui/OleDateTime.h>

#include <cmath>
#include <ctime>

#include <win/time.h>
#include <win/ui/CommCtrl.h>
#include <win/ui/Dialog.h>

namespace {

constexpr long long kSecondsPerDay = 86400;

// Days from 1970-01-01 back to 1899-12-30, the zero of the date type: a constant, so that no code
// runs for it while static objects are built.
constexpr long long kEpochDays = -25569;

}  // namespace

// Field values out of range leave the object invalid with m_dt 0, through SetDateTime.
COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st)
{
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// Returns 0 on success and 1 on rejection. m_dt counts days from 1899-12-30 plus the time of day
// as a fraction of a day. For 2000-01-01 12:00, DaysFromCivil gives 10957, minus -25569 is 36526,
// and 43200/86400 adds 0.5, so m_dt is 36526.5.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > winbase::DaysInMonth(nYear, nMonth) || nHour < 0 || nHour > 23 || nMin < 0 || nMin > 59 || nSec < 0 ||
        nSec > 59) {
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    const long long days =
        winbase::DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay)) - kEpochDays;
    const double frac = (nHour * 3600.0 + nMin * 60.0 + nSec) / kSecondsPerDay;
    // Before 1899-12-30 the fraction counts away from zero, as the format has it.
    m_dt = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
    m_status = valid;
    return 0;
}

// Splits the whole days from the fraction and rounds the fraction to the nearest second, giving
// the value that == and < compare. For 36526.5 that is 36526*86400 + 43200.
long long COleDateTime::Seconds() const
{
    const double whole = std::trunc(m_dt);
    const double frac = std::fabs(m_dt - whole);
    const long long days = static_cast<long long>(whole);
    const long long secs = std::llround(frac * kSecondsPerDay);
    return days * kSecondsPerDay + (m_dt < 0 ? -secs : secs);
}

bool COleDateTime::Fields(SYSTEMTIME& st) const
{
    if (m_status != valid) return false;
    const double whole = std::trunc(m_dt);
    long long days = static_cast<long long>(whole);
    long long secs = std::llround(std::fabs(m_dt - whole) * kSecondsPerDay);
    // Rounding can reach a whole day, for example a fraction of 0.9999999 becomes 86400 seconds.
    // That carries into the next day, away from zero for negative values.
    if (secs >= kSecondsPerDay) {
        secs -= kSecondsPerDay;
        days += m_dt < 0 ? -1 : 1;
    }
    int y = 0;
    unsigned m = 0, d = 0;
    winbase::CivilFromDays(days + kEpochDays, &y, &m, &d);
    st = SYSTEMTIME{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // Adding 7 keeps the value non-negative when the day count is negative, and 0 is Sunday. For
    // 2000-01-01 the count is 10957, 10957 % 7 is 2, and (2+7+4) % 7 is 6, which is Saturday.
    st.wDayOfWeek = static_cast<WORD>(((days + kEpochDays) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(secs / 3600);
    st.wMinute = static_cast<WORD>((secs / 60) % 60);
    st.wSecond = static_cast<WORD>(secs % 60);
    return true;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const { return Fields(st) ? TRUE : FALSE; }

// Each getter decodes the whole date through Fields and returns -1 when the status is not valid.
#define OLE_FIELD(name, member)                                                                                        \
    int COleDateTime::name() const                                                                                     \
    {                                                                                                                  \
        SYSTEMTIME st{};                                                                                               \
        return Fields(st) ? st.member : -1;                                                                            \
    }
OLE_FIELD(GetYear, wYear)
OLE_FIELD(GetMonth, wMonth)
OLE_FIELD(GetDay, wDay)
OLE_FIELD(GetHour, wHour)
OLE_FIELD(GetMinute, wMinute)
OLE_FIELD(GetSecond, wSecond)
#undef OLE_FIELD

COleDateTime COleDateTime::GetCurrentTime()
{
    // Built from local wall-clock fields, not UTC, with the sub-second part dropped.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

// An invalid operand makes both == and < false, so two invalid values do not compare equal.
bool COleDateTime::operator==(const COleDateTime& o) const
{
    return m_status == valid && o.m_status == valid && Seconds() == o.Seconds();
}

bool COleDateTime::operator<(const COleDateTime& o) const
{
    return m_status == valid && o.m_status == valid && Seconds() < o.Seconds();
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value)
{
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (hCtrl == nullptr) return;
    // The picker's own object when the dialog bound one, else a short-lived one on the same window.
    CDateTimeCtrl temp;
    auto* pCtrl = dynamic_cast<CDateTimeCtrl*>(CWnd::FromHandlePermanent(hCtrl));
    if (pCtrl == nullptr) {
        temp.m_hWnd = hCtrl;
        pCtrl = &temp;
    }
    // Saving: a picker with no valid time marks value invalid with m_dt 0. Loading: an invalid
    // value is not pushed, so the control keeps what it shows.
    if (pDX->m_bSaveAndValidate) {
        SYSTEMTIME st{};
        if (pCtrl->GetTime(&st) == GDT_VALID) {
            value = COleDateTime(st);
        } else {
            value.m_dt = 0.0;
            value.SetStatus(COleDateTime::invalid);
        }
    } else {
        SYSTEMTIME st{};
        if (value.GetAsSystemTime(st)) pCtrl->SetTime(&st);
    }
    // Detaches the borrowed handle before temp goes out of scope.
    temp.m_hWnd = nullptr;
}
