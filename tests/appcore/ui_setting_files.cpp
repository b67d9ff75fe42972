// Where the settings live and what happens when something hostile sits in Player.ini's place.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "FailingFolder.h"
#include "SettingFixture.h"
#include "Watchdog.h"

namespace {

// Unsets (nullopt) or sets a variable for one scope.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = ::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class UmaskOverride {
public:
    explicit UmaskOverride(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskOverride() { ::umask(m_old); }

private:
    mode_t m_old;
};

std::string PasswdHome()
{
    struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

}  // namespace

// The folder holds the remembered passwords too: made for the user alone, whatever the umask.
TEST_F(SettingTest, SettingsFolderIsMadePrivate)
{
    UmaskOverride open(0);
    ASSERT_FALSE(FileExists(config));
    CString dir = CSetting::GetUserConfigDir();
    EXPECT_EQ(dir, CString(W(config) + L"/player/"));
    EXPECT_EQ(FileMode(config) & 0777, 0700u);
    EXPECT_EQ(FileMode(config + "/player") & 0777, 0700u);
    // A folder that is already there is the user's choice and keeps its mode.
    ASSERT_EQ(::chmod((config + "/player").c_str(), 0750), 0);
    CSetting::GetUserConfigDir();
    EXPECT_EQ(FileMode(config + "/player") & 0777, 0750u);
}

// Without XDG_CONFIG_HOME and without a usable HOME the home comes from the password database,
// never "/.config". The real home is not touched: a child process in a mount namespace of its own
// sees a scratch folder in the password database's home, and the folder appears there.
TEST_F(SettingTest, WithoutHomeTheFolderComesFromThePasswordDatabase)
{
    const std::string home = PasswdHome();
    ASSERT_FALSE(home.empty());
    const std::string scratch = dir / "passwd-home";
    ASSERT_TRUE(std::filesystem::create_directory(scratch));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        auto say = [&](const std::string& text) {
            const std::string line = text + "\n";
            [[maybe_unused]] const ssize_t n = ::write(report[1], line.data(), line.size());
        };
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        bool own = ::unshare(CLONE_NEWNS) == 0;
        if (!own && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // Without privileges: a user namespace of our own, mapped to ourselves.
            auto write = [](const char* path, const std::string& text) {
                const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
                const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                if (fd >= 0) ::close(fd);
                return ok;
            };
            own = write("/proc/self/setgroups", "deny") &&
                  write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
                  write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        }
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(scratch.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            say(std::string("no mount namespace to hide the real home in: ") + std::strerror(errno));
            ::_exit(77);
        }
        const std::string expected = home + "/.config/player";
        ::unsetenv("XDG_CONFIG_HOME");
        for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
            const std::string what = value != nullptr ? "HOME=\"" + std::string(value) + "\"" : "HOME unset";
            if (value != nullptr)
                ::setenv("HOME", value, 1);
            else
                ::unsetenv("HOME");
            if (CSetting::GetUserConfigDir() != CString(W(expected) + L"/")) say(what + ": wrong settings folder");
            if (CSetting::GetIniPath() != CString(W(expected) + L"/Player.ini")) say(what + ": wrong settings file");
            if (!std::filesystem::is_directory(expected)) say(what + ": the folder was not made");
        }
        if (FileExists("/.config/player")) say("/.config/player was made");
        ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof(buf))) > 0;)
        said.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        if (FailingFolder::MountsRequired()) FAIL() << said;
        GTEST_SKIP() << said;
    }
    EXPECT_EQ(said, "");
    // Made in the password database's home, which was the scratch folder.
    EXPECT_TRUE(std::filesystem::is_directory(scratch + "/.config/player"));
}

// A named pipe, a link to /dev/zero, and a link to a file of someone else's as Player.ini: loading
// comes back at once with the defaults, a setter changes the member but nothing behind the name,
// and the next start still works.
TEST_F(SettingTest, HostilePlayerIniIsNeitherBlockedOnNorWrittenThrough)
{
    const int defaultWndNum = Load()->m_nWndNum.load();
    const std::string victim = dir / "victim.bin";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool readsTheTarget;
    };
    const Case cases[] = {
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(userIni.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", userIni.c_str()), 0); }, false},
        {"link to another file",
         [&] {
             WriteFile(victim, "[VIDEO]\nWNDNUM=3\n");
             ASSERT_EQ(::symlink(victim.c_str(), userIni.c_str()), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(config + "/player");
        std::filesystem::remove(userIni);
        c.make();
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        CSetting* s = RunWithDeadline("loading the settings", [&] { return Load(); });
        EXPECT_EQ(s->m_nWndNum.load(), c.readsTheTarget ? 3 : defaultWndNum);
        RunWithDeadline("a setter", [&] {
            s->SetWndNum(1);
            return 0;
        });
        EXPECT_EQ(s->m_nWndNum.load(), 1);
        struct stat st {};
        ASSERT_EQ(::lstat(userIni.c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode) || S_ISLNK(st.st_mode), true);
        if (c.readsTheTarget) {
            EXPECT_EQ(ReadFile(victim), "[VIDEO]\nWNDNUM=3\n");
        }
        EXPECT_EQ(RunWithDeadline("loading again", [&] { return Load()->m_nWndNum.load(); }),
                  c.readsTheTarget ? 3 : defaultWndNum);
    }
}
