/*
 * Declares a window that shows one picture with optional centred text. Each of its three mouse
 * events has its own target window and message, set separately and empty (null window, message 0)
 * until a Set...Notify call fills it.
 */
#pragma once

#include "win/afxwin.h"

// A picture file stretched over the window with an optional centred text; reports clicks.
class CWndImg : public CWnd {
public:
    CWndImg();
    ~CWndImg() override;

    BOOL SetImage(LPCTSTR lpszPath);
    BOOL HasImage() const { return !m_strImage.IsEmpty(); }
    void ClearImage();
    const CString& GetImage() const { return m_strImage; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    void SetDblClkNotify(HWND hWnd, UINT nMsg) { m_dblClk = {hWnd, nMsg}; }
    void SetClickNotify(HWND hWnd, UINT nMsg) { m_click = {hWnd, nMsg}; }
    void SetRClickNotify(HWND hWnd, UINT nMsg) { m_rClick = {hWnd, nMsg}; }

    CString m_strText;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    // The target window and message for one mouse event; both are empty by default.
    struct Notify {
        HWND hWnd = nullptr;
        UINT nMsg = 0;
    };
    void Post(const Notify& n);

    // The path set last. HasImage and GetImage read it, and an empty path means no picture.
    CString m_strImage;
    CBitmap m_picture;  // m_strImage, read once when set
    CFont m_font;
    int m_nIndex = 0;
    Notify m_dblClk, m_click, m_rClick;
};
