// A process killed while it writes a file leaves the older file as it was and nothing else in its
// folder: the temporary file has no name, so the kernel drops it with the process.
//
// The writer runs in a child process that tells the test, through a pipe, when it is in the middle
// of its write and then waits to be killed; so the kill lands at the same point every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
    // The temporary file of a name as long as a name may be gets a shorter one.
    const std::string longest(255, 'n');
    EXPECT_TRUE(
        winbase::WriteFileAtomic(dir.Path(longest), 0644, [](int fd) { return winbase::WriteAll(fd, "n", 1); }));
    winbase::SetUnnamedTemporariesForTest(was);
    EXPECT_EQ(Contents(dir), (std::map<std::string, std::string>{{"a.txt", "old"}, {"b.txt", "b"}, {longest, "n"}}));
}

// A writer killed where its temporary file has a name (a file system without unnamed files, or
// the moment of the rename) leaves that file; the next write in the folder removes it, and nothing
// that is not a file of a gone writer of ours.
TEST(KilledWriters, LeaveTemporaryFilesThatTheNextWriteInTheFolderRemoves)
{
    const std::string big(1 << 20, 'x');
    struct Case {
        const char* what;
        bool unnamed;
        std::function<void(const std::string& path)> write;
    };
    const Case cases[] = {
        {"named temporary files, killed while it writes", false,
         [&](const std::string& path) {
             winbase::WriteFileAtomic(path, 0644, [&](int fd) {
                 if (!winbase::WriteAll(fd, big.data(), big.size())) return false;
                 StopUntilKilled();
             });
         }},
        {"unnamed temporary files, killed at the rename", true,
         [&](const std::string& path) {
             winbase::WriteFileAtomic(path, big, 0644, [](const char*, const char*) -> int { StopUntilKilled(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool was = winbase::SetUnnamedTemporariesForTest(c.unnamed);
        ScratchDir dir, elsewhere;
        dir.Write("clip.avi", "older");
        const Outcome o = KillMidWrite(dir, false, [&] { c.write(dir.Path("clip.avi")); });
        ASSERT_TRUE(o.killed) << "the writer did not stop in the middle";
        ASSERT_EQ(o.after.size(), 2u);
        const std::string debris =
            std::prev(o.after.end())->first == "clip.avi" ? o.after.begin()->first : std::prev(o.after.end())->first;
        // Hidden, and it says what it was to become and that it is ours.
        ASSERT_EQ(debris.rfind(".clip.avi.korvane-", 0), 0u) << debris;
        const size_t pidAt = debris.find("korvane-") + 8;
        const std::string gone = debris.substr(pidAt, debris.rfind('-') - pidAt);

        // What may look like it but is not a file that a gone writer of ours left.
        int held = -1;
        struct Neighbour {
            const char* what;
            std::string name;
            std::function<void(const std::string& path)> make;
            bool kept;
        };
        const auto file = [&](const std::string& path) { std::ofstream(path) << "left"; };
        const Neighbour neighbours[] = {
            {"another file of the gone writer", ".shot.jpg.korvane-" + gone + "-Kk0Ll1", file, false},
            {"a file whose lock is held", ".held.kml.korvane-" + gone + "-Aa0Bb1",
             [&](const std::string& path) {
                 file(path);
                 held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                 ASSERT_EQ(flock(held, LOCK_EX), 0);
             },
             true},
            {"a link", ".link.txt.korvane-" + gone + "-Cc2Dd3",
             [&](const std::string& path) {
                 elsewhere.Write("target", "target");
                 ASSERT_EQ(symlink(elsewhere.Path("target").c_str(), path.c_str()), 0);
             },
             true},
            {"a folder", ".dir.korvane-" + gone + "-Ee4Ff5",
             [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, true},
            {"a name that is not hidden", "shown.avi.korvane-" + gone + "-Gg6Hh7", file, true},
            {"a name without the mark", ".clip.avi.Ii8Jj9", file, true},
            {"a live process's file", ".live.txt.korvane-" + std::to_string(getpid()) + "-Oo4Pp5", file, true},
            // Only root may give a file away.
            {"another user's file", ".other.avi.korvane-" + gone + "-Mm2Nn3",
             [&](const std::string& path) {
                 file(path);
                 if (geteuid() == 0) {
                     ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                 }
             },
             geteuid() == 0},
        };
        for (const Neighbour& n : neighbours)
            n.make(dir.Path(n.name));
        // A writer of this process in the middle of its file.
        winbase::AtomicFile live;
        ASSERT_TRUE(live.Open(dir.Path("live.txt"), 0644));

        // The next job in the folder: an export.
        ASSERT_TRUE(winbase::WriteFileAtomic(dir.Path("track.kml"), "kml", 0644));

        struct stat st {};
        EXPECT_NE(lstat(dir.Path(debris).c_str(), &st), 0) << debris << " is still there";
        for (const Neighbour& n : neighbours)
            EXPECT_EQ(lstat(dir.Path(n.name).c_str(), &st) == 0, n.kept) << n.what << ": " << n.name;
        EXPECT_EQ(elsewhere.Read("target"), "target");
        EXPECT_EQ(dir.Read("clip.avi"), "older");
        EXPECT_EQ(dir.Read("track.kml"), "kml");
        // The live writer's file is whole.
        ASSERT_TRUE(winbase::WriteAll(live.Fd(), "live", 4));
        EXPECT_TRUE(live.Commit());
        EXPECT_EQ(dir.Read("live.txt"), "live");
        if (held >= 0) close(held);
        winbase::SetUnnamedTemporariesForTest(was);
    }
}
