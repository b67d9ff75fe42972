// A temporary folder tree for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class TempTree {
public:
    TempTree()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "plugcommon-XXXXXX").string();
        char* psz = mkdtemp(strTemplate.data());
        EXPECT_NE(psz, nullptr);
        m_root = strTemplate;
    }
    ~TempTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root with a trailing "/".
    std::string Root() const { return m_root.string() + "/"; }

    // Creates the folder (and its parents) below the root; returns its path with a trailing "/".
    std::string Dir(const std::string& strRel) const
    {
        std::filesystem::create_directories(m_root / strRel);
        return (m_root / strRel).string() + "/";
    }

    // Writes a file below the root (parents created); returns its path.
    std::string File(const std::string& strRel, const std::string& strText) const
    {
        const std::filesystem::path path = m_root / strRel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << strText;
        return path.string();
    }

private:
    std::filesystem::path m_root;
};
