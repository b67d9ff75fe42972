// The video grid's calls into the main dialog, skipped when the main window is another window.

#include "VideoMainLink.h"

namespace videolink {

namespace {
// The main window seen as the link interface; null when there is no main window or it does not
// implement the interface, and each wrapper below then does nothing.
IVideoMainLink* MainDialog() { return dynamic_cast<IVideoMainLink*>(AfxGetMainWnd()); }
}  // namespace

// Unlike the wrappers, this returns the main window whatever its type.
CWnd* MainWindow() { return AfxGetMainWnd(); }

void CenterFirstGPS(CAVPlayer& player)
{
    if (IVideoMainLink* main = MainDialog()) main->CenterFirstGPS(player);
}

void RegisterInfoFrames(CAVPlayer& player)
{
    if (IVideoMainLink* main = MainDialog()) main->RegisterInfoFrames(player);
}

void DropQueuedFrames()
{
    if (IVideoMainLink* main = MainDialog()) main->DropQueuedFrames();
}

void ClearMapVehicle()
{
    if (IVideoMainLink* main = MainDialog()) main->ClearMapVehicle();
}

void SetPlayFileInfo(const _tagRecFileInfo& info)
{
    // Passes the address of the caller's struct, so it is valid only for the call.
    if (IVideoMainLink* main = MainDialog()) main->SetPlayFileInfo(&info);
}

void ShowVideoPage()
{
    if (IVideoMainLink* main = MainDialog()) main->ShowVideoPage();
}

void SetSensorDate(const SYSTEMTIME& day)
{
    if (IVideoMainLink* main = MainDialog()) main->SetSensorDate(day);
}

void ClearSensorSamples()
{
    if (IVideoMainLink* main = MainDialog()) main->ClearSensorSamples();
}

void SelectPickerItem(int nIndex)
{
    if (IVideoMainLink* main = MainDialog()) main->SelectPickerItem(nIndex);
}

void SeekedTo(int nMs)
{
    if (IVideoMainLink* main = MainDialog()) main->OnPlaySeek(nMs);
}

BOOL IsMaximized()
{
    const IVideoMainLink* main = MainDialog();
    // Answers FALSE when there is no main dialog.
    return main != nullptr ? main->IsMaximized() : FALSE;
}

void ToggleFullScreen()
{
    if (IVideoMainLink* main = MainDialog()) main->ToggleFullScreen();
}

CImgBase* VideoBkImage()
{
    const IVideoMainLink* main = MainDialog();
    // Null without a main dialog; CWndView::OnPaint then leaves the view black.
    return main != nullptr ? main->GetVideoBkImage() : nullptr;
}

}  // namespace videolink
