// Video panes: frame, view layout, selection, panning and the pane menu.

#include "WndVideo.h"

#include <algorithm>

#include "CommonFunc.h"
#include "DlgVideo.h"
#include "ImgBase.h"
#include "Language.h"
#include "Setting.h"
#include "VideoMainLink.h"
#include "WindowMessages.h"
#include "MemDCEx.h"

// The view forwards its mouse input to its pane; the pane has its own handlers for clicks on its
// border.
BEGIN_MESSAGE_MAP(CWndView, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWndVideo, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kPaneBack = RGB(242, 245, 249);
constexpr COLORREF kPaneInner = RGB(244, 244, 244);
constexpr COLORREF kFrameSelected = RGB(255, 0, 50);
constexpr COLORREF kFrameNormal = RGB(194, 194, 194);

// Pane-menu command ids.
constexpr UINT ID_FRAME_NEXT = 32825;
constexpr UINT ID_KEYFRAME_NEXT = 32826;
constexpr UINT ID_KEYFRAME_PRIOR = 32828;
constexpr UINT ID_FRAMEMODE_NORMAL = 32833;
constexpr UINT ID_FRAMEMODE_FORWARD = 32831;
constexpr UINT ID_FRAMEMODE_BACKWARD = 32832;
constexpr UINT ID_WND1 = 32771;
constexpr UINT ID_WND4 = 32772;
constexpr UINT ID_WND9 = 32773;
constexpr UINT ID_SETTINGS = 32774;
constexpr UINT ID_FILM_FILL = 32778;
constexpr UINT ID_FILM_OWN = 32779;
constexpr UINT ID_FILM_169 = 32784;
constexpr UINT ID_FILM_43 = 32785;
constexpr UINT ID_MIRROR = 32780;
constexpr UINT ID_MIRROR_ALL = 32781;
constexpr UINT ID_FULLSCREEN = 32783;
constexpr UINT ID_SHOW_BAR = 32822;
constexpr UINT ID_SHOW_MAP = 32818;
constexpr UINT ID_SHOW_CURVE = 32820;
constexpr UINT ID_DELETE_FIRST = 32789;
constexpr UINT ID_SAVE_FIRST = 32800;

// The file name of a narrow path: after the last backslash or, without one, the last slash; null
// when the path has neither.
const char* FileNamePart(const char* path)
{
    const char* sep = std::strrchr(path, '\\');
    if (sep == nullptr) sep = std::strrchr(path, '/');
    return sep != nullptr ? sep + 1 : nullptr;
}

}  // namespace

// ---- view ----

void CWndView::OnPaint()
{
    // Black first, so the view stays black when the main dialog offers no valid background
    // picture.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(0, 0, 0));
    if (CImgBase* pBk = videolink::VideoBkImage(); pBk != nullptr && pBk->IsValid()) pBk->DrawToRect(dc.m_hDC, rc);
}

BOOL CWndView::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The rounded region is rebuilt on each resize because it is cut to the current size.
    SetWindowRoundRgn(m_hWnd, 5, 5);
}

// Each mouse message becomes the pane's own action, so the view and the pane border act alike;
// capture changes are left to the pane, which holds the capture while panning.
void CWndView::OnLButtonDown(UINT, CPoint) { m_pPane->OnPaneClick(); }
void CWndView::OnLButtonUp(UINT, CPoint) { m_pPane->OnPanEnd(); }
void CWndView::OnLButtonDblClk(UINT, CPoint) { m_pPane->OnPaneDblClick(); }
void CWndView::OnRButtonDown(UINT, CPoint) { m_pPane->OnPaneRightClick(); }
void CWndView::OnMouseMove(UINT, CPoint) { m_pPane->OnPaneMouseMove(); }
void CWndView::OnCaptureChanged(CWnd*) {}

// ---- pane ----

CWndVideo::CWndVideo() : m_wndView(this) {}

CWndVideo::~CWndVideo() = default;

// The pane starts at zero size; the parent's later sizing reaches OnSize and so LayoutView.
BOOL CWndVideo::CreatePane(CWnd* pParent, UINT nID, int nIndex)
{
    m_nIndex = nIndex;
    const CRect rc(0, 0, 0, 0);
    return Create(AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW)), L"", WS_CHILD | WS_VISIBLE, rc,
                  pParent, nID);
}

int CWndVideo::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    const CRect rc(0, 0, 0, 0);
    // The view child is created inside the pane and placed later by LayoutView.
    m_wndView.Create(AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW)), L"", WS_CHILD | WS_VISIBLE, rc,
                     this, IDC_VIDEO_VIEW);
    return 0;
}

void CWndVideo::OnDestroy()
{
    // The view is destroyed before the pane itself goes.
    if (m_wndView.GetSafeHwnd() != nullptr) m_wndView.DestroyWindow();
    CWnd::OnDestroy();
}

void CWndVideo::DrawFrame(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    // The frame sits 1 pixel inside the client, red when selected and grey otherwise.
    DrawRoundRectFrame(pDC->m_hDC, rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1, 5, 5,
                       m_bSelected ? kFrameSelected : kFrameNormal);
}

void CWndVideo::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx mem(&dc, &rc);
    // A 1-pixel outer ring in kPaneBack remains around the kPaneInner area, with the frame drawn
    // on top.
    mem.FillSolidRect(&rc, kPaneBack);
    CRect inner = rc;
    inner.DeflateRect(1, 1);
    mem.FillSolidRect(&inner, kPaneInner);
    DrawFrame(&mem);
}

BOOL CWndVideo::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndVideo::SetSelected(BOOL bSelected)
{
    m_bSelected = bSelected;
    if (GetSafeHwnd() == nullptr) return;
    CDC* pDC = GetDC();
    if (pDC != nullptr) {
        // Draws the frame at once through a client DC.
        DrawFrame(pDC);
        ReleaseDC(pDC);
    }
    // The layer's client DC outside painting draws into a scratch picture: repaint to show it.
    Invalidate(FALSE);
}

void CWndVideo::SetPictureSize(int cx, int cy)
{
    // An engine that does not know the size yet answers 0 x 0: keep the previous size.
    if (cx <= 0 || cy <= 0) return;
    m_nPicWidth = cx;
    m_nPicHeight = cy;
}

void CWndVideo::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // Layout first, then the region for the new size.
    LayoutView();
    SetWindowRoundRgn(m_hWnd, 5, 5);
}

// Starts from the client inset by 1 pixel and widens it by the engine's offsets converted to
// pixels: width 640, engine width 1280, left offset 64 moves left out by 64 * 640 / 1280 = 32.
// Right and bottom scale with the width and height after left and top moved. Mode 1 fills the
// area, 2 and 3 return it as is, any other mode fits the picture's ratio.
RECT CWndVideo::ComputeViewRect(const RECT& client, int nFilmMode, int nPicW, int nPicH, int nEngineW, int nEngineH,
                                int nOffLeft, int nOffRight, int nOffTop, int nOffBottom)
{
    RECT r{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    if (nEngineW != 0 && nEngineH != 0) {
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        r.left -= nOffLeft * width / nEngineW;
        r.right += nOffRight * (r.right - r.left) / nEngineW;
        r.top -= nOffTop * height / nEngineH;
        r.bottom += nOffBottom * (r.bottom - r.top) / nEngineH;
    }
    if (nFilmMode == 1) return r;
    const int cw = r.right - r.left;
    const int ch = r.bottom - r.top;
    // A collapsed area yields an empty rect, which LayoutView treats as nothing to place.
    if (cw <= 0 || ch <= 0) return RECT{};
    if (nFilmMode == 2 || nFilmMode == 3) return r;  // the caller keeps the ratio inside r
    if (nPicW <= 0 || nPicH <= 0) return r;
    int w = cw;
    int h = ch;
    // Ratios are compared in hundredths, truncated: an 800 x 450 area (177) against a 640 x 480
    // picture (133) is wider, so h = 450 and w = 640 * 450 / 480 = 600, centred at x = left + 100.
    if (static_cast<int>(cw * 100.0 / ch) > static_cast<int>(nPicW * 100.0 / nPicH)) {
        h = ch;
        w = std::min(static_cast<int>(static_cast<double>(nPicW) * ch / nPicH), cw);
    } else {
        w = cw;
        h = std::min(static_cast<int>(static_cast<double>(nPicH) * cw / nPicW), ch);
    }
    const int x = r.left + (cw - w) / 2;
    const int y = r.top + (ch - h) / 2;
    return RECT{x, y, x + w, y + h};
}

void CWndVideo::LayoutView()
{
    if (GetSafeHwnd() == nullptr || m_wndView.GetSafeHwnd() == nullptr) return;
    CRect client;
    GetClientRect(&client);
    int ew = 0;
    int eh = 0;
    // The engine's size is asked only while the grid is open; otherwise both stay 0 and
    // ComputeViewRect applies no offsets.
    if (m_pGrid != nullptr && m_pGrid->IsOpen()) {
        m_pGrid->GetPlayer().GetVideoSize(m_nIndex, &ew, &eh);
    }
    CSetting* s = CSetting::GetInstance();
    const int film = s->m_nFilmMode;
    const RECT r = ComputeViewRect(client, film, m_nPicWidth, m_nPicHeight, ew, eh, CSetting::GetWndOffest(0),
                                   CSetting::GetWndOffest(1), CSetting::GetWndOffest(2), CSetting::GetWndOffest(3));
    // An empty rect leaves the view where it was.
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (film == 2 || film == 3) {
        MoveWindowKeepRatio(m_wndView.m_hWnd, r.left, r.top, r.right, r.bottom, film);
    } else {
        m_wndView.MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    m_wndView.Invalidate(TRUE);
}

void CWndVideo::SetZoomLevel(int nLevel, BOOL bApply)
{
    // Levels are held to 0..8; an unchanged level returns before any engine call, and bApply false
    // only stores the level.
    const int level = std::clamp(nLevel, 0, 8);
    if (level == m_nZoom) return;
    m_nZoom = level;
    if (bApply && m_pGrid != nullptr && m_pGrid->IsOpen()) {
        m_pGrid->GetPlayer().SetZoom(m_nIndex, 500, 500, CDlgVideo::ZoomPercent(level));
    }
}

// The cursor in thousandths of the pane's window rect: window 400 wide at left 100, cursor x 300
// gives 500. A cursor outside the window gives values below 0 or above 1000; a zero-size side
// gives 0.
POINT CWndVideo::CursorPermille() const
{
    POINT pt{};
    ::GetCursorPos(&pt);
    CRect rc;
    GetWindowRect(&rc);
    POINT out{};
    if (rc.Width() > 0) out.x = (pt.x - rc.left) * 1000 / rc.Width();
    if (rc.Height() > 0) out.y = (pt.y - rc.top) * 1000 / rc.Height();
    return out;
}

void CWndVideo::OnPaneClick()
{
    // The pane is always selected; panning starts only when zoomed, so at level 0 a click just
    // selects.
    if (m_pGrid != nullptr) m_pGrid->SelectPane(m_nIndex);
    if (m_nZoom == 0) return;
    m_bPanning = TRUE;
    // The pan ends on any button-up or when something else takes the mouse (a menu, another window).
    SetCapture();
    if (m_pGrid != nullptr && m_pGrid->IsOpen()) {
        const POINT p = CursorPermille();
        m_pGrid->GetPlayer().SetOffsetStart(m_nIndex, TRUE, p.x, p.y);
    }
}

void CWndVideo::OnPaneMouseMove()
{
    if (!m_bPanning) return;
    if (m_pGrid != nullptr && m_pGrid->IsOpen()) {
        const POINT p = CursorPermille();
        m_pGrid->GetPlayer().SetOffsetEnd(m_nIndex, p.x, p.y);
    }
}

void CWndVideo::OnPanEnd()
{
    // Returns early when no pan runs, so calling it twice is harmless; the flag is cleared before
    // the capture is released, so OnCaptureChanged, reached by that release, finds no pan.
    if (!m_bPanning) return;
    m_bPanning = FALSE;
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
    if (m_pGrid != nullptr && m_pGrid->IsOpen()) m_pGrid->GetPlayer().SetOffsetStart(m_nIndex, FALSE, 0, 0);
}

void CWndVideo::OnPaneDblClick()
{
    if (m_pGrid != nullptr) m_pGrid->TogglePaneAlone(m_nIndex);
}

void CWndVideo::OnPaneRightClick()
{
    // The right click selects the pane like a left click before the menu is built.
    OnPaneClick();
    CMenu menu;
    BuildMenu(menu);
    POINT pt{};
    ::GetCursorPos(&pt);
    // The menu takes the mouse: a pan the click started ends here.
    OnPanEnd();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    menu.DestroyMenu();
}

// Frame-step, frame-mode and mirror items appear only with the grid open; the settings item only
// when the setting allows it; bar or map and curve items depend on full screen. The selected
// pane's delete and save items take ids offset by the pane index.
void CWndVideo::BuildMenu(CMenu& menu)
{
    menu.CreatePopupMenu();
    CSetting* s = CSetting::GetInstance();
    const bool open = m_pGrid != nullptr && m_pGrid->IsOpen();
    const bool full = m_pGrid != nullptr && m_pGrid->IsFullScreen();
    auto add = [&](int textId, UINT id, bool checked) {
        menu.AppendMenu(MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id, LangString(textId));
    };
    if (open) {
        const int mode = m_pGrid->GetPlayer().GetFrameMode();
        add(10800, ID_FRAME_NEXT, false);
        add(10801, ID_KEYFRAME_NEXT, false);
        add(10802, ID_KEYFRAME_PRIOR, false);
        menu.AppendMenu(MF_SEPARATOR);
        add(10803, ID_FRAMEMODE_NORMAL, mode == 0);
        add(10804, ID_FRAMEMODE_FORWARD, mode == 2);
        add(10805, ID_FRAMEMODE_BACKWARD, mode == 1);
        menu.AppendMenu(MF_SEPARATOR);
    }
    const int wndNum = s->m_nWndNum;
    add(10609, ID_WND1, wndNum == 1);
    add(10610, ID_WND4, wndNum == 2);
    add(10611, ID_WND9, wndNum == 3);
    menu.AppendMenu(MF_SEPARATOR);
    const int film = s->m_nFilmMode;
    add(10638, ID_FILM_FILL, film == 1);
    add(10639, ID_FILM_OWN, film == 0);
    add(10646, ID_FILM_169, film == 2);
    add(10647, ID_FILM_43, film == 3);
    if (open) {
        menu.AppendMenu(MF_SEPARATOR);
        add(10643, ID_MIRROR, m_pGrid->GetMirror(m_nIndex) == 1);
        add(10644, ID_MIRROR_ALL, m_pGrid->AllMirrored() != FALSE);
    }
    menu.AppendMenu(MF_SEPARATOR);
    if (s->GetIsShowMenuParamSetting() != 0) add(10601, ID_SETTINGS, false);
    add(full ? 10645 : 10620, ID_FULLSCREEN, false);
    menu.AppendMenu(MF_SEPARATOR);
    if (full) {
        add(10670, ID_SHOW_BAR, s->GetShowBar() != 0);
    } else {
        add(10668, ID_SHOW_MAP, s->GetShowMap() != 0);
        add(10669, ID_SHOW_CURVE, s->GetShowCurve() != 0);
    }
    if (!open) return;
    const int pane = m_pGrid->GetSelectedPane();
    const auto& groups = m_pGrid->GetGroupList();
    const int cur = m_pGrid->GetCurGroup();
    // Both the group index and the pane index are checked before the pane's file and channel are
    // read.
    if (cur < 0 || cur >= static_cast<int>(groups.size())) return;
    const _tagRecGroup& g = groups[cur].group;
    if (pane < 0 || pane >= g.nCount || pane >= 16) return;
    // 260 bytes go into a zeroed 261-byte buffer, so the name ends with a terminator even when it
    // fills the field.
    char path[261] = {};
    std::memcpy(path, g.szFile[pane], 260);
    const char* name = FileNamePart(path);
    // A stored path with no separator adds no file items.
    if (name == nullptr) return;
    const CString file = Utf8ToCString(name);
    CString text;
    text.Format(L"%s %s%d:%s", LangString(10039).GetString(), LangString(10004).GetString(), g.nChannel[pane] + 1,
                file.GetString());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_DELETE_FIRST + pane, text);
    text.Format(L"%s %s%d:%s", LangString(20604).GetString(), LangString(10004).GetString(), g.nChannel[pane] + 1,
                file.GetString());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_SAVE_FIRST + pane, text);
}

BOOL CWndVideo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Only menu commands (lParam 0) in 32771..32833 go to the grid with this pane's index; the ids
    // above, including delete and save ids offset by pane indexes below 16, all fall in that span.
    if (lParam == 0 && id >= 32771 && id <= 32833 && m_pGrid != nullptr) {
        m_pGrid->OnPaneCommand(m_nIndex, id);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// The pane's own mouse messages take the same actions as the view's.
void CWndVideo::OnLButtonDown(UINT, CPoint) { OnPaneClick(); }
void CWndVideo::OnLButtonDblClk(UINT, CPoint) { OnPaneDblClick(); }
void CWndVideo::OnRButtonDown(UINT, CPoint) { OnPaneRightClick(); }
void CWndVideo::OnMouseMove(UINT, CPoint) { OnPaneMouseMove(); }
void CWndVideo::OnLButtonUp(UINT, CPoint) { OnPanEnd(); }

void CWndVideo::OnCaptureChanged(CWnd* pWnd)
{
    // Another window taking the mouse ends a pan; the release in OnPanEnd also arrives here, but
    // by then the pan flag is already clear.
    if (pWnd != this) OnPanEnd();
}
