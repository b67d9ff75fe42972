#pragma once
// The conversion dialog: a span of one recording into one MP4 of the checked channels or one AVI per
// channel in turn, through the engine's conversion. Modeless; created hidden and only hidden when
// closed. The video grid owns one, the batch list a second one that it drives without messages.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <win/afxwin.h>

#include "AVPlayer.h"
#include "DialogBase.h"
#include "DlgMsgTip.h"
#include "OutputNames.h"
#include "RecRecords.h"

class CDlgConvert : public CDlgPopupBase {
public:
    enum {
        IDD = 136,
        IDC_EDIT_FOLDER = 1001,
        IDC_BTN_CHANGE = 1002,
        IDC_BTN_OPEN_FOLDER = 1006,
        IDC_EDIT_TARGET = 1009,
        IDC_BTN_SHOW_TARGET = 1010,
        IDC_BTN_START = 1011,
        IDC_LABEL_FILES = 1013,
        IDC_PROGRESS = 1014,
        IDC_LABEL_FOLDER = 1016,
        IDC_LABEL_PROGRESS = 1017,
        IDC_LABEL_TARGET = 1018,
        IDC_LIST_CHANNELS = 1023,
        IDC_LABEL_TIME = 1029,
        IDC_EDIT_SPAN = 1030,
        IDC_LABEL_RANGE = 1031,
        IDC_TIME_START = 1032,
        IDC_TIME_END = 1033,
        IDC_COMBO_AUDIO = 1034,
        IDC_CHECK_MP4 = 1035,
        IDC_LABEL_AUDIO = 1036,
        IDC_LABEL_MP4 = 1037,
        IDC_LABEL_TO = 1038,
        IDC_LABEL_NAME = 1039,
        IDC_COMBO_NAME = 1040,
    };
    // How the last run ended; the batch list marks its task by it.
    enum Outcome { kOutcomeNone = 0, kOutcomeRunning, kOutcomeDone, kOutcomeFailed, kOutcomeStopped };

    explicit CDlgConvert(CWnd* pParent = nullptr);
    ~CDlgConvert() override;

    // Takes a recording (ignored while a conversion is open). pTerminal may be null.
    void LoadGroup(const _tagRecGroup* pGroup, const _tagTerminalInfo* pTerminal);
    // Holds no recording, as when made: no channel rows, so Start only asks for one. A conversion that
    // is open finishes first: the recording goes when its run ends.
    void UnloadGroup();
    // The plug-in that serves the loaded recording; without one the main dialog's is asked.
    void SetPluginName(const char* name);
    // Both pickers as offsets in seconds from the group start.
    void SetRange(int nStartSeconds, int nEndSeconds);
    // Acts as the start button; bAsk 0 shows no end message and closing does not stop.
    void Start(BOOL bAsk);
    BOOL IsConverting() const { return m_Convertor.IsOpen(); }
    Outcome GetLastOutcome() const { return m_eOutcome; }
    const CString& GetTargetPath() const { return m_strTargetPath; }
    // Output name by the naming rule chosen in the name combo, for the file of nChannel (0-based; the
    // first channel of an MP4).
    CString BuildOutputName(int nChannel) const;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The conversion callback's message: wParam carries the generation above the state.
    static WPARAM PackProgress(uint32_t nGeneration, int nState)
    {
        return (static_cast<WPARAM>(nGeneration) << 32) | static_cast<uint32_t>(nState);
    }
    static int ProgressState(WPARAM w) { return static_cast<int32_t>(static_cast<uint32_t>(w & 0xFFFFFFFFu)); }
    static uint32_t ProgressGeneration(WPARAM w) { return static_cast<uint32_t>(w >> 32); }
    uint32_t GetGeneration() const { return m_nGeneration.load(); }

    CListCtrl m_listChannels;
    CComboBox m_cmbAudio;
    CComboBox m_cmbName;
    CDateTimeCtrl m_timeStartCtrl;
    CDateTimeCtrl m_timeEndCtrl;
    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBtnStart();
    afx_msg void OnBtnChange();
    afx_msg void OnBtnOpenFolder();
    afx_msg void OnBtnShowTarget();
    afx_msg void OnDblclkChannels(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnItemchangedChannels(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnConvertProgress(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    // "Stop it and close the window?" while it is asked: withdrawn when the task ends.
    CMsgQuestion m_closeQuestion;
    static void CALLBACK ConvertCallBack(int nState, int nMs, void* pUser);
    BOOL CheckInput();
    void StartAllChannels();
    void NextChannel();
    // Opens and starts one conversion of the group's first nChosen files (GroupWithRowsFirst); rows:
    // the list rows of those files (null = current row).
    void BeginConvert(const _tagRecGroup& group, int nChosen, const int* pRows, int nMp4, int nAudio);
    // The end of a run: how it went, and the message when one is asked for.
    void EndRun();
    // Lets the recording go when it was let go during the run that just ended.
    void AfterRun();
    void StopConvert();
    // Ends a run that failed for error (an errno value, 0 not known) with its message.
    void Fail(int error);
    void EnableInputs(BOOL bEnable);
    void RebuildAudio();
    std::string PluginName() const;

    _tagRecGroup m_Group{};
    _tagTerminalInfo m_Terminal{};
    int64_t m_llGroupStart = 0;  // seconds of the civil calendar
    int64_t m_llGroupEnd = 0;
    COleDateTime m_timeStart;
    COleDateTime m_timeEnd;
    CString m_strSourceName;
    CString m_strTargetPath;
    std::vector<CString> m_vecKept;  // whole files of this run's channels done before
    // Holds the target's name from the start of its conversion to its end.
    COutputReservation m_reservation;
    CAVConvertor m_Convertor;
    int m_nStartOffset = 0;
    int m_nSpan = 0;
    int m_nPendingRows[16];
    BOOL m_bAsk = TRUE;
    int m_nCurrentRow = -1;
    BOOL m_bLoading = FALSE;
    // The recording was let go while a run had it: it goes when the run ends.
    BOOL m_bUnloadAfterRun = FALSE;
    char m_szPluginName[48] = {};
    std::atomic<uint32_t> m_nGeneration{0};
    // The window the engine's thread posts to, set before a conversion starts.
    std::atomic<HWND> m_hNotify{nullptr};
    // Progress reaches the window at most this often, and one message at a time.
    static constexpr int64_t kProgressPeriodMs = 50;
    // Set while a progress message of the running conversion waits in the queue.
    std::atomic<bool> m_bProgressQueued{false};
    // When the last progress message was posted (steady clock, ms).
    std::atomic<int64_t> m_llProgressPostedMs{0};
    Outcome m_eOutcome = kOutcomeNone;
    // Of the run in hand: the files written, and the channels (1-based) that recorded nothing in
    // the span and so have none.
    int m_nWritten = 0;
    CString m_strLastWritten;
    std::vector<int> m_vecNothingChannels;
};

// Creates the dialog in the slot when it is empty (hidden by nCmdShow SW_HIDE), centred when asked.
BOOL ShowConvertDlg(CDlgConvert*& pSlot, CWnd* pParent, int nCmdShow, BOOL bCenter);
