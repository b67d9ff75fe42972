// Device contexts: making them, painter set-up, colours, modes, origins, saved states and device caps.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <QApplication>
#include <QScreen>

#include <win/ui/QtBridge.h>

namespace win::ui {

QImage* TargetImage(Dc* dc)
{
    switch (dc->kind) {
    case Dc::Kind::Memory:
        return dc->bitmap != nullptr ? &dc->bitmap->image : nullptr;
    case Dc::Kind::Scratch:
        return &dc->scratch;
    default:
        return nullptr;
    }
}

QSize DeviceSize(Dc* dc)
{
    if (QImage* img = TargetImage(dc)) {
        return img->size();
    }
    return dc->widget ? dc->widget->size() : QSize();
}

// Reuses the DC's painter while it is active and otherwise makes one on the target image. Each
// call resets the transform, antialiasing and composition mode, so settings left by an earlier
// drawing call do not carry over. A paint DC whose painter has ended has no target image, so it
// gets nullptr here.
QPainter* PreparePainter(Dc* dc)
{
    if (dc == nullptr) {
        return nullptr;
    }
    // SelectObject ends the painter when a new bitmap is selected, so the painter made here is
    // bound to the image of the bitmap selected now.
    if (!dc->painter || !dc->painter->isActive()) {
        QImage* img = TargetImage(dc);
        if (img == nullptr || img->isNull()) {
            return nullptr;
        }
        dc->painter = std::make_unique<QPainter>(img);
    }
    QPainter* p = dc->painter.get();
    // The clip below is set while the transform is still identity, so it is taken in device
    // coordinates, which is how clip and paintRect are stored.
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // An explicit clip region wins. A paint DC without one is confined to its update rectangle,
    // and any other DC draws unclipped.
    if (dc->clip) {
        p->setClipRegion(*dc->clip);
    } else if (dc->kind == Dc::Kind::Paint) {
        p->setClipRect(dc->paintRect);
    } else {
        p->setClipping(false);
    }
    // A logical point maps to device point minus windowOrg plus viewportOrg. For example, with
    // windowOrg (10,0) and viewportOrg (0,5), logical (10,0) lands on device (0,5).
    p->translate(dc->viewportOrg - dc->windowOrg);
    return p;
}

// The painter is bound to the widget itself and stays active, so PreparePainter never needs a
// target image for this DC. It is only usable inside the widget's paint event.
HDC BeginPaintDc(QWidget* widget, const QRect& rect)
{
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Paint;
    dc->widget = widget;
    dc->paintRect = rect;
    dc->painter = std::make_unique<QPainter>(widget);
    return reinterpret_cast<HDC>(dc);
}

HDC NewScratchDc(QWidget* widget)
{
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Scratch;
    dc->widget = widget;
    QSize size = widget != nullptr ? widget->size() : QSize(1, 1);
    // expandedTo gives at least a 1 x 1 image, so a null or zero-sized widget still yields a
    // drawable image. Its size is fixed at creation.
    dc->scratch = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    dc->scratch.fill(Qt::white);
    return reinterpret_cast<HDC>(dc);
}

}  // namespace win::ui

using namespace win::ui;

// The argument DC is ignored. The default bitmap starts with a select count of 1 and is recorded
// as selected here, so SelectObject refuses it for any other DC.
HDC CreateCompatibleDC(HDC)
{
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Memory;
    // A new memory DC holds a 1 x 1 monochrome bitmap until one is selected.
    dc->defaultBitmap = NewGdi(GdiKind::Bitmap);
    dc->defaultBitmap->image = QImage(1, 1, QImage::Format_RGB32);
    dc->defaultBitmap->image.fill(Qt::black);
    dc->defaultBitmap->bitsPixel = 1;
    dc->bitmap = dc->defaultBitmap;
    dc->bitmap->selectCount++;
    dc->bitmap->selectedIn = reinterpret_cast<HDC>(dc);
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) {
        return FALSE;
    }
    // FreeDc frees the default bitmap outright, so it is taken out of the slot first. That way
    // Deselect only handles a bitmap the caller selected.
    if (dc->bitmap == dc->defaultBitmap) {
        dc->bitmap = nullptr;
    }
    FreeDc(dc);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    // A null hWnd gives a scratch DC with no widget and a 1 x 1 image. A non-null handle that maps
    // to no widget fails. Window DCs draw into an image, never onto the screen.
    if (hWnd != nullptr && w == nullptr) {
        return nullptr;
    }
    return NewScratchDc(w);
}

int ReleaseDC(HWND, HDC hDC) { return DeleteDC(hDC); }

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    // std::exchange stores the new value and returns the old one, which is what the Set calls
    // report.
    return std::exchange(dc->text, color);
}
COLORREF GetTextColor(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    return dc != nullptr ? dc->text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    return std::exchange(dc->bk, color);
}
COLORREF GetBkColor(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    return dc != nullptr ? dc->bk : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode)
{
    Dc* dc = LookupDc(hdc);
    // Only TRANSPARENT and OPAQUE are accepted. Any other mode returns 0 and leaves the DC
    // unchanged.
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->bkMode, mode);
}
int GetBkMode(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    return dc != nullptr ? dc->bkMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return 0xFFFFFFFFu;
    return std::exchange(dc->textAlign, align);
}
int SetStretchBltMode(HDC hdc, int mode)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return 0;
    // The mode is stored without being checked.
    return std::exchange(dc->stretchMode, mode);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return FALSE;
    // The old origin is reported before it is replaced. The new one takes effect on the next
    // PreparePainter.
    if (lppt != nullptr) *lppt = POINT{dc->windowOrg.x(), dc->windowOrg.y()};
    dc->windowOrg = QPoint(x, y);
    return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return FALSE;
    if (lppt != nullptr) *lppt = POINT{dc->viewportOrg.x(), dc->viewportOrg.y()};
    dc->viewportOrg = QPoint(x, y);
    return TRUE;
}
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return FALSE;
    if (lppt != nullptr) *lppt = POINT{dc->cur.x(), dc->cur.y()};
    dc->cur = QPoint(x, y);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    // A DC with its own deviceCaps, such as a printer, answers every index itself. Any other DC,
    // including a null or unknown handle, gets primary-screen values, with fixed fallbacks while
    // no screen exists.
    if (Dc* dc = LookupDc(hdc); dc != nullptr && dc->deviceCaps) {
        return dc->deviceCaps(index);
    }
    QScreen* s = QGuiApplication::primaryScreen();
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case HORZRES:
        return s != nullptr ? s->geometry().width() : 1024;
    case VERTRES:
        return s != nullptr ? s->geometry().height() : 768;
    case HORZSIZE:
        // physicalSize is in millimetres and is truncated to an int.
        return s != nullptr ? static_cast<int>(s->physicalSize().width()) : 270;
    case VERTSIZE:
        return s != nullptr ? static_cast<int>(s->physicalSize().height()) : 203;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

int SaveDC(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return 0;
    // The snapshot stores handles, not copies of the objects. The current position, stretch mode
    // and bitmap are not saved.
    dc->saved.push_back(DcSaved{ToHandle(dc->pen), ToHandle(dc->brush), ToHandle(dc->font), dc->text, dc->bk,
                                dc->bkMode, dc->textAlign, dc->windowOrg, dc->viewportOrg, dc->clip});
    // Returns the new stack depth, 1 for the first save. That is the positive number RestoreDC
    // accepts.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr || dc->saved.empty()) return FALSE;
    // A positive n is a 1-based absolute level, and a negative n counts back from the newest. With
    // 3 saves, -1 gives index 2 and -3 gives index 0. For 0, n-1 wraps to a huge size_t, and for
    // -4, 3 plus the wrapped value overflows to a huge index; both fail the next check.
    size_t index = nSavedDC < 0 ? dc->saved.size() + static_cast<size_t>(nSavedDC) : static_cast<size_t>(nSavedDC - 1);
    if (index >= dc->saved.size()) return FALSE;
    DcSaved s = dc->saved[index];
    // The chosen entry and every newer one are dropped, so restoring level 2 of 3 leaves only
    // level 1.
    dc->saved.resize(index);
    // Reselecting through SelectObject keeps select counts balanced. A saved handle that no longer
    // names a live object makes SelectObject return nullptr and leaves that slot as it is.
    SelectObject(hdc, s.pen);
    SelectObject(hdc, s.brush);
    SelectObject(hdc, s.font);
    dc->text = s.text;
    dc->bk = s.bk;
    dc->bkMode = s.bkMode;
    dc->textAlign = s.textAlign;
    dc->windowOrg = s.windowOrg;
    dc->viewportOrg = s.viewportOrg;
    dc->clip = s.clip;
    return TRUE;
}
