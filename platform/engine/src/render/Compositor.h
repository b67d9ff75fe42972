#pragma once
// Turns decoded pictures into what a pane shows: colour conversion, digital zoom and pan, mirror
// and the on-screen text lines.

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <mutex>

struct AVFrame;
struct SwsContext;

namespace vexor {

// Converts decoded pictures to 32-bit RGB images at their full size.
class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    QImage ToImage(const AVFrame* frame);

private:
    SwsContext* m_sws = nullptr;
    std::array<QImage, 4> m_pool;
    size_t m_nNext = 0;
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
