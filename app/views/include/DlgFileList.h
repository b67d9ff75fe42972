// The File page's list view: two tabs (file list, alarm list) over two report lists on one
// rectangle, and buttons for the folder picker and the search dialog. Created hidden; shown when the
// search criteria panel asks for the list view. Nothing fills the lists; their clicks are reported.
#pragma once

#include <win/afxwin.h>

#include "CxNivraButton.h"

class CDlgFileList : public CDialog {
public:
    enum {
        IDD = 159,
        IDC_LIST_ALARM = 1127,
        IDC_LIST_FILE = 1128,
        IDC_TAB_FILE = 1129,
        IDC_TAB_ALARM = 1130,
        IDC_BTN_FOLDER = 1137,
        IDC_BTN_SEARCH = 1138,
    };
    CDlgFileList() = default;

    // Registers the template (once) and creates the page as a hidden child of the parent.
    BOOL CreatePage(CWnd* pParent);
    // 0: the file list shown, 1: the alarm list.
    void ShowList(int nIndex);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    CListCtrl m_listFile;
    CListCtrl m_listAlarm;
    CCxNivraButton m_btnTabFile;
    CCxNivraButton m_btnTabAlarm;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTabFile();
    afx_msg void OnTabAlarm();
    afx_msg void OnBtnFolder();
    afx_msg void OnBtnSearch();
    afx_msg void OnClickFile(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblclkFile(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblclkAlarm(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};
