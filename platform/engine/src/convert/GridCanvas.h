#pragma once
// The output picture of an MP4 conversion: the channels' pictures side by side in a grid of equal
// cells, as many columns as the square root of the channel count rounded up. Every cell is as
// large as the largest channel picture; a smaller picture keeps its own size at the cell's top
// left, and a pane without a picture stays black.

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace vexor {

class GridCanvas {
public:
    struct Size {
        int nWidth = 0, nHeight = 0;
    };

    GridCanvas() = default;
    ~GridCanvas();
    GridCanvas(const GridCanvas&) = delete;
    GridCanvas& operator=(const GridCanvas&) = delete;

    // Lays out one pane per picture size. False when the picture would be empty or larger than
    // 8192 pixels either way.
    bool Layout(const std::vector<Size>& panes);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Allocates the picture (YUV 4:2:0) once Layout succeeded.
    bool Allocate();
    // Starts the next output frame; false when the picture cannot be written.
    bool Begin();
    // Scales `picture` into pane `pane`, at most to the picture's edge.
    void Place(int pane, const AVFrame* picture);
    // Makes everything no picture was placed on since Begin black.
    void Finish();
    AVFrame* Picture() const { return m_canvas; }

private:
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Fills the parts of rows [0, rows) of a plane, `width` wide, that none of `placed` covers.
    static void FillAround(uint8_t* plane, int stride, int width, int rows, const std::vector<Rect>& placed,
                          uint8_t value);

    AVFrame* m_canvas = nullptr;
    std::vector<Rect> m_placed, m_placedChroma;  // written since Begin, in luma and chroma samples
    std::vector<SwsContext*> m_scalers;  // one per pane, kept from one frame to the next
    int m_nCols = 1;
    int m_nCellW = 0, m_nCellH = 0;
    int m_nWidth = 0, m_nHeight = 0;
};

}  // namespace vexor
