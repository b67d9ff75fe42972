#pragma once
// Turns decoded pictures into what a pane shows: colour conversion, digital zoom and pan, mirror
// and the on-screen text lines.

#include "../decode/VideoDecoder.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <mutex>

struct AVFrame;
struct SwsContext;

namespace vexor {

// Converts decoded pictures to 32-bit RGB images at their full size. Any thread; one at a time.
class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    QImage ToImage(const AVFrame* frame);

private:
    std::mutex m_lock;
    SwsContext* m_sws = nullptr;
    std::array<QImage, 4> m_pool;
    size_t m_nNext = 0;
};

// One decoded picture of a channel, converted to RGB the first time someone needs it (painting,
// capture). At the fastest rates most pictures are replaced before a window paints them; the
// colour conversion costs about as much as decoding, so those are never converted. Any thread.
class DecodedPicture {
public:
    // Takes a reference to frame's buffers; nullptr when frame is no usable picture.
    static std::shared_ptr<DecodedPicture> Make(const AVFrame* frame, std::shared_ptr<PictureConverter> converter);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // The picture in 32-bit RGB; a null image when it could not be converted.
    QImage Image();

private:
    DecodedPicture() = default;
    std::mutex m_lock;
    AvFramePtr m_frame;  // released once converted
    std::shared_ptr<PictureConverter> m_converter;
    QImage m_image;
    int m_nWidth = 0, m_nHeight = 0;
};

struct OsdLine {
    QString text;
    int left = 0;      // on a 720 x 576 scale
    int top = 0;
    int position = 0;  // 0: top counted from the top edge, 1: from the bottom edge
    QColor colour;
};

// View settings of one pane; every setter may come from any thread.
class ViewState {
public:
    static constexpr int kLines = 4;
    // Line kLines is the engine's own watermark verdict.
    static constexpr int kWatermarkLine = kLines;

    void SetOsd(int line, const OsdLine& osd);
    void SetMirror(bool mirror);
    bool Mirror() const;
    // Zoom around a centre given in thousandths of the picture; percent below 100 is 100.
    void SetZoom(int x, int y, int percent);
    void PanStart(bool on, int x, int y);
    void PanMove(int x, int y);

    // Composes the pane picture from a full-size image.
    QImage Compose(const QImage& picture) const;

private:
    mutable std::mutex m_lock;
    std::array<OsdLine, kLines + 1> m_lines;
    bool m_bMirror = false;
    int m_nPercent = 100;
    double m_dCenterX = 0.5, m_dCenterY = 0.5;
    bool m_bPanning = false;
    int m_nPanX = 0, m_nPanY = 0;
    double m_dPanCenterX = 0.5, m_dPanCenterY = 0.5;
};

// COLORREF (0x00BBGGRR) to a colour.
QColor ColourFromRef(unsigned int colour);

}  // namespace vexor
