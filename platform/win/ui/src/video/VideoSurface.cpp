// Video surface: the latest engine picture of a window, painted on the UI thread.
#include <win/ui/VideoSurface.h>

#include <win/ui/QtBridge.h>

#include <QEvent>
#include <QPainter>
#include <QPointer>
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
        if (pEvent->type() != QEvent::Paint)
            return false;
        auto pWidget = qobject_cast<QWidget*>(pObject);
        auto surface = m_surface.lock();
        if (!pWidget || !surface)
            return false;
        QImage image = surface->LatestFrame();
        if (image.isNull())
            return false;
        QPainter painter(pWidget);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(pWidget->rect(), image);
        return true;
    }

private:
    std::weak_ptr<VideoSurface> m_surface;
};

VideoSurface::VideoSurface(HWND hWnd) : m_hWnd(hWnd) {}

VideoSurface::~VideoSurface() = default;

std::shared_ptr<VideoSurface> VideoSurface::ForWindow(HWND hWnd)
{
    if (!hWnd || !WidgetFromHwnd(hWnd))
        return nullptr;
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
        if (auto surface = found->second.lock())
            return surface;
    }
    std::shared_ptr<VideoSurface> surface(new VideoSurface(hWnd));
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
        ++m_nVersion;
        ++m_nFrames;
    }
    ScheduleRepaint();
}

void VideoSurface::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_image = QImage();
        m_maker = nullptr;
        ++m_nVersion;
    }
    ScheduleRepaint();
}

void VideoSurface::Refit()
{
    ScheduleRepaint();
}

QImage VideoSurface::LatestFrame() const
{
    PictureMaker make;
    std::uint64_t version;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_maker)
            return m_image;
        make = m_maker;
        version = m_nVersion;
    }
    // Made outside the lock: the presenter may hold its own locks while it presents.
    QImage image = make();
    std::lock_guard<std::mutex> guard(m_lock);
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

bool VideoSurface::IsWindowAlive() const
{
    return !m_hWnd || WidgetFromHwnd(m_hWnd) != nullptr;
}

void VideoSurface::ScheduleRepaint()
{
    if (!m_hWnd)
        return;
    {
        // One queued repaint at a time: fast presenters must not flood the UI thread.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bRepaintPending)
            return;
        m_bRepaintPending = true;
    }
    std::weak_ptr<VideoSurface> weak;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        auto found = Registry().find(m_hWnd);
        if (found != Registry().end())
            weak = found->second;
    }
    HWND hWnd = m_hWnd;
    RunOnUiThread([weak, hWnd]() {
        auto surface = weak.lock();
        if (!surface)
            return;
        {
            std::lock_guard<std::mutex> guard(surface->m_lock);
            surface->m_bRepaintPending = false;
        }
        QWidget* pWidget = WidgetFromHwnd(hWnd);
        if (!pWidget)
            return;
        surface->InstallPainter();
        pWidget->update();
    });
}

void VideoSurface::InstallPainter()
{
    // UI thread only.
    if (m_bPainterInstalled)
        return;
    QWidget* pWidget = WidgetFromHwnd(m_hWnd);
    if (!pWidget)
        return;
    std::weak_ptr<VideoSurface> weak;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        auto found = Registry().find(m_hWnd);
        if (found != Registry().end())
            weak = found->second;
    }
    new VideoSurfacePainter(pWidget, weak);
    m_bPainterInstalled = true;
}

}  // namespace win::ui
