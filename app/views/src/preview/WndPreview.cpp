// A thumbnail tile and its picture window.

#include <memory>

#include "CommonFunc.h"
#include "DlgPreview.h"
#include "Language.h"
#include "Setting.h"
#include "win/files.h"
#include "MemDCEx.h"

BEGIN_MESSAGE_MAP(CWndPreview, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_MESSAGE(WM_PREVIEWIMG_DBLCLK, &CWndPreview::OnImgDblClk)
    ON_MESSAGE(WM_PREVIEWIMG_CLICK, &CWndPreview::OnImgClick)
    ON_MESSAGE(WM_PREVIEWIMG_RCLICK, &CWndPreview::OnImgRClick)
END_MESSAGE_MAP()

CWndPreview::~CWndPreview()
{
    // Destroys the window if it still exists when the object goes.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

int CWndPreview::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr);
    // The picture is child 1001. Its click, double click and right click come back to this tile as
    // WM_PREVIEWIMG_* messages.
    if (!m_img.Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1001)) return -1;
    m_img.SetDblClkNotify(m_hWnd, WM_PREVIEWIMG_DBLCLK);
    m_img.SetClickNotify(m_hWnd, WM_PREVIEWIMG_CLICK);
    m_img.SetRClickNotify(m_hWnd, WM_PREVIEWIMG_RCLICK);
    return 0;
}

void CWndPreview::SetGroup(const _tagRecGroupEx* pGroup)
{
    // m_bGroup decides whether a selection is highlighted in OnPaint.
    m_bGroup = pGroup != nullptr;
    if (pGroup == nullptr) {
        m_strType.Empty();
        m_strStart.Empty();
        m_strLength.Empty();
        m_strAlarm.Empty();
        m_bAlarm = FALSE;
    } else {
        const _tagRecGroup& g = pGroup->group;
        m_strStart = FormatDateTime(g.stStart);
        // The duration is divided by 1000 before formatting, so 95000 gives 95. Zero or a negative
        // value gives 0.
        m_strLength = FormatTimeSpanShort(static_cast<unsigned>(g.nDuration > 0 ? g.nDuration / 1000 : 0));
        m_bAlarm = g.nAlarm != 0;
        // 10160 is the suffix of "I/O_1 alarm" (a leading blank): the tile names the type itself.
        m_strType = LangString(m_bAlarm ? 40000 : 10161);
        m_strAlarm = FormatAlarmType(g);
    }
    // Invalidates without erasing, because OnPaint covers the whole tile.
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndPreview::SetSelected(BOOL bSelected)
{
    m_bSelected = bSelected;
    if (GetSafeHwnd() == nullptr) return;
    const CRect& f = m_rcFrame;
    // Only the one-pixel frame edges and the text band change with selection, so the picture child
    // is not repainted.
    const CRect edges[4] = {CRect(f.left, f.top, f.right, f.top + 1), CRect(f.left, f.bottom - 1, f.right, f.bottom),
                            CRect(f.left, f.top, f.left + 1, f.bottom), CRect(f.right - 1, f.top, f.right, f.bottom)};
    for (const CRect& e : edges)
        InvalidateRect(&e, FALSE);
    InvalidateRect(&m_rcText, FALSE);
}

int CWndPreview::GetLineHeight()
{
    CClientDC dc(this);
    HGDIOBJ old = dc.SelectObject(KeptSysFont(m_font, kFontHeight, FW_NORMAL));
    // "Ag" is measured so the height covers both an ascender and a descender, in the same font
    // that OnPaint uses.
    const int height = dc.GetTextExtent(CString(L"Ag")).cy;
    dc.SelectObject(old);
    return height;
}

void CWndPreview::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The picture takes 70 % of a tile, but never the room its text lines need: in a small tile
    // the lines would be drawn over each other.
    const int text = std::max(cy - static_cast<int>(0.7 * cy), kTextLines * GetLineHeight() + 2);
    // A frame height that would go negative is held at 0.
    const int a = std::max(0, cy - text);
    m_rcFrame.SetRect(0, 0, cx, a);
    // The picture sits 4 px in from the left and 2 px from the other frame edges.
    m_rcPic.SetRect(4, 2, cx - 2, a - 2);
    m_rcText.SetRect(0, a, cx, cy);
    if (m_img.GetSafeHwnd() != nullptr) m_img.MoveWindow(&m_rcPic);
}

// Background erasing is skipped because OnPaint fills the whole client area itself.
BOOL CWndPreview::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndPreview::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    // A tile with no image is painted plain white, with no frame and no text.
    if (!m_img.HasImage()) {
        paint.FillSolidRect(&rc, RGB(255, 255, 255));
        return;
    }
    CMemDCEx dc(&paint, &rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    // The highlight marks a recording: a tile without one (an empty list, a short last page) shows none.
    const bool highlight = m_bSelected && m_bGroup;
    // The frame is blue when highlighted and grey otherwise, with colours in COLORREF order
    // (0x00BBGGRR).
    CPen pen(PS_SOLID, 1, highlight ? 0xFF0000 : 0xAAAAAA);
    CPen* oldPen = dc.SelectObject(&pen);
    HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(HOLLOW_BRUSH));
    dc.RoundRect(m_rcFrame.left, m_rcFrame.top, m_rcFrame.right, m_rcFrame.bottom, 3, 3);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    if (highlight) dc.FillSolidRect(&m_rcText, 0xFFC8C8);

    HGDIOBJ oldFont = dc.SelectObject(KeptSysFont(m_font, kFontHeight, FW_NORMAL));
    dc.SetBkMode(TRANSPARENT);
    // An alarm recording's text is red.
    dc.SetTextColor(m_bAlarm ? 0x0000FF : 0x000000);
    const std::vector<CString> lines = ShownLines(dc);
    // The text band is split evenly, so a band 60 px high with 4 lines gives 15 px a line.
    const int step = m_rcText.Height() / static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        CRect line(m_rcText.left + kTextIndent, m_rcText.top + static_cast<int>(i) * step, m_rcText.right,
                   m_rcText.top + static_cast<int>(i + 1) * step);
        // Any line still too wide is cut with an ellipsis.
        dc.DrawText(lines[i], &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc.SelectObject(oldFont);
}

std::vector<CString> CWndPreview::ShownLines(CDC& dc) const
{
    std::vector<CString> lines = {LangString(10154) + L":" + m_strType, LangString(11102) + L":" + m_strStart,
                                  LangString(10156) + L":" + m_strLength};
    // The fourth line, for the alarm type, appears only when the setting asks for it.
    if (CSetting::GetInstance()->GetShowAlarmType()) lines.push_back(LangString(10018) + L":" + m_strAlarm);
    // In a narrow tile the start time gives up its label, then its date, before it is cut: the
    // time is what tells the tiles of a day apart.
    const int room = m_rcText.Width() - kTextIndent;
    // Only the start line is shortened. Its candidates are the start time without its label, then
    // the part after the first blank. The first one that fits is kept; if neither fits, the last
    // one stays and DrawText cuts it.
    if (dc.GetTextExtent(lines[1]).cx > room) {
        const int blank = m_strStart.Find(L' ');
        for (const CString& shorter : {m_strStart, blank >= 0 ? m_strStart.Mid(blank + 1) : m_strStart}) {
            lines[1] = shorter;
            if (dc.GetTextExtent(shorter).cx <= room) break;
        }
    }
    return lines;
}

// Gives the same lines that OnPaint draws, measured in the tile's font on a client DC.
std::vector<CString> CWndPreview::GetShownLines()
{
    CClientDC dc(this);
    HGDIOBJ old = dc.SelectObject(KeptSysFont(m_font, kFontHeight, FW_NORMAL));
    std::vector<CString> lines = ShownLines(dc);
    dc.SelectObject(old);
    return lines;
}

void CWndPreview::OnDestroy()
{
    // The picture's image is cleared before the window goes.
    m_img.ClearImage();
    CWnd::OnDestroy();
}

void CWndPreview::Tell(WPARAM code)
{
    // The parent gets the code and this tile's index as lParam. CDlgPreview::OnPreviewCell reads
    // 1000 as a click, 1001 as a double click and 1034 as a right click.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_PREVIEW_CELL, code, m_nTile);
}

void CWndPreview::OnLButtonDown(UINT nFlags, CPoint point)
{
    Tell(1000);
    CWnd::OnLButtonDown(nFlags, point);
}

void CWndPreview::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    Tell(1001);
    CWnd::OnLButtonDblClk(nFlags, point);
}

// A double click on the picture counts the same as one on the tile.
LRESULT CWndPreview::OnImgDblClk(WPARAM, LPARAM)
{
    Tell(1001);
    return 0;
}

LRESULT CWndPreview::OnImgClick(WPARAM, LPARAM)
{
    Tell(1000);
    return 0;
}

LRESULT CWndPreview::OnImgRClick(WPARAM, LPARAM)
{
    Tell(1034);
    return 0;
}
