// A plug-in built like the real ones (hidden visibility, archives excluded from the exports) exports
// exactly the AVFILE_ functions, and they work through dlopen/dlsym as the engine calls them.

// First, so the interface header is known to compile on its own.
#include "AvFileApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "FakeRecorder.h"
#include "TempTree.h"

#ifdef PLUGCOMMON_TEST_PLUGIN

namespace {

struct Library {
    // Kept mapped after dlclose: the base layer's handle registry is a deliberate process-lifetime
    // allocation, which the leak checker would report once the plug-in's image is gone.
    void* h = dlopen(PLUGCOMMON_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ~Library()
    {
        if (h) dlclose(h);
    }
    template <typename T> T Get(const char* pszName) const { return reinterpret_cast<T>(dlsym(h, pszName)); }
};

}  // namespace

TEST(PlugCommonPlugin, ExportsAllAvFileFunctionsAndNothingElse)
{
    Library lib;
    ASSERT_NE(lib.h, nullptr) << dlerror();
    for (const char* pszName : kAvFileExportNames)
        EXPECT_NE(dlsym(lib.h, pszName), nullptr) << pszName;
    EXPECT_NE(dlsym(lib.h, "AVFILE_FECopyFile"), nullptr);

    // The plug-in's own copies of the shared code stay private to it.
    const char* internals[] = {
        "_Z13CreateRecSearchv",    "_Z12GetRecSearchv",
        "_Z15CreateRecSearchv",    "_Z14ParseDayFolderPKcP10_tagRecDay",
        "_ZTV10CRecSearch",        "_ZN10CMutexLockC1Ev",
        "_ZN10CMutexLock4LockEv",  "_Z10TraceDebugPKcz",
        "_ZN10RecHandles5CountEv",
    };
    for (const char* pszName : internals)
        EXPECT_EQ(dlsym(lib.h, pszName), nullptr) << pszName;
}

TEST(PlugCommonPlugin, SearchAndReadThroughLoadedPlugin)
{
    TempTree tree;
    tree.File("2020-01-02/" + FakeName(0, 10, 0, 0), "1000 0 0");
    tree.File("2020-01-02/" + FakeName(1, 10, 0, 2), "1000 0 0");

    Library lib;
    ASSERT_NE(lib.h, nullptr) << dlerror();
    auto pfnSearchDay = lib.Get<PFN_AVFILE_SearchDay>("AVFILE_SearchDay");
    auto pfnSearchFile = lib.Get<PFN_AVFILE_SearchFile>("AVFILE_SearchFile");
    auto pfnOpen = lib.Get<PFN_AVFILE_FEOpenFile>("AVFILE_FEOpenFile");
    auto pfnRead = lib.Get<PFN_AVFILE_FEReadFrame>("AVFILE_FEReadFrame");
    auto pfnClose = lib.Get<PFN_AVFILE_FECloseFile>("AVFILE_FECloseFile");
    ASSERT_TRUE(pfnSearchDay && pfnSearchFile && pfnOpen && pfnRead && pfnClose);

    std::vector<_tagRecDay> days;
    EXPECT_EQ(
        pfnSearchDay(tree.Root().c_str(), &days,
                     [](const _tagRecDay* p, void* u) { static_cast<std::vector<_tagRecDay>*>(u)->push_back(*p); }),
        0);
    ASSERT_EQ(days.size(), 1u);
    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(pfnSearchFile(
                  days[0].szPath, &groups,
                  [](const _tagRecGroup* p, void* u) { static_cast<std::vector<_tagRecGroup>*>(u)->push_back(*p); }),
              0);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].nCount, 2);

    AVFILE_HANDLE hFile = nullptr;
    ASSERT_EQ(pfnOpen(groups[0].szFile[1], groups[0].nChannel[1], 0, 0, 0, &hFile), 0);
    _tagFrameHeader frame{}, info{};
    EXPECT_EQ(pfnRead(hFile, &frame, &info), 0);
    EXPECT_EQ(frame.nType, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(frame.nLength, 8);
    EXPECT_EQ(pfnClose(hFile), 0);
    EXPECT_EQ(pfnClose(hFile), 1);
    EXPECT_EQ(pfnRead(nullptr, &frame, &info), 1);
}

#endif
