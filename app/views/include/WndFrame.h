// A framed host window with one plain inner child (id 401): the map frame of the video page gives
// its inner window to the map library.
#pragma once

#include "win/afxwin.h"

class CWndFrame : public CWnd {
public:
    enum { IDC_INNER = 401 };
    CWndFrame() = default;
    ~CWndFrame() override;

    // The inner window's handle; nullptr while the frame has no window.
    HWND GetInnerHwnd() const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    CWnd m_wndInner;
};
