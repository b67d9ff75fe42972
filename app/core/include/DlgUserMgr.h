// The user list with its Add, Delete and Modify buttons. Read-only when the store cannot be read.
#pragma once

#include "CxButton.h"
#include "DialogBase.h"

class CDlgUserMgr : public CDlgPopupBase {
public:
    enum {
        IDD = 181,
        IDC_LIST_USERS = 1239,
        IDC_BTN_MODIFY = 1240,
        IDC_BTN_DELETE = 1257,
    };

    explicit CDlgUserMgr(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    // Add (button 1, also Enter).
    void OnOK() override;

    CListCtrl m_list;
    CCxTextButton m_btnAdd;
    CCxTextButton m_btnDelete;
    CCxTextButton m_btnModify;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBtnModify();
    afx_msg void OnBtnDelete();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    // The selected user's name; empty (after message 20108) when none is selected.
    CString SelectedUser();
};
