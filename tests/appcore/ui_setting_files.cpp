// Where the settings live and what happens when something hostile sits in Player.ini's place.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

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
// never "/.config".
TEST_F(SettingTest, WithoutHomeTheFolderComesFromThePasswordDatabase)
{
    const std::string home = PasswdHome();
    ASSERT_FALSE(home.empty());
    const std::string expected = home + "/.config/player";
    const bool existed = FileExists(expected);
    const bool configExisted = FileExists(home + "/.config");
    EnvOverride noXdg("XDG_CONFIG_HOME", std::nullopt);
    for (const std::optional<std::string>& value :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"relative/home"}}) {
        SCOPED_TRACE(value ? "HOME=\"" + *value + "\"" : std::string("HOME unset"));
        EnvOverride homeVar("HOME", value);
        EXPECT_EQ(CSetting::GetUserConfigDir(), CString(W(expected) + L"/"));
        EXPECT_EQ(CSetting::GetIniPath(), CString(W(expected) + L"/Player.ini"));
        EXPECT_TRUE(std::filesystem::is_directory(expected));
    }
    EXPECT_FALSE(FileExists("/.config/player"));
    // Leave the real home as it was.
    std::error_code ec;
    if (!existed) std::filesystem::remove(expected, ec);
    if (!configExisted) std::filesystem::remove(home + "/.config", ec);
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
