// The RGB pictures a channel's converter keeps for reuse: a pane's new size does not leave the old
// size's pictures in the pool, and two sizes taking turns do not make every picture afresh.
#include <render/Compositor.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace vexor;

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A 64 x 48 picture of one colour (Y, U, V).
std::unique_ptr<AVFrame, FrameFree> Picture(uint8_t y, uint8_t u, uint8_t v)
{
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const uint8_t values[3] = {y, u, v};
    for (int p = 0; p < 3; ++p)
        for (int row = 0; row < (p ? 24 : 48); ++row)
            std::fill_n(frame->data[p] + row * frame->linesize[p], p ? 32 : 64, values[p]);
    return frame;
}

long Count(const std::vector<QSize>& sizes, QSize size) { return std::count(sizes.begin(), sizes.end(), size); }

// Which picture buffer an image is: the high half of the cache key names the image data it was
// made with, and writing into a buffer nobody else holds keeps it.
qint64 Buffer(const QImage& image) { return image.cacheKey() >> 32; }

}  // namespace

TEST(EnginePicturePool, PicturesOfAnOldPaneSizeAreGivenBackOnceNobodyHoldsThem)
{
    PictureConverter converter;
    auto red = Picture(81, 90, 240), blue = Picture(41, 240, 110);
    ASSERT_TRUE(red && blue);
    const QSize before(32, 24), after(48, 36);
    // Six pictures of the old size held at once fill the pool.
    std::vector<QImage> held;
    for (int i = 0; i < 6; ++i)
        held.push_back(converter.ToImage(red.get(), before));
    EXPECT_EQ(Count(converter.PooledSizes(), before), 6);
    QImage shownBefore = held.back();
    const QRgb redPixel = shownBefore.pixel(10, 10);
    held.clear();

    // The pane grows: the picture still shown at the old size stays whole under its holder.
    QImage shown = converter.ToImage(blue.get(), after);
    for (int i = 0; i < 4; ++i)
        shown = converter.ToImage(blue.get(), after);
    EXPECT_LE(Count(converter.PooledSizes(), before), 2) << "the held one and at most one other";
    EXPECT_EQ(shownBefore.size(), before);
    EXPECT_EQ(shownBefore.pixel(10, 10), redPixel);
    EXPECT_NE(shown.pixel(10, 10), redPixel);

    // Its holder lets go: the next conversion leaves at most one picture of the old size.
    shownBefore = QImage();
    shown = converter.ToImage(blue.get(), after);
    EXPECT_LE(Count(converter.PooledSizes(), before), 1);
    EXPECT_GE(Count(converter.PooledSizes(), after), 1);
}

TEST(EnginePicturePool, TwoSizesTakingTurnsReuseTheirPictures)
{
    PictureConverter converter;
    auto picture = Picture(120, 128, 128);
    ASSERT_TRUE(picture);
    // A pane at its size and captures at the picture's own size, in turns; each holder keeps its
    // last picture until the next one of its size arrives, as a shown pane does.
    struct Case {
        const char* what;
        QSize first, second;
    };
    for (const Case& c : {Case{"pane and capture", QSize(40, 30), QSize()},
                          Case{"two pane sizes", QSize(40, 30), QSize(24, 18)}}) {
        SCOPED_TRACE(c.what);
        QImage lastFirst, lastSecond;
        std::set<qint64> buffers;
        for (int turn = 0; turn < 20; ++turn) {
            lastFirst = converter.ToImage(picture.get(), c.first);
            lastSecond = converter.ToImage(picture.get(), c.second);
            ASSERT_FALSE(lastFirst.isNull() || lastSecond.isNull());
            buffers.insert(Buffer(lastFirst));
            buffers.insert(Buffer(lastSecond));
        }
        // Two buffers per size: the one shown and the one being made.
        EXPECT_LE(buffers.size(), 4u);
        EXPECT_LE(converter.PooledSizes().size(), 6u);
    }
}

TEST(EnginePicturePool, APaneOfOddWidthGetsItsWholePicture)
{
    // Left half red, right half blue.
    auto picture = Picture(81, 90, 240);
    ASSERT_TRUE(picture);
    for (int p = 0; p < 3; ++p) {
        const int half = p ? 16 : 32, rows = p ? 24 : 48;
        const uint8_t blue[3] = {41, 240, 110};
        for (int row = 0; row < rows; ++row)
            std::fill_n(picture->data[p] + row * picture->linesize[p] + half, half, blue[p]);
    }
    PictureConverter converter;
    for (const QSize size : {QSize(41, 30), QSize(17, 13), QSize(40, 30)}) {
        SCOPED_TRACE(size.width());
        std::vector<qint64> buffers;
        QImage held;
        for (int turn = 0; turn < 3; ++turn) {
            QImage image = converter.ToImage(picture.get(), size);
            ASSERT_EQ(image.size(), size);
            const int w = size.width(), y = size.height() / 2;
            for (int x : {0, w / 2 - 3, w / 2 + 3, w - 1}) {
                const QRgb px = image.pixel(x, y);
                if (x < w / 2)
                    EXPECT_TRUE(qRed(px) > 200 && qBlue(px) < 60) << x << ": " << std::hex << px;
                else
                    EXPECT_TRUE(qBlue(px) > 200 && qRed(px) < 60) << x << ": " << std::hex << px;
            }
            EXPECT_EQ(image.copy().pixel(w - 1, y), image.pixel(w - 1, y));
            buffers.push_back(Buffer(image));
            // The first is held while the second is made; then both are let go.
            held = turn == 0 ? image : QImage();
        }
        EXPECT_NE(buffers[1], buffers[0]);
        EXPECT_TRUE(buffers[2] == buffers[0] || buffers[2] == buffers[1]) << "a picture nobody holds is reused";
    }
}
