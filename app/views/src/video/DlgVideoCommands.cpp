// The video grid's commands: the control-bar router (buttons and keys), the pane menu, zoom,
// mirroring and picture captures.

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "CommonFunc.h"
#include "ConfigDlg.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgCtrlBar.h"
#include "DlgVideo.h"
#include "DlgGetPicture.h"
#include "GPSExport.h"
#include "GpsText.h"
#include "Language.h"
#include "OutputFailure.h"
#include "Setting.h"
#include "UserFolders.h"
#include "Utils.h"
#include "VideoMainLink.h"
#include "WindowMessages.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui/CommDlg.h"

namespace {
// Zoom levels 0..8 map to percents. Level 4 is 200, and out-of-range levels are clamped, so -3
// gives 100.
constexpr int kZoomPercent[9] = {100, 120, 140, 170, 200, 240, 290, 340, 400};
constexpr size_t kMaxPrintPictures = 9;  // the print page has nine cells
}  // namespace

int CDlgVideo::ZoomPercent(int nLevel) { return kZoomPercent[std::clamp(nLevel, 0, 8)]; }

LRESULT CDlgVideo::OnCtrlBarCommand(WPARAM wParam, LPARAM)
{
    // wParam carries the control bar's command ID.
    OnCtrlBarCommandId(static_cast<UINT>(wParam));
    return 0;
}

void CDlgVideo::OnCtrlBarCommandId(UINT nId)
{
    const bool open = m_Player.IsOpen() != FALSE;
    switch (nId) {
    // With a recording open, this toggles pause. With none open, it opens the current group again;
    // the index survives StopPlay.
    case 1115:
        if (open) {
            m_Player.Pause(!m_Player.IsPaused());
            if (m_pCtrlBar != nullptr) m_pCtrlBar->ShowPlayButton(m_Player.IsPaused());
        } else {
            PlayGroupAt(m_nCurGroup);
        }
        break;
    case 1116:
        StopPlay();
        break;
    case 1117:
        videolink::ToggleFullScreen();
        break;
    case 1118:
        ShowConvert();
        break;
    case 1119:
        SavePicture();
        break;
    case 1120:
        ShowPrintPage();
        break;
    case 1126:
        ShowGpsExport();
        break;
    case 1122:
        ShowWnd1();
        break;
    case 1123:
        ShowWnd4();
        break;
    case 1124:
        ShowWnd9();
        break;
    case 1125:
        // Sound toggles only while open, so a closed grid keeps its flag.
        if (open) {
            SetSound(!m_bSound);
            if (m_pCtrlBar != nullptr) m_pCtrlBar->ShowSoundButton(m_bSound);
        }
        break;
    case 1144:
    case 1145:
        if (nId == 1144) {
            m_Player.RateUp();
        } else {
            m_Player.RateDown();
        }
        if (m_pCtrlBar != nullptr) m_pCtrlBar->UpdateRateText();
        break;
    case 1148:
        // Next and previous stop at the list's ends and don't wrap.
        if (m_nCurGroup + 1 < static_cast<int>(m_vecGroups.size())) PlayGroupAt(m_nCurGroup + 1);
        break;
    case 1149:
        if (m_nCurGroup - 1 >= 0) PlayGroupAt(m_nCurGroup - 1);
        break;
    case 1194:
        MarkClip();
        break;
    case 1192:
    case 1193:
        // Zoom steps the selected pane one level up or down, only while open.
        if (open) SetZoomLevel(m_nSelected, m_wndVideo[m_nSelected].GetZoomLevel() + (nId == 1192 ? 1 : -1));
        break;
    case 5175:
    case 5176:
        if (m_pCtrlBar != nullptr) {
            CStaticProgress& slider = m_pCtrlBar->GetVolumeSlider();
            int lo = 0, hi = 0;
            slider.GetRange(lo, hi);
            // Volume keys step a tenth of the range and stop at its ends. With 0..100, 95 goes to
            // 100 and 5 goes to 0.
            const int step = (hi - lo) / 10;
            const int v = nId == 5175 ? std::min(slider.GetPos() + step, hi) : std::max(slider.GetPos() - step, lo);
            ApplyVolume(v);
        }
        break;
    default:
        break;  // export and print belong to their dialogs
    }
}

BOOL CDlgVideo::IsExporting() const
{
    // Either the single conversion or a running batch counts as exporting.
    const BOOL converting = m_pConvertDlg != nullptr && m_pConvertDlg->IsConverting();
    const BOOL batch = m_pConvertBatch != nullptr && m_pConvertBatch->IsRunning();
    return converting || batch;
}

void CDlgVideo::ShowConvert()
{
    // A batch holding tasks is shown instead of the single conversion dialog.
    if (m_pConvertBatch != nullptr && m_pConvertBatch->GetTaskCount() > 0) {
        m_pConvertBatch->ShowWindow(SW_SHOW);
        return;
    }
    if (m_pConvertDlg == nullptr) return;
    m_pConvertDlg->ShowWindow(SW_SHOW);
    // Without a played group, the dialog opens with no recording loaded.
    if (HasPlayedGroup()) {
        // The recording's own plug-in: the main dialog may have searched another folder since.
        if (m_Player.GetPluginName()[0] != 0) m_pConvertDlg->SetPluginName(m_Player.GetPluginName());
        const _tagRecGroup played = GetPlayedGroup();
        m_pConvertDlg->LoadGroup(&played, &m_TerminalInfo);
    }
}

void CDlgVideo::MarkClip()
{
    // Clips need an open recording and a batch dialog.
    if (!m_Player.IsOpen() || m_pConvertBatch == nullptr) return;
    const int now = m_Player.GetPlayTime() / 1000;
    // More tasks than this recording added means tasks from earlier recordings. The user must
    // agree to clear them, and cancel leaves everything unchanged.
    if (m_pConvertBatch->GetTaskCount() > m_nClipsAdded) {
        if (AfxMessageBox(LangString(11068), MB_OKCANCEL) != IDOK) return;
        m_pConvertBatch->ClearTasks();
        m_nClipsAdded = 0;
    }
    // The first mark sets the start. The second, in a different second, closes the clip.
    if (!m_bClipPending) {
        m_nClipStart = now;
        m_bClipPending = TRUE;
        m_nClipEnd = -1;
    } else {
        // A second mark in the same second as the start is ignored, and the clip stays pending.
        if (m_nClipStart == -1 || m_nClipStart == now || m_nClipEnd != -1) return;
        m_nClipEnd = now;
        m_bClipPending = FALSE;
        // Marks made backwards are swapped, so marks at 40 then 25 give the task 25..40.
        if (m_nClipEnd < m_nClipStart) std::swap(m_nClipStart, m_nClipEnd);
        // Without a played group, the marks are dropped and no task is added.
        if (HasPlayedGroup()) {
            if (m_Player.GetPluginName()[0] != 0) m_pConvertBatch->SetPluginName(m_Player.GetPluginName());
            const _tagRecGroup played = GetPlayedGroup();
            m_pConvertBatch->AddTask(&played, m_nClipStart, m_nClipEnd);
            ++m_nClipsAdded;
        }
        // From now on the task's own mark shows the clip, and goes with the task.
        m_nClipStart = m_nClipEnd = -1;
    }
    if (m_pCtrlBar != nullptr) m_pCtrlBar->UpdateABMarks();
}

void CDlgVideo::SetZoomLevel(int nPane, int nLevel)
{
    // An out-of-range pane is ignored.
    if (CWndVideo* pane = GetVideoWnd(nPane)) pane->SetZoomLevel(nLevel, TRUE);
}

void CDlgVideo::ToggleMirror(int nChannel)
{
    if (!m_Player.IsOpen() || nChannel < 0 || nChannel >= kVideoPaneCount) return;
    // Any value other than 1 becomes 1, and 1 becomes 0. The value is kept per channel, so
    // OpenGroup applies it again.
    m_nMirror[nChannel] = m_nMirror[nChannel] != 1 ? 1 : 0;
    m_Player.SetMirrorMode(nChannel, m_nMirror[nChannel]);
}

BOOL CDlgVideo::AllMirrored() const
{
    // With no open channels the loop doesn't run and the result is TRUE.
    const int n = std::min(m_nOpenCount, kVideoPaneCount);
    for (int i = 0; i < n; ++i) {
        if (m_nMirror[i] != 1) return FALSE;
    }
    return TRUE;
}

void CDlgVideo::ToggleMirrorAll()
{
    if (!m_Player.IsOpen()) return;
    // If every open channel is mirrored, all are turned off; otherwise all are turned on.
    const int m = AllMirrored() ? 0 : 1;
    for (int i = 0; i < std::min(m_nOpenCount, kVideoPaneCount); ++i) {
        m_nMirror[i] = m;
        m_Player.SetMirrorMode(i, m);
    }
}

void CDlgVideo::OnPaneCommand(int nPane, UINT nId)
{
    CSetting* s = CSetting::GetInstance();
    // Stepping frames changes the pause state, so the play button is read again afterwards.
    auto step = [&](int direction, int keyFrame) {
        if (!m_Player.IsOpen()) return;
        m_Player.PlayOneFrame(direction, keyFrame);
        if (m_pCtrlBar != nullptr) m_pCtrlBar->ShowPlayButton(m_Player.IsPaused());
    };
    // A film mode changes how pictures fit their panes, so every pane is laid out again.
    auto film = [&](int mode) {
        s->SetFilmMode(mode);
        RelayoutPanes();
    };
    // toggleView flips a 0/1 setting and asks the main window to rebuild its view.
    auto toggleView = [&](int (CSetting::*get)(), void (CSetting::*set)(int)) {
        (s->*set)((s->*get)() != 0 ? 0 : 1);
        if (CWnd* main = videolink::MainWindow()) main->SendMessage(WM_VIEW_CHANGED, 0, 0);
    };
    switch (nId) {
    case 32825:
        step(0, 0);
        break;
    case 32826:
        step(0, 1);
        break;
    case 32828:
        step(1, 1);
        break;
    case 32833:
        m_Player.SetFrameMode(0);
        break;
    case 32831:
        m_Player.SetFrameMode(2);
        break;
    case 32832:
        m_Player.SetFrameMode(1);
        break;
    case 32771:
        ShowWnd1();
        break;
    case 32772:
        ShowWnd4();
        break;
    case 32773:
        ShowWnd9();
        break;
    case 32778:
        film(1);
        break;
    case 32779:
        film(0);
        break;
    case 32784:
        film(2);
        break;
    case 32785:
        film(3);
        break;
    case 32780:
        ToggleMirror(nPane);
        break;
    case 32781:
        ToggleMirrorAll();
        break;
    case 32783:
        videolink::ToggleFullScreen();
        break;
    case 32774: {
        // The settings dialog; the pane layout it changes applies to this grid at once.
        CConfigDlg dlg(this);
        dlg.SetVideoGrid(m_hWnd);
        if (dlg.DoModal() == IDOK) {
            if (CWnd* main = videolink::MainWindow()) main->SendMessage(WM_VIEW_CHANGED, 0, 0);
        }
        break;
    }
    case 32818:
        toggleView(&CSetting::GetShowMap, &CSetting::SetShowMap);
        break;
    case 32820:
        toggleView(&CSetting::GetShowCurve, &CSetting::SetShowCurve);
        break;
    case 32822:
        toggleView(&CSetting::GetShowBar, &CSetting::SetShowBar);
        break;
    default:
        // These two ranges of nine IDs go to the main window with the command ID and the current
        // group index; the grid itself does nothing with them.
        if (nId >= 32789 && nId <= 32797) {
            if (CWnd* main = videolink::MainWindow()) main->PostMessage(WM_DELETE_CHANNEL, nId, m_nCurGroup);
        } else if (nId >= 32800 && nId <= 32808) {
            if (CWnd* main = videolink::MainWindow()) main->PostMessage(WM_SAVE_CHANNEL, nId, m_nCurGroup);
        }
        break;
    }
}

CString CDlgVideo::DefaultPictureName(const SYSTEMTIME& st, int nChannel)
{
    CString name;
    // The name uses hyphens instead of colons, which Windows file names can't hold. Channel 0 gets
    // "_1".
    name.Format(L"%04d-%02d-%02d %02d-%02d-%02d_%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                nChannel + 1);
    return name;
}

void CDlgVideo::SavePicture()
{
    if (!m_Player.IsOpen()) return;
    const int channel = GetSoundChannel();
    // A selected channel beyond the open count saves nothing.
    if (channel >= m_nOpenCount) return;
    // The picture is the one shown at the click, taken before the name dialog while playback goes
    // on; the dialog only names it. Its default name is the recording time of that picture.
    const int ms = std::max(m_Player.GetPlayTime(), 0);
    const CString shot = GetTempFilePath(L"snapshot", L".jpg");
    // The temp file is deleted on failure, and on every later path once the dialog has closed.
    if (shot.IsEmpty() || !m_Player.CapturePicture(channel, shot, 1)) {
        if (!shot.IsEmpty()) DeleteFileW(shot);
        AfxMessageBox(LangString(12020), MB_OK);
        return;
    }
    SYSTEMTIME at{};
    GetLocalTime(&at);
    // The picture's time is the group's list start plus whole seconds played. Without a valid
    // group it is the local clock.
    if (m_nCurGroup >= 0 && m_nCurGroup < static_cast<int>(m_vecGroups.size())) {
        const SYSTEMTIME& start = m_vecGroups[static_cast<size_t>(m_nCurGroup)].group.stStart;
        at = Time64ToSystemTime(SystemTimeToTime64(start, FALSE) + ms / 1000, FALSE);
    }
    const CString folder = DefaultOutputFolder("PICTURES");
    if (!folder.IsEmpty()) CreateDirTree(folder.GetString());
    // "jpg" as the default extension: a name typed without one gets ".jpg".
    CFileDialog dlg(FALSE, L"jpg", DefaultPictureName(at, channel),
                    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, L"JPG File(*.jpg)|*.jpg||", this);
    dlg.GetOFN().lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.GetString();
    if (dlg.DoModal() == IDOK) {
        // The user chose the name (and agreed to replace a file there): written whole or not at all.
        std::string bytes;
        std::ifstream in(winbase::WideToUtf8(shot.GetString()), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::string target = winbase::WideToUtf8(dlg.GetPathName().GetString());
        // An empty or failed read shows the capture error. A failed save shows a text built from
        // errno and the chosen path.
        if (bytes.empty() || in.bad()) {
            AfxMessageBox(LangString(12020), MB_OK);
        } else if (!winbase::SaveDocument(target, bytes)) {
            AfxMessageBox(PictureFailureText(errno, dlg.GetPathName()), MB_OK);
        }
    }
    DeleteFileW(shot);
}

BOOL CDlgVideo::CaptureToTempFile(int nChannel, CString& path)
{
    // The path is set even when the capture fails.
    path = GetTempFilePath(L"korvane", nullptr);
    if (path.IsEmpty()) return FALSE;
    return m_Player.CapturePicture(nChannel, path, 2);
}

std::vector<CString> CDlgVideo::CapturePrintPictures()
{
    std::vector<CString> list;
    if (!m_Player.IsOpen()) return list;
    // With one pane shown, only the selected pane is captured. If that fails, the code falls
    // through to capturing every open channel.
    if (m_Arrange.GetWindowCount() == 1) {
        CString path;
        if (CaptureToTempFile(m_nSelected, path)) {
            list.push_back(path);
            return list;
        }
    }
    // Only pictures that exist go to the page.
    for (int ch = 0; ch < m_nOpenCount && list.size() < kMaxPrintPictures; ++ch) {
        CString path;
        if (CaptureToTempFile(ch, path)) list.push_back(path);
    }
    return list;
}

void CDlgVideo::ShowGpsExport()
{
    if (m_pGpsExport == nullptr) return;
    m_pGpsExport->ShowWindow(SW_SHOW);
    if (HasPlayedGroup()) {
        const _tagRecGroup played = GetPlayedGroup();
        // The group is given with the player's plug-in name.
        m_pGpsExport->LoadGroup(&played, m_Player.GetPluginName());
    }
}

void CDlgVideo::ShowPrintPage()
{
    // Nothing is printed unless a recording is open; the page is modal and gets the captured temp
    // files.
    if (!m_Player.IsOpen()) return;
    std::vector<CString> pictures = CapturePrintPictures();
    CDlgGetPicture page(this);
    page.AddPictures(pictures);
    page.SetTerminalInfo(m_TerminalInfo);
    page.SetSpeedText(FormatSpeed(m_nSpeed, m_nSpeedUnit));
    page.SetHeading(m_nDirection);
    page.DoModal();
}
