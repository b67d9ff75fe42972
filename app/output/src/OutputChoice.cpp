/*
 * Helpers the output dialogs share: picking the checked rows of a channel list, rebuilding a
 * recording group from them, checking a chosen span against the group's, and the messages and
 * file-manager steps shown after an output. TakeCheckedRows fills a fixed 16-slot row array, and
 * GroupOfRows and GroupWithRowsFirst then read it. GroupWithRowsFirst puts the chosen files at the
 * front and the rest after them, so the first `chosen` entries are the channels to output. When
 * the given folder is not an existing directory, the folder steps fall back to the program's own
 * path.
 */
#include "OutputChoice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "BrowseFolder.h"
#include "Language.h"
#include "Setting.h"
#include "win/afxwin.h"
#include "win/files.h"
#include "win/ui/Shell.h"

int TakeCheckedRows(CListCtrl& list, int (&rows)[16])
{
    // Unused slots stay -1. Readers of the array skip them, both the range check in GroupOfRows
    // and a loop that takes the next slot >= 0.
    std::fill(std::begin(rows), std::end(rows), -1);
    int n = 0;
    // At most 16 rows are taken, so checked rows past the 16th are ignored. Example: checks on
    // rows 0, 2 and 5 give {0, 2, 5, -1, ...} and return 3.
    for (int i = 0; i < list.GetItemCount() && n < 16; ++i) {
        if (list.GetCheck(i)) rows[n++] = i;
    }
    return n;
}

_tagRecGroup GroupOfRows(const _tagRecGroup& group, const int* rows, int count)
{
    // The copy keeps every field of the group except the file list, the channels and the count.
    // Those three are rebuilt from the rows, in the order the rows are given.
    _tagRecGroup g = group;
    std::memset(g.szFile, 0, sizeof(g.szFile));
    std::memset(g.nChannel, 0, sizeof(g.nChannel));
    g.nCount = 0;
    // The group's own count is clamped to 0..16, so a bad count never reads past the 16 file
    // slots.
    const int files = std::clamp(group.nCount, 0, 16);
    for (int k = 0; k < count && g.nCount < 16; ++k) {
        const int row = rows[k];
        // Rows out of range, including the -1 of empty slots, are skipped. That lets a caller pass
        // all 16 slots of a TakeCheckedRows array.
        if (row < 0 || row >= files) continue;
        std::memcpy(g.szFile[g.nCount], group.szFile[row], sizeof(g.szFile[0]));
        g.nChannel[g.nCount] = group.nChannel[row];
        ++g.nCount;
    }
    return g;
}

_tagRecGroup GroupWithRowsFirst(const _tagRecGroup& group, const int* rows, int count, int& chosen)
{
    _tagRecGroup g = GroupOfRows(group, rows, count);
    // chosen counts the rows that made it in, which are the front files belonging to the
    // selection.
    chosen = g.nCount;
    const int files = std::clamp(group.nCount, 0, 16);
    for (int i = 0; i < files && g.nCount < 16; ++i) {
        // Files already taken as chosen rows are not added twice. Example: four files with rows
        // {2} give the order 2, 0, 1, 3 and chosen 1.
        if (std::find(rows, rows + count, i) != rows + count) continue;
        std::memcpy(g.szFile[g.nCount], group.szFile[i], sizeof(g.szFile[0]));
        g.nChannel[g.nCount] = group.nChannel[i];
        ++g.nCount;
    }
    return g;
}

bool IsSpanWritable(int64_t start, int64_t end, int64_t groupStart, int64_t groupEnd)
{
    // True only when the span is not reversed and lies inside the group's span, ends included. A
    // span of zero length passes.
    return start <= end && start >= groupStart && end <= groupEnd;
}

CString FolderOfPath(const CString& path)
{
    const std::wstring p = path.GetString();
    const size_t sep = p.find_last_of(L"/\\");
    // The folder keeps its trailing separator. A path with no separator gives an empty folder.
    return sep == std::wstring::npos ? CString() : CString(p.substr(0, sep + 1).c_str());
}

CString OutputFinishedText(const CString& head, const CString& folder)
{
    // The folder on a line of its own: a long path then wraps inside itself only.
    return head + L"\n\n" + LangString(12101) + L"\n" + folder + L"\n\n" + LangString(12102);
}

// The numbers are joined with ", " and the list goes into the language string's single %s.
// Example: {2, 5} gives "2, 5".
CString NumbersLine(UINT textId, const std::vector<int>& numbers)
{
    CString list;
    for (size_t i = 0; i < numbers.size(); ++i) {
        CString n;
        n.Format(i == 0 ? L"%d" : L", %d", numbers[i]);
        list += n;
    }
    CString line;
    line.Format(LangString(textId).GetString(), list.GetString());
    return line;
}

void ShowOutputFinished(const CString& head, const CString& folder)
{
    // Only a Yes answer opens the file manager. If the folder is no longer an existing directory,
    // the program's path is opened instead.
    if (AfxMessageBox(OutputFinishedText(head, folder), MB_YESNO | MB_ICONINFORMATION) == IDYES)
        ShowInFileManager(UsableOutputFolder(folder), FALSE);
}

CString UsableOutputFolder(const CString& folder)
{
    const DWORD attr = GetFileAttributesW(folder);
    // Only an existing directory is used as given. Anything else, the empty string included, falls
    // back to the application path.
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0) return folder;
    return CSetting::GetInstance()->GetAppPath();
}

CString BrowseOutputFolder(const CString& folder, HWND hOwner)
{
    // A "/" is added unless the text is empty or already ends in a separator, so the chosen and
    // starting folders compare alike with or without one.
    auto withSlash = [](CString f) {
        if (!f.IsEmpty() && f[f.GetLength() - 1] != L'/' && f[f.GetLength() - 1] != L'\\') f += L'/';
        return f;
    };
    const CString start = UsableOutputFolder(folder);
    CBrowseFolder browse;
    const CString chosen = withSlash(browse.Browse(start, hOwner));
    // An empty result tells the caller to change nothing: the browse gave nothing, or the user
    // picked the folder it started from.
    return chosen == withSlash(start) ? CString() : chosen;
}

void ShowTargetInFileManager(CWnd& dlg, int nEditId)
{
    CString target;
    dlg.GetDlgItemText(nEditId, target);
    // An empty target box means nothing has been written yet, so nothing is opened.
    if (!target.IsEmpty()) ShowInFileManager(target, TRUE);
}

void ShowInFileManager(const CString& path, BOOL bSelect)
{
    if (AfxShowInFileManager(path, bSelect)) return;
    // When the shell call fails, the folder itself is checked (the path's folder when a file was
    // to be selected). If it exists, the user gets a message naming it.
    const CString folder = bSelect ? FolderOfPath(path) : path;
    const DWORD attr = GetFileAttributesW(folder);
    // A folder that is not there has nothing to show; one that is, the user is told.
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    AfxMessageBox(LangString(12300) + L"\n" + folder, MB_OK | MB_ICONINFORMATION);
}
