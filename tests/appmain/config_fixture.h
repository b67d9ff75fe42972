/*
 * Each test gets a temporary root holding XDG config and data folders; environment variables and
 * the file association backend point there, and the settings singleton is destroyed. SeedIni
 * copies the shipped Player.ini into the user folder and changes the keys it is given. Load then
 * rebuilds the singleton from a program folder, and Key reads single values back from that file.
 * The tests in these files call SeedIni before Load. TearDown clears the singleton, the backend
 * and the language, then deletes the root.
 */
#pragma once
// A user with empty temporary XDG folders and the settings loaded as the program loads them, from a
// program folder that holds the shipped run-time files (or a copy with files of the test's own).

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "FileAssoc.h"
#include "Setting.h"
#include "config_driver.h"
#include "win/profile.h"

namespace fs = std::filesystem;

inline std::string ReadWhole(const std::string& path)
{
    // Opened in binary, so whole files compare byte for byte; a file that can't be opened reads as
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteWhole(const std::string& path, const std::string& text)
{
    // Creates the parent folders first; any existing file is truncated.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets an environment variable for its lifetime, then restores the old value or unsets it. m_had
// keeps a variable that was set but empty apart from one that was never set.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills the XXXXXX in place, giving each test a folder of its own.
        char tmpl[] = "/tmp/korvane-config-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        configHome = root + "/config";
        dataHome = root + "/data";
        fs::create_directories(configHome);
        fs::create_directories(dataHome);
        envConfig = std::make_unique<ScopedEnvVar>("XDG_CONFIG_HOME", configHome);
        envData = std::make_unique<ScopedEnvVar>("XDG_DATA_HOME", dataHome);
        // The file association backend uses the temporary folders, with /usr/share as the system
        // folder.
        SetFileAssocBackend(std::make_unique<CXdgFileAssocBackend>(winbase::Utf8ToWide(dataHome),
                                                                   winbase::Utf8ToWide(configHome), L"/usr/share"));
        programFolder = ProgramFolder();
        ini = configHome + "/player/Player.ini";
        CSetting::SetRelationPrompt(nullptr);
        // The singleton from an earlier test is dropped, so Load always builds a fresh one.
        CSetting::DestroyInstance();
    }
    void TearDown() override
    {
        CSetting::SetRelationPrompt(nullptr);
        CSetting::DestroyInstance();
        SetFileAssocBackend(nullptr);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        UseLanguage("english");
        std::error_code ec;
        // Owner rights are added back to the root so remove_all can get into it after a test
        // changed them; errors are ignored.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // The user's Player.ini before the first start: the shipped seed with some keys changed.
    void SeedIni(const std::vector<std::array<const wchar_t*, 3>>& keys)
    {
        fs::create_directories(configHome + "/player");
        // overwrite_existing lets a test reseed several times.
        fs::copy_file(programFolder + "Player.ini", ini, fs::copy_options::overwrite_existing);
        const std::wstring w = winbase::Utf8ToWide(ini);
        for (const auto& k : keys)
            WritePrivateProfileStringW(k[0], k[1], k[2], w.c_str());
    }
    // Loads the settings as start-up does.
    CSetting* Load(const std::string& program = std::string())
    {
        CSetting::DestroyInstance();
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        CSetting* s = CSetting::GetInstance();
        // The settings are loaded for an executable named korvane in that folder; for example
        // prog0/ gives prog0/korvane.
        const std::string exe = (program.empty() ? programFolder : program) + "korvane";
        s->LoadSettingsFor(L"", winbase::Utf8ToWide(exe).c_str());
        return s;
    }
    std::wstring Key(const wchar_t* section, const wchar_t* key)
    {
        wchar_t buf[512] = {};
        GetPrivateProfileStringW(section, key, L"<none>", buf, 512, winbase::Utf8ToWide(ini).c_str());
        return buf;
    }

    std::string root, configHome, dataHome, programFolder, ini;
    std::unique_ptr<ScopedEnvVar> envConfig, envData;
};
