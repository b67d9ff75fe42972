// Menus: a tree of items kept by handle, shown as a QMenu when tracked.

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <map>
#include <mutex>

#include "commctrl/ControlSupport.h"
#include <win/HandleTable.h>
#include <win/ui/Menu.h>

namespace win::ui {

// One entry of a menu. It holds either a command in id or a submenu handle in sub, never both.
// MakeItem fills exactly one of them, from MF_POPUP. flags keeps the MF_ state bits that the other
// functions test and rewrite.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    QString text;
    HMENU sub = nullptr;
};

// The data behind one menu handle. items is kept in display order, and positions passed with
// MF_BYPOSITION index this vector directly. wrapper is the CMenu that FromHandle gives out; it is
// owned here, so it lives as long as the table entry.
struct MenuData {
    bool popup = true;
    std::vector<MenuItem> items;
    std::unique_ptr<CMenu> wrapper;
};

namespace {

// Guards only the template map. The handle table is read and changed without it.
std::mutex g_menuMutex;
// Never destroyed: menus of static objects are destroyed after it would be.
// Handles are table numbers tagged 1, so a stale or foreign handle finds nothing.
winbase::HandleTable<HMENU, MenuData>& Menus()
{
    static auto* menus = new winbase::HandleTable<HMENU, MenuData>(1);
    return *menus;
}
std::map<UINT, std::vector<MENUITEMDEF>>& Templates()
{
    // Templates keyed by resource id. RegisterMenuTemplate copies one in and LoadMenu copies one
    // out, both under g_menuMutex.
    static std::map<UINT, std::vector<MENUITEMDEF>> templates;
    return templates;
}

// Menus are built, shown and destroyed on the UI thread, so the table keeps the menu alive here.
MenuData* Find(HMENU h) { return Menus().Find(h).get(); }
// True only while the handle is in the table. FreeMenu removes it, so a destroyed handle gives
// false from then on.
bool Alive(HMENU h) { return Find(h) != nullptr; }

HMENU NewMenu(bool popup)
{
    auto m = std::make_unique<MenuData>();
    m->popup = popup;
    // The table takes ownership and hands back the new handle. The entry starts with no items.
    return Menus().Add(std::move(m));
}

// Takes the entry out of the table before it walks the submenus. A submenu that is reached a
// second time then gives a null from Remove and is skipped, so it is freed only once.
void FreeMenu(HMENU h)
{
    std::shared_ptr<MenuData> m = Menus().Remove(h);
    if (!m) return;
    for (MenuItem& it : m->items) {
        if (it.sub != nullptr) FreeMenu(it.sub);
    }
    // A CMenu got from FromHandle that is still held elsewhere then reports no menu instead of a
    // handle that finds nothing.
    if (m->wrapper) m->wrapper->m_hMenu = nullptr;
}

// Finds an item by command (searching submenus too) or by position.
MenuItem* Locate(HMENU hMenu, UINT pos, UINT flags, MenuData** owner = nullptr, size_t* index = nullptr)
{
    // With MF_BYPOSITION only this menu's own items count. By command the search goes depth first
    // and the first match wins. owner and index receive the vector that holds the match and its
    // place in it, so callers can insert or erase there. Example: in [File → [Open id 10], Exit id
    // 20], looking up 10 by command returns Open, with owner set to File's data and index 0.
    MenuData* h = Find(hMenu);
    if (h == nullptr) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (pos >= h->items.size()) return nullptr;
        if (owner) *owner = h;
        if (index) *index = pos;
        return &h->items[pos];
    }
    for (size_t i = 0; i < h->items.size(); ++i) {
        MenuItem& it = h->items[i];
        // Submenu entries and separators never match a command id. Their id is left at 0, and it
        // could clash with a real id 0.
        if (it.sub == nullptr && !(it.flags & MF_SEPARATOR) && it.id == pos) {
            if (owner) *owner = h;
            if (index) *index = i;
            return &it;
        }
        if (it.sub != nullptr) {
            if (MenuItem* found = Locate(it.sub, pos, flags, owner, index)) return found;
        }
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrMenu, LPCTSTR text)
{
    MenuItem it;
    // MF_BYPOSITION only says how the caller addressed the item, so it is not stored with it.
    it.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) {
        // By the Win32 convention the submenu handle comes in the id argument. From here on
        // FreeMenu frees that submenu along with its parent.
        it.sub = reinterpret_cast<HMENU>(idOrMenu);
    } else {
        it.id = static_cast<UINT>(idOrMenu);
    }
    // Separators keep empty text, and their text pointer is not read.
    if (!(flags & MF_SEPARATOR)) it.text = ToQ(text);
    return it;
}

// Turns template definitions into menus, depth first. Every nested popup is made as a popup,
// whatever the caller passed for the top level. h is the entry NewMenu has just added. Flags are
// copied as given, MF_BYPOSITION included.
HMENU Build(const std::vector<MENUITEMDEF>& defs, bool popup)
{
    HMENU hMenu = NewMenu(popup);
    MenuData* h = Find(hMenu);
    for (const MENUITEMDEF& d : defs) {
        MenuItem it;
        it.flags = d.nFlags;
        it.id = d.nID;
        it.text = ToQ(d.lpszText);
        // The child menu is built before the item that points at it is pushed.
        if (d.nFlags & MF_POPUP) it.sub = Build(d.items, true);
        h->items.push_back(it);
    }
    return hMenu;
}

// Windows menu text marks the access key with '&' and a shortcut after a tab; Qt uses '&' as well.
void Fill(QMenu* menu, const MenuData* h)
{
    // Rebuilds the Qt menu from the items each time a menu is tracked. Nothing links the QMenu
    // back to the table, so later changes to the table do not reach a menu that is already open.
    for (const MenuItem& it : h->items) {
        if (it.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        // Only the text before the first tab is shown. For example "Save\tCtrl+S" becomes "Save",
        // and the shortcut text is dropped.
        const QString text = it.text.section(QLatin1Char('\t'), 0, 0);
        // Command items have a null sub, and so do submenu entries whose menu has been destroyed.
        // Both fall through and are added as plain actions.
        if (const MenuData* subData = Find(it.sub)) {
            QMenu* sub = menu->addMenu(text);
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            Fill(sub, subData);
            continue;
        }
        QAction* a = menu->addAction(text);
        // The command id rides in the action's data, and TrackPopupMenu reads it back from the
        // chosen action.
        a->setData(it.id);
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        // Only checked items are made checkable. An unchecked item shows no check box at all.
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}

}  // namespace
}  // namespace win::ui

using namespace win::ui;

void RegisterMenuTemplate(UINT nID, const std::vector<MENUITEMDEF>& items)
{
    std::lock_guard lock(g_menuMutex);
    // Replaces any earlier template with the same id. The vector is copied, so the caller may
    // change or drop its own copy afterwards.
    Templates()[nID] = items;
}

HMENU CreatePopupMenu() { return NewMenu(true); }
HMENU CreateMenu() { return NewMenu(false); }
BOOL IsMenu(HMENU hMenu) { return Alive(hMenu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU hMenu)
{
    // A stale handle gives FALSE and nothing is touched. A live one is freed together with every
    // submenu reachable through its items.
    if (!Alive(hMenu)) return FALSE;
    FreeMenu(hMenu);
    return TRUE;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem)
{
    MenuData* m = Find(hMenu);
    if (m == nullptr) return FALSE;
    // The submenu handle must be live. Once it is appended, this menu adopts it and frees it with
    // itself.
    if ((uFlags & MF_POPUP) && !Alive(reinterpret_cast<HMENU>(uIDNewItem))) return FALSE;
    m->items.push_back(MakeItem(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    MenuData* m = Find(hMenu);
    if (m == nullptr || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return nullptr;
    const HMENU sub = m->items[static_cast<size_t>(nPos)].sub;
    // Returns nullptr for command items and for entries whose submenu has been destroyed.
    return Alive(sub) ? sub : nullptr;
}

int GetMenuItemCount(HMENU hMenu)
{
    MenuData* m = Find(hMenu);
    // Gives -1 for a handle that finds no menu, which keeps it apart from an empty menu's 0.
    return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    MenuData* m = Find(hMenu);
    // QMenu::exec runs a modal event loop that only the UI thread may run, so any other thread
    // gets FALSE.
    if (m == nullptr || !IsUiThread()) return FALSE;
    QMenu menu(WidgetFromHwnd(hWnd));
    Fill(&menu, m);
    // The size is taken before the menu is shown, so the point can be shifted for alignment.
    // Example: with TPM_RIGHTALIGN, a width of 120 and x of 500, the menu spans from 380 to 500.
    const QSize size = menu.sizeHint();
    QPoint at(x, y);
    if (uFlags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (uFlags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    if (uFlags & TPM_BOTTOMALIGN)
        at.ry() -= size.height();
    else if (uFlags & TPM_VCENTERALIGN)
        at.ry() -= size.height() / 2;
    // A capture held into the menu's loop would keep the pointer from the menu.
    ::ReleaseCapture();
    // Blocks until an action is triggered or the menu is dismissed. Dismissing it gives a null
    // action.
    QAction* chosen = menu.exec(at);
    // A dismissed menu gives 0, and so do actions carrying no id.
    const UINT id = chosen != nullptr ? chosen->data().toUInt() : 0;
    if (uFlags & TPM_RETURNCMD) {
        // With TPM_RETURNCMD the command comes back as the return value, 0 when nothing was
        // chosen, and no WM_COMMAND is posted.
        return static_cast<BOOL>(id);
    }
    // The message is posted, not sent, so the owner handles it after this call returns and the
    // QMenu is gone. The low word is the id and the high word is 0, meaning the menu is the
    // source.
    if (id != 0 && hWnd != nullptr) {
        ::PostMessage(hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    }
    return TRUE;
}

// ---- CMenu ----
CMenu::~CMenu()
{
    // Wrappers from FromHandle are temporary and never destroy their menu. An owning CMenu
    // destroys its menu here unless Detach was called first.
    if (!m_bTemporary) DestroyMenu();
}

HMENU CMenu::GetSafeHmenu() const
{
    // The barrier keeps the compiler from assuming this is never null and dropping the test.
    const CMenu* self = this;
    asm volatile("" : "+r"(self));
    return self != nullptr ? self->m_hMenu : nullptr;
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    // Each menu gets at most one wrapper, made on first use and cached in MenuData, so repeated
    // calls return the same pointer. The menu owns it, so callers must not delete it.
    MenuData* m = Find(hMenu);
    if (m == nullptr) return nullptr;
    if (!m->wrapper) {
        m->wrapper = std::make_unique<CMenu>();
        m->wrapper->m_hMenu = hMenu;
        m->wrapper->m_bTemporary = true;
    }
    return m->wrapper.get();
}

// Fails without creating anything if this CMenu already holds a menu.
BOOL CMenu::CreateMenu() { return m_hMenu == nullptr ? Attach(::CreateMenu()) : FALSE; }
BOOL CMenu::CreatePopupMenu() { return m_hMenu == nullptr ? Attach(::CreatePopupMenu()) : FALSE; }

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    if (m_hMenu != nullptr) return FALSE;
    std::vector<MENUITEMDEF> defs;
    {
        std::lock_guard lock(g_menuMutex);
        auto it = Templates().find(nIDResource);
        if (it == Templates().end()) return FALSE;
        // The definitions are copied out under the lock, so Build, which may recurse deeply, runs
        // without holding it.
        defs = it->second;
    }
    // A template's top level becomes a bar menu (popup false), while Build makes its nested popups
    // as popups.
    return Attach(Build(defs, false));
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr) return FALSE;
    // The member is cleared before the menu is destroyed, so this CMenu no longer holds the handle
    // even if the destroy fails.
    HMENU h = std::exchange(m_hMenu, nullptr);
    return ::DestroyMenu(h);
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // Refuses a dead handle, and refuses to replace a menu that is already held.
    if (m_hMenu != nullptr || !Alive(hMenu)) return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

// The caller takes over the handle, and this CMenu's destructor will no longer destroy it.
HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    MenuData* m = Find(m_hMenu);
    if (m == nullptr) return FALSE;
    if ((nFlags & MF_POPUP) && !Alive(reinterpret_cast<HMENU>(nIDNewItem))) return FALSE;
    MenuData* owner = m;
    // The default place is the end of this menu. A position of 0xFFFFFFFF skips the lookup and
    // appends.
    size_t index = m->items.size();
    // By command the item found may sit in a submenu. The new item then goes into that submenu,
    // just before the match.
    if (nPosition != 0xFFFFFFFFu && Locate(m_hMenu, nPosition, nFlags, &owner, &index) == nullptr) {
        // A position past the end appends, as a missing command does.
        owner = m;
        index = m->items.size();
    }
    // Inserting at the found index puts the new item before the one that was found.
    owner->items.insert(owner->items.begin() + static_cast<long>(index), MakeItem(nFlags, nIDNewItem, lpszNewItem));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    // The whole item is replaced: flags, id or submenu, and text. Nothing of the old item carries
    // over, including its checked or grayed state.
    MenuItem* it = Locate(m_hMenu, nPosition, nFlags);
    if (it == nullptr) return FALSE;
    *it = MakeItem(nFlags, nIDNewItem, lpszNewItem);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    MenuData* owner = nullptr;
    size_t index = 0;
    if (Locate(m_hMenu, nPosition, nFlags, &owner, &index) == nullptr) return FALSE;
    // The submenu of a removed popup entry is not destroyed, so its handle stays live for the
    // caller, unlike DeleteMenu.
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    MenuData* owner = nullptr;
    size_t index = 0;
    MenuItem* it = Locate(m_hMenu, nPosition, nFlags, &owner, &index);
    if (it == nullptr) return FALSE;
    // The handle is saved before the erase, which invalidates it.
    HMENU sub = it->sub;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    // The submenu is destroyed only after no item refers to it any more.
    if (sub != nullptr) ::DestroyMenu(sub);
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    // nCheck both addresses the item and gives the new state, so MF_BYPOSITION in it means lookup
    // by position. Returns the old MF_CHECKED bit, or 0xFFFFFFFF when nothing is found. Example:
    // MF_BYCOMMAND|MF_CHECKED sets the check, and MF_UNCHECKED, which is 0, clears it.
    MenuItem* it = Locate(m_hMenu, nIDCheckItem, nCheck);
    if (it == nullptr) return 0xFFFFFFFFu;
    const UINT old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    MenuItem* it = Locate(m_hMenu, nIDEnableItem, nEnable);
    if (it == nullptr) return 0xFFFFFFFFu;
    // As with CheckMenuItem, nEnable addresses the item too. MF_ENABLED, which is 0, clears both
    // the grayed and the disabled bits.
    const UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const MenuItem* it = Locate(m_hMenu, nID, nFlags);
    if (it == nullptr) return 0xFFFFFFFFu;
    // For a popup entry the submenu's item count goes into bits 8 and up. Example: a submenu with
    // 3 items gives MF_POPUP | 0x300. A destroyed submenu counts as 0.
    UINT state = it->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
    if (it->sub != nullptr) {
        const MenuData* sub = Find(it->sub);
        state |= MF_POPUP | (static_cast<UINT>(sub != nullptr ? sub->items.size() : 0) << 8);
    }
    return state;
}

int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }

UINT CMenu::GetMenuItemID(int nPos) const
{
    const MenuData* m = Find(m_hMenu);
    // Gives 0 out of range, 0xFFFFFFFF for popup entries and 0 for separators.
    if (m == nullptr || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return 0;
    const MenuItem& it = m->items[static_cast<size_t>(nPos)];
    if (it.sub != nullptr) return 0xFFFFFFFFu;
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    const MenuItem* it = Locate(m_hMenu, nIDItem, nFlags);
    // Gives the full text, tab and shortcut included, unlike what Fill shows. An item that is not
    // found gives an empty string and a length of 0.
    rString = it != nullptr ? it->text.toStdWString().c_str() : L"";
    return static_cast<int>(rString.GetLength());
}

// The CMenu returned is the cached temporary wrapper that the menu owns.
CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    // A null pWnd gives a null owner, so a chosen command posts no WM_COMMAND.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd != nullptr ? pWnd->m_hWnd : nullptr, lpRect);
}
