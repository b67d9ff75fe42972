// The alarm-type filter popup of the search criteria: a check-box tree with one row per alarm type
// the language file names; returns the mask of the checked types (-1 = every type).
#pragma once

#include "DGTreeCtrl.h"
#include "DialogBase.h"
#include "win/afxwin.h"

class CDlgAlarmType : public CDlgPopupBase {
public:
    enum { IDD = 187, IDC_TREE = 1211 };

    explicit CDlgAlarmType(CWnd* pParent = nullptr);
    ~CDlgAlarmType() override = default;

    void SetMask(int nMask) { m_nMask = nMask; }
    int GetMask() const { return m_nMask; }

    BOOL OnInitDialog() override;
    CDGTreeCtrl& GetTree() { return m_tree; }

    // Registers dialog template 187 (once).
    static void RegisterTemplate();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg LRESULT OnTreeCheck(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM AddItem(HTREEITEM hParent, const CString& text, DWORD_PTR data, BOOL bCheckable);

    CCxButton m_btnOK;
    CDGTreeCtrl m_tree;
    CImageList m_images;
    int m_nMask = 1;
};
