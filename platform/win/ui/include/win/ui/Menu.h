#pragma once
// Menus built in code or from menu tables registered under an id, and popup menus tracked at a point.
// The chosen command goes to the owner window as WM_COMMAND, or is returned with TPM_RETURNCMD.

#include <memory>
#include <vector>

#include <win/cstring.h>
#include <win/ui/Wnd.h>

// A menu handle is a number from the layer's table, like a window handle: a destroyed menu's handle
// finds nothing.
struct HMENU__;
typedef HMENU__* HMENU;
namespace win::ui {
struct MenuData;
}

inline constexpr UINT MF_STRING = 0x0;
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_UNCHECKED = 0x0;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MF_BYPOSITION = 0x400;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT TPM_LEFTALIGN = 0x0;
inline constexpr UINT TPM_LEFTBUTTON = 0x0;
inline constexpr UINT TPM_TOPALIGN = 0x0;
inline constexpr UINT TPM_RIGHTBUTTON = 0x2;
inline constexpr UINT TPM_CENTERALIGN = 0x4;
inline constexpr UINT TPM_RIGHTALIGN = 0x8;
inline constexpr UINT TPM_VCENTERALIGN = 0x10;
inline constexpr UINT TPM_BOTTOMALIGN = 0x20;
inline constexpr UINT TPM_NONOTIFY = 0x80;
inline constexpr UINT TPM_RETURNCMD = 0x100;

// One entry of a menu table: a command, a separator (MF_SEPARATOR) or a submenu (MF_POPUP with items).
struct MENUITEMDEF {
    UINT nFlags = MF_STRING;
    UINT nID = 0;
    LPCTSTR lpszText = nullptr;
    std::vector<MENUITEMDEF> items;
};

// Menu tables are registered once (at start-up or by tests) under their id; LoadMenu builds from them.
void RegisterMenuTemplate(UINT nID, const std::vector<MENUITEMDEF>& items);

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    // Callable on a null object pointer, as code that keeps menus by pointer expects.
    HMENU GetSafeHmenu() const;
    // A wrapper kept with the menu for handles without an object; nullptr for a destroyed menu.
    static CMenu* FromHandle(HMENU hMenu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    // Removes an item; a submenu removed this way is not destroyed (its handle stays the caller's).
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    // Removes an item and destroys its submenu.
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // Previous check state (MF_CHECKED or MF_UNCHECKED), or 0xFFFFFFFF when there is no such item.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuItemCount() const;
    // The command id of the item at a position; -1 for a submenu, 0 for a separator or no item.
    UINT GetMenuItemID(int nPos) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;
    // Shows the menu at a screen point. The command goes to pWnd as WM_COMMAND (posted); with
    // TPM_RETURNCMD it is returned instead (0 when nothing was chosen).
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

private:
    bool m_bTemporary = false;  // the wrapper of FromHandle: never destroys the menu
    friend struct win::ui::MenuData;
};

HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU hMenu);
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem);
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);
// Returns the command with TPM_RETURNCMD, otherwise TRUE when shown.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
