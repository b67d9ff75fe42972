// The process-wide window-handle table and the UI-thread helpers of QtBridge.h.

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "window/WindowCore.h"
#include <win/ui/QtBridge.h>

namespace win::ui {
namespace {

struct Entry {
    QPointer<QWidget> widget;
    CWnd* wnd = nullptr;
    const QWidget* key = nullptr;  // the widget as registered, also once it is gone
};

class HandleTable {
public:
    static HandleTable& Instance()
    {
        static HandleTable table;
        return table;
    }

    HWND Register(QWidget* pWidget, CWnd* pWnd)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_byWidget.find(pWidget);
        if (found != m_byWidget.end()) {
            m_entries[found->second].wnd = pWnd;
            return ToHwnd(found->second);
        }
        // Ids grow and are never reused, so a stale handle never finds a newer window.
        uintptr_t id = m_nextId;
        m_nextId += 4;
        m_entries[id] = Entry{QPointer<QWidget>(pWidget), pWnd, pWidget};
        m_byWidget[pWidget] = id;
        return ToHwnd(id);
    }

    void Unregister(HWND hWnd)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(ToId(hWnd));
        if (it == m_entries.end()) {
            return;
        }
        auto byWidget = m_byWidget.find(it->second.key);
        if (byWidget != m_byWidget.end() && byWidget->second == it->first) {
            m_byWidget.erase(byWidget);
        }
        m_entries.erase(it);
    }

    void SetWnd(HWND hWnd, CWnd* pWnd)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(ToId(hWnd));
        if (it != m_entries.end()) {
            it->second.wnd = pWnd;
        }
    }

    QWidget* Widget(HWND hWnd)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(ToId(hWnd));
        return it == m_entries.end() ? nullptr : it->second.widget.data();
    }

    CWnd* Wnd(HWND hWnd)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(ToId(hWnd));
        return it == m_entries.end() ? nullptr : it->second.wnd;
    }

    HWND Find(const QWidget* pWidget)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byWidget.find(pWidget);
        return it == m_byWidget.end() ? nullptr : ToHwnd(it->second);
    }

private:
    static HWND ToHwnd(uintptr_t id) { return reinterpret_cast<HWND>(id); }
    static uintptr_t ToId(HWND h) { return reinterpret_cast<uintptr_t>(h); }

    std::mutex m_mutex;
    uintptr_t m_nextId = 0x10000;
    std::unordered_map<uintptr_t, Entry> m_entries;
    std::unordered_map<const QWidget*, uintptr_t> m_byWidget;
};

}  // namespace

HWND RegisterWidget(QWidget* pWidget, CWnd* pWnd) { return HandleTable::Instance().Register(pWidget, pWnd); }
void UnregisterHandle(HWND hWnd) { HandleTable::Instance().Unregister(hWnd); }
void SetHandleWnd(HWND hWnd, CWnd* pWnd) { HandleTable::Instance().SetWnd(hWnd, pWnd); }

}  // namespace win::ui

QWidget* WidgetFromHwnd(HWND hWnd)
{
    if (hWnd == nullptr) {
        return nullptr;
    }
    return win::ui::HandleTable::Instance().Widget(hWnd);
}

CWnd* WndFromHwnd(HWND hWnd)
{
    if (hWnd == nullptr) {
        return nullptr;
    }
    return win::ui::HandleTable::Instance().Wnd(hWnd);
}

HWND HwndFromWidget(QWidget* pWidget)
{
    if (pWidget == nullptr) {
        return nullptr;
    }
    if (HWND h = win::ui::HandleTable::Instance().Find(pWidget)) {
        return h;
    }
    // A widget made outside the layer: it gets a handle that lives as long as the widget.
    HWND h = win::ui::HandleTable::Instance().Register(pWidget, nullptr);
    QObject::connect(pWidget, &QObject::destroyed, [h]() { win::ui::HandleTable::Instance().Unregister(h); });
    return h;
}

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

namespace {

// Qt's event queue is not built with ThreadSanitizer, so its hand-over of a queued call from the
// posting thread to the UI thread is invisible to the sanitizer, and every read of the call's data
// on the UI thread would look like a race (or, hidden by a suppression, so would any real one). The
// hand-over is therefore also made under this lock: the poster holds it while Qt makes and queues
// the call, and the call, run or dropped undelivered, takes it before it touches anything the
// poster wrote. Recursive, because the poster's moved-from copies are destroyed under it.
std::recursive_mutex& HandOverLock()
{
    static std::recursive_mutex lock;
    return lock;
}

class QueuedCall {
public:
    explicit QueuedCall(std::function<void()> fn) : m_fn(std::move(fn)) {}
    QueuedCall(QueuedCall&& other) noexcept : m_fn(std::move(other.m_fn)) {}
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;
    QueuedCall& operator=(QueuedCall&&) = delete;
    ~QueuedCall() { Take(); }

    void operator()()
    {
        if (std::function<void()> fn = Take()) fn();
    }

private:
    std::function<void()> Take()
    {
        std::lock_guard lock(HandOverLock());
        return std::exchange(m_fn, nullptr);
    }

    std::function<void()> m_fn;
};

}  // namespace

void RunOnUiThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !fn) {
        return;
    }
    std::lock_guard lock(HandOverLock());
    QMetaObject::invokeMethod(app, QueuedCall(std::move(fn)), Qt::QueuedConnection);
}

void RunOnUiThreadBlocking(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !fn) {
        return;
    }
    if (IsUiThread()) {
        fn();
        return;
    }
    // A queued call the poster waits for under a lock of its own, so that the sanitizer sees the
    // hand-over both ways. The wait also ends when the call is dropped undelivered (its last copy
    // goes away with the application's queue).
    struct Rendezvous {
        std::mutex mutex;
        std::condition_variable done;
        bool bFinished = false;
    } rendezvous;
    // Its last copy goes with the queued call, run or dropped.
    std::shared_ptr<Rendezvous> finisher(&rendezvous, [](Rendezvous* p) {
        std::lock_guard lock(p->mutex);
        p->bFinished = true;
        p->done.notify_all();
    });
    RunOnUiThread([&fn, finisher]() { fn(); });
    finisher.reset();
    std::unique_lock lock(rendezvous.mutex);
    rendezvous.done.wait(lock, [&] { return rendezvous.bFinished; });
}

void PumpUiEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // Posted events may post more; a few rounds settle them without spinning forever.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Widgets of destroyed windows go away here too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
