// The MP4 conversion's output picture: each channel's picture at its cell's top left, and black
// wherever no picture was placed in this frame, also where an earlier frame of the same canvas had one.
#include <convert/GridCanvas.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vexor;

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct Yuv {
    uint8_t y, u, v;
};

FramePtr Picture(int width, int height, Yuv colour)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const uint8_t values[3] = {colour.y, colour.u, colour.v};
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (width + 1) / 2 : width, h = p ? (height + 1) / 2 : height;
        for (int row = 0; row < h; ++row)
            std::fill_n(frame->data[p] + row * frame->linesize[p], w, values[p]);
    }
    return frame;
}

// Checks every sample of the canvas: a placed pane's colour inside its picture, black elsewhere.
// Returns the number of wrong samples (and reports the first).
int WrongSamples(const GridCanvas& canvas, int cols, int cellW, int cellH, const std::vector<GridCanvas::Size>& sizes,
                 const std::vector<bool>& placed, const std::vector<Yuv>& colours)
{
    const AVFrame* out = canvas.Picture();
    int wrong = 0;
    for (int p = 0; p < 3; ++p) {
        const int shift = p ? 1 : 0;
        const int width = canvas.Width() >> shift, height = canvas.Height() >> shift;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int expected = p ? 128 : 16;
                bool inPicture = false;
                for (size_t i = 0; i < sizes.size(); ++i) {
                    if (!placed[i]) continue;
                    const int cx = static_cast<int>(i) % cols * cellW, cy = static_cast<int>(i) / cols * cellH;
                    const int w = std::min(sizes[i].nWidth, canvas.Width() - cx) & ~1;
                    const int h = std::min(sizes[i].nHeight, canvas.Height() - cy) & ~1;
                    if (x >= (cx >> shift) && x < (cx >> shift) + (w >> shift) && y >= (cy >> shift) &&
                        y < (cy >> shift) + (h >> shift)) {
                        expected = p == 0 ? colours[i].y : p == 1 ? colours[i].u : colours[i].v;
                        inPicture = true;
                    }
                }
                const int got = out->data[p][y * out->linesize[p] + x];
                // Scaling a flat picture may round by one; black is written as it is.
                if (inPicture ? std::abs(got - expected) > 1 : got != expected) {
                    if (wrong == 0)
                        ADD_FAILURE() << "plane " << p << " at " << x << "," << y << ": " << got << ", not " << expected;
                    ++wrong;
                }
            }
        }
    }
    return wrong;
}

}  // namespace

TEST(EngineGridCanvas, PicturesAtTheirCellsAndBlackWhereNoneWasPlacedThisFrame)
{
    const std::vector<Yuv> colours = {{200, 40, 220}, {90, 200, 30}, {150, 90, 90}, {60, 160, 200}, {110, 30, 140}};
    struct Case {
        const char* what;
        std::vector<GridCanvas::Size> sizes;
        int cols, cellW, cellH;
    };
    const Case cases[] = {
        {"four equal", {{64, 48}, {64, 48}, {64, 48}, {64, 48}}, 2, 64, 48},
        {"three: the fourth cell empty", {{64, 48}, {64, 48}, {64, 48}}, 2, 64, 48},
        {"smaller pictures keep their size", {{64, 48}, {32, 24}, {64, 48}, {48, 30}}, 2, 64, 48},
        {"odd cell size, cut at the edge", {{63, 47}, {63, 47}, {40, 20}, {63, 47}}, 2, 63, 47},
        {"five in three columns", {{32, 24}, {32, 24}, {32, 24}, {32, 24}, {32, 24}}, 3, 32, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridCanvas canvas;
        ASSERT_TRUE(canvas.Layout(c.sizes));
        ASSERT_TRUE(canvas.Allocate());
        std::vector<FramePtr> pictures;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            pictures.push_back(Picture(c.sizes[i].nWidth, c.sizes[i].nHeight, colours[i]));
        // Frame 1 with every picture; then the same canvas with each pane left out in turn (a
        // channel not started yet or ended), then with none.
        std::vector<std::vector<bool>> frames = {std::vector<bool>(c.sizes.size(), true)};
        for (size_t missing = 0; missing < c.sizes.size(); ++missing) {
            frames.push_back(std::vector<bool>(c.sizes.size(), true));
            frames.back()[missing] = false;
        }
        frames.push_back(std::vector<bool>(c.sizes.size(), false));
        for (const auto& placed : frames) {
            ASSERT_TRUE(canvas.Begin());
            for (size_t i = 0; i < placed.size(); ++i)
                if (placed[i]) canvas.Place(static_cast<int>(i), pictures[i].get());
            canvas.Finish();
            ASSERT_EQ(WrongSamples(canvas, c.cols, c.cellW, c.cellH, c.sizes, placed, colours), 0);
        }
    }
}
