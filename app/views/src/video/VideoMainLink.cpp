// The video grid's calls into the main dialog, skipped when the main window is another window.

#include "VideoMainLink.h"

#include "AVPlayer.h"

namespace videolink {

CWnd* MainWindow() { return AfxGetMainWnd(); }

void CenterFirstGPS(CAVPlayer&) {}
void RegisterInfoFrames(CAVPlayer&) {}
void ClearMapVehicle() {}
void SetPlayFileInfo(const _tagRecFileInfo&) {}
BOOL IsMaximized() { return FALSE; }
void ToggleFullScreen() {}
void DeleteMapTrack() {}
CImgBase* VideoBkImage() { return nullptr; }

}  // namespace videolink
