#include "Compositor.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace vexor {

PictureConverter::~PictureConverter()
{
    sws_freeContext(m_sws);
    sws_freeContext(m_swsScaled);
}

namespace {
bool UsableSize(const AVFrame* frame)
{
    return frame && frame->width > 0 && frame->height > 0 && frame->width <= 8192 && frame->height <= 8192;
}

// An RGB32 image of `size` whose rows are `stride` bytes apart, wider than its pixels need.
QImage PaddedImage(QSize size, qsizetype stride)
{
    auto* pixels = static_cast<uchar*>(av_malloc(static_cast<size_t>(stride) * static_cast<size_t>(size.height())));
    if (!pixels) return QImage();
    QImage image(pixels, size.width(), size.height(), stride, QImage::Format_RGB32, av_free, pixels);
    if (image.isNull()) av_free(pixels);
    return image;
}
}  // namespace

QImage PictureConverter::ToImage(const AVFrame* frame, QSize size)
{
    if (!UsableSize(frame)) return QImage();
    const bool scaled = !size.isEmpty() && size != QSize(frame->width, frame->height);
    if (!scaled) size = QSize(frame->width, frame->height);
    if (size.width() > 8192 || size.height() > 8192) return QImage();
    // swscale scales to an odd width about five times slower than to an even one (it then
    // interpolates chroma for every pixel): such a picture is scaled one pixel wider into rows
    // that have room for it, and the image shows all but that last column.
    const int made = scaled ? (size.width() + 1) & ~1 : size.width();
    const qsizetype stride = static_cast<qsizetype>(made) * 4;
    std::lock_guard<std::mutex> guard(m_lock);
    SwsContext*& sws = scaled ? m_swsScaled : m_sws;
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), made,
                               size.height(), AV_PIX_FMT_BGRA, scaled ? SWS_BILINEAR : SWS_POINT, nullptr, nullptr,
                               nullptr);
    if (!sws) return QImage();
    // Reuse a picture buffer nobody holds any more: fresh large buffers cost a page fault per 4 KB.
    ++m_nConversions;
    Pooled* slot = nullptr;
    for (Pooled& candidate : m_pool) {
        if (candidate.image.size() == size && candidate.image.bytesPerLine() >= stride &&
            candidate.image.isDetached()) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        // A new picture goes into an empty place, else one whose picture nobody holds, else the one
        // handed out longest ago (its holder keeps that picture; the pool only lets go of it).
        auto rank = [](const Pooled& p) { return p.image.isNull() ? 0 : p.image.isDetached() ? 1 : 2; };
        slot = &*std::min_element(m_pool.begin(), m_pool.end(), [&](const Pooled& a, const Pooled& b) {
            return rank(a) != rank(b) ? rank(a) < rank(b) : a.used < b.used;
        });
        slot->image = made == size.width() ? QImage(size, QImage::Format_RGB32) : PaddedImage(size, stride);
    }
    slot->used = m_nConversions;
    DropIdleOfOtherSizes(size);
    // Taken out of the pool while written, so that writing does not make a copy.
    QImage image = std::move(slot->image);
    slot->image = QImage();
    if (image.isNull()) return QImage();
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    slot->image = image;
    return image;
}

// After a resize or a new layout the pictures of the old size would stay in the pool for good.
// Those nobody holds are given back, all but the one handed out last: when two sizes take turns
// (a pane and a capture), each still finds its picture. A held one stays until its holder lets go.
void PictureConverter::DropIdleOfOtherSizes(QSize size)
{
    Pooled* kept = nullptr;
    for (Pooled& p : m_pool) {
        if (p.image.isNull() || p.image.size() == size || !p.image.isDetached()) continue;
        if (!kept) {
            kept = &p;
        } else if (p.used > kept->used) {
            kept->image = QImage();
            kept = &p;
        } else {
            p.image = QImage();
        }
    }
}

std::vector<QSize> PictureConverter::PooledSizes()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<QSize> sizes;
    for (const Pooled& p : m_pool)
        if (!p.image.isNull()) sizes.push_back(p.image.size());
    return sizes;
}

std::shared_ptr<DecodedPicture> DecodedPicture::Make(const AVFrame* frame, std::shared_ptr<PictureConverter> converter)
{
    if (!UsableSize(frame) || !converter) return nullptr;
    std::shared_ptr<DecodedPicture> picture(new DecodedPicture());
    picture->m_frame.reset(av_frame_clone(frame));  // a reference: no pixels are copied
    if (!picture->m_frame) return nullptr;
    picture->m_converter = std::move(converter);
    picture->m_nWidth = frame->width;
    picture->m_nHeight = frame->height;
    return picture;
}

QImage DecodedPicture::Image()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_frame) {
        m_image = m_converter->ToImage(m_frame.get());
        m_frame.reset();  // the decoder may reuse the buffers
    }
    return m_image;
}

QImage DecodedPicture::ImageAt(QSize size)
{
    if (size.isEmpty() || size == QSize(m_nWidth, m_nHeight)) return Image();
    QImage full;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_frame) return m_converter->ToImage(m_frame.get(), size);
        full = m_image;
    }
    // Converted at full size already (a capture): scale that.
    return full.isNull() ? full : full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QColor ColourFromRef(unsigned int colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

void ViewState::SetOsd(int line, const OsdLine& osd)
{
    if (line < 0 || line > kLines) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines[static_cast<size_t>(line)] = osd;
}

void ViewState::SetMirror(bool mirror)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bMirror = mirror;
}

bool ViewState::Mirror() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bMirror;
}

void ViewState::SetZoom(int x, int y, int percent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nPercent = std::clamp(percent, 100, 1600);
    m_dCenterX = std::clamp(x, 0, 1000) / 1000.0;
    m_dCenterY = std::clamp(y, 0, 1000) / 1000.0;
    m_bPanning = false;
}

void ViewState::PanStart(bool on, int x, int y)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bPanning = on;
    m_nPanX = x;
    m_nPanY = y;
    m_dPanCenterX = m_dCenterX;
    m_dPanCenterY = m_dCenterY;
}

void ViewState::PanMove(int x, int y)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bPanning) return;
    // Dragging the picture right shows what lies to its left: the centre moves against the drag,
    // by the drag distance measured in the visible part of the picture.
    double visible = 100.0 / m_nPercent;
    m_dCenterX = std::clamp(m_dPanCenterX - (x - m_nPanX) / 1000.0 * visible, 0.0, 1.0);
    m_dCenterY = std::clamp(m_dPanCenterY - (y - m_nPanY) / 1000.0 * visible, 0.0, 1.0);
}

struct ViewState::Settings {
    std::array<OsdLine, kLines + 1> lines;
    bool mirror = false;
    int percent = 100;
    double cx = 0.5, cy = 0.5;
};

ViewState::Settings ViewState::Snapshot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    Settings settings;
    settings.lines = m_lines;
    settings.mirror = m_bMirror;
    settings.percent = m_nPercent;
    settings.cx = m_dCenterX;
    settings.cy = m_dCenterY;
    return settings;
}

QImage ViewState::Compose(const QImage& picture, QSize target) const
{
    return ComposeWith(picture, target, Snapshot());
}

QImage ViewState::ComposeWith(const QImage& picture, QSize target, const Settings& settings) const
{
    if (picture.isNull()) return picture;
    const int w = picture.width(), h = picture.height();
    if (target.isEmpty()) target = picture.size();
    QImage out;
    if (settings.percent > 100) {
        int vw = std::max(1, w * 100 / settings.percent), vh = std::max(1, h * 100 / settings.percent);
        int x = std::clamp(static_cast<int>(settings.cx * w) - vw / 2, 0, w - vw);
        int y = std::clamp(static_cast<int>(settings.cy * h) - vh / 2, 0, h - vh);
        out = picture.copy(x, y, vw, vh).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (target != picture.size()) {
        out = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        out = picture;
    }
    return Finish(std::move(out), settings);
}

QImage ViewState::Compose(DecodedPicture& picture, QSize target) const
{
    const Settings settings = Snapshot();
    if (settings.percent > 100)
        return ComposeWith(picture.Image(), target, settings);  // a part of the full picture, enlarged
    // Converted straight to the pane's size: one pass instead of a conversion and a scale.
    QImage out = picture.ImageAt(target);
    if (out.isNull()) return out;
    return Finish(std::move(out), settings);
}

QImage ViewState::Finish(QImage out, const Settings& settings) const
{
    const auto& lines = settings.lines;
    if (settings.mirror) out = out.mirrored(true, false);
    // Text is laid out on the picture as shown, on a 720 x 576 scale.
    const int w = out.width(), h = out.height();
    bool anyText = false;
    for (const auto& line : lines)
        anyText = anyText || !line.text.isEmpty();
    if (!anyText) return out;
    if (out.format() != QImage::Format_RGB32) out = out.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    const double sx = w / 720.0, sy = h / 576.0;
    QFont font;
    font.setPixelSize(std::max(8, static_cast<int>(20 * sy)));
    painter.setFont(font);
    const int ascent = painter.fontMetrics().ascent();
    for (const auto& line : lines) {
        if (line.text.isEmpty()) continue;
        int x = static_cast<int>(line.left * sx);
        int top = static_cast<int>(line.top * sy);
        int y = line.position == 1 ? h - top - painter.fontMetrics().descent() : top + ascent;
        // A dark outline keeps the text readable on any picture.
        painter.setPen(Qt::black);
        painter.drawText(x + 1, y + 1, line.text);
        painter.setPen(line.colour);
        painter.drawText(x, y, line.text);
    }
    painter.end();
    return out;
}

}  // namespace vexor
