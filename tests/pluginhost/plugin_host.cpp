/*
 * Tests PluginHost against the fake plug-ins built into FAKE_PLUGIN_DIR: loading in name order
 * with incomplete modules skipped, exact name lookup, the user count kept by Acquire, Retain and
 * Release, and that concurrent users never see a partial load or a start overlapping a stop.
 * Counters inside a fake module are read with dlsym, either through the handle the host exposes or
 * through a separate dlopen handle that keeps the library mapped after the host unloads it.
 */
#include <pluginhost/PluginHost.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using pluginhost::Plugin;
using pluginhost::PluginHost;

namespace {

int CallFakeCounter(const Plugin* plugin, const char* symbol)
{
    auto fn = reinterpret_cast<int (*)()>(dlsym(plugin->Module(), symbol));
    // Returns -1 for a missing symbol, so an absent export fails the comparison instead of
    // crashing.
    return fn ? fn() : -1;
}

}  // namespace

TEST(PluginHost, LoadsEveryCompletePluginInNameOrder)
{
    PluginHost host;
    EXPECT_EQ(host.Load(FAKE_PLUGIN_DIR), 3);  // broken.so and notes.txt are skipped
    std::vector<std::string> names;
    for (Plugin* plugin : host.Plugins())
        names.push_back(plugin->Name());
    // The order is by file name, whatever order the folder listing returns.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.so", "reczelv.so", "zeta.so"}));
    // Every plug-in was started once.
    for (Plugin* plugin : host.Plugins())
        EXPECT_EQ(CallFakeCounter(plugin, "FAKE_Initialized"), 1) << plugin->Name();
}

TEST(PluginHost, OptionalCopyExportIsResolvedWhereItExists)
{
    PluginHost host;
    host.Load(FAKE_PLUGIN_DIR);
    ASSERT_NE(host.Find("alpha.so"), nullptr);
    ASSERT_NE(host.Find("zeta.so"), nullptr);
    EXPECT_NE(host.Find("alpha.so")->Api().FECopyFile, nullptr);
    EXPECT_EQ(host.Find("zeta.so")->Api().FECopyFile, nullptr);
    EXPECT_NE(host.Find("zeta.so")->Api().CheckWaterMark, nullptr);
}

TEST(PluginHost, FindComparesNamesExactly)
{
    PluginHost host;
    host.Load(FAKE_PLUGIN_DIR);
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"alpha.so", true}, {"ALPHA.so", false},  {"alpha", false},     {"alpha.so ", false},
        {"", false},        {"broken.so", false}, {"notes.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.Find(c.name) != nullptr, c.found) << c.name;
    // A null name matches nothing rather than crashing.
    EXPECT_EQ(host.Find(nullptr), nullptr);

    // A name record of 48 bytes without a terminator is read only up to its size.
    char record[64];
    std::memset(record, 'x', sizeof(record));
    // 64 non-terminated 'x' bytes: Find must stop at the record size and still match nothing.
    EXPECT_EQ(host.Find(record), nullptr);
    char exact[48] = {};
    std::memcpy(exact, "zeta.so", 7);
    // "zeta.so" padded with zeros to 48 bytes matches as an ordinary string.
    EXPECT_NE(host.Find(exact), nullptr);
}

TEST(PluginHost, MissingFolderLoadsNothing)
{
    PluginHost host;
    // A folder that cannot be listed yields 0 plug-ins and an empty list.
    EXPECT_EQ(host.Load("/nonexistent/korvane/plugins/"), 0);
    EXPECT_EQ(host.Find("alpha.so"), nullptr);
    EXPECT_TRUE(host.Plugins().empty());
}

TEST(PluginHost, AcquireAndReleaseAreCounted)
{
    PluginHost host;
    EXPECT_EQ(host.Acquire(FAKE_PLUGIN_DIR), 3);
    // A second Acquire only adds a user and reports the same 3 plug-ins without reloading.
    EXPECT_EQ(host.Acquire(FAKE_PLUGIN_DIR), 3);
    host.Release();
    EXPECT_EQ(host.Count(), 3u);  // still one user
    Plugin* alpha = host.Find("alpha.so");
    ASSERT_NE(alpha, nullptr);
    // Keep the module alive across the unload to read its start counter afterwards.
    void* extra = dlopen((std::string(FAKE_PLUGIN_DIR) + "/alpha.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(extra, nullptr);
    // The last user's Release unloads everything. The extra handle keeps alpha.so mapped, so its
    // counter stays readable and shows 1 start minus 1 stop.
    host.Release();
    EXPECT_EQ(host.Count(), 0u);
    auto initialized = reinterpret_cast<int (*)()>(dlsym(extra, "FAKE_Initialized"));
    ASSERT_NE(initialized, nullptr);
    EXPECT_EQ(initialized(), 0);  // AVFILE_UnInitialize ran
    dlclose(extra);
    host.Release();  // an extra release is harmless
    EXPECT_EQ(host.Count(), 0u);
}

TEST(PluginHost, RetainCountsOnlyWhileLoaded)
{
    PluginHost host;
    EXPECT_FALSE(host.Retain());  // nothing loaded: nothing to keep
    ASSERT_EQ(host.Acquire(FAKE_PLUGIN_DIR), 3);
    EXPECT_TRUE(host.Retain());
    // Two users, from Acquire and Retain, so one Release leaves the plug-ins loaded.
    host.Release();
    EXPECT_EQ(host.Count(), 3u) << "the retained user keeps the plug-ins loaded";
    host.Release();
    EXPECT_EQ(host.Count(), 0u);
    EXPECT_FALSE(host.Retain());
}

TEST(PluginHost, LoadsAndUnloadsNeverOverlap)
{
    // A handle of our own keeps alpha.so's counters alive across the host's unloads.
    void* keep = dlopen((std::string(FAKE_PLUGIN_DIR) + "/alpha.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr);
    auto overlaps = reinterpret_cast<int (*)()>(dlsym(keep, "FAKE_StartOverlaps"));
    ASSERT_NE(overlaps, nullptr);
    // Compared against this baseline, so overlaps counted before this test do not count against
    // it.
    const int before = overlaps();

    PluginHost host;
    std::atomic<int> shortLoads{0};
    auto user = [&] {
        // Three threads of 60 rounds make 180 Acquire/Release pairs that race loads against
        // unloads.
        for (int i = 0; i < 60; ++i) {
            // A user counted in finds every plug-in loaded, never a load still under way.
            if (host.Acquire(FAKE_PLUGIN_DIR) != 3 || host.Count() != 3u) ++shortLoads;
            host.Release();
        }
    };
    std::thread a(user), b(user), c(user);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(shortLoads.load(), 0);
    EXPECT_EQ(overlaps(), before) << "a plug-in was started while it was being stopped";
    EXPECT_EQ(host.Count(), 0u);
    dlclose(keep);
}

TEST(PluginHost, DefaultFolderIsPluginsBesideTheProgram)
{
    std::string folder = PluginHost::DefaultFolder();
    // "/plugins/" is 9 characters, so this guard makes the substr below valid.
    ASSERT_GE(folder.size(), 9u);
    EXPECT_EQ(folder.substr(folder.size() - 9), "/plugins/");
    EXPECT_EQ(folder.front(), '/');
}
