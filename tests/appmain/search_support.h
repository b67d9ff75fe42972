// Pieces of the search, list-loading and main-window tests: generated recorder trees, a window that
// records what is posted to it, and a temporary folder.
#pragma once

#include <recgen/AviWriter.h>
#include <recgen/QelsWriter.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "QtTestSupport.h"
#include "win/ui/Wnd.h"

namespace searchtest {

// A folder removed with everything in it at the end of the test; readable by every user.
class TempFolder {
public:
    TempFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "korvane-search-XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr) {
            m_path = templ;
            ::chmod(m_path.c_str(), 0755);
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string Sub(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct Clip {
    int hour, minute, second;
    bool alarm;
};

// One .h264 day of two channels with the given clips (2 s each, small pictures).
inline bool WriteQelsDayOf(const std::string& root, int year, int month, int day, const std::vector<Clip>& clips)
{
    recgen::QelsDayPlan plan;
    plan.year = year;
    plan.month = month;
    plan.day = day;
    plan.channels = 2;
    plan.video.width = 160;
    plan.video.height = 120;
    plan.video.fps = 10;
    plan.video.gop = 10;
    for (const Clip& c : clips)
        plan.clips.push_back(recgen::QelsClip{c.hour, c.minute, c.second, 2.0, c.alarm});
    std::string error;
    const auto files = recgen::WriteQelsDay(root, plan, &error);
    EXPECT_FALSE(files.empty()) << error;
    return !files.empty();
}

inline bool WriteAviDayOf(const std::string& root, int year, int month, int day, const std::vector<Clip>& clips)
{
    recgen::AviTreePlan plan;
    plan.root = root;
    plan.year = year;
    plan.month = month;
    plan.day = day;
    plan.channels = 2;
    plan.width = 160;
    plan.height = 120;
    plan.fps = 10;
    plan.gop = 10;
    plan.clips.clear();
    for (const Clip& c : clips)
        plan.clips.push_back(recgen::AviClipPlan{c.hour, c.minute, c.second, 2, c.alarm});
    std::string error;
    const bool ok = recgen::WriteAviTree(plan, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// The tree the main-window tests search: three .h264 days and one AVI day, two channels each.
//   2026-12-10  09:00:00, 14:00:00 (alarm), 16:30:00
//   2026-12-11  10:15:00
//   2026-12-12  11:00:00 (alarm), 12:00:00
//   2026-12-13  AVI 08:45:00
inline bool WriteStandardTree(const std::string& root)
{
    return WriteQelsDayOf(root, 2026, 12, 10, {{9, 0, 0, false}, {14, 0, 0, true}, {16, 30, 0, false}}) &&
           WriteQelsDayOf(root, 2026, 12, 11, {{10, 15, 0, false}}) &&
           WriteQelsDayOf(root, 2026, 12, 12, {{11, 0, 0, true}, {12, 0, 0, false}}) &&
           WriteAviDayOf(root, 2026, 12, 13, {{8, 45, 0, false}});
}

// A folder below base whose path is exactly `bytes` long, of Chinese names as a user gives them (three
// bytes a character), made up with 'x' where a character does not fit.
inline std::string LongFolder(const std::string& base, size_t bytes)
{
    std::string path = base;
    while (path.size() + 1 < bytes) {
        const size_t room = std::min<size_t>(bytes - path.size() - 1, 180);
        std::string part;
        while (part.size() + 3 <= room)
            part += "\xE5\xBD\x95";
        part.append(room - part.size(), 'x');
        path += "/" + part;
    }
    return path;
}

// A left click as the user makes it: press and release at a point of the widget.
inline void ClickAt(QWidget* w, int x, int y)
{
    const QPoint at(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// A key pressed and released on the widget, as the keyboard delivers it.
inline void KeyOn(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
}

// A window that keeps every WM_USER-range message posted to it, in order.
class CMessageLog : public CWnd {
public:
    BOOL Make() { return CreateEx(0, nullptr, L"log", WS_POPUP, 0, 0, 10, 10, nullptr, 0); }
    std::vector<std::pair<UINT, WPARAM>> Messages()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_messages;
    }
    size_t Count(UINT message)
    {
        size_t n = 0;
        for (const auto& m : Messages())
            n += m.first == message;
        return n;
    }
    // Posts a marker and pumps until it arrives: whatever was posted before it has arrived too.
    bool Flush()
    {
        const UINT marker = WM_USER + 0x7000;
        const size_t before = Count(marker);
        if (!PostMessage(marker, 0, 0)) return false;
        return PumpUntil([&] { return Count(marker) > before; });
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER) {
            std::lock_guard<std::mutex> g(m_lock);
            m_messages.emplace_back(message, wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<UINT, WPARAM>> m_messages;
};

}  // namespace searchtest

#include <QTemporaryDir>

#include <functional>

#include "AppTestEnv.h"
#include "Setting.h"
#include "win/afxwin.h"

namespace searchtest {

// HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and XDG_CACHE_HOME in a scratch folder for one test.
using ScopedHome = apptest::ScratchHome;

// Message boxes answered by the test: every text is kept; the answer comes from a function.
class BoxRecorder {
public:
    explicit BoxRecorder(int answer = IDOK)
    {
        m_answer = [answer](const CString&) { return answer; };
        m_previous = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            m_texts.emplace_back(text != nullptr ? text : L"");
            return m_answer(m_texts.back());
        });
    }
    ~BoxRecorder() { AfxSetMessageBoxHandler(std::move(m_previous)); }
    void Answer(int answer)
    {
        m_answer = [answer](const CString&) { return answer; };
    }
    // The function sees each box as it comes, with the windows as they are under it.
    void Answer(std::function<int(const CString&)> answer) { m_answer = std::move(answer); }
    // Answers in turn; IDCANCEL once they run out.
    void Script(std::vector<int> answers)
    {
        m_answer = [answers, n = size_t(0)](const CString&) mutable {
            return n < answers.size() ? answers[n++] : IDCANCEL;
        };
    }
    std::vector<CString> m_texts;

private:
    std::function<int(const CString&)> m_answer;
    AfxMessageBoxHandler m_previous;
};

}  // namespace searchtest
