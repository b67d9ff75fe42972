/*
 * Builds the picture of each MP4 output frame from the channels' pictures. Layout sizes the grid
 * and Allocate makes one YUV 4:2:0 frame that is reused for every output frame. Each output frame
 * then runs Begin, then one Place per channel picture, then Finish. Place scales a picture into
 * its cell with that pane's scaler and records the rectangle it wrote, and Finish blacks only what
 * no rectangle covers. The scalers are kept across frames and freed with the canvas.
 */
#include "GridCanvas.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexor {

GridCanvas::~GridCanvas()
{
    for (SwsContext* scaler : m_scalers)
        sws_freeContext(scaler);
    av_frame_free(&m_canvas);
}

bool GridCanvas::Layout(const std::vector<Size>& panes)
{
    const int n = static_cast<int>(panes.size());
    m_nCellW = m_nCellH = 0;
    for (const Size& pane : panes) {
        m_nCellW = std::max(m_nCellW, pane.nWidth);
        m_nCellH = std::max(m_nCellH, pane.nHeight);
    }
    // Columns are the square root of the pane count rounded up, and rows are however many those
    // columns need: 5 panes give ceil(2.236) = 3 columns and (5 + 2) / 3 = 2 rows. With no panes
    // the height is 0, so Layout fails.
    m_nCols = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    const int rows = (n + m_nCols - 1) / m_nCols;
    // The sizes are rounded down to even because 4:2:0 chroma planes are half size: 3 cells of 641
    // give 1923, which becomes 1922.
    m_nWidth = (m_nCols * m_nCellW) & ~1;
    m_nHeight = (rows * m_nCellH) & ~1;
    m_scalers.assign(static_cast<size_t>(std::max(n, 0)), nullptr);
    return m_nWidth > 0 && m_nHeight > 0 && m_nWidth <= 8192 && m_nHeight <= 8192;
}

bool GridCanvas::Allocate()
{
    m_canvas = av_frame_alloc();
    if (!m_canvas) return false;
    m_canvas->format = AV_PIX_FMT_YUV420P;
    m_canvas->width = m_nWidth;
    m_canvas->height = m_nHeight;
    return av_frame_get_buffer(m_canvas, 0) >= 0;
}

bool GridCanvas::Begin()
{
    m_placed.clear();
    m_placedChroma.clear();
    // If the frame is still referenced (for example by the encoder), it gets its own buffer here
    // before it is drawn on.
    return av_frame_make_writable(m_canvas) >= 0;
}

// Only what the pictures leave uncovered is blacked: in a full grid that is nothing, where
// clearing the whole picture first would write every output frame twice.
void GridCanvas::Finish()
{
    // In YUV, luma 16 with chroma 128 is black. The chroma planes are half size both ways, so they
    // use the halved rectangles.
    FillAround(m_canvas->data[0], m_canvas->linesize[0], m_nWidth, m_nHeight, m_placed, 16);
    for (int p = 1; p < 3; ++p)
        FillAround(m_canvas->data[p], m_canvas->linesize[p], m_nWidth / 2, m_nHeight / 2, m_placedChroma, 128);
}

void GridCanvas::FillAround(uint8_t* plane, int stride, int width, int rows, const std::vector<Rect>& placed,
                            uint8_t value)
{
    std::vector<Rect> inRow;
    for (int y = 0; y < rows; ++y) {
        inRow.clear();
        for (const Rect& r : placed)
            if (y >= r.y && y < r.y + r.h) inRow.push_back(r);
        // The rectangles are sorted by x so the gaps are found left to right. The max below keeps
        // overlapping rectangles from refilling covered samples. For example, width 10 with [0,4)
        // and [6,8) fills [4,6) and [8,10).
        std::sort(inRow.begin(), inRow.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
        uint8_t* line = plane + static_cast<ptrdiff_t>(y) * stride;
        int x = 0;
        for (const Rect& r : inRow) {
            if (r.x > x) std::memset(line + x, value, static_cast<size_t>(r.x - x));
            x = std::max(x, r.x + r.w);
        }
        if (x < width) std::memset(line + x, value, static_cast<size_t>(width - x));
    }
}

void GridCanvas::Place(int pane, const AVFrame* picture)
{
    if (pane < 0 || pane >= static_cast<int>(m_scalers.size()) || !picture) return;
    // Panes fill the grid row by row: pane 4 with 3 columns of 640x480 cells starts at (640, 480).
    const int cx = (pane % m_nCols) * m_nCellW, cy = (pane / m_nCols) * m_nCellH;
    // A picture keeps its own size unless it runs past the canvas, and then it is scaled to fit.
    // Both sides are kept even for the chroma planes.
    const int w = std::min(picture->width, m_nWidth - cx) & ~1, h = std::min(picture->height, m_nHeight - cy) & ~1;
    if (w <= 0 || h <= 0) return;
    SwsContext*& scaler = m_scalers[static_cast<size_t>(pane)];
    // The cached context is reused while the source size and format stay the same; otherwise a new
    // one replaces it.
    scaler = sws_getCachedContext(scaler, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                  w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return;
    uint8_t* dst[4] = {m_canvas->data[0] + cy * m_canvas->linesize[0] + cx,
                       m_canvas->data[1] + (cy / 2) * m_canvas->linesize[1] + cx / 2,
                       m_canvas->data[2] + (cy / 2) * m_canvas->linesize[2] + cx / 2, nullptr};
    int dstStride[4] = {m_canvas->linesize[0], m_canvas->linesize[1], m_canvas->linesize[2], 0};
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
    // These rectangles are what Finish leaves untouched.
    m_placed.push_back({cx, cy, w, h});
    m_placedChroma.push_back({cx / 2, cy / 2, w / 2, h / 2});
}

}  // namespace vexor
