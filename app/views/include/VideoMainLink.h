#pragma once
// What the video grid asks of the program's main dialog. The grid reaches it only through the
// application's main window; when that is not the main dialog (a test host, a print preview) each
// call does nothing and the queries answer their neutral value.

#include <win/afxwin.h>

#include "RecRecords.h"

class CAVPlayer;
class CImgBase;

// The main dialog implements this; the grid finds it as the application's main window.
class IVideoMainLink {
public:
    virtual ~IVideoMainLink() = default;
    virtual void CenterFirstGPS(CAVPlayer& player) = 0;
    virtual void RegisterInfoFrames(CAVPlayer& player) = 0;
    virtual void ClearMapVehicle() = 0;
    virtual void DropQueuedFrames() = 0;
    virtual void SetPlayFileInfo(const _tagRecFileInfo* pInfo) = 0;
    virtual void ShowVideoPage() = 0;
    virtual void SetSensorDate(const SYSTEMTIME& day) = 0;
    virtual void ClearSensorSamples() = 0;
    virtual void SelectPickerItem(int nIndex) = 0;
    virtual void OnPlaySeek(int nMs) = 0;
    virtual BOOL IsMaximized() const = 0;
    virtual void ToggleFullScreen() = 0;
    virtual CImgBase* GetVideoBkImage() const = 0;
};

namespace videolink {
// The application's main window, whatever it is (nullptr without one).
CWnd* MainWindow();
// Centres the map on the group's first GPS fix.
void CenterFirstGPS(CAVPlayer& player);
// Registers the information-frame callback with the main dialog as its user.
void RegisterInfoFrames(CAVPlayer& player);
void ClearMapVehicle();
// The playback handle was closed: its frames still queued for the main dialog go nowhere.
void DropQueuedFrames();
void SetPlayFileInfo(const _tagRecFileInfo& info);
// The user chose a recording (or a time of one): the Video page comes forward.
void ShowVideoPage();
// The G-sensor curve of the Video page: the day of the open group, and dropping its samples.
void SetSensorDate(const SYSTEMTIME& day);
void ClearSensorSamples();
// The Video page's picker marks the playlist entry chosen.
void SelectPickerItem(int nIndex);
BOOL IsMaximized();
void ToggleFullScreen();
// The picture behind the panes' views, or nullptr.
CImgBase* VideoBkImage();
}  // namespace videolink

namespace videolink {
// The grid sought to nMs: the map's driven track is dropped (a new one grows from the next fix) and
// the speed and input curves drop what lies after the second reached.
void SeekedTo(int nMs);
}  // namespace videolink
