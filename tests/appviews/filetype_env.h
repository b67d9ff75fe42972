// The environment of the File-page view tests: settings loaded from the program folder (theme,
// language files) with a scratch user folder and English texts, an application object whose main
// window records what is posted to it, and a host window for the views.
#pragma once

#include <QCoreApplication>
#include <QDir>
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
#include "QtTestSupport.h"
#include "Setting.h"
#include "win/afxwin.h"
#include "win/profile.h"

namespace filepage {

inline std::string ProgramDir() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }

// A window that keeps every message of the program's range sent or posted to it.
class CRecorder : public CWnd {
public:
    BOOL Make(int w = 800, int h = 600)
    {
        return CreateEx(0, nullptr, L"recorder", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, 0);
    }
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> m_msgs;
    std::function<LRESULT(WPARAM, LPARAM)> m_onDevice;
    size_t Count(UINT message) const
    {
        size_t n = 0;
        for (const auto& m : m_msgs) n += m.first == message;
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
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if ((message >= WM_USER && message < 0x8000) || message == WM_COMMAND || message == WM_DEVICECHANGE ||
            message == WM_CLOSE || message == WM_KEYDOWN) {
            if (message == WM_DEVICECHANGE && m_onDevice) return m_onDevice(wParam, lParam);
            m_msgs.push_back({message, {wParam, lParam}});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CTestApp : public CWinApp {};

// Settings and language from the program folder, the user's folder in a scratch place.
class Env {
public:
    explicit Env(const std::string& extraIni = "")
    {
        m_old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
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
        m_main.Make(300, 200);
        m_app.m_pMainWnd = &m_main;
    }
    ~Env()
    {
        m_app.m_pMainWnd = nullptr;
        m_main.DestroyWindow();
        CSetting::DestroyInstance();
        CLanguage::DestroyInstance();
        if (m_old.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        }
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    CRecorder& Main() { return m_main; }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::string m_old;
    CTestApp m_app;
    CRecorder m_main;
};

// Posted messages arrive once the queue runs.
inline void Pump(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline void Mouse(CWnd& wnd, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* w = wnd.GetWidget();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, p, w->mapToGlobal(p), button, held, Qt::NoModifier);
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

} // namespace filepage
