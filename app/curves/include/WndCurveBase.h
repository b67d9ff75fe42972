// The common window of the time-axis curves: a time scale, a time slider under the chart, a line
// slider at its right, a cursor with its time label and the zoom-level box. It lays out, paints
// double-buffered and turns mouse, wheel and slider input into a cursor time and a visible window;
// subclasses store and draw their data.
#pragma once

#include <cstdint>

#include "DrawTimeScale.h"
#include "ImgBase.h"
#include "Picker.h"
#include "RecRecords.h"
#include "win/afxwin.h"

class CWndCurveBase : public CWnd {
public:
    static constexpr UINT kTimeSliderId = 2012;
    static constexpr UINT kLineSliderId = 2013;
    static constexpr UINT_PTR kZoomTimer = 1234;

    CWndCurveBase();
    ~CWndCurveBase() override;

    // A child window with double clicks, created with an empty rectangle.
    BOOL CreateCurve(CWnd* pParent, UINT nID, BOOL bVisible);

    void SetVisibleRange(double from, double to);
    void RefreshCursorLabel();
    void ShowLineSlider(BOOL bShow);
    void SetLeftMargin(int margin);
    void InvalidateData();
    void InvalidateChart();

    // For owners and tests: what the window shows now.
    CDrawTimeScale& GetScale() { return m_scale; }
    CWndSliderEx& GetTimeSlider() { return m_sliderTime; }
    CWndPickerSlider& GetLineSlider() { return m_sliderLine; }
    const CString& GetCursorLabel() const { return m_strCursor; }
    int GetCursorX() const { return m_nCursorX; }
    BOOL IsZoomShown() const { return m_bZoomShown; }
    BOOL IsTracking() const { return m_bTracking; }
    BOOL IsLineSliderShown() const { return m_bLineSlider; }
    int GetLeftMargin() const { return m_nLeftMargin; }
    CRect GetPlotRect() const { return m_rcPlot; }
    CRect GetScaleRect() const { return m_rcScale; }
    CRect GetDataRect() const { return m_rcData; }
    CRect GetZoomRect() const { return m_rcZoom; }
    CRect GetLabelRect() const { return m_rcLabel; }

protected:
    virtual void DrawData(HDC hDC, const RECT* pData, double start, double end);
    virtual void OnTimeRangeChanged(double start, double end);
    virtual CString GetTimeLabel(double t, const POINT* pt);
    virtual void DrawBackground(HDC hDC, const RECT* pClient);
    virtual void OnTimeSelected(double t);
    virtual void OnLineScroll(int pos);

    // The file start of the recording that plays, kept by SetFileInfo of the fed curves.
    struct FileStart {
        SYSTEMTIME st{};
        int32_t nSecOfDay = 0;
        int64_t llStartUs = 0;
    };
    // Keeps the start, shows its span when [SeekGraphs] asks for it, refreshes the label.
    void KeepFileInfo(const _tagRecFileInfo* pInfo, FileStart* pStart);
    // No recording: today's start, and the view of a window just made (the whole day, no cursor).
    void ForgetFileInfo(FileStart* pStart);
    // Second of the day of a frame time; FALSE for a frame before the file start.
    static BOOL FrameSecond(const FileStart& start, uint64_t timeUs, int64_t* pSecond);
    // The date of st plus whole seconds, "YYYY-MM-DD hh:mm:ss".
    static CString FormatDayTime(const SYSTEMTIME& st, int64_t seconds);
    static FileStart TodayStart();
    void Layout();

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSliderSet(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSliderTrack(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CDrawTimeScale m_scale;
    CWndSliderEx m_sliderTime;
    CWndPickerSlider m_sliderLine;
    int m_nCursorX = 0;
    BOOL m_bTracking = FALSE;
    CRect m_rcPlot;
    CRect m_rcScale;
    CRect m_rcThumb;
    CRect m_rcLabel;
    CRect m_rcData;
    CRect m_rcZoom;
    CRect m_rcSliderRow;
    BOOL m_bZoomShown = FALSE;
    CImgBase* m_pThumbImage = nullptr;
    CString m_strCursor;
    BOOL m_bTimeSlider = TRUE;
    BOOL m_bLineSlider = FALSE;
    CRect m_rcChart;
    CRect m_rcCorner;
    int m_nLeftMargin = 50;
    CFont m_fontLabel;  // cursor label and zoom box

private:
    void SetCursorX(int x);
    void MoveCursorTo(CPoint point);
    void SyncCursor();
    void UpdateTimeSlider();
    void NotifyRangeChanged();
    void ShowZoomBox();
    void HideZoomBox();
    void OnTimeSlider(LPARAM pos);
};
