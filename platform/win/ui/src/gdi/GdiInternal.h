#pragma once
// Private: the objects behind GDI handles.

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <win/ui/Gdi.h>

namespace win::ui {

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObj {
    GdiKind kind;
    bool stock = false;
    bool systemOwned = false;    // a window region now owned by its window
    bool pendingDelete = false;  // deleted while selected: freed when deselected
    int selectCount = 0;

    int penStyle = PS_SOLID;
    int penWidth = 1;
    COLORREF color = 0;
    UINT brushStyle = BS_SOLID;
    LOGFONT lf{};
    QFont font;  // resolved from lf on first use (see QFontOf)
    bool fontResolved = false;
    QImage image;
    int bitsPixel = 32;
    HDC selectedIn = nullptr;
    QRegion region;
    std::unique_ptr<CGdiObject> wrapper;
    CGdiObject* owner = nullptr;  // the class-library object attached to the handle
};

GdiObj* NewGdi(GdiKind kind);
GdiObj* LookupGdi(HGDIOBJ h, std::optional<GdiKind> kind = std::nullopt);
void FreeGdi(GdiObj* obj);
inline HGDIOBJ ToHandle(GdiObj* o) { return static_cast<HGDIOBJ>(o); }

struct DcSaved {
    HGDIOBJ pen, brush, font;
    COLORREF text, bk;
    int bkMode;
    UINT textAlign;
    QPoint windowOrg, viewportOrg;
    std::optional<QRegion> clip;
};

struct Dc {
    enum class Kind { Memory, Paint, Scratch } kind = Kind::Memory;
    QPointer<QWidget> widget;
    QImage scratch;  // Scratch DCs draw here
    std::unique_ptr<QPainter> painter;
    GdiObj* pen = nullptr;
    GdiObj* brush = nullptr;
    GdiObj* font = nullptr;
    GdiObj* bitmap = nullptr;
    GdiObj* defaultBitmap = nullptr;  // the 1 x 1 bitmap of a new memory DC
    COLORREF text = 0x000000;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    int stretchMode = BLACKONWHITE;
    QPoint cur;
    QPoint windowOrg;
    QPoint viewportOrg;
    QRect paintRect;              // update rectangle of a paint DC (device coordinates)
    std::optional<QRegion> clip;  // device coordinates
    std::vector<DcSaved> saved;
    std::unique_ptr<CDC> wrapper;
    // Devices other than the screen (printers): their own GetDeviceCaps answers, and the device
    // object the painter draws on, freed after the painter.
    std::function<int(int)> deviceCaps;
    std::shared_ptr<void> device;
};

Dc* LookupDc(HDC h);
// A new DC with the stock pen, brush and font selected.
Dc* NewDc();
void FreeDc(Dc* dc);
// The painter of a DC set up for one drawing call (origin and clip applied); nullptr if none.
QPainter* PreparePainter(Dc* dc);
// The image a DC draws into (memory: its bitmap; scratch: the scratch image); nullptr for paint DCs.
QImage* TargetImage(Dc* dc);
QSize DeviceSize(Dc* dc);
// Begin painting on a widget inside its paint event.
HDC BeginPaintDc(QWidget* widget, const QRect& rect);
HDC NewScratchDc(QWidget* widget);

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

QFont FontOfDc(Dc* dc);
// The Qt font of a font object. Fonts may be made before the Qt application exists (static objects
// of the program); they are resolved against the installed fonts when first used.
const QFont& QFontOf(GdiObj* fontObj);
// The face of the system's UI font; a fixed fallback while no Qt application exists.
QString SystemFaceName();
QFont DefaultGuiFont();
// Qt font for a LOGFONT; a face that is not installed falls back to the system's UI face.
QFont QFontFromLogFont(const LOGFONT& lf);
void SetWindowRegion(QWidget* widget, GdiObj* region);
// NULLREGION, SIMPLEREGION or COMPLEXREGION, as the region calls answer.
int RegionKind(const QRegion& r);

inline bool PenVisible(const GdiObj* pen) { return pen != nullptr && pen->penStyle != PS_NULL; }
inline bool BrushVisible(const GdiObj* brush) { return brush != nullptr && brush->brushStyle != BS_NULL; }

}  // namespace win::ui
