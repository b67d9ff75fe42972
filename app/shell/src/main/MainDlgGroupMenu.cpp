// The recording menu: removing a group from the list, deleting its channel files, saving one.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "CommonFunc.h"
#include "GroupMenu.h"
#include "KorvaneDlg.h"
#include "Language.h"
#include "ShowList.h"
#include "vexor/AvPlayApi.h"
#include "win/files.h"

namespace {

CString Wide(const char* s)
{
    wchar_t buffer[1024] = {};
    MultiToWide(s, buffer, 1024);
    return CString(buffer);
}

// Two names of one file: same device and inode, whatever the spelling.
bool SameFile(const char* a, const char* b)
{
    // Both names are passed to stat, so a save target that does not exist yet fails and counts as
    // a different file; only an existing path that reaches the source's device and inode is
    // refused.
    struct stat sa {
    }, sb{};
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Gives an empty text for an index past nCount or 16, or for a path with no separator, and
// BuildMenu then leaves that file out of both submenus. A backslash is looked for first, a slash
// only when there is none. For example, "D:\rec\ch1.avi" on channel 0 gives the channel word, then
// "1:ch1.avi".
CString CGroupMenu::FileItemText(const _tagRecGroup& group, int i)
{
    if (i < 0 || i >= group.nCount || i >= 16) return CString();
    // strnlen is bounded by the field's size, so a name that fills the whole field ends at the
    // field's end.
    const std::string path(group.szFile[i], strnlen(group.szFile[i], sizeof(group.szFile[i])));
    size_t sep = path.find_last_of('\\');
    if (sep == std::string::npos) sep = path.find_last_of('/');
    if (sep == std::string::npos) return CString();
    CString text;
    text.Format(L"%s%d:%s", LangString(10004).GetString(), group.nChannel[i] + 1,
                Wide(path.substr(sep + 1).c_str()).GetString());
    return text;
}

// The index counts in the grid's playlist when a grid exists, otherwise in the shown groups. Only
// the group's key is kept, so a list reordered or cut before the command runs cannot make a stale
// index point at another group.
BOOL CGroupMenu::TakeGroupAt(int nIndex)
{
    std::vector<_tagRecGroupEx>* list = m_pHost->Playlist();
    if (list == nullptr) list = &m_pHost->ShownGroups();
    if (nIndex < 0 || nIndex >= static_cast<int>(list->size())) return FALSE;
    m_keyMenu = MakeGroupKey((*list)[static_cast<size_t>(nIndex)]);
    return TRUE;
}

// Every action looks its group up again here by key in the shown groups. It is null when no group
// was taken or when that group has left the list.
_tagRecGroupEx* CGroupMenu::FindMenuGroup()
{
    if (m_keyMenu.IsEmpty()) return nullptr;
    std::vector<_tagRecGroupEx>& shown = m_pHost->ShownGroups();
    const int i = FindGroup(shown, m_keyMenu);
    return i >= 0 ? &shown[static_cast<size_t>(i)] : nullptr;
}

// An item's command is its file index added to ID_SAVE_FIRST or ID_DELETE_FIRST, which is how
// OnCommand maps it back. Detach hands each submenu to the parent, so destroying the parent frees
// them.
BOOL CGroupMenu::BuildMenu(CMenu& menu)
{
    const _tagRecGroupEx* g = FindMenuGroup();
    if (g == nullptr || !menu.CreatePopupMenu()) return FALSE;
    menu.AppendMenu(MF_STRING, ID_REMOVE, LangString(10040));
    CMenu save, del;
    save.CreatePopupMenu();
    del.CreatePopupMenu();
    del.AppendMenu(MF_STRING, ID_DELETE_ALL, LangString(20600));
    for (int i = 0; i < g->group.nCount && i < kMenuFiles; ++i) {
        const CString text = FileItemText(g->group, i);
        if (text.IsEmpty()) continue;
        save.AppendMenu(MF_STRING, ID_SAVE_FIRST + static_cast<UINT>(i), text);
        del.AppendMenu(MF_STRING, ID_DELETE_FIRST + static_cast<UINT>(i), text);
    }
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(save.Detach()), LangString(20604));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(del.Detach()), LangString(10039));
    return TRUE;
}

BOOL CGroupMenu::OnGroupMenu(int nIndex)
{
    if (!TakeGroupAt(nIndex)) return FALSE;
    CMenu menu;
    if (!BuildMenu(menu)) return FALSE;
    POINT pt{};
    GetCursorPos(&pt);
    // The chosen command goes to the owner window, which passes it back through OnGroupMenuCommand
    // and on to OnCommand.
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, m_pHost->MenuOwner());
    menu.DestroyMenu();
    return TRUE;
}

// Returns FALSE for an ID outside its ranges, so the caller can handle that command itself.
BOOL CGroupMenu::OnCommand(UINT nID)
{
    if (nID == ID_REMOVE) {
        OnRemoveGroup();
    } else if (nID == ID_DELETE_ALL) {
        OnDeleteGroupFiles();
    } else if (nID >= ID_DELETE_FIRST && nID < ID_DELETE_FIRST + kMenuFiles) {
        OnDeleteChannelFile(nID);
    } else if (nID >= ID_SAVE_FIRST && nID < ID_SAVE_FIRST + kMenuFiles) {
        OnSaveChannelFileAs(nID);
    } else {
        return FALSE;
    }
    return TRUE;
}

// wParam carries the command ID and lParam the group's index in the list TakeGroupAt reads.
void CGroupMenu::OnDeleteChannel(WPARAM wParam, LPARAM lParam)
{
    if (TakeGroupAt(static_cast<int>(lParam))) OnDeleteChannelFile(static_cast<UINT>(wParam));
}

void CGroupMenu::OnSaveChannel(WPARAM wParam, LPARAM lParam)
{
    if (TakeGroupAt(static_cast<int>(lParam))) OnSaveChannelFileAs(static_cast<UINT>(wParam));
}

void CGroupMenu::OnRemoveGroup()
{
    if (FindMenuGroup() != nullptr) m_pHost->RemoveGroup(m_keyMenu);
}

// Deletes the chosen entries, moves the kept ones to the front in their order, zeroes the slots
// behind them and sets nCount. The report gets one line per chosen entry. The chosen vector needs
// an entry for each of the first min(nCount, 16) files. For example, A,B,A with both A entries
// chosen deletes A once; if that succeeds, B moves to slot 0 and nCount becomes 1.
CString CGroupMenu::DeleteFiles(_tagRecGroupEx& g, const std::vector<bool>& chosen)
{
    CString report;
    _tagRecGroup& r = g.group;
    const int n = r.nCount;
    // One attempt per path: a repeated path shares the outcome of its first attempt.
    std::map<std::string, bool> outcome;
    int kept = 0;
    for (int i = 0; i < n && i < 16; ++i) {
        const std::string path(r.szFile[i], strnlen(r.szFile[i], sizeof(r.szFile[i])));
        bool removed = false;
        if (chosen[static_cast<size_t>(i)]) {
            auto it = outcome.find(path);
            if (it == outcome.end()) it = outcome.emplace(path, DeleteFileW(Wide(path.c_str())) != FALSE).first;
            removed = it->second;
            CString line;
            line.Format(L"%s %s\r\n", Wide(path.c_str()).GetString(), LangString(removed ? 20601 : 20602).GetString());
            report += line;
        }
        if (!removed) {
            if (kept != i) {
                memcpy(r.szFile[kept], r.szFile[i], sizeof(r.szFile[kept]));
                r.nChannel[kept] = r.nChannel[i];
            }
            ++kept;
        }
    }
    for (int i = kept; i < n && i < 16; ++i) {
        memset(r.szFile[i], 0, sizeof(r.szFile[i]));
        r.nChannel[i] = 0;
    }
    r.nCount = kept;
    return report;
}

void CGroupMenu::Finish(const GroupKey& key, const _tagRecGroupEx& after)
{
    // The group is looked up by the identity it had before the delete: the files left replace its
    // entries in the shown list and the playlist, or it leaves the list when none is left.
    std::vector<_tagRecGroupEx>& shown = m_pHost->ShownGroups();
    const int i = FindGroup(shown, key);
    if (i < 0) return;
    if (after.group.nCount == 0) {
        m_pHost->RemoveGroup(key);
        return;
    }
    // When the grid's playlist is the shown vector itself, the single copy below updates both.
    if (std::vector<_tagRecGroupEx>* playlist = m_pHost->Playlist(); playlist != &shown && playlist != nullptr) {
        const int p = FindGroup(*playlist, key);
        if (p >= 0) memcpy(&(*playlist)[static_cast<size_t>(p)].group, &after.group, sizeof(_tagRecGroup));
    }
    memcpy(&shown[static_cast<size_t>(i)].group, &after.group, sizeof(_tagRecGroup));
    // The key is taken again from the changed group, so the next command finds the group as it is
    // now.
    m_keyMenu = MakeGroupKey(after);
}

void CGroupMenu::OnDeleteGroupFiles()
{
    _tagRecGroupEx* g = FindMenuGroup();
    if (g == nullptr) return;
    CString question;
    for (int i = 0; i < g->group.nCount && i < 16; ++i) {
        CString line;
        line.Format(L"%s%d:%s\r\n", LangString(10004).GetString(), g->group.nChannel[i] + 1,
                    Wide(g->group.szFile[i]).GetString());
        question += line;
    }
    question += L"\r\n" + LangString(20603);
    if (AfxMessageBox(question, MB_OKCANCEL) != IDOK) return;
    g = FindMenuGroup();  // the answer took a while: look again
    if (g == nullptr) return;
    // Files the player holds open are not deleted under it.
    if (m_pHost->PlayingGroup() == m_keyMenu) m_pHost->StopPlayback();
    const GroupKey key = m_keyMenu;
    // The delete works on a copy, so the lists change only through Finish, after the report has
    // been shown.
    _tagRecGroupEx after = *g;
    const CString report = DeleteFiles(after, std::vector<bool>(16, true));
    AfxMessageBox(report, MB_OK);
    Finish(key, after);
}

// Playback is stopped whichever group plays. After the question, d is checked again because the
// group may have shrunk meanwhile.
void CGroupMenu::OnDeleteChannelFile(UINT nID)
{
    _tagRecGroupEx* g = FindMenuGroup();
    if (g == nullptr || nID < ID_DELETE_FIRST) return;
    const int d = static_cast<int>(nID - ID_DELETE_FIRST);
    if (d >= g->group.nCount || d >= 16) return;
    CString question;
    question.Format(L"%s%d:%s\r\n", LangString(10004).GetString(), g->group.nChannel[d] + 1,
                    Wide(g->group.szFile[d]).GetString());
    question += L"\r\n" + LangString(20603);
    if (AfxMessageBox(question, MB_OKCANCEL) != IDOK) return;
    g = FindMenuGroup();
    if (g == nullptr || d >= g->group.nCount) return;
    m_pHost->StopPlayback();
    std::vector<bool> chosen(16, false);
    // Every entry with the same path as the chosen one is marked, so a file shared by several
    // channels leaves the group from all of them after one delete.
    for (int i = 0; i < g->group.nCount && i < 16; ++i) {
        chosen[static_cast<size_t>(i)] =
            strncmp(g->group.szFile[i], g->group.szFile[d], sizeof(g->group.szFile[i])) == 0;
    }
    const GroupKey key = m_keyMenu;
    _tagRecGroupEx after = *g;
    const CString report = DeleteFiles(after, chosen);
    AfxMessageBox(report, MB_OK);
    Finish(key, after);
}

void CGroupMenu::OnSaveChannelFileAs(UINT nID)
{
    const _tagRecGroupEx* g = FindMenuGroup();
    if (g == nullptr || nID < ID_SAVE_FIRST) return;
    const int i = static_cast<int>(nID - ID_SAVE_FIRST);
    if (i >= g->group.nCount || i >= 16) return;
    const std::string source(g->group.szFile[i], strnlen(g->group.szFile[i], sizeof(g->group.szFile[i])));
    size_t sep = source.find_last_of("/\\");
    const CString name = Wide(sep == std::string::npos ? source.c_str() : source.c_str() + sep + 1);
    CString filter = LangString(20606) + L"|*.*||";
    CFileDialog dlg(FALSE, nullptr, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, m_pHost->MenuOwner());
    const CString title = LangString(20605);
    dlg.m_ofn.lpstrTitle = title;
    // It opens where the recording is, not in whatever folder was browsed last.
    const CString folder = Wide(sep == std::string::npos ? "" : source.substr(0, std::max<size_t>(sep, 1)).c_str());
    dlg.m_ofn.lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK) return;
    char target[1024] = {};
    // The chosen path is converted into a 1024-byte buffer before it is compared with the source
    // and copied.
    WideToMulti(dlg.GetPathName(), target, sizeof(target));
    // Saving a file onto itself would destroy it: refused, nothing changes.
    if (SameFile(source.c_str(), target)) {
        AfxMessageBox(LangString(20608), MB_OK);
        return;
    }
    char plugin[48] = {};
    // The plugin name is cut to 47 characters, so plugin always stays terminated.
    strncpy(plugin, m_pHost->PluginName().c_str(), sizeof(plugin) - 1);
    // A result of 0 shows the success text. Any other result shows the same failure text as the
    // refused copy onto itself.
    const int result = AVPLAY_CopyFile(plugin, source.c_str(), target, 0);
    AfxMessageBox(LangString(result == 0 ? 20607 : 20608), MB_OK);
}

// ---- the main window as the menu's host ----

std::vector<_tagRecGroupEx>* CKorvaneDlg::Playlist()
{
    // This is null when there is no grid, and the menu then falls back to the shown groups.
    return m_views.pVideo != nullptr ? &m_views.pVideo->GetGroupList() : nullptr;
}

GroupKey CKorvaneDlg::PlayingGroup() const
{
    // An empty key comes back when there is no grid or the current index lies outside the list, so
    // a taken group never matches it.
    if (m_views.pVideo == nullptr) return GroupKey();
    const std::vector<_tagRecGroupEx>& list = m_views.pVideo->GetGroupList();
    const int cur = m_views.pVideo->GetCurGroup();
    if (cur < 0 || cur >= static_cast<int>(list.size())) return GroupKey();
    return MakeGroupKey(list[static_cast<size_t>(cur)]);
}

void CKorvaneDlg::StopPlayback()
{
    if (m_views.pVideo != nullptr) m_views.pVideo->StopPlay();
}

void CKorvaneDlg::RemoveGroup(const GroupKey& key)
{
    // This is set before the post, because OnStartQuery compares the playing group with it to
    // decide whether the grid goes back to the full group list.
    m_keyMenuGroup = key;
    std::vector<_tagRecGroupEx>* list = Playlist();
    const int i = list != nullptr ? FindGroup(*list, key) : -1;
    if (i >= 0) {
        // The index is posted as a 1-based count, the form OnStartQuery expects in lParam, so the
        // removal and rebuild run later from the message loop.
        PostMessage(WM_START_QUERY, 1032, i + 1);
        return;
    }
    // Not in the playlist (a list rebuilt meanwhile): removed by identity all the same.
    m_results.RemoveGroup(key);
    LoadFileList(FALSE);
}

std::string CKorvaneDlg::PluginName() const
{
    // The plugin name field may fill its array without a terminator, so strnlen stops at the
    // array's size.
    return std::string(m_results.m_PluginName, strnlen(m_results.m_PluginName, sizeof(m_results.m_PluginName)));
}

LRESULT CKorvaneDlg::OnGroupMenu(WPARAM wParam, LPARAM)
{
    // The key is kept only when the menu opened, so the removal path can tell whether the group it
    // acts on is the one playing.
    if (m_groupMenu.OnGroupMenu(static_cast<int>(wParam))) m_keyMenuGroup = m_groupMenu.GetMenuGroup();
    return 0;
}

LRESULT CKorvaneDlg::OnDeleteChannel(WPARAM wParam, LPARAM lParam)
{
    m_groupMenu.OnDeleteChannel(wParam, lParam);
    AfterGroupMenu();
    return 0;
}

LRESULT CKorvaneDlg::OnSaveChannel(WPARAM wParam, LPARAM lParam)
{
    m_groupMenu.OnSaveChannel(wParam, lParam);
    return 0;
}

void CKorvaneDlg::OnGroupMenuCommand(UINT nID)
{
    m_groupMenu.OnCommand(nID);
    AfterGroupMenu();
}

void CKorvaneDlg::AfterGroupMenu()
{
    m_keyMenuGroup = m_groupMenu.GetMenuGroup();
    // The tiles, the picker and the day strip show the files left (the lists were changed in place).
    RefreshRows();
    // The strip is given the current playlist again because its groups were changed in place
    // rather than replaced.
    if (m_views.pStrip != nullptr && Playlist() != nullptr) m_views.pStrip->ReloadGroups(Playlist());
}
