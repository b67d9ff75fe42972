#pragma once
// The GPS and sensor data export dialog: a span of one recording written as a text file of the GPS
// fixes, a text file of the G-sensor samples, a KML track (by the export library) or an Excel table
// of both (rows from the library's row callback, written by the program). Modeless; closing hides it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <GpsDataExport.h>
#include <win/afxwin.h>
#include <win/ui/OleDateTime.h>

#include "DialogBase.h"
#include "DlgMsgTip.h"
#include "ExcelTable.h"
#include "OutputNames.h"
#include "RecRecords.h"
#include "WindowMessages.h"

class CGPSExport : public CDlgPopupBase {
public:
    enum {
        IDD = 180,
        IDC_EDIT_FOLDER = 1001,
        IDC_BTN_CHANGE = 1002,
        IDC_BTN_OPEN_FOLDER = 1006,
        IDC_EDIT_TARGET = 1009,
        IDC_BTN_SHOW_TARGET = 1010,
        IDC_BTN_START = 1011,
        IDC_LABEL_FILE = 1013,
        IDC_PROGRESS = 1014,
        IDC_LABEL_FOLDER = 1016,
        IDC_LABEL_PROGRESS = 1017,
        IDC_LABEL_TARGET = 1018,
        IDC_LIST = 1023,
        IDC_LABEL_TIME = 1029,
        IDC_EDIT_SPAN = 1030,
        IDC_LABEL_RANGE = 1031,
        IDC_TIME_START = 1032,
        IDC_TIME_END = 1033,
        IDC_COMBO_FORMAT = 1034,
        IDC_CHECK_ONEFILE = 1035,
        IDC_LABEL_FORMAT = 1036,
        IDC_LABEL_ONEFILE = 1037,
        IDC_LABEL_TO = 1038,
    };
    // Format combo entries.
    enum { kFormatGpsText = 0, kFormatSensorText = 1, kFormatKml = 2, kFormatExcel = 3 };

    explicit CGPSExport(CWnd* pParent = nullptr);
    ~CGPSExport() override;

    // Takes the recording (ignored while exporting): one checked row per channel, the pickers on its
    // span. The plug-in name is the one the player opened it with, used when no main dialog gives one.
    void LoadGroup(const _tagRecGroup* pGroup, const char* pszPluginName = nullptr);
    // Holds no recording, as when made: no channel rows, so Start only asks for one. An export that
    // runs finishes first: the recording goes when its run ends.
    void UnloadGroup();
    BOOL IsExporting() const { return m_hExport != nullptr ? TRUE : FALSE; }
    // The file being (or last) written; empty after a failure.
    CString GetTargetPath() const { return m_strTarget; }
    // Rounded whole seconds of a - b, halves away from zero.
    static long long RoundSeconds(const COleDateTime& a, const COleDateTime& b);

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CDateTimeCtrl m_timeEndCtrl;
    CDateTimeCtrl m_timeStartCtrl;
    CComboBox m_cmbFormat;
    CListCtrl m_list;
    CProgressCtrl m_progress;
    COleDateTime m_timeStart;
    COleDateTime m_timeEnd;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBtnStart();
    afx_msg void OnBtnChange();
    afx_msg void OnBtnOpenFolder();
    afx_msg void OnBtnShowTarget();
    afx_msg void OnDblclkList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnConvertProgress(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // "Stop it and close the window?" while it is asked: withdrawn when the task ends.
    CMsgQuestion m_closeQuestion;
    static void CALLBACK RowCallBack(int nChannel, _tagBFrame* pFrame, int nLength, uint32_t dwTimeLow,
                                     uint32_t dwTimeHigh, void* pUser);
    static void CALLBACK EndCallBack(int nResult, void* pUser);

    BOOL CheckInput();
    void ExportAllChecked();
    void ExportNextChannel();
    BOOL BeginExport(const _tagRecGroup& group);
    // Stops and closes the open export; FALSE when its workbook could not be written.
    BOOL StopExport();
    // The export ended badly, for error (an errno value, 0 not known): nothing more of the run, no
    // file under the target name, and a message that says why and which files were kept.
    void FailExport(int error);
    // Removes the file of the target when this run made it.
    void RemoveOwnTarget();
    // The end of a run: the finished message, or why nothing was written.
    void EndRun();
    // Lets the recording go when it was let go during the run that just ended.
    void AfterRun();
    void EnableInputs(BOOL bEnable);
    _tagRecGroup RowGroup(int nRow) const;
    std::string PluginName() const;

    _tagRecGroup m_group{};
    COleDateTime m_groupStart;
    COleDateTime m_groupEnd;
    int m_nStartOffset = 0;
    int m_nSpan = 0;
    int m_nPending[16];
    GPSEXPORT_HANDLE m_hExport = nullptr;
    std::atomic<CExcelDatabase*> m_pDatabase{nullptr};
    int m_nFormat = 0;
    BOOL m_bOneFile = TRUE;
    CString m_strTarget;
    // Of the run in hand: the files written, the folder of the last one, and the channels (1-based)
    // whose span held no data and so have no file.
    int m_nWritten = 0;
    int m_nExportChannel = 0;  // 1-based, of the export in hand
    CString m_strWrittenFolder;
    std::vector<int> m_vecNothingChannels;
    std::vector<CString> m_vecKept;  // whole files of this run's channels done before
    // The workbook's name, held from its choice until the export ends.
    COutputReservation m_reservation;
    // Whether the file at m_strTarget is this run's own (made by it), so a failure may remove it;
    // for a file the export library made, the file it was (device and inode), 0 for the workbook.
    BOOL m_bMadeTarget = FALSE;
    // The recording was let go while a run had it: it goes when the run ends.
    BOOL m_bUnloadAfterRun = FALSE;
    uint64_t m_llTargetDev = 0, m_llTargetIno = 0;
    char m_szPluginName[48] = {};
    // Run number of the open export; its end message carries it, so an end queued by an earlier
    // run (stopped before the message was handled) is dropped.
    CMsgGeneration m_generation;
    std::atomic<DWORD> m_dwRunGeneration{0};
    std::atomic<HWND> m_hNotify{nullptr};
};

// Creates the dialog hidden and centred under the parent (the video grid); nullptr on failure.
CGPSExport* CreateGpsExportDlg(CWnd* pParent);
// Destroys and deletes it; the pointer is cleared.
void DestroyGpsExportDlg(CGPSExport*& pDlg);
