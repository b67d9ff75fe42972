// The status window's fields as a check-box tree in three groups. Every tick changes the settings'
// set of hidden fields, which is written to Player.ini at once, and the parent is told to rebuild
// the status window.
#pragma once

#include <vector>

#include "CxButton.h"
#include "DGTreeCtrl.h"
#include "DialogBase.h"

class CDlgStautsWndSetup : public CDlgPopupBase {
public:
    enum { IDD = 185, IDC_TREE = 1211 };
    explicit CDlgStautsWndSetup(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The field ids a row stands for: a group's leaves with a check box, or the field itself.
    static std::vector<int> AffectedIds(int id);
    HTREEITEM FindItem(int id) const;

    CCxTextButton m_btnOK;
    CDGTreeCtrl m_tree;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg LRESULT OnTreeCheck(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_images;
    bool m_bBuilding = false;
};
