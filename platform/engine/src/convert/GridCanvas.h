#pragma once
// The output picture of an MP4 conversion: the channels' pictures side by side in a grid of equal
// cells, as many columns as the square root of the channel count rounded up. Every cell is as
// large as the largest channel picture; a smaller picture keeps its own size at the cell's top
// left, and a pane without a picture stays black.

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
    // Makes the picture black again for the next output frame; false when it cannot be written.
    bool Clear();
    // Scales `picture` into pane `pane`, at most to the picture's edge.
    void Place(int pane, const AVFrame* picture);
    AVFrame* Picture() const { return m_canvas; }

private:
    AVFrame* m_canvas = nullptr;
    std::vector<SwsContext*> m_scalers;  // one per pane, kept from one frame to the next
    int m_nCols = 1;
    int m_nCellW = 0, m_nCellH = 0;
    int m_nWidth = 0, m_nHeight = 0;
};

}  // namespace vexor
