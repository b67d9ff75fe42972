// What the conversion and export dialogs share: the checked rows of their channel list, the
// recording of just those channels, whether a span may be written, and the output folder buttons.
#pragma once

#include <cstdint>
#include <vector>

#include "RecRecords.h"
#include "win/cstring.h"
#include "win/types.h"

class CListCtrl;
class CWnd;

// Fills rows with the checked rows of the list (at most 16, in list order) and -1 after them;
// returns how many are checked.
int TakeCheckedRows(CListCtrl& list, int (&rows)[16]);

// The recording with only the files of the given rows (in that order); rows outside the
// recording's files are passed over.
_tagRecGroup GroupOfRows(const _tagRecGroup& group, const int* rows, int count);

// The recording's files of the given rows first (in that order), then its other files, all of them
// counted; `chosen` receives how many came from the rows. The engine converts the chosen files and
// places them on the timeline that all the files make, as playback does: alone, a late channel's
// file would start the timeline at its own start.
_tagRecGroup GroupWithRowsFirst(const _tagRecGroup& group, const int* rows, int count, int& chosen);

// A span may be written when it is in order and lies within the recording (all in seconds); a span
// of no length is one moment of it.
bool IsSpanWritable(int64_t start, int64_t end, int64_t groupStart, int64_t groupEnd);

// The folder of an output file's path (the text before its last "/"), with a trailing "/".
CString FolderOfPath(const CString& path);
// The message at the end of a run that wrote into folder: head (the finished text and anything the
// run adds), where the files are, and the question whether to open that folder.
CString OutputFinishedText(const CString& head, const CString& folder);
// The text textId with its %s replaced by the numbers, "1, 3, 4": the channels or rows a run
// names in its finished message.
CString NumbersLine(UINT textId, const std::vector<int>& numbers);
// Shows that message; its Yes button opens the folder in the file manager.
void ShowOutputFinished(const CString& head, const CString& folder);

// The folder an output folder button opens: the folder when it exists, else the program's folder.
CString UsableOutputFolder(const CString& folder);
// Lets the user pick another output folder, starting from `folder`; the choice ends with "/", or is
// empty when the user cancelled or kept the folder.
CString BrowseOutputFolder(const CString& folder, HWND hOwner);
// Shows a folder (bSelect FALSE) or the folder that holds a file (bSelect TRUE) in the desktop's file
// manager; without a program to ask (xdg-open is missing) a message tells the user that folder.
void ShowInFileManager(const CString& path, BOOL bSelect);
// Shows the file named in a dialog's text box in the file manager (nothing when the box is empty).
void ShowTargetInFileManager(CWnd& dlg, int nEditId);
