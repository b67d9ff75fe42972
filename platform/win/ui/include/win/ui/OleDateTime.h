#pragma once
// COleDateTime: a date and time as days since 1899-12-30 (the fraction is the time of day), valid or
// invalid, compared to the second; and its data exchange with a date-time picker.

#include <win/cstring.h>
#include <win/types.h>

class CDataExchange;

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    explicit COleDateTime(const SYSTEMTIME& st);

    // Invalid (status invalid, value 0) for a date or time out of range: years 100..9999.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    BOOL GetAsSystemTime(SYSTEMTIME& st) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    static COleDateTime GetCurrentTime();

    // Equal to the second; an invalid value is unequal to everything and neither earlier nor later.
    bool operator==(const COleDateTime& o) const;
    bool operator!=(const COleDateTime& o) const { return !(*this == o); }
    bool operator<(const COleDateTime& o) const;
    bool operator>(const COleDateTime& o) const { return o < *this; }
    bool operator<=(const COleDateTime& o) const { return *this < o || *this == o; }
    bool operator>=(const COleDateTime& o) const { return o < *this || *this == o; }

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;

private:
    // Whole seconds since 1899-12-30 00:00:00.
    long long Seconds() const;
    bool Fields(SYSTEMTIME& st) const;
};

// Exchanges the picker's value: on save the picker's date and time (invalid when it has none), on
// load the value (an invalid one leaves the picker as it is).
void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value);
