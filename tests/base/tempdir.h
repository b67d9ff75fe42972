// A scratch folder for one test, removed with its contents afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Copying is deleted because the destructor removes the folder; a copy would remove it a second
// time.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp fills in the XXXXXX in place and creates the folder. The constructor cannot
        // report a failure, so it aborts.
        std::string templ = (std::filesystem::temp_directory_path() / "winbase-test-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        m_path = templ;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Folder path with a trailing '/'.
    std::string Dir() const { return m_path.string() + "/"; }
    std::wstring WDir() const { return m_path.wstring() + L"/"; }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }
    std::wstring WPath(const std::string& name) const { return (m_path / name).wstring(); }

    // The parent folder must already exist. Binary mode writes the bytes without newline
    // translation.
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream f(Path(name), std::ios::binary);
        f << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const
    {
        std::ifstream f(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};
