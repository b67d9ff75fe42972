// The owner-drawn, two-level list at the left of the curve panel from which the user picks the curve:
// fixed items under three headers, filtered by the set of hidden status fields.
#pragma once

#include <vector>

#include "ImgBase.h"
#include "win/afxwin.h"

class CDlgCurve;

class CWndTree : public CWnd {
public:
    struct TreeItem {
        wchar_t text[128];
        RECT rect;  // the row where the item was last drawn; empty while its group is closed
        int id;
        int expanded;
    };

    CWndTree();
    ~CWndTree() override;

    BOOL CreateTree(CWnd* pParent, UINT nID);
    void SetOwner(CDlgCurve* pOwner) { m_pOwner = pOwner; }
    void ReloadItems();

    const std::vector<std::vector<TreeItem>>& GetGroups() const { return m_groups; }
    int GetSelGroup() const { return m_nSelGroup; }
    int GetSelItem() const { return m_nSelItem; }
    // The id of the selected item, 0 when none.
    int GetSelId() const;
    int GetRowHeight() const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void BuildItems();
    void SelectAt(CPoint point);
    void OnItemSelected(int g, int j);
    void Layout(int width);
    BOOL FindId(int id, int* pGroup, int* pItem) const;

    std::vector<std::vector<TreeItem>> m_groups;
    int m_nSelGroup = -1;
    int m_nSelItem = -1;
    CDlgCurve* m_pOwner = nullptr;
    CImgBase* m_imgSelLeft = nullptr;
    CImgBase* m_imgSelRight = nullptr;
    CImgBase* m_imgSelMid = nullptr;
    CImgBase* m_imgOpen = nullptr;
    CImgBase* m_imgClosed = nullptr;
    CFont m_fontBold;    // group headers
    CFont m_fontNormal;  // items
};
