// The main window's frame: creation, layout, full screen, painting, keys, closing, destruction, drops,
// device changes and requests from a second start.
#include "KorvaneDlg.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "CommonFunc.h"
#include "DlgLoading.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgSearchFile.h"
#include "DlgTop.h"
#include "ImgBase.h"
#include "Language.h"
#include "LogFile.h"
#include "PathManager.h"
#include "Setting.h"
#include "Utils.h"
#include "win/profile.h"
#include "win/text.h"

namespace {

// Timer id tested in OnTimer; StartFrames sets timer 1, which is this one, so the two values must
// stay equal.
constexpr UINT_PTR kMapTimer = 1;
constexpr UINT kCommandOpen = 57601;
constexpr UINT kCommandSearchDialog = 32776;
constexpr UINT kKeyF11 = 0x7A;

// Registers the main dialog's template at most once per process: the static's initializer runs
// only on the first call, however many dialogs are built.
void RegisterMainTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CKorvaneDlg::IDD;
        t.dwStyle = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 653;
        t.cy = 437;
        t.lpszClassName = L"Korvane";
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// A second close request while a question of the first is open does nothing.
std::atomic<bool> g_bCloseAsking{false};

}  // namespace

// The command range sends every id from the group menu's first delete id through its last save id
// to OnGroupMenuCommand.
BEGIN_MESSAGE_MAP(CKorvaneDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_QUERYDRAGICON()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_NCHITTEST()
    ON_WM_TIMER()
    ON_WM_DROPFILES()
    ON_WM_DEVICECHANGE()
    ON_WM_COPYDATA()
    ON_MESSAGE(WM_HELP, &CKorvaneDlg::OnHelpMsg)
    ON_COMMAND(kCommandOpen, &CKorvaneDlg::OnFileOpen)
    ON_COMMAND(kCommandSearchDialog, &CKorvaneDlg::OnSearchDialog)
    ON_MESSAGE(WM_PAGE_SWITCH, &CKorvaneDlg::OnSwitchPage)
    ON_MESSAGE(WM_FILELIST_NOTIFY, &CKorvaneDlg::OnFileListNotify)
    ON_MESSAGE(WM_PREVIEW_PLAY, &CKorvaneDlg::OnPreviewPlay)
    ON_MESSAGE(WM_PICKER_PLAY, &CKorvaneDlg::OnPickerPlay)
    ON_MESSAGE(WM_START_QUERY, &CKorvaneDlg::OnStartQuery)
    ON_MESSAGE(WM_DATE_PICKED, &CKorvaneDlg::OnDatePicked)
    ON_MESSAGE(WM_SEARCH_FINISHED, &CKorvaneDlg::OnSearchFinished)
    ON_MESSAGE(WM_ALARMTYPES_READY, &CKorvaneDlg::OnAlarmTypesReady)
    ON_MESSAGE(WM_GROUPS_READY, &CKorvaneDlg::OnGroupsReady)
    ON_MESSAGE(WM_FILEPANEL_REFRESH, &CKorvaneDlg::OnFilePanelRefresh)
    ON_MESSAGE(WM_PICKER_FILL, &CKorvaneDlg::OnPickerFill)
    ON_MESSAGE(WM_PANELFILE_LOADED, &CKorvaneDlg::OnPanelFileLoaded)
    ON_MESSAGE(WM_LIST_LOADED, &CKorvaneDlg::OnListLoaded)
    ON_MESSAGE(WM_OPENFROMINSTANCE, &CKorvaneDlg::OnOpenFromInstance)
    ON_MESSAGE(WM_GROUP_MENU, &CKorvaneDlg::OnGroupMenu)
    ON_MESSAGE(WM_DELETE_CHANNEL, &CKorvaneDlg::OnDeleteChannel)
    ON_MESSAGE(WM_SAVE_CHANNEL, &CKorvaneDlg::OnSaveChannel)
    ON_COMMAND_RANGE(CGroupMenu::ID_DELETE_FIRST, CGroupMenu::ID_SAVE_FIRST + CGroupMenu::kMenuFiles - 1,
                     &CKorvaneDlg::OnGroupMenuCommand)
    ON_MESSAGE(WM_GPSINFO, &CKorvaneDlg::OnGPSInfo)
    ON_MESSAGE(WM_IOINFO, &CKorvaneDlg::OnIOInfo)
    ON_MESSAGE(WM_SENSORINFO, &CKorvaneDlg::OnSensorInfo)
    ON_MESSAGE(WM_VIEW_CHANGED, &CKorvaneDlg::OnSettingChanged)
    ON_MESSAGE(WM_STATUSSETUP_CHANGED, &CKorvaneDlg::OnStatusSetupChanged)
END_MESSAGE_MAP()

CKorvaneDlg::CKorvaneDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    // The template must be registered before a window is created from IDD, and that happens after
    // construction.
    RegisterMainTemplate();
    m_hIcon = ::LoadIcon(nullptr, CSetting::GetInstance()->GetThemePath() + L"icon_128.png");
    m_dwLastGpsTick = ::GetTickCount();
    // Slots 0 to 7 are the numbered lines I/O_1 to I/O_8, and slots 8 to 11 take language strings.
    for (int i = 0; i < 8; ++i)
        m_strLineName[i].Format(L"I/O_%d", i + 1);
    m_strLineName[8] = LangString(10024);
    m_strLineName[9] = LangString(10025);
    m_strLineName[10] = LangString(10026);
    m_strLineName[11] = LangString(10038);
    // Check states are stored one-based in the settings: slot 0 reads setting 1. OnDestroy writes
    // them back the same way.
    for (int i = 0; i < kLineCount; ++i)
        m_nCheckState[i] = CSetting::GetInstance()->GetCheakStat(i + 1);
    m_pVideoBk = CreateImage(1);
    if (m_pVideoBk != nullptr) m_pVideoBk->LoadFile(GetStyleDir() + L"video_bk.jpg");
    m_strSearchPath = CSetting::GetInstance()->GetLastFolder();
}

CKorvaneDlg::~CKorvaneDlg()
{
    // The workers use nothing of the window, but stop before the members they write go away.
    m_search.Stop();
    m_loader.Stop();
    // DestroyPages stops the loader again. The pointers deleted here are null if OnDestroy already
    // ran, and deleting null does nothing.
    DestroyPages();
    delete m_pVideoBk;
    delete m_pLoading;
}

void CKorvaneDlg::DestroyPages()
{
    // The loader's jobs write into the strip: it stops before the pages go.
    m_loader.Stop();
    // Detaches the row job the strip made, because the strip is about to be destroyed.
    m_loader.SetJobs(nullptr, nullptr);
    // Clears every view pointer at once; SetViews cannot do this because it ignores null fields.
    m_views = MainViews();
    for (CDialog* page :
         {static_cast<CDialog*>(m_pTop), static_cast<CDialog*>(m_pPanelFile), static_cast<CDialog*>(m_pPanelVideo)}) {
        // A page whose window was never created, or is already gone, is only deleted.
        if (page != nullptr && page->GetSafeHwnd() != nullptr) page->DestroyWindow();
    }
    delete m_pTop;
    delete m_pPanelFile;
    delete m_pPanelVideo;
    // Nulling the pointers lets this run twice, from OnDestroy and then from the destructor,
    // without a second delete.
    m_pTop = nullptr;
    m_pPanelFile = nullptr;
    m_pPanelVideo = nullptr;
}

HWND CKorvaneDlg::GetTopBarHwnd() const { return m_pTop != nullptr ? m_pTop->GetSafeHwnd() : nullptr; }
HWND CKorvaneDlg::GetFilePageHwnd() const { return m_pPanelFile != nullptr ? m_pPanelFile->GetSafeHwnd() : nullptr; }
HWND CKorvaneDlg::GetVideoPageHwnd() const { return m_pPanelVideo != nullptr ? m_pPanelVideo->GetSafeHwnd() : nullptr; }

// Merges the new views: only non-null fields overwrite, so a partial set from one page keeps the
// pointers another page supplied.
void CKorvaneDlg::SetViews(const MainViews& views)
{
    if (views.pCalendar != nullptr) m_views.pCalendar = views.pCalendar;
    if (views.pCriteria != nullptr) m_views.pCriteria = views.pCriteria;
    if (views.pVideo != nullptr) m_views.pVideo = views.pVideo;
    if (views.pPreview != nullptr) m_views.pPreview = views.pPreview;
    if (views.pVideoPage != nullptr) m_views.pVideoPage = views.pVideoPage;
    if (views.pStrip != nullptr) m_views.pStrip = views.pStrip;
    if (views.pFileList != nullptr) m_views.pFileList = views.pFileList;
    if (views.pSearchDialog != nullptr) m_views.pSearchDialog = views.pSearchDialog;
}

BOOL CKorvaneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowText(LangString(10005));
    // Children come first: StartFrames needs the video page and its curve window, and RecalcLayout
    // returns early until all three pages exist.
    CreateChildren();
    ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    StartFrames();
    ShowWindow(SW_MAXIMIZE);
    m_bMaximized = TRUE;
    RecalcLayout();

    CSetting* pSetting = CSetting::GetInstance();
    const CString startFile = pSetting->GetStartFile();
    const CString startFolder = pSetting->GetStartFolder();
    // A start file wins over a start folder; with neither set, the window opens with nothing
    // loaded.
    if (!startFile.IsEmpty()) {
        OpenFile(startFile);
    } else if (!startFolder.IsEmpty()) {
        StartSearch(startFolder, TRUE);
    }
    // Posted rather than sent, so the file tab is selected after initialization returns and the
    // dialog is showing.
    if (m_pTop != nullptr) m_pTop->PostMessage(WM_COMMAND, CDlgTop::IDC_TAB_FILE, 0);
    DragAcceptFiles(m_hWnd, TRUE);
    InitIONames();
    return TRUE;
}

void CKorvaneDlg::CreateChildren()
{
    m_pPanelFile = new CDlgPanelFile(this);
    m_pPanelFile->Create(CDlgPanelFile::IDD, this);
    m_pPanelFile->ShowWindow(SW_HIDE);  // hidden, not merely not shown: it stays so when the dialog shows
    m_pPanelVideo = new CDlgPanelVideo(this);
    m_pPanelVideo->Create(CDlgPanelVideo::IDD, this);
    m_pPanelVideo->ShowWindow(SW_SHOW);
    m_pTop = new CDlgTop(this);
    m_pTop->Create(CDlgTop::IDD, this);
    m_pTop->ShowWindow(SW_SHOW);

    // The file page supplies its own views; the video grid, video page and search runner are added
    // before the merge.
    MainViews views = m_pPanelFile->GetViews();
    views.pVideo = &m_pPanelVideo->GetVideo();
    views.pVideoPage = m_pPanelVideo;
    views.pSearchDialog = GetSearchDialogRunner();
    SetViews(views);
    // A click on the calendar while a search or list build runs would start another under it.
    m_pPanelFile->GetCalendar().SetBusyCheck([this] { return IsLoadingVisible(); });
    // The channel rows are made on the list loader; the thumbnail pages load their own page.
    m_loader.SetJobs(nullptr, m_pPanelFile->GetStrip().MakeRowsJob());
    // A double click on the strip plays the recording of that moment in the video grid.
    m_pPanelFile->GetStrip().SetSeekTarget(m_pPanelVideo->GetVideo().GetSafeHwnd());
    // The loading window is made last; until it exists IsLoadingVisible returns false and
    // ShowLoading does nothing.
    m_pLoading = new CDlgLoading(this);
    m_pLoading->Create(this);
}

void CKorvaneDlg::InitIONames()
{
    // Gives any slot still empty a zero-based name, e.g. an empty slot 3 becomes IO_3.
    for (int i = 0; i < kLineCount; ++i) {
        if (m_strLineName[i].IsEmpty()) m_strLineName[i].Format(L"IO_%d", i);
    }
}

void CKorvaneDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kMapTimer) OnMapTimer();
}

void CKorvaneDlg::RecalcLayout()
{
    // Does nothing until all three pages exist and the video page has a window, so WM_SIZE
    // messages during creation are ignored.
    if (GetVideoPageHwnd() == nullptr || m_pTop == nullptr || m_pPanelFile == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    // A one-pixel border is kept on every side; it shows as the grey frame that OnPaint fills.
    CRect inner(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
    if (inner.Width() <= 0 || inner.Height() <= 0) return;
    // Full screen hides the top bar and gives the video page the whole inner area; the file page
    // is not moved.
    if (m_bFullScreen) {
        m_pTop->ShowWindow(SW_HIDE);
        if (!m_pPanelVideo->IsFullScreen()) m_pPanelVideo->SetFullScreen(TRUE);
        m_pPanelVideo->MoveWindow(inner.left, inner.top, inner.Width(), inner.Height());
        return;
    }
    m_pTop->ShowWindow(SW_SHOW);
    if (m_pPanelVideo->IsFullScreen()) m_pPanelVideo->SetFullScreen(FALSE);
    m_pTop->MoveWindow(inner.left, inner.top, inner.Width(), kTopHeight);
    // Panels start at y = kTopHeight and end one pixel above the bottom: with a client height of
    // 700 they are 699 - kTopHeight tall.
    const int height = rc.Height() - (kTopHeight + 1);
    m_pPanelFile->MoveWindow(inner.left, kTopHeight, inner.Width(), height);
    m_pPanelVideo->MoveWindow(inner.left, kTopHeight, inner.Width(), height);
    m_Map.MoveWnd();
    SetRoundRectRgn(m_hWnd, rc.left, rc.top, rc.right + 1, rc.bottom + 1, 6, 6);
}

void CKorvaneDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // Only maximize and restore change m_bMaximized; other types leave it as it was, and type 9 is
    // treated like a restore.
    if (nType == SIZE_MAXIMIZED) {
        m_bMaximized = TRUE;
    } else if (nType == SIZE_RESTORED || nType == 9) {
        m_bMaximized = FALSE;
    }
    RecalcLayout();
    if (m_pTop != nullptr && m_pTop->GetSafeHwnd() != nullptr) m_pTop->UpdateMaxButton();
    // After a restore, the top bar and the curve window are repainted at once instead of waiting
    // for their next paint.
    if (nType == SIZE_RESTORED && m_pTop != nullptr && m_pTop->GetSafeHwnd() != nullptr) {
        m_pTop->Invalidate();
        m_pTop->UpdateWindow();
        if (m_pPanelVideo != nullptr) {
            m_pPanelVideo->GetCurve().Invalidate();
            m_pPanelVideo->GetCurve().UpdateWindow();
        }
    }
}

// Background erasing is skipped because OnPaint fills the whole client area, which avoids flicker
// under the children.
BOOL CKorvaneDlg::OnEraseBkgnd(CDC*) { return TRUE; }

HCURSOR CKorvaneDlg::OnQueryDragIcon() { return m_hIcon; }

void CKorvaneDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // When minimized, the icon is drawn centred as a 32 by 32 image.
    if (IsIconic()) {
        ::DrawIcon(dc.m_hDC, (rc.Width() - 32) / 2, (rc.Height() - 32) / 2, m_hIcon);
        return;
    }
    // The children cover all but the one-pixel border: that shows as the grey frame.
    FillSolidRect(dc.m_hDC, rc, RGB(127, 127, 127));
}

// Any point in the client rectangle that reaches this window is reported as caption, so pressing
// the visible border drags the window; other points get default handling.
LRESULT CKorvaneDlg::OnNcHitTest(CPoint point)
{
    CPoint pt = point;
    ScreenToClient(&pt);
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(pt)) return HTCAPTION;
    return CDialog::OnNcHitTest(point);
}

LRESULT CKorvaneDlg::OnHelpMsg(WPARAM, LPARAM) { return 0; }

void CKorvaneDlg::ShowPanel(int nIndex)
{
    // Only 0 (file page) and 1 (video page) are accepted; any other value leaves the current page
    // showing.
    if (nIndex > 1 || nIndex < 0) return;
    m_nPanel = nIndex;
    if (m_pPanelFile != nullptr) m_pPanelFile->ShowWindow(nIndex == 0 ? SW_SHOW : SW_HIDE);
    if (m_pPanelVideo != nullptr) m_pPanelVideo->ShowWindow(nIndex == 1 ? SW_SHOW : SW_HIDE);
}

void CKorvaneDlg::ShowTopBar(BOOL bShow)
{
    if (m_pTop != nullptr) m_pTop->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

LRESULT CKorvaneDlg::OnSwitchPage(WPARAM wParam, LPARAM)
{
    // 1113 shows the file page and 1114 the video page; any other value is ignored and returns 0.
    if (wParam != 1113 && wParam != 1114) return 0;
    ShowPanel(wParam == 1113 ? 0 : 1);
    if (m_pTop != nullptr) m_pTop->SetTabState(wParam == 1113 ? 0 : 1);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return 0;
}

void CKorvaneDlg::ShowVideoPage()
{
    // Going through the top bar keeps its tab state in step; without a top bar the page switch is
    // posted instead.
    if (IsVideoPageVisible()) return;
    if (m_pTop != nullptr) {
        m_pTop->OnVideoTab();
    } else {
        PostMessage(WM_PAGE_SWITCH, 1114, 0);
    }
}

void CKorvaneDlg::ToggleFullScreen()
{
    // Full screen shows the Video page alone: from any other page it would leave a blank band.
    if (!m_bFullScreen && !IsVideoPageVisible()) return;
    m_bFullScreen = !m_bFullScreen;
    RecalcLayout();
}

HWND CKorvaneDlg::GetVideoGridHwnd() const
{
    const HWND h = m_views.pVideo != nullptr ? m_views.pVideo->GetHwnd() : nullptr;
    // Falls back to the dialog's own handle when the grid view or its window is missing.
    return h != nullptr ? h : m_hWnd;
}

BOOL CKorvaneDlg::IsVideoPageVisible() const { return m_nPanel == 1; }

void CKorvaneDlg::OnEscape()
{
    // Escape first leaves full screen. Outside full screen it asks to close, and only when the
    // window is enabled.
    if (m_bFullScreen) {
        m_bFullScreen = FALSE;
        RecalcLayout();
        return;
    }
    if (IsWindowEnabled()) OnCancel();
}

BOOL CKorvaneDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        switch (pMsg->wParam) {
        case VK_RETURN:
            return FALSE;  // to the focused control, never the default button
        case VK_ESCAPE:
            // When the window is disabled and not in full screen, Escape passes on to normal
            // handling.
            if (m_bFullScreen || IsWindowEnabled()) {
                OnEscape();
                return TRUE;
            }
            return FALSE;
        case kKeyF11:
            ToggleFullScreen();
            return TRUE;
        // F1 is swallowed here, and WM_HELP is also answered by OnHelpMsg with 0.
        case VK_F1:
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CKorvaneDlg::OnCancel()
{
    // exchange returns the old value, so if a close question is already open this call returns at
    // once.
    if (g_bCloseAsking.exchange(true)) return;
    // The guard's destructor clears the flag on every return below, including the refusals.
    struct Reset {
        ~Reset() { g_bCloseAsking = false; }
    } reset;
    CSetting* pSetting = CSetting::GetInstance();
    // While an export runs, the user must confirm first, and refusing cancels the close.
    if (m_views.pVideo != nullptr && m_views.pVideo->IsExporting()) {
        if (AfxMessageBox(LangString(11083), MB_OKCANCEL) != IDOK) {
            // A refused close takes back the restart a setting asked for: it applies at the next start.
            pSetting->m_bRestart = 0;
            return;
        }
    }
    // The general exit question is skipped when a hand-off or restart is pending or the window is
    // minimized. For example, a map type change sets m_bRestart and closes without asking.
    if (pSetting->m_bHandOff == 0 && pSetting->m_bRestart == 0 && !IsIconic()) {
        if (AfxMessageBox(LangString(11113), MB_OKCANCEL) != IDOK) return;
    }
    EndDialog(IDCANCEL);
}

void CKorvaneDlg::CloseUnasked()
{
    // What runs stops with the window (OnDestroy); a conversion leaves an older file whole.
    EndDialog(IDCANCEL);
}

void CKorvaneDlg::OnDestroy()
{
    // Searching and playback stop and the map is freed before the pages are destroyed below.
    StopSearch();
    if (m_views.pVideo != nullptr) m_views.pVideo->StopPlay();
    m_Map.FreeMap();
    for (int i = 0; i < kLineCount; ++i)
        CSetting::GetInstance()->SetCheakStat(i + 1, m_nCheckState[i]);
    if (m_pLoading != nullptr) {
        if (m_pLoading->GetSafeHwnd() != nullptr) m_pLoading->DestroyWindow();
        delete m_pLoading;
        m_pLoading = nullptr;
    }
    DestroyPages();
    CDialog::OnDestroy();
}

void CKorvaneDlg::OnDropFiles(HDROP hDropInfo)
{
    SetForegroundWindow();
    // Only the first item counts; its name is taken whole, however long.
    CString path;
    // Asking with index 0xFFFFFFFF returns the item count. A null buffer returns the name's length
    // without its terminator, so the buffer gets one extra slot, which resize then drops.
    if (DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFile(hDropInfo, 0, nullptr, 0);
        std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
        DragQueryFile(hDropInfo, 0, buffer.data(), length + 1);
        buffer.resize(length);
        path = CString(buffer);
    }
    // The drop handle is released before any work is done, on every path.
    DragFinish(hDropInfo);
    if (path.IsEmpty()) return;
    struct stat st {};
    // A directory starts a search and becomes the last folder. Anything else, including a path
    // that stat cannot read, is opened as a file.
    if (::stat(CStringToUtf8(path).GetString(), &st) == 0 && S_ISDIR(st.st_mode)) {
        CSetting::GetInstance()->SetLastFolder(path);
        StartSearch(path, TRUE);
    } else {
        OpenFile(path);
    }
}

BOOL CKorvaneDlg::OnDeviceChange(UINT nEventType, DWORD_PTR dwData)
{
    // A zero dwData carries no device record, so FALSE is returned and the criteria view is not
    // told.
    if (dwData == 0) {
        TraceDebug(L"OnDeviceChange() -- NULL == pDBD\n");
        return FALSE;
    }
    if (m_views.pCriteria != nullptr) m_views.pCriteria->OnDeviceChange(nEventType, dwData);
    return TRUE;
}

LRESULT CKorvaneDlg::OnOpenFromInstance(WPARAM, LPARAM)
{
    // A second start without a path: only show the window.
    ShowWindow(SW_SHOWNOACTIVATE);
    return 0;
}

BOOL CKorvaneDlg::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyData)
{
    int type = 0;
    CString path;
    // Checked here as well, so a foreign copy-data message returns FALSE without showing the
    // window.
    if (pCopyData == nullptr || pCopyData->dwData != WM_OPENFROMINSTANCE) return FALSE;
    // A request that fails the checks still brings the window forward, but is reported as not
    // handled.
    if (!ReadOpenRequest(pCopyData, &type, path)) {
        ShowWindow(SW_SHOWNOACTIVATE);
        return FALSE;
    }
    HandleOpenRequest(type, path);
    return TRUE;
}

void CKorvaneDlg::HandleOpenRequest(int nType, const CString& path)
{
    // While a request is being handled (state 1), a second request marks state 2. Any further
    // request that arrives before the handling ends is dropped, and handling resets the state to
    // 0.
    if (m_nInstanceState == 2) return;
    if (m_nInstanceState == 1) m_nInstanceState = 2;
    {
        CAutoLock lock(&m_lockInstance);
        WRITE_LOG(L"open request %d: %s", nType, path.GetString());
        m_nInstanceState = 1;
        // Type 1 opens a file and type 2 searches a folder; these are the only two types
        // ReadOpenRequest accepts, and either one stops a running search first.
        if (nType == 1) {
            StopSearch();
            OpenFile(path);
        } else if (nType == 2) {
            StopSearch();
            StartSearch(path, TRUE);
        }
        m_nInstanceState = 0;
    }
    ShowWindow(SW_SHOWNOACTIVATE);
}

// Copies exactly 48 bytes; the name is terminated only if the stored bytes are.
void CKorvaneDlg::GetPluginName(char out[48]) const { std::memcpy(out, m_results.m_PluginName, 48); }

BOOL CKorvaneDlg::IsLoadingVisible() const { return m_pLoading != nullptr && m_pLoading->IsLoadingVisible(); }

void CKorvaneDlg::ShowLoading(BOOL bShow)
{
    // Before the loading window exists, showing or hiding it does nothing.
    if (m_pLoading == nullptr || m_pLoading->GetSafeHwnd() == nullptr) return;
    if (bShow) {
        m_pLoading->ShowLoading();
    } else {
        m_pLoading->HideLoading();
    }
}
