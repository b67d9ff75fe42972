// Cursors: the system's shapes and cursor files, set per window during WM_SETCURSOR.

#include <QApplication>
#include <QCursor>
#include <QImageReader>
#include <QPixmap>

#include <mutex>
#include <unordered_set>

#include "GdiInternal.h"
#include "WindowCore.h"
#include <win/ui/Gdi.h>
#include <win/ui/QtBridge.h>

namespace {
struct CursorObj {
    QCursor cursor;
    bool shared = false;
};
std::mutex g_cursorMutex;
std::unordered_set<CursorObj*>& LiveCursors()
{
    static std::unordered_set<CursorObj*> live;
    return live;
}
CursorObj* Lookup(HCURSOR h)
{
    auto* c = reinterpret_cast<CursorObj*>(h);
    std::lock_guard lock(g_cursorMutex);
    return LiveCursors().count(c) != 0 ? c : nullptr;
}
HCURSOR Make(const QCursor& cursor, bool shared)
{
    auto* c = new CursorObj{cursor, shared};
    std::lock_guard lock(g_cursorMutex);
    LiveCursors().insert(c);
    return reinterpret_cast<HCURSOR>(c);
}
HCURSOR g_current = nullptr;
} // namespace

HCURSOR LoadCursor(HINSTANCE, LPCTSTR lpCursorName)
{
    static std::mutex mutex;
    static std::map<uintptr_t, HCURSOR> shared;
    const auto id = reinterpret_cast<uintptr_t>(lpCursorName);
    if (id > 0xFFFF) {
        return LoadCursorFromFile(lpCursorName);
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (id) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32644: shape = Qt::SizeHorCursor; break;
    case 32645: shape = Qt::SizeVerCursor; break;
    case 32646: shape = Qt::SizeAllCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    default: return nullptr;
    }
    std::lock_guard lock(mutex);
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
    QImageReader reader(QString::fromWCharArray(lpFileName));
    QImage image = reader.read();
    if (image.isNull()) {
        return nullptr;
    }
    // Cursor files carry a hot spot; Qt's reader does not report it, so the centre is used for
    // symmetric shapes and the top-left corner otherwise would be a guess: take the top-left, as an
    // arrow-like file expects.
    return Make(QCursor(QPixmap::fromImage(image), 0, 0), false);
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR previous = g_current;
    g_current = hCursor;
    CursorObj* c = Lookup(hCursor);
    QWidget* target = QApplication::widgetAt(QCursor::pos());
    while (target != nullptr && winui::WindowCore::FromWidget(target) == nullptr) {
        target = target->parentWidget();
    }
    if (target != nullptr) {
        if (c != nullptr) {
            target->setCursor(c->cursor);
        } else {
            target->setCursor(Qt::BlankCursor);
        }
        winui::WindowCore::FromWidget(target)->m_bCursorSet = true;
    }
    return previous;
}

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
    if (g_current == hCursor) g_current = nullptr;
    delete c;
    return TRUE;
}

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

BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH, UINT)
{
    CursorObj* c = Lookup(hIcon);
    winui::Dc* dc = winui::LookupDc(hdc);
    if (c == nullptr || dc == nullptr) {
        return FALSE;
    }
    const QPixmap pm = c->cursor.pixmap();
    if (pm.isNull()) {
        return TRUE;
    }
    QPainter* p = winui::PreparePainter(dc);
    if (p == nullptr) {
        return FALSE;
    }
    const QSize size(cx > 0 ? cx : pm.width(), cy > 0 ? cy : pm.height());
    p->setRenderHint(QPainter::SmoothPixmapTransform, size != pm.size());
    p->drawPixmap(QRect(QPoint(x, y), size), pm);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) { return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }
