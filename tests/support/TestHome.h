// The user folders of a test program: a home of its own in the temporary folder, with the XDG
// folders below it, made at the start of its main and removed at its end. Whatever a test, the
// program under test or a library writes for the user (logs, settings, font caches, Qt's file
// dialog state) lands there, never in the home of whoever runs the tests; each process has its own,
// so tests run in parallel do not meet in it. Children started by a test inherit it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class TestHome {
public:
    TestHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvane-home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror(("test home: cannot make " + pattern).c_str());
            std::exit(2);
        }
        m_path = std::filesystem::absolute(pattern).string();
        ::setenv("HOME", m_path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_path + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_path + "/.local/share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_path + "/.local/state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_path + "/.cache").c_str(), 1);
    }
    ~TestHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    std::string m_path;
};
