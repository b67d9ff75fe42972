// The video grid's calls into the main dialog, skipped when the main window is another window.

#include "VideoMainLink.h"

#include "AVPlayer.h"
#include "KorvaneDlg.h"

namespace videolink {

namespace {
CKorvaneDlg* MainDialog() { return dynamic_cast<CKorvaneDlg*>(AfxGetMainWnd()); }
}  // namespace

CWnd* MainWindow() { return AfxGetMainWnd(); }

// The map start, the map vehicle and the curves are not part of the main dialog yet: these
// calls have nothing to reach.
void CenterFirstGPS(CAVPlayer&) {}
void RegisterInfoFrames(CAVPlayer&) {}
void ClearMapVehicle() {}
void SetPlayFileInfo(const _tagRecFileInfo&) {}
void DeleteMapTrack() {}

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
