// The main window's searches and lists: starting and stopping the search worker, taking its result,
// the day filter, the shown list and its loader, picking days, opening files and the hand-over of
// folders only the older player plays.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <mutex>

#include <vexor/AvPlayApi.h>

#include "BrowseFolder.h"
#include "DlgCurve.h"
#include "DlgPanelFile.h"
#include "DlgTop.h"
#include "KorvaneDlg.h"
#include "Language.h"
#include "LogFile.h"
#include "Setting.h"
#include "Utils.h"
#include "win/profile.h"
#include "win/text.h"

namespace {

std::mutex g_seamLock;
CString g_strOldPlayerFolder;
CKorvaneDlg::FolderPicker g_picker;

const ListLoadMessages kListMessages{WM_FILEPANEL_REFRESH, WM_PICKER_FILL, WM_LIST_LOADED};

// The folder of a path: up to and including its last separator of either kind.
CString FolderOf(const CString& path)
{
    const std::wstring& s = path.str();
    const size_t cut = s.find_last_of(L"/\\");
    return cut == std::wstring::npos ? CString() : CString(s.substr(0, cut + 1));
}

}  // namespace

void CKorvaneDlg::SetOldPlayerFolder(const CString& folder)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_strOldPlayerFolder = folder;
}

CString CKorvaneDlg::GetOldPlayerFolder()
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return g_strOldPlayerFolder.IsEmpty() ? CString(GetAppPath()) + L"oldplay/" : g_strOldPlayerFolder;
}

CKorvaneDlg::FolderPicker CKorvaneDlg::SetFolderPicker(FolderPicker picker)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    FolderPicker old = std::move(g_picker);
    g_picker = std::move(picker);
    return old;
}

// ---- starting and stopping ----
BOOL CKorvaneDlg::StartSearch(const CString& folder, BOOL bDiskMode)
{
    return StartSearchFrom(folder, bDiskMode, Origin::User);
}

BOOL CKorvaneDlg::StartSearchFrom(const CString& folder, BOOL bDiskMode, Origin origin)
{
    WRITE_LOG(L"CKorvaneDlg::StartSearch---1");
    // The search dialog's times are of its own search only.
    if (origin != Origin::Choice) m_bTimeChoice = FALSE;
    StopSearch();
    if (folder.IsEmpty()) return FALSE;
    // A file waiting to be played belongs to the search OpenFile started, never to a later one.
    if (origin != Origin::OpenFile) m_strPlayFile.Empty();

    // What the last search showed goes; a day-folder search keeps the days.
    m_results.Clear(bDiskMode);
    if (bDiskMode && m_views.pCalendar != nullptr) {
        std::vector<_tagRecDay> none;
        m_views.pCalendar->SetDays(none, {});
    }
    ShowList(std::vector<_tagRecGroupEx>());

    if (m_views.pCriteria != nullptr) {
        // A disk's own search keeps its button marked; any other folder marks the folder button.
        if (bDiskMode && folder != m_views.pCriteria->GetQueryPath()) m_views.pCriteria->MarkFolderChosen();
        m_views.pCriteria->EnableQuery(FALSE);
    }
    ShowLoading(TRUE);
    // Stopped by StopSearch; nothing of what played stays either.
    if (m_views.pVideoPage != nullptr) m_views.pVideoPage->PutAtRest();

    m_strSearchPath = folder;
    m_bDiskMode = bDiskMode;
    // A day folder is a part of the tree opened: what is open stays the tree (or the file).
    if (bDiskMode && origin != Origin::OpenFile) m_strOpened = folder;
    m_bListPending = TRUE;
    m_strTooLongPath.Empty();
    // The shown list is gone: what its loaders still have queued is of an older list.
    m_listGen.Next();
    SearchRequest request;
    request.strPath = folder;
    request.bDiskMode = bDiskMode;
    request.strPlayFile = m_strPlayFile;
    if (m_views.pCriteria != nullptr) {
        request.bAlarmOnly = m_views.pCriteria->IsAlarmOnly();
        request.nAlarmMask = m_views.pCriteria->GetAlarmFilter();
    }
    request.nGeneration = m_searchGen.Next();
    const BOOL started = m_search.Start(m_hWnd, WM_SEARCH_FINISHED, request);
    WRITE_LOG(L"CKorvaneDlg::StartSearch---2");
    return started;
}

void CKorvaneDlg::StopSearch()
{
    m_search.Stop();
    StopAll();
}

void CKorvaneDlg::StopAll()
{
    m_loader.Stop();
    if (m_views.pVideo != nullptr) m_views.pVideo->StopPlay();
    if (m_views.pPreview != nullptr) m_views.pPreview->StopLoad();
}

void CKorvaneDlg::OpenFile(const CString& path)
{
    if (path.IsEmpty()) return;
    char name[48] = {};
    if (AVPLAY_CheckFileName(CStringToUtf8(path).GetString(), name) != 0) {
        AfxMessageBox(LangString(10501), MB_OK);
        return;
    }
    // A bare file name lives in the current folder.
    CString full = path;
    CString folder = FolderOf(path);
    if (folder.IsEmpty()) {
        char buffer[4096] = {};
        if (::getcwd(buffer, sizeof(buffer)) != nullptr) folder = Utf8ToCString(buffer) + L"/";
        full = folder + path;
    }
    m_strPlayFile = full;
    CSetting::GetInstance()->SetLastFolder(folder);
    m_strOpened = full;
    StartSearchFrom(folder, TRUE, Origin::OpenFile);
}

void CKorvaneDlg::OnFileOpen()
{
    WRITE_LOG(L"CKorvaneDlg::OnFileOpen()");
    FolderPicker picker;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        picker = g_picker;
    }
    const CString initial = CSetting::GetInstance()->GetLastFolder();
    CString folder;
    if (picker) {
        folder = picker(initial, m_hWnd);
    } else {
        CBrowseFolder browse;
        folder = browse.Browse(initial, m_hWnd);
    }
    if (folder.IsEmpty()) return;
    if (folder[folder.GetLength() - 1] != L'/' && folder[folder.GetLength() - 1] != L'\\') folder += L'/';
    CSetting::GetInstance()->SetLastFolder(folder);
    StartSearch(folder, TRUE);
    WRITE_LOG(L"StartSearch( strFolder, TRUE);");
}

void CKorvaneDlg::OnSearchDialog()
{
    if (m_views.pSearchDialog == nullptr) return;
    SYSTEMTIME start{};
    ::GetLocalTime(&start);
    start.wHour = 0;
    start.wMinute = 0;
    start.wSecond = 1;
    start.wMilliseconds = 0;
    SYSTEMTIME end = start;
    end.wHour = 23;
    end.wMinute = 59;
    end.wSecond = 59;
    CString path;
    int states[kLineCount];
    std::memcpy(states, m_nCheckState, sizeof(states));
    if (m_views.pSearchDialog->Run(this, start, end, path, states, kLineCount)) {
        ApplySearchChoice(path, start, end, states);
    }
}

void CKorvaneDlg::ApplySearchChoice(const CString& path, const SYSTEMTIME& start, const SYSTEMTIME& end,
                                    const int* pStates)
{
    // Refused before anything stops: an empty choice would only end playback and leave the times set.
    if (path.IsEmpty()) {
        AfxMessageBox(LangString(12150), MB_OK);
        return;
    }
    if (pStates != nullptr) std::memcpy(m_nCheckState, pStates, sizeof(m_nCheckState));
    m_bTimeChoice = TRUE;
    m_stChoiceStart = start;
    m_stChoiceEnd = end;
    StartSearchFrom(path, FALSE, Origin::Choice);
}

// ---- the search's result ----
LRESULT CKorvaneDlg::OnSearchFinished(WPARAM wParam, LPARAM)
{
    if (!m_searchGen.IsCurrent(wParam)) return 0;
    std::unique_ptr<SearchResult> result = m_search.TakeResult(static_cast<unsigned>(wParam));
    if (!result) return 0;
    if (result->bOldPlayer) {
        m_bListPending = FALSE;
        ShowLoading(FALSE);
        if (m_views.pCriteria != nullptr) m_views.pCriteria->EnableQuery(TRUE);
        HandOverToOldPlayer(result->strPath);
        return 0;
    }
    if (result->nFailText != 0) {
        const int text = result->nFailText;
        const CString path = result->strFailPath.IsEmpty() ? result->strPath : result->strFailPath;
        m_results.Clear(result->bDiskMode);
        if (result->bDiskMode) m_strPlayFile.Empty();
        ShowList(std::vector<_tagRecGroupEx>());
        ShowLoading(FALSE);
        if (m_views.pCriteria != nullptr) m_views.pCriteria->EnableQuery(TRUE);
        m_bListPending = FALSE;
        ShowFailure(text, path);
        return 0;
    }
    const BOOL bDiskMode = result->bDiskMode;
    m_strTooLongPath = result->strTooLongPath;
    m_results.Adopt(std::move(*result));
    // With the process id: programs of one second share a log file (a restart's two, for one).
    WRITE_LOG(L"Search (%d): %s, %d days, %d groups", static_cast<int>(::getpid()), m_strSearchPath.GetString(),
              static_cast<int>(m_results.m_vecDay.size()), static_cast<int>(m_results.m_vecGroup.size()));
    if (m_views.pVideo != nullptr) m_views.pVideo->SetPluginName(m_results.m_PluginName);
    if (m_pPanelFile != nullptr && m_pPanelFile->GetPreview() != nullptr) {
        m_pPanelFile->GetPreview()->SetPluginName(m_results.m_PluginName);
    }
    if (bDiskMode) UpdateCalendar();
    if (CDlgCurve* curves = FramesCurves()) {
        curves->m_wndTemplate.SetEvents(m_results.m_vecEvent);
        curves->m_wndIO.SetIONames(&m_results.m_IONames);
    }
    FilterGroupsByDay(TRUE);
    return 0;
}

void CKorvaneDlg::ShowFailure(int nTextId, const CString& path)
{
    CString text;
    text.Format(LangString(nTextId), path.GetString());
    WRITE_LOG(L"Search: %s", text.GetString());
    AfxMessageBox(text, MB_OK);
}

void CKorvaneDlg::UpdateCalendar()
{
    ICalendarView* pCalendar = m_views.pCalendar;
    if (pCalendar == nullptr) return;
    pCalendar->SetDays(m_results.m_vecDay, m_results.m_vecGroup);
    if (!m_strPlayFile.IsEmpty()) {
        const CStringA file = CStringToUtf8(m_strPlayFile);
        for (const _tagRecGroupEx& g : m_results.m_vecGroup) {
            for (int k = 0; k < std::min(g.group.nCount, 16); ++k) {
                if (strcasecmp(g.group.szFile[k], file.GetString()) == 0) {
                    const int ymd[3] = {g.group.stStart.wYear, g.group.stStart.wMonth, g.group.stStart.wDay};
                    pCalendar->SetDate(ymd);
                }
            }
        }
    }
    if (!m_results.m_vecEvent.empty()) {
        const SYSTEMTIME& st = m_results.m_vecEvent.front().stTime;
        const int ymd[3] = {st.wYear, st.wMonth, st.wDay};
        pCalendar->SetDate(ymd);
    }
}

void CKorvaneDlg::FilterGroupsByDay(BOOL bAfterSearch)
{
    if (m_views.pCalendar != nullptr) {
        int ymd[3] = {0, 0, 0};
        m_views.pCalendar->GetDate(ymd);
        m_results.FilterByDay(ymd[0], ymd[1], ymd[2], bAfterSearch);
    }
    const WPARAM gen = m_searchGen.Current();
    PostMessage(WM_ALARMTYPES_READY, gen, 0);
    PostMessage(WM_GROUPS_READY, gen, 0);
}

LRESULT CKorvaneDlg::OnAlarmTypesReady(WPARAM wParam, LPARAM)
{
    if (!m_searchGen.IsCurrent(wParam)) return 0;
    if (m_views.pCriteria != nullptr) m_views.pCriteria->UpdateAlarmTypes(&m_results.m_mapAlarmType);
    return 0;
}

LRESULT CKorvaneDlg::OnGroupsReady(WPARAM wParam, LPARAM)
{
    if (!m_searchGen.IsCurrent(wParam)) return 0;
    LoadFileList(TRUE);
    // Told over the list of what was found, and only for the first list of the search.
    if (!m_strTooLongPath.IsEmpty()) {
        const CString path = m_strTooLongPath;
        m_strTooLongPath.Empty();
        ShowFailure(12292, path);
    }
    return 0;
}

// ---- the shown list ----
void CKorvaneDlg::RefreshRows()
{
    if (m_views.pFileList != nullptr) m_views.pFileList->Refresh();
    if (m_pPanelFile != nullptr && m_pPanelFile->GetSafeHwnd() != nullptr)
        m_pPanelFile->PostMessage(WM_FILEPANEL_REFRESH);
}

void CKorvaneDlg::ShowList(const std::vector<_tagRecGroupEx>& shown)
{
    IVideoGridView* pVideo = m_views.pVideo;
    if (pVideo == nullptr) return;
    pVideo->SetGroupList(&shown);
    std::vector<_tagRecGroupEx>& playlist = pVideo->GetGroupList();
    // An empty list too: no view keeps anything of the list before, whose tiles would play
    // groups that are gone.
    if (m_views.pPreview != nullptr) {
        m_views.pPreview->ResetTiles();
        m_views.pPreview->SetGroups(&playlist);
    }
    if (m_views.pVideoPage != nullptr) {
        // Filled from the new list, never redrawn from the old one: the grid has just deleted the
        // thumbnails the new list does not show.
        m_views.pVideoPage->SetGroupList(&playlist);
        m_views.pVideoPage->FillPicker();
    }
    if (m_views.pStrip != nullptr) {
        m_views.pStrip->SetGroupList(&playlist);
        m_views.pStrip->ClearCells();
    }
    RefreshRows();
}

void CKorvaneDlg::LoadFileList(BOOL bAfterSearch)
{
    ShowLoading(TRUE);
    StopAll();
    const int alarm = m_views.pCriteria != nullptr ? m_views.pCriteria->GetAlarmFilter() : -1;
    // "Alarm only" with every alarm type chosen gives the filter -1, which alone would show normal
    // recordings too.
    const bool alarmOnly = m_views.pCriteria != nullptr && m_views.pCriteria->IsAlarmOnly();
    const int hours = (!bAfterSearch && m_views.pCriteria != nullptr) ? m_views.pCriteria->GetHourMask() : -1;
    SYSTEMTIME from{}, to{};
    const SYSTEMTIME* pFrom = nullptr;
    const SYSTEMTIME* pTo = nullptr;
    if (m_bTimeChoice) {
        from = m_stChoiceStart;
        to = m_stChoiceEnd;
        pFrom = &from;
        pTo = &to;
    } else if (m_views.pCalendar != nullptr && !m_results.m_vecDay.empty()) {
        // Without any day known the list is not cut to the calendar's day (there is none to show).
        from = m_views.pCalendar->GetDayStart();
        to = m_views.pCalendar->GetDayEnd();
        pFrom = &from;
        pTo = &to;
    }
    m_bListPending = FALSE;
    std::vector<_tagRecGroupEx> shown;
    BuildShowList(m_results.m_vecGroup, shown, pFrom, pTo, alarm, hours, alarmOnly);
    if (m_views.pVideo == nullptr) return;
    ShowList(shown);
    std::vector<_tagRecGroupEx>& playlist = m_views.pVideo->GetGroupList();
    const DWORD gen = m_listGen.Next();
    if (!playlist.empty()) {
        m_loader.Start(m_hWnd, kListMessages, gen, playlist);
    } else {
        if (m_views.pCriteria != nullptr) m_views.pCriteria->EnableQuery(TRUE);
        ShowLoading(FALSE);
    }
}

LRESULT CKorvaneDlg::OnFilePanelRefresh(WPARAM wParam, LPARAM)
{
    if (!m_listGen.IsCurrent(wParam) || m_views.pVideo == nullptr) return 0;
    std::unique_ptr<ListLoadResult> result = m_loader.TakeResult(static_cast<unsigned>(wParam));
    if (result) {
        // Results come back by group: the playlist may have been reordered or cut meanwhile.
        std::vector<_tagRecGroupEx>& playlist = m_views.pVideo->GetGroupList();
        for (const auto& [key, picture] : result->mapThumbnail) {
            const int i = FindGroup(playlist, key);
            if (i < 0) continue;
            char* dest = playlist[static_cast<size_t>(i)].szPicPath;
            std::memset(dest, 0, 260);
            std::strncpy(dest, picture.c_str(), 259);
        }
    }
    RefreshRows();
    return 0;
}

LRESULT CKorvaneDlg::OnPickerFill(WPARAM wParam, LPARAM)
{
    if (!m_listGen.IsCurrent(wParam)) return 0;
    if (m_views.pVideoPage != nullptr) m_views.pVideoPage->FillPicker();
    return 0;
}

LRESULT CKorvaneDlg::OnPanelFileLoaded(WPARAM, LPARAM)
{
    // The notice names no list: one queued before a search or rebuild started, or while the
    // thumbnails of a newer list still load, belongs to an older list.
    if (m_bListPending || m_views.pVideo == nullptr || m_views.pVideo->GetGroupList().empty()) return 0;
    if (m_pPanelFile != nullptr && m_pPanelFile->GetPreview() != nullptr && m_pPanelFile->GetPreview()->IsLoading()) {
        return 0;
    }
    if (m_views.pVideoPage != nullptr) m_views.pVideoPage->FillPicker();
    PostMessage(WM_LIST_LOADED, m_listGen.Current(), 0);
    return 0;
}

LRESULT CKorvaneDlg::OnListLoaded(WPARAM wParam, LPARAM)
{
    if (!m_listGen.IsCurrent(wParam)) return 0;
    if (!m_strPlayFile.IsEmpty()) {
        if (m_views.pVideo != nullptr) m_views.pVideo->PlayFile(m_strPlayFile);
        m_strPlayFile.Empty();
        RefreshRows();
        ShowVideoPage();
    }
    if (m_views.pCriteria != nullptr) m_views.pCriteria->EnableQuery(TRUE);
    ShowLoading(FALSE);
    if (m_views.pVideoPage != nullptr) m_views.pVideoPage->RefreshMapFrame(CSetting::GetInstance()->GetShowMap() != 0);
    return 0;
}

// ---- days and rebuilding ----
LRESULT CKorvaneDlg::OnDatePicked(WPARAM wParam, LPARAM)
{
    if (wParam != 1026 || m_views.pCalendar == nullptr) return 0;
    int ymd[3] = {0, 0, 0};
    m_views.pCalendar->GetDate(ymd);
    m_bTimeChoice = FALSE;
    const CString folder = m_results.FindDayFolder(ymd[0], ymd[1], ymd[2]);
    if (!folder.IsEmpty() && folder != m_strSearchPath) {
        StartSearch(folder, FALSE);
    } else {
        FilterGroupsByDay(FALSE);
    }
    return 0;
}

LRESULT CKorvaneDlg::OnStartQuery(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 1027) {
        const CString path = m_views.pCriteria != nullptr ? m_views.pCriteria->GetQueryPath() : CString();
        if (path.GetLength() > 3) CSetting::GetInstance()->SetLastFolder(path);
        StartSearch(path, TRUE);
        return 0;
    }
    if (wParam != 1032 || m_views.pVideo == nullptr) return 0;
    std::vector<_tagRecGroupEx>& playlist = m_views.pVideo->GetGroupList();
    // lParam counts in the shown list; the group itself is found by its identity.
    if (lParam > 0 && static_cast<size_t>(lParam) <= playlist.size()) {
        const GroupKey key = MakeGroupKey(playlist[static_cast<size_t>(lParam - 1)]);
        const int cur = m_views.pVideo->GetCurGroup();
        if (cur >= 0 && static_cast<size_t>(cur) < playlist.size() &&
            MakeGroupKey(playlist[static_cast<size_t>(cur)]) == m_keyMenuGroup) {
            m_views.pVideo->SetGroupList(&m_results.m_vecGroup);
        }
        m_results.RemoveGroup(key);
    }
    LoadFileList(FALSE);
    return 0;
}

// ---- playing ----
BOOL CKorvaneDlg::PlayGroup(int nIndex)
{
    if (m_views.pVideo == nullptr) return FALSE;
    // Every caller is a user's choice: the file list, a thumbnail, the picker.
    ShowVideoPage();
    const BOOL ok = m_views.pVideo->PlayGroupAt(nIndex);
    RefreshRows();
    return ok;
}

void CKorvaneDlg::ShowPreviewOf(int nGroupIndex)
{
    if (m_views.pPreview != nullptr) m_views.pPreview->ShowPreviewID(nGroupIndex);
}

LRESULT CKorvaneDlg::OnFileListNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 1021) PlayGroup(static_cast<int>(lParam));
    return 0;
}

LRESULT CKorvaneDlg::OnPreviewPlay(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 1002) PlayGroup(static_cast<int>(lParam));
    return 0;
}

LRESULT CKorvaneDlg::OnPickerPlay(WPARAM wParam, LPARAM)
{
    PlayGroup(static_cast<int>(wParam));
    return 0;
}

// ---- the older player ----
void CKorvaneDlg::HandOverToOldPlayer(const CString& path)
{
    const CString folder = GetOldPlayerFolder();
    const CString ini = folder + L"TEMP_DIR.INI";
    ::WritePrivateProfileStringW(L"DIROPEN", L"DIR", path, ini);
    const CString program = folder + L"Qarnet";
    SECURITY_ATTRIBUTES process{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    SECURITY_ATTRIBUTES thread{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    STARTUPINFO si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    wchar_t empty[1] = {0};
    if (!::CreateProcess(program, empty, &process, &thread, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, folder, &si,
                         &pi)) {
        WRITE_LOG(L"Search: the older player %s could not be started", program.GetString());
        ShowFailure(12013, path);
        return;
    }
    WRITE_LOG(L"Search: %s handed to the older player", path.GetString());
    CSetting::GetInstance()->m_bHandOff = 1;
    PostMessage(WM_CLOSE, 0, 0);
}
