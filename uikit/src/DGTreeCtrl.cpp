// Check-box tree.

#include "DGTreeCtrl.h"

IMPLEMENT_DYNAMIC(CDGTreeCtrl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CDGTreeCtrl, CTreeCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_NOTIFY_REFLECT(NM_CLICK, &CDGTreeCtrl::OnClick)
    ON_NOTIFY_REFLECT(NM_RCLICK, &CDGTreeCtrl::OnRClick)
    ON_NOTIFY_REFLECT(TVN_KEYDOWN, &CDGTreeCtrl::OnTreeKeyDown)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CDGTreeCtrl::OnCustomDraw)
END_MESSAGE_MAP()

UINT CDGTreeCtrl::GetStateImage(HTREEITEM hItem) const
{
    // The state image index sits in bits 12 to 15 of the item state. For example, a masked state
    // of 0x2000 gives index 2. A null item gives 0.
    return hItem != nullptr ? (GetItemState(hItem, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12 : 0;
}

void CDGTreeCtrl::SetStateImage(HTREEITEM hItem, UINT nImage)
{
    // The mask limits the change to the state image bits; the item's other state bits stay as they
    // are.
    SetItemState(hItem, INDEXTOSTATEIMAGEMASK(nImage), TVIS_STATEIMAGEMASK);
}

// Sets the state, then, if the item has a state image, spreads it to the descendants when asked,
// updates the ancestors and tells the parent window. The message carries the item in wParam and
// the image in lParam. The result is SetItem's alone.
BOOL CDGTreeCtrl::SetCheckState(HTREEITEM hItem, UINT nState, UINT nStateMask, BOOL bWithChildren)
{
    if (hItem == nullptr) {
        return FALSE;
    }
    TVITEM item{};
    item.mask = TVIF_STATE;
    item.hItem = hItem;
    item.state = nState;
    item.stateMask = nStateMask;
    const BOOL result = SetItem(&item);
    const UINT image = GetStateImage(hItem);
    if (image != STATE_NONE) {
        if (bWithChildren) {
            CheckChildren(hItem, image);
        }
        CheckParents(hItem, image);
        // A message id of 0 turns the notification off.
        if (m_nCheckMsg != 0) {
            if (CWnd* parent = GetParent()) {
                parent->SendMessage(m_nCheckMsg, reinterpret_cast<WPARAM>(hItem), static_cast<LPARAM>(image));
            }
        }
    }
    return result;
}

// Visits all descendants depth first. Items without a state image keep none, but their children
// are still visited.
void CDGTreeCtrl::CheckChildren(HTREEITEM hItem, UINT nImage)
{
    for (HTREEITEM child = GetChildItem(hItem); child != nullptr; child = GetNextSiblingItem(child)) {
        if (GetStateImage(child) != STATE_NONE) {
            SetStateImage(child, nImage);
        }
        CheckChildren(child, nImage);
    }
}

// Climbs one level at a time. If any other child of the parent that has a state image differs from
// nImage, that parent and every ancestor with a state image become partial, and the climb stops.
// Otherwise the parent takes nImage and the climb goes on. For example, checking the last
// unchecked child of A checks A.
void CDGTreeCtrl::CheckParents(HTREEITEM hItem, UINT nImage)
{
    for (HTREEITEM parent = GetParentItem(hItem); parent != nullptr; hItem = parent, parent = GetParentItem(hItem)) {
        bool mixed = false;
        for (HTREEITEM s = GetChildItem(parent); s != nullptr && !mixed; s = GetNextSiblingItem(s)) {
            const UINT image = GetStateImage(s);
            // The child on the path is skipped because it already holds nImage; children without a
            // state image never count as mixed.
            mixed = s != hItem && image != STATE_NONE && image != nImage;
        }
        if (mixed) {
            for (HTREEITEM a = parent; a != nullptr; a = GetParentItem(a)) {
                if (GetStateImage(a) != STATE_NONE) {
                    SetStateImage(a, STATE_PARTIAL);
                }
            }
            return;
        }
        if (GetStateImage(parent) != STATE_NONE) {
            SetStateImage(parent, nImage);
        }
    }
}

void CDGTreeCtrl::Toggle(HTREEITEM hItem)
{
    // Any state other than checked, partial included, toggles to checked.
    const UINT next = GetStateImage(hItem) == STATE_CHECKED ? STATE_UNCHECKED : STATE_CHECKED;
    SetCheckState(hItem, INDEXTOSTATEIMAGEMASK(next), TVIS_STATEIMAGEMASK, TRUE);
}

void CDGTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    UINT flags = 0;
    HTREEITEM hItem = HitTest(point, &flags);
    m_uLastHitFlags = flags;
    // Only a press on the state icon of an item that has one toggles it. The hit flags are kept
    // for OnClick, which comes later for the same click.
    if (hItem != nullptr && (flags & TVHT_ONITEMSTATEICON) != 0 && GetStateImage(hItem) != STATE_NONE) {
        Toggle(hItem);
    }
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CDGTreeCtrl::OnClick(NMHDR*, LRESULT* pResult)
{
    // The press already toggled the box: the control must not handle it again.
    *pResult = (m_uLastHitFlags & TVHT_ONITEMSTATEICON) != 0 ? 1 : 0;
}

void CDGTreeCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Space is handled here alone: the base handler is never called for it.
    if (nChar == VK_SPACE) {
        HTREEITEM hItem = GetSelectedItem();
        if (hItem != nullptr && GetStateImage(hItem) != STATE_NONE) {
            Toggle(hItem);
        }
        return;
    }
    CTreeCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CDGTreeCtrl::OnTreeKeyDown(NMHDR*, LRESULT* pResult) { *pResult = 0; }

void CDGTreeCtrl::OnRClick(NMHDR*, LRESULT* pResult)
{
    // The notification carries no point, so the cursor position is read and turned into client
    // coordinates for the hit test.
    if (m_bSelectOnRightClick) {
        POINT pt{};
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        UINT flags = 0;
        HTREEITEM hItem = HitTest(CPoint(pt.x, pt.y), &flags);
        if (hItem != nullptr) {
            Select(hItem, TVGN_CARET);
        }
    }
    *pResult = 0;
}

void CDGTreeCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(pNMHDR);
    *pResult = CDRF_DODEFAULT;
    // Asks for per-item notices at prepaint, then for a post-paint notice only for selected items.
    // Those items are redrawn over the default drawing.
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *pResult = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT:
        // The selected item keeps its highlight when the tree does not have the focus.
        if ((cd->nmcd.uItemState & CDIS_SELECTED) != 0) {
            *pResult = CDRF_NOTIFYPOSTPAINT;
        }
        break;
    case CDDS_ITEMPOSTPAINT: {
        auto hItem = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
        CRect rc;
        if (hItem != nullptr && GetItemRect(hItem, &rc, TRUE)) {
            CDC* pDC = CDC::FromHandle(cd->nmcd.hdc);
            // The label rectangle (TRUE: text part only) is filled with a fixed blue, and the text
            // is drawn again in white at a 3, 2 offset.
            pDC->FillSolidRect(&rc, RGB(49, 106, 197));
            pDC->SetTextColor(RGB(255, 255, 255));
            pDC->SetBkMode(TRANSPARENT);
            const CString text = GetItemText(hItem);
            pDC->TextOut(rc.left + 3, rc.top + 2, text);
        }
        break;
    }
    default:
        break;
    }
}
