// The program as a user starts it, in-process through KorvaneMain with the real start-up, engine and
// plug-ins: a folder on the command line, a second start handing over another folder, a drop of two
// folders, and a recording file on the command line.
#include "KorvaneDlg.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>

#include "Shots.h"
#include "Utils.h"
#include "search_support.h"
#include "win/text.h"
#include "win/ui/Shell.h"

extern char** environ;

using namespace searchtest;

namespace {

std::vector<std::string> Days(CKorvaneDlg* dlg)
{
    std::vector<std::string> out;
    for (const CString& r : dlg->GetInterimPage()->GetDayTexts()) out.push_back(CStringToUtf8(r).GetString());
    return out;
}

// Start, channels and alarm of each row (the duration is left out).
std::vector<std::string> Starts(CKorvaneDlg* dlg)
{
    std::vector<std::string> out;
    for (const CString& r : dlg->GetInterimPage()->GetRowTexts()) {
        const std::string row = CStringToUtf8(r).GetString();
        const size_t a = row.find(" | ");
        const size_t b = row.find(" | ", a + 3);
        const size_t c = row.find(" | ", b + 3);
        out.push_back(row.substr(0, a) + "/" + row.substr(b + 3, c - b - 3));
    }
    return out;
}

bool Settled(CKorvaneDlg* dlg)
{
    return PumpUntil([&] { return !dlg->IsLoadingVisible(); }, 30000);
}

// Runs the program with these arguments; inside its modal run, check(main window) does the test's
// steps. Returns the program's exit code.
int RunProgram(const std::vector<std::string>& args, const std::function<void(CKorvaneDlg*)>& check)
{
    std::vector<std::string> owned = {"korvane"};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    bool ran = false;
    SetKorvaneMainWindowHook([&](CWnd* pMain) {
        auto* dlg = dynamic_cast<CKorvaneDlg*>(pMain);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr) return;
        ran = true;
        // Every message box is kept and answered OK (the closing question included).
        auto boxes = std::make_shared<std::vector<CString>>();
        AfxSetMessageBoxHandler([boxes](HWND, LPCTSTR text, LPCTSTR, UINT) {
            boxes->emplace_back(text);
            return IDOK;
        });
        check(dlg);
        EXPECT_TRUE(boxes->empty()) << CStringToUtf8(boxes->empty() ? CString() : boxes->front()).GetString();
        boxes->clear();
        dlg->SendMessage(WM_CLOSE, 0, 0);
        EXPECT_EQ(boxes->size(), 1u);   // the closing question
    });
    const int code = KorvaneMain(static_cast<int>(owned.size()), argv.data());
    SetKorvaneMainWindowHook({});
    EXPECT_TRUE(ran);
    return code;
}

// The real program in another process; its exit code, -1 when it did not end in time.
int RunSecondProcess(const std::string& path)
{
    const std::string program = std::string(GetAppPathA()) + "korvane";
    std::vector<std::string> owned = {program, path};
    std::vector<char*> argv = {owned[0].data(), owned[1].data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // The first instance answers from its event loop: keep it running while the second waits.
    const bool ended = PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(MainDlgStartup, FolderOnTheCommandLineThenASecondStartAndADrop)
{
    ScopedHome home;
    TempFolder tree;
    TempFolder other;
    TempFolder third;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    ASSERT_TRUE(WriteQelsDayOf(other.Path(), 2025, 3, 4, {{7, 0, 0, false}}));
    ASSERT_TRUE(WriteQelsDayOf(third.Path(), 2024, 5, 6, {{8, 0, 0, true}}));

    const int code = RunProgram({tree.Path()}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2026-12-10", "2026-12-11", "2026-12-12", "2026-12-13"}));
        EXPECT_EQ(dlg->GetInterimPage()->GetSelectedDay(), 0);
        EXPECT_EQ(Starts(dlg), (std::vector<std::string>{"2026-12-10 09:00:00/2", "2026-12-10 14:00:00/2",
                                                         "2026-12-10 16:30:00/2"}));
        EXPECT_FALSE(WriteShot(dlg->GetWidget(), "main-window.png").empty());

        // A second start hands its folder over and ends without a window.
        EXPECT_EQ(RunSecondProcess(other.Path()), 0);
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetSearchPath() == Utf8ToCString(other.Path().c_str()); }, 30000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2025-03-04"}));
        EXPECT_EQ(Starts(dlg), (std::vector<std::string>{"2025-03-04 07:00:00/2"}));

        // A drop of two folders searches the first.
        winui::DeliverDroppedFiles(dlg->GetSafeHwnd(),
                                   {Utf8ToCString(third.Path().c_str()).str(), Utf8ToCString(tree.Path().c_str()).str()},
                                   POINT{100, 100});
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetSearchPath() == Utf8ToCString(third.Path().c_str()); }, 30000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2024-05-06"}));
    });
    EXPECT_EQ(code, 0);
}

TEST(MainDlgStartup, RecordingFileOnTheCommandLineSelectsItsDayAndGroup)
{
    ScopedHome home;
    TempFolder tree;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(tree.Sub("2026-12-12"))) {
        const std::string name = e.path().filename().string();
        if (name.find("-120000-") != std::string::npos && name[5] == '2') file = e.path().string();
    }
    ASSERT_FALSE(file.empty());
    const int code = RunProgram({file}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsVideoPageVisible(); }));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2026-12-12"}));
        EXPECT_EQ(dlg->GetInterimPage()->GetSelectedDay(), 0);
        EXPECT_EQ(Starts(dlg), (std::vector<std::string>{"2026-12-12 11:00:00/2", "2026-12-12 12:00:00/2"}));
        EXPECT_EQ(dlg->GetVideoGrid()->GetCurGroup(), 1);
        EXPECT_TRUE(dlg->GetPlayFile().IsEmpty());
    });
    EXPECT_EQ(code, 0);
}
