// The program as a user starts it, in this process through KorvaneMain with the real start-up,
// engine and plug-ins, and the real program started again in another process (a second start).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "KorvaneApp.h"
#include "KorvaneDlg.h"
#include "Utils.h"
#include "search_support.h"
#include "win/text.h"

extern char** environ;

namespace maintest {

// Every message box the program shows while a test runs: its text is kept and a question is
// answered Yes, anything else OK.
struct Boxes {
    std::vector<CString> texts;
    AfxMessageBoxHandler previous;
    Boxes()
    {
        previous = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT type) {
            texts.emplace_back(text != nullptr ? text : L"");
            return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~Boxes() { AfxSetMessageBoxHandler(previous); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
};

// Runs the program with these arguments; inside its modal run, check(main window, its message
// boxes) does the test's steps, then the window is closed, which asks one question. Returns the
// program's exit code.
inline int RunProgram(const std::vector<std::string>& args,
                      const std::function<void(CKorvaneDlg*, Boxes&)>& check)
{
    std::vector<std::string> owned = {"korvane"};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    bool ran = false;
    SetKorvaneMainWindowHook([&](CWnd* pMain) {
        auto* dlg = dynamic_cast<CKorvaneDlg*>(pMain);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr) return;
        ran = true;
        Boxes boxes;
        check(dlg, boxes);
        boxes.texts.clear();
        dlg->SendMessage(WM_CLOSE, 0, 0);
        EXPECT_EQ(boxes.texts.size(), 1u);  // the closing question
    });
    const int code = KorvaneMain(static_cast<int>(owned.size()), argv.data());
    SetKorvaneMainWindowHook({});
    EXPECT_TRUE(ran);
    return code;
}

// The same for a test that expects no message box of its own steps.
inline int RunProgramWithoutBoxes(const std::vector<std::string>& args,
                                  const std::function<void(CKorvaneDlg*)>& check)
{
    return RunProgram(args, [&](CKorvaneDlg* dlg, Boxes& boxes) {
        check(dlg);
        EXPECT_TRUE(boxes.texts.empty()) << CStringToUtf8(boxes.texts.empty() ? CString() : boxes.texts.front()).GetString();
    });
}

// The list has been loaded: the loading notice is gone.
inline bool Settled(CKorvaneDlg* dlg)
{
    return PumpUntil([&] { return !dlg->IsLoadingVisible(); }, 30000);
}

// The real program in another process, given the argument's bytes as they are; its exit code, -1
// when it did not end in time. The first instance answers from its event loop: it is kept running
// while the second waits.
inline int RunSecondProcess(const std::string& arg)
{
    const std::string program = std::string(GetAppPathA()) + "korvane";
    std::vector<std::string> owned = {program, arg};
    std::vector<char*> argv = {owned[0].data(), owned[1].data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    const bool ended = PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace maintest
