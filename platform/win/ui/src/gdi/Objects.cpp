// GDI objects and device contexts on QPainter.

#include "GdiInternal.h"
#include "WindowCore.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <win/ui/QtBridge.h>
#include <win/ui/Wnd.h>

namespace winui {

namespace {
std::mutex g_gdiMutex;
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
} // namespace

GdiObj* NewGdi(GdiKind kind)
{
    auto* o = new GdiObj{};
    o->kind = kind;
    std::lock_guard lock(g_gdiMutex);
    LiveObjects().insert(o);
    return o;
}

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
    std::lock_guard lock(g_gdiMutex);
    LiveDcs().insert(dc);
    return dc;
}

Dc* LookupDc(HDC h)
{
    if (h == nullptr) {
        return nullptr;
    }
    auto* dc = reinterpret_cast<Dc*>(h);
    std::lock_guard lock(g_gdiMutex);
    return LiveDcs().count(dc) != 0 ? dc : nullptr;
}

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
        LiveDcs().erase(dc);
    }
    if (dc->kind == Dc::Kind::Scratch && dc->widget) {
        // Drawing through a window DC outside WM_PAINT cannot reach the screen directly; the
        // window repaints instead, showing its current state.
        dc->widget->update();
    }
    if (dc->painter && dc->painter->isActive()) {
        dc->painter->end();
    }
    dc->painter.reset();
    Deselect(dc->pen);
    Deselect(dc->brush);
    Deselect(dc->font);
    Deselect(dc->bitmap);
    if (dc->defaultBitmap != nullptr) {
        FreeGdi(dc->defaultBitmap);
    }
    if (dc->wrapper) {
        dc->wrapper->m_hDC = nullptr;
    }
    delete dc;
}

QImage* TargetImage(Dc* dc)
{
    switch (dc->kind) {
    case Dc::Kind::Memory: return dc->bitmap != nullptr ? &dc->bitmap->image : nullptr;
    case Dc::Kind::Scratch: return &dc->scratch;
    default: return nullptr;
    }
}

QSize DeviceSize(Dc* dc)
{
    if (QImage* img = TargetImage(dc)) {
        return img->size();
    }
    return dc->widget ? dc->widget->size() : QSize();
}

QPainter* PreparePainter(Dc* dc)
{
    if (dc == nullptr) {
        return nullptr;
    }
    if (!dc->painter || !dc->painter->isActive()) {
        QImage* img = TargetImage(dc);
        if (img == nullptr || img->isNull()) {
            return nullptr;
        }
        dc->painter = std::make_unique<QPainter>(img);
    }
    QPainter* p = dc->painter.get();
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (dc->clip) {
        p->setClipRegion(*dc->clip);
    } else if (dc->kind == Dc::Kind::Paint) {
        p->setClipRect(dc->paintRect);
    } else {
        p->setClipping(false);
    }
    p->translate(dc->viewportOrg - dc->windowOrg);
    return p;
}

static void InitDcDefaults(Dc* dc)
{
    dc->pen = static_cast<GdiObj*>(GetStockObject(BLACK_PEN));
    dc->brush = static_cast<GdiObj*>(GetStockObject(WHITE_BRUSH));
    dc->font = static_cast<GdiObj*>(GetStockObject(SYSTEM_FONT));
    dc->pen->selectCount++;
    dc->brush->selectCount++;
    dc->font->selectCount++;
}

HDC BeginPaintDc(QWidget* widget, const QRect& rect)
{
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Paint;
    dc->widget = widget;
    dc->paintRect = rect;
    InitDcDefaults(dc);
    dc->painter = std::make_unique<QPainter>(widget);
    return reinterpret_cast<HDC>(dc);
}

HDC NewScratchDc(QWidget* widget)
{
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Scratch;
    dc->widget = widget;
    QSize size = widget != nullptr ? widget->size() : QSize(1, 1);
    dc->scratch = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    dc->scratch.fill(Qt::white);
    InitDcDefaults(dc);
    return reinterpret_cast<HDC>(dc);
}

QFont DefaultGuiFont()
{
    // The system's UI face at the size of the icon-title font (9 pt at 96 dpi).
    QFont f = QGuiApplication::instance() != nullptr ? QGuiApplication::font() : QFont(SystemFaceName());
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    return f;
}

QString SystemFaceName()
{
    if (QGuiApplication::instance() == nullptr) {
        return QStringLiteral("DejaVu Sans");
    }
    QFont f = QGuiApplication::font();
    return QFontInfo(f).family();
}

const QFont& QFontOf(GdiObj* fontObj)
{
    if (!fontObj->fontResolved && QGuiApplication::instance() != nullptr) {
        fontObj->font = QFontFromLogFont(fontObj->lf);
        fontObj->fontResolved = true;
    }
    return fontObj->font;
}

QFont FontOfDc(Dc* dc)
{
    if (dc != nullptr && dc->font != nullptr) {
        return QFontOf(dc->font);
    }
    return DefaultGuiFont();
}

QFont QFontFromLogFont(const LOGFONT& lf)
{
    QString face = QString::fromWCharArray(lf.lfFaceName, static_cast<int>(wcsnlen(lf.lfFaceName, LF_FACESIZE)));
    QFont f = DefaultGuiFont();
    if (!face.isEmpty() && QFontDatabase().hasFamily(face)) {
        f.setFamily(face);
    }
    const int weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    // Windows weights 100..900 map onto Qt's 0..99 scale.
    f.setWeight(std::clamp(weight <= 400 ? weight * 50 / 400 : 50 + (weight - 400) * 37 / 300, 0, 99));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfHeight < 0) {
        f.setPixelSize(-lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height (ascent + descent): scale the em size to fit it.
        f.setPixelSize(lf.lfHeight);
        const int cell = QFontMetrics(f).height();
        if (cell > lf.lfHeight) {
            f.setPixelSize(std::max(1, lf.lfHeight * lf.lfHeight / cell));
        }
    }
    if (lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY) {
        f.setStyleStrategy(QFont::PreferAntialias);
    }
    return f;
}

void SetWindowRegion(QWidget* widget, GdiObj* region)
{
    if (region == nullptr) {
        widget->clearMask();
    } else {
        widget->setMask(region->region);
    }
}

HBRUSH DefaultCtlColor(HDC hdc, UINT nCtlColor)
{
    const bool editLike = nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX;
    const int back = editLike ? COLOR_WINDOW : COLOR_BTNFACE;
    if (hdc != nullptr) {
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(back));
    }
    return GetSysColorBrush(back);
}

} // namespace winui

using namespace winui;

// ======================================================================================================
// Objects
// ======================================================================================================

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    GdiObj* o = NewGdi(GdiKind::Pen);
    o->penStyle = iStyle;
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
    if (pszFaceName != nullptr) {
        wcsncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirect(&lf);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT, UINT nBitCount, const void* lpBits)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 32768 || nHeight > 32768) {
        return nullptr;
    }
    GdiObj* o = NewGdi(GdiKind::Bitmap);
    o->image = QImage(nWidth, nHeight, QImage::Format_RGB32);
    o->image.fill(nBitCount == 1 ? Qt::black : Qt::black);
    o->bitsPixel = nBitCount == 0 ? 32 : static_cast<int>(nBitCount);
    if (lpBits != nullptr && nBitCount == 32) {
        const auto* src = static_cast<const uint32_t*>(lpBits);
        for (int y = 0; y < nHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(o->image.scanLine(y));
            for (int x = 0; x < nWidth; ++x) {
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
                if (cy < ry) dy = ry - cy;
                else if (cy > height - ry) dy = cy - (height - ry);
                if (dy > 0) {
                    const double t = std::max(0.0, 1.0 - (dy * dy) / (ry * ry));
                    inset = rx - rx * std::sqrt(t);
                }
            }
            const int l = static_cast<int>(std::lround(inset));
            const int r = width - l;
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
    return CreateRoundRectRgn(x1, y1, x2, y2, std::abs(x2 - x1), std::abs(y2 - y1));
}

static int RegionKind(const QRegion& r)
{
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    GdiObj* dst = LookupGdi(hrgnDst, GdiKind::Region);
    GdiObj* a = LookupGdi(hrgnSrc1, GdiKind::Region);
    GdiObj* b = LookupGdi(hrgnSrc2, GdiKind::Region);
    if (dst == nullptr || a == nullptr || (iMode != RGN_COPY && b == nullptr)) {
        return RGN_ERROR;
    }
    switch (iMode) {
    case RGN_AND: dst->region = a->region.intersected(b->region); break;
    case RGN_OR: dst->region = a->region.united(b->region); break;
    case RGN_XOR: dst->region = a->region.xored(b->region); break;
    case RGN_DIFF: dst->region = a->region.subtracted(b->region); break;
    case RGN_COPY: dst->region = a->region; break;
    default: return RGN_ERROR;
    }
    return RegionKind(dst->region);
}

BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    GdiObj* o = LookupGdi(hrgn, GdiKind::Region);
    return o != nullptr && o->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    GdiObj* o = LookupGdi(hrgn, GdiKind::Region);
    if (o == nullptr || lprc == nullptr) {
        return RGN_ERROR;
    }
    QRect b = o->region.boundingRect();
    *lprc = o->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return RegionKind(o->region);
}

HGDIOBJ GetStockObject(int i)
{
    static std::mutex mutex;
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
    case WHITE_BRUSH: o = static_cast<GdiObj*>(ToHandle(reinterpret_cast<GdiObj*>(CreateSolidBrush(0xFFFFFF)))); break;
    case LTGRAY_BRUSH: o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0xC0C0C0)); break;
    case GRAY_BRUSH: o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0x808080)); break;
    case DKGRAY_BRUSH: o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0x404040)); break;
    case BLACK_BRUSH:
    case DC_BRUSH: o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0x000000)); break;
    case NULL_BRUSH:
        o = reinterpret_cast<GdiObj*>(CreateSolidBrush(0));
        o->brushStyle = BS_NULL;
        break;
    case WHITE_PEN: o = reinterpret_cast<GdiObj*>(CreatePen(PS_SOLID, 1, 0xFFFFFF)); break;
    case BLACK_PEN:
    case DC_PEN: o = reinterpret_cast<GdiObj*>(CreatePen(PS_SOLID, 1, 0x000000)); break;
    case NULL_PEN: o = reinterpret_cast<GdiObj*>(CreatePen(PS_NULL, 1, 0)); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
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
    default: return nullptr;
    }
    o->stock = true;
    stock[i] = o;
    return ToHandle(o);
}

BOOL DeleteObject(HGDIOBJ ho)
{
    GdiObj* o = LookupGdi(ho);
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
        if (pv == nullptr) return sizeof(BITMAP);
        if (c < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmWidth = o->image.width();
        bm.bmHeight = o->image.height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(o->bitsPixel);
        bm.bmWidthBytes = ((o->image.width() * o->bitsPixel + 15) / 16) * 2;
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
    default: return 0;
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
    case GdiKind::Pen: slot = &dc->pen; break;
    case GdiKind::Brush: slot = &dc->brush; break;
    case GdiKind::Font: slot = &dc->font; break;
    case GdiKind::Bitmap:
        // Only memory DCs take bitmaps, and a bitmap is in one DC at a time.
        if (dc->kind != Dc::Kind::Memory || (o->selectedIn != nullptr && o->selectedIn != hdc)) {
            return nullptr;
        }
        slot = &dc->bitmap;
        break;
    case GdiKind::Region: {
        SelectClipRgn(hdc, static_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(RegionKind(o->region)));
    }
    }
    GdiObj* previous = *slot;
    if (previous == o) {
        return h;
    }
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
    if (previous != nullptr && previous->pendingDelete && previous->selectCount == 0) {
        FreeGdi(previous);
        result = nullptr;
    }
    return result;
}

HANDLE LoadImage(HINSTANCE, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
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
        if (head.size() == 30 && head.startsWith("BM")) {
            o->bitsPixel = static_cast<unsigned char>(head[28]) | (static_cast<unsigned char>(head[29]) << 8);
        }
    }
    o->image = img.convertToFormat(QImage::Format_RGB32);
    return static_cast<HANDLE>(ToHandle(o));
}

// ======================================================================================================
// Device contexts
// ======================================================================================================

HDC CreateCompatibleDC(HDC)
{
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Memory;
    InitDcDefaults(dc);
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
    if (dc->bitmap == dc->defaultBitmap) {
        dc->bitmap = nullptr;
    }
    FreeDc(dc);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    QWidget* w = WidgetFromHwnd(hWnd);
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
    return std::exchange(dc->stretchMode, mode);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return FALSE;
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

namespace {

bool PenVisible(const GdiObj* pen) { return pen != nullptr && pen->penStyle != PS_NULL; }
bool BrushVisible(const GdiObj* brush) { return brush != nullptr && brush->brushStyle != BS_NULL; }

// On-off lengths of the cosmetic dash styles.
std::vector<int> DashPattern(int style)
{
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

// A one-pixel line from a to b without its end point, as GDI draws it.
void DrawThinLine(QPainter* p, const GdiObj* pen, QPoint a, QPoint b, int& patternPos)
{
    const std::vector<int> pattern = DashPattern(pen->penStyle);
    int total = 0;
    for (int v : pattern) total += v;
    int dx = std::abs(b.x() - a.x());
    int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x();
    int y = a.y();
    QPolygon points;
    while (x != b.x() || y != b.y()) {
        bool on = true;
        if (total > 0) {
            int pos = patternPos % total;
            for (size_t i = 0; i < pattern.size(); ++i) {
                if (pos < pattern[i]) {
                    on = (i % 2) == 0;
                    break;
                }
                pos -= pattern[i];
            }
            ++patternPos;
        }
        if (on) {
            points << QPoint(x, y);
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    p->setPen(QPen(ToQColor(pen->color), 0));
    p->drawPoints(points);
}

void DrawLineWithPen(Dc* dc, QPainter* p, QPoint a, QPoint b, int& patternPos)
{
    if (!PenVisible(dc->pen)) {
        return;
    }
    if (dc->pen->penWidth <= 1) {
        DrawThinLine(p, dc->pen, a, b, patternPos);
        return;
    }
    QPen pen(ToQColor(dc->pen->color), dc->pen->penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->drawLine(a, b);
}

QPen ShapePen(const GdiObj* pen)
{
    if (!PenVisible(pen)) {
        return QPen(Qt::NoPen);
    }
    QPen qp(ToQColor(pen->color), pen->penWidth <= 1 ? 0 : pen->penWidth);
    qp.setJoinStyle(Qt::MiterJoin);
    if (pen->penWidth <= 1 && pen->penStyle != PS_SOLID && pen->penStyle != PS_INSIDEFRAME) {
        QVector<qreal> dashes;
        for (int v : DashPattern(pen->penStyle)) dashes << v;
        qp.setDashPattern(dashes);
    }
    return qp;
}

QBrush ShapeBrush(const GdiObj* brush)
{
    return BrushVisible(brush) ? QBrush(ToQColor(brush->color)) : QBrush(Qt::NoBrush);
}

QColor BrushColor(HBRUSH hbr, bool* visible)
{
    const auto value = reinterpret_cast<uintptr_t>(hbr);
    // (HBRUSH)(COLOR_xxx + 1) names a system colour.
    if (value != 0 && value <= 32) {
        *visible = true;
        return ToQColor(GetSysColor(static_cast<int>(value) - 1));
    }
    GdiObj* o = LookupGdi(hbr, GdiKind::Brush);
    *visible = BrushVisible(o);
    return o != nullptr ? ToQColor(o->color) : QColor();
}

} // namespace

BOOL LineTo(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    int pattern = 0;
    DrawLineWithPen(dc, p, dc->cur, QPoint(x, y), pattern);
    dc->cur = QPoint(x, y);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || apt == nullptr || cpt < 2) return FALSE;
    int pattern = 0;
    for (int i = 1; i < cpt; ++i) {
        DrawLineWithPen(dc, p, QPoint(apt[i - 1].x, apt[i - 1].y), QPoint(apt[i].x, apt[i].y), pattern);
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || apt == nullptr || cpt < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < cpt; ++i) poly << QPoint(apt[i].x, apt[i].y);
    if (BrushVisible(dc->brush)) {
        p->setPen(Qt::NoPen);
        p->setBrush(ShapeBrush(dc->brush));
        p->drawPolygon(poly, Qt::OddEvenFill);
    }
    int pattern = 0;
    for (int i = 0; i < cpt; ++i) {
        DrawLineWithPen(dc, p, poly[i], poly[(i + 1) % cpt], pattern);
    }
    return TRUE;
}

BOOL AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT StartAngle, FLOAT SweepAngle)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    const double pi = 3.14159265358979323846;
    const double a0 = StartAngle * pi / 180.0;
    const double a1 = (StartAngle + SweepAngle) * pi / 180.0;
    const QPoint start(static_cast<int>(std::lround(x + r * std::cos(a0))), static_cast<int>(std::lround(y - r * std::sin(a0))));
    const QPoint end(static_cast<int>(std::lround(x + r * std::cos(a1))), static_cast<int>(std::lround(y - r * std::sin(a1))));
    int pattern = 0;
    DrawLineWithPen(dc, p, dc->cur, start, pattern);
    if (PenVisible(dc->pen) && r > 0) {
        p->setPen(ShapePen(dc->pen));
        p->setBrush(Qt::NoBrush);
        const int rr = static_cast<int>(r);
        p->drawArc(QRect(x - rr, y - rr, 2 * rr, 2 * rr), static_cast<int>(std::lround(StartAngle * 16)),
                   static_cast<int>(std::lround(SweepAngle * 16)));
    }
    dc->cur = end;
    return TRUE;
}

// Shapes cover [left, right) x [top, bottom): Qt's aliased outline of a w x h rectangle covers
// w + 1 pixels, so the shape rectangle is one pixel smaller.
static QRect ShapeRect(int left, int top, int right, int bottom)
{
    const int l = std::min(left, right), r = std::max(left, right);
    const int t = std::min(top, bottom), b = std::max(top, bottom);
    return QRect(l, t, r - l - 1, b - t - 1);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    QRect r = ShapeRect(left, top, right, bottom);
    if (r.width() < 0 || r.height() < 0) return TRUE;
    if (!PenVisible(dc->pen)) {
        // Without a pen the filled area is one pixel smaller each way, as on Windows.
        if (BrushVisible(dc->brush)) p->fillRect(QRect(r.topLeft(), QSize(r.width(), r.height())), ShapeBrush(dc->brush));
        return TRUE;
    }
    p->setPen(ShapePen(dc->pen));
    p->setBrush(ShapeBrush(dc->brush));
    p->drawRect(r);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    QRect r = ShapeRect(left, top, right, bottom);
    if (r.width() < 0 || r.height() < 0) return TRUE;
    p->setPen(ShapePen(dc->pen));
    p->setBrush(ShapeBrush(dc->brush));
    // Width and height are the corner ellipse's diameters.
    p->drawRoundedRect(r, std::abs(width) / 2.0, std::abs(height) / 2.0, Qt::AbsoluteSize);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    QRect r = ShapeRect(left, top, right, bottom);
    p->setPen(ShapePen(dc->pen));
    p->setBrush(ShapeBrush(dc->brush));
    p->drawEllipse(r);
    return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Dc* dc = LookupDc(hDC);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || lprc == nullptr) return 0;
    bool visible = false;
    QColor c = BrushColor(hbr, &visible);
    if (visible && lprc->right > lprc->left && lprc->bottom > lprc->top) {
        p->fillRect(QRect(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top), c);
    }
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Dc* dc = LookupDc(hDC);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || lprc == nullptr) return 0;
    bool visible = false;
    QColor c = BrushColor(hbr, &visible);
    const int w = lprc->right - lprc->left, h = lprc->bottom - lprc->top;
    if (!visible || w <= 0 || h <= 0) return 1;
    p->fillRect(QRect(lprc->left, lprc->top, w, 1), c);
    p->fillRect(QRect(lprc->left, lprc->bottom - 1, w, 1), c);
    p->fillRect(QRect(lprc->left, lprc->top, 1, h), c);
    p->fillRect(QRect(lprc->right - 1, lprc->top, 1, h), c);
    return 1;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    GdiObj* rgn = LookupGdi(hrgn, GdiKind::Region);
    if (p == nullptr || rgn == nullptr) return FALSE;
    bool visible = false;
    QColor c = BrushColor(hbr, &visible);
    if (visible) {
        for (const QRect& r : rgn->region) p->fillRect(r, c);
    }
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return CLR_INVALID;
    p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
    return color;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    QImage* img = TargetImage(dc);
    if (img == nullptr) return CLR_INVALID;
    if (dc->painter && dc->painter->isActive()) {
        dc->painter->end();
    }
    const QPoint pt = QPoint(x, y) + dc->viewportOrg - dc->windowOrg;
    if (!img->rect().contains(pt)) return CLR_INVALID;
    return FromQColor(img->pixelColor(pt));
}

// ---- text ----
namespace {

QString TextOf(LPCWSTR s, int c)
{
    if (s == nullptr) return QString();
    if (c < 0) return QString::fromWCharArray(s);
    return QString::fromWCharArray(s, c);
}

void DrawTextLine(Dc* dc, QPainter* p, const QFont& font, int x, int top, const QString& line)
{
    QFontMetrics fm(font);
    if (dc->bkMode == OPAQUE) {
        p->fillRect(QRect(x, top, fm.horizontalAdvance(line), fm.height()), ToQColor(dc->bk));
    }
    p->setFont(font);
    p->setPen(ToQColor(dc->text));
    p->drawText(QPoint(x, top + fm.ascent()), line);
}

} // namespace

BOOL TextOut(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    const QString text = TextOf(lpString, c);
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    const UINT horz = dc->textAlign & 6;
    const UINT vert = dc->textAlign & 24;
    if (horz == TA_CENTER) x -= w / 2;
    else if (horz == TA_RIGHT) x -= w;
    if (vert == TA_BASELINE) y -= fm.ascent();
    else if (vert == TA_BOTTOM) y -= fm.height();
    DrawTextLine(dc, p, font, x, y, text);
    return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT*)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    if (lprect != nullptr && (options & ETO_OPAQUE)) {
        QRect r(QPoint(std::min(lprect->left, lprect->right), std::min(lprect->top, lprect->bottom)),
                QPoint(std::max(lprect->left, lprect->right) - 1, std::max(lprect->top, lprect->bottom) - 1));
        if (r.isValid()) p->fillRect(r, ToQColor(dc->bk));
    }
    if (lpString == nullptr || c == 0) return TRUE;
    if (lprect != nullptr && (options & ETO_CLIPPED)) {
        p->setClipRect(QRect(lprect->left, lprect->top, lprect->right - lprect->left, lprect->bottom - lprect->top),
                       Qt::IntersectClip);
    }
    const int savedMode = dc->bkMode;
    if (options & ETO_OPAQUE) dc->bkMode = TRANSPARENT; // the rectangle already holds the background
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    const QString text = TextOf(lpString, static_cast<int>(c));
    const UINT horz = dc->textAlign & 6;
    const UINT vert = dc->textAlign & 24;
    if (horz == TA_CENTER) x -= fm.horizontalAdvance(text) / 2;
    else if (horz == TA_RIGHT) x -= fm.horizontalAdvance(text);
    if (vert == TA_BASELINE) y -= fm.ascent();
    else if (vert == TA_BOTTOM) y -= fm.height();
    DrawTextLine(dc, p, font, x, y, text);
    dc->bkMode = savedMode;
    return TRUE;
}

namespace {

// Splits a paragraph into lines no wider than width, breaking at spaces; a word wider than the
// line is broken between characters only for edit-control layout.
QStringList WrapParagraph(const QString& para, const QFontMetrics& fm, int width, bool breakWords)
{
    QStringList lines;
    if (para.isEmpty()) {
        lines << QString();
        return lines;
    }
    QString line;
    int i = 0;
    const int n = para.size();
    while (i < n) {
        int j = i;
        while (j < n && para[j] != QLatin1Char(' ')) ++j;
        int k = j;
        while (k < n && para[k] == QLatin1Char(' ')) ++k;
        const QString word = para.mid(i, j - i);
        const QString spaces = para.mid(j, k - j);
        const QString candidate = line + word;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line.clear();
            continue; // place the word on the new line
        }
        if (line.isEmpty() && fm.horizontalAdvance(word) > width && breakWords) {
            QString part;
            for (QChar ch : word) {
                if (!part.isEmpty() && fm.horizontalAdvance(part + ch) > width) {
                    lines << part;
                    part.clear();
                }
                part += ch;
            }
            line = part + spaces;
        } else {
            line = candidate + spaces;
        }
        i = k;
    }
    if (!line.isEmpty()) {
        // Trailing spaces do not count toward the line.
        while (line.size() > 1 && line.endsWith(QLatin1Char(' '))) line.chop(1);
        lines << line;
    }
    for (QString& l : lines) {
        while (l.size() > 1 && l.endsWith(QLatin1Char(' '))) l.chop(1);
    }
    return lines;
}

QString StripPrefix(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size()) {
                out += s[++i];
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

QString ExpandTabs(const QString& s)
{
    QString out;
    for (QChar ch : s) {
        if (ch == QLatin1Char('\t')) {
            const int spaces = 8 - (out.size() % 8);
            out += QString(spaces, QLatin1Char(' '));
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr || lprc == nullptr) return 0;
    QString text = TextOf(lpchText, cchText);
    if (!(format & DT_NOPREFIX)) text = StripPrefix(text);
    if (format & DT_EXPANDTABS) text = ExpandTabs(text);
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    const int width = lprc->right - lprc->left;
    QStringList lines;
    if (format & DT_SINGLELINE) {
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << text;
    } else {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList paras = text.split(QLatin1Char('\n'));
        for (const QString& para : paras) {
            if (format & DT_WORDBREAK) {
                lines << WrapParagraph(para, fm, std::max(width, 1), (format & DT_EDITCONTROL) != 0);
            } else {
                lines << para;
            }
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        // A path keeps its start and its file name, other texts their start.
        const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        for (QString& l : lines) l = fm.elidedText(l, mode, std::max(width, 0));
    }
    const int lineHeight = fm.height();
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    int maxWidth = 0;
    for (const QString& l : lines) maxWidth = std::max(maxWidth, fm.horizontalAdvance(l));

    if (format & DT_CALCRECT) {
        // The rectangle grows or shrinks to the text; nothing is drawn.
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || maxWidth > width) {
            lprc->right = lprc->left + maxWidth;
        } else {
            lprc->right = lprc->left + maxWidth;
        }
        lprc->bottom = lprc->top + textHeight;
        return textHeight;
    }
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return 0;
    int y = lprc->top;
    if (format & DT_SINGLELINE) {
        const int h = lprc->bottom - lprc->top;
        if (format & DT_VCENTER) y = lprc->top + (h - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = lprc->bottom - lineHeight;
    }
    if (!(format & DT_NOCLIP)) {
        p->setClipRect(QRect(lprc->left, lprc->top, width, lprc->bottom - lprc->top), Qt::IntersectClip);
    }
    const int firstTop = y;
    for (const QString& l : lines) {
        const int lw = fm.horizontalAdvance(l);
        int x = lprc->left;
        if (format & DT_CENTER) x = lprc->left + (width - lw) / 2;
        else if (format & DT_RIGHT) x = lprc->right - lw;
        DrawTextLine(dc, p, font, x, y, l);
        y += lineHeight;
    }
    if (format & (DT_VCENTER | DT_BOTTOM)) {
        return firstTop - lprc->top + textHeight;
    }
    return textHeight;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl)
{
    if (psizl == nullptr) return FALSE;
    Dc* dc = LookupDc(hdc);
    QFontMetrics fm(FontOfDc(dc));
    const QString text = TextOf(lpString, c);
    psizl->cx = fm.horizontalAdvance(text);
    psizl->cy = fm.height();
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* lptm)
{
    if (lptm == nullptr) return FALSE;
    Dc* dc = LookupDc(hdc);
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    lptm->tmHeight = fm.height();
    lptm->tmAscent = fm.ascent();
    lptm->tmDescent = fm.descent();
    lptm->tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
    lptm->tmExternalLeading = fm.leading();
    lptm->tmAveCharWidth = fm.averageCharWidth();
    lptm->tmMaxCharWidth = fm.maxWidth();
    lptm->tmWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    return TRUE;
}

// ---- blits ----
namespace {

// The source pixels of a blit in device coordinates of the source DC.
QImage SourceImage(Dc* src)
{
    if (src == nullptr) return QImage();
    if (src->painter && src->painter->isActive() && src->kind != Dc::Kind::Paint) {
        src->painter->end(); // flush pending drawing into the image
    }
    // A window's DC as a source gives what the window shows (window capture).
    if (src->widget && src->kind != Dc::Kind::Memory) {
        return src->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    if (QImage* img = TargetImage(src)) return *img;
    return QImage();
}

bool Blit(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop)
{
    Dc* dst = LookupDc(hdcDest);
    QPainter* p = PreparePainter(dst);
    if (p == nullptr) return false;
    const QRect target(x, y, std::abs(w), std::abs(h));
    switch (rop) {
    case BLACKNESS: p->fillRect(target, Qt::black); return true;
    case WHITENESS: p->fillRect(target, Qt::white); return true;
    case PATCOPY:
        if (BrushVisible(dst->brush)) p->fillRect(target, ToQColor(dst->brush->color));
        return true;
    case DSTINVERT:
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(target, Qt::white);
        return true;
    default: break;
    }
    Dc* src = LookupDc(hdcSrc);
    if (src == nullptr) return false;
    QImage srcImage = SourceImage(src);
    if (srcImage.isNull()) return false;
    // Re-prepare: ending the source painter may have been the destination's (same DC).
    p = PreparePainter(dst);
    if (p == nullptr) return false;
    const QPoint srcOrigin = src->viewportOrg - src->windowOrg;
    QRect source(xs + srcOrigin.x(), ys + srcOrigin.y(), std::abs(ws), std::abs(hs));
    QImage piece = srcImage.copy(source);
    if ((w < 0) != (ws < 0) || (h < 0) != (hs < 0)) {
        piece = piece.mirrored((w < 0) != (ws < 0), (h < 0) != (hs < 0));
    }
    switch (rop) {
    case SRCCOPY: p->setCompositionMode(QPainter::CompositionMode_Source); break;
    case SRCAND: p->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: p->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case SRCINVERT: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case NOTSRCCOPY: p->setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: p->setCompositionMode(QPainter::CompositionMode_Source); break;
    }
    const bool smooth = dst->stretchMode == HALFTONE && (target.size() != piece.size());
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (target.size() == piece.size()) {
        p->drawImage(target.topLeft(), piece);
    } else if (smooth) {
        p->drawImage(target.topLeft(), piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        p->drawImage(target.topLeft(), piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

} // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop) ? TRUE : FALSE;
}

BOOL GradientFill(HDC hdc, TRIVERTEX* pVertex, ULONG nVertex, void* pMesh, ULONG nMesh, ULONG ulMode)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr || pVertex == nullptr || pMesh == nullptr) return FALSE;
    if (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(pMesh);
    for (ULONG m = 0; m < nMesh; ++m) {
        if (rects[m].UpperLeft >= nVertex || rects[m].LowerRight >= nVertex) return FALSE;
        const TRIVERTEX& a = pVertex[rects[m].UpperLeft];
        const TRIVERTEX& b = pVertex[rects[m].LowerRight];
        const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
        const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
        // The first vertex's colour sits on its edge, the second's at the far (excluded) edge.
        const TRIVERTEX& first = (ulMode == GRADIENT_FILL_RECT_V ? a.y <= b.y : a.x <= b.x) ? a : b;
        const TRIVERTEX& last = &first == &a ? b : a;
        const int span = ulMode == GRADIENT_FILL_RECT_V ? bottom - top : right - left;
        for (int i = 0; i < span; ++i) {
            auto mix = [&](COLOR16 c0, COLOR16 c1) {
                const int v0 = c0 >> 8, v1 = c1 >> 8;
                return v0 + (v1 - v0) * i / span;
            };
            const QColor c(mix(first.Red, last.Red), mix(first.Green, last.Green), mix(first.Blue, last.Blue));
            if (ulMode == GRADIENT_FILL_RECT_V) {
                p->fillRect(QRect(left, top + i, right - left, 1), c);
            } else {
                p->fillRect(QRect(left + i, top, 1, bottom - top), c);
            }
        }
    }
    return TRUE;
}

int GetClipBox(HDC hdc, LPRECT lprect)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr || lprect == nullptr) return RGN_ERROR;
    QRect box;
    if (dc->kind == Dc::Kind::Paint) {
        box = dc->paintRect;
    } else {
        box = QRect(QPoint(0, 0), DeviceSize(dc));
    }
    if (dc->clip) box = box.intersected(dc->clip->boundingRect());
    box.translate(dc->windowOrg - dc->viewportOrg);
    *lprect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return box.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return RGN_ERROR;
    QRect r(left, top, right - left, bottom - top);
    r.translate(dc->viewportOrg - dc->windowOrg);
    QRegion base = dc->clip ? *dc->clip : QRegion(dc->kind == Dc::Kind::Paint ? dc->paintRect : QRect(QPoint(0, 0), DeviceSize(dc)));
    dc->clip = base.intersected(r);
    return RegionKind(*dc->clip);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return RGN_ERROR;
    GdiObj* rgn = LookupGdi(hrgn, GdiKind::Region);
    if (rgn == nullptr) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    dc->clip = rgn->region; // region coordinates are device coordinates
    return RegionKind(*dc->clip);
}

int GetDeviceCaps(HDC hdc, int index)
{
    if (Dc* dc = LookupDc(hdc); dc != nullptr && dc->deviceCaps) {
        return dc->deviceCaps(index);
    }
    QScreen* s = QGuiApplication::primaryScreen();
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return s != nullptr ? s->geometry().width() : 1024;
    case VERTRES: return s != nullptr ? s->geometry().height() : 768;
    case HORZSIZE: return s != nullptr ? static_cast<int>(s->physicalSize().width()) : 270;
    case VERTSIZE: return s != nullptr ? static_cast<int>(s->physicalSize().height()) : 203;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    default: return 0;
    }
}

int SaveDC(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return 0;
    dc->saved.push_back(DcSaved{ToHandle(dc->pen), ToHandle(dc->brush), ToHandle(dc->font), dc->text, dc->bk,
                                dc->bkMode, dc->textAlign, dc->windowOrg, dc->viewportOrg, dc->clip});
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr || dc->saved.empty()) return FALSE;
    size_t index = nSavedDC < 0 ? dc->saved.size() + static_cast<size_t>(nSavedDC) : static_cast<size_t>(nSavedDC - 1);
    if (index >= dc->saved.size()) return FALSE;
    DcSaved s = dc->saved[index];
    dc->saved.resize(index);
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

// ---- system colours and metrics ----
COLORREF GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_WINDOWTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    default: return 0;
    }
}

HBRUSH GetSysColorBrush(int nIndex)
{
    static std::mutex mutex;
    static HBRUSH brushes[32] = {};
    if (nIndex < 0 || nIndex >= 32) return nullptr;
    std::lock_guard lock(mutex);
    if (brushes[nIndex] == nullptr) {
        brushes[nIndex] = CreateSolidBrush(GetSysColor(nIndex));
        LookupGdi(brushes[nIndex])->stock = true; // shared: DeleteObject leaves it alone
    }
    return brushes[nIndex];
}

int GetSystemMetrics(int nIndex)
{
    QScreen* s = QGuiApplication::primaryScreen();
    const QRect screen = s != nullptr ? s->geometry() : QRect(0, 0, 1024, 768);
    const QRect avail = s != nullptr ? s->availableGeometry() : screen;
    const QRect virt = s != nullptr ? s->virtualGeometry() : screen;
    switch (nIndex) {
    case SM_CXSCREEN: return screen.width();
    case SM_CYSCREEN: return screen.height();
    case SM_CXFULLSCREEN: return avail.width();
    case SM_CYFULLSCREEN: return avail.height() - 23;
    case SM_CXMAXIMIZED: return avail.width() + 16;
    case SM_CYMAXIMIZED: return avail.height() + 16;
    case SM_CXVIRTUALSCREEN: return virt.width();
    case SM_CYVIRTUALSCREEN: return virt.height();
    case SM_CMONITORS: return QGuiApplication::instance() != nullptr ? static_cast<int>(QGuiApplication::screens().size()) : 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    default: return 0;
    }
}

BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT)
{
    if (pvParam == nullptr) return FALSE;
    switch (uiAction) {
    case SPI_GETICONTITLELOGFONT: {
        if (uiParam != 0 && uiParam < sizeof(LOGFONT)) return FALSE;
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        SystemFaceName().left(LF_FACESIZE - 1).toWCharArray(lf.lfFaceName);
        *static_cast<LOGFONT*>(pvParam) = lf;
        return TRUE;
    }
    case SPI_GETWORKAREA: {
        QScreen* s = QGuiApplication::primaryScreen();
        QRect a = s != nullptr ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        *static_cast<RECT*>(pvParam) = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
        return TRUE;
    }
    default: return FALSE;
    }
}

// ======================================================================================================
// Class library objects
// ======================================================================================================

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (hObject == nullptr) return FALSE;
    m_hObject = hObject;
    // FromHandle gives back this object for the handle, as long as it holds it.
    if (GdiObj* o = LookupGdi(hObject); o != nullptr && !o->stock) {
        o->owner = this;
    }
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    if (GdiObj* o = LookupGdi(m_hObject); o != nullptr && o->owner == this) {
        o->owner = nullptr;
    }
    return std::exchange(m_hObject, nullptr);
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr) return FALSE;
    GdiObj* o = LookupGdi(m_hObject);
    // A wrapper made by FromHandle does not own its handle.
    if (o != nullptr && o->wrapper.get() == this) {
        m_hObject = nullptr;
        return FALSE;
    }
    if (o != nullptr && o->owner == this) {
        o->owner = nullptr;
    }
    BOOL r = ::DeleteObject(std::exchange(m_hObject, nullptr));
    return r;
}

BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(GetStockObject(nIndex)); }

template <typename T>
static T* WrapperOf(HGDIOBJ h)
{
    GdiObj* o = LookupGdi(h);
    if (o == nullptr) return nullptr;
    if (!o->wrapper) {
        o->wrapper = std::make_unique<T>();
        o->wrapper->m_hObject = h;
    }
    return static_cast<T*>(o->wrapper.get());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h)
{
    GdiObj* o = LookupGdi(h);
    if (o == nullptr) return nullptr;
    if (o->owner != nullptr) return o->owner;
    switch (o->kind) {
    case GdiKind::Pen: return WrapperOf<CPen>(h);
    case GdiKind::Brush: return WrapperOf<CBrush>(h);
    case GdiKind::Font: return WrapperOf<CFont>(h);
    case GdiKind::Bitmap: return WrapperOf<CBitmap>(h);
    case GdiKind::Region: return WrapperOf<CRgn>(h);
    }
    return nullptr;
}

CPen* CPen::FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
CBrush* CBrush::FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
CFont* CFont::FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
CRgn* CRgn::FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirect(lpLogFont)); }
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                               nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC*)
{
    LOGFONT lf{};
    // Tenths of a point at 96 dpi.
    lf.lfHeight = -static_cast<LONG>(std::lround(nPointSize * 96.0 / 720.0));
    lf.lfWeight = FW_NORMAL;
    if (lpszFaceName != nullptr) wcsncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC != nullptr ? pDC->m_hDC : nullptr, nWidth, nHeight));
}
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}
CSize CBitmap::GetBitmapDimension() const
{
    BITMAP bm{};
    if (GetBitmap(&bm) == 0) return CSize();
    return CSize(bm.bmWidth, bm.bmHeight);
}
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}
BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), pRgn1 != nullptr ? static_cast<HRGN>(pRgn1->m_hObject) : nullptr,
                        pRgn2 != nullptr ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}

// ---- CDC ----
CDC::~CDC()
{
    if (m_bOwnsDC && m_hDC != nullptr) {
        ::DeleteDC(m_hDC);
    }
}

HDC CDC::GetSafeHdc() const
{
    const CDC* self = this;
    asm volatile("" : "+r"(self)); // see CWnd::GetSafeHwnd: callable on a null pointer
    return self != nullptr ? self->m_hDC : nullptr;
}

CDC* CDC::FromHandle(HDC hDC)
{
    Dc* dc = LookupDc(hDC);
    if (dc == nullptr) return nullptr;
    if (!dc->wrapper) {
        dc->wrapper = std::make_unique<CDC>();
        dc->wrapper->m_hDC = hDC;
        dc->wrapper->m_hAttribDC = hDC;
    }
    return dc->wrapper.get();
}

BOOL CDC::Attach(HDC hDC)
{
    if (hDC == nullptr) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    m_bOwnsDC = false;
    return TRUE;
}

HDC CDC::Detach()
{
    m_hAttribDC = nullptr;
    m_bOwnsDC = false;
    return std::exchange(m_hDC, nullptr);
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    if (m_hDC != nullptr) return FALSE;
    m_hDC = m_hAttribDC = ::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr);
    m_bOwnsDC = true;
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr) return FALSE;
    BOOL r = ::DeleteDC(m_hDC);
    m_hDC = m_hAttribDC = nullptr;
    m_bOwnsDC = false;
    return r;
}

CGdiObject* CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(nIndex))); }
CPen* CDC::SelectObject(CPen* pPen) { return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen != nullptr ? pPen->m_hObject : nullptr))); }
CBrush* CDC::SelectObject(CBrush* pBrush) { return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush != nullptr ? pBrush->m_hObject : nullptr))); }
CFont* CDC::SelectObject(CFont* pFont) { return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont != nullptr ? pFont->m_hObject : nullptr))); }
CBitmap* CDC::SelectObject(CBitmap* pBitmap) { return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap != nullptr ? pBitmap->m_hObject : nullptr))); }

CFont* CDC::GetCurrentFont() const
{
    Dc* dc = LookupDc(m_hDC);
    return dc != nullptr && dc->font != nullptr ? CFont::FromHandle(static_cast<HFONT>(ToHandle(dc->font))) : nullptr;
}
CBitmap* CDC::GetCurrentBitmap() const
{
    Dc* dc = LookupDc(m_hDC);
    return dc != nullptr && dc->bitmap != nullptr ? CBitmap::FromHandle(static_cast<HBITMAP>(ToHandle(dc->bitmap))) : nullptr;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT old{};
    SetWindowOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}
CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT old{};
    SetViewportOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    Dc* dc = LookupDc(m_hDC);
    if (dc == nullptr) return CPoint();
    CPoint old(dc->viewportOrg.x(), dc->viewportOrg.y());
    dc->viewportOrg += QPoint(nWidth, nHeight);
    return old;
}
CPoint CDC::MoveTo(int x, int y)
{
    POINT old{};
    MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, pBrush != nullptr ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, pBrush != nullptr ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, pRgn != nullptr ? static_cast<HRGN>(pRgn->m_hObject) : nullptr,
                     pBrush != nullptr ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, clr);
}
void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
               clrBottomRight);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}
CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    SIZE s{};
    GetTextExtentPoint32(m_hDC, lpszString, nCount, &s);
    return CSize(s);
}

// ---- window DCs ----
CPaintDC::CPaintDC(CWnd* pWnd)
{
    m_hWnd = pWnd != nullptr ? pWnd->m_hWnd : nullptr;
    QWidget* w = WidgetFromHwnd(m_hWnd);
    WindowCore* core = WindowCore::FromWidget(w);
    QPaintEvent* pe = nullptr;
    if (core != nullptr && core->m_pCurrentEvent != nullptr && core->m_pCurrentEvent->type() == QEvent::Paint) {
        pe = static_cast<QPaintEvent*>(core->m_pCurrentEvent);
    }
    if (pe != nullptr && !w->paintingActive()) {
        m_hDC = BeginPaintDc(w, pe->rect());
        m_ps.rcPaint = RECT{pe->rect().left(), pe->rect().top(), pe->rect().left() + pe->rect().width(),
                            pe->rect().top() + pe->rect().height()};
    } else {
        // Outside a paint event nothing reaches the screen; draw into a scratch image.
        m_hDC = NewScratchDc(w);
        m_ps.rcPaint = RECT{0, 0, w != nullptr ? w->width() : 0, w != nullptr ? w->height() : 0};
    }
    m_hAttribDC = m_hDC;
    m_bOwnsDC = true;
    m_ps.hdc = m_hDC;
    m_ps.fErase = TRUE;
    if (pWnd != nullptr && m_hWnd != nullptr) {
        m_ps.fErase = pWnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0) == 0 ? TRUE : FALSE;
    }
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* pWnd)
{
    m_hWnd = pWnd != nullptr ? pWnd->m_hWnd : nullptr;
    m_hDC = m_hAttribDC = NewScratchDc(WidgetFromHwnd(m_hWnd));
    m_bOwnsDC = true;
}

CClientDC::~CClientDC() = default;

// ---- window-related GDI on CWnd ----
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    WindowCore* core = WindowCore::FromWidget(w);
    if (w == nullptr) return 0;
    GdiObj* rgn = LookupGdi(hRgn, GdiKind::Region);
    // The window owns the region from now on; the previous one is released.
    if (core != nullptr) {
        if (GdiObj* old = LookupGdi(core->m_hRgn, GdiKind::Region); old != nullptr && old != rgn) {
            old->systemOwned = false;
            ::DeleteObject(ToHandle(old));
        }
        core->m_hRgn = rgn != nullptr ? static_cast<HRGN>(ToHandle(rgn)) : nullptr;
    }
    if (rgn != nullptr) rgn->systemOwned = true;
    SetWindowRegion(w, rgn);
    return 1;
}

int CWnd::SetWindowRgn(HRGN hRgn, BOOL bRedraw) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    return core != nullptr && core->m_hFont != nullptr ? CFont::FromHandle(core->m_hFont) : nullptr;
}

CDC* CWnd::GetDC()
{
    auto* dc = new CDC();
    dc->Attach(::GetDC(m_hWnd));
    return dc;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (pDC == nullptr) return 0;
    HDC h = pDC->Detach();
    delete pDC;
    return ::ReleaseDC(m_hWnd, h);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    QWidget* w = GetWidget();
    if (w == nullptr) return FALSE;
    if (flags & (RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_INTERNALPAINT)) {
        if (prgnUpdate != nullptr) {
            if (GdiObj* r = LookupGdi(prgnUpdate->m_hObject, GdiKind::Region)) w->update(r->region);
        } else if (lpRectUpdate != nullptr) {
            w->update(QRect(lpRectUpdate->left, lpRectUpdate->top, lpRectUpdate->right - lpRectUpdate->left,
                            lpRectUpdate->bottom - lpRectUpdate->top));
        } else {
            w->update();
        }
    }
    if ((flags & RDW_UPDATENOW) && w->isVisible()) {
        w->repaint();
    }
    return TRUE;
}
