#pragma once
// What the video grid asks of the program's main dialog. The grid reaches it only through the
// application's main window; when that is not the main dialog (a test host, a print preview) each
// call does nothing and the queries answer their neutral value.

#include <win/afxwin.h>

#include "RecRecords.h"

class CAVPlayer;
class CImgBase;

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
