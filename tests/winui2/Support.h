#pragma once
// Helpers of the common-control and system-service tests.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include <win/afxwin.h>
#include <win/ui/Shell.h>

#include <QtTestSupport.h>

// A top-level window that records the notifications of its controls and answers them.
class CNotifySink : public CWnd {
public:
    struct Note {
        UINT code;
        UINT_PTR id;
        std::vector<unsigned char> copy;  // the notification record as it was sent
    };
    std::vector<Note> m_notes;
    std::vector<std::pair<UINT, UINT>> m_commands;  // (code, id)
    std::function<LRESULT(NMHDR*)> m_answer;

    BOOL CreateSink(int cx = 400, int cy = 300)
    {
        return CreateEx(0, nullptr, L"sink", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr, 0);
    }

    template <typename T> std::vector<T> NotesOf(UINT code) const
    {
        std::vector<T> out;
        for (const Note& n : m_notes) {
            if (n.code == code && n.copy.size() >= sizeof(T)) {
                T v;
                std::memcpy(&v, n.copy.data(), sizeof(T));
                out.push_back(v);
            }
        }
        return out;
    }
    size_t CountOf(UINT code) const
    {
        size_t n = 0;
        for (const Note& note : m_notes)
            n += note.code == code ? 1 : 0;
        return n;
    }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        m_commands.emplace_back(HIWORD(wParam), LOWORD(wParam));
        return TRUE;
    }
};

// Size of the record behind each notification code the tests look at.
size_t NoteSize(UINT code);

inline BOOL CNotifySink::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    Note n{hdr->code, hdr->idFrom, {}};
    const size_t size = NoteSize(hdr->code);
    n.copy.assign(reinterpret_cast<unsigned char*>(hdr), reinterpret_cast<unsigned char*>(hdr) + size);
    m_notes.push_back(std::move(n));
    *pResult = m_answer ? m_answer(hdr) : 0;
    return TRUE;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void ClickAt(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, local, button);
    SendMouse(w, QEvent::MouseButtonRelease, local, button);
}

// Entry of the child processes the tests start (the test binary run with --child-role NAME).
int RunChildRole(const char* role, int argc, char** argv);

// Runs the test binary as a child in a role (first of args); returns its exit code (-1 when it did
// not end). The parent's loop keeps running meanwhile, so that its windows answer the child.
inline int RunChild(const QStringList& args)
{
    QProcess child;
    child.setProgram(QString::fromStdWString(AfxGetProgramPath()));
    child.setArguments(QStringList{QStringLiteral("--child-role")} + args);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    if (!child.waitForStarted(10000)) return -1;
    if (!PumpUntil([&] { return child.state() == QProcess::NotRunning; }, 30000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}
