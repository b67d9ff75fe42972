// What the conversion and export dialogs share: the checked rows of their channel list, the
// recording of just those channels, whether a span may be written, and the output folder buttons.
#pragma once

#include <cstdint>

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

// A span may be written when it is at least one whole second long and lies within the recording
// (all in seconds).
bool IsSpanWritable(int64_t start, int64_t end, int64_t groupStart, int64_t groupEnd);

// The folder an output folder button opens: the folder when it exists, else the program's folder.
CString UsableOutputFolder(const CString& folder);
// Lets the user pick another output folder, starting from `folder`; the choice ends with "/", or is
// empty when the user cancelled or kept the folder.
CString BrowseOutputFolder(const CString& folder, HWND hOwner);
// Shows the file named in a dialog's text box in the file manager (nothing when the box is empty).
void ShowTargetInFileManager(CWnd& dlg, int nEditId);
