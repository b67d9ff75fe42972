// What the program's parts below the main window need of it: the keyboard table and the start-up,
// and the dialogs and views that live in its pages. The main window implements it; they find it as
// the application's main window (AfxGetMainWnd) or as their parent. Another main window (a test
// host) keeps the neutral answers of the calls that have a body.
#pragma once

#include <vector>

#include "RecGroupEx.h"
#include "win/cstring.h"
#include "win/types.h"

class IKorvaneMainWindow {
public:
    virtual ~IKorvaneMainWindow() = default;
    virtual BOOL IsFullScreen() const = 0;
    // Leaves full screen, or asks to close the main window.
    virtual void OnEscape() = 0;
    virtual void ToggleFullScreen() = 0;
    // The window that takes WM_CTRLBAR_COMMAND (the video grid); nullptr when there is none.
    virtual HWND GetVideoGridHwnd() const = 0;
    virtual BOOL IsVideoPageVisible() const = 0;
    // Closes as the close button does, without its questions: nobody is there to answer them (a
    // logout, a kill).
    virtual void CloseUnasked() = 0;
    // What the user opened last, a folder or a recording file; a restart hands it to the new
    // program as a second start would. Empty when nothing was opened.
    virtual CString GetOpenedPath() const { return CString(); }

    // Shows page nIndex (0 File, 1 Video) as it is; the title bar's tabs are left alone.
    virtual void ShowPanel(int) {}
    // The groups the main window shows (the file relation dialog offers them); nullptr when none.
    virtual const std::vector<_tagRecGroupEx>* GetShownGroups() const { return nullptr; }
    // The plug-in that read the shown list; out is left as it is when there is none.
    virtual void GetPluginName(char[48]) const {}
    // The name of I/O or sensor line i (the search dialog's lines).
    virtual const CString& GetLineName(int) const
    {
        static const CString none;
        return none;
    }
};
