#pragma once
// The picture target of one window for the playback engine. The engine decodes and composes on its
// own threads and hands each finished picture to the surface of the pane's window; the surface keeps
// the latest one and has the window repainted on the UI thread, scaled to the window. Worker threads
// never touch the widget itself.

#include <QImage>
#include <QSize>

#include <cstdint>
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

    // Keeps image as the latest picture and schedules a repaint of the window. Any thread.
    void Present(QImage image);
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
    QImage m_image;
    std::uint64_t m_nFrames = 0;
    bool m_bRepaintPending = false;
    bool m_bPainterInstalled = false;
    friend class VideoSurfacePainter;
};

}  // namespace win::ui
