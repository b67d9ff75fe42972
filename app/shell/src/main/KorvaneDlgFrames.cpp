// The main window's information frames: the engine's frames posted from its thread, the GPS fix,
// G-sensor and input handlers feeding the curves, the grid's on-screen texts and the map vehicle,
// the map type chosen on the map, and the view and status-field changes.
#include "KorvaneDlg.h"

#include <cwchar>

#include "AVPlayer.h"
#include "DlgCurve.h"
#include "DlgPanelVideo.h"
#include "DlgTop.h"
#include "DlgVideo.h"
#include "GpsText.h"
#include "InfoFrames.h"
#include "Language.h"
#include "Setting.h"
#include "Utils.h"
#include "win/text.h"

namespace {

// Decodes one fixed-size text field of the terminal record, bounded by that field's size.
CString TerminalText(const _tagTerminalInfo& info, int index)
{
    return CString(winbase::DecodeRecordingText(info.szInfo[index], sizeof(info.szInfo[index])));
}

// Seconds since midnight: 08:30:15 gives 30615.
int SecondOfDay(const SYSTEMTIME& st) { return st.wHour * 3600 + st.wMinute * 60 + st.wSecond; }

}  // namespace

CDlgVideo* CKorvaneDlg::FramesGrid() const { return m_pPanelVideo != nullptr ? &m_pPanelVideo->GetVideo() : nullptr; }

// Returns null until the video page's curve window is created, so every caller checks the result
// before use.
CDlgCurve* CKorvaneDlg::FramesCurves() const
{
    if (m_pPanelVideo == nullptr || m_pPanelVideo->GetCurve().GetSafeHwnd() == nullptr) return nullptr;
    return &m_pPanelVideo->GetCurve();
}

void CKorvaneDlg::SetSensorDate(const SYSTEMTIME& day)
{
    if (CDlgCurve* curves = FramesCurves()) curves->m_wndSensor.SetDate(&day);
}

void CKorvaneDlg::ClearSensorSamples()
{
    if (CDlgCurve* curves = FramesCurves()) curves->m_wndSensor.ClearSamples();
}

void CKorvaneDlg::SelectPickerItem(int nIndex)
{
    if (m_pPanelVideo != nullptr && m_pPanelVideo->GetPicker().GetSafeHwnd() != nullptr)
        m_pPanelVideo->GetPicker().SelectItem(nIndex);
}

// ---- engine thread ----

void CALLBACK CKorvaneDlg::BFrameCallBack(int, const _tagBFrame* pFrame, int nLength, DWORD timeLow, DWORD timeHigh,
                                          void* pUser)
{
    // Runs on the engine's thread; a null user pointer drops the frame.
    if (auto* self = static_cast<CKorvaneDlg*>(pUser)) self->PostBFrameInfo(pFrame, nLength, timeLow, timeHigh);
}

int CKorvaneDlg::PostBFrameInfo(const _tagBFrame* pFrame, int nLength, DWORD timeLow, DWORD timeHigh)
{
    // Only the frame, the heap records and the target handle: nothing of the window is touched here.
    const int posted =
        ::PostBFrameInfo(m_hFrameTarget.load(std::memory_order_acquire), pFrame, nLength, timeLow, timeHigh);
    // This running total of posted frames is what DropQueuedFrames later takes a snapshot of.
    m_nFramesPosted.fetch_add(static_cast<uint64_t>(posted), std::memory_order_acq_rel);
    return posted;
}

// ---- calls from the video grid ----

void CKorvaneDlg::RegisterInfoFrames(CAVPlayer& player)
{
    // The target handle is stored with release before the callback is set, pairing with the
    // acquire load in PostBFrameInfo, so the engine thread sees it from its first frame.
    m_hFrameTarget.store(m_hWnd, std::memory_order_release);
    player.SetBFrameCallBack(this, &CKorvaneDlg::BFrameCallBack);
}

void CKorvaneDlg::CenterFirstGPS(CAVPlayer& player)
{
    _tagGpsInfo fix{};
    if (!player.ReadFirstGPSInfo(0, &fix)) return;
    CString lon;
    CString lat;
    // The map is centred only when the first fix yields a position.
    if (FormatGpsPosition(fix, lon, lat)) m_Map.SetCenter(lon, lat);
}

void CKorvaneDlg::SetPlayFileInfo(const _tagRecFileInfo* pInfo)
{
    // No page switch here: the grid also opens the next recording by itself, and only a user's own
    // choice of a recording brings the Video page forward (ShowVideoPage).
    if (pInfo == nullptr) return;
    CDlgCurve* curves = FramesCurves();
    if (curves == nullptr) return;
    // The speed and I/O curves are emptied for the new recording; the sensor and template curves
    // only receive the new file details.
    curves->m_wndSensor.SetFileInfo(pInfo);
    curves->m_wndSpeed.ClearCurve();
    curves->m_wndSpeed.SetFileInfo(pInfo);
    curves->m_wndTemplate.SetFileInfo(pInfo);
    curves->m_wndIO.ClearSamples();
    curves->m_wndIO.SetFileInfo(pInfo);
    curves->m_wndIO.ShowWholeDay();
}

void CKorvaneDlg::ClearMapVehicle()
{
    m_Map.DeleteVehicle(0);
    m_Map.DeleteTrack();
    if (CDlgVideo* grid = FramesGrid(); grid != nullptr && grid->GetSafeHwnd() != nullptr) grid->ResetPanes();
}

void CKorvaneDlg::DropQueuedFrames()
{
    // The handle is closed, so its engine threads are joined: every frame it posted is counted, and
    // the queue hands them over in order before anything of the next handle.
    m_nFramesDropUntil = m_nFramesPosted.load(std::memory_order_acquire);
}

// Each handler call counts one message, and every message up to the mark is refused. For example,
// 25 posted and 20 taken when a handle closes sets the mark to 25; the next five messages are
// dropped and the 26th is used.
bool CKorvaneDlg::TakeFrame() { return ++m_nFramesTaken > m_nFramesDropUntil; }

void CKorvaneDlg::OnPlaySeek(int nMs)
{
    m_Map.DeleteTrack();
    CDlgVideo* grid = FramesGrid();
    CDlgCurve* curves = FramesCurves();
    if (grid == nullptr || curves == nullptr) return;
    _tagRecFileInfo info{};
    grid->GetFileInfo(&info);
    // The seek target as seconds of day: a recording starting at 08:00:00 (28800) sought to 90500
    // ms gives 28890, and later samples are cut from both curves.
    const int second = SecondOfDay(info.stStart) + nMs / 1000;
    curves->m_wndSpeed.TruncateAfter(second);
    curves->m_wndIO.TruncateAfter(second);
}

// ---- map ----

void CKorvaneDlg::StartFrames()
{
    CSetting* s = CSetting::GetInstance();
    if (m_pPanelVideo != nullptr) {
        int type = 0;
        int zoom = 0;
        CString address;
        CString lon;
        CString lat;
        s->GetMapConfig(&type, address, lon, lat, &zoom);
        // A map that does not start leaves its frame empty; everything else works without it.
        if (m_Map.Init(type, m_pPanelVideo->GetFrame().GetInnerHwnd(), lon, lat, zoom)) {
            m_Map.SetMapMarkerCB(&CKorvaneDlg::MapMarkerCallBack);
            // Timer 1 is kMapTimer; OnMapTimer polls until the map has loaded and then kills the
            // timer.
            SetTimer(1, 200);
        }
    }
    if (CDlgCurve* curves = FramesCurves()) {
        SYSTEMTIME today{};
        GetLocalTime(&today);
        // The sensor curve starts out on today's date.
        curves->m_wndSensor.SetDate(&today);
    }
}

void CKorvaneDlg::OnMapTimer()
{
    if (!m_Map.IsLoadComplete()) return;
    // The same map controls in every language.
    m_Map.ShowToolbar();
    KillTimer(1);
}

int CALLBACK CKorvaneDlg::MapMarkerCallBack(int, LPCWSTR pszValue, int nEvent, int, void*)
{
    // The user pointer is the map wrapper; the dialog is the application's main window.
    if (nEvent != MAP_EVENT_MAPTYPE) return 0;
    // The cast yields null when the main window is not this dialog type, and the event is then
    // ignored.
    if (auto* self = dynamic_cast<CKorvaneDlg*>(AfxGetMainWnd())) self->OnMapTypeChanged(pszValue);
    return 0;
}

void CKorvaneDlg::OnMapTypeChanged(LPCWSTR pszType)
{
    if (pszType == nullptr) return;
    wchar_t* end = nullptr;
    const long type = std::wcstol(pszType, &end, 10);
    // Only a number names a map type; anything else would be saved as type 0.
    if (end == pszType || type < 0 || type > 0xFFFF) return;
    CSetting* s = CSetting::GetInstance();
    if (type == s->m_nMapType) return;
    s->SetMapType(static_cast<int>(type), s->m_nTrackGps, s->m_nFixGps);
    AfxMessageBox(LangString(10606), MB_OK);
    // A new map type needs a restart; setting m_bRestart lets the posted close skip the exit
    // question.
    s->m_bRestart = 1;
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE, 0, 0);
}

void CKorvaneDlg::OnGPSPoint(const _tagGpsInfo& fix)
{
    CString lon;
    CString lat;
    if (!FormatGpsPosition(fix, lon, lat)) return;
    UpdateMapVehicle(lon, lat, fix);
    // UpdateMapVehicle already centred the map; this call also stores the centre in the settings.
    SetMapCenter(lon, lat);
}

void CKorvaneDlg::SetMapCenter(const CString& lon, const CString& lat)
{
    m_Map.SetCenter(lon, lat);
    CSetting::GetInstance()->SetMapCenter(lon, lat);
}

void CKorvaneDlg::UpdateMapVehicle(const CString& lon, const CString& lat, const _tagGpsInfo& fix)
{
    const CString speed = FormatSpeed(m_nSpeed, 1);
    if (CSetting::GetInstance()->m_nTrackGps != 0) {
        m_Map.InsertTrack();
    } else {
        m_Map.DeleteTrack();
    }
    // The heading is reduced to a sector that both the grid's indicator and the map marker use.
    const int sector = DirectionSector(fix.wDirection);
    CString name;
    CString second;
    SYSTEMTIME time{};
    if (CDlgVideo* grid = FramesGrid()) {
        grid->SetDirection(sector);
        _tagTerminalInfo terminal{};
        grid->GetTerminalInfo(&terminal);
        name = TerminalText(terminal, 2);
        // The vehicle name comes from field 2, or from field 0 when field 2 is empty.
        if (name.IsEmpty()) name = TerminalText(terminal, 0);
        second = TerminalText(terminal, 3);
        _tagRecFileInfo info{};
        grid->GetFileInfo(&info);
        SYSTEMTIME start = info.stStart;
        // Day of week and milliseconds are zeroed, so the time passed on is the recording start
        // plus whole seconds of play.
        start.wDayOfWeek = 0;
        start.wMilliseconds = 0;
        OffsetSystemTime(&time, &start, grid->GetPlayTime() / 1000);
    }
    m_Map.UpdateVehicle(0, name, lon, lat, speed, sector, fix, m_results.m_IOInfo, time, second);
    m_Map.SetCenter(lon, lat);
}

// ---- UI thread handlers ----

LRESULT CKorvaneDlg::OnGPSInfo(WPARAM wParam, LPARAM lParam)
{
    const auto fix = AdoptMessageRecord<_tagGpsInfo>(wParam);
    const auto time = AdoptMessageRecord<int64_t>(lParam);
    // TakeFrame is tested first so every message counts toward the drop mark, even one missing a
    // record. Both records are adopted before the test, so a dropped frame still consumes them.
    if (!TakeFrame() || !fix || !time) return 0;
    const int speed = FixSpeedKmh(*fix);
    if (CDlgCurve* curves = FramesCurves()) {
        // The curve gets a hundredth of the speed value: 6530 adds 65.
        curves->m_wndSpeed.AddSpeed(static_cast<uint64_t>(*time), static_cast<unsigned>(speed / 100));
    }
    m_nSpeed = speed;
    m_bSpeedValid = TRUE;
    if (CDlgVideo* grid = FramesGrid()) {
        grid->SetSpeed(m_nSpeed);
        grid->SetSpeedUnit(1);
    }
    const int timeout = CSetting::GetInstance()->m_nCarTimeout;
    // OnGPSPoint runs only when IsTimeOut, given the last map tick and the car timeout (a negative
    // timeout counts as 0), reports true; the tick is then reset.
    if (IsTimeOut(&m_dwLastGpsTick, static_cast<DWORD>(timeout > 0 ? timeout : 0))) {
        m_dwLastGpsTick = ::GetTickCount();
        OnGPSPoint(*fix);
    }
    return 0;
}

LRESULT CKorvaneDlg::OnIOInfo(WPARAM wParam, LPARAM lParam)
{
    const auto io = AdoptMessageRecord<_tagIOInfo>(wParam);
    const auto time = AdoptMessageRecord<int64_t>(lParam);
    if (!TakeFrame() || !io || !time) return 0;
    // The latest I/O state is kept so UpdateMapVehicle can pass it to the map.
    m_results.m_IOInfo = *io;
    if (CDlgVideo* grid = FramesGrid(); grid != nullptr && grid->GetSafeHwnd() != nullptr) {
        grid->ShowAlarmOSD(*io);
        grid->ShowStateOSD(*io);
    }
    if (CDlgCurve* curves = FramesCurves()) curves->m_wndIO.AddIOBits(static_cast<uint64_t>(*time), io->byInputs);
    return 0;
}

LRESULT CKorvaneDlg::OnSensorInfo(WPARAM wParam, LPARAM lParam)
{
    const auto sample = AdoptMessageRecord<_tagSensorInfo>(wParam);
    const auto time = AdoptMessageRecord<int64_t>(lParam);
    if (!TakeFrame() || !sample || !time) return 0;
    const int32_t scale = sample->nScale;
    // A zero scale would divide by zero, so the sample is skipped.
    if (scale == 0) return 0;
    if (CDlgCurve* curves = FramesCurves()) {
        // Each axis is rescaled to 1024 per scale unit: 512 with scale 256 becomes 2048.
        curves->m_wndSensor.AddSample(static_cast<uint64_t>(*time), int32_t{sample->nX} * 1024 / scale,
                                      int32_t{sample->nY} * 1024 / scale, int32_t{sample->nZ} * 1024 / scale);
    }
    return 0;
}

LRESULT CKorvaneDlg::OnSettingChanged(WPARAM, LPARAM)
{
    if (m_pPanelVideo != nullptr && m_pPanelVideo->GetSafeHwnd() != nullptr) m_pPanelVideo->ApplyViewSettings();
    RecalcLayout();
    if (CDlgVideo* grid = FramesGrid(); grid != nullptr && grid->GetSafeHwnd() != nullptr) {
        grid->ShowDriverOSD();
        grid->ShowPlateOSD();
        grid->ApplyMinPlayRate();
    }
    if (CDlgCurve* curves = FramesCurves()) curves->m_wndSpeed.SetSpeedUnit(CSetting::GetInstance()->GetSpeedUnit());
    return 0;
}

LRESULT CKorvaneDlg::OnStatusSetupChanged(WPARAM, LPARAM)
{
    // A change to the status fields reloads only the curve window's tree.
    if (CDlgCurve* curves = FramesCurves()) curves->m_wndTree.ReloadItems();
    return 0;
}
