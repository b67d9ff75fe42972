// Termination signals as events of the UI thread. A handler may only do async-signal-safe work, so
// it writes the signal's number into a pipe (the self-pipe); a notifier on the other end reads it in
// the event loop, where the program's handler may close windows as a user would.

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <win/ui/QtBridge.h>
#include <win/ui/Shell.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Plain integers, set before the handler is installed. The pipe stays open to the end of the process:
// a handler running on another thread while handling stops must never write into a reused number.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}
QPointer<QSocketNotifier>& Notifier()
{
    static QPointer<QSocketNotifier> notifier;
    return notifier;
}
std::function<void(int)>& Handler()
{
    static std::function<void(int)> handler;
    return handler;
}

void OnSignal(int sig)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(sig);
    if (::write(g_writeFd, &number, 1) < 0) {
        // A full pipe already holds wake-ups enough: the program is closing anyway.
    }
    errno = saved;
}

void Drain()
{
    unsigned char buf[64];
    for (;;) {
        const ssize_t n = ::read(g_readFd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            std::function<void(int)> handler;
            {
                std::lock_guard guard(Lock());
                handler = Handler();
            }
            if (handler) handler(buf[i]);
        }
    }
}

void Restore()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &dfl, nullptr);
}

}  // namespace

BOOL AfxHandleTerminationSignals(std::function<void(int)> onSignal)
{
    if (!onSignal || QCoreApplication::instance() == nullptr || !IsUiThread()) return FALSE;
    {
        std::lock_guard guard(Lock());
        Handler() = std::move(onSignal);
    }
    if (g_readFd < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return FALSE;
        g_readFd = fds[0];
        g_writeFd = fds[1];
    }
    if (!Notifier()) {
        // A child of the application: it goes with the event loop it belongs to.
        auto* notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { Drain(); });
        Notifier() = notifier;
    }
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) {
        if (::sigaction(sig, &sa, nullptr) != 0) {
            AfxStopHandlingTerminationSignals();
            return FALSE;
        }
    }
    return TRUE;
}

void AfxStopHandlingTerminationSignals()
{
    Restore();
    delete Notifier().data();
    std::lock_guard guard(Lock());
    Handler() = nullptr;
}
