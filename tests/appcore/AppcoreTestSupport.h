/*
 * Gives each test a private temporary folder from mkdtemp, which is removed with everything in it
 * when the ScratchFolder goes out of scope. It also provides whole-file write and read helpers,
 * and stat-based checks for existence and permission bits. ScopedEnv sets an environment variable
 * and, when destroyed, puts back the earlier value or removes the variable if there was none.
 */
#pragma once
// Helpers of the application-core tests: a scratch folder removed at the end, small file helpers.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win/text.h"

class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/appcore-test-XXXXXX";
        // If mkdtemp fails, the path stays empty, so derived paths become "/name" and the
        // destructor removes nothing.
        if (::mkdtemp(tmpl.data()) != nullptr) m_path = tmpl;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of a destructor.
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::wstring wide(const std::string& name = "") const
    {
        return winbase::Utf8ToWide(name.empty() ? m_path : m_path + "/" + name);
    }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    // Missing parent folders are created first, so a test can write to a deep path without any
    // setup.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened reads as an empty string.
    ss << in.rdbuf();
    return ss.str();
}

inline bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline unsigned FileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    // A result of 0 also stands for a failed stat.
    return st.st_mode & 07777;
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        // The old value is copied now, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (m_had) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};
