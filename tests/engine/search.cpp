// Recognition and search through the real plug-ins on generated recorder trees.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// Callback for AVPLAY_SearchDay: user must point to a std::vector<_tagRecDay>, and each reported
// record is copied into it in arrival order.
void CollectDay(void* record, void* user)
{
    static_cast<std::vector<_tagRecDay>*>(user)->push_back(*static_cast<_tagRecDay*>(record));
}
void CollectGroup(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}
// Counts callback invocations into the int that user points to, so a test can prove a search
// reported nothing.
void CountCall(void*, void* user) { ++*static_cast<int*>(user); }

// Pairs a trace label with member pointers that select one recorder tree's root and day paths from
// the shared fixture, plus the plug-in name recognition must report.
struct FormatCase {
    const char* label;
    std::string Fixture::*root;
    std::string Fixture::*day;
    const char* plugin;
};

const FormatCase kFormats[] = {
    {"h264", &Fixture::qelsRoot, &Fixture::qelsDay, "recqels.so"},
    {"avi", &Fixture::aviRoot, &Fixture::aviDay, "recvrn.so"},
};

}  // namespace

TEST(EngineSearch, RecognisesEachFormatAndListsItsGroups)
{
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.label);
        const std::string root = Recordings().*format.root;
        const std::string day = Recordings().*format.day;
        char name[48];
        // Filled with 'x' so the zero-fill check below fails on any byte AVPLAY_CheckFolder left
        // unwritten.
        std::memset(name, 'x', sizeof(name));
        _tagTerminalInfo term{};
        _tagIOName io{};
        // Returns 0 when a plug-in recognises the tree and writes that plug-in's name into name;
        // the name is then passed to every search call.
        ASSERT_EQ(AVPLAY_CheckFolder(root.c_str(), 0, 0, 0, name, &term, &io), 0);
        EXPECT_STREQ(name, format.plugin);
        // The rest of the name record is zero-filled.
        for (size_t i = std::strlen(format.plugin); i < sizeof(name); ++i)
            EXPECT_EQ(name[i], 0);

        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(AVPLAY_SearchFile(day.c_str(), name, &groups, CollectGroup), 0);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].nCount, kChannels);
        // Durations are in milliseconds, so with kSeconds of recording the group must last
        // kSeconds * 1000 give or take 100.
        EXPECT_NEAR(groups[0].nDuration, static_cast<int>(kSeconds * 1000), 100);

        // No recording of this tree is an alarm recording.
        std::vector<_tagRecGroup> alarms;
        // Even with 0xFFFF as the first argument, the call succeeds yet reports no group.
        ASSERT_EQ(AVPLAY_SearchAlarmFile(0xFFFF, day.c_str(), name, &alarms, CollectGroup), 0);
        EXPECT_TRUE(alarms.empty());

        int events = 0;
        EXPECT_EQ(AVPLAY_SearchEvent(day.c_str(), name, &events, CountCall), 0);
        EXPECT_EQ(events, 0);

        char fileName[48] = {};
        // Recognising a single file from the group must name the same plug-in as recognising its
        // folder.
        EXPECT_EQ(AVPLAY_CheckFileName(groups[0].szFile[0], fileName), 0);
        EXPECT_STREQ(fileName, format.plugin);
    }
}

TEST(EngineSearch, DaysComeInAscendingOrder)
{
    char name[48] = {};
    ASSERT_EQ(AVPLAY_CheckFolder(Recordings().qelsRoot.c_str(), 0, 0, 0, name, nullptr, nullptr), 0);
    std::vector<_tagRecDay> days;
    ASSERT_EQ(AVPLAY_SearchDay(Recordings().qelsRoot.c_str(), name, &days, CollectDay), 0);
    // The tree holds exactly two days, 13 and 14, and they must come back in that order.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].nDay, 13);
    EXPECT_EQ(days[1].nDay, 14);
}

TEST(EngineSearch, UnknownPlacesAndNamesFail)
{
    char name[48] = {};
    std::string empty = TempPath("empty-folder/");
    std::filesystem::create_directories(empty);
    // Both an empty folder and a null path return 1 rather than 0.
    EXPECT_EQ(AVPLAY_CheckFolder(empty.c_str(), 0, 0, 0, name, nullptr, nullptr), 1);
    EXPECT_EQ(AVPLAY_CheckFolder(nullptr, 0, 0, 0, name, nullptr, nullptr), 1);
    EXPECT_EQ(AVPLAY_CheckFileName("/tmp/notes.txt", name), 1);
    EXPECT_EQ(AVPLAY_CheckFileName(nullptr, name), 1);
    int calls = 0;
    EXPECT_EQ(AVPLAY_SearchFile(Recordings().qelsDay.c_str(), "nosuch.so", &calls, CountCall), 1);
    EXPECT_EQ(AVPLAY_SearchDay(Recordings().qelsRoot.c_str(), nullptr, &calls, CountCall), 1);
    // Failed searches must not invoke the callback at all.
    EXPECT_EQ(calls, 0);
}

TEST(EngineSearch, CopyFileRefusesItsOwnSource)
{
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay);
    ASSERT_FALSE(groups.empty());
    const char* source = groups[0].szFile[0];
    auto size = std::filesystem::file_size(source);
    // Copying a file onto itself returns 1, and the size check shows it was not truncated.
    EXPECT_EQ(AVPLAY_CopyFile("recqels.so", source, source, 0), 1);
    EXPECT_EQ(std::filesystem::file_size(source), size);  // untouched

    std::string target = TempPath("copy.h264");
    EXPECT_EQ(AVPLAY_CopyFile("recqels.so", source, target.c_str(), 0), 0);
    EXPECT_EQ(std::filesystem::file_size(target), size);
    // An existing target is refused only when asked to.
    EXPECT_EQ(AVPLAY_CopyFile("recqels.so", source, target.c_str(), 1), 1);
    // With the last argument 0, the existing target is overwritten.
    EXPECT_EQ(AVPLAY_CopyFile("recqels.so", source, target.c_str(), 0), 0);
    EXPECT_EQ(AVPLAY_CopyFile("recqels.so", TempPath("missing").c_str(), target.c_str(), 0), 1);
}
