// Cursors: the system's shapes and cursor files, set per window during WM_SETCURSOR.

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QVariant>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_set>

#include "gdi/GdiInternal.h"
#include "win/ByteOrder.h"
#include "window/WindowCore.h"
#include <win/ui/Gdi.h>
#include <win/ui/Wnd.h>
#include <win/ui/QtBridge.h>

namespace {
// Object behind every HCURSOR and HICON this code hands out; the handle is its address. shared
// marks objects held in a cache (stock shapes, the blank icon), which DestroyCursor refuses to
// delete.
struct CursorObj {
    QCursor cursor;
    bool shared = false;
};
// Guards only the live set; g_current is read and written without it.
std::mutex g_cursorMutex;
// Function-local static, so the set exists on first use whatever the order of static
// initialisation. It holds every object Make created that DestroyCursor has not yet erased.
std::unordered_set<CursorObj*>& LiveCursors()
{
    static std::unordered_set<CursorObj*> live;
    return live;
}
// A handle counts only while its object is in the live set, so a handle never made here or already
// destroyed comes back as nullptr, and callers treat it like a null handle.
CursorObj* Lookup(HCURSOR h)
{
    auto* c = reinterpret_cast<CursorObj*>(h);
    std::lock_guard lock(g_cursorMutex);
    return LiveCursors().count(c) != 0 ? c : nullptr;
}
// The new object stays registered until DestroyCursor erases it; shared objects are never erased,
// so they live for the whole program.
HCURSOR Make(const QCursor& cursor, bool shared)
{
    auto* c = new CursorObj{cursor, shared};
    std::lock_guard lock(g_cursorMutex);
    LiveCursors().insert(c);
    return reinterpret_cast<HCURSOR>(c);
}
// Handle from the last SetCursor call, returned as "previous" by the next one.
HCURSOR g_current = nullptr;
}  // namespace

HCURSOR LoadCursor(HINSTANCE, LPCTSTR lpCursorName)
{
    static std::mutex mutex;
    // One handle per stock id, so repeated loads of the same id return the same shared handle.
    static std::map<uintptr_t, HCURSOR> shared;
    const auto id = reinterpret_cast<uintptr_t>(lpCursorName);
    // Values above 0xFFFF are taken as a string pointer naming a file; smaller values are integer
    // ids.
    if (id > 0xFFFF) {
        return LoadCursorFromFile(lpCursorName);
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (id) {
    case 32512:
        shape = Qt::ArrowCursor;
        break;
    case 32513:
        shape = Qt::IBeamCursor;
        break;
    case 32514:
        shape = Qt::WaitCursor;
        break;
    case 32515:
        shape = Qt::CrossCursor;
        break;
    case 32644:
        shape = Qt::SizeHorCursor;
        break;
    case 32645:
        shape = Qt::SizeVerCursor;
        break;
    case 32646:
        shape = Qt::SizeAllCursor;
        break;
    case 32648:
        shape = Qt::ForbiddenCursor;
        break;
    case 32649:
        shape = Qt::PointingHandCursor;
        break;
    // Any other id gives nullptr and creates nothing.
    default:
        return nullptr;
    }
    std::lock_guard lock(mutex);
    // operator[] inserts a null entry on first use, so under the lock the cursor for an id is
    // built exactly once.
    HCURSOR& h = shared[id];
    if (h == nullptr) {
        h = Make(QCursor(shape), true);
    }
    return h;
}

HCURSOR LoadCursorFromFile(LPCTSTR lpFileName)
{
    if (lpFileName == nullptr) {
        return nullptr;
    }
    const QString path = QString::fromWCharArray(lpFileName);
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        return nullptr;
    }
    // A .cur file keeps the hot spot in its first directory entry (Qt's reader does not report it):
    // 6-byte header with type 2, then per entry width, height, colours, reserved, x, y (16 bit LE).
    int hotX = 0;
    int hotY = 0;
    // The hot spot is read separately: if the file cannot be opened or the header does not match,
    // it stays at 0,0 (top left).
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(22);
        auto u16 = [&](int at) { return static_cast<int>(winbase::LoadLe16(head.constData() + at)); };
        // 22 bytes are the 6-byte header plus one 16-byte entry. The check requires a zero
        // reserved word, type 2 and at least one entry.
        if (head.size() == 22 && u16(0) == 0 && u16(2) == 2 && u16(4) >= 1) {
            // Keeps the hot spot inside the image, e.g. x = 40 on a 32-pixel-wide image becomes
            // 31.
            hotX = std::clamp(u16(10), 0, std::max(0, image.width() - 1));
            hotY = std::clamp(u16(12), 0, std::max(0, image.height() - 1));
        }
    }
    // File cursors are not shared, so the caller may destroy them.
    return Make(QCursor(QPixmap::fromImage(image), hotX, hotY), false);
}

// The target is g_cursorTarget when set, else the widget under the pointer. g_current changes even
// when no target is found.
HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR previous = g_current;
    g_current = hCursor;
    CursorObj* c = Lookup(hCursor);
    POINT pos{};
    GetCursorPos(&pos);
    QWidget* target =
        win::ui::g_cursorTarget != nullptr ? win::ui::g_cursorTarget : QApplication::widgetAt(pos.x, pos.y);
    // Climbs to the nearest widget that has a WindowCore, so the cursor lands on the window itself
    // rather than on an inner Qt child.
    while (target != nullptr && win::ui::WindowCore::FromWidget(target) == nullptr) {
        target = target->parentWidget();
    }
    if (target != nullptr) {
        if (c != nullptr) {
            target->setCursor(c->cursor);
        } else {
            // A null, unknown or destroyed handle hides the pointer.
            target->setCursor(Qt::BlankCursor);
        }
        win::ui::WindowCore::FromWidget(target)->m_bCursorSet = true;
    }
    return previous;
}

// Returns FALSE for unknown, already destroyed or shared handles. The object is erased from the
// live set before delete, so Lookup stops returning it.
BOOL DestroyCursor(HCURSOR hCursor)
{
    CursorObj* c = Lookup(hCursor);
    if (c == nullptr || c->shared) {
        return FALSE;
    }
    {
        std::lock_guard lock(g_cursorMutex);
        LiveCursors().erase(c);
    }
    // Keeps the next SetCursor from returning a freed handle as the previous one.
    if (g_current == hCursor) g_current = nullptr;
    delete c;
    return TRUE;
}

// Icons are the same objects as cursors: a file name goes through LoadCursorFromFile, and every
// integer id gets one shared blank icon.
HICON LoadIcon(HINSTANCE, LPCTSTR lpIconName)
{
    const auto id = reinterpret_cast<uintptr_t>(lpIconName);
    if (id > 0xFFFF) {
        return LoadCursorFromFile(lpIconName);
    }
    // The program's own icon resources do not exist in this build: a blank 32 x 32 icon.
    static HCURSOR blank = nullptr;
    if (blank == nullptr) {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        blank = Make(QCursor(pm, 0, 0), true);
    }
    return blank;
}

// Flags, step and brush are ignored. A cx or cy of 0 or less uses the pixmap's own size; an icon
// with no pixmap draws nothing but still returns TRUE.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH, UINT)
{
    CursorObj* c = Lookup(hIcon);
    win::ui::Dc* dc = win::ui::LookupDc(hdc);
    if (c == nullptr || dc == nullptr) {
        return FALSE;
    }
    const QPixmap pm = c->cursor.pixmap();
    if (pm.isNull()) {
        return TRUE;
    }
    QPainter* p = win::ui::PreparePainter(dc);
    if (p == nullptr) {
        return FALSE;
    }
    const QSize size(cx > 0 ? cx : pm.width(), cy > 0 ? cy : pm.height());
    // Smoothing is used only when scaling, e.g. drawing a 32 x 32 icon into 16 x 16.
    p->setRenderHint(QPainter::SmoothPixmapTransform, size != pm.size());
    p->drawPixmap(QRect(QPoint(x, y), size), pm);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) { return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

// The handle is stored as an integer property per size, and the old value is returned. Both sizes
// set the same Qt window icon, so the last call wins; an unknown handle clears the icon.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    QWidget* w = GetWidget();
    if (w == nullptr) return nullptr;
    const char* key = bBigIcon ? "winui_icon_big" : "winui_icon_small";
    auto previous = reinterpret_cast<HICON>(w->property(key).value<quintptr>());
    w->setProperty(key, QVariant::fromValue(reinterpret_cast<quintptr>(hIcon)));
    CursorObj* c = Lookup(hIcon);
    const QPixmap pm = c != nullptr ? c->cursor.pixmap() : QPixmap();
    w->setWindowIcon(pm.isNull() ? QIcon() : QIcon(pm));
    return previous;
}

// A size never set reads back as 0, i.e. a null handle.
HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    QWidget* w = GetWidget();
    if (w == nullptr) return nullptr;
    return reinterpret_cast<HICON>(w->property(bBigIcon ? "winui_icon_big" : "winui_icon_small").value<quintptr>());
}
