#pragma once
// The picture target of one window for the playback engine. The engine decodes and composes on its
// own threads and hands each finished picture to the surface of the pane's window; the surface keeps
// the latest one and has the window repainted on the UI thread, scaled to the window. Worker threads
// never touch the widget itself.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <win/types.h>

namespace win::ui {

class VideoSurface {
public:
    // The surface of a window, made on first use and shared by every caller; nullptr for a null or
    // stale handle. Safe from any thread.
    static std::shared_ptr<VideoSurface> ForWindow(HWND hWnd);
    // A surface without a window (benchmarks, captures without a pane): keeps frames, paints nothing.
    static std::shared_ptr<VideoSurface> Offscreen();

    ~VideoSurface();
    VideoSurface(const VideoSurface&) = delete;
    VideoSurface& operator=(const VideoSurface&) = delete;

    // Makes a picture when it is first needed. Must not wait for the presenter's own locks.
    using PictureMaker = std::function<QImage()>;

    // Keeps image as the latest picture and schedules a repaint of the window. Any thread.
    void Present(QImage image);
    // Like Present, but the picture is made only when it is painted or asked for: a presenter that
    // runs faster than the window paints does not make pictures nobody sees. Any thread.
    void PresentLater(PictureMaker make);
    // Forgets the picture: the window paints its own background again. Any thread.
    void Clear();
    // Schedules a repaint with the kept picture (after the window was resized or moved).
    void Refit();

    // The latest presented picture (a null image before the first one). Any thread.
    QImage LatestFrame() const;
    // Number of pictures presented so far.
    std::uint64_t FrameCount() const;
    HWND Window() const { return m_hWnd; }
    // False once the window is gone (always true for an offscreen surface).
    bool IsWindowAlive() const;

private:
    explicit VideoSurface(HWND hWnd);
    void ScheduleRepaint();
    void InstallPainter();

    HWND m_hWnd;
    mutable std::mutex m_lock;
    // Mutable: LatestFrame keeps a picture it had to make.
    mutable QImage m_image;
    mutable PictureMaker m_maker;  // set while the latest picture is not made yet
    std::uint64_t m_nVersion = 0;  // changes with every picture or clear
    std::uint64_t m_nFrames = 0;
    bool m_bRepaintPending = false;
    bool m_bPainterInstalled = false;
    friend class VideoSurfacePainter;
};

}  // namespace win::ui
