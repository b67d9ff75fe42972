// The recording menu of the main window: remove a group from the shown list, delete all or one of
// its channel files, or save one under another name. A request names a group by its position in
// the list that asked (the playlist of the thumbnails and the picker); the menu keeps the group's
// identity and its commands find the group again by it, so a list rebuilt in between is harmless
// and a group that is gone is left alone.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SearchTypes.h"
#include "win/afxwin.h"

// What the menu needs of the main window.
class IGroupMenuHost {
public:
    virtual ~IGroupMenuHost() = default;
    // The shown groups (m_vecGroup).
    virtual std::vector<_tagRecGroupEx>& ShownGroups() = 0;
    // The video grid's playlist, the list the requests' positions refer to; null when none.
    virtual std::vector<_tagRecGroupEx>* Playlist() = 0;
    virtual GroupKey PlayingGroup() const = 0;
    virtual void StopPlayback() = 0;
    // Removes the group from the shown list and rebuilds it (WM_START_QUERY 1032 with its position + 1).
    virtual void RemoveGroup(const GroupKey& key) = 0;
    virtual std::string PluginName() const = 0;
    virtual CWnd* MenuOwner() = 0;
};

class CGroupMenu {
public:
    enum {
        ID_DELETE_FIRST = 32789,  // + file position 0..7
        ID_DELETE_ALL = 32798,
        ID_REMOVE = 32799,
        ID_SAVE_FIRST = 32800,  // + file position 0..7
        kMenuFiles = 8,
    };

    explicit CGroupMenu(IGroupMenuHost* pHost) : m_pHost(pHost) {}

    // WM_GROUP_MENU: the group at that position of the playlist; FALSE when there is none.
    BOOL OnGroupMenu(int nIndex);
    // The menu for the chosen group (FALSE when it is gone); the caller destroys it.
    BOOL BuildMenu(CMenu& menu);
    // A menu command (the ids above); FALSE for another id.
    BOOL OnCommand(UINT nID);
    // WM_DELETE_CHANNEL / WM_SAVE_CHANNEL from the panes: command id and playlist position.
    void OnDeleteChannel(WPARAM wParam, LPARAM lParam);
    void OnSaveChannel(WPARAM wParam, LPARAM lParam);

    void OnRemoveGroup();
    void OnDeleteGroupFiles();
    void OnDeleteChannelFile(UINT nID);
    void OnSaveChannelFileAs(UINT nID);

    const GroupKey& GetMenuGroup() const { return m_keyMenu; }
    // The label of file i: "<channel text><channel + 1>:<file name>"; empty when the path has no separator.
    static CString FileItemText(const _tagRecGroup& group, int i);

private:
    BOOL TakeGroupAt(int nIndex);
    _tagRecGroupEx* FindMenuGroup();
    // Deletes the files at the positions chosen, keeps the others in order; returns the report.
    CString DeleteFiles(_tagRecGroupEx& g, const std::vector<bool>& chosen);
    void Finish(const GroupKey& key, const _tagRecGroupEx& g);

    IGroupMenuHost* m_pHost;
    GroupKey m_keyMenu;
};
