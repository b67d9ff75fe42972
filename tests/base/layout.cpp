// Where the program finds its run-time files and plug-ins: next to it in a build folder, in
// share/korvane/ and lib/korvane/plugins/ when installed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "win/layout.h"

namespace {

namespace fs = std::filesystem;

class Layout : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/layout-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string Make(const std::string& sub) const
    {
        fs::create_directories(m_root + "/" + sub);
        return m_root + "/" + sub;
    }
    std::string m_root;
};

TEST_F(Layout, BuildFolderInstalledLayoutAndNeither)
{
    // A build folder: everything next to the program (also when an installed tree is beside it).
    const std::string build = Make("build/bin");
    Make("build/bin/language");
    Make("build/bin/plugins");
    Make("build/share/korvane/language");
    Make("build/lib/korvane/plugins");
    EXPECT_EQ(winbase::RuntimeFileFolder(build), build + "/");
    EXPECT_EQ(winbase::PluginFolder(build + "/"), build + "/plugins/");

    // Installed: bin/ holds only the program.
    const std::string bin = Make("usr/bin");
    Make("usr/share/korvane/language");
    Make("usr/lib/korvane/plugins");
    EXPECT_EQ(winbase::RuntimeFileFolder(bin + "/"), m_root + "/usr/share/korvane/");
    EXPECT_EQ(winbase::PluginFolder(bin), m_root + "/usr/lib/korvane/plugins/");

    // Neither: the program folder, as before there was an installed layout.
    const std::string bare = Make("bare");
    EXPECT_EQ(winbase::RuntimeFileFolder(bare), bare + "/");
    EXPECT_EQ(winbase::PluginFolder(bare), bare + "/plugins/");
    EXPECT_EQ(winbase::RuntimeFileFolder(""), "");
}

TEST_F(Layout, ProgramFolderIsTheRunningProgramsFolder)
{
    const std::string folder = winbase::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::equivalent(folder + "base_tests", fs::read_symlink("/proc/self/exe")));
}

}  // namespace
