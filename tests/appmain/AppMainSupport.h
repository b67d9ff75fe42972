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

#include "AppTestEnv.h"
#include "Setting.h"
#include "config_driver.h"
#include "win/afxwin.h"

// HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR (0700), XDG_CACHE_HOME in a scratch folder for one test.
using PrivateHome = apptest::ScratchHome;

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
