#pragma once
// The picture target of one window for the playback engine. The engine decodes and composes on its
// own threads, at the window's size, only when the window has painted the picture before (the
// "a picture is waiting" flag), and hands the finished picture to the surface; the UI thread only
// paints it. A picture that does not fit the window (it was resized meanwhile) is scaled cheaply
// until the composer, told by the paint, makes it again at the new size. Worker threads never
// touch the widget itself.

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
    // Makes the picture for a window of the given size (empty: the picture's own size). May be
    // called again for a new size.
    using SizedPictureMaker = std::function<QImage(QSize)>;

    // Keeps image as the latest picture and schedules a repaint of the window. Any thread.
    void Present(QImage image);
    // Like Present, but the picture is made only when it is painted or asked for: a presenter that
    // runs faster than the window paints does not make pictures nobody sees. Any thread.
    void PresentLater(PictureMaker make);

    // The presenter's own composer: the latest picture is made by ComposePending on the
    // presenter's thread, never by a paint, which shows the last finished picture until then.
    // Any thread; a newer picture replaces one not made yet. True when the composer can make it
    // now; else the window has not shown the previous one yet (its paint sends the notice) or
    // there is no window to show it.
    bool PresentToCompose(SizedPictureMaker make);
    // Makes the picture given to PresentToCompose at the window's size, unless the previous one
    // is still waiting to be painted (or none is pending). True when one was made. Any thread
    // but the UI thread; one caller at a time makes a picture, others return false.
    bool ComposePending();
    // A finished picture was handed over and the window has not painted it yet. A window that is
    // hidden never paints: its pictures wait, and no more are composed for it.
    bool IsPictureWaiting() const;
    // Called on the UI thread after a paint and when the window wants its picture again at a new
    // size: the composer's cue to call ComposePending. Must only wake the composer. owner names
    // the composer: ClearComposerNotice of another owner leaves the notice alone.
    void SetComposerNotice(const void* owner, std::function<void()> notice);
    void ClearComposerNotice(const void* owner);
    // The window's size as last seen on the UI thread (empty before that).
    QSize WindowSize() const;
    // Forgets the picture: the window paints its own background again. Any thread.
    void Clear();
    // Schedules a repaint with the kept picture (after the window was resized or moved).
    void Refit();

    // The latest presented picture (a null image before the first one); one not made yet is made
    // now, on the caller's thread. Any thread.
    QImage LatestFrame() const;
    // Number of pictures presented so far.
    std::uint64_t FrameCount() const;
    HWND Window() const { return m_hWnd; }
    // False once the window is gone (always true for an offscreen surface).
    bool IsWindowAlive() const;

private:
    explicit VideoSurface(HWND hWnd);
    void ScheduleRepaint() const;
    void InstallPainter();
    // UI thread, from the painter: the picture to paint, and what the composer should be told.
    QImage TakeForPaint(QSize windowSize, bool& notify);
    void Notify();
    // Makes the pending sized picture; takes the lock held and gives it back held.
    bool MakeSized(std::unique_lock<std::mutex>& guard) const;

    HWND m_hWnd;
    mutable std::mutex m_lock;
    // Mutable: LatestFrame keeps a picture it had to make.
    mutable QImage m_image;
    mutable PictureMaker m_maker;            // set while the latest picture is not made yet
    mutable SizedPictureMaker m_sized;       // the same, for the composer
    mutable SizedPictureMaker m_shownMaker;  // made m_image: to make it again at a new size
    mutable std::uint64_t m_nVersion = 0;    // changes with every picture or clear
    std::uint64_t m_nFrames = 0;
    mutable bool m_bWaiting = false;  // m_image not painted yet
    mutable bool m_bComposing = false;
    QSize m_windowSize;
    QSize m_remadeFor;  // the last window size a picture was asked again for
    const void* m_pNoticeOwner = nullptr;
    std::function<void()> m_notice;
    mutable bool m_bRepaintPending = false;
    bool m_bPainterInstalled = false;
    friend class VideoSurfacePainter;
};

}  // namespace win::ui
