#pragma once
// A horizontal slider drawn from bitmap files (track, played track, thumb) that reports presses,
// drags, releases and mouse moves to an owner window (WM_PROGRESS_* with its control id).

#include <win/afxwin.h>

class CStaticProgress : public CStatic {
public:
    CStaticProgress();
    ~CStaticProgress() override;

    static constexpr UINT_PTR kDragTimer = 1;
    static constexpr UINT kDragPeriodMs = 50;

    void SetRange(int a, int b);
    void GetRange(int& nMin, int& nMax) const;
    int GetPos() const { return m_nPos; }
    BOOL IsPressed() const { return m_bPressed; }
    BOOL SetPos(int nPos);
    void SetTrackBitmaps(LPCTSTR lpszTrack, LPCTSTR lpszPlayed);
    void SetThumbBitmap(LPCTSTR lpszThumb);
    void SetCursorId(UINT nId) { m_nCursorId = nId; }
    void SetNotifyWnd(HWND hWnd) { m_hNotify = hWnd; }
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The thumb's rectangle in client coordinates for the current position (empty without a thumb).
    RECT GetThumbRect() const;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    void SetPosFromX(int x);
    void ApplyCursor();
    void Notify(UINT message, LPARAM lParam, bool bSend);
    static void FreeBitmap(HBITMAP& hBmp, SIZE& size);

    int m_nMin = 1;
    int m_nMax = 100;
    int m_nPos = 0;
    int m_nLastReported = 0;
    HBITMAP m_hTrack = nullptr;
    HBITMAP m_hPlayed = nullptr;
    HBITMAP m_hThumb = nullptr;
    SIZE m_szTrack{};
    SIZE m_szPlayed{};
    SIZE m_szThumb{};
    BOOL m_bPressed = FALSE;
    HWND m_hNotify = nullptr;
    UINT m_nCursorId = 0;
};
