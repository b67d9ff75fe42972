// The main window: a borderless dialog over the whole screen with a title strip and two pages (File
// and Video), the hub that searches folders, keeps what was found, builds the shown list and hands
// it to the views. Searches and list loads run on workers that never touch a window: their results
// come back as messages tagged with a generation, and stale ones are dropped here.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "GroupMenu.h"
#include "GMap.h"
#include "KorvaneApp.h"
#include "ListLoader.h"
#include "MainViews.h"
#include "SearchWorker.h"
#include "ShowList.h"
#include "VideoMainLink.h"
#include "WindowMessages.h"
#include "win/afxwin.h"

class CAVPlayer;
class CDlgCurve;
class CDlgLoading;
class CDlgVideo;
class CDlgPanelFile;
class CDlgPanelVideo;
class CDlgTop;
class CImgBase;

class CKorvaneDlg : public CDialog, public IKorvaneMainWindow, public IVideoMainLink, private IGroupMenuHost {
public:
    enum { IDD = 102 };
    static constexpr int kLineCount = 12;
    static constexpr int kTopHeight = 60;

    explicit CKorvaneDlg(CWnd* pParent = nullptr);
    ~CKorvaneDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void CloseUnasked() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The keyboard table's needs.
    BOOL IsFullScreen() const override { return m_bFullScreen; }
    void OnEscape() override;
    void ToggleFullScreen() override;
    HWND GetVideoGridHwnd() const override;
    BOOL IsVideoPageVisible() const override;
    CString GetOpenedPath() const override { return m_strOpened; }

    // The pages hand their views over here; null members keep the ones set before.
    void SetViews(const MainViews& views);

    void ShowPanel(int nIndex) override;
    void ShowTopBar(BOOL bShow);

    // Searches a folder tree (disk mode) or one day folder on the search worker.
    BOOL StartSearch(const CString& folder, BOOL bDiskMode);
    void StopSearch();
    // Stops the list loader, playback and the thumbnail loader.
    void StopAll();
    // Opens one recording through a search of its folder; it plays once the list has loaded.
    void OpenFile(const CString& path);
    // The search dialog's OK: keeps the line states, searches the day folder and shows the groups
    // starting between the two times.
    void ApplySearchChoice(const CString& path, const SYSTEMTIME& start, const SYSTEMTIME& end, const int* pStates);
    BOOL PlayGroup(int nIndex);
    // A picker cell was chosen (by the user or for the group that plays): the thumbnails follow.
    void ShowPreviewOf(int nGroupIndex);
    // The group a menu was opened for (the recording menu).
    void SetMenuGroup(const GroupKey& key) { m_keyMenuGroup = key; }

    void GetPluginName(char out[48]) const override;
    BOOL IsLoadingVisible() const;
    BOOL IsMaximized() const override { return m_bMaximized; }
    CImgBase* GetVideoBkImage() const override { return m_pVideoBk; }
    int GetCheckState(int i) const { return i >= 0 && i < kLineCount ? m_nCheckState[i] : 0; }
    const CString& GetLineName(int i) const override { return m_strLineName[i]; }
    const CResultLists& GetResults() const { return m_results; }
    const std::vector<_tagRecGroupEx>* GetShownGroups() const override { return &m_results.m_vecGroup; }
    const CString& GetSearchPath() const { return m_strSearchPath; }
    const CString& GetPlayFile() const { return m_strPlayFile; }
    int GetShownPanel() const { return m_nPanel; }
    CSearchWorker& GetSearchWorker() { return m_search; }
    CListLoader& GetListLoader() { return m_loader; }
    IVideoGridView* GetVideoGrid() const { return m_views.pVideo; }
    // The title bar and the two pages (null before the window is made).
    CDlgTop* GetTopBar() const { return m_pTop; }
    CDlgPanelFile* GetFilePanel() const { return m_pPanelFile; }
    CDlgPanelVideo* GetVideoPanel() const { return m_pPanelVideo; }
    DWORD GetSearchGeneration() const { return m_searchGen.Current(); }
    DWORD GetListGeneration() const { return m_listGen.Current(); }
    HWND GetTopBarHwnd() const;
    HWND GetFilePageHwnd() const;
    HWND GetVideoPageHwnd() const;
    const CGroupMenu& GetGroupMenu() const { return m_groupMenu; }

    // Test seams: the older player's folder (default: "oldplay/" below the program folder) and the
    // folder picker.
    static void SetOldPlayerFolder(const CString& folder);
    static CString GetOldPlayerFolder();
    using FolderPicker = std::function<CString(const CString& initial, HWND hOwner)>;
    static FolderPicker SetFolderPicker(FolderPicker picker);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyData);
    afx_msg LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnFileOpen();
    afx_msg void OnSearchDialog();
    afx_msg LRESULT OnSwitchPage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFileListNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPreviewPlay(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPickerPlay(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartQuery(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDatePicked(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchFinished(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAlarmTypesReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGroupsReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFilePanelRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPickerFill(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPanelFileLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOpenFromInstance(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGroupMenu(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeleteChannel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSaveChannel(WPARAM wParam, LPARAM lParam);
    afx_msg void OnGroupMenuCommand(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    enum class Origin { User, OpenFile, Choice };
    BOOL StartSearchFrom(const CString& folder, BOOL bDiskMode, Origin origin);
    void CreateChildren();
    void RecalcLayout();
    void InitIONames();
    void UpdateCalendar();
    void FilterGroupsByDay(BOOL bAfterSearch);
    void LoadFileList(BOOL bAfterSearch);
    // Every view of the shown list (grid, tiles, picker, strip, rows) takes this list.
    void ShowList(const std::vector<_tagRecGroupEx>& shown);
    void ShowLoading(BOOL bShow);
    void ShowFailure(int nTextId, const CString& path);
    void HandOverToOldPlayer(const CString& path);
    void HandleOpenRequest(int nType, const CString& path);
    void RefreshRows();
    void AfterGroupMenu();
    void DestroyPages();

    // IGroupMenuHost
    std::vector<_tagRecGroupEx>& ShownGroups() override { return m_results.m_vecGroup; }
    std::vector<_tagRecGroupEx>* Playlist() override;
    GroupKey PlayingGroup() const override;
    void StopPlayback() override;
    void RemoveGroup(const GroupKey& key) override;
    std::string PluginName() const override;
    CWnd* MenuOwner() override { return this; }

    HICON m_hIcon = nullptr;
    DWORD m_dwLastGpsTick = 0;
    int m_nSpeed = 0;
    BOOL m_bSpeedValid = FALSE;
    CString m_strLineName[kLineCount];
    int m_nCheckState[kLineCount] = {};
    BOOL m_bMaximized = TRUE;
    CImgBase* m_pVideoBk = nullptr;
    BOOL m_bFullScreen = FALSE;
    int m_nPanel = 0;
    CString m_strSearchPath;
    CString m_strOpened;  // the folder tree or recording file the user opened last
    BOOL m_bDiskMode = TRUE;

    CSearchWorker m_search;
    CMsgGeneration m_searchGen;
    CResultLists m_results;
    CListLoader m_loader;
    CMsgGeneration m_listGen;
    CString m_strPlayFile;
    // From a search's start until its list is built: a File page notice then is an older list's.
    BOOL m_bListPending = FALSE;
    // A recording the shown search passed over for the length of its path: told once, over its list.
    CString m_strTooLongPath;
    CDlgLoading* m_pLoading = nullptr;
    GroupKey m_keyMenuGroup;
    // A time window chosen in the search dialog, applied to the lists of the search it started.
    BOOL m_bTimeChoice = FALSE;
    SYSTEMTIME m_stChoiceStart{};
    SYSTEMTIME m_stChoiceEnd{};

    CMutexLock m_lockInstance;
    int m_nInstanceState = 0;

    CDlgTop* m_pTop = nullptr;
    CDlgPanelFile* m_pPanelFile = nullptr;
    CDlgPanelVideo* m_pPanelVideo = nullptr;
    MainViews m_views;
    CGroupMenu m_groupMenu{this};

    // information frames
public:
    // The engine's frame callback (engine thread); pUser is the main dialog.
    static void CALLBACK BFrameCallBack(int nChannel, const _tagBFrame* pFrame, int nLength, DWORD timeLow,
                                        DWORD timeHigh, void* pUser);
    // The map library's marker callback; reports a map type chosen in the map window.
    static int CALLBACK MapMarkerCallBack(int nMap, LPCWSTR pszValue, int nEvent, int nReserved, void* pUser);
    // Posts the blocks of one frame to this window (engine thread); the number of posts made.
    int PostBFrameInfo(const _tagBFrame* pFrame, int nLength, DWORD timeLow, DWORD timeHigh);
    // Calls from the video grid.
    void RegisterInfoFrames(CAVPlayer& player) override;
    void CenterFirstGPS(CAVPlayer& player) override;
    void SetPlayFileInfo(const _tagRecFileInfo* pInfo) override;
    // A recording the user chose plays on the Video page; one that follows by itself does not
    // take the File page away.
    void ShowVideoPage() override;
    void ClearMapVehicle() override;
    // After the grid closed its playback handle: frames of it still waiting in the queue are
    // dropped instead of reaching the next recording's curves and map.
    void DropQueuedFrames() override;
    // After the grid sought to nMs: a new track grows from the next fix; speeds and inputs after
    // the second reached are dropped.
    void OnPlaySeek(int nMs) override;
    // The Video page's G-sensor curve and picker, for the grid.
    void SetSensorDate(const SYSTEMTIME& day) override;
    void ClearSensorSamples() override;
    void SelectPickerItem(int nIndex) override;
    void OnMapTypeChanged(LPCWSTR pszType);
    void OnGPSPoint(const _tagGpsInfo& fix);
    void UpdateMapVehicle(const CString& lon, const CString& lat, const _tagGpsInfo& fix);
    void SetMapCenter(const CString& lon, const CString& lat);
    CGMap& GetMap() { return m_Map; }
    int GetSpeed() const { return m_nSpeed; }
    BOOL IsSpeedValid() const { return m_bSpeedValid; }
    const _tagIOInfo& GetIOInfo() const { return m_results.m_IOInfo; }
    // The map throttle's last tick (tests start it as if the last update were long ago).
    void SetLastGpsTick(DWORD dwTick) { m_dwLastGpsTick = dwTick; }
    // What the frames find ready: the map in the Video page's frame (its toolbar once loaded, timer
    // 1) and today's date on the G-sensor curve.
    void StartFrames();
    void OnMapTimer();

protected:
    afx_msg LRESULT OnGPSInfo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIOInfo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSensorInfo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSettingChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStatusSetupChanged(WPARAM wParam, LPARAM lParam);

private:
    CDlgVideo* FramesGrid() const;
    CDlgCurve* FramesCurves() const;

    CGMap m_Map;
    // Where the engine's thread posts frames; set on the UI thread before the callback is registered.
    std::atomic<HWND> m_hFrameTarget{nullptr};
    // Counts a frame message taken from the queue; false for one posted before DropQueuedFrames.
    bool TakeFrame();
    std::atomic<uint64_t> m_nFramesPosted{0};
    uint64_t m_nFramesTaken = 0;
    uint64_t m_nFramesDropUntil = 0;
};
