// CWnd's members: creation, message dispatch, relations, state, geometry and the base handlers.

#include "window/WindowCore.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>

#include <win/time.h>
#include <win/ui/Gdi.h>
#include <win/ui/QtBridge.h>
#include <win/ui/Shell.h>

using win::ui::g_capture;
using win::ui::OwnWindowOf;
using win::ui::WindowCore;

namespace {

// The message WindowProc is dispatching on this thread, which Default() replays to DefWindowProc.
// WindowProc saves it before and restores it after each dispatch, so a handler that sends another
// message gets its own message back once the nested call returns.
thread_local MSG t_current{};

// Wrapper objects for handles of widgets that have no CWnd of their own (FromHandle).
std::map<HWND, std::unique_ptr<CWnd>>& Wrappers()
{
    // Owns the wrapper objects that FromHandle makes, keyed by handle. An entry is added on the
    // first FromHandle for a widget with no CWnd of its own and erased when that widget's
    // destroyed signal fires.
    static std::map<HWND, std::unique_ptr<CWnd>> wrappers;
    return wrappers;
}

// A null pointer gives a null QString, so callers can pass an optional name or string without
// checking it.
QString ToQ(LPCTSTR s) { return s != nullptr ? QString::fromWCharArray(s) : QString(); }

// Only windows of the layer count as children and siblings (not Qt's internal widgets).
std::vector<QWidget*> WindowChildren(const QWidget* parent)
{
    // Only direct children are listed, in Qt's children() order. GetWindow uses that order for
    // first, last, next and previous sibling, and GetDlgItem and ChildWindowFromPoint take the
    // first match in it.
    std::vector<QWidget*> out;
    if (parent == nullptr) {
        return out;
    }
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // A child counts only when it is not a top-level window and carries a WindowCore that
        // already has a handle. Callers rely on this filter when they dereference FromWidget(w)
        // without checking it.
        if (w != nullptr && !w->isWindow() && WindowCore::FromWidget(w) != nullptr &&
            WindowCore::FromWidget(w)->m_hWnd != nullptr) {
            out.push_back(w);
        }
    }
    return out;
}

// This goes through the handle, so a widget with no object of its own gets a wrapper from
// FromHandle. A null widget gives null.
CWnd* WndOfWidget(QWidget* w) { return w != nullptr ? CWnd::FromHandle(HwndFromWidget(w)) : nullptr; }

}  // namespace

// The root runtime class, with no base class.
const CRuntimeClass CObject::classCObject = {"CObject", nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
IMPLEMENT_DYNAMIC(CWnd, CObject)

// ---- message map of CWnd: none of its own ----
static const AFX_MSGMAP* NoBaseMap() { return nullptr; }
// CWnd's map holds only the terminating entry, and its base-map function returns null. FindEntry's
// walk up a derived class's chain of maps therefore stops here.
const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&NoBaseMap, &entries[0]};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::CWnd() = default;

// Only an object that owns its window destroys it. A wrapper's DestroyWindow would hide and delete
// a widget that the wrapper never created, so a wrapper is skipped here.
CWnd::~CWnd()
{
    if (m_hWnd != nullptr && !m_bWrapper) {
        DestroyWindow();
    }
}

HWND CWnd::GetSafeHwnd() const noexcept
{
    // Called on null object pointers by code that owns windows by pointer: the barrier keeps the
    // compiler from assuming this is never null and dropping the test.
    const CWnd* self = this;
    asm volatile("" : "+r"(self));
    return self != nullptr ? self->m_hWnd : nullptr;
}

// Wrappers are left out, so a handle that has only a FromHandle wrapper gives null.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    CWnd* p = WndFromHwnd(hWnd);
    return p != nullptr && !p->m_bWrapper ? p : nullptr;
}

// Lookup order: the object registered for the handle, then a new wrapper if the handle names a
// widget. An unknown or null handle gives null.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == nullptr) {
        return nullptr;
    }
    if (CWnd* p = WndFromHwnd(hWnd)) {
        return p;
    }
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) {
        return nullptr;
    }
    auto wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = hWnd;
    wrapper->m_bWrapper = true;
    CWnd* raw = wrapper.get();
    Wrappers()[hWnd] = std::move(wrapper);
    // The wrapper is registered for the handle, so later FromHandle calls return this same object
    // instead of making another.
    win::ui::SetHandleWnd(hWnd, raw);
    // The handle is captured by value because the wrapper may already be gone when the widget
    // dies. The entry is erased exactly when the widget is destroyed.
    QObject::connect(w, &QObject::destroyed, [hWnd]() { Wrappers().erase(hWnd); });
    return raw;
}

// For a null pointer the kind falls back to CTLCOLOR_STATIC.
UINT CWnd::CtlColorKind(const CWnd* pWnd) noexcept { return pWnd != nullptr ? pWnd->m_nCtlColorKind : CTLCOLOR_STATIC; }

QWidget* CWnd::GetWidget() const { return WidgetFromHwnd(m_hWnd); }

// ---- creation ----
QWidget* CWnd::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent)
{
    // A factory registered for the class name makes the control's widget. Any other class name
    // gets a plain WndWidget. CreateEx rejects a widget that carries no WindowCore.
    if (win::ui::WidgetFactory factory = win::ui::FindWidgetFactory(cs.lpszClass)) {
        return factory(cs, pParent);
    }
    return new win::ui::WndWidget<QWidget>(pParent);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void*)
{
    // The rectangle becomes position and size, and WS_CHILD is forced. For example, {10, 20, 110,
    // 70} gives x 10, y 20, width 100 and height 50.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr, nID, nullptr);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, void* lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr, nID, lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, UINT nIDorHMenu, void* lpParam)
{
    // Creation fails if the object already has a window, if there is no QApplication, or if the
    // caller is not on the UI thread.
    if (m_hWnd != nullptr || QApplication::instance() == nullptr || !IsUiThread()) {
        return FALSE;
    }
    CREATESTRUCT cs{};
    cs.lpCreateParams = lpParam;
    // The ID of a child, or the menu of a top-level window, travels in the pointer-sized hMenu
    // field.
    cs.hMenu = reinterpret_cast<void*>(static_cast<uintptr_t>(nIDorHMenu));
    cs.hwndParent = hWndParent;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    // PreCreateWindow may rewrite cs, so the style, parent, size and class below are all read back
    // from it afterwards.
    if (!PreCreateWindow(cs)) {
        return FALSE;
    }
    const DWORD style = static_cast<DWORD>(cs.style);
    const bool child = (style & WS_CHILD) != 0;
    QWidget* parent = WidgetFromHwnd(cs.hwndParent);
    // A child needs a parent widget. A WS_CHILD window with a missing or unknown parent handle is
    // refused.
    if (child && parent == nullptr) {
        return FALSE;
    }
    QWidget* widget = CreateWidget(cs, child ? parent : nullptr);
    WindowCore* core = WindowCore::FromWidget(widget);
    // A factory may return a widget with no WindowCore. That widget is deleted here so it does not
    // leak.
    if (core == nullptr) {
        delete widget;
        return FALSE;
    }
    if (!child) {
        // An owned popup is a dialog to the window system, so a window manager keeps it above its
        // owner (X marks only dialogs, tools and popups as transient for another window).
        Qt::WindowFlags flags = parent != nullptr ? Qt::Dialog : Qt::Window;
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A window keeps its frame only when
        // both are set.
        if ((style & WS_CAPTION) != WS_CAPTION) {
            flags |= Qt::FramelessWindowHint;
        }
        if (cs.dwExStyle & WS_EX_TOOLWINDOW) {
            flags |= Qt::Tool;
        }
        if (cs.dwExStyle & WS_EX_TOPMOST) {
            flags |= Qt::WindowStaysOnTopHint;
        }
        // An owned popup stays with its owner (above it, destroyed with it).
        widget->setParent(parent != nullptr ? parent->window() : nullptr, flags);
    }
    core->m_dwStyle = style;
    core->m_dwExStyle = cs.dwExStyle;
    const win::ui::WndClassInfo cls = win::ui::ClassInfoOf(cs.lpszClass);
    core->m_nClassStyle = cls.style;
    core->m_hClassCursor = cls.cursor;
    core->m_className = cs.lpszClass != nullptr ? cs.lpszClass : L"";
    if (cls.background != nullptr) {
        const auto value = reinterpret_cast<uintptr_t>(cls.background);
        LOGBRUSH lb{};
        // A background value of 32 or less is a system colour index plus one, as in COLOR_WINDOW +
        // 1. A value of 6 therefore reads GetSysColor(5).
        if (value <= 32) {
            core->m_bHasBackground = true;
            core->m_crBackground = GetSysColor(static_cast<int>(value) - 1);
        } else if (::GetObject(cls.background, sizeof(lb), &lb) == static_cast<int>(sizeof(lb)) &&
                   lb.lbStyle != BS_NULL) {
            core->m_bHasBackground = true;
            core->m_crBackground = lb.lbColor;
        }
    }
    // Only a child keeps an ID. For a top-level window the parameter is a menu, so its ID is 0.
    core->m_nID = child ? static_cast<int>(nIDorHMenu) : 0;
    // The handle must exist before SetText, PreSubclassWindow and WM_CREATE run, because they
    // reach the window through it.
    m_hWnd = win::ui::RegisterWidget(widget, this);
    core->m_hWnd = m_hWnd;
    core->m_pWnd = this;
    // A negative width or height is clamped to 0.
    widget->setGeometry(cs.x, cs.y, std::max(0, cs.cx), std::max(0, cs.cy));
    if (style & WS_DISABLED) {
        widget->setEnabled(false);
    }
    if (cs.lpszName != nullptr) {
        core->SetText(ToQ(cs.lpszName));
    }
    core->m_bCreated = true;
    PreSubclassWindow();
    // The handle is copied before WM_CREATE. The handler may destroy the window, and the check
    // below then uses the saved value.
    HWND self = m_hWnd;
    LRESULT r = SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    if (!::IsWindow(self)) {
        return FALSE;
    }
    // A -1 from WM_CREATE undoes the creation: the window is destroyed and CreateEx fails.
    if (r == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The first size and position are reported only after WM_CREATE has succeeded.
    core->ReportSize();
    core->ReportMove();
    if (style & WS_VISIBLE) {
        // WS_MAXIMIZE is honoured only for top-level windows. A child with that style is just
        // shown.
        if (!child && (style & WS_MAXIMIZE)) {
            win::ui::ShowMaximizedWindow(widget);
        } else {
            widget->show();
        }
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    // If there is no handle, nothing happens and the call returns FALSE.
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    if (m_bWrapper) {
        // A wrapper only hides its widget and schedules its deletion. The widget's destroyed
        // signal then erases the wrapper's map entry.
        QWidget* w = GetWidget();
        if (w != nullptr) {
            w->hide();
            w->deleteLater();
        }
        return TRUE;
    }
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    if (core == nullptr) {
        // A handle with no core is dropped from this object, and the call reports failure.
        m_hWnd = nullptr;
        return FALSE;
    }
    // A window being destroyed must not keep the mouse.
    if (g_capture == core->m_pWidget) {
        ::ReleaseCapture();
    }
    QWidget* widget = core->m_pWidget;
    core->Destroy();
    // The widget may be in the middle of its own event (a click that closes the window): it goes
    // away once control is back in the event loop, hidden until then.
    widget->hide();
    widget->deleteLater();
    return TRUE;
}

void CWnd::PostNcDestroy() {}
void CWnd::PreSubclassWindow() {}

// Constant objects that carry the special z-order handles. SetWindowPos passes their m_hWnd on as
// the insert-after value.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    WindowCore* core = WindowCore::FromHwnd(hWnd);
    // Fails if the handle has no core or if this object is already attached to a window.
    if (core == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    std::unique_ptr<CWnd> previous = std::move(core->m_pOwnedWnd);
    if (previous) {
        // The layer-made object is detached before its unique_ptr dies at the end of this
        // function. Its destructor then sees a null handle and leaves the window alone.
        previous->m_hWnd = nullptr;
    }
    m_hWnd = hWnd;
    core->m_pWnd = this;
    win::ui::SetHandleWnd(hWnd, this);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    // The item is looked up by ID among the parent's direct children. A null parent or a missing
    // ID gives FALSE.
    CWnd* pItem = pParent != nullptr ? pParent->GetDlgItem(static_cast<int>(nID)) : nullptr;
    return pItem != nullptr ? SubclassWindow(pItem->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    HWND h = m_hWnd;
    WindowCore* core = WindowCore::FromHwnd(h);
    if (core == nullptr) {
        return nullptr;
    }
    // The window goes on with a plain object of the layer.
    core->m_pOwnedWnd = std::make_unique<CWnd>();
    core->m_pOwnedWnd->m_hWnd = h;
    core->m_pWnd = core->m_pOwnedWnd.get();
    win::ui::SetHandleWnd(h, core->m_pWnd);
    m_hWnd = nullptr;
    return h;
}

// ---- messages ----
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// If OnWndMsg does not claim the message, DefWindowProc gives the result.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG saved = t_current;
    t_current = MSG{m_hWnd, message, wParam, lParam, 0, {}};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    t_current = saved;
    return result;
}

// The current message is replayed with its original parameters. The arguments a handler received
// are ignored, so Default is meaningful only while WindowProc is dispatching on this thread.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

namespace {
// The search walks the map and then each base map. Entries end at a null pfn, and the first match
// wins, so entries in a derived map shadow those in its base. With matchId, an entry for IDs 100
// to 105 matches ID 103.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id, bool matchCode, bool matchId)
{
    for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e != nullptr && e->pfn != nullptr; ++e) {
            if (e->nMessage != message) {
                continue;
            }
            if (matchCode && e->nCode != code) {
                continue;
            }
            if (matchId && (id < e->nID || id > e->nLastID)) {
                continue;
            }
            return e;
        }
    }
    return nullptr;
}
// The message's offset from WM_CTLCOLORMSGBOX is the CTLCOLOR kind. For example, WM_CTLCOLORSTATIC
// gives 6, which is CTLCOLOR_STATIC.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }
}  // namespace

// The checks run in a fixed order: commands, notifications, colour requests, the message map, then
// WM_DRAWITEM. A map handler that returns false falls through to the later cases, and then to
// DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) {
            return FALSE;
        }
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &result)) {
            return FALSE;
        }
        *pResult = result;
        return TRUE;
    }
    if (IsCtlColor(message)) {
        // The kind is stored before any handler runs, so CtlColorKind reports it during the call.
        m_nCtlColorKind = message - WM_CTLCOLORMSGBOX;
        // A colour request is always claimed here. The result is the brush from a WM_CTLCOLOR map
        // entry, or else from OnCtlColor.
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_CTLCOLOR, 0, 0, false, false)) {
            e->pfn(this, wParam, lParam, &result);
        } else {
            result = reinterpret_cast<LRESULT>(OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                                          CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                                          m_nCtlColorKind));
        }
        *pResult = result;
        return TRUE;
    }
    if (const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0, false, false)) {
        if (e->pfn(this, wParam, lParam, &result)) {
            *pResult = result;
            return TRUE;
        }
    }
    // Without a map entry, owner-draw requests go to OnDrawItem, which passes them to the control.
    // The result is always TRUE.
    if (message == WM_DRAWITEM) {
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A command from a control other than this window gives that control the first chance, through
    // reflection. Commands with a null lParam go straight to the map.
    HWND hCtl = reinterpret_cast<HWND>(lParam);
    if (hCtl != nullptr && hCtl != m_hWnd) {
        if (CWnd* pCtl = WndFromHwnd(hCtl)) {
            LRESULT r = 0;
            if (pCtl->OnChildNotify(WM_COMMAND, wParam, lParam, &r)) {
                return TRUE;
            }
        }
    }
    // The ID is in the low word and the notification code in the high word. For example,
    // 0x00010064 gives ID 100 and code 1.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode)
{
    // The code must match exactly, and the ID must fall within the entry's range.
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(nCode), nID, true, true);
    if (e == nullptr) {
        return FALSE;
    }
    LRESULT r = 0;
    // The handler gets the rebuilt wParam and a zero lParam. Its result is discarded, and the
    // command counts as handled.
    e->pfn(this, MAKEWPARAM(nID, nCode), 0, &r);
    return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // A null header is reported as not handled.
    if (hdr == nullptr) {
        return FALSE;
    }
    // As with commands, the sending control gets the first chance through reflection before the
    // map is searched by code and idFrom.
    if (hdr->hwndFrom != nullptr && hdr->hwndFrom != m_hWnd) {
        if (CWnd* pCtl = WndFromHwnd(hdr->hwndFrom)) {
            if (pCtl->OnChildNotify(WM_NOTIFY, hdr->idFrom, lParam, pResult)) {
                return TRUE;
            }
        }
    }
    const AFX_MSGMAP_ENTRY* e =
        FindEntry(GetMessageMap(), WM_NOTIFY, hdr->code, static_cast<UINT>(hdr->idFrom), true, true);
    if (e == nullptr) {
        return FALSE;
    }
    e->pfn(this, hdr->idFrom, lParam, pResult);
    return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// The control searches its own map for WM_REFLECT_BASE plus the message. Reflected commands and
// notifications match by code only, not by ID, because the control handles its own messages.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT r = 0;
    const AFX_MSGMAP* map = GetMessageMap();
    if (message == WM_COMMAND) {
        const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, true, false);
        if (e == nullptr) {
            return FALSE;
        }
        e->pfn(this, wParam, lParam, &r);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        // The header pointer is dereferenced without a check. OnNotify has already checked it when
        // reflection comes from there.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_REFLECT_BASE + WM_NOTIFY, hdr->code, 0, true, false);
        if (e == nullptr) {
            return FALSE;
        }
        e->pfn(this, wParam, lParam, &r);
        if (pResult != nullptr) {
            *pResult = r;
        }
        return TRUE;
    }
    if (IsCtlColor(message)) {
        m_nCtlColorKind = message - WM_CTLCOLORMSGBOX;
        const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, false, false);
        if (e == nullptr) {
            return FALSE;
        }
        e->pfn(this, wParam, lParam, &r);
        if (r == 0) {
            return FALSE;  // a null brush leaves the colours to the parent
        }
        if (pResult != nullptr) {
            *pResult = r;
        }
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_REFLECT_BASE + message, 0, 0, false, false);
    if (e == nullptr) {
        return FALSE;
    }
    e->pfn(this, wParam, lParam, &r);
    if (pResult != nullptr) {
        *pResult = r;
    }
    return TRUE;
}

// The base class eats no message.
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    // Only direct layer children of this window, in child order. Each one receives the message
    // before its own descendants.
    for (QWidget* w : WindowChildren(GetWidget())) {
        HWND h = HwndFromWidget(w);
        ::SendMessage(h, message, wParam, lParam);
        if (bDeep) {
            // Recursion continues only where WndFromHwnd returns an object for the child.
            if (CWnd* p = WndFromHwnd(h)) {
                p->SendMessageToDescendants(message, wParam, lParam, TRUE);
            }
        }
    }
}

// ---- relations ----
CWnd* CWnd::GetParent() const
{
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return nullptr;
    }
    // A popup's parent is its owner, as GetParent reports on Windows.
    return WndOfWidget(OwnWindowOf(w->parentWidget()));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return nullptr;
    }
    // The old parent is read before the reparenting changes it.
    CWnd* old = GetParent();
    QWidget* np = pWndNewParent != nullptr ? pWndNewParent->GetWidget() : nullptr;
    const bool visible = !w->isHidden();
    // The current window flags are passed again so the widget stays top-level or child as before.
    w->setParent(np, w->windowFlags());
    // Qt hides a widget when its parent changes, so a window that was showing is shown again.
    if (visible) {
        w->show();
    }
    return old;
}

CWnd* CWnd::GetOwner() const
{
    QWidget* w = GetWidget();
    // Only top-level windows have an owner. For a child this gives null.
    return w != nullptr && w->isWindow() ? GetParent() : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    QWidget* w = GetWidget();
    // For a top-level window this is the window itself.
    return w != nullptr ? WndOfWidget(w->window()) : nullptr;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return nullptr;
    }
    if (nCmd == GW_CHILD) {
        // GW_CHILD gives the first layer child in Qt's child order, or null when there is none.
        auto kids = WindowChildren(w);
        return kids.empty() ? nullptr : WndOfWidget(kids.front());
    }
    if (nCmd == GW_OWNER) {
        return GetOwner();
    }
    // A top-level window gets an empty list here, so every sibling query on it gives null.
    auto sibs = WindowChildren(w->isWindow() ? nullptr : w->parentWidget());
    auto it = std::find(sibs.begin(), sibs.end(), w);
    if (it == sibs.end()) {
        return nullptr;
    }
    switch (nCmd) {
    case GW_HWNDFIRST:
        return WndOfWidget(sibs.front());
    case GW_HWNDLAST:
        return WndOfWidget(sibs.back());
    case GW_HWNDNEXT:
        return it + 1 != sibs.end() ? WndOfWidget(*(it + 1)) : nullptr;
    case GW_HWNDPREV:
        return it != sibs.begin() ? WndOfWidget(*(it - 1)) : nullptr;
    default:
        return nullptr;
    }
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    // The search covers direct children only. With duplicate IDs, the first child in child order
    // wins.
    for (QWidget* w : WindowChildren(GetWidget())) {
        if (WindowCore::FromWidget(w)->m_nID == nID) {
            return WndOfWidget(w);
        }
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    return core != nullptr ? core->m_nID : 0;
}

int CWnd::SetDlgCtrlID(int nID)
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    if (core == nullptr) {
        return 0;
    }
    int old = core->m_nID;
    core->m_nID = nID;
    return old;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    QWidget* me = GetWidget();
    QWidget* other = pWnd != nullptr ? pWnd->GetWidget() : nullptr;
    if (me == nullptr || other == nullptr || other == me) {
        return FALSE;
    }
    // The walk goes up from the other window and stops at the first top-level widget. A top-level
    // window, or a child inside another popup, is never counted as a child. A window is not its
    // own child.
    for (QWidget* p = other->parentWidget(); p != nullptr && !other->isWindow(); p = p->parentWidget()) {
        if (p == me) {
            return TRUE;
        }
        if (p->isWindow()) {
            break;
        }
    }
    return FALSE;
}

CWnd* CWnd::ChildWindowFromPoint(POINT pt) const
{
    QWidget* me = GetWidget();
    if (me == nullptr) {
        return nullptr;
    }
    // The point is in this window's client coordinates, because the children's geometry is
    // relative to it. Hidden children are skipped, and the first hit in child order wins.
    for (QWidget* w : WindowChildren(me)) {
        if (!w->isHidden() && w->geometry().contains(QPoint(pt.x, pt.y))) {
            return WndOfWidget(w);
        }
    }
    // Inside this window but over no child gives this window itself. A point outside it gives
    // null.
    return me->rect().contains(QPoint(pt.x, pt.y)) ? const_cast<CWnd*>(this) : nullptr;
}

// ---- state ----
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsWindow() const { return ::IsWindow(m_hWnd); }

BOOL CWnd::IsIconic() const
{
    QWidget* w = GetWidget();
    return w != nullptr && w->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const
{
    QWidget* w = GetWidget();
    return w != nullptr && w->isWindow() && win::ui::IsWindowMaximized(w) ? TRUE : FALSE;
}

// A widget with no core gets a style built from Qt's state alone: WS_POPUP or WS_CHILD, plus
// WS_VISIBLE when it is shown.
DWORD CWnd::GetStyle() const
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    if (core == nullptr) {
        QWidget* w = GetWidget();
        if (w == nullptr) {
            return 0;
        }
        DWORD style = w->isWindow() ? static_cast<DWORD>(WS_POPUP) : static_cast<DWORD>(WS_CHILD);
        return w->isHidden() ? style : style | WS_VISIBLE;
    }
    // The stored state bits are replaced by the widget's live state. A window created with
    // WS_VISIBLE but hidden since then is reported without it.
    DWORD style = core->m_dwStyle & ~(WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE | WS_MINIMIZE);
    QWidget* w = core->m_pWidget;
    if (!w->isHidden()) style |= WS_VISIBLE;
    if (!IsWindowEnabled()) style |= WS_DISABLED;
    if (w->isWindow() && win::ui::IsWindowMaximized(w)) style |= WS_MAXIMIZE;
    if (w->isWindow() && w->isMinimized()) style |= WS_MINIMIZE;
    return style;
}

DWORD CWnd::GetExStyle() const
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    return core != nullptr ? core->m_dwExStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    if (core == nullptr) {
        return FALSE;
    }
    DWORD old = core->m_dwStyle;
    // StyleChanged always runs with the old value. The return is TRUE only if the bits actually
    // changed, so adding a bit that is already set gives FALSE.
    core->m_dwStyle = (old & ~dwRemove) | dwAdd;
    core->StyleChanged(old);
    return old != core->m_dwStyle;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    if (core == nullptr) {
        return FALSE;
    }
    DWORD old = core->m_dwExStyle;
    // Extended styles are only stored. No change hook runs for them.
    core->m_dwExStyle = (old & ~dwRemove) | dwAdd;
    return old != core->m_dwExStyle;
}

// ---- geometry ----
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                 bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, pWndInsertAfter != nullptr ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
// The rectangle is converted as two POINTs, top-left and bottom-right. This relies on RECT's left,
// top, right, bottom field order.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&lpRect->right));
}
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&lpRect->right));
}
// Points go through screen coordinates. A null target leaves them in screen coordinates.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    for (UINT i = 0; i < nCount; ++i) {
        ClientToScreen(&lpPoint[i]);
        if (pwndTo != nullptr) {
            pwndTo->ScreenToClient(&lpPoint[i]);
        }
    }
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    MapWindowPoints(pwndTo, reinterpret_cast<POINT*>(lpRect), 2);
}

// A top-level window is centred on its owner (or the alternate owner) while that owner is visible,
// and otherwise on its screen's available area. A child is centred in its parent's client area.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return;
    }
    CRect rc;
    GetWindowRect(&rc);
    CRect area;
    if (w->isWindow()) {
        CWnd* owner = pAlternateOwner != nullptr ? pAlternateOwner : GetOwner();
        if (owner != nullptr && owner->IsWindowVisible()) {
            owner->GetWindowRect(&area);
        } else {
            QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
            QRect g = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            // QRect's right() and bottom() are inclusive, so 1 is added to get RECT's exclusive
            // edges. For example, area width 1920 and window width 400 give x = 760.
            area = CRect(g.left(), g.top(), g.right() + 1, g.bottom() + 1);
        }
        ::MoveWindow(m_hWnd, area.left + (area.Width() - rc.Width()) / 2, area.top + (area.Height() - rc.Height()) / 2,
                     rc.Width(), rc.Height(), TRUE);
    } else {
        CWnd* parent = GetParent();
        if (parent == nullptr) {
            return;
        }
        parent->GetClientRect(&area);
        ::MoveWindow(m_hWnd, (area.Width() - rc.Width()) / 2, (area.Height() - rc.Height()) / 2, rc.Width(),
                     rc.Height(), TRUE);
    }
}

// ---- text ----
void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    QWidget* w = GetWidget();
    // With a core, GetText gives the text, including a control's own text hooks. Otherwise the Qt
    // window title is used.
    QString text = core != nullptr ? core->GetText() : (w != nullptr ? w->windowTitle() : QString());
    rString = CString(text.toStdWString().c_str());
}
int CWnd::GetWindowTextLength() const
{
    // The length is taken from the full text.
    CString s;
    GetWindowText(s);
    return s.GetLength();
}

// ---- painting ----
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

// ---- timers and input ----
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
CWnd* CWnd::SetCapture() { return CWnd::FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return CWnd::FromHandle(::GetCapture()); }
CWnd* CWnd::SetFocus() { return CWnd::FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return CWnd::FromHandle(::GetFocus()); }

BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return FALSE;
    }
    // The enclosing top-level window is raised and activated, not the child itself.
    w->window()->raise();
    w->window()->activateWindow();
    QApplication::setActiveWindow(w->window());
    return TRUE;
}

void CWnd::BringWindowToTop()
{
    if (QWidget* w = GetWidget()) {
        // Only the widget itself is raised among its siblings. Its top-level window is not
        // activated.
        w->raise();
    }
}

// ---- dialog-item helpers ----
void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (CWnd* p = GetDlgItem(nID)) {
        p->SetWindowText(lpszString);
    }
}
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // The string is cleared first, so a missing item gives an empty string and a length of 0.
    rString.Empty();
    if (CWnd* p = GetDlgItem(nID)) {
        p->GetWindowText(rString);
    }
    return rString.GetLength();
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    CString s;
    if (bSigned) {
        // A signed value reinterprets the bits, so 0xFFFFFFFF is written as "-1".
        s.Format(L"%d", static_cast<int>(nValue));
    } else {
        s.Format(L"%u", nValue);
    }
    SetDlgItemText(nID, s);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    CString s;
    GetDlgItemText(nID, s);
    // Surrounding whitespace is trimmed before Qt parses the text.
    s.Trim();
    bool ok = false;
    QString q = QString::fromWCharArray(s.GetString());
    UINT value = 0;
    if (bSigned) {
        int v = q.toInt(&ok);
        // A signed parse is stored as unsigned bits, so "-5" gives 0xFFFFFFFB. Text that fails to
        // parse or overflows gives 0 and sets *lpTrans to FALSE.
        value = static_cast<UINT>(v);
    } else {
        value = q.toUInt(&ok);
    }
    if (lpTrans != nullptr) {
        *lpTrans = ok ? TRUE : FALSE;
    }
    return ok ? value : 0;
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { SendDlgItemMessage(nIDButton, BM_SETCHECK, nCheck, 0); }
UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    CWnd* p = GetDlgItem(nIDButton);
    // A missing item reads as 0.
    return p != nullptr ? static_cast<UINT>(p->SendMessage(BM_GETCHECK, 0, 0)) : 0;
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* p = GetDlgItem(nID);
    // A missing item gives 0 and no message is sent.
    return p != nullptr ? p->SendMessage(message, wParam, lParam) : 0;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

// ---- default processing ----
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    LRESULT r = 0;
    // Order: first hand the Qt event behind the current message back to Qt once, then run the
    // layer's shared and control defaults, and only then use the fallbacks below.
    if (core != nullptr && core->RunDefaultForCurrentEvent(message, &r)) {
        return r;
    }
    if (core != nullptr) {
        if (core->DefaultMessage(message, wParam, lParam, &r)) {
            return r;
        }
    }
    switch (message) {
    case WM_CLOSE:
        // By default, closing destroys the window.
        DestroyWindow();
        return 0;
    case WM_PAINT: {
        // Begin and end painting: the background is erased (WM_ERASEBKGND) and nothing else drawn.
        CPaintDC dc(this);
        return 0;
    }
    case WM_NCHITTEST:
        // The whole window counts as client area.
        return HTCLIENT;
    case WM_SETTEXT:
        if (core != nullptr) {
            core->SetText(ToQ(reinterpret_cast<LPCTSTR>(lParam)));
        }
        // The text is stored through the core, and TRUE is returned even when there is no core.
        return TRUE;
    case WM_SETCURSOR: {
        // The parent decides first; otherwise the arrow.
        CWnd* parent = GetWidget() != nullptr && !GetWidget()->isWindow() ? GetParent() : nullptr;
        if (parent != nullptr && parent->SendMessage(WM_SETCURSOR, wParam, lParam) != 0) {
            return TRUE;
        }
        // The window acts only when the cursor is over itself, that is, when wParam is its own
        // handle. A child's request that reaches its parent passes through unchanged.
        if (QWidget* w = GetWidget(); w != nullptr && reinterpret_cast<HWND>(wParam) == m_hWnd) {
            // A SetCursor call earlier during this WM_SETCURSOR wins. Its flag is consumed here so
            // the next message starts fresh.
            if (core != nullptr && core->m_bCursorSet) {
                core->m_bCursorSet = false;
            } else if (core != nullptr && core->m_hClassCursor != nullptr) {
                ::SetCursor(core->m_hClassCursor);
                core->m_bCursorSet = false;
            } else {
                w->unsetCursor();
            }
        }
        return FALSE;
    }
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off. SC_MAXIMIZE with extra bits set in
        // those positions still maximises.
        switch (static_cast<UINT>(wParam) & 0xFFF0u) {
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            return 0;
        case SC_CLOSE:
            SendMessage(WM_CLOSE);
            return 0;
        default:
            return 0;
        }
    case WM_MOUSEWHEEL: {
        // Unhandled wheel turns go up to the parent.
        CWnd* parent = GetWidget() != nullptr && !GetWidget()->isWindow() ? GetParent() : nullptr;
        return parent != nullptr ? parent->SendMessage(message, wParam, lParam) : 0;
    }
    default:
        // Colour requests that no handler answered get the layer's default brush for their kind.
        if (IsCtlColor(message)) {
            return reinterpret_cast<LRESULT>(
                win::ui::DefaultCtlColor(reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX));
        }
        return 0;
    }
}

// ---- base handlers ----
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnCancelMode() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }

HBRUSH CWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The control may colour itself (reflection); otherwise the default colours.
    if (pWnd != nullptr && pWnd != this) {
        LRESULT r = 0;
        // The request is rebuilt from the kind and reflected to the control, with this window's
        // handle as lParam. A non-zero brush from the control wins.
        if (pWnd->OnChildNotify(WM_CTLCOLORMSGBOX + nCtlColor,
                                reinterpret_cast<WPARAM>(pDC != nullptr ? pDC->m_hDC : nullptr),
                                reinterpret_cast<LPARAM>(m_hWnd), &r)) {
            return reinterpret_cast<HBRUSH>(r);
        }
    }
    // Otherwise the default colours apply, even when there is no device context.
    return win::ui::DefaultCtlColor(pDC != nullptr ? pDC->m_hDC : nullptr, nCtlColor);
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // A null structure is ignored.
    if (lpDrawItemStruct == nullptr) {
        return;
    }
    // The item goes to its control through reflection, and the result is ignored. A control
    // unknown to WndFromHwnd, or this window itself, gets nothing.
    if (CWnd* pCtl = WndFromHwnd(lpDrawItemStruct->hwndItem); pCtl != nullptr && pCtl != this) {
        LRESULT r = 0;
        pCtl->OnChildNotify(WM_DRAWITEM, lpDrawItemStruct->CtlID, reinterpret_cast<LPARAM>(lpDrawItemStruct), &r);
    }
}
