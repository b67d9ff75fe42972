#pragma once
// Helpers of the start-up, wrapper and popup tests: private HOME and XDG folders, the shown popup
// of a class, its buttons clicked and keys pressed the way a user does.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Setting.h"
#include "config_driver.h"
#include "win/afxwin.h"

// HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR (0700), XDG_CACHE_HOME in a scratch folder for one test.
class PrivateHome {
public:
    PrivateHome()
    {
        const QString base = m_dir.path();
        for (const char* sub : {"home", "config", "run", "cache"}) QDir(base).mkpath(QString::fromUtf8(sub));
        QFile::setPermissions(base + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
        Set("HOME", "home");
        Set("XDG_CONFIG_HOME", "config");
        Set("XDG_RUNTIME_DIR", "run");
        Set("XDG_CACHE_HOME", "cache");
        CSetting::DestroyInstance();
    }
    ~PrivateHome()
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

// A key pressed and released on the widget that has the focus (or the given one).
inline void PressKeyOn(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    ASSERT_NE(w, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &up);
}

// A dialog script that lives to the end of the test program: its last step's follow-up is queued in
// the event loop and may run after the dialog that started it has returned.
inline DialogScript& NewScript()
{
    static std::deque<DialogScript> scripts;
    return scripts.emplace_back();
}

inline QWidget* FocusOr(CWnd* pWnd)
{
    QWidget* f = QApplication::focusWidget();
    return f != nullptr ? f : pWnd->GetWidget();
}
