// The video surface: a picture presented from a worker thread shows in the window's rendered image.
#include "EngineSupport.h"

#include <win/ui/QtBridge.h>
#include <win/ui/VideoSurface.h>

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace enginetest;

TEST(EngineSurface, PictureFromAWorkerThreadIsPaintedScaledToTheWindow)
{
    TestWindow window;
    QWidget* widget = WidgetFromHwnd(window.Handle());
    ASSERT_NE(widget, nullptr);
    widget->resize(80, 60);
    widget->show();
    auto surface = win::ui::VideoSurface::ForWindow(window.Handle());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(win::ui::VideoSurface::ForWindow(window.Handle()), surface);  // one per window

    // Left half red, right half blue, at twice the window's size.
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    std::thread worker([&] { surface->Present(picture); });
    worker.join();
    EXPECT_EQ(surface->FrameCount(), 1u);

    QImage rendered;
    ASSERT_TRUE(WaitFor(
        [&] {
            rendered = widget->grab().toImage();
            return !rendered.isNull() && qRed(rendered.pixel(10, 30)) > 200 && qBlue(rendered.pixel(10, 30)) < 60 &&
                   qBlue(rendered.pixel(70, 30)) > 200 && qRed(rendered.pixel(70, 30)) < 60;
        },
        5000));
    EXPECT_EQ(rendered.size(), QSize(80, 60));

    // A gone window: presenting is harmless and the surface says so.
    window.Destroy();
    EXPECT_FALSE(surface->IsWindowAlive());
    surface->Present(picture);
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(win::ui::VideoSurface::ForWindow(nullptr), nullptr);
}

namespace {
// Makes the pending picture on a thread of its own, as the engine's composer does.
bool ComposeOnWorker(win::ui::VideoSurface& surface)
{
    bool result = false;
    std::thread worker([&] { result = surface.ComposePending(); });
    worker.join();
    return result;
}

// Whether the window, painted as it would be shown, has this colour at its middle.
bool Shows(QWidget* widget, QRgb colour)
{
    QImage shown = widget->grab().toImage();
    return !shown.isNull() && shown.pixel(40, 30) == colour;
}
}  // namespace

TEST(EngineSurface, PictureMadeOnlyWhenPaintedOrAskedFor)
{
    TestWindow window;
    QWidget* widget = WidgetFromHwnd(window.Handle());
    ASSERT_NE(widget, nullptr);
    widget->resize(40, 30);
    widget->show();
    auto surface = win::ui::VideoSurface::ForWindow(window.Handle());
    ASSERT_NE(surface, nullptr);

    std::atomic<int> madeRed{0}, madeGreen{0};
    auto maker = [](std::atomic<int>& count, Qt::GlobalColor colour) {
        return [&count, colour] {
            ++count;
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(colour);
            return image;
        };
    };
    // Two pictures from a worker before the window could paint: the first is never made.
    std::thread worker([&] {
        surface->PresentLater(maker(madeRed, Qt::red));
        surface->PresentLater(maker(madeGreen, Qt::green));
    });
    worker.join();
    EXPECT_EQ(surface->FrameCount(), 2u);
    EXPECT_EQ(madeRed.load(), 0);

    // Painting makes the latest one, once; asking again gives the kept picture.
    QImage rendered;
    ASSERT_TRUE(WaitFor(
        [&] {
            rendered = widget->grab().toImage();
            return !rendered.isNull() && qGreen(rendered.pixel(20, 15)) > 200 && qRed(rendered.pixel(20, 15)) < 60;
        },
        5000));
    QImage latest = surface->LatestFrame();
    ASSERT_FALSE(latest.isNull());
    EXPECT_EQ(latest.pixel(5, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(madeGreen.load(), 1);
    EXPECT_EQ(madeRed.load(), 0);

    // A plain picture replaces a pending one, which then is never made; clearing forgets both.
    std::atomic<int> madeBlue{0};
    surface->PresentLater(maker(madeBlue, Qt::blue));
    QImage white(40, 30, QImage::Format_RGB32);
    white.fill(Qt::white);
    surface->Present(white);
    EXPECT_EQ(surface->LatestFrame().pixel(5, 5), QColor(Qt::white).rgb());
    surface->PresentLater(maker(madeBlue, Qt::blue));
    surface->Clear();
    EXPECT_TRUE(surface->LatestFrame().isNull());
    EXPECT_EQ(madeBlue.load(), 0);
}

TEST(EngineSurface, ComposerMakesAPictureOnlyAfterTheWindowShowedThePreviousAndAtItsSize)
{
    TestWindow window;
    QWidget* widget = WidgetFromHwnd(window.Handle());
    ASSERT_NE(widget, nullptr);
    widget->resize(80, 60);
    widget->show();
    auto surface = win::ui::VideoSurface::ForWindow(window.Handle());
    ASSERT_NE(surface, nullptr);
    std::atomic<int> notices{0};
    int owner = 0;
    surface->SetComposerNotice(&owner, [&] { ++notices; });

    struct Made {
        QColor colour;
        QSize size;
        bool onUiThread;
    };
    std::mutex lock;
    std::vector<Made> made;
    const std::thread::id ui = std::this_thread::get_id();
    auto maker = [&](Qt::GlobalColor colour) {
        return [&, colour](QSize size) {
            std::lock_guard<std::mutex> guard(lock);
            made.push_back({QColor(colour), size, std::this_thread::get_id() == ui});
            QImage image(size.isEmpty() ? QSize(40, 30) : size, QImage::Format_RGB32);
            image.fill(colour);
            return image;
        };
    };
    auto composeOnWorker = [&] { return ComposeOnWorker(*surface); };
    auto shows = [&](QRgb colour) { return Shows(widget, colour); };

    // The first picture is made at the window's size; the next two wait for its paint, and the
    // second of them replaces the first, which is never made.
    EXPECT_TRUE(surface->PresentToCompose(maker(Qt::red)));  // the composer may make it now
    EXPECT_TRUE(composeOnWorker());
    EXPECT_TRUE(surface->IsPictureWaiting());
    EXPECT_FALSE(surface->PresentToCompose(maker(Qt::green)));
    EXPECT_FALSE(composeOnWorker());
    EXPECT_FALSE(surface->PresentToCompose(maker(Qt::blue)));
    EXPECT_FALSE(composeOnWorker());
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(255, 0, 0)); }, 5000));
    EXPECT_FALSE(surface->IsPictureWaiting());
    EXPECT_GE(notices.load(), 1);
    EXPECT_TRUE(composeOnWorker());
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(0, 0, 255)); }, 5000));

    // A resized window shows the picture scaled until the composer made it again at its size.
    const int before = notices.load();
    widget->resize(120, 90);
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(0, 0, 255)) && notices.load() > before; }, 5000));
    EXPECT_TRUE(composeOnWorker());
    EXPECT_FALSE(composeOnWorker());  // the new picture waits for its paint
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(made.size(), 3u);
        EXPECT_EQ(made[0].colour, QColor(Qt::red));
        EXPECT_EQ(made[0].size, QSize(80, 60));
        EXPECT_EQ(made[1].colour, QColor(Qt::blue));
        EXPECT_EQ(made[2].colour, QColor(Qt::blue));
        EXPECT_EQ(made[2].size, QSize(120, 90));
        for (const Made& m : made)
            EXPECT_FALSE(m.onUiThread);  // the window only paints
    }
    // Asking for the latest picture makes a pending one on the caller's thread.
    surface->PresentToCompose(maker(Qt::yellow));
    EXPECT_EQ(surface->LatestFrame().pixel(5, 5), QColor(Qt::yellow).rgb());
    surface->ClearComposerNotice(&owner);
}

// The shown picture's maker is kept to make it again for a new window size, and with it the
// decoded picture it holds (a playing channel's decoder buffer). A newer picture is made at the
// window's size anyway, so presenting one lets the older source go at once, also when the
// composer was still making it then.
TEST(EngineSurface, APresentedPictureLetsTheShownOnesSourceGo)
{
    TestWindow window;
    QWidget* widget = WidgetFromHwnd(window.Handle());
    ASSERT_NE(widget, nullptr);
    widget->resize(80, 60);
    widget->show();
    auto surface = win::ui::VideoSurface::ForWindow(window.Handle());
    ASSERT_NE(surface, nullptr);
    // Each maker holds a token standing for its decoded picture; `during` runs while it makes.
    auto maker = [](std::shared_ptr<int> token, Qt::GlobalColor colour, std::function<void()> during = {}) {
        return [token = std::move(token), colour, during = std::move(during)](QSize size) {
            if (during) during();
            QImage image(size.isEmpty() ? QSize(80, 60) : size, QImage::Format_RGB32);
            image.fill(colour);
            return image;
        };
    };
    auto composeOnWorker = [&] { return ComposeOnWorker(*surface); };
    auto shows = [&](QRgb colour) { return Shows(widget, colour); };

    auto red = std::make_shared<int>(0);
    std::weak_ptr<int> redSource = red;
    surface->PresentToCompose(maker(std::move(red), Qt::red));
    ASSERT_TRUE(composeOnWorker());
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(255, 0, 0)); }, 5000));
    EXPECT_FALSE(redSource.expired());  // shown, and may be wanted at another size

    // Blue comes while the composer makes green: green is shown, and both older sources go.
    auto blue = std::make_shared<int>(2);
    std::weak_ptr<int> blueSource = blue;
    auto green = std::make_shared<int>(1);
    std::weak_ptr<int> greenSource = green;
    surface->PresentToCompose(maker(std::move(green), Qt::green, [&] {
        surface->PresentToCompose(maker(std::move(blue), Qt::blue));
    }));
    EXPECT_TRUE(redSource.expired());
    ASSERT_TRUE(composeOnWorker());
    EXPECT_TRUE(greenSource.expired());
    EXPECT_FALSE(blueSource.expired());  // pending: made once the window showed green
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(0, 255, 0)); }, 5000));
    ASSERT_TRUE(composeOnWorker());
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(0, 0, 255)); }, 5000));

    // The shown blue is still made again at a new size.
    widget->resize(120, 90);
    ASSERT_TRUE(WaitFor([&] { return shows(qRgb(0, 0, 255)); }, 5000));
    ASSERT_TRUE(composeOnWorker());
    ASSERT_TRUE(WaitFor([&] { return widget->grab().toImage().pixel(110, 80) == qRgb(0, 0, 255); }, 5000));
    EXPECT_FALSE(blueSource.expired());
}

namespace {
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};
}  // namespace

// A pane's new picture covers the pane: the window behind it is not painted again for it (with
// nine panes at 25 pictures a second, repainting the frame window behind each one kept the UI
// thread busy).
TEST(EngineSurface, ANewPictureRepaintsItsWindowOnlyNotTheWindowBehind)
{
    QWidget behind;
    behind.resize(200, 150);
    PaintCounter counter;
    behind.installEventFilter(&counter);
    TestWindow window;
    QWidget* pane = WidgetFromHwnd(window.Handle());
    ASSERT_NE(pane, nullptr);
    pane->setParent(&behind);
    pane->setGeometry(20, 20, 80, 60);
    behind.show();
    pane->show();
    auto surface = win::ui::VideoSurface::ForWindow(window.Handle());
    ASSERT_NE(surface, nullptr);
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    surface->Present(picture);
    ASSERT_TRUE(WaitFor([&] { return !surface->IsPictureWaiting(); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return counter.paints > 0; }, 5000));  // shown once, with its pane

    const int before = counter.paints;
    const QColor colours[] = {Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (const QColor& c : colours) {
        picture.fill(c);
        surface->Present(picture);
        ASSERT_TRUE(WaitFor([&] { return !surface->IsPictureWaiting(); }, 5000));
    }
    EXPECT_EQ(counter.paints, before);
    EXPECT_EQ(QColor(pane->grab().toImage().pixel(40, 30)), QColor(Qt::cyan));
    pane->setParent(nullptr);  // the test window owns it
}
