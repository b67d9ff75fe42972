// The plain slider of the curve windows (time slider below the chart, line slider at its right):
// a range from 0, a position, a thumb whose length is a share of the track, and posted notifications
// (the set message on a press and on the wheel, the track message while dragging; wParam = control
// id, lParam = position).
#pragma once

#include "win/afxwin.h"

class CCurveSlider : public CWnd {
public:
    CCurveSlider() = default;
    ~CCurveSlider() override = default;

    BOOL CreateSlider(CWnd* pParent, UINT nID, BOOL bVisible);
    // Only when min < max; the lower end is always 0. Returns max.
    int SetRange(int min, int max);
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int GetMax() const { return m_nMax; }
    void SetThumbRatio(double ratio);
    double GetThumbRatio() const { return m_dThumbRatio; }
    void SetVertical(BOOL bVertical);
    void SetNotify(HWND hTarget, UINT nSetMsg, UINT nTrackMsg);
    // The thumb rectangle in client coordinates as the last paint placed it.
    RECT GetThumbRect() const { return m_rcThumb; }

protected:
    virtual void DrawTrack(HDC hDC, int left, int top, int right, int bottom, BOOL bVertical);
    virtual void DrawThumb(HDC hDC, const RECT* pRect, BOOL bVertical);

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    int ThumbLength(const RECT& rc) const;
    RECT ThumbRect(const RECT& rc) const;
    int PosFromPoint(CPoint point) const;
    void Notify(UINT nMsg);

    BOOL m_bVertical = FALSE;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    BOOL m_bDragging = FALSE;
    double m_dThumbRatio = 1.0;
    HWND m_hTarget = nullptr;
    UINT m_nSetMsg = 0;
    UINT m_nTrackMsg = 0;
    RECT m_rcThumb{};
};
