// The video grid's calls into the main dialog, skipped when the main window is another window.

#include "VideoMainLink.h"

#include "AVPlayer.h"
#include "DlgPanelVideo.h"
#include "KorvaneDlg.h"

namespace videolink {

namespace {
CKorvaneDlg* MainDialog() { return dynamic_cast<CKorvaneDlg*>(AfxGetMainWnd()); }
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

void ClearMapVehicle()
{
    if (CKorvaneDlg* main = MainDialog()) main->ClearMapVehicle();
}

void SetPlayFileInfo(const _tagRecFileInfo& info)
{
    CKorvaneDlg* main = MainDialog();
    if (main == nullptr) return;
    main->SetPlayFileInfo(&info);
    // A new group starts its G-sensor samples afresh on its own day.
    CDlgPanelVideo* page = main->GetVideoPanel();
    if (page == nullptr || page->GetCurve().GetSafeHwnd() == nullptr) return;
    page->GetCurve().m_wndSensor.ClearSamples();
    page->GetCurve().m_wndSensor.SetDate(&info.stStart);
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
