// The video grid: playlist, opening and stopping groups, panes and layout, the position timer, the
// sliders and the on-screen text lines.

#include "DlgVideo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "CommonFunc.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgCtrlBar.h"
#include "GPSExport.h"
#include "GpsText.h"
#include "Language.h"
#include "Setting.h"
#include "VideoMainLink.h"
#include "WindowMessages.h"
#include "win/files.h"
#include "win/text.h"
#include "MemDCEx.h"

namespace {

// The function-local static runs the lambda only on the first call, so the dialog template is
// registered once however many grids are constructed.
void RegisterVideoTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = IDD_DLG_VIDEO;
        t.dwStyle = WS_CHILD | WS_VISIBLE | DS_SETFONT;
        t.cx = 400;
        t.cy = 300;
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// A narrow path of a record (at most 260 bytes, maybe without terminator).
std::string RecordPath(const char* p) { return std::string(p, strnlen(p, 260)); }

// Recording text of a fixed-size field.
CString FieldText(const char* p, size_t n) { return CString(winbase::DecodeRecordingText(p, n)); }

// Thumbnails the program made itself: in its private temporary folder, named "preview...".
bool IsOwnThumbnail(const CString& path)
{
    // GetTempPathW fills the temporary folder with its trailing separator, and a return of 0 means
    // failure, so nothing counts as an own thumbnail then.
    wchar_t folder[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, folder) == 0) return false;
    const CString prefix = CString(folder) + L"preview";
    // The name must be longer than the prefix and start with it (case-sensitive CString compare).
    // With a temp folder "C:\T\", "C:\T\preview7.jpg" passes, while "C:\T\preview" alone fails
    // because the lengths are equal.
    if (path.GetLength() <= prefix.GetLength() || path.Left(prefix.GetLength()) != prefix) return false;
    // A name with a '/' anywhere after the prefix is refused.
    return path.Mid(prefix.GetLength()).Find(L'/') < 0;
}

}  // namespace

// Besides the window messages, the map routes the player's first-frame notice (set in OpenGroup),
// the posted end of play (EndCallBack), the slider notices and the control-bar buttons to their
// handlers.
BEGIN_MESSAGE_MAP(CDlgVideo, CDialog)
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_INIT_DRAW, &CDlgVideo::OnInitDraw)
    ON_MESSAGE(WM_PLAY_END, &CDlgVideo::OnPlayEnd)
    ON_MESSAGE(WM_VIDEO_SEEK, &CDlgVideo::OnVideoSeek)
    ON_MESSAGE(WM_PROGRESS_PRESS, &CDlgVideo::OnProgressPress)
    ON_MESSAGE(WM_PROGRESS_DRAG, &CDlgVideo::OnProgressDrag)
    ON_MESSAGE(WM_PROGRESS_RELEASE, &CDlgVideo::OnProgressRelease)
    ON_MESSAGE(WM_PROGRESS_HOVER, &CDlgVideo::OnProgressHover)
    ON_MESSAGE(WM_CTRLBAR_COMMAND, &CDlgVideo::OnCtrlBarCommand)
END_MESSAGE_MAP()

CDlgVideo::CDlgVideo()
{
    // Registration must come before the template ID is set, so that Create can resolve it.
    RegisterVideoTemplate();
    m_nIDTemplate = IDD_DLG_VIDEO;
}

CDlgVideo::~CDlgVideo()
{
    // Clearing the list here deletes no thumbnails; only SetGroupList and OnDestroy do that.
    m_vecGroups.clear();
    // After OnDestroy these pointers are already null, so these deletes do nothing on the normal
    // path.
    delete m_pCtrlBar;
    m_pCtrlBar = nullptr;
    delete m_pConvertDlg;
    delete m_pConvertBatch;
}

BOOL CDlgVideo::CreateGrid(CWnd* pParent) { return Create(IDD_DLG_VIDEO, pParent); }

BOOL CDlgVideo::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Panes go into the arrangement in index order, so arrangement slot i is pane i, which
    // OpenGroup and TogglePaneAlone rely on.
    for (int i = 0; i < kVideoPaneCount; ++i) {
        m_wndVideo[i].SetVideoDlg(this);
        m_wndVideo[i].CreatePane(this, IDC_VIDEO_PANE_FIRST + i, i);
        m_wndVideo[i].SetSelected(FALSE);
        m_Arrange.AddWindow(&m_wndVideo[i]);
    }
    m_wndVideo[m_nSelected].SetSelected(TRUE);
    // From here on LayoutChildren does real work; an earlier OnSize returns at its guard.
    m_bPanesMade = true;

    // The setting is the grid side; clamped to 1..3 and squared, it gives 1, 4 or 9 panes.
    const int wndNum = std::clamp(static_cast<int>(CSetting::GetInstance()->m_nWndNum), 1, 3);
    ShowPaneCount(wndNum * wndNum);

    m_pCtrlBar = new CDlgCtrlBar();
    m_pCtrlBar->CreateBar(this);
    m_pCtrlBar->SetNotifyWnd(m_hWnd);
    m_pCtrlBar->GetPositionSlider().SetNotifyWnd(m_hWnd);
    m_pCtrlBar->GetVolumeSlider().SetNotifyWnd(m_hWnd);
    // The slider starts at 50, the same value OpenGroup gives the player's volume.
    m_pCtrlBar->GetVolumeSlider().SetPos(50);
    m_pCtrlBar->SetVideoDlg(this);
    m_pCtrlBar->ShowWindow(SW_SHOW);
    ShowConvertDlg(m_pConvertDlg, this, SW_HIDE, TRUE);
    m_pConvertBatch = new CDlgConvertBatch(this);
    // If the batch dialog can't be created it is freed and left null; every later use checks for
    // null.
    if (m_pConvertBatch->Create(CDlgConvertBatch::IDD, this)) {
        m_pConvertBatch->ShowWindow(SW_HIDE);
        m_pConvertBatch->CenterWindow();
        m_pConvertBatch->SetCtrlBar(m_pCtrlBar);
    } else {
        delete m_pConvertBatch;
        m_pConvertBatch = nullptr;
    }
    m_pGpsExport = CreateGpsExportDlg(this);
    // This runs after the control bar exists, so the bar gets its place in the first layout.
    LayoutChildren();
    return TRUE;
}

// ---- playlist ----

void CDlgVideo::DeleteThumbnails(const std::vector<_tagRecGroupEx>& old, const std::vector<_tagRecGroupEx>* pNew)
{
    // An old entry's picture is deleted only if no entry of the new list names the same path
    // (exact byte compare) and it lies in the program's own temp thumbnails. A null new list keeps
    // nothing.
    for (const _tagRecGroupEx& e : old) {
        const std::string narrow = RecordPath(e.szPicPath);
        if (narrow.empty()) continue;
        bool named = false;
        if (pNew != nullptr) {
            for (const _tagRecGroupEx& n : *pNew)
                named = named || RecordPath(n.szPicPath) == narrow;
        }
        // The path is widened only to test it against the temp folder and to delete it.
        const CString path = Utf8ToCString(narrow.c_str());
        // Only what the program made itself, and never a picture the new list still shows.
        if (!named && IsOwnThumbnail(path)) DeleteFileW(path);
    }
}

// The chosen index goes back to 0. The playback that is running is not stopped here.
void CDlgVideo::SetGroupList(const std::vector<_tagRecGroupEx>* pGroups)
{
    m_nCurGroup = 0;
    std::vector<_tagRecGroupEx> old;
    // The old list is moved out first, so m_vecGroups is empty while its thumbnails are deleted. A
    // null pGroups leaves the list empty.
    old.swap(m_vecGroups);
    DeleteThumbnails(old, pGroups);
    if (pGroups != nullptr) m_vecGroups = *pGroups;
}

BOOL CDlgVideo::PlayGroupAt(int nIndex)
{
    // An index outside the list changes nothing and returns FALSE.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vecGroups.size())) return FALSE;
    m_nCurGroup = nIndex;
    // The group counts as played even if opening fails below, so HasPlayedGroup and the replay
    // button refer to this index.
    m_bGroupPlayed = TRUE;
    // OpenGroup is given a copy of the record, not a reference into m_vecGroups.
    const _tagRecGroup group = m_vecGroups[nIndex].group;
    const BOOL opened = OpenGroup(&group);
    // Whatever the result: the picker marks the group chosen, and the G-sensor curve keeps nothing
    // of the recording played before.
    videolink::SelectPickerItem(nIndex);
    videolink::ClearSensorSamples();
    return opened;
}

BOOL CDlgVideo::PlayFile(const wchar_t* pszPath)
{
    // Null or empty paths are refused.
    if (pszPath == nullptr || pszPath[0] == 0) return FALSE;
    const std::string narrow = winbase::WideToUtf8(pszPath);
    // RecordPath reads at most 260 bytes, so a longer name could never compare equal.
    if (narrow.size() >= 260) return FALSE;  // no record field can hold it
    for (size_t i = 0; i < m_vecGroups.size(); ++i) {
        const _tagRecGroup& g = m_vecGroups[i].group;
        // At most 16 file slots of each group are searched. The compare ignores case, and the
        // first group holding the file is played.
        for (int k = 0; k < std::min(g.nCount, 16); ++k) {
            if (strcasecmp(RecordPath(g.szFile[k]).c_str(), narrow.c_str()) == 0)
                return PlayGroupAt(static_cast<int>(i));
        }
    }
    return FALSE;
}

BOOL CDlgVideo::OpenGroup(const _tagRecGroup* pGroup)
{
    if (pGroup == nullptr) return FALSE;
    // Any open recording is closed first, which kills the timer and clears the clip marks.
    StopPlay();
    // The channel count is clamped to 0..kVideoPaneCount; only that many pane views are handed to
    // the player.
    const int n = std::clamp(static_cast<int>(pGroup->nCount), 0, kVideoPaneCount);
    HWND windows[kVideoPaneCount] = {};
    for (int i = 0; i < n; ++i)
        windows[i] = m_wndVideo[i].GetViewHwnd();
    // A group with no channels still shows one pane.
    ShowPaneCount(std::max(n, 1));

    const int result = m_Player.OpenFile(pGroup, pGroup->nChannel, windows, n, 1);
    // A recording that asks for a password returns without the error message.
    if (result == AVPLAY_NEED_PASSWORD) return FALSE;
    // An open with no channels counts as a failure too; the player is closed again if it had
    // opened.
    if (result != 0 || n == 0) {
        if (m_Player.IsOpen()) m_Player.CloseFile();
        AfxMessageBox(LangString(10501), MB_OK);
        return FALSE;
    }
    m_nOpenCount = n;
    // The generation is compared in OnPlayEnd, so an end message posted for an earlier open is
    // ignored.
    m_dwOpenGeneration = m_Player.GetGeneration();
    m_IoName = pGroup->ioName;

    // Clip counters start over for each recording; MarkClip uses m_nClipsAdded to tell this
    // recording's tasks from older ones.
    m_nClipsAdded = 0;
    m_nClipStart = m_nClipEnd = -1;
    m_bClipPending = FALSE;
    if (m_pCtrlBar != nullptr) m_pCtrlBar->UpdateABMarks();
    // The player then posts WM_INIT_DRAW with a channel number, and OnInitDraw sizes that pane to
    // the picture.
    m_Player.SetMsgInitDraw(m_hWnd, WM_INIT_DRAW);
    m_Player.GetFileInfo(&m_FileInfo);
    // Terminal info must be read before ShowDriverOSD and ShowPlateOSD, which take their text from
    // it.
    m_Player.GetTerminalInfo(&m_TerminalInfo);
    videolink::CenterFirstGPS(m_Player);
    ShowDriverOSD();
    ShowPlateOSD();
    videolink::RegisterInfoFrames(m_Player);
    m_Player.SetEndCallBack(this, &CDlgVideo::EndCallBack);

    // The slider works in milliseconds: OnTimer sets it from GetPlayTime and divides by 1000 only
    // for the time text.
    const int total = m_Player.GetTotalTime();
    if (m_pCtrlBar != nullptr) {
        m_pCtrlBar->GetPositionSlider().SetRange(0, total);
        m_pCtrlBar->GetPositionSlider().SetPos(0);
        // Only this recording's clips on its slider.
        m_pCtrlBar->RefreshMarks();
    }
    m_Player.SetPlayMode(GetSoundChannel());
    m_Player.SetMinPlayRate(CSetting::GetInstance()->GetMinPlayRate());
    m_Player.Play();
    // The current rate is set again after Play, so the open recording runs at it.
    m_Player.SetPlayRate(m_Player.GetPlayRate());
    // Slider and sound agree from the start.
    if (m_pCtrlBar != nullptr) m_pCtrlBar->GetVolumeSlider().SetPos(50);
    m_Player.SetVolume(50);
    // Sound is always switched on at open, whatever m_bSound was before.
    SetSound(TRUE);
    if (m_pCtrlBar != nullptr) m_pCtrlBar->ShowSoundButton(TRUE);
    // The position timer ticks once a second until StopPlay or OnDestroy kills it.
    SetTimer(kVideoPositionTimer, 1000);

    // Mirror choices are kept per channel across recordings and applied again here.
    for (int i = 0; i < n; ++i)
        m_Player.SetMirrorMode(i, m_nMirror[i]);

    if (m_pCtrlBar != nullptr) {
        m_pCtrlBar->ShowPlayButton(m_Player.IsPaused());
        // The duration arrives in milliseconds and the bar is given seconds; for example, 125000
        // becomes 125.
        m_pCtrlBar->SetFileInfo(&m_FileInfo, m_FileInfo.nDuration / 1000);
        m_pCtrlBar->SetPlayTime(0);
        m_pCtrlBar->UpdateRateText();
    }
    videolink::SetPlayFileInfo(m_FileInfo);

    // If a single pane other than pane 0 was shown alone, pane 0 is selected and shown alone
    // instead.
    if (m_Arrange.GetCurrentMode() == CArrangeWindow::kModeSingle && m_Arrange.GetSingleIndex() != 0) {
        SelectPane(0);
        const RECT rc = GetPanesRect();
        m_Arrange.ShowSingle(&rc, 0);
        m_Player.AdjustedWnd();
    }
    videolink::SetSensorDate(m_FileInfo.stStart);
    return TRUE;
}

void CALLBACK CDlgVideo::EndCallBack(int, void* pUser)
{
    // A null user pointer is ignored.
    auto* self = static_cast<CDlgVideo*>(pUser);
    if (self == nullptr) return;
    // The generation of the open this end belongs to; a later open makes the message stale.
    ::PostMessage(self->m_hWnd, WM_PLAY_END, static_cast<WPARAM>(self->m_Player.GetGeneration()), 0);
}

void CDlgVideo::StopPlay()
{
    // With nothing open nothing happens; the clip state and timer are left as they are.
    if (!m_Player.IsOpen()) return;
    KillTimer(kVideoPositionTimer);
    m_Player.Stop();
    m_Player.CloseFile();
    videolink::DropQueuedFrames();
    // The chosen group index and m_bGroupPlayed are kept, so the play button can open the same
    // group again.
    m_nOpenCount = 0;
    // A clip begun in the recording ends with it.
    m_nClipStart = m_nClipEnd = -1;
    m_bClipPending = FALSE;
    ResetPanes();
    if (m_pCtrlBar != nullptr) {
        m_pCtrlBar->ShowPlayButton(TRUE);
        m_pCtrlBar->ShowSoundButton(m_bSound);
        m_pCtrlBar->RefreshMarks();
    }
    videolink::ClearMapVehicle();
}

void CDlgVideo::PutAtRest()
{
    // Unlike StopPlay, this also forgets the played group and its info, so HasPlayedGroup becomes
    // false and the convert and GPS dialogs lose their group.
    StopPlay();
    m_bGroupPlayed = FALSE;
    m_FileInfo = _tagRecFileInfo{};
    m_TerminalInfo = _tagTerminalInfo{};
    m_IoName = _tagIOName{};
    if (m_pCtrlBar != nullptr) m_pCtrlBar->ShowNoRecording();
    if (m_pConvertDlg != nullptr) m_pConvertDlg->UnloadGroup();
    if (m_pGpsExport != nullptr) m_pGpsExport->UnloadGroup();
    // Its clips are of the recordings before; a list that runs finishes them.
    if (m_pConvertBatch != nullptr && !m_pConvertBatch->IsRunning()) m_pConvertBatch->ClearTasks();
}

int CDlgVideo::GetPlayTime() { return m_Player.GetPlayTime(); }

std::string CDlgVideo::GetOpenGroupId() const
{
    // The id is empty unless something is open and the index is in the list.
    if (!m_Player.IsOpen() || m_nCurGroup < 0 || m_nCurGroup >= static_cast<int>(m_vecGroups.size())) return {};
    const _tagRecGroup& g = m_vecGroups[static_cast<size_t>(m_nCurGroup)].group;
    char start[64] = {};
    // The id is the first file's path, then "|" and the list entry's start as "YYYY-MM-DD
    // hh:mm:ss". It uses the list's start time, not the open file's info.
    std::snprintf(start, sizeof start, "|%04u-%02u-%02u %02u:%02u:%02u", g.stStart.wYear, g.stStart.wMonth,
                  g.stStart.wDay, g.stStart.wHour, g.stStart.wMinute, g.stStart.wSecond);
    return RecordPath(g.szFile[0]) + start;
}

BOOL CDlgVideo::HasPlayedGroup() const
{
    // This stays true after StopPlay and becomes false only through PutAtRest or a list too short
    // for the index.
    return m_bGroupPlayed && m_nCurGroup >= 0 && m_nCurGroup < static_cast<int>(m_vecGroups.size());
}

_tagRecGroup CDlgVideo::GetPlayedGroup() const
{
    if (!HasPlayedGroup()) return _tagRecGroup{};
    _tagRecGroup g = m_vecGroups[static_cast<size_t>(m_nCurGroup)].group;
    // While open, and once the file info holds a year, the file's own start and duration replace
    // the list entry's values.
    if (m_Player.IsOpen() && m_FileInfo.stStart.wYear != 0) {
        g.stStart = m_FileInfo.stStart;
        g.nDuration = m_FileInfo.nDuration;
    }
    return g;
}

void CDlgVideo::GetFileInfo(_tagRecFileInfo* pInfo) const
{
    if (pInfo != nullptr) *pInfo = m_FileInfo;
}

void CDlgVideo::GetTerminalInfo(_tagTerminalInfo* pInfo) const
{
    if (pInfo != nullptr) *pInfo = m_TerminalInfo;
}

void CDlgVideo::ApplyMinPlayRate()
{
    // OpenGroup applies the setting at every open anyway; this only updates a recording that is
    // already open.
    if (m_Player.IsOpen()) m_Player.SetMinPlayRate(CSetting::GetInstance()->GetMinPlayRate());
}

int CDlgVideo::GetSoundChannel() const
{
    // With no list, the selected pane is used if it lies in 0..9, otherwise channel 0.
    if (m_vecGroups.empty()) return (m_nSelected >= 0 && m_nSelected <= 9) ? m_nSelected : 0;
    // With a list, the selected pane is used only if the current group has that many channels. For
    // example, pane 3 with a two-channel group gives 0.
    if (m_nCurGroup >= 0 && m_nCurGroup < static_cast<int>(m_vecGroups.size()) &&
        m_nSelected < m_vecGroups[m_nCurGroup].group.nCount)
        return m_nSelected;
    return 0;
}

int CDlgVideo::GetOpenCount() const { return m_Player.IsOpen() ? m_nOpenCount : 0; }

void CDlgVideo::SetSound(BOOL bOn)
{
    // The flag is stored even when nothing is open, but the next OpenGroup turns sound on again.
    m_bSound = bOn;
    if (!m_Player.IsOpen()) return;
    if (bOn) {
        m_Player.PlaySound(GetSoundChannel());
    } else {
        m_Player.StopSound();
    }
}

// ---- panes and layout ----

CWndVideo* CDlgVideo::GetVideoWnd(int nIndex)
{
    return (nIndex >= 0 && nIndex < kVideoPaneCount) ? &m_wndVideo[nIndex] : nullptr;
}

void CDlgVideo::SelectPane(int nIndex)
{
    // Choosing the pane that is already selected does nothing, so its sound is not restarted.
    if (nIndex < 0 || nIndex >= kVideoPaneCount || nIndex == m_nSelected) return;
    m_wndVideo[m_nSelected].SetSelected(FALSE);
    m_wndVideo[nIndex].SetSelected(TRUE);
    m_nSelected = nIndex;
    // The sound follows only to a pane that shows a channel.
    if (m_Player.IsOpen() && m_bSound && nIndex < m_nOpenCount) m_Player.PlaySound(nIndex);
}

void CDlgVideo::TogglePaneAlone(int nIndex)
{
    if (nIndex < 0 || nIndex >= kVideoPaneCount) return;
    const RECT& area = m_Arrange.GetArea();
    // An arrangement with an empty area has not been laid out yet, so it is laid out first to give
    // ToggleSingle a rectangle.
    if (area.right <= area.left || area.bottom <= area.top) {
        const RECT rc = GetPanesRect();
        m_Arrange.Relayout(&rc, SW_SHOW);
    }
    m_Arrange.ToggleSingle(nIndex);
    // Unlike SelectPane, this moves the selection without moving the sound.
    if (nIndex != m_nSelected) {
        m_wndVideo[m_nSelected].SetSelected(FALSE);
        m_wndVideo[nIndex].SetSelected(TRUE);
        m_nSelected = nIndex;
    }
    m_Player.AdjustedWnd();
}

RECT CDlgVideo::GetPanesRect() const
{
    CRect rc;
    GetClientRect(&rc);
    // The rectangle is the client area less 2 pixels on each side and 74 at the bottom for the bar
    // (the bar is 70 high, 4 up from the edge). A client of 800 x 600 gives panes (2,2)-(798,524).
    // Full screen without the bar keeps the full height.
    rc.DeflateRect(2, 2);
    const bool barShown = !m_bFullScreen || CSetting::GetInstance()->GetShowBar() != 0;
    if (barShown) rc.bottom -= 74;
    // A client shorter than the bar gives a zero-height rectangle, not an inverted one.
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

void CDlgVideo::ApplyLayout(int nMode)
{
    const RECT rc = GetPanesRect();
    if (nMode == CArrangeWindow::kModeSingle) {
        // Single mode shows the selected pane alone.
        m_Arrange.ShowSingle(&rc, m_nSelected);
    } else {
        m_Arrange.Arrange(&rc, nMode, SW_SHOW, TRUE, FALSE);
    }
    // After any change to pane geometry the player is told, so it can fit its pictures to the
    // panes.
    m_Player.AdjustedWnd();
}

void CDlgVideo::ShowPaneCount(int n) { ApplyLayout(CArrangeWindow::ModeForCount(n)); }

void CDlgVideo::ShowWnd1()
{
    // The stored value is the grid side that OnInitDialog squares at the next start.
    CSetting::GetInstance()->SetWndNum(1);
    ApplyLayout(10);
}

void CDlgVideo::ShowWnd4()
{
    CSetting::GetInstance()->SetWndNum(2);
    ApplyLayout(20);
}

void CDlgVideo::ShowWnd9()
{
    CSetting::GetInstance()->SetWndNum(3);
    ApplyLayout(30);
}

void CDlgVideo::ResetPanes()
{
    for (CWndVideo& pane : m_wndVideo) {
        pane.SetZoomLevel(0, FALSE);
        // Panes whose windows don't exist yet are only reset, not invalidated.
        if (pane.GetSafeHwnd() != nullptr) {
            pane.Invalidate(TRUE);
            pane.GetView().Invalidate(TRUE);
        }
    }
}

void CDlgVideo::RelayoutPanes()
{
    for (CWndVideo& pane : m_wndVideo)
        pane.LayoutView();
    m_Player.AdjustedWnd();
}

void CDlgVideo::LayoutChildren()
{
    // Nothing is laid out until OnInitDialog has made the panes; OnSize can arrive earlier.
    if (!m_bPanesMade) return;
    const RECT rc = GetPanesRect();
    m_Arrange.Relayout(&rc, SW_SHOW);
    m_Player.AdjustedWnd();
    if (m_pCtrlBar == nullptr || m_pCtrlBar->GetSafeHwnd() == nullptr) return;
    // In full screen with the bar turned off, the bar is neither moved nor shown.
    if (m_bFullScreen && CSetting::GetInstance()->GetShowBar() == 0) return;
    CRect client;
    GetClientRect(&client);
    // The bar is placed 4 pixels in from each side and 74 up from the bottom, matching the space
    // GetPanesRect leaves free.
    m_pCtrlBar->MoveWindow(client.left + 4, client.bottom - 74, client.Width() - 8, 70, TRUE);
}

void CDlgVideo::SetFullScreen(BOOL bFull)
{
    m_bFullScreen = bFull;
    if (m_pCtrlBar != nullptr && m_pCtrlBar->GetSafeHwnd() != nullptr) {
        const BOOL want = !bFull || CSetting::GetInstance()->GetShowBar() != 0;
        // The bar is shown or hidden only when its visibility differs from the wanted one.
        if ((m_pCtrlBar->IsWindowVisible() != FALSE) != (want != FALSE))
            m_pCtrlBar->ShowWindow(want ? SW_SHOW : SW_HIDE);
    }
    LayoutChildren();
}

void CDlgVideo::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    LayoutChildren();
}

// No background erase: OnPaint fills the whole client itself.
BOOL CDlgVideo::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgVideo::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // An empty client area skips painting.
    if (rc.IsRectEmpty()) return;
    // Filling and frame are drawn through mem's device context, not straight onto the window.
    CMemDCEx mem(&dc, &rc);
    FillSolidRect(mem.m_hDC, rc, RGB(255, 255, 255));
    DrawPanelFrame(mem.m_hDC, rc);
}

void CDlgVideo::OnDestroy()
{
    // The timer and player stop before anything they touch goes away.
    KillTimer(kVideoPositionTimer);
    m_Player.Stop();
    m_Player.CloseFile();
    // The dialogs close their conversions when their windows go.
    for (CDialog* dlg : {static_cast<CDialog*>(m_pConvertBatch), static_cast<CDialog*>(m_pConvertDlg)}) {
        if (dlg != nullptr && dlg->GetSafeHwnd() != nullptr) dlg->DestroyWindow();
    }
    delete m_pConvertBatch;
    m_pConvertBatch = nullptr;
    delete m_pConvertDlg;
    m_pConvertDlg = nullptr;
    DestroyGpsExportDlg(m_pGpsExport);
    if (m_pCtrlBar != nullptr) {
        if (m_pCtrlBar->GetSafeHwnd() != nullptr) m_pCtrlBar->DestroyWindow();
        delete m_pCtrlBar;
        m_pCtrlBar = nullptr;
    }
    // The current list's own thumbnails are deleted, with nothing kept.
    DeleteThumbnails(m_vecGroups, nullptr);
    for (CWndVideo& pane : m_wndVideo) {
        if (pane.GetSafeHwnd() != nullptr) pane.DestroyWindow();
    }
    // After this, LayoutChildren returns at once.
    m_bPanesMade = false;
    CDialog::OnDestroy();
}

// ---- messages ----

void CDlgVideo::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kVideoPositionTimer) {
        // Other timer IDs go to the base class.
        CDialog::OnTimer(nIDEvent);
        return;
    }
    const int pos = m_Player.GetPlayTime();
    if (m_pCtrlBar == nullptr) return;
    // While the user holds the slider it is not moved, so the timer doesn't fight a drag.
    if (!m_pCtrlBar->GetPositionSlider().IsPressed()) m_pCtrlBar->GetPositionSlider().SetPos(pos);
    m_pCtrlBar->SetPlayTime(pos / 1000);
}

LRESULT CDlgVideo::OnInitDraw(WPARAM wParam, LPARAM)
{
    const int channel = static_cast<int>(wParam);
    // Notices that arrive after a close, or for a channel beyond the open count, are dropped.
    if (!m_Player.IsOpen() || channel < 0 || channel >= m_nOpenCount) return 0;
    // The width and height start at 352 x 288 and go to GetVideoSize for this channel; the pane
    // takes the resulting size.
    int w = 352;
    int h = 288;
    m_Player.GetVideoSize(channel, &w, &h);
    m_wndVideo[channel].SetPictureSize(w, h);
    m_wndVideo[channel].LayoutView();
    m_Player.AdjustedWnd();
    return 0;
}

LRESULT CDlgVideo::OnPlayEnd(WPARAM wParam, LPARAM)
{
    // The end of a group that is no longer open (another one was chosen, or it was stopped).
    if (!m_Player.IsOpen() || wParam != static_cast<WPARAM>(m_dwOpenGeneration)) return 0;
    int next = m_nCurGroup + 1;
    // Past the last group, play either wraps to 0 with loop on or stops. With 3 groups and group 2
    // ending, next is 3, which gives 0 or a stop.
    if (next >= static_cast<int>(m_vecGroups.size())) {
        if (CSetting::GetInstance()->GetLoop() == 0) {
            StopPlay();
            return 0;
        }
        next = 0;
    }
    m_nCurGroup = next;
    PlayGroupAt(next);
    return 0;
}

BOOL CDlgVideo::SeekClockTime(int64_t t)
{
    // Clock times are in seconds. The first group whose span holds t is chosen. Otherwise the last
    // group whose span, widened by 300 seconds each side, holds t is the fallback.
    int chosen = -1;
    int fallback = -1;
    for (int i = 0; i < static_cast<int>(m_vecGroups.size()); ++i) {
        const _tagRecGroup& g = m_vecGroups[i].group;
        const int64_t start = SystemTimeToTime64(g.stStart, TRUE);
        // Durations in milliseconds round up to whole seconds; 1500 ms gives 2.
        const int64_t length = (static_cast<int64_t>(g.nDuration) + 999) / 1000;
        if (start <= t && t <= start + length) {
            chosen = i;
            break;
        }
        if (start - 300 <= t && t <= start + length + 300) fallback = i;
    }
    const bool viaFallback = chosen < 0;
    if (viaFallback) chosen = fallback;
    if (chosen < 0) return FALSE;
    const _tagRecGroup& g = m_vecGroups[chosen].group;
    const int64_t start = SystemTimeToTime64(g.stStart, TRUE);
    const int64_t length = (static_cast<int64_t>(g.nDuration) + 999) / 1000;
    // A time before the start plays from 0.
    int64_t offset = t > start ? t - start : 0;
    // A time past a fallback entry's end plays its last second.
    if (viaFallback && t > start + length) offset = std::max<int64_t>(length - 1, 0);
    // PlayGroupAt opens at 0, so the seek has to follow the open.
    if (!PlayGroupAt(chosen)) return FALSE;
    if (offset > 0) {
        // Seconds go back to milliseconds for the player and slider; the bar's time text stays in
        // seconds.
        m_Player.SetPlayTime(static_cast<int>(offset * 1000));
        if (m_pCtrlBar != nullptr) {
            m_pCtrlBar->GetPositionSlider().SetPos(static_cast<int>(offset * 1000));
            m_pCtrlBar->SetPlayTime(static_cast<int>(offset));
        }
    }
    return TRUE;
}

LRESULT CDlgVideo::OnVideoSeek(WPARAM wParam, LPARAM lParam)
{
    // A click on the File page's channel strip: the user's own choice.
    if (wParam == 1033 || wParam == 1034) videolink::ShowVideoPage();
    // With 1033, lParam is a list index; with 1034, it is a clock time in seconds for
    // SeekClockTime. Any other value does nothing.
    if (wParam == 1033) return PlayGroupAt(static_cast<int>(lParam));
    if (wParam == 1034) return SeekClockTime(static_cast<int64_t>(lParam));
    return 0;
}

void CDlgVideo::SeekToSlider(int nMs)
{
    // With nothing open, the slider value is ignored.
    if (!m_Player.IsOpen()) return;
    m_Player.SetPlayTime(nMs);
    videolink::SeekedTo(nMs);
}

LRESULT CDlgVideo::OnProgressPress(WPARAM wParam, LPARAM)
{
    if (wParam != IDC_POSITION_SLIDER) return 0;
    // The pause state at the press is kept, so the release can restore it; playback pauses while
    // dragging.
    m_bSliderPressed = TRUE;
    m_bPausedAtPress = m_Player.IsPaused();
    m_Player.Pause(TRUE);
    return 0;
}

LRESULT CDlgVideo::OnProgressDrag(WPARAM wParam, LPARAM lParam)
{
    // Each drag step seeks, so the picture follows the thumb.
    if (wParam == IDC_POSITION_SLIDER) SeekToSlider(static_cast<int>(lParam));
    return 0;
}

LRESULT CDlgVideo::OnProgressRelease(WPARAM wParam, LPARAM lParam)
{
    if (wParam == IDC_POSITION_SLIDER) {
        SeekToSlider(static_cast<int>(lParam));
        // The pause state is restored only after a press of the position slider was seen.
        if (m_bSliderPressed) {
            m_bSliderPressed = FALSE;
            m_Player.Pause(m_bPausedAtPress);
        }
        return 0;
    }
    // The volume slider acts only on release.
    if (wParam == IDC_VOLUME_SLIDER) ApplyVolume(static_cast<int>(lParam));
    return 0;
}

LRESULT CDlgVideo::OnProgressHover(WPARAM, LPARAM lParam)
{
    if (m_pCtrlBar == nullptr) return 0;
    // x arrives as the low 16 bits: signed, and the captured mouse may be outside the slider.
    int x = static_cast<short>(LOWORD(lParam));
    CRect rc;
    if (m_pCtrlBar->GetPositionSlider().GetSafeHwnd() != nullptr) m_pCtrlBar->GetPositionSlider().GetClientRect(&rc);
    // x is held to 0..the slider's width; if the slider window doesn't exist, the rectangle stays
    // empty and x becomes 0.
    x = std::clamp(x, 0, std::max(0, static_cast<int>(rc.Width())));
    m_pCtrlBar->ShowTimeAt(x);
    return 0;
}

void CDlgVideo::ApplyVolume(int nVolume)
{
    if (m_pCtrlBar == nullptr) return;
    CStaticProgress& slider = m_pCtrlBar->GetVolumeSlider();
    int lo = 0, hi = 0;
    slider.GetRange(lo, hi);
    // The value is held to the slider's range, so with 0..100, 120 gives 100.
    const int v = std::clamp(nVolume, lo, hi);
    slider.SetPos(v);
    // Zero or less mutes and shows the muted button. Any higher value turns sound back on before
    // setting the volume.
    if (v <= 0) {
        SetSound(FALSE);
        m_pCtrlBar->ShowSoundButton(FALSE);
        return;
    }
    SetSound(TRUE);
    m_pCtrlBar->ShowSoundButton(TRUE);
    m_Player.SetVolume(v);
}

// ---- on-screen text lines ----

void CDlgVideo::SendOSD(int nLine, const CString& text, int nLeft, int nTop, int nPos, COLORREF clr)
{
    m_strOSD[nLine] = text;
    if (m_Player.IsOpen()) m_Player.ShowOSDText(AVPLAY_ALL_CHANNELS, nLine, text, nLeft, nTop, nPos, clr);
}

CString CDlgVideo::GetOSDText(int nLine) const { return (nLine >= 0 && nLine < 4) ? m_strOSD[nLine] : CString(); }

CString CDlgVideo::FormatAlarmLine(const _tagIOInfo& io, const _tagIOName& names)
{
    CString line;
    // Each set bit among the 8 inputs adds that input's name. The name comes from the recording's
    // name field, or from GetIoName for bit + 1001 if the field is empty. With inputs 0b101, the
    // names of inputs 0 and 2 are joined by the separator string.
    for (int bit = 0; bit < 8; ++bit) {
        if ((io.byInputs & (1u << bit)) == 0) continue;
        CString name = FieldText(names.szName[bit], sizeof(names.szName[bit]));
        if (name.IsEmpty()) name = GetIoName(1001 + bit, L"");
        // Apart, as the state line's items are: joined, "I/O_1 alarmI/O_3 alarm" reads as one word.
        if (!line.IsEmpty()) line += LangString(10033);
        // Each name is cut to 259 characters and the whole line to 511.
        line += name.Left(259);
    }
    return line.Left(511);
}

CString CDlgVideo::FormatStateLine(const _tagIOInfo& io)
{
    // The line starts with one of two texts chosen by byFlag0. A set byFlag1 and each set bit of
    // the low four state bits add their texts after a separator.
    CString line = LangString(io.byFlag0 != 0 ? 10027 : 10028);
    if (io.byFlag1 != 0) line += LangString(10033) + LangString(10034);
    static const int kBits[4] = {10029, 10030, 10031, 10032};
    for (int bit = 0; bit < 4; ++bit) {
        if ((io.byState & (1u << bit)) != 0) line += LangString(10033) + LangString(kBits[bit]);
    }
    return line;
}

void CDlgVideo::ShowAlarmOSD(const _tagIOInfo& io)
{
    CSetting* s = CSetting::GetInstance();
    const CString text = s->m_nIoAlarm != 0 ? FormatAlarmLine(io, m_IoName) : CString();
    SendOSD(0, text, s->m_nOsdLeft, s->m_nOsdTop, s->m_nOsdPos, RGB(255, 0, 0));
}

void CDlgVideo::ShowStateOSD(const _tagIOInfo& io)
{
    CSetting* s = CSetting::GetInstance();
    const CString text = s->m_nAcc != 0 ? FormatStateLine(io) : CString();
    SendOSD(1, text, s->m_nAccOsdLeft, s->m_nAccOsdTop, s->m_nAccOsdPos, RGB(255, 255, 255));
}

void CDlgVideo::ShowDriverOSD()
{
    CSetting* s = CSetting::GetInstance();
    CString text;
    if (s->m_nDriver != 0) {
        // The second and fourth terminal fields, 20 bytes each, are joined by ", ". With an empty
        // second field, only the fourth is shown.
        const CString second = FieldText(m_TerminalInfo.szInfo[1], 20);
        const CString fourth = FieldText(m_TerminalInfo.szInfo[3], 20);
        text = second;
        if (!second.IsEmpty()) text += L", ";
        text += fourth;
    }
    SendOSD(2, text, s->m_nDriverOsdLeft, s->m_nDriverOsdTop, s->m_nDriverOsdPos, RGB(255, 255, 255));
}

void CDlgVideo::ShowPlateOSD()
{
    CSetting* s = CSetting::GetInstance();
    // The plate is the third terminal field, and it is shown only with the setting on.
    const CString text = s->m_nLicenseNum != 0 ? FieldText(m_TerminalInfo.szInfo[2], 20) : CString();
    SendOSD(3, text, s->m_nLicenseNumOsdLeft, s->m_nLicenseNumOsdTop, s->m_nLicenseNumOsdPos, RGB(255, 255, 255));
}
