#pragma once
// The batch conversion list: clips (a recording with a start and an end offset) converted one after
// another through a conversion dialog of its own. Each clip is also a mark on the control bar's
// position slider; marks and rows stay equal when rows are deleted.

#include <string>
#include <vector>

#include <win/afxwin.h>

#include "DialogBase.h"
#include "DlgMsgTip.h"
#include "RecRecords.h"

class CDlgConvert;
class IClipMarks;

struct _tagConvertTask {
    _tagRecGroup group;
    int32_t nStart;  // seconds from the group start
    int32_t nEnd;
    int32_t nState;  // see CDlgConvertBatch::TaskState
};

class CDlgConvertBatch : public CDlgPopupBase {
public:
    enum {
        IDD = 184,
        IDR_MENU = 130,
        IDC_BTN_START = 1011,
        IDC_BTN_WINDOW = 1192,
        IDC_LIST_TASKS = 1209,
        IDC_GROUP = 1210,
        IDC_LABEL_FOLDER = 1016,
        IDC_EDIT_FOLDER = 1001,
        ID_CHECK_ALL = 32809,
        ID_CHECK_INVERT = 32810,
        ID_DELETE_CHECKED = 32811,
        ID_DELETE_UNCHECKED = 32814,
        ID_DELETE_SELECTED = 32816,
        kTimerQueue = 1,
        kQueueMs = 2000,
    };
    enum TaskState { kIdle = 0, kQueued, kConverting, kDone, kStopped, kFailed };

    explicit CDlgConvertBatch(CWnd* pParent = nullptr);
    ~CDlgConvertBatch() override;

    void AddTask(const _tagRecGroup* pGroup, int nStart, int nEnd);
    // Every task and its mark go; the own conversion window holds no recording.
    void ClearTasks();
    int GetTaskCount() const { return static_cast<int>(m_vecTasks.size()); }
    const std::vector<_tagConvertTask>& GetTasks() const { return m_vecTasks; }
    BOOL IsRunning() const { return m_bRunning; }
    void SetCtrlBar(IClipMarks* pBar) { m_pCtrlBar = pBar; }
    // The plug-in that serves the clips' recordings, handed to the own conversion dialog.
    void SetPluginName(const char* name);
    CDlgConvert* GetConvertDlg() const { return m_pConvertDlg; }
    // The text a row shows in a column, as the list asks for it.
    CString RowText(int nRow, int nColumn) const;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    CListCtrl m_listTasks;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBtnStart();
    afx_msg void OnBtnWindow();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnClickTasks(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblclkTasks(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRclickTasks(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetdispinfoTasks(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCheckAll();
    afx_msg void OnCheckInvert();
    afx_msg void OnDeleteChecked();
    afx_msg void OnDeleteUnchecked();
    afx_msg void OnDeleteSelected();
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    // "Stop it and close the window?" while it is asked: withdrawn when the task ends.
    CMsgQuestion m_closeQuestion;
    void StartTask(int nIndex);
    void LoadTask(int nIndex);
    void RedrawRow(int nIndex);
    void RemoveRow(int nIndex);
    void EndRun();

    std::vector<_tagConvertTask> m_vecTasks;
    CDlgConvert* m_pConvertDlg = nullptr;
    int m_nCurrent = 0;
    BOOL m_bRunning = FALSE;
    IClipMarks* m_pCtrlBar = nullptr;  // the control bar's marks of the listed clips
    std::string m_strPlugin;
    std::vector<int> m_vecFailedRows;  // 1-based rows of this run whose conversion failed
};
