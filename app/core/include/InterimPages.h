// The main window's interim pages until the views of the pages exist: a title strip, a results page
// on the File page (the days found and the shown list as rows) and a Video page that shows the
// empty-pane background; plus neutral search criteria and a playlist holder in place of the grid.
#pragma once

#include <vector>

#include "MainViews.h"
#include "win/afxwin.h"

class CImgBase;

class CInterimTopBar : public CWnd {
public:
    BOOL Make(CWnd* pParent);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// The days found (a click picks one: the calendar's selection, WM_DATE_PICKED to the main window)
// and the shown list as rows: start, duration, channels, alarm types.
class CInterimResultsPage : public CWnd, public ICalendarView, public IFileListView {
public:
    static constexpr int kDayWidth = 170;
    static constexpr int kRowHeight = 22;
    static constexpr int kHeadHeight = 28;

    CInterimResultsPage();
    BOOL Make(CWnd* pParent);

    void SetDays(std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupEx>& groups) override;
    void SetDate(const int ymd[3]) override;
    void GetDate(int ymd[3]) const override;
    void Refresh() override;

    // The list shown as rows (the playlist); the row of the group being played is marked.
    void SetRows(const std::vector<_tagRecGroupEx>* pRows, int nCurrent);
    // What the page shows, as text.
    std::vector<CString> GetDayTexts() const;
    std::vector<CString> GetRowTexts() const;
    int GetSelectedDay() const;   // index into the days, -1 when the selection is not one of them
    RECT GetDayRect(int nIndex) const;
    RECT GetRowRect(int nIndex) const;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    struct Date {
        int y, m, d;
    };
    std::vector<Date> m_dates;
    int m_ymd[3] = {0, 0, 0};
    const std::vector<_tagRecGroupEx>* m_pRows = nullptr;
    int m_nCurrent = -1;
    int m_nRowSel = -1;
};

class CInterimVideoPage : public CWnd {
public:
    BOOL Make(CWnd* pParent, CImgBase* pBackground);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    CImgBase* m_pBackground = nullptr;
};

class CInterimCriteria : public ISearchCriteriaView {
public:
    int GetHourMask() const override { return -1; }
    int GetAlarmFilter() const override { return -1; }
    BOOL IsAlarmOnly() const override { return FALSE; }
    void UpdateAlarmTypes(const std::map<int, CString>*) override {}
    BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData) override;
    void EnableQuery(BOOL) override {}
    CString GetQueryPath() const override { return m_strQueryPath; }

    int m_nDeviceChanges = 0;
    CString m_strQueryPath;
};

// Holds the playlist and the group "played"; playback itself comes with the grid.
class CInterimVideoGrid : public IVideoGridView {
public:
    void SetGroupList(const std::vector<_tagRecGroupEx>* pGroups) override;
    std::vector<_tagRecGroupEx>& GetGroupList() override { return m_vecGroups; }
    int GetCurGroup() const override { return m_nCurGroup; }
    BOOL PlayGroupAt(int nIndex) override;
    BOOL PlayFile(const wchar_t* pszPath) override;
    void StopPlay() override {}
    void SetPluginName(const char*) override {}
    BOOL IsExporting() const override { return m_bExporting; }
    HWND GetHwnd() const override { return nullptr; }

    std::vector<_tagRecGroupEx> m_vecGroups;
    int m_nCurGroup = -1;
    BOOL m_bExporting = FALSE;
};
