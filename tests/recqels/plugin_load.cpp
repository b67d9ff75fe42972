// The built plug-in library: config.ini beside it decides the audio codec of every reader.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AvFileApi.h"
#include "QelsTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Loads a private copy of the plug-in from `folder` and reports the codec of an opened recording.
int CodecWithPluginIn(const fs::path& folder, const std::string& recording)
{
    fs::copy_file(RECQELS_PLUGIN_PATH, folder / "recqels.so", fs::copy_options::overwrite_existing);
    void* lib = dlopen((folder / "recqels.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    if (!lib) return -1;
    auto open = reinterpret_cast<PFN_AVFILE_FEOpenFile>(dlsym(lib, "AVFILE_FEOpenFile"));
    auto wave = reinterpret_cast<PFN_AVFILE_FEGetWaveFormat>(dlsym(lib, "AVFILE_FEGetWaveFormat"));
    auto close = reinterpret_cast<PFN_AVFILE_FECloseFile>(dlsym(lib, "AVFILE_FECloseFile"));
    int codec = -1;
    AVFILE_HANDLE h = nullptr;
    if (open && wave && close && open(recording.c_str(), 0, 0, 0, 0, &h) == 0) {
        _tagWaveFormat wf;
        int frameSize = 0, param = 0;
        wave(h, &wf, &frameSize, &codec, &param);
        close(h);
    }
    dlclose(lib);
    return codec;
}

}  // namespace

TEST(QelsPlugin, ConfigIniChoosesTheAudioCodec)
{
    qelstest::TempDir dir;
    auto plan = qelstest::SmallPlan(dir.File("rec.h264"), 0.4, 5);
    ASSERT_TRUE(recgen::WriteQelsRecording(plan).ok);
    const struct {
        const char* name;
        const char* config;  // null: no config.ini
        int codec;
    } cases[] = {
        {"one", "AudioType=1\n", 1},
        {"zero", "AudioType=0\n", 0},
        {"absent", nullptr, 0},
        {"without the key", "[CONFIG]\nOther=1\n", 0},
    };
    for (const auto& c : cases) {
        const fs::path folder = dir.Path() / c.name;
        fs::create_directories(folder);
        if (c.config) std::ofstream(folder / "config.ini") << c.config;
        EXPECT_EQ(CodecWithPluginIn(folder, plan.path), c.codec) << c.name;
    }
    // The file is only read: the plug-in must not change or create it.
    EXPECT_FALSE(fs::exists(dir.Path() / "absent" / "config.ini"));
}

TEST(QelsPlugin, ExportsEveryFunction)
{
    void* lib = dlopen(RECQELS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : kAvFileExportNames)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "AVFILE_FECopyFile"), nullptr) << "only the AVI plug-in copies files";
    dlclose(lib);
}
