#pragma once
// Driving the program's modal dialogs in tests: a script of steps run from inside the modal loops
// (each waits until its window is there), synthetic clicks and typing, message boxes caught through
// the layer's handler, and the program's language files.

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Language.h"
#include "QtTestSupport.h"
#include "Shots.h"
#include "win/afxwin.h"
#include "win/text.h"
#include "win/ui/QtBridge.h"

// The folder of the test program (build/bin), where the build lays out the run-time files.
inline std::string ProgramFolder() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }

// Texts of the shipped language file ("english" or "chinese").
inline void UseLanguage(const char* name)
{
    CLanguage::GetInstance()->SetFile(Utf8ToCString((ProgramFolder() + "language/" + name).c_str()));
}

// Message boxes are caught, recorded and answered (IDOK unless an answer was queued).
struct BoxCatcher {
    std::vector<std::wstring> texts;
    std::deque<int> answers;
    AfxMessageBoxHandler previous;
    BoxCatcher()
    {
        previous = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            texts.emplace_back(text != nullptr ? text : L"");
            if (answers.empty()) return IDOK;
            int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~BoxCatcher() { AfxSetMessageBoxHandler(previous); }
    BoxCatcher(const BoxCatcher&) = delete;
    BoxCatcher& operator=(const BoxCatcher&) = delete;
    std::wstring Last() const { return texts.empty() ? std::wstring() : texts.back(); }
};

// The shown dialog of a class (the modal one on top when several are up).
template <typename T> T* FindShown()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (T* p = dynamic_cast<T*>(WndFromHwnd(HwndFromWidget(modal)))) return p;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (T* p = dynamic_cast<T*>(WndFromHwnd(HwndFromWidget(w)))) return p;
    }
    return nullptr;
}

inline QWidget* ItemWidget(CWnd* pDlg, int id)
{
    CWnd* p = pDlg != nullptr ? pDlg->GetDlgItem(id) : nullptr;
    return p != nullptr ? p->GetWidget() : nullptr;
}

// Mouse press and release (twice for a double click) at a point of a control, as the list tests do.
inline void MouseAt(QWidget* w, QPoint local, bool bDouble = false)
{
    ASSERT_NE(w, nullptr);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (bDouble) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}
inline void ClickWidget(QWidget* w, QPoint at = QPoint(-1, -1))
{
    ASSERT_NE(w, nullptr);
    if (at.x() < 0) at = QPoint(w->width() / 2, w->height() / 2);
    MouseAt(w, at);
}
inline void ClickItem(CWnd* pDlg, int id) { ClickWidget(ItemWidget(pDlg, id)); }

// One key pressed and released on a widget; text is what the key types.
inline void KeyOn(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}
inline void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        const int key = c.isLetterOrNumber() && c.unicode() < 128 ? c.toUpper().unicode() : 0;
        KeyOn(w, key, Qt::NoModifier, QString(c));
    }
}

// A click on a list row's text, or on its check box.
inline void ClickListRow(CListCtrl& list, int item, bool bCheckBox = false)
{
    CRect rc;
    list.GetItemRect(item, &rc, bCheckBox ? LVIR_ICON : LVIR_LABEL);
    MouseAt(list.GetWidget(),
            bCheckBox ? QPoint(rc.CenterPoint().x, rc.CenterPoint().y) : QPoint(rc.left + 20, rc.CenterPoint().y));
}

// Replaces an edit's text the way a user does: select all, then type.
inline void TypeInto(CWnd* pDlg, int id, const QString& text)
{
    QWidget* w = ItemWidget(pDlg, id);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    KeyOn(w, Qt::Key_A, Qt::ControlModifier);
    KeyOn(w, Qt::Key_Delete);
    if (!text.isEmpty()) TypeText(w, text);
}

inline void PressKey(CWnd* pDlg, int id, Qt::Key key)
{
    QWidget* w = pDlg != nullptr ? (id != 0 ? ItemWidget(pDlg, id) : pDlg->GetWidget()) : nullptr;
    ASSERT_NE(w, nullptr);
    // Keys go where the focus is, as a keyboard's do.
    QWidget* focus = QApplication::focusWidget();
    if (id == 0 && focus != nullptr && w->isAncestorOf(focus))
        w = focus;
    else if (id == 0 && focus != nullptr)
        focus->clearFocus();
    KeyOn(w, key);
}

// Steps run one after another from the event loop (so from inside modal loops). A step runs once
// its precondition holds; the next step is queued before it runs, because a step may open a modal
// dialog and only return when that closes.
class DialogScript {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
        std::string what;
    };
    // A step on the shown dialog of class T.
    template <typename T> DialogScript& On(const std::string& what, std::function<void(T*)> act)
    {
        m_steps.push_back(Step{[] { return FindShown<T>() != nullptr; }, [act] { act(FindShown<T>()); }, what});
        return *this;
    }
    DialogScript& Do(const std::string& what, std::function<void()> act)
    {
        m_steps.push_back(Step{[] { return true; }, std::move(act), what});
        return *this;
    }
    DialogScript& When(const std::string& what, std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.push_back(Step{std::move(ready), std::move(act), what});
        return *this;
    }
    void Start()
    {
        m_timer.start();
        Schedule(0);
    }
    bool Finished() const { return m_nDone == m_steps.size(); }
    // The step that never became ready, for the failure message.
    std::string Stuck() const { return m_stuck; }

private:
    void Schedule(size_t i)
    {
        if (i >= m_steps.size()) return;
        QTimer::singleShot(i == 0 ? 0 : 1, &m_context, [this, i] { Run(i); });
    }
    void Run(size_t i)
    {
        if (i >= m_steps.size()) return;
        if (!m_steps[i].ready()) {
            if (m_timer.elapsed() > 20000) {
                m_stuck = m_steps[i].what;
                // Close whatever is modal so the test ends instead of hanging.
                if (QWidget* w = QApplication::activeModalWidget()) {
                    if (CWnd* p = WndFromHwnd(HwndFromWidget(w))) p->PostMessage(WM_COMMAND, IDCANCEL, 0);
                }
                return;
            }
            QTimer::singleShot(5, &m_context, [this, i] { Run(i); });
            return;
        }
        m_timer.restart();
        Schedule(i + 1);
        m_steps[i].act();
        ++m_nDone;
    }

    // Timers die with the script, so none fires into a finished test.
    QObject m_context;
    std::vector<Step> m_steps;
    size_t m_nDone = 0;
    QElapsedTimer m_timer;
    std::string m_stuck;
};

// The window as a person sees it, written under $KORVANE_SHOTS.
inline void Shot(CWnd* pWnd, const std::string& name)
{
    ASSERT_NE(pWnd, nullptr);
    // No event pumping here: it would run the script's next step before this one is done.
    EXPECT_FALSE(WriteShot(pWnd->GetWidget(), name.c_str()).empty()) << name;
}
