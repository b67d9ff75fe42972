// Video surface: the latest engine picture of a window, painted on the UI thread.
#include <win/ui/VideoSurface.h>

#include <win/ui/QtBridge.h>

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QCoreApplication>
#include <QWidget>

#include <map>

namespace win::ui {

namespace {

std::mutex g_registryLock;
std::map<HWND, std::weak_ptr<VideoSurface>>& Registry()
{
    static std::map<HWND, std::weak_ptr<VideoSurface>> registry;
    return registry;
}

}  // namespace

// Paints the surface's picture over the window instead of the window's own background. Lives as a
// child of the widget, so it goes away with the window.
class VideoSurfacePainter : public QObject {
public:
    VideoSurfacePainter(QWidget* pWidget, std::weak_ptr<VideoSurface> surface)
        : QObject(pWidget), m_surface(std::move(surface))
    {
        pWidget->installEventFilter(this);
    }

    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::Paint) return false;
        auto pWidget = qobject_cast<QWidget*>(pObject);
        auto surface = m_surface.lock();
        if (!pWidget || !surface) return false;
        bool notify = false;
        QImage image = surface->TakeForPaint(pWidget->size(), notify);
        if (!image.isNull()) {
            QPainter painter(pWidget);
            if (image.size() == pWidget->size())
                painter.drawImage(0, 0, image);
            else
                painter.drawImage(pWidget->rect(), image);  // until the composer's picture at this size
        }
        if (notify) surface->Notify();
        return !image.isNull();
    }

private:
    std::weak_ptr<VideoSurface> m_surface;
};

VideoSurface::VideoSurface(HWND hWnd) : m_hWnd(hWnd) {}

VideoSurface::~VideoSurface() = default;

std::shared_ptr<VideoSurface> VideoSurface::ForWindow(HWND hWnd)
{
    if (!hWnd || !WidgetFromHwnd(hWnd)) return nullptr;
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second.expired())
            it = registry.erase(it);
        else
            ++it;
    }
    auto found = registry.find(hWnd);
    if (found != registry.end()) {
        if (auto surface = found->second.lock()) return surface;
    }
    std::shared_ptr<VideoSurface> surface(new VideoSurface(hWnd));
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (QWidget* pWidget = WidgetFromHwnd(hWnd))
            surface->m_windowSize = pWidget->size();  // the first picture can be made at it
    }
    registry[hWnd] = surface;
    return surface;
}

std::shared_ptr<VideoSurface> VideoSurface::Offscreen()
{
    return std::shared_ptr<VideoSurface>(new VideoSurface(nullptr));
}

void VideoSurface::Present(QImage image)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_image = std::move(image);
        m_maker = nullptr;
        m_sized = nullptr;
        m_shownMaker = nullptr;
        m_bWaiting = true;
        ++m_nVersion;
        ++m_nFrames;
    }
    ScheduleRepaint();
}

void VideoSurface::PresentLater(PictureMaker make)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_image = QImage();
        m_maker = std::move(make);
        m_sized = nullptr;
        m_shownMaker = nullptr;
        ++m_nVersion;
        ++m_nFrames;
    }
    ScheduleRepaint();
}

bool VideoSurface::PresentToCompose(SizedPictureMaker make)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_maker = nullptr;
    m_sized = std::move(make);
    // The new picture will be made at the window's size, so the shown one is never made again:
    // its maker goes now, and with it the decoded picture it holds.
    m_shownMaker = nullptr;
    ++m_nVersion;
    ++m_nFrames;
    return m_hWnd && !m_bWaiting;
}

bool VideoSurface::ComposePending()
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Offscreen nobody looks; a waiting picture means the window has not caught up (or is hidden).
    if (!m_hWnd || !m_sized || m_bComposing || m_bWaiting) return false;
    m_bComposing = true;
    const bool made = MakeSized(guard);
    m_bComposing = false;
    guard.unlock();
    if (made) ScheduleRepaint();
    return made;
}

bool VideoSurface::MakeSized(std::unique_lock<std::mutex>& guard) const
{
    SizedPictureMaker make = m_sized;
    const std::uint64_t version = m_nVersion;
    const QSize size = m_windowSize;
    guard.unlock();
    // Made outside the lock: the presenter may hold its own locks while it presents.
    QImage image = make(size);
    guard.lock();
    if (m_nVersion != version && !m_sized) return false;  // cleared or replaced by a finished picture meanwhile
    if (m_nVersion == version) m_sized = nullptr;
    // An older picture than a pending one is still newer than the one shown.
    m_image = std::move(image);
    // Kept only while no newer picture is pending (see PresentToCompose).
    m_shownMaker = m_sized ? nullptr : std::move(make);
    m_bWaiting = true;
    return true;
}

bool VideoSurface::IsPictureWaiting() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bWaiting;
}

void VideoSurface::SetComposerNotice(const void* owner, std::function<void()> notice)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pNoticeOwner = owner;
    m_notice = std::move(notice);
}

void VideoSurface::ClearComposerNotice(const void* owner)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pNoticeOwner != owner) return;
    m_pNoticeOwner = nullptr;
    m_notice = nullptr;
}

QSize VideoSurface::WindowSize() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_windowSize;
}

QImage VideoSurface::TakeForPaint(QSize windowSize, bool& notify)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_windowSize = windowSize;
        if (!m_maker) {
            notify = m_bWaiting;
            m_bWaiting = false;
            // Made for another size: the window shows it scaled, once, and asks the composer for
            // it again at this size (once per size, so that a maker that cannot does not loop).
            if (!m_image.isNull() && m_image.size() != windowSize && !m_sized && m_shownMaker &&
                m_remadeFor != windowSize) {
                m_sized = m_shownMaker;
                m_remadeFor = windowSize;
                ++m_nVersion;
                notify = true;
            }
            return m_image;
        }
    }
    return LatestFrame();  // a plain maker is made when painted
}

void VideoSurface::Notify()
{
    std::function<void()> notice;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        notice = m_notice;
    }
    if (notice) notice();
}

void VideoSurface::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_image = QImage();
        m_maker = nullptr;
        m_sized = nullptr;
        m_shownMaker = nullptr;
        m_bWaiting = false;
        ++m_nVersion;
    }
    ScheduleRepaint();
}

void VideoSurface::Refit() { ScheduleRepaint(); }

QImage VideoSurface::LatestFrame() const
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_sized) {
        const bool made = MakeSized(guard);
        QImage image = m_image;
        guard.unlock();
        if (made) ScheduleRepaint();
        return image;
    }
    if (!m_maker) return m_image;
    PictureMaker make = m_maker;
    const std::uint64_t version = m_nVersion;
    guard.unlock();
    // Made outside the lock: the presenter may hold its own locks while it presents.
    QImage image = make();
    guard.lock();
    if (m_nVersion == version) {
        m_image = image;
        m_maker = nullptr;
    }
    return image;
}

std::uint64_t VideoSurface::FrameCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nFrames;
}

bool VideoSurface::IsWindowAlive() const { return !m_hWnd || WidgetFromHwnd(m_hWnd) != nullptr; }

void VideoSurface::ScheduleRepaint() const
{
    if (!m_hWnd) return;
    {
        // One queued repaint at a time: fast presenters must not flood the UI thread.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bRepaintPending) return;
        m_bRepaintPending = true;
    }
    std::weak_ptr<VideoSurface> weak;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        auto found = Registry().find(m_hWnd);
        if (found != Registry().end()) weak = found->second;
    }
    HWND hWnd = m_hWnd;
    RunOnUiThread([weak, hWnd]() {
        auto surface = weak.lock();
        if (!surface) return;
        {
            std::lock_guard<std::mutex> guard(surface->m_lock);
            surface->m_bRepaintPending = false;
        }
        QWidget* pWidget = WidgetFromHwnd(hWnd);
        if (!pWidget) return;
        surface->InstallPainter();
        pWidget->update();
    });
}

void VideoSurface::InstallPainter()
{
    // UI thread only.
    if (m_bPainterInstalled) return;
    QWidget* pWidget = WidgetFromHwnd(m_hWnd);
    if (!pWidget) return;
    std::weak_ptr<VideoSurface> weak;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        auto found = Registry().find(m_hWnd);
        if (found != Registry().end()) weak = found->second;
    }
    new VideoSurfacePainter(pWidget, weak);
    // The picture covers the whole window: nothing behind it needs painting first.
    pWidget->setAttribute(Qt::WA_OpaquePaintEvent);
    m_bPainterInstalled = true;
}

}  // namespace win::ui
