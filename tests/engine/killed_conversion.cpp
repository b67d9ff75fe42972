// A conversion killed half way (the program killed with SIGKILL) leaves the user's older file of the
// target's name byte for byte and nothing else in the folder: the output is written into a file
// without a name, which goes with the process.
//
// The conversion runs in a helper program whose first progress callback tells the test, through a
// pipe, that it is writing, and then waits to be killed; so the kill lands at the same point every
// time.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // only descriptor 3 goes on to the helper
        const std::string helper = fs::read_symlink("/proc/self/exe").parent_path() / "engine_convert_until_killed";
        const std::string root = Recordings().qelsRoot, day = Recordings().qelsDay;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (pipeFds[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(pipeFds[1], 3) != 3) _exit(2);
            execl(helper.c_str(), helper.c_str(), root.c_str(), day.c_str(), out.c_str(), mp4 ? "1" : "0",
                  static_cast<char*>(nullptr));
            _exit(2);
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
