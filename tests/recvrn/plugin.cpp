// The built plug-in, loaded as the engine loads it.
#include <dlfcn.h>

#include <cstring>

#include <gtest/gtest.h>

#include <AvFileApi.h>

#include "RecvrnFixture.h"

using namespace recvrn_test;

namespace {

// Fixture that loads the plug-in afresh for each test. RTLD_NOW makes any unresolved symbol fail
// at dlopen, and RTLD_LOCAL keeps its symbols out of the global namespace, as an engine loading
// plug-ins would.
class Plugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pLib = dlopen(RECVRN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pLib, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (m_pLib) dlclose(m_pLib);
    }
    // Looks up an export and casts it to the function type T. A missing name is recorded as a test
    // failure and gives a null pointer of type T.
    template <typename T> T Fn(const char* name)
    {
        void* p = dlsym(m_pLib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T>(p);
    }
    void* m_pLib = nullptr;
};

}  // namespace

TEST_F(Plugin, ExportsTheInterfaceAndCopyFile)
{
    for (const char* name : kAvFileExportNames)
        EXPECT_NE(dlsym(m_pLib, name), nullptr) << name;
    EXPECT_NE(dlsym(m_pLib, "AVFILE_FECopyFile"), nullptr);
    // Nothing of the reader leaks out.
    EXPECT_EQ(dlsym(m_pLib, "_ZN9CFileH2644OpenEPKciiii"), nullptr);
}

TEST_F(Plugin, OpensReadsAndClosesARecording)
{
    TempDir dir;
    const std::string path = dir.Make("2016-05-04/" + recgen::MakeAviRecordingName(10, 15, 30, true, 3));
    RecordingPlan plan;
    plan.nFrames = 60;
    WriteRecording(path, plan);

    auto check = Fn<PFN_AVFILE_CheckFileName>("AVFILE_CheckFileName");
    EXPECT_EQ(check(path.c_str()), 0);
    // 0 means the name is accepted. The ch1-…h264 form is another recorder's naming and gives 1.
    EXPECT_EQ(check("/r/2016-05-04/ch1-02-101530-000000-0100000.h264"), 1);

    AVFILE_HANDLE h = nullptr;
    ASSERT_EQ(Fn<PFN_AVFILE_FEOpenFile>("AVFILE_FEOpenFile")(path.c_str(), 3, 0, 0, 0, &h), 0);
    ASSERT_NE(h, nullptr);
    _tagRecFileInfo info{};
    EXPECT_EQ(Fn<PFN_AVFILE_FEGetFileInfo>("AVFILE_FEGetFileInfo")(h, &info), 0);
    EXPECT_EQ(info.nChannel, 3);
    // 60 frames at 25 fps make 2.4 s, reported in milliseconds.
    EXPECT_EQ(info.nDuration, 2400);
    EXPECT_EQ(info.stStart.wYear, 2016);
    EXPECT_EQ(info.stStart.wDay, 4);
    EXPECT_EQ(info.stStart.wHour, 10);

    auto read = Fn<PFN_AVFILE_FEReadFrame>("AVFILE_FEReadFrame");
    _tagFrameHeader frame{}, extra{};
    int n = 0;
    while (read(h, &frame, &extra) == 0)
        ++n;
    // 60 pictures, one audio frame per picture, and one information frame per started second (0, 1
    // and 2 s).
    EXPECT_EQ(n, 60 + 60 + 3);
    // Times are in microseconds. With a key frame each second, seeking to 1.1 s lands on the key
    // frame at 1.0 s, the last one at or before the target.
    ASSERT_EQ(Fn<PFN_AVFILE_FESeekIFrame>("AVFILE_FESeekIFrame")(h, info.llStartTime + 1100000), 0);
    ASSERT_EQ(read(h, &frame, &extra), 0);
    EXPECT_EQ(frame.nType, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(int64_t(frame.llTime), info.llStartTime + 1000000);

    auto close = Fn<PFN_AVFILE_FECloseFile>("AVFILE_FECloseFile");
    // A second close of the same handle fails with 1. A null handle is also rejected by close and
    // by read.
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(close(h), 1);
    EXPECT_EQ(close(nullptr), 1);
    EXPECT_EQ(read(nullptr, &frame, &extra), 1);

    // A file that is not a recording does not open and leaves the handle alone.
    const std::string bad = dir.Make("2016-05-04/" + recgen::MakeAviRecordingName(11, 0, 0, false, 0));
    WriteBytes(bad, std::vector<uint8_t>(100, 7));
    // Sentinel that shows a failed open leaves the out-parameter unwritten.
    AVFILE_HANDLE untouched = reinterpret_cast<AVFILE_HANDLE>(0x1234);
    EXPECT_EQ(Fn<PFN_AVFILE_FEOpenFile>("AVFILE_FEOpenFile")(bad.c_str(), 0, 0, 0, 0, &untouched), 1);
    EXPECT_EQ(untouched, reinterpret_cast<AVFILE_HANDLE>(0x1234));
}

TEST_F(Plugin, CopyFileOntoAnExistingTarget)
{
    TempDir dir;
    const std::string source = dir.Make("source.avi");
    const std::string target = dir.Make("target.avi");
    const std::vector<uint8_t> data(5000, 0xAB);
    WriteBytes(source, data);
    WriteBytes(target, {1, 2, 3});
    auto copy = Fn<PFN_AVFILE_FECopyFile>("AVFILE_FECopyFile");
    // The third argument 1 refuses an existing target and keeps it, while 0 overwrites it. A fresh
    // target is written either way. A missing source fails and leaves the target as it was.
    EXPECT_EQ(copy(source.c_str(), target.c_str(), 1), 1);
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy(source.c_str(), target.c_str(), 0), 0);
    EXPECT_EQ(ReadBytes(target), data);
    EXPECT_EQ(copy(source.c_str(), dir.Make("fresh.avi").c_str(), 1), 0);
    EXPECT_EQ(ReadBytes(dir.Path() + "/fresh.avi"), data);
    EXPECT_EQ(copy((dir.Path() + "/missing.avi").c_str(), target.c_str(), 0), 1);
    EXPECT_EQ(ReadBytes(target), data);
}
