// Blits, gradients and clipping.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <algorithm>
#include <cmath>

using namespace win::ui;

// ---- blits ----
namespace {

// The source pixels of a blit in device coordinates of the source DC.
QImage SourceImage(Dc* src)
{
    if (src == nullptr) return QImage();
    if (src->painter && src->painter->isActive() && src->kind != Dc::Kind::Paint) {
        src->painter->end();  // flush pending drawing into the image
    }
    // A window's DC as a source gives what the window shows (window capture).
    if (src->widget && src->kind != Dc::Kind::Memory) {
        return src->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    if (QImage* img = TargetImage(src)) return *img;
    return QImage();
}

// Copies a source rectangle onto a destination rectangle with one of the listed raster operations
// and stretches it when the sizes differ. Negative widths or heights mirror the result, and only
// their signs are compared. For example, w = -10 with ws = 10 gives a horizontal mirror, while w =
// -10 with ws = -10 gives none. Unknown rop codes behave as SRCCOPY.
bool Blit(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop)
{
    Dc* dst = LookupDc(hdcDest);
    QPainter* p = PreparePainter(dst);
    if (p == nullptr) return false;
    // The destination rectangle always uses absolute extents; direction is carried only by the
    // mirroring below.
    const QRect target(x, y, std::abs(w), std::abs(h));
    switch (rop) {
    // These four operations ignore the source, so they return before hdcSrc is looked up. An
    // invalid source DC does not make them fail.
    case BLACKNESS:
        p->fillRect(target, Qt::black);
        return true;
    case WHITENESS:
        p->fillRect(target, Qt::white);
        return true;
    case PATCOPY:
        // A brush that BrushVisible rejects makes PATCOPY a no-op that still reports success.
        if (BrushVisible(dst->brush)) p->fillRect(target, ToQColor(dst->brush->color));
        return true;
    case DSTINVERT:
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(target, Qt::white);
        return true;
    default:
        break;
    }
    Dc* src = LookupDc(hdcSrc);
    if (src == nullptr) return false;
    QImage srcImage = SourceImage(src);
    if (srcImage.isNull()) return false;
    // Re-prepare: ending the source painter may have been the destination's (same DC).
    p = PreparePainter(dst);
    if (p == nullptr) return false;
    // Converts the logical source position to device pixels of the source image. For example,
    // windowOrg (5,0), viewportOrg (0,0) and xs = 10 read device column 5.
    const QPoint srcOrigin = src->viewportOrg - src->windowOrg;
    QRect source(xs + srcOrigin.x(), ys + srcOrigin.y(), std::abs(ws), std::abs(hs));
    QImage piece = srcImage.copy(source);
    if ((w < 0) != (ws < 0) || (h < 0) != (hs < 0)) {
        piece = piece.mirrored((w < 0) != (ws < 0), (h < 0) != (hs < 0));
    }
    switch (rop) {
    case SRCCOPY:
        p->setCompositionMode(QPainter::CompositionMode_Source);
        break;
    case SRCAND:
        p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case SRCPAINT:
        p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case SRCINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case NOTSRCCOPY:
        p->setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    default:
        p->setCompositionMode(QPainter::CompositionMode_Source);
        break;
    }
    // Smooth scaling applies only under HALFTONE and only when the size actually changes;
    // otherwise scaling is nearest-pixel.
    const bool smooth = dst->stretchMode == HALFTONE && (target.size() != piece.size());
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (target.size() == piece.size()) {
        p->drawImage(target.topLeft(), piece);
    } else if (smooth) {
        p->drawImage(target.topLeft(), piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        p->drawImage(target.topLeft(), piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    // Restores normal blending so that later drawing on this painter is not affected by the raster
    // op chosen above.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop) ? TRUE : FALSE;
}

// Only the two rectangle modes are handled; triangle mode returns FALSE. Each rectangle is painted
// as one-pixel lines, perpendicular to the gradient direction. A vertex index out of range stops
// processing at that mesh entry, after earlier rectangles are already drawn.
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

// Returns the paint rectangle, or the whole device, cut to the bounding box of any clip region.
// The result is in logical coordinates, with right and bottom exclusive. The result code is only
// NULLREGION or SIMPLEREGION.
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
    // Converts device to logical coordinates, the inverse of the shift used in IntersectClipRect.
    box.translate(dc->windowOrg - dc->viewportOrg);
    *lprect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return box.isEmpty() ? NULLREGION : SIMPLEREGION;
}

// Logical coordinates are moved into device space, where the clip is stored. With no clip yet, the
// intersection starts from the paint rectangle or the full device area. For example, viewportOrg
// (10,10), windowOrg (0,0) and the rectangle (0,0)-(5,5) clip to device (10,10)-(15,15).
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return RGN_ERROR;
    QRect r(left, top, right - left, bottom - top);
    r.translate(dc->viewportOrg - dc->windowOrg);
    QRegion base = dc->clip
                       ? *dc->clip
                       : QRegion(dc->kind == Dc::Kind::Paint ? dc->paintRect : QRect(QPoint(0, 0), DeviceSize(dc)));
    dc->clip = base.intersected(r);
    return RegionKind(*dc->clip);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr) return RGN_ERROR;
    GdiObj* rgn = LookupGdi(hrgn, GdiKind::Region);
    // A null or non-region handle removes clipping entirely and still reports SIMPLEREGION.
    if (rgn == nullptr) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    dc->clip = rgn->region;  // region coordinates are device coordinates
    return RegionKind(*dc->clip);
}
