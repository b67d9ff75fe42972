// GDI objects: the tables of live objects and DCs, creating, selecting and deleting objects.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <QFile>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "win/ByteOrder.h"

#include <win/ui/QtBridge.h>

namespace win::ui {

namespace {
// Guards both live-object and live-DC sets. It is held only around set access, and the object is
// deleted after the lock is released.
std::mutex g_gdiMutex;
// Function-local statics exist from their first use, so objects made during static initialisation,
// before main, still find their table.
std::unordered_set<GdiObj*>& LiveObjects()
{
    static std::unordered_set<GdiObj*> live;
    return live;
}
std::unordered_set<Dc*>& LiveDcs()
{
    static std::unordered_set<Dc*> live;
    return live;
}
}  // namespace

// The handle is the object's own address. Entering it in the live set is what lets LookupGdi
// accept it later.
GdiObj* NewGdi(GdiKind kind)
{
    auto* o = new GdiObj{};
    o->kind = kind;
    std::lock_guard lock(g_gdiMutex);
    LiveObjects().insert(o);
    return o;
}

// A handle counts only while its pointer is in the live set, so a freed or foreign pointer yields
// nullptr before any field is read. With a kind given, an object of another kind also yields
// nullptr.
GdiObj* LookupGdi(HGDIOBJ h, std::optional<GdiKind> kind)
{
    if (h == nullptr) {
        return nullptr;
    }
    auto* o = static_cast<GdiObj*>(h);
    std::lock_guard lock(g_gdiMutex);
    if (LiveObjects().count(o) == 0) {
        return nullptr;
    }
    if (kind && o->kind != *kind) {
        return nullptr;
    }
    return o;
}

// The pointer leaves the live set before it is deleted, so lookups stop accepting the handle
// first. Whether any DC still holds it is left to the callers: Deselect, DeleteObject and
// SelectObject call this only once selectCount is 0.
void FreeGdi(GdiObj* obj)
{
    {
        std::lock_guard lock(g_gdiMutex);
        LiveObjects().erase(obj);
    }
    delete obj;
}

Dc* NewDc()
{
    auto* dc = new Dc{};
    // Every DC starts with the stock pen, brush and font selected (taken before the table's lock:
    // the first use of a stock object makes it).
    dc->pen = static_cast<GdiObj*>(GetStockObject(BLACK_PEN));
    dc->brush = static_cast<GdiObj*>(GetStockObject(WHITE_BRUSH));
    dc->font = static_cast<GdiObj*>(GetStockObject(SYSTEM_FONT));
    // These counts are balanced by the Deselect calls in FreeDc.
    dc->pen->selectCount++;
    dc->brush->selectCount++;
    dc->font->selectCount++;
    std::lock_guard lock(g_gdiMutex);
    LiveDcs().insert(dc);
    return dc;
}

// Applies the same live-set check as LookupGdi, so a freed or foreign HDC yields nullptr.
Dc* LookupDc(HDC h)
{
    if (h == nullptr) {
        return nullptr;
    }
    auto* dc = reinterpret_cast<Dc*>(h);
    std::lock_guard lock(g_gdiMutex);
    return LiveDcs().count(dc) != 0 ? dc : nullptr;
}

// Empties the slot and drops one selection. At zero, a bitmap is released from its DC, and an
// object DeleteObject marked pending is freed now. The clamp keeps an over-released count from
// going negative.
static void Deselect(GdiObj*& slot)
{
    if (slot == nullptr) {
        return;
    }
    GdiObj* o = slot;
    slot = nullptr;
    if (--o->selectCount <= 0) {
        o->selectCount = 0;
        if (o->kind == GdiKind::Bitmap) {
            o->selectedIn = nullptr;
        }
        if (o->pendingDelete) {
            FreeGdi(o);
        }
    }
}

void FreeDc(Dc* dc)
{
    {
        std::lock_guard lock(g_gdiMutex);
        // The DC leaves the table first, so lookups made during teardown no longer find it.
        LiveDcs().erase(dc);
    }
    if (dc->kind == Dc::Kind::Scratch && dc->widget) {
        // Drawing through a window DC outside WM_PAINT cannot reach the screen directly; the
        // window repaints instead, showing its current state.
        dc->widget->update();
    }
    // The painter is ended before the slots are cleared because it may draw on the selected
    // bitmap's image, which Deselect can free.
    if (dc->painter && dc->painter->isActive()) {
        dc->painter->end();
    }
    // Resetting here destroys the painter before the device member. That member is declared later
    // and would otherwise be destroyed first.
    dc->painter.reset();
    Deselect(dc->pen);
    Deselect(dc->brush);
    Deselect(dc->font);
    Deselect(dc->bitmap);
    // The default bitmap is freed unconditionally, even if another bitmap replaced it in the slot.
    if (dc->defaultBitmap != nullptr) {
        FreeGdi(dc->defaultBitmap);
    }
    if (dc->wrapper) {
        // The class-library wrapper outlives nothing here. Its HDC is cleared so it does not keep
        // a freed handle.
        dc->wrapper->m_hDC = nullptr;
    }
    delete dc;
}

void SetWindowRegion(QWidget* widget, GdiObj* region)
{
    // A null region removes the window shape. Otherwise the widget takes the region's current
    // shape through setMask.
    if (region == nullptr) {
        widget->clearMask();
    } else {
        widget->setMask(region->region);
    }
}

}  // namespace win::ui

using namespace win::ui;

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    GdiObj* o = NewGdi(GdiKind::Pen);
    o->penStyle = iStyle;
    // Negative widths clamp to 0. The style is stored without being checked.
    o->penWidth = std::max(0, cWidth);
    o->color = color;
    return static_cast<HPEN>(ToHandle(o));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    GdiObj* o = NewGdi(GdiKind::Brush);
    o->brushStyle = BS_SOLID;
    o->color = color;
    return static_cast<HBRUSH>(ToHandle(o));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush)
{
    if (plbrush == nullptr) {
        return nullptr;
    }
    GdiObj* o = NewGdi(GdiKind::Brush);
    // Any style other than BS_NULL is stored as solid, and the hatch field is ignored.
    o->brushStyle = plbrush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
    o->color = plbrush->lbColor;
    return static_cast<HBRUSH>(ToHandle(o));
}

HFONT CreateFontIndirect(const LOGFONT* lplf)
{
    if (lplf == nullptr) {
        return nullptr;
    }
    GdiObj* o = NewGdi(GdiKind::Font);
    o->lf = *lplf;
    // Resolved on first use: this may run before the Qt application exists.
    o->fontResolved = false;
    return static_cast<HFONT>(ToHandle(o));
}

HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName)
{
    LOGFONT lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = static_cast<BYTE>(bItalic);
    lf.lfUnderline = static_cast<BYTE>(bUnderline);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // The name is copied into a zero-initialised LOGFONT, at most LF_FACESIZE-1 characters, so the
    // face stays terminated. A null name leaves it empty.
    if (pszFaceName != nullptr) {
        wcsncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirect(&lf);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT, UINT nBitCount, const void* lpBits)
{
    // Each side must be from 1 to 32768. The image is always 32-bit RGB; bitsPixel only records
    // the declared depth, and 0 is taken as 32.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 32768 || nHeight > 32768) {
        return nullptr;
    }
    GdiObj* o = NewGdi(GdiKind::Bitmap);
    o->image = QImage(nWidth, nHeight, QImage::Format_RGB32);
    o->image.fill(nBitCount == 1 ? Qt::black : Qt::black);
    o->bitsPixel = nBitCount == 0 ? 32 : static_cast<int>(nBitCount);
    // Only 32-bit source bits are copied, read row by row with exactly nWidth pixels per row and
    // no padding. Bits of any other depth are ignored, and the image stays black.
    if (lpBits != nullptr && nBitCount == 32) {
        const auto* src = static_cast<const uint32_t*>(lpBits);
        for (int y = 0; y < nHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(o->image.scanLine(y));
            for (int x = 0; x < nWidth; ++x) {
                // Alpha is forced opaque and the top byte of the source is dropped. For example,
                // 0x7F123456 becomes 0xFF123456.
                row[x] = 0xFF000000u | (src[y * nWidth + x] & 0xFFFFFFu);
            }
        }
    }
    return static_cast<HBITMAP>(ToHandle(o));
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy)
{
    // A zero size gives the 1 x 1 bitmap Windows gives.
    return CreateBitmap(std::max(cx, 1), std::max(cy, 1), 1, 32, nullptr);
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    GdiObj* o = NewGdi(GdiKind::Region);
    // Corners are normalised and the right and bottom edges excluded. So (0,0,10,5) becomes a
    // QRect from 0 to 9 across and 0 to 4 down, which is 10 x 5 pixels. Equal x or y coordinates
    // give an invalid QRect and an empty region.
    QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    o->region = r.isValid() ? QRegion(r) : QRegion();
    return static_cast<HRGN>(ToHandle(o));
}

HRGN CreateRectRgnIndirect(const RECT* lprect)
{
    return lprect != nullptr ? CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h)
{
    GdiObj* o = NewGdi(GdiKind::Region);
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    // A zero width or height skips the loop below. It still returns a live region handle, but the
    // region is empty.
    const int width = std::abs(x2 - x1);
    const int height = std::abs(y2 - y1);
    if (width > 0 && height > 0) {
        // Rows of the round rectangle, each a run between the corner ellipses: the region's pixels
        // are those whose centres lie inside the shape, right and bottom edges excluded.
        const double rx = std::min(std::abs(w), width) / 2.0;
        const double ry = std::min(std::abs(h), height) / 2.0;
        QRegion region;
        for (int row = 0; row < height; ++row) {
            const double cy = row + 0.5;
            double inset = 0.0;
            if (ry > 0 && rx > 0) {
                double dy = 0.0;
                // dy is how far a row's centre reaches into the top or bottom corner band. Rows
                // between the bands keep dy 0 and span the full width.
                if (cy < ry)
                    dy = ry - cy;
                else if (cy > height - ry)
                    dy = cy - (height - ry);
                if (dy > 0) {
                    const double t = std::max(0.0, 1.0 - (dy * dy) / (ry * ry));
                    // The ellipse gives the horizontal half-span at height dy as
                    // rx*sqrt(1-dy²/ry²). The inset is what remains of rx. For a 10 x 10 ellipse,
                    // rx = ry = 5. Row 0 has centre 0.5, so dy is 4.5 and t is 0.19, which gives
                    // an inset of 2.82, rounded to 3, and a run from 3 to 7. Row 4 has dy 0.5, an
                    // inset that rounds to 0, and the full width of 10.
                    inset = rx - rx * std::sqrt(t);
                }
            }
            const int l = static_cast<int>(std::lround(inset));
            // The same inset is taken off both sides, so each row is symmetric about the centre.
            const int r = width - l;
            // Rows whose insets meet leave nothing and are skipped.
            if (r > l) {
                region += QRect(left + l, top + row, r - l, 1);
            }
        }
        o->region = region;
    }
    return static_cast<HRGN>(ToHandle(o));
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    // An ellipse is a round rectangle whose corner size equals the whole box.
    return CreateRoundRectRgn(x1, y1, x2, y2, std::abs(x2 - x1), std::abs(y2 - y1));
}

int win::ui::RegionKind(const QRegion& r)
{
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    GdiObj* dst = LookupGdi(hrgnDst, GdiKind::Region);
    GdiObj* a = LookupGdi(hrgnSrc1, GdiKind::Region);
    GdiObj* b = LookupGdi(hrgnSrc2, GdiKind::Region);
    // The second source may be null only for RGN_COPY. On any failure the destination is left
    // unchanged. The destination may be one of the sources, because each result is computed before
    // it is assigned.
    if (dst == nullptr || a == nullptr || (iMode != RGN_COPY && b == nullptr)) {
        return RGN_ERROR;
    }
    switch (iMode) {
    case RGN_AND:
        dst->region = a->region.intersected(b->region);
        break;
    case RGN_OR:
        dst->region = a->region.united(b->region);
        break;
    case RGN_XOR:
        dst->region = a->region.xored(b->region);
        break;
    case RGN_DIFF:
        dst->region = a->region.subtracted(b->region);
        break;
    case RGN_COPY:
        dst->region = a->region;
        break;
    default:
        return RGN_ERROR;
    }
    return RegionKind(dst->region);
}

BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    GdiObj* o = LookupGdi(hrgn, GdiKind::Region);
    // Any invalid handle, or a handle that is not a region, reads as not containing the point.
    return o != nullptr && o->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    GdiObj* o = LookupGdi(hrgn, GdiKind::Region);
    if (o == nullptr || lprc == nullptr) {
        return RGN_ERROR;
    }
    QRect b = o->region.boundingRect();
    *lprc =
        o->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return RegionKind(o->region);
}

HGDIOBJ GetStockObject(int i)
{
    static std::mutex mutex;
    // There are 20 cached slots filled on first request, under their own mutex. The create calls
    // take g_gdiMutex inside it, and NewDc calls here before taking g_gdiMutex, so the two locks
    // are always taken in that order.
    static GdiObj* stock[20] = {};
    if (i < 0 || i >= 20) {
        return nullptr;
    }
    std::lock_guard lock(mutex);
    if (stock[i] != nullptr) {
        return ToHandle(stock[i]);
    }
    GdiObj* o = nullptr;
    switch (i) {
    case WHITE_BRUSH:
        o = static_cast<GdiObj*>(ToHandle(reinterpret_cast<GdiObj*>(CreateSolidBrush(0xFFFFFF))));
        break;
    case LTGRAY_BRUSH:
        o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0xC0C0C0));
        break;
    case GRAY_BRUSH:
        o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0x808080));
        break;
    case DKGRAY_BRUSH:
        o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0x404040));
        break;
    case BLACK_BRUSH:
    // The cache is per index, so DC_BRUSH gets its own object with the same colour as BLACK_BRUSH.
    // The same holds for DC_PEN below.
    case DC_BRUSH:
        o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0x000000));
        break;
    case NULL_BRUSH:
        o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0));
        o->brushStyle = BS_NULL;
        break;
    case WHITE_PEN:
        o = reinterpret_cast<GdiObj*>(CreatePen(PS_SOLID, 1, 0xFFFFFF));
        break;
    case BLACK_PEN:
    case DC_PEN:
        o = reinterpret_cast<GdiObj*>(CreatePen(PS_SOLID, 1, 0x000000));
        break;
    case NULL_PEN:
        o = reinterpret_cast<GdiObj*>(CreatePen(PS_NULL, 1, 0));
        break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        // The LOGFONT is filled in directly. The font stays unresolved until QFontOf first uses
        // it, like those from CreateFontIndirect.
        o = NewGdi(GdiKind::Font);
        o->lf.lfHeight = -12;
        o->lf.lfWeight = FW_NORMAL;
        o->lf.lfCharSet = DEFAULT_CHARSET;
        if (i == OEM_FIXED_FONT || i == ANSI_FIXED_FONT) {
            wcsncpy(o->lf.lfFaceName, L"DejaVu Sans Mono", LF_FACESIZE - 1);
        } else {
            SystemFaceName().left(LF_FACESIZE - 1).toWCharArray(o->lf.lfFaceName);
        }
        break;
    }
    default:
        // Indices without a case return nullptr and leave nothing cached, so a later call tries
        // again.
        return nullptr;
    }
    // The stock flag makes DeleteObject refuse these objects, so they live for the whole process.
    o->stock = true;
    stock[i] = o;
    return ToHandle(o);
}

BOOL DeleteObject(HGDIOBJ ho)
{
    GdiObj* o = LookupGdi(ho);
    // Fails for unknown handles, stock objects and window-owned regions.
    if (o == nullptr || o->stock || o->systemOwned) {
        return FALSE;
    }
    if (o->selectCount > 0) {
        // Still selected into a DC: freed when it is deselected, so nothing dangles.
        o->pendingDelete = true;
        return TRUE;
    }
    FreeGdi(o);
    return TRUE;
}

int GetObject(HANDLE h, int c, void* pv)
{
    GdiObj* o = LookupGdi(h);
    if (o == nullptr) {
        return 0;
    }
    switch (o->kind) {
    case GdiKind::Bitmap: {
        // A null buffer asks only for the size. A buffer smaller than the structure returns 0.
        if (pv == nullptr) return sizeof(BITMAP);
        if (c < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmWidth = o->image.width();
        bm.bmHeight = o->image.height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(o->bitsPixel);
        // The row size is rounded up to an even number of bytes. For a width of 10, 1 bpp gives
        // (10+15)/16*2 = 2 bytes, and 32 bpp gives (320+15)/16*2 = 40.
        bm.bmWidthBytes = ((o->image.width() * o->bitsPixel + 15) / 16) * 2;
        // Only a 32-bit bitmap exposes its pixels, and then bmBits points straight into the live
        // image.
        bm.bmBits = o->bitsPixel == 32 ? o->image.bits() : nullptr;
        *static_cast<BITMAP*>(pv) = bm;
        return sizeof(BITMAP);
    }
    case GdiKind::Font: {
        if (pv == nullptr) return sizeof(LOGFONT);
        if (c < static_cast<int>(sizeof(LOGFONT))) return 0;
        *static_cast<LOGFONT*>(pv) = o->lf;
        return sizeof(LOGFONT);
    }
    case GdiKind::Pen: {
        if (pv == nullptr) return sizeof(LOGPEN);
        if (c < static_cast<int>(sizeof(LOGPEN))) return 0;
        *static_cast<LOGPEN*>(pv) = LOGPEN{static_cast<UINT>(o->penStyle), POINT{o->penWidth, 0}, o->color};
        return sizeof(LOGPEN);
    }
    case GdiKind::Brush: {
        if (pv == nullptr) return sizeof(LOGBRUSH);
        if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        *static_cast<LOGBRUSH*>(pv) = LOGBRUSH{o->brushStyle, o->color, 0};
        return sizeof(LOGBRUSH);
    }
    // Regions have no structure to report and return 0.
    default:
        return 0;
    }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    Dc* dc = LookupDc(hdc);
    GdiObj* o = LookupGdi(h);
    if (dc == nullptr || o == nullptr) {
        return nullptr;
    }
    GdiObj** slot = nullptr;
    switch (o->kind) {
    case GdiKind::Pen:
        slot = &dc->pen;
        break;
    case GdiKind::Brush:
        slot = &dc->brush;
        break;
    case GdiKind::Font:
        slot = &dc->font;
        break;
    case GdiKind::Bitmap:
        // Only memory DCs take bitmaps, and a bitmap is in one DC at a time.
        if (dc->kind != Dc::Kind::Memory || (o->selectedIn != nullptr && o->selectedIn != hdc)) {
            return nullptr;
        }
        slot = &dc->bitmap;
        break;
    case GdiKind::Region: {
        SelectClipRgn(hdc, static_cast<HRGN>(h));
        // Regions are not held in a slot. SelectClipRgn applies them, and the region kind is
        // returned in the handle's place.
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(RegionKind(o->region)));
    }
    }
    GdiObj* previous = *slot;
    // Reselecting the current object returns at once, so its count is not raised twice.
    if (previous == o) {
        return h;
    }
    // The active painter is bound to the old bitmap's image. Ending it makes PreparePainter build
    // a new one on the new bitmap for the next draw.
    if (o->kind == GdiKind::Bitmap && dc->painter && dc->painter->isActive()) {
        dc->painter->end();
    }
    // The previous object stays alive while the caller holds it, so only the count drops here.
    if (previous != nullptr) {
        previous->selectCount = std::max(0, previous->selectCount - 1);
        if (previous->kind == GdiKind::Bitmap && previous->selectCount == 0) {
            previous->selectedIn = nullptr;
        }
    }
    *slot = o;
    o->selectCount++;
    if (o->kind == GdiKind::Bitmap) {
        o->selectedIn = hdc;
    }
    HGDIOBJ result = ToHandle(previous);
    // A previous object that DeleteObject marked pending and that is no longer selected anywhere
    // is freed now. The caller gets nullptr instead of a handle to freed memory.
    if (previous != nullptr && previous->pendingDelete && previous->selectCount == 0) {
        FreeGdi(previous);
        result = nullptr;
    }
    return result;
}

HANDLE LoadImage(HINSTANCE, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    // Only loads from files are handled. A call without LR_LOADFROMFILE, or with a null name,
    // returns nullptr.
    if (name == nullptr || (fuLoad & LR_LOADFROMFILE) == 0) {
        return nullptr;
    }
    const QString path = QString::fromWCharArray(name);
    if (type == IMAGE_CURSOR || type == IMAGE_ICON) {
        return static_cast<HANDLE>(LoadCursorFromFile(name));
    }
    if (type != IMAGE_BITMAP) {
        return nullptr;
    }
    QImage img;
    if (!img.load(path, "BMP")) {
        return nullptr;
    }
    // A size of 0 keeps that side of the file's image. For example, a 64 x 32 file with cx 128 and
    // cy 0 becomes 128 x 32.
    if (cx > 0 || cy > 0) {
        img = img.scaled(cx > 0 ? cx : img.width(), cy > 0 ? cy : img.height(), Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
    }
    GdiObj* o = NewGdi(GdiKind::Bitmap);
    // The depth the file declares (biBitCount of the info header); Qt widens what it reads.
    o->bitsPixel = 32;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(30);
        // In a BMP file, bytes 28 and 29 are the info header's little-endian bit count, after the
        // 14-byte file header. A short read or a missing "BM" leaves the value at 32.
        if (head.size() == 30 && head.startsWith("BM")) {
            o->bitsPixel = winbase::LoadLe16(head.constData() + 28);
        }
    }
    // The pixels are always stored as 32-bit RGB, whatever depth bitsPixel records.
    o->image = img.convertToFormat(QImage::Format_RGB32);
    return static_cast<HANDLE>(ToHandle(o));
}
