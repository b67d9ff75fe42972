// The environment of the view and main-window tests: settings and English texts from the program
// folder with a scratch user folder (HOME and XDG folders), an application object whose main window
// records what is sent or posted to it, and mouse and wheel helpers.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Language.h"
#include "Setting.h"
#include "win/afxwin.h"
#include "win/profile.h"

namespace apptest {

inline std::string ProgramDir() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }

// A window that keeps every message of the program's range sent or posted to it; with
// m_windowMessages also commands, device changes, close requests and key presses.
class CRecorder : public CWnd {
public:
    explicit CRecorder(bool windowMessages = false) : m_windowMessages(windowMessages) {}
    BOOL Make(int w = 800, int h = 600)
    {
        return CreateEx(0, nullptr, L"recorder", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, 0);
    }
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> m_msgs;
    bool m_windowMessages;
    // Answers device changes instead of recording them (only with m_windowMessages).
    std::function<LRESULT(WPARAM, LPARAM)> m_onDevice;
    size_t Count(UINT message) const
    {
        size_t n = 0;
        for (const auto& m : m_msgs)
            n += m.first == message;
        return n;
    }
    // The last message of that kind; {0, 0} when none.
    std::pair<WPARAM, LPARAM> Last(UINT message) const
    {
        for (auto it = m_msgs.rbegin(); it != m_msgs.rend(); ++it) {
            if (it->first == message) return it->second;
        }
        return {0, 0};
    }
    std::vector<LPARAM> Params(UINT message) const
    {
        std::vector<LPARAM> out;
        for (const auto& m : m_msgs) {
            if (m.first == message) out.push_back(m.second.second);
        }
        return out;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const bool windowMessage =
            message == WM_COMMAND || message == WM_DEVICECHANGE || message == WM_CLOSE || message == WM_KEYDOWN;
        if ((message >= WM_USER && message < 0x8000) || (m_windowMessages && windowMessage)) {
            if (message == WM_DEVICECHANGE && m_onDevice) return m_onDevice(wParam, lParam);
            m_msgs.push_back({message, {wParam, lParam}});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CTestApp : public CWinApp {};

// Settings and language from the program folder (English), the user's folders in a scratch place.
class Env {
public:
    explicit Env(const std::string& extraIni = "", bool recordWindowMessages = false)
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* old = std::getenv(name);
            m_saved.push_back({name, old != nullptr, old != nullptr ? std::string(old) : std::string()});
        }
        QDir().mkpath(m_dir.path() + "/home");
        QDir().mkpath(m_dir.path() + "/cache");
        setenv("HOME", (m_dir.path() + "/home").toStdString().c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toStdString().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_dir.path().toStdString().c_str(), 1);
        QDir().mkpath(m_dir.path() + "/player");
        std::ifstream seed(ProgramDir() + "Player.ini", std::ios::binary);
        std::stringstream ss;
        ss << seed.rdbuf();
        std::string ini = ss.str();
        const size_t lang = ini.find("LANG=1");
        if (lang != std::string::npos) ini.replace(lang, 6, "LANG=2");
        ini += "\n" + extraIni + "\n";
        std::ofstream(m_dir.path().toStdString() + "/player/Player.ini", std::ios::binary) << ini;
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        CSetting::DestroyInstance();
        CLanguage::DestroyInstance();
        const std::wstring exe = QString::fromStdString(ProgramDir() + "korvane").toStdWString();
        CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
        m_main.m_windowMessages = recordWindowMessages;
        m_main.Make(300, 200);
        m_app.m_pMainWnd = &m_main;
    }
    ~Env()
    {
        m_app.m_pMainWnd = nullptr;
        m_main.DestroyWindow();
        CSetting::DestroyInstance();
        CLanguage::DestroyInstance();
        for (const Saved& s : m_saved) {
            if (s.had) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    CRecorder& Main() { return m_main; }
    QString Folder() const { return m_dir.path(); }
    // Sets one key of the user's Player.ini.
    void SetIni(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        WritePrivateProfileStringW(section, key, value, CSetting::GetIniPath());
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    QTemporaryDir m_dir;
    std::vector<Saved> m_saved;
    CTestApp m_app;
    CRecorder m_main;
};

// Lets posted messages and timers run for a while (only where nothing can be waited for).
inline void Pump(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Presses and double clicks hold the button, releases and moves none unless `held` says so.
inline void Mouse(CWnd& wnd, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons held = Qt::NoButton)
{
    QWidget* w = wnd.GetWidget();
    if (held == Qt::NoButton && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) held = button;
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void Click(CWnd& wnd, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    Mouse(wnd, QEvent::MouseButtonPress, p, button);
    Mouse(wnd, QEvent::MouseButtonRelease, p, button);
}
inline void DoubleClick(CWnd& wnd, QPoint p)
{
    Click(wnd, p);
    Mouse(wnd, QEvent::MouseButtonDblClick, p);
    Mouse(wnd, QEvent::MouseButtonRelease, p);
}
inline void Wheel(CWnd& wnd, QPoint p, int delta)
{
    QWidget* w = wnd.GetWidget();
    QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

inline QImage Grab(CWnd& wnd) { return wnd.GetWidget()->grab().toImage(); }

// HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR (0700) and XDG_CACHE_HOME in a scratch folder for one test;
// the settings are dropped on both ends so none leak between tests.
class ScratchHome {
public:
    ScratchHome()
    {
        const QString base = m_dir.path();
        for (const char* sub : {"home", "config", "run", "cache"})
            QDir(base).mkpath(QString::fromUtf8(sub));
        QFile::setPermissions(base + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Set("HOME", "home");
        Set("XDG_CONFIG_HOME", "config");
        Set("XDG_RUNTIME_DIR", "run");
        Set("XDG_CACHE_HOME", "cache");
        CSetting::DestroyInstance();
    }
    ~ScratchHome()
    {
        CSetting::DestroyInstance();
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had) {
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                ::unsetenv(it->name.c_str());
            }
        }
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    std::string Path(const char* sub = "") const
    {
        const std::string base = m_dir.path().toStdString();
        return *sub ? base + "/" + sub : base;
    }
    // The user's Player.ini, written before the settings are loaded.
    void WritePlayerIni(const std::string& text) const
    {
        QDir().mkpath(QString::fromStdString(Path("config") + "/player"));
        QFile f(QString::fromStdString(Path("config") + "/player/Player.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.c_str());
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    void Set(const char* name, const char* sub)
    {
        const char* old = std::getenv(name);
        m_saved.push_back(Saved{name, old != nullptr, old != nullptr ? old : ""});
        ::setenv(name, Path(sub).c_str(), 1);
    }
    QTemporaryDir m_dir;
    std::vector<Saved> m_saved;
};

}  // namespace apptest
