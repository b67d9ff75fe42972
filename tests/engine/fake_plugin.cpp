// Recognition and search rules of the engine against scripted plug-ins (tests/pluginhost/fake).
#include <vexor/AvPlayApi.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Temporary root of this run, ending in '/', shared by every test here and removed at tear-down.
std::string g_root;

class FakeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, hence the writable buffer of templ.
        std::string templ = (std::filesystem::temp_directory_path() / "korvane-fake-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        g_root = templ + "/";
        // The plug-in folder must be set before AVPLAY_Initialize; once the engine runs, setting
        // it again returns 1.
        ASSERT_EQ(VEXOR_SetPluginFolder(FAKE_PLUGIN_DIR), 0);
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        EXPECT_EQ(VEXOR_SetPluginFolder("/elsewhere"), 1);  // too late once started
    }
    void TearDown() override
    {
        // The engine is shut down before the folder it searched is removed.
        AVPLAY_UnInitialize();
        std::filesystem::remove_all(g_root);
    }
};
// Registered from a global's initializer, so the environment exists before the tests run.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new FakeEnvironment());

// Creates the folder (or reuses it) and writes one "<plugin>.mark" file per name; the cases below
// expect a plug-in to recognise a folder holding its own mark.
std::string FolderMarkedFor(const std::vector<std::string>& plugins, const std::string& name)
{
    std::string folder = g_root + name + "/";
    std::filesystem::create_directories(folder);
    for (const auto& p : plugins)
        std::ofstream(folder + p + ".mark") << "x";
    return folder;
}

// Search callback: copies each day record into the vector passed as user.
void CollectDay(void* record, void* user)
{
    static_cast<std::vector<_tagRecDay>*>(user)->push_back(*static_cast<_tagRecDay*>(record));
}
// Same for group records.
void CollectGroup(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}

}  // namespace

TEST(EngineFakePlugins, FirstRecognisingPluginInNameOrderWins)
{
    // result is what AVPLAY_CheckFolder returns (0 recognised, 3 for the older player's family, 1
    // none); name is the plug-in it reports, empty when none.
    struct Case {
        std::vector<std::string> marks;
        int result;
        const char* name;
    } cases[] = {
        {{"zeta"}, 0, "zeta.so"},
        {{"zeta", "alpha"}, 0, "alpha.so"},
        {{"reczelv"}, 3, "reczelv.so"},         // the older player's family
        {{"reczelv", "alpha"}, 0, "alpha.so"},  // alpha comes first
        {{"broken"}, 1, ""},                    // not loaded: lacks an export
        {{}, 1, ""},
    };
    // Each case gets its own folder, so marks of one case never reach another.
    int n = 0;
    for (const auto& c : cases) {
        std::string folder = FolderMarkedFor(c.marks, "case" + std::to_string(n++));
        char name[48] = {};
        _tagTerminalInfo term{};
        EXPECT_EQ(AVPLAY_CheckFolder(folder.c_str(), 0, 0, 0, name, &term, nullptr), c.result) << folder;
        EXPECT_STREQ(name, c.name) << folder;
        if (c.result != 1) {
            // szInfo[2] holds the plug-in name without ".so": "alpha.so" gives "alpha".
            EXPECT_STREQ(term.szInfo[2], std::string(c.name).substr(0, std::strlen(c.name) - 3).c_str());
        }
    }
}

TEST(EngineFakePlugins, DaysAreSortedAndAlarmMaskSelectsGroups)
{
    std::string folder = FolderMarkedFor({"alpha"}, "days");
    std::vector<_tagRecDay> days;
    ASSERT_EQ(AVPLAY_SearchDay(folder.c_str(), "alpha.so", &days, CollectDay), 0);
    ASSERT_EQ(days.size(), 3u);
    // Dates compared as yyyymmdd numbers, e.g. 2024-01-02 gives 20240102; the engine must return
    // them ascending.
    EXPECT_EQ(days[0].nYear * 10000 + days[0].nMonth * 100 + days[0].nDay, 20231231);
    EXPECT_EQ(days[1].nYear * 10000 + days[1].nMonth * 100 + days[1].nDay, 20240102);
    EXPECT_EQ(days[2].nYear * 10000 + days[2].nMonth * 100 + days[2].nDay, 20240305);

    struct Case {
        int mask;
        std::vector<int> alarms;
    } cases[] = {{1, {1, 3}}, {2, {2, 3}}, {3, {1, 2, 3}}, {4, {}}, {0, {}}};
    for (const auto& c : cases) {
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(AVPLAY_SearchAlarmFile(c.mask, folder.c_str(), "alpha.so", &groups, CollectGroup), 0);
        std::vector<int> alarms;
        for (const auto& g : groups)
            alarms.push_back(g.nAlarm);
        EXPECT_EQ(alarms, c.alarms) << "mask " << c.mask;
    }
    std::vector<_tagRecGroup> all;
    ASSERT_EQ(AVPLAY_SearchFile(folder.c_str(), "alpha.so", &all, CollectGroup), 0);
    // A plain search returns all four groups, one more than any mask above selects.
    EXPECT_EQ(all.size(), 4u);
}

TEST(EngineFakePlugins, SearchesOfOnePluginNeverOverlap)
{
    std::string folder = FolderMarkedFor({"alpha"}, "threads");
    std::vector<std::thread> threads;
    std::atomic<int> groups{0};
    // Four threads of eight rounds each, every search finding four groups: 4 * 8 * 4 = 128 in
    // total.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                std::vector<_tagRecGroup> found;
                AVPLAY_SearchFile(folder.c_str(), "alpha.so", &found, CollectGroup);
                char name[48];
                // A recognition call mixed in, with no terminal or IO output, so searches and
                // checks of the same plug-in run side by side.
                AVPLAY_CheckFolder(folder.c_str(), 0, 0, 0, name, nullptr, nullptr);
                groups += static_cast<int>(found.size());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(groups.load(), 4 * 8 * 4);
    // RTLD_NOLOAD only returns the module the engine already loaded; FAKE_Overlaps must report
    // that no two calls into it ran at the same time.
    void* module = dlopen((std::string(FAKE_PLUGIN_DIR) + "/alpha.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto overlaps = reinterpret_cast<int (*)()>(dlsym(module, "FAKE_Overlaps"));
    ASSERT_NE(overlaps, nullptr);
    EXPECT_EQ(overlaps(), 0);
    dlclose(module);
}
