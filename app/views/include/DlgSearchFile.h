// The search dialog: a disk (a mount root), one of its day folders, a start and an end time and the
// I/O and sensor lines to search for. OK checks the disk and the times and keeps the chosen folder
// path, times and line states; the main window then searches that day folder.
#pragma once

#include <vector>

#include <win/afxwin.h>

#include "MainViews.h"

class IKorvaneMainWindow;

class CDlgSearchFile : public CDialog {
public:
    enum {
        IDD = 137,
        IDC_COMBO_DISK = 1056,
        IDC_TIME_START = 1057,
        IDC_TIME_END = 1058,
        IDC_LABEL_DISK = 1059,
        IDC_LABEL_START = 1060,
        IDC_LABEL_FOLDER = 1061,
        IDC_LABEL_END = 1062,
        IDC_COMBO_FOLDER = 1091,
        IDC_LIST_LINES = 1093,
        IDC_LABEL_LINES = 1095,
    };
    static constexpr int kMaxLines = 12;

    explicit CDlgSearchFile(CWnd* pParent = nullptr);

    void SetTypes(const CString names[], const int states[], int count);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Disks added to the combo (no CD-ROM drives).
    int LoadDisks();
    void LoadFolders();
    void BuildFolderPath();
    CString GetDiskText();
    // TRUE for a day folder's name: YYYY-MM-DD with a real date.
    static BOOL IsDayFolderName(const CString& name);

    CComboBox m_cmbFolder;
    CListCtrl m_listLines;
    CDateTimeCtrl m_timeStartCtrl;
    CDateTimeCtrl m_timeEndCtrl;
    CComboBox m_cmbDisk;
    COleDateTime m_timeEnd;
    COleDateTime m_timeStart;
    CString m_strDisk;
    CString m_strFolder;
    CString m_strLineName[kMaxLines];
    std::vector<CString> m_vecFolder;
    BOOL m_bAll = FALSE;
    CString m_strPath;
    int m_nLines = 11;
    int m_nLineState[kMaxLines] = {};
    IKorvaneMainWindow* m_pOwner = nullptr;  // the main window the dialog runs over, for the line names

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelchangeDisk();
    afx_msg void OnSelchangeFolder();
    afx_msg void OnItemchangedLines(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void InitLineList();
    void ApplyCheckStates();
    void ReadCheckStates();
    void UpdateIONames();
    bool m_bFilling = false;
};

// The main window's search command runs the dialog through this: presets it with the times, line
// names and states, and answers OK with the chosen day folder, times and states.
class CSearchDialogRunner : public ISearchDialog {
public:
    BOOL Run(CWnd* pParent, SYSTEMTIME& start, SYSTEMTIME& end, CString& path, int* pStates, int nCount) override;
    // Test seam: called with the dialog once it is made, before it runs.
    std::function<void(CDlgSearchFile&)> m_fnPrepare;
};
CSearchDialogRunner* GetSearchDialogRunner();
