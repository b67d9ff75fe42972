// The video grid's calls into the main dialog, skipped when the main window is another window.

#include "VideoMainLink.h"

#include "AVPlayer.h"
#include "DlgPanelVideo.h"
#include "KorvaneDlg.h"

namespace videolink {

namespace {
CKorvaneDlg* MainDialog() { return dynamic_cast<CKorvaneDlg*>(AfxGetMainWnd()); }

CDlgPanelVideo* VideoPage()
{
    CKorvaneDlg* main = MainDialog();
    return main != nullptr ? main->GetVideoPanel() : nullptr;
}

CWndSensor* SensorCurve()
{
    CDlgPanelVideo* page = VideoPage();
    if (page == nullptr || page->GetCurve().GetSafeHwnd() == nullptr) return nullptr;
    return &page->GetCurve().m_wndSensor;
}
}  // namespace

CWnd* MainWindow() { return AfxGetMainWnd(); }

void CenterFirstGPS(CAVPlayer& player)
{
    if (CKorvaneDlg* main = MainDialog()) main->CenterFirstGPS(player);
}

void RegisterInfoFrames(CAVPlayer& player)
{
    if (CKorvaneDlg* main = MainDialog()) main->RegisterInfoFrames(player);
}

void DropQueuedFrames()
{
    if (CKorvaneDlg* main = MainDialog()) main->DropQueuedFrames();
}

void ClearMapVehicle()
{
    if (CKorvaneDlg* main = MainDialog()) main->ClearMapVehicle();
}

void SetPlayFileInfo(const _tagRecFileInfo& info)
{
    if (CKorvaneDlg* main = MainDialog()) main->SetPlayFileInfo(&info);
}

void ShowVideoPage()
{
    if (CKorvaneDlg* main = MainDialog()) main->ShowVideoPage();
}

void SetSensorDate(const SYSTEMTIME& day)
{
    if (CWndSensor* sensor = SensorCurve()) sensor->SetDate(&day);
}

void ClearSensorSamples()
{
    if (CWndSensor* sensor = SensorCurve()) sensor->ClearSamples();
}

void SelectPickerItem(int nIndex)
{
    CDlgPanelVideo* page = VideoPage();
    if (page != nullptr && page->GetPicker().GetSafeHwnd() != nullptr) page->GetPicker().SelectItem(nIndex);
}

void SeekedTo(int nMs)
{
    if (CKorvaneDlg* main = MainDialog()) main->OnPlaySeek(nMs);
}

BOOL IsMaximized()
{
    const CKorvaneDlg* main = MainDialog();
    return main != nullptr ? main->IsMaximized() : FALSE;
}

void ToggleFullScreen()
{
    if (CKorvaneDlg* main = MainDialog()) main->ToggleFullScreen();
}

CImgBase* VideoBkImage()
{
    const CKorvaneDlg* main = MainDialog();
    return main != nullptr ? main->GetVideoBkImage() : nullptr;
}

}  // namespace videolink
