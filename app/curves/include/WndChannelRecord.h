// The bar of the File page that shows, for the day of the search result, when each camera channel
// recorded: a summary row of all recordings and one row per channel, green for normal and red for
// alarm recordings. A double click asks the video grid to play from that time.
//
// Threads: the list loader fills the rows from a copy of the list that the UI thread handed over
// (SetGroupList); it never touches the window. The row count and the day go back to the UI thread
// in a posted message tagged with the list's generation, so results of a replaced list are dropped.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "DrawCurve.h"
#include "ListLoader.h"
#include "MainViews.h"
#include "RecGroupEx.h"
#include "WndCurveBase.h"

class CWndChannelRecord : public CWndCurveBase, public IChannelStripView {
public:
    static constexpr int kMaxRows = 16;
    static constexpr int kShownRows = 4;      // channel rows shown when the strip is high enough
    static constexpr int kMinRowHeight = 17;  // a row with its label in 14-pixel bold
    static constexpr COLORREF kNormalColour = 0x42C97B;
    static constexpr COLORREF kAlarmColour = 0x0A14FB;
    static constexpr UINT kMsgRowsReady = WM_APP + 0x122;

    CWndChannelRecord();
    ~CWndChannelRecord() override;

    static CWndChannelRecord* GetInstance();

    // UI thread: keeps a copy of the list for the loader, under a new generation, and clears the rows.
    void SetGroupList(const std::vector<_tagRecGroupEx>& groups, unsigned generation);
    // The main window's form: each list handed over is a new generation of the strip's own.
    void SetGroupList(std::vector<_tagRecGroupEx>* pGroups) override;
    void ClearCells() override;
    // UI thread: a new generation of the list, loaded here (a walk over the groups, no file read).
    void ReloadGroups(std::vector<_tagRecGroupEx>* pGroups) override;
    // Any thread: fills the rows from the copy of that generation and posts the row count and day.
    // FALSE when the list was replaced (or already loaded) meanwhile.
    BOOL LoadGroups(unsigned generation);
    // The job the list loader runs after the thumbnails: it loads the strip's newest list. The strip
    // must outlive the loader's runs (the main window stops its loader before its views go).
    std::shared_ptr<IListLoadJob> MakeRowsJob();
    unsigned GetGeneration();
    void SetRowCount(int n);
    void ScrollToRow(int first);
    // Where a double click posts WM_VIDEO_SEEK (the video grid).
    void SetSeekTarget(HWND hTarget) { m_hSeekTarget = hTarget; }

    int GetRowCount() const { return m_nRowCount; }
    int GetFirstRow() const { return m_nFirstRow; }
    int GetVisibleRows() const { return m_nVisibleRows; }
    int GetLabelHeight() const { return m_summary.GetLabelHeight(); }
    SYSTEMTIME GetDay() const { return m_day; }
    CDrawColorCell& GetRow(int i) { return m_rows[i]; }
    CDrawColorCell& GetSummary() { return m_summary; }

protected:
    void DrawBackground(HDC hDC, const RECT* pClient) override;
    void DrawData(HDC hDC, const RECT* pData, double start, double end) override;
    void OnTimeRangeChanged(double start, double end) override;
    void OnTimeSelected(double t) override;
    void OnLineScroll(int pos) override;
    CString GetTimeLabel(double t, const POINT* pt) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnRowsReady(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void FitRows();            // as many rows shown as the height holds with their labels apart
    void UpdateLineSlider();
    void ClearRowsLocked();  // m_lockList held

    struct Loaded {
        unsigned generation = 0;
        SYSTEMTIME day{};
        int rowCount = 0;
    };

    std::mutex m_lockList;  // the list copy, its generation, the loaded result and the window handle
    std::shared_ptr<const std::vector<_tagRecGroupEx>> m_pGroups;
    unsigned m_nGeneration = 0;
    unsigned m_nLoadedGeneration = 0;
    unsigned m_nOwnGeneration = 0x80000000u;  // generations of lists handed over without one
    Loaded m_loaded;
    HWND m_hSelf = nullptr;

    SYSTEMTIME m_day{};
    CDrawColorCell m_rows[kMaxRows];
    CDrawColorCell m_summary;
    int m_nRowCount = 8;
    int m_nFirstRow = 0;
    int m_nVisibleRows = kShownRows;
    HWND m_hSeekTarget = nullptr;

    static CWndChannelRecord* s_pInstance;
};
