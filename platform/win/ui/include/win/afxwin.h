#pragma once
// The Windows-style window layer: windows, messages, GDI, images, dialogs and controls, on Qt.

#include <win/windows.h>

#include <win/ui/UiTypes.h>
#include <win/ui/Object.h>
#include <win/ui/MsgMap.h>
#include <win/ui/Wnd.h>
#include <win/ui/Gdi.h>
#include <win/ui/App.h>
#include <win/ui/Controls.h>
#include <win/ui/Dialog.h>
#include <win/ui/Image.h>
#include <win/ui/CommCtrl.h>
#include <win/ui/Menu.h>
#include <win/ui/CommDlg.h>
#include <win/ui/Kits.h>
#include <win/ui/OleDateTime.h>
#include <win/ui/Shell.h>
