#pragma once
// The control bar under the video panes: image buttons, the position slider with the play-time
// texts, the sound button and volume slider, the rate text, and marks on the position slider for the
// clip being marked and for every clip of the batch list. A button only posts its id to the grid.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <win/afxwin.h>
#include <win/ui/Kits.h>

#include "ClipMarks.h"
#include "CxNivraButton.h"
#include "ImgBase.h"
#include "RecRecords.h"
#include "StaticProgress.h"

class CDlgVideo;

inline constexpr UINT IDD_DLG_CTRLBAR = 156;
inline constexpr UINT IDC_POSITION_SLIDER = 507;
inline constexpr UINT IDC_VOLUME_SLIDER = 502;
inline constexpr UINT IDC_CTRLBAR_HIDDEN = 1121;
inline constexpr UINT IDC_HAND_CURSOR = 164;

struct _tagCtrlBarMark {
    int nStart = -1;
    int nEnd = -1;
    RECT rcStart{};
    RECT rcEnd{};
    std::string strGroup;  // the recording it was marked in (CDlgVideo::GetOpenGroupId)
};

class CDlgCtrlBar : public CDialog, public IClipMarks {
public:
    CDlgCtrlBar();
    ~CDlgCtrlBar() override;

    static constexpr int kButtonCount = 22;
    static const UINT kButtonIds[kButtonCount];

    // Registers template 156 (once) and creates the bar as a child of the parent.
    BOOL CreateBar(CWnd* pParent);
    void SetNotifyWnd(HWND hWnd) { m_hNotify = hWnd; }
    void SetVideoDlg(CDlgVideo* pGrid) { m_pGrid = pGrid; }

    void OnCommandButton(UINT nId);
    void ShowPlayButton(BOOL bPlay);
    void ShowSoundButton(BOOL bOn);
    void SetFileInfo(const _tagRecFileInfo* pInfo, int nLengthSeconds);
    void SetPlayTime(int nSeconds);
    // No recording open, as at start: the texts of none, the position slider at 0 of its first range.
    void ShowNoRecording();
    void ShowTimeAt(int x);
    void UpdateRateText();
    void UpdateABMarks();
    // Marks of the batch list, one per task in its order; each belongs to the recording open when
    // it was added and shows only while that recording is open.
    void AddMark(int nStart, int nEnd) override;
    void RemoveMark(int nIndex) override;
    void ClearMarks() override;
    BOOL IsMarkShown(const _tagCtrlBarMark& mark) const;
    // Another recording opened, or the open one closed: the marks and the pending clip follow.
    void RefreshMarks();
    void Layout();

    CStaticProgress& GetPositionSlider() { return m_sliderPos; }
    CStaticProgress& GetVolumeSlider() { return m_sliderVolume; }
    CCxNivraButton* GetButton(UINT nId);
    CPPToolTip& GetToolTip() { return m_tip; }
    const CString& GetPositionText() const { return m_strPosition; }
    const CString& GetRangeText() const { return m_strRange; }
    const CString& GetClockText() const { return m_strClock; }
    const CString& GetRateText() const { return m_strRate; }
    const RECT& GetTextRect() const { return m_rcText; }
    const RECT& GetRateRect() const { return m_rcRate; }
    const RECT& GetClipStartRect() const { return m_rcClipStart; }
    const RECT& GetClipEndRect() const { return m_rcClipEnd; }
    const RECT& GetSeparatorRect(int i) const { return m_rcSeparator[i == 0 ? 0 : 1]; }
    const std::vector<_tagCtrlBarMark>& GetMarks() const { return m_vecMarks; }
    // The rectangle of a marker for second s (empty for -1 or without a length).
    RECT MarkerRect(int nSecond) const;
    // The rate text of a rate step.
    static CString RateText(int nStep);
    BOOL IsSoundShownOn() const { return m_bSoundOn; }
    BOOL IsPlayShown() const { return m_bPlayShown; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnButtonRange(UINT nId);
    DECLARE_MESSAGE_MAP()

private:
    CString ImagePath(const wchar_t* name) const;
    void SetButtonImages(UINT nId, const wchar_t* normal, const wchar_t* active);
    void RepaintRect(const RECT& rc);
    void RepaintMarkBand();
    void SetNoRecordingTexts();

    CCxNivraButton m_btn[kButtonCount];
    CDlgVideo* m_pGrid = nullptr;
    HWND m_hNotify = nullptr;
    CPPToolTip m_tip;
    RECT m_rcBar{};
    RECT m_rcText{};
    RECT m_rcRate{};
    RECT m_rcClipStart{};
    RECT m_rcClipEnd{};
    std::vector<_tagCtrlBarMark> m_vecMarks;
    CString m_strPosition;
    CString m_strRange;
    CString m_strClock;
    CString m_strRate;
    int m_nLength = 0;
    int64_t m_llStart = 0;
    RECT m_rcSeparator[2]{};
    std::unique_ptr<CImgBase> m_pSeparator;
    CBitmap m_bmpBackLeft, m_bmpBackMid, m_bmpBackRight;  // read once, drawn on every paint
    CFont m_font;                                         // the texts' font, made once
    CStaticProgress m_sliderPos;
    CStaticProgress m_sliderVolume;
    BOOL m_bSoundOn = TRUE;
    BOOL m_bPlayShown = TRUE;
    BOOL m_bPrintShown = TRUE;
};
