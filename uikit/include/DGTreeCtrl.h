#pragma once
// Tree with three-state check boxes in its state images (0 none, 1 unticked, 2 mixed, 3 ticked):
// ticking or unticking an item does the same to every item below it that has a box, every item above
// shows ticked, unticked or mixed after its children, and the owner hears of each change through
// one message it chooses (sent, wParam the item, lParam its new state image).

#include <win/afxwin.h>
#include <win/ui/CommCtrl.h>

class CDGTreeCtrl : public CTreeCtrl {
    DECLARE_DYNAMIC(CDGTreeCtrl)
public:
    enum { STATE_NONE = 0, STATE_UNCHECKED = 1, STATE_PARTIAL = 2, STATE_CHECKED = 3 };

    CDGTreeCtrl() = default;

    // Sets the item's state; with a non-zero state image, spreads it to the descendants (when
    // bWithChildren), brings the ancestors up to date and sends m_nCheckMsg to the parent.
    BOOL SetCheckState(HTREEITEM hItem, UINT nState, UINT nStateMask, BOOL bWithChildren = TRUE);
    // The item's state image number (bits 12 to 15 of its state).
    UINT GetStateImage(HTREEITEM hItem) const;

    UINT m_nCheckMsg = 0;
    BOOL m_bSelectOnRightClick = TRUE;

protected:
    void CheckChildren(HTREEITEM hItem, UINT nImage);
    void CheckParents(HTREEITEM hItem, UINT nImage);
    void SetStateImage(HTREEITEM hItem, UINT nImage);
    // Unticked and mixed become ticked, ticked becomes unticked.
    void Toggle(HTREEITEM hItem);

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    UINT m_uLastHitFlags = 0;
};
