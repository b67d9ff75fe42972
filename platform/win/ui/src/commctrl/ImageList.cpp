// Image lists: equal-sized images cut from a bitmap strip, with a mask colour made transparent.

#include <QImage>
#include <QPainter>

#include <vector>

#include "gdi/GdiInternal.h"
#include <win/ui/CommCtrl.h>

namespace win::ui {

struct ImageListData {
    int cx = 0;
    int cy = 0;
    std::vector<QImage> images;
};

namespace {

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

int AddStrip(ImageListData* d, const QImage& strip, COLORREF crMask)
{
    if (d == nullptr || strip.isNull() || d->cx <= 0) {
        return -1;
    }
    const QImage masked = MaskedCopy(strip, crMask);
    const int first = static_cast<int>(d->images.size());
    const int n = std::max(1, masked.width() / d->cx);
    for (int i = 0; i < n; ++i) {
        QImage piece(d->cx, d->cy, QImage::Format_ARGB32);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        p.drawImage(QPoint(0, 0), masked, QRect(i * d->cx, 0, d->cx, d->cy));
        p.end();
        d->images.push_back(piece);
    }
    return first;
}

} // namespace

void DrawImageListImage(HIMAGELIST hList, int i, HDC hdc, int x, int y)
{
    if (hList == nullptr || i < 0 || i >= static_cast<int>(hList->images.size())) {
        return;
    }
    if (QPainter* p = PreparePainter(LookupDc(hdc))) {
        p->drawImage(QPoint(x, y), hList->images[static_cast<size_t>(i)]);
    }
}

int ImageListCount(HIMAGELIST hList) { return hList != nullptr ? static_cast<int>(hList->images.size()) : 0; }

SIZE ImageListSize(HIMAGELIST hList)
{
    SIZE s{0, 0};
    if (hList != nullptr) {
        s.cx = hList->cx;
        s.cy = hList->cy;
    }
    return s;
}

} // namespace win::ui

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    if (m_hImageList != nullptr || cx <= 0 || cy <= 0) {
        return FALSE;
    }
    m_hImageList = new win::ui::ImageListData{cx, cy, {}};
    return TRUE;
}

BOOL CImageList::Create(LPCTSTR lpszBmpFile, int cx, int, COLORREF crMask)
{
    if (m_hImageList != nullptr || lpszBmpFile == nullptr || cx <= 0) {
        return FALSE;
    }
    QImage strip(QString::fromWCharArray(lpszBmpFile));
    if (strip.isNull()) {
        return FALSE;
    }
    m_hImageList = new win::ui::ImageListData{cx, strip.height(), {}};
    if (win::ui::AddStrip(m_hImageList, strip, crMask) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

int CImageList::Add(HBITMAP hbmImage, COLORREF crMask)
{
    win::ui::GdiObj* bmp = win::ui::LookupGdi(hbmImage, win::ui::GdiKind::Bitmap);
    return bmp != nullptr ? win::ui::AddStrip(m_hImageList, bmp->image, crMask) : -1;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return pbmImage != nullptr ? Add(static_cast<HBITMAP>(pbmImage->GetSafeHandle()), crMask) : -1;
}

int CImageList::GetImageCount() const { return win::ui::ImageListCount(m_hImageList); }

BOOL CImageList::GetImageSize(SIZE* pSize) const
{
    if (m_hImageList == nullptr || pSize == nullptr) {
        return FALSE;
    }
    *pSize = win::ui::ImageListSize(m_hImageList);
    return TRUE;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT)
{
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
    delete m_hImageList;
    m_hImageList = nullptr;
    return TRUE;
}
