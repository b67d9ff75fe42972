// The video surface: a picture presented from a worker thread shows in the window's rendered image.
#include "EngineSupport.h"

#include <win/ui/QtBridge.h>
#include <win/ui/VideoSurface.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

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
