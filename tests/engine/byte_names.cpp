// Recorder trees under folders whose names are not UTF-8 (a name written by a system in GBK or
// Latin-1): a file name on Linux is bytes, and the search hands out, and the player opens, the
// very bytes that are on disk.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

void CollectDay(void* record, void* user)
{
    static_cast<std::vector<_tagRecDay>*>(user)->push_back(*static_cast<_tagRecDay*>(record));
}

}  // namespace

TEST(EngineByteNames, TreesUnderNamesInOtherEncodingsAreSearchedAndPlayed)
{
    struct Case {
        const char* what;
        std::string folder;  // the root's name, as bytes
    };
    const Case cases[] = {
        {"GBK", "\xD6\xD0\xCE\xC4\xB3\xB5\xC1\xBE"},  // a Chinese name in GBK
        {"Latin-1", "Fahrzeug \xFC\x62\x65r Stra\xDF\x65"},
    };
    const struct Tree {
        const char* what;
        std::string root, day;
    } trees[] = {{"h264", Recordings().qelsRoot, Recordings().qelsDay},
                 {"AVI", Recordings().aviRoot, Recordings().aviDay}};
    for (const Case& c : cases)
        for (const Tree& t : trees) {
            SCOPED_TRACE(std::string(c.what) + " " + t.what);
            const std::string root = TempPath(c.folder) + "/" + t.what + "/";
            fs::remove_all(TempPath(c.folder) + "/" + t.what);
            fs::create_directories(root);
            fs::copy(t.root, root, fs::copy_options::recursive);
            const std::string day = root + t.day.substr(t.root.size());

            std::vector<_tagRecDay> days;
            char plugin[48] = {};
            _tagTerminalInfo term{};
            _tagIOName io{};
            ASSERT_EQ(AVPLAY_CheckFolder(root.c_str(), 0, 0, 0, plugin, &term, &io), 0);
            ASSERT_EQ(AVPLAY_SearchDay(root.c_str(), plugin, &days, CollectDay), 0);
            ASSERT_FALSE(days.empty()) << "the days are listed";
            for (const _tagRecDay& d : days)
                EXPECT_TRUE(fs::is_directory(d.szPath)) << d.szPath;

            const std::vector<_tagRecGroup> groups = GroupsOf(root, day);
            ASSERT_FALSE(groups.empty()) << "the day's recordings are found";
            for (int k = 0; k < groups[0].nCount; ++k) {
                const std::string file = groups[0].szFile[k];
                EXPECT_EQ(file.compare(0, root.size(), root), 0) << "the path keeps the root's bytes: " << file;
                EXPECT_TRUE(fs::is_regular_file(file)) << file;
            }
            int h = 0;
            ASSERT_EQ(AVPLAY_OpenFile(plugin, &groups[0], groups[0].nChannel, nullptr, 1, nullptr, 0, 1, &h), 0);
            EXPECT_EQ(AVPLAY_PlayFirstFrame(h), 0) << "a picture is decoded";
            EXPECT_EQ(AVPLAY_CloseFile(h), 0);
            fs::remove_all(TempPath(c.folder));
        }
}
