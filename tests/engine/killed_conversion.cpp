// A conversion killed half way (the program killed with SIGKILL) leaves the user's older file of the
// target's name byte for byte and nothing else in the folder: the output is written into a file
// without a name, which goes with the process.
//
// The conversion runs in a child process whose first progress callback tells the test, through a
// pipe, that it is writing, and then waits to be killed; so the kill lands at the same point every
// time.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

int g_handshake = -1;

void StopOnFirstProgress(int state, int, void*)
{
    if (state != 0) _exit(3);  // ended without stopping: the parent reads no byte
    const char c = 'w';
    if (write(g_handshake, &c, 1) != 1) _exit(2);
    for (;;)
        pause();
}

std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream f(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(f), {});
    }
    return out;
}

}  // namespace

TEST(EngineKilledConversion, LeavesTheOlderFileAndNothingElse)
{
    std::string plugin;
    const auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    std::string older(48 * 1024, '\0');
    for (size_t i = 0; i < older.size(); ++i)
        older[i] = static_cast<char>(i * 131 % 251);
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "MP4" : "AVI");
        const std::string folder = TempPath(mp4 ? "killed-mp4" : "killed-avi");
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string out = folder + (mp4 ? "/clip.mp4" : "/clip.avi");
        std::ofstream(out, std::ios::binary) << older;
        const auto before = Contents(folder);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            g_handshake = pipeFds[1];
            int widths[16], heights[16], handle = 0;
            if (AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, mp4 ? 4 : 1, mp4 ? 1 : 0, 0, nullptr,
                                   0, widths, heights, &handle) != 0)
                _exit(2);
            AVPLAY_SetConvertCallBack(handle, nullptr, StopOnFirstProgress);
            if (AVPLAY_StartConvert(handle, 0, 3000, out.c_str(), 0) != 0) _exit(2);
            for (;;)
                pause();
        }
        close(pipeFds[1]);
        char c = 0;
        const bool writing = read(pipeFds[0], &c, 1) == 1;
        close(pipeFds[0]);
        const auto during = Contents(folder);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(writing) << "the conversion did not report progress";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(during, before) << "nothing shows while the conversion writes";
        EXPECT_EQ(Contents(folder), before);
        fs::remove_all(folder);
    }
}
