// Image lists: equal-sized images cut from a bitmap strip, with a mask colour made transparent.

#include <QImage>
#include <QPainter>

#include <utility>
#include <vector>

#include "gdi/GdiInternal.h"
#include <win/HandleTable.h>
#include <win/ui/CommCtrl.h>

namespace win::ui {

struct ImageListData {
    int cx = 0;
    int cy = 0;
    std::vector<QImage> images;
};

namespace {

// Never destroyed: lists of static objects are deleted after it would be.
// Handles are table numbers tagged 2, so a stale or foreign handle finds nothing.
winbase::HandleTable<HIMAGELIST, ImageListData>& ImageLists()
{
    static auto* lists = new winbase::HandleTable<HIMAGELIST, ImageListData>(2);
    return *lists;
}

// Lists are used and freed on the UI thread, so the table keeps the list alive here.
ImageListData* Find(HIMAGELIST h) { return ImageLists().Find(h).get(); }

// Returns an ARGB32 copy of src in which each pixel whose RGB equals the mask colour is set to 0,
// which is fully transparent. Only the low 24 bits are compared, so the source alpha does not
// matter. With CLR_NONE or CLR_DEFAULT nothing is masked.
QImage MaskedCopy(const QImage& src, COLORREF crMask)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    if (crMask == CLR_NONE || crMask == CLR_DEFAULT) {
        return img;
    }
    const QRgb key = qRgb(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) {
                line[x] = 0;
            }
        }
    }
    return img;
}

// Cuts the strip into cx-wide pieces, appends them, and returns the index of the first new image,
// or -1. Example: with cx 16, a 50-pixel strip gives 50/16 = 3 images and its last 2 columns are
// dropped. A strip narrower than cx still gives one image, padded with transparency.
int AddStrip(ImageListData* d, const QImage& strip, COLORREF crMask)
{
    if (d == nullptr || strip.isNull() || d->cx <= 0) {
        return -1;
    }
    const QImage masked = MaskedCopy(strip, crMask);
    const int first = static_cast<int>(d->images.size());
    const int n = std::max(1, masked.width() / d->cx);
    for (int i = 0; i < n; ++i) {
        // Each piece is cy tall whatever the strip's height. Rows or columns the strip does not
        // cover stay transparent from the fill.
        QImage piece(d->cx, d->cy, QImage::Format_ARGB32);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        p.drawImage(QPoint(0, 0), masked, QRect(i * d->cx, 0, d->cx, d->cy));
        p.end();
        d->images.push_back(piece);
    }
    return first;
}

}  // namespace

// An unknown handle or an index out of range draws nothing. The image is drawn at its stored size,
// unscaled.
void DrawImageListImage(HIMAGELIST hList, int i, HDC hdc, int x, int y)
{
    const ImageListData* d = Find(hList);
    if (d == nullptr || i < 0 || i >= static_cast<int>(d->images.size())) {
        return;
    }
    if (QPainter* p = PreparePainter(LookupDc(hdc))) {
        p->drawImage(QPoint(x, y), d->images[static_cast<size_t>(i)]);
    }
}

int ImageListCount(HIMAGELIST hList)
{
    const ImageListData* d = Find(hList);
    return d != nullptr ? static_cast<int>(d->images.size()) : 0;
}

SIZE ImageListSize(HIMAGELIST hList)
{
    SIZE s{0, 0};
    if (const ImageListData* d = Find(hList)) {
        s.cx = d->cx;
        s.cy = d->cy;
    }
    return s;
}

namespace {
HIMAGELIST NewImageList(int cx, int cy)
{
    return ImageLists().Add(std::make_unique<ImageListData>(ImageListData{cx, cy, {}}));
}
bool FreeImageList(HIMAGELIST hList) { return ImageLists().Remove(hList) != nullptr; }
int AddImageStrip(HIMAGELIST hList, const QImage& strip, COLORREF crMask)
{
    return AddStrip(Find(hList), strip, crMask);
}
}  // namespace

}  // namespace win::ui

CImageList::~CImageList() { DeleteImageList(); }

// Fails when the object already holds a list. The flags and growth arguments are ignored, and the
// new list starts empty.
BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    if (m_hImageList != nullptr || cx <= 0 || cy <= 0) {
        return FALSE;
    }
    m_hImageList = win::ui::NewImageList(cx, cy);
    return TRUE;
}

// The bitmap's height becomes the list's cy. If the strip cannot be added, the new list is freed,
// so a failed Create leaves the object without a list.
BOOL CImageList::Create(LPCTSTR lpszBmpFile, int cx, int, COLORREF crMask)
{
    if (m_hImageList != nullptr || lpszBmpFile == nullptr || cx <= 0) {
        return FALSE;
    }
    QImage strip(QString::fromWCharArray(lpszBmpFile));
    if (strip.isNull()) {
        return FALSE;
    }
    m_hImageList = win::ui::NewImageList(cx, strip.height());
    if (win::ui::AddImageStrip(m_hImageList, strip, crMask) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

// -1 when the handle does not resolve to a bitmap in the GDI table or the list rejects the strip.
int CImageList::Add(HBITMAP hbmImage, COLORREF crMask)
{
    win::ui::GdiObj* bmp = win::ui::LookupGdi(hbmImage, win::ui::GdiKind::Bitmap);
    return bmp != nullptr ? win::ui::AddImageStrip(m_hImageList, bmp->image, crMask) : -1;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return pbmImage != nullptr ? Add(static_cast<HBITMAP>(pbmImage->GetSafeHandle()), crMask) : -1;
}

int CImageList::GetImageCount() const { return win::ui::ImageListCount(m_hImageList); }

BOOL CImageList::GetImageSize(SIZE* pSize) const
{
    // Lists are at least one pixel wide: 0 x 0 is a deleted list.
    const SIZE size = win::ui::ImageListSize(m_hImageList);
    if (size.cx <= 0 || pSize == nullptr) {
        return FALSE;
    }
    *pSize = size;
    return TRUE;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT)
{
    // Bounds are checked here so the caller gets FALSE. DrawImageListImage would skip a bad index
    // silently.
    if (pDC == nullptr || nImage < 0 || nImage >= GetImageCount()) {
        return FALSE;
    }
    win::ui::DrawImageListImage(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y);
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    if (m_hImageList == nullptr) {
        return FALSE;
    }
    // The member is cleared before the free, so the object holds no handle even when the table no
    // longer knew it. In that case the result is FALSE.
    return win::ui::FreeImageList(std::exchange(m_hImageList, nullptr)) ? TRUE : FALSE;
}
