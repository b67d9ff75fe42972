/*
 * Draws a two-level list of status fields, with group headers and their items, and turns clicks
 * into page changes on the owner dialog. BuildItems groups kStatusFields, skipping shielded fields
 * and groups left with a single entry. Layout computes the row rectangles from the client width
 * before both painting and hit testing. Selecting a row expands its group, collapses the
 * previously selected group and calls OnItemSelected, and ReloadItems rebuilds the list while
 * keeping the selection by id.
 */
#include "WndTree.h"

#include <cwchar>

#include "CommonFunc.h"
#include "DlgCurve.h"
#include "DrawCurve.h"
#include "DrawFuncs.h"
#include "MemDCEx.h"
#include "Language.h"
#include "Setting.h"
#include "StatusFields.h"

namespace {

// Header rows use ids 1000 to 1002, and selecting one shows no page.
bool IsHeaderId(int id) { return id >= 1000 && id <= 1002; }

CImgBase* LoadThemeImage(const wchar_t* name)
{
    // A null image is tolerated, because DrawIfValid checks both null and IsValid.
    CImgBase* img = CreateImage(1);
    if (img != nullptr) {
        img->LoadFile(CSetting::GetInstance()->GetThemePath() + name);
    }
    return img;
}

void DrawIfValid(CImgBase* img, HDC hDC, const RECT& r)
{
    if (img != nullptr && img->IsValid() && r.right > r.left && r.bottom > r.top) {
        img->DrawToRect(hDC, r);
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CWndTree, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWndTree::CWndTree() = default;

CWndTree::~CWndTree()
{
    // OnDestroy already frees and nulls these, so here the delete only reaches a pointer still
    // set.
    for (CImgBase** p : {&m_imgSelLeft, &m_imgSelRight, &m_imgSelMid, &m_imgOpen, &m_imgClosed}) {
        delete *p;
        *p = nullptr;
    }
}

BOOL CWndTree::CreateTree(CWnd* pParent, UINT nID)
{
    // CS_DBLCLKS is needed for OnLButtonDblClk to be called at all.
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pParent, nID);
}

int CWndTree::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    m_imgSelLeft = LoadThemeImage(L"tree/item_bk_left.bmp");
    m_imgSelRight = LoadThemeImage(L"tree/item_bk_right.bmp");
    m_imgSelMid = LoadThemeImage(L"tree/item_bk_mid.bmp");
    m_imgOpen = LoadThemeImage(L"tree/tree_sel.png");
    m_imgClosed = LoadThemeImage(L"tree/tree_normal.png");
    BuildItems();
    return 0;
}

void CWndTree::OnDestroy()
{
    for (CImgBase** p : {&m_imgSelLeft, &m_imgSelRight, &m_imgSelMid, &m_imgOpen, &m_imgClosed}) {
        delete *p;
        *p = nullptr;
    }
    CWnd::OnDestroy();
}

void CWndTree::BuildItems()
{
    m_groups.clear();
    bool first = true;
    std::vector<TreeItem> group;
    auto closeGroup = [&] {
        // A group holding only its header is dropped.
        if (group.size() > 1) m_groups.push_back(std::move(group));
        group.clear();
    };
    for (const StatusField& field : kStatusFields) {
        // A field with group 0 opens a new group, so the previous one is closed first.
        if (field.group == 0) closeGroup();
        if (CSetting::GetInstance()->IsShield(field.id)) continue;
        TreeItem item{};
        // Copies at most 127 characters of the field text.
        wcsncpy(item.text, StatusFieldText(field).GetString(), 127);
        item.id = field.id;
        // Only the first field that passes the shield check is marked expanded.
        item.expanded = first ? 1 : 0;
        first = false;
        group.push_back(item);
    }
    closeGroup();
    m_nSelGroup = 0;
    // The default selection is the first item under the first header.
    m_nSelItem = 1;
}

int CWndTree::GetSelId() const
{
    // Returns 0 when the selection is outside the groups, as it is after a failed reload.
    if (m_nSelGroup < 0 || m_nSelGroup >= static_cast<int>(m_groups.size())) return 0;
    const auto& group = m_groups[m_nSelGroup];
    if (m_nSelItem < 0 || m_nSelItem >= static_cast<int>(group.size())) return 0;
    return group[m_nSelItem].id;
}

BOOL CWndTree::FindId(int id, int* pGroup, int* pItem) const
{
    for (size_t g = 0; g < m_groups.size(); ++g) {
        for (size_t j = 0; j < m_groups[g].size(); ++j) {
            if (m_groups[g][j].id == id) {
                *pGroup = static_cast<int>(g);
                *pItem = static_cast<int>(j);
                return TRUE;
            }
        }
    }
    return FALSE;
}

void CWndTree::ReloadItems()
{
    const int oldId = GetSelId();
    BuildItems();
    // Restored by id: when a group vanishes, the old position names another curve.
    int g = 0, j = 0;
    int target = oldId;
    if (oldId == 0 || !FindId(oldId, &g, &j)) {
        // 2002 is the speed curve, which OnItemSelected maps to page 0.
        target = 2002;  // the selected curve is hidden now: back to the speed curve
    }
    if (FindId(target, &g, &j)) {
        // The first group, opened by BuildItems, is collapsed when the target lies elsewhere, and
        // the target's group is then opened.
        if (g != 0 && !m_groups.empty()) {
            m_groups[0][0].expanded = 0;
        }
        m_groups[g][0].expanded = 1;
        m_groups[g][j].expanded = 1;
        m_nSelGroup = g;
        m_nSelItem = j;
        // The owner is told only when the selection fell back, because otherwise it already shows
        // this curve.
        if (target != oldId) {
            OnItemSelected(g, j);
        }
    } else {
        // Nothing can be selected, so the owner shows page 0.
        m_nSelGroup = m_nSelItem = -1;
        if (m_pOwner != nullptr) m_pOwner->ShowPage(0);
    }
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

int CWndTree::GetRowHeight() const
{
    CRect rc;
    GetClientRect(&rc);
    // Rows are 20 px tall, or one eighth of the height when the client is 160 px or less: a height
    // of 120 gives 15.
    return rc.Height() > 160 ? 20 : rc.Height() / 8;
}

void CWndTree::Layout(int width)
{
    const int h = GetRowHeight();
    int y = 0;
    for (auto& group : m_groups) {
        for (size_t j = 0; j < group.size(); ++j) {
            // Headers are always laid out, and items only while their group's header is expanded.
            // Hidden rows get an empty rectangle, which painting and hit testing skip.
            if (j == 0 || group[0].expanded) {
                group[j].rect = RECT{0, y, width, y + h};
                y += h;
            } else {
                group[j].rect = RECT{};
            }
        }
    }
}

// The background is not erased, because OnPaint fills the whole client area through a memory DC.
BOOL CWndTree::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndTree::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx mem(&dc, &rc);
    HDC h = mem.GetSafeHdc();
    FillSolidRect(h, RECT{0, 0, rc.right, 20}, 0xFFFFFF);
    GradientFillRect(h, RECT{0, 20, rc.right, rc.bottom}, 0xFFFFFF, 0xE8E8E8);
    SetBkMode(h, TRANSPARENT);
    Layout(rc.Width());
    const int rowH = GetRowHeight();
    const HFONT bold = KeptSysFont(m_fontBold, 12, FW_BOLD);
    const HFONT normal = KeptSysFont(m_fontNormal, 12, FW_NORMAL);
    HGDIOBJ oldFont = SelectObject(h, bold);
    for (size_t g = 0; g < m_groups.size(); ++g) {
        for (size_t j = 0; j < m_groups[g].size(); ++j) {
            const TreeItem& item = m_groups[g][j];
            const RECT& r = item.rect;
            if (r.bottom <= r.top) continue;
            const bool header = j == 0;
            // Items are indented 20 px under their header.
            const int x0 = header ? r.left : r.left + 20;
            if (static_cast<int>(g) == m_nSelGroup && static_cast<int>(j) == m_nSelItem) {
                // The selection background is built from three pieces: a 5 px left cap, a 6 px
                // right cap and a stretched middle.
                DrawIfValid(m_imgSelLeft, h, RECT{x0, r.top, x0 + 5, r.bottom});
                DrawIfValid(m_imgSelRight, h, RECT{r.right - 6, r.top, r.right, r.bottom});
                DrawIfValid(m_imgSelMid, h, RECT{x0 + 5, r.top, r.right - 6, r.bottom});
            }
            int textLeft = x0;
            if (header) {
                const int cx = x0 + rowH / 2;
                const int cy = r.top + rowH / 2;
                // The expand icon is 10 px square, centred in a row-height square at the row's
                // left.
                DrawIfValid(item.expanded ? m_imgOpen : m_imgClosed, h, RECT{cx - 5, cy - 5, cx + 5, cy + 5});
                textLeft = x0 + rowH + 2;
            }
            SelectObject(h, header ? bold : normal);
            RECT box{textLeft, r.top, r.right, r.bottom};
            DrawText(h, item.text, static_cast<int>(wcslen(item.text)), &box, DT_SINGLELINE | DT_VCENTER);
        }
    }
    SelectObject(h, oldFont);
}

void CWndTree::SelectAt(CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    Layout(rc.Width());
    for (size_t g = 0; g < m_groups.size(); ++g) {
        for (size_t j = 0; j < m_groups[g].size(); ++j) {
            TreeItem& item = m_groups[g][j];
            const RECT& r = item.rect;
            if (r.bottom <= r.top || !CRect(r).PtInRect(point)) continue;
            item.expanded = 1;
            const int prevGroup = m_nSelGroup;
            const int prevItem = m_nSelItem;
            m_nSelGroup = static_cast<int>(g);
            m_nSelItem = static_cast<int>(j);
            Invalidate(FALSE);
            // Clicking the selected row again only expands it and repaints.
            const bool changed = prevGroup != m_nSelGroup || prevItem != m_nSelItem;
            if (changed) {
                OnItemSelected(m_nSelGroup, m_nSelItem);
                // The group that held the old selection is collapsed after the owner has been told
                // of the new one.
                if (prevGroup >= 0 && prevGroup < static_cast<int>(m_groups.size()) && prevGroup != m_nSelGroup) {
                    m_groups[prevGroup][0].expanded = 0;
                }
            }
            return;
        }
    }
}

void CWndTree::OnLButtonDown(UINT, CPoint point) { SelectAt(point); }
void CWndTree::OnLButtonDblClk(UINT, CPoint point) { SelectAt(point); }

void CWndTree::OnItemSelected(int g, int j)
{
    if (m_pOwner == nullptr || g < 0 || g >= static_cast<int>(m_groups.size()) || j < 0 ||
        j >= static_cast<int>(m_groups[g].size())) {
        return;
    }
    const int id = m_groups[g][j].id;
    // 2002 shows page 0, 2003 page 2 and 2005 page 1. Any other id except a header shows page 3
    // and sets the template's curve.
    switch (id) {
    case 2002:
        m_pOwner->ShowPage(0);
        break;
    case 2003:
        m_pOwner->ShowPage(2);
        break;
    case 2005:
        m_pOwner->ShowPage(1);
        break;
    default:
        if (IsHeaderId(id)) break;
        m_pOwner->ShowPage(3);
        m_pOwner->m_wndTemplate.SetCurveId(id);
        break;
    }
}
