// The fourth page of the curve panel: the event chart of the playing recording's day, or the frame
// of one of eight value curves. The recordings carry no data for the value curves, so their page
// shows the empty grid and a note saying so.
#pragma once

#include <vector>

#include "DrawCurve.h"
#include "ImgBase.h"
#include "SearchTypes.h"
#include "WndCurveBase.h"

class CWndCurveTemplate : public CWndCurveBase {
public:
    static constexpr int kEventChart = 2001;
    static constexpr int kCurveCount = 8;
    static constexpr int kCurveIds[kCurveCount] = {2004, 3001, 3002, 4001, 4002, 4003, 4004, 4005};
    // Text of the note on a value curve.
    static constexpr int kNoDataText = 12050;

    CWndCurveTemplate();
    ~CWndCurveTemplate() override;

    void SetEvents(const std::vector<_tagRecEvent>& events);
    void SetCurveId(int id);
    int GetCurveId() const { return m_nCurveId; }
    void SetFileInfo(const _tagRecFileInfo* pInfo);
    // No recording: no day whose events are marked, as at start.
    void ClearRecording();
    // -1 for an id that is not a value curve.
    static int CurveIndex(int id);
    CDrawCurve& GetValueCurve(int index) { return m_curves[index]; }
    // Where the event chart put its markers at the last paint (left, bottom of each picture).
    const std::vector<POINT>& GetMarkerSpots() const { return m_markers; }

protected:
    void DrawData(HDC hDC, const RECT* pData, double start, double end) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    DECLARE_MESSAGE_MAP()

private:
    void DrawEventChart(HDC hDC, const RECT& rc, double start, double end);
    void DrawNoData(HDC hDC, const RECT& rc);

    int m_nEventYear = 0;
    int m_nEventMonth = 0;
    int m_nEventDay = 0;
    SYSTEMTIME m_fileStart{};
    int m_nFileStartSec = 0;
    int m_nCurveId = kEventChart;
    std::vector<_tagRecEvent> m_events;
    CDrawCurve m_curves[kCurveCount];
    CImgBase* m_pEventImage = nullptr;
    std::vector<POINT> m_markers;
    CFont m_fontNote;  // the "no data" note
    CFont m_fontAxis;  // the event chart's row numbers
};
