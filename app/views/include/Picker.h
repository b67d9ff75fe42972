// The picker of the Video page: a strip of picture cells (CWndPicker) rendered once off-screen and
// scrolled, a plain slider that reports its position by posted messages (CWndPickerSlider, also the
// curve windows' slider, with the picture-drawn CWndSliderEx), and the window that puts a picker
// and a slider side by side and couples them (CWndPickerManager).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ImgBase.h"
#include "win/afxwin.h"

struct _tagPickerItem {
    CString strImage;  // picture file, may be empty
    CString strText;   // caption
    int nData = 0;     // the owner's value (the Video page: group index)
    int nData2 = 0;
};

class CWndPicker : public CWnd {
public:
    CWndPicker();
    ~CWndPicker() override;

    void LoadItems();
    void ClearItems();
    // Starts a list of `keep` items: the selection and the scroll position survive only when the
    // selected item lies inside the new list.
    void ResetItems(int keep);
    void AddItem(const _tagPickerItem* pItem);
    _tagPickerItem GetItem(int index) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }

    void SetNotify(HWND hTarget, UINT nActivate, UINT nSelect, UINT nScroll);
    void SetVertical(BOOL bVertical) { m_bVertical = bVertical; }
    BOOL IsVertical() const { return m_bVertical; }
    void ShowArrows(BOOL bShow);
    void SetArrowAImages(LPCTSTR lpszNormal, LPCTSTR lpszPressed);
    void SetArrowBImages(LPCTSTR lpszNormal, LPCTSTR lpszPressed);
    CRect GetItemRect() const { return m_rcItems; }
    CRect GetArrowARect() const { return m_rcArrowA; }
    CRect GetArrowBRect() const { return m_rcArrowB; }

    void SetSelection(int index);
    void ScrollToItem(int index);
    int ScrollTo(int pos);
    int ScrollBy(int delta) { return ScrollTo(m_nOffset + delta); }
    double GetVisibleRatio() const;
    // Item index under a client point (not range-checked).
    int HitTest(int x, int y) const;

    int GetSelection() const { return m_nSel; }
    int GetHover() const { return m_nHover; }
    int GetOffset() const { return m_nOffset; }
    int GetCellWidth() const { return m_nCellW; }
    int GetCellHeight() const { return m_nCellH; }
    int GetStripLength() const { return m_bVertical ? m_nStripH : m_nStripW; }
    int GetItemLength() const { return m_bVertical ? m_rcItems.Height() : m_rcItems.Width(); }
    CRect GetPictureRect() const { return m_rcPic; }
    CRect GetCaptionRect() const { return m_rcText; }
    BOOL IsLoaded() const { return m_bLoaded; }
    BOOL IsAutoScrolling() const { return m_bScrolling; }

    enum { TIMER_SCROLL = 2012 };

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int Step() const { return m_bVertical ? m_nCellH + 2 : m_nCellW + 1; }
    int CellLength() const { return m_bVertical ? m_nCellH : m_nCellW; }
    void Layout(int cx, int cy);
    void RenderStrip();
    void FreeStrip();
    void SelectAt(int x, int y);
    void PostScrollNotify();
    void StartScroll();
    void StopScroll();
    static void LoadArrow(CBitmap (&images)[2], LPCTSTR lpszNormal, LPCTSTR lpszPressed);
    void DrawArrow(CDC& dc, const CRect& rc, BOOL bPressed, const CBitmap (&images)[2]);
    CRect CellRectInStrip(int index) const;

    CRect m_rcArrowA;
    CRect m_rcArrowB;
    CRect m_rcItems;
    BOOL m_bPressedA = FALSE;
    BOOL m_bPressedB = FALSE;
    std::vector<_tagPickerItem> m_items;
    int m_nSel = 0;
    int m_nHover = 0;
    CDC* m_pStripDC = nullptr;
    CBitmap* m_pStripBmp = nullptr;
    CBitmap* m_pStripOldBmp = nullptr;
    int m_nOffset = 0;
    int m_nStripW = 0;
    int m_nStripH = 0;
    int m_nCellW = 80;
    int m_nCellH = 80;
    CRect m_rcPic;
    CRect m_rcText;
    int m_nScrollDir = 1;
    BOOL m_bScrolling = FALSE;
    HWND m_hNotify = nullptr;
    UINT m_nMsgActivate = 0;
    UINT m_nMsgSelect = 0;
    UINT m_nMsgScroll = 0;
    CBitmap m_bmpArrowA[2];  // normal, pressed: read once when set
    CBitmap m_bmpArrowB[2];
    BOOL m_bLoaded = TRUE;
    BOOL m_bVertical = FALSE;
    BOOL m_bShowArrows = TRUE;
};

class CWndPickerSlider : public CWnd {
public:
    CWndPickerSlider() = default;
    ~CWndPickerSlider() override;

    virtual void DrawTrack(HDC hDC, int left, int top, int right, int bottom, BOOL bVertical);
    virtual void DrawThumb(HDC hDC, const RECT* pThumb, BOOL bVertical);

    int SetRange(int nMin, int nMax);
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    int GetMax() const { return m_nMax; }
    int GetMin() const { return m_nMin; }
    void SetThumbRatio(double ratio);
    double GetThumbRatio() const { return m_dThumbRatio; }
    void SetVertical(BOOL bVertical);
    BOOL IsVertical() const { return m_bVertical; }
    void SetNotify(HWND hTarget, UINT nSetMsg, UINT nTrackMsg);
    void SetCursorId(int nId) { m_nCursorId = nId; }
    int GetCursorId() const { return m_nCursorId; }

    // The thumb rectangle for the current position, ratio and client size.
    CRect GetThumbRect() const;
    // The position a client point stands for.
    int PosFromPoint(CPoint point) const;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    int ThumbLength(const CRect& rc) const;
    void ShowSliderCursor();
    void Notify(UINT nMsg);

    BOOL m_bVertical = FALSE;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    BOOL m_bDragging = FALSE;
    double m_dThumbRatio = 1.0;
    HWND m_hNotify = nullptr;
    UINT m_nSetMsg = 0;
    UINT m_nTrackMsg = 0;
    int m_nCursorId = 0;
};

class CWndSliderEx : public CWndPickerSlider {
public:
    CWndSliderEx();
    ~CWndSliderEx() override;

    void DrawTrack(HDC hDC, int left, int top, int right, int bottom, BOOL bVertical) override;
    void DrawThumb(HDC hDC, const RECT* pThumb, BOOL bVertical) override;
    void SetTrackImages(LPCTSTR lpszStart, LPCTSTR lpszMiddle, LPCTSTR lpszEnd);
    void SetThumbImages(LPCTSTR lpszStart, LPCTSTR lpszMiddle, LPCTSTR lpszEnd);

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FreeImages();
    // 0..2 track start, middle, end; 3..5 thumb start, middle, end.
    CImgBase* m_pImages[6] = {};
};

class CWndPickerManager : public CWnd {
public:
    CWndPickerManager() = default;
    ~CWndPickerManager() override;

    void AddItem(const _tagPickerItem* pItem) { m_picker.AddItem(pItem); }
    void ResetItems(int count);
    void LoadItems();
    void SelectItem(int index);
    void SetVertical(BOOL bVertical);
    void SetNotify(HWND hTarget, UINT nMessage);
    void SetSliderCursor(int nId) { m_slider.SetCursorId(nId); }
    void ShowSlider(BOOL bShow);
    // Where a chosen cell is announced so the thumbnail pages can turn to its page.
    void SetSelectHandler(std::function<void(int)> handler) { m_onSelect = std::move(handler); }

    CWndPicker& GetPicker() { return m_picker; }
    CWndPickerSlider& GetSlider() { return m_slider; }
    int GetVisibleCount() const { return m_nVisibleCount; }
    BOOL IsSliderShown() const { return m_bShowSlider; }

    enum { IDC_PICKER = 602, IDC_SLIDER = 601 };

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPickerScroll(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPickerSelect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPickerActivate(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void UpdateSliderRange();
    int SliderLength() const;

    CWndPicker m_picker;
    CWndPickerSlider m_slider;
    BOOL m_bShowSlider = TRUE;
    BOOL m_bVertical = FALSE;
    HWND m_hNotify = nullptr;
    UINT m_nNotifyMsg = 0;
    int m_nVisibleCount = 0;
    std::function<void(int)> m_onSelect;
};

// A cursor of the program's own: 164 is the sliders' grip; others none.
HCURSOR LoadAppCursor(int nId);
