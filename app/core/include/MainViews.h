// What the main window needs of the views that later live in its pages: one small interface per view.
// Each view's window implements its interface and is handed to the main window with
// CKorvaneDlg::SetViews when the pages are made; a test may hand over its own.
#pragma once

#include <map>
#include <vector>

#include "RecGroupEx.h"
#include "RecRecords.h"
#include "win/cstring.h"
#include "win/types.h"

class CWnd;

// The recording-day calendar of the File page.
class ICalendarView {
public:
    virtual ~ICalendarView() = default;
    // The days found, or when there are none the groups (which then fill the caller's day list).
    virtual void SetDays(std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupEx>& groups) = 0;
    virtual void SetDate(const int ymd[3]) = 0;
    virtual void GetDate(int ymd[3]) const = 0;
    // The selected day at 00:00:00 and at 23:59:59.
    SYSTEMTIME GetDayStart() const
    {
        int ymd[3] = {0, 0, 0};
        GetDate(ymd);
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(ymd[0]);
        st.wMonth = static_cast<WORD>(ymd[1]);
        st.wDay = static_cast<WORD>(ymd[2]);
        return st;
    }
    SYSTEMTIME GetDayEnd() const
    {
        SYSTEMTIME st = GetDayStart();
        st.wHour = 23;
        st.wMinute = 59;
        st.wSecond = 59;
        return st;
    }
};

// The search criteria and disk panel.
class ISearchCriteriaView {
public:
    virtual ~ISearchCriteriaView() = default;
    virtual int GetHourMask() const = 0;     // -1 every hour
    virtual int GetAlarmFilter() const = 0;  // -1 every recording, 0 without alarm, else alarm bits
    virtual BOOL IsAlarmOnly() const = 0;
    virtual void UpdateAlarmTypes(const std::map<int, CString>* pTypes) = 0;
    virtual BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData) = 0;
    virtual void EnableQuery(BOOL bEnable) = 0;
    virtual CString GetQueryPath() const = 0;
    // A folder that is none of the disks is searched: the folder button is the one marked.
    virtual void MarkFolderChosen() {}
};

// The video grid: the shown list is its playlist.
class IVideoGridView {
public:
    virtual ~IVideoGridView() = default;
    virtual void SetGroupList(const std::vector<_tagRecGroupEx>* pGroups) = 0;
    virtual std::vector<_tagRecGroupEx>& GetGroupList() = 0;
    virtual int GetCurGroup() const = 0;
    virtual BOOL PlayGroupAt(int nIndex) = 0;
    // Plays the playlist group that holds the file; FALSE when none does.
    virtual BOOL PlayFile(const wchar_t* pszPath) = 0;
    virtual void StopPlay() = 0;
    virtual void SetPluginName(const char* name) = 0;
    virtual BOOL IsExporting() const = 0;
    virtual HWND GetHwnd() const = 0;
};

// The thumbnail pages.
class IPreviewView {
public:
    virtual ~IPreviewView() = default;
    virtual void ResetTiles() = 0;
    virtual void SetGroups(std::vector<_tagRecGroupEx>* pGroups) = 0;
    virtual void StopLoad() = 0;
    // Turns to the page that holds the group (a picker cell chosen, another group playing).
    virtual void ShowPreviewID(int nGroupIndex) = 0;
};

// The Video page around the grid: picker, full screen, map frame.
class IVideoPageView {
public:
    virtual ~IVideoPageView() = default;
    virtual void SetGroupList(std::vector<_tagRecGroupEx>* pGroups) = 0;
    virtual void RefreshPicker() = 0;
    virtual void FillPicker() = 0;
    virtual void SetFullScreen(BOOL bFullScreen) = 0;
    virtual void RefreshMapFrame(BOOL bShowMap) = 0;
    // Another folder is opened: nothing of the recording played before stays on the page.
    virtual void PutAtRest() = 0;
};

// The channel-record strip.
class IChannelStripView {
public:
    virtual ~IChannelStripView() = default;
    virtual void SetGroupList(std::vector<_tagRecGroupEx>* pGroups) = 0;
    virtual void ClearCells() = 0;
    // The list changed in place (a channel's file deleted): its rows again at once.
    virtual void ReloadGroups(std::vector<_tagRecGroupEx>* pGroups) = 0;
};

// The File page's list views, repainted when the list loader has written thumbnails and rows.
class IFileListView {
public:
    virtual ~IFileListView() = default;
    virtual void Refresh() = 0;
};

// The search dialog: runs modally and answers OK with the chosen day folder, times and line states.
class ISearchDialog {
public:
    virtual ~ISearchDialog() = default;
    virtual BOOL Run(CWnd* pParent, SYSTEMTIME& start, SYSTEMTIME& end, CString& path, int* pStates, int nCount) = 0;
};

// The views the pages hand to the main window; a null member keeps the one set before.
struct MainViews {
    ICalendarView* pCalendar = nullptr;
    ISearchCriteriaView* pCriteria = nullptr;
    IVideoGridView* pVideo = nullptr;
    IPreviewView* pPreview = nullptr;
    IVideoPageView* pVideoPage = nullptr;
    IChannelStripView* pStrip = nullptr;
    IFileListView* pFileList = nullptr;
    ISearchDialog* pSearchDialog = nullptr;
};
