// A process killed while it writes a file leaves the older file as it was and nothing else in its
// folder: the temporary file has no name, so the kernel drops it with the process.
//
// The writer runs in a child process that tells the test, through a pipe, when it is in the middle
// of its write and then waits to be killed; so the kill lands at the same point every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tempdir.h"
#include "win/files.h"
#include "win/profile.h"

namespace {

int g_handshake = -1;        // the child's end of the pipe
bool g_stopInFsync = false;  // the child stops when the writer flushes its file, before commit

[[noreturn]] void StopUntilKilled()
{
    const char c = 'w';
    if (write(g_handshake, &c, 1) != 1) _exit(2);
    for (;;)
        pause();
}

}  // namespace

// Every fsync of this test program passes here; only a child that asked for it stops in it.
extern "C" int fsync(int fd)
{
    if (g_stopInFsync) StopUntilKilled();
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

// Name and contents of every entry of a folder.
std::map<std::string, std::string> Contents(const ScratchDir& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Dir()))
        out[e.path().filename().string()] = dir.Read(e.path().filename().string());
    return out;
}

struct Outcome {
    std::map<std::string, std::string> during, after;
    bool killed = false;
};

// Runs write in a child that stops in the middle (at StopUntilKilled, or in the writer's flush
// when stopInFsync), looks at the folder, kills the child with SIGKILL and looks again.
Outcome KillMidWrite(const ScratchDir& dir, bool stopInFsync, const std::function<void()>& writer)
{
    Outcome o;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return o;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        g_handshake = pipeFds[1];
        g_stopInFsync = stopInFsync;
        writer();
        _exit(3);  // the writer ended without stopping: the parent reads no byte
    }
    close(pipeFds[1]);
    char c = 0;
    const bool stopped = child > 0 && read(pipeFds[0], &c, 1) == 1;
    close(pipeFds[0]);
    if (child <= 0) return o;
    if (stopped) o.during = Contents(dir);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    o.killed = stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    o.after = Contents(dir);
    return o;
}

}  // namespace

TEST(KilledWriters, LeaveTheOlderFileAndNothingElse)
{
    const std::string older = "[Map]\nLongitude=114.05\nLatitude=22.54\n";
    const std::string big(1 << 20, 'x');
    struct Case {
        const char* what;
        const char* name;
        bool stopInFsync;
        std::function<void(const std::string& path)> write;
    };
    const Case cases[] = {
        {"a streamed write, as a conversion's", "clip.mp4", false,
         [&](const std::string& path) {
             winbase::WriteFileAtomic(path, 0644, [&](int fd) {
                 if (!winbase::WriteAll(fd, big.data(), big.size())) return false;
                 StopUntilKilled();
             });
         }},
        {"a picture saved as a document", "shot.jpg", true,
         [&](const std::string& path) { winbase::SaveDocument(path, big); }},
        {"a settings write", "Player.ini", true,
         [&](const std::string& path) {
             const std::wstring wpath(path.begin(), path.end());
             WritePrivateProfileStringW(L"Map", L"Longitude", L"114.06", wpath.c_str());
         }},
        {"a new file that may replace nothing", "track.kml", true,
         [&](const std::string& path) {
             winbase::WriteFileAtomic(
                 path + ".new", 0644, [&](int fd) { return winbase::WriteAll(fd, big.data(), big.size()); }, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.Write(c.name, older);
        const std::map<std::string, std::string> before = Contents(dir);
        const Outcome o = KillMidWrite(dir, c.stopInFsync, [&] { c.write(dir.Path(c.name)); });
        ASSERT_TRUE(o.killed) << "the writer did not stop in the middle";
        EXPECT_EQ(o.during, before) << "nothing shows while the file is written";
        EXPECT_EQ(o.after, before);
    }
}

// Where the file system has no unnamed files the temporary file has a name; the write is still
// whole or nothing and leaves nothing when it ends normally.
TEST(KilledWriters, NamedTemporaryFilesStillGoWhenTheWriteEnds)
{
    const bool was = winbase::SetUnnamedTemporariesForTest(false);
    ScratchDir dir;
    dir.Write("a.txt", "old");
    EXPECT_FALSE(winbase::WriteFileAtomic(dir.Path("a.txt"), 0644,
                                          [](int fd) { return winbase::WriteAll(fd, "new", 3) && false; }));
    EXPECT_TRUE(
        winbase::WriteFileAtomic(dir.Path("b.txt"), 0644, [](int fd) { return winbase::WriteAll(fd, "b", 1); }));
    EXPECT_FALSE(winbase::WriteFileAtomic(
        dir.Path("a.txt"), 0644, [](int fd) { return winbase::WriteAll(fd, "new", 3); }, true));
    EXPECT_EQ(errno, EEXIST);
    winbase::SetUnnamedTemporariesForTest(was);
    EXPECT_EQ(Contents(dir), (std::map<std::string, std::string>{{"a.txt", "old"}, {"b.txt", "b"}}));
}
