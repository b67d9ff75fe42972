#pragma once
// Turns decoded pictures into what a pane shows: colour conversion, digital zoom and pan, mirror
// and the on-screen text lines.

#include "../decode/VideoDecoder.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace vexor {

// Converts decoded pictures to 32-bit RGB images, at their full size or scaled in the same pass.
// Any thread; one at a time.
class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    // An empty size is the picture's own.
    QImage ToImage(const AVFrame* frame, QSize size = QSize());
    // The sizes of the pictures the pool keeps, held by someone or not (for tests).
    std::vector<QSize> PooledSizes();

private:
    // A pooled picture and the conversion that last handed it out.
    struct Pooled {
        QImage image;
        uint64_t used = 0;
    };
    void DropIdleOfOtherSizes(QSize size);

    std::mutex m_lock;
    SwsContext* m_sws = nullptr;        // full size
    SwsContext* m_swsScaled = nullptr;  // to a pane's size
    std::array<Pooled, 6> m_pool;
    uint64_t m_nConversions = 0;
};

// One decoded picture of a channel, converted to RGB only when someone needs it (a pane that is
// ready for a new picture, a capture). At the fastest rates most pictures are replaced before a
// window could show them; the colour conversion costs about as much as decoding, so those are
// never converted. Any thread.
class DecodedPicture {
public:
    // Takes a reference to frame's buffers; nullptr when frame is no usable picture.
    static std::shared_ptr<DecodedPicture> Make(const AVFrame* frame, std::shared_ptr<PictureConverter> converter);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // The picture in 32-bit RGB at its full size; a null image when it could not be converted.
    QImage Image();
    // The picture converted and scaled to size in one pass (the full picture for an empty size).
    QImage ImageAt(QSize size);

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
    int left = 0;  // on a 720 x 576 scale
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

    // Composes the pane picture at the window's size (the picture's own when target is empty).
    QImage Compose(const QImage& picture, QSize target = QSize()) const;
    QImage Compose(DecodedPicture& picture, QSize target) const;

private:
    struct Settings;
    Settings Snapshot() const;
    QImage ComposeWith(const QImage& picture, QSize target, const Settings& settings) const;
    QImage Finish(QImage out, const Settings& settings) const;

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
