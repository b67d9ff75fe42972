// The thumbnail pages of the File page: eight tiles (CWndPreview, each with its picture CWndImg)
// per page, page buttons and counters. Thumbnails are made on the dialog's page loader: it opens the
// group's first channel on the tile's picture window, captures the first frame into the private
// temporary folder and posts the result, keyed by the group and tagged with the load generation; the
// dialog sets the tile and writes the path into that entry of the shown list. The loader touches no
// window and no shared list; stopping it is a flag and a join, and nothing is posted after that.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ArrangeWindow.h"
#include "CxNivraButton.h"
#include "MainViews.h"
#include "RecGroupEx.h"
#include "SearchTypes.h"
#include "WindowMessages.h"
#include "WndImg.h"
#include "win/afxwin.h"

// One tile: the picture above four text lines.
class CWndPreview : public CWnd {
public:
    CWndPreview() = default;
    ~CWndPreview() override;

    BOOL SetImage(LPCTSTR lpszPath) { return m_img.SetImage(lpszPath); }
    void SetTileIndex(int n) { m_nTile = n; }
    int GetTileIndex() const { return m_nTile; }
    void SetGroupIndex(int n) { m_nGroup = n; }
    int GetGroupIndex() const { return m_nGroup; }
    HWND GetImageHwnd() const { return m_img.GetSafeHwnd(); }
    CWndImg& GetImageWnd() { return m_img; }
    void SetGroup(const _tagRecGroupEx* pGroup);
    void SetSelected(BOOL bSelected);
    BOOL IsSelected() const { return m_bSelected; }
    const CString& GetTypeText() const { return m_strType; }
    const CString& GetStartText() const { return m_strStart; }
    const CString& GetLengthText() const { return m_strLength; }
    const CString& GetAlarmText() const { return m_strAlarm; }
    CRect GetTextRect() const { return m_rcText; }
    // The height of one of the text lines in the tile's font.
    int GetLineHeight();
    // The text lines as the tile paints them, each fitted to the text rectangle's width.
    std::vector<CString> GetShownLines();
    static constexpr int kTextLines = 4;
    static constexpr int kFontHeight = 12;  // of the text lines
    static constexpr int kTextIndent = 4;   // the text lines' left margin

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg LRESULT OnImgDblClk(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnImgClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnImgRClick(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Tell(WPARAM code);
    std::vector<CString> ShownLines(CDC& dc) const;

    CWndImg m_img;
    CRect m_rcPic, m_rcText, m_rcFrame;
    int m_nTile = 0;
    BOOL m_bSelected = FALSE;
    bool m_bGroup = false;  // a recording is shown
    CFont m_font;           // the tile's text lines, kFontHeight high
    CString m_strType, m_strStart, m_strLength, m_strAlarm;
    int m_nGroup = -1;
    BOOL m_bAlarm = FALSE;
};

// The thumbnail a page loader made for one group.
struct PreviewThumb {
    DWORD nGeneration = 0;
    int nTile = 0;
    int nIndex = 0;       // the group's position in the list when the load started
    GroupKey key;         // and its identity
    std::string strPath;  // empty: no picture (the recording could not be opened or captured)
};

class CDlgPreview : public CDialog, public IPreviewView {
public:
    enum {
        IDD = 160,
        IDC_PREV = 1160,
        IDC_NEXT = 1161,
        IDC_FIRST = 1162,
        IDC_LAST = 1163,
        IDC_GO = 1164,
        IDC_PAGE = 1173,
        IDC_PAGES_LABEL = 1174,
        IDC_PAGES = 1175,
        IDC_GROUPS_LABEL = 1178,
        IDC_GROUPS = 1179,
        kTiles = 16,
        kPerPage = 8,
    };
    // The loader's result, posted to the dialog itself: lParam a PreviewThumb record.
    static constexpr UINT WM_PREVIEW_THUMB = WM_APP + 0x160;

    explicit CDlgPreview(CWnd* pParent = nullptr);
    ~CDlgPreview() override;

    // IPreviewView
    void ResetTiles() override;
    void SetGroups(std::vector<_tagRecGroupEx>* pGroups) override;
    void StopLoad() override;
    void ShowPreviewID(int nGroupIndex) override;

    void ShowPage(int nPage);
    int GetPage() const { return m_nPage; }
    int GetPageCount() const { return m_nPageCount; }
    BOOL IsLoading() const { return m_worker.joinable(); }
    CWndPreview& GetTile(int i) { return m_tiles[i]; }
    int GetSelTile() const { return m_nSelTile; }
    // Recordings the loaders opened since the dialog was made (a second visit opens none).
    int GetOpenCount() const { return m_nOpens.load(); }
    // The plug-in name for the engine: this dialog's own when set, else the process-wide source (the
    // main window installs one that answers its current plug-in).
    void SetPluginName(const char* name);
    static void SetPluginNameSource(std::function<std::string()> source);

    static void RegisterTemplate();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    afx_msg void OnFirst();
    afx_msg void OnPrev();
    afx_msg void OnNext();
    afx_msg void OnLast();
    afx_msg void OnGo();
    afx_msg LRESULT OnPreviewCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnThumb(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Job {
        int nTile;
        int nIndex;
        _tagRecGroupEx group;
        HWND hPicture;
    };
    void ShowCounts();
    void PushPage();
    void EnablePageButtons(BOOL bEnable);
    void StartLoad();
    void Work(std::vector<Job> jobs, DWORD nGeneration, std::string plugin);
    void SelectTile(int nTile);
    void GoTo(int nPage);
    std::string PluginName() const;
    static std::function<std::string()>& PluginNameSource();

    CCxNivraButton m_btnPrev, m_btnNext, m_btnLast, m_btnGo, m_btnFirst;
    int m_nPage = 1;
    CWndPreview m_tiles[kTiles];
    CArrangeWindow m_arrange;
    CRect m_rcPageBar;
    int m_nSelTile = 0;
    std::vector<_tagRecGroupEx>* m_pGroups = nullptr;
    int m_nPageCount = 1;
    CPPToolTip m_tooltip;

    std::thread m_worker;
    std::atomic<bool> m_bStop{false};
    std::mutex m_postLock;  // held while posting: Stop takes it after the flag, so nothing follows
    CMsgGeneration m_loadGen;
    std::atomic<int> m_nOpens{0};
    char m_szPlugin[48] = {};
    bool m_bPluginSet = false;
};
