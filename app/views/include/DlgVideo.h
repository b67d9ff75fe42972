#pragma once
// The video grid: one recording group at a time in up to nine panes, played through its CAVPlayer,
// the page list of groups it may play, the control bar below the panes and the grid's commands
// (control-bar buttons, keys, the pane menu).

#include <memory>
#include <string>
#include <vector>

#include <win/afxwin.h>

#include "AVPlayer.h"
#include "ArrangeWindow.h"
#include "MainViews.h"
#include "RecGroupEx.h"
#include "RecRecords.h"
#include "WndVideo.h"

class CDlgCtrlBar;
class CGPSExport;
class CDlgConvert;
class CDlgConvertBatch;

inline constexpr UINT IDD_DLG_VIDEO = 154;
inline constexpr int kVideoPaneCount = 9;
inline constexpr UINT IDC_VIDEO_PANE_FIRST = 1101;
inline constexpr UINT_PTR kVideoPositionTimer = 20;

class CDlgVideo : public CDialog, public IVideoGridView {
public:
    CDlgVideo();
    ~CDlgVideo() override;

    // Registers template 154 (once) and creates the grid as a child of the parent.
    BOOL CreateGrid(CWnd* pParent);

    // ---- playlist and playing ----
    void SetGroupList(const std::vector<_tagRecGroupEx>* pGroups) override;
    const std::vector<_tagRecGroupEx>& GetGroupList() const { return m_vecGroups; }
    std::vector<_tagRecGroupEx>& GetGroupList() override { return m_vecGroups; }
    int GetCurGroup() const override { return m_nCurGroup; }
    BOOL PlayGroupAt(int nIndex) override;
    // FALSE for an empty path or one that no entry holds, else PlayGroupAt's result.
    BOOL PlayFile(const wchar_t* pszPath) override;
    BOOL OpenGroup(const _tagRecGroup* pGroup);
    void StopPlay() override;
    // Nothing of the recordings shown before stays: playback stopped, the control bar as at start,
    // the output dialogs without a recording until a group is played (a conversion or export that
    // runs finishes first; a batch list that runs keeps its clips).
    void PutAtRest();
    // TRUE while the conversion dialog converts or the batch list runs.
    BOOL IsExporting() const override;
    CDlgConvert* GetConvertDlg() const { return m_pConvertDlg; }
    CDlgConvertBatch* GetConvertBatchDlg() const { return m_pConvertBatch; }
    HWND GetHwnd() const override { return m_hWnd; }
    BOOL IsOpen() const { return m_Player.IsOpen(); }
    int GetPlayTime();
    void GetFileInfo(_tagRecFileInfo* pInfo) const;
    void GetTerminalInfo(_tagTerminalInfo* pInfo) const;
    void SetPluginName(const char* name) override { m_Player.SetPluginName(name); }
    void ApplyMinPlayRate();
    CAVPlayer& GetPlayer() { return m_Player; }
    CDlgCtrlBar* GetCtrlBar() const { return m_pCtrlBar; }
    // Channel whose sound plays and which the save-picture command captures.
    int GetSoundChannel() const;
    // Number of panes of the open group (0 when none is open).
    int GetOpenCount() const;

    // ---- layout ----
    void SetFullScreen(BOOL bFull);
    BOOL IsFullScreen() const { return m_bFullScreen; }
    void ShowWnd1();
    void ShowWnd4();
    void ShowWnd9();
    CWndVideo* GetVideoWnd(int nIndex);
    int GetSelectedPane() const { return m_nSelected; }
    void SelectPane(int nIndex);
    void ApplyLayout(int nMode);
    void ShowPaneCount(int n);
    RECT GetPanesRect() const;
    CArrangeWindow& GetArrangement() { return m_Arrange; }
    // A double click on pane index: that pane alone, or the layout back.
    void TogglePaneAlone(int nIndex);
    void ResetPanes();
    void RelayoutPanes();
    void LayoutChildren();

    // ---- on-screen text lines ----
    void ShowAlarmOSD(const _tagIOInfo& io);
    void ShowStateOSD(const _tagIOInfo& io);
    void ShowDriverOSD();
    void ShowPlateOSD();
    // The texts of lines 0..3 as last sent (empty when cleared); for tests and the print page.
    CString GetOSDText(int nLine) const;
    static CString FormatStateLine(const _tagIOInfo& io);
    static CString FormatAlarmLine(const _tagIOInfo& io, const _tagIOName& names);

    // ---- kept for the print page ----
    void SetSpeed(int nSpeed) { m_nSpeed = nSpeed; }
    void SetSpeedUnit(int nUnit) { m_nSpeedUnit = nUnit; }
    void SetDirection(int nSector) { m_nDirection = nSector; }
    int GetSpeed() const { return m_nSpeed; }
    int GetSpeedUnit() const { return m_nSpeedUnit; }
    int GetDirection() const { return m_nDirection; }

    // ---- commands ----
    void OnCtrlBarCommandId(UINT nId);
    void SetSound(BOOL bOn);
    BOOL IsSoundWanted() const { return m_bSound; }
    void SetZoomLevel(int nPane, int nLevel);
    static int ZoomPercent(int nLevel);
    void ToggleMirror(int nChannel);
    BOOL AllMirrored() const;
    void ToggleMirrorAll();
    int GetMirror(int nChannel) const
    {
        return (nChannel >= 0 && nChannel < kVideoPaneCount) ? m_nMirror[nChannel] : 0;
    }
    // The open recording as the clip marks know it (first file and start); empty when none is open.
    std::string GetOpenGroupId() const;
    // The current recording's record with the span the player shows, for the output dialogs: the
    // record's own duration ends with one file, the player's timeline with the latest channel.
    // Empty while no group has been played since start-up or the last rest.
    _tagRecGroup GetPlayedGroup() const;
    BOOL HasPlayedGroup() const;
    void GetABMarks(int& nStart, int& nEnd) const
    {
        nStart = m_nClipStart;
        nEnd = m_nClipEnd;
    }
    // Pane-menu commands of pane nPane.
    void OnPaneCommand(int nPane, UINT nId);
    // Save-picture command: asks for a name and writes the channel's picture as JPEG.
    void SavePicture();
    // Default name of a saved picture for channel (0-based) at the given local time.
    static CString DefaultPictureName(const SYSTEMTIME& st, int nChannel);
    // Steps 1 and 2 of the print page: captures to temporary file pairs; returns the base paths of
    // the captures that succeeded (at most nine).
    std::vector<CString> CapturePrintPictures();
    BOOL CaptureToTempFile(int nChannel, CString& path);
    // Applies a volume-slider position as its release does.
    void ApplyVolume(int nVolume);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    // GPS export command: the export dialog with the playing recording.
    void ShowGpsExport();
    CGPSExport* GetGpsExportDlg() const { return m_pGpsExport; }
    // Print command: snapshots of the shown panes on the print page, run modally.
    void ShowPrintPage();
    // Conversion command: the batch list while it holds clips, else the conversion dialog with the
    // playing recording.
    void ShowConvert();
    // Clip mark command: starts or closes an A-B clip of the playing recording.
    void MarkClip();

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnInitDraw(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVideoSeek(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressPress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressDrag(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressRelease(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressHover(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCtrlBarCommand(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void CALLBACK EndCallBack(int value, void* pUser);
    void DeleteThumbnails(const std::vector<_tagRecGroupEx>& old, const std::vector<_tagRecGroupEx>* pNew);
    void SeekToSlider(int nMs);
    void SendOSD(int nLine, const CString& text, int nLeft, int nTop, int nPos, COLORREF clr);
    BOOL SeekClockTime(int64_t t);

    CWndVideo m_wndVideo[kVideoPaneCount];
    CDlgCtrlBar* m_pCtrlBar = nullptr;
    CGPSExport* m_pGpsExport = nullptr;
    CDlgConvert* m_pConvertDlg = nullptr;
    CDlgConvertBatch* m_pConvertBatch = nullptr;
    CArrangeWindow m_Arrange;
    int m_nMirror[kVideoPaneCount] = {};
    int m_nSelected = 0;
    BOOL m_bFullScreen = FALSE;
    BOOL m_bSound = TRUE;
    CAVPlayer m_Player;
    _tagTerminalInfo m_TerminalInfo{};
    _tagRecFileInfo m_FileInfo{};
    _tagIOName m_IoName{};
    std::vector<_tagRecGroupEx> m_vecGroups;
    int m_nCurGroup = 0;
    // A group was chosen to play since start-up or the last rest; until then the current index only
    // says where Play starts.
    BOOL m_bGroupPlayed = FALSE;
    int m_nSpeed = 0;
    int m_nSpeedUnit = 1;
    int m_nDirection = 0;
    int m_nClipsAdded = 0;
    int m_nClipStart = -1;
    int m_nClipEnd = -1;
    BOOL m_bClipPending = FALSE;
    BOOL m_bPausedAtPress = FALSE;
    BOOL m_bSliderPressed = FALSE;
    int m_nOpenCount = 0;
    DWORD m_dwOpenGeneration = 0;
    CString m_strOSD[4];
    bool m_bPanesMade = false;
};
