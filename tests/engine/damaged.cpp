// Damaged recordings never crash or hang the engine: they fail to open or play what they can.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

using namespace enginetest;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, because
// the stream iterators then meet at once.
std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates on open, so the written file holds exactly these bytes, and an empty vector leaves an
// empty file.
void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// End callback: user is the std::atomic<int> counter of the round, raised once per end notice.
void OnEnd(int, void* user) { ++*static_cast<std::atomic<int>*>(user); }

}  // namespace

TEST(EngineDamaged, DamagedFilesOpenOrFailButNeverCrash)
{
    struct Source {
        std::string root, day, ext;
    } sources[] = {{Recordings().qelsRoot, Recordings().qelsDay, ".h264"},
                   {Recordings().aviRoot, Recordings().aviDay, ".avi"}};
    for (const auto& src : sources) {
        std::string plugin;
        auto groups = GroupsOf(src.root, src.day, &plugin);
        ASSERT_FALSE(groups.empty());
        // Only the first file of the first group is damaged; the rest of the group is left out
        // below.
        const std::vector<char> good = ReadAll(groups[0].szFile[0]);
        // Big enough that wiping 4096 header bytes or cutting 1234 from the tail still leaves most
        // of the file.
        ASSERT_GT(good.size(), 70000u);
        // Fixed seed, so the noise hits the same bytes with the same values on every run.
        std::mt19937 random(7);
        struct Damage {
            const char* label;
            std::vector<char> bytes;
        };
        std::vector<Damage> damages;
        damages.push_back({"empty", {}});
        damages.push_back({"half", std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))});
        auto noisy = good;
        // Every 97th byte from one third on is replaced: for 90000 bytes that is 30000, 30097 and
        // so on, 619 bytes.
        for (size_t i = noisy.size() / 3; i < noisy.size(); i += 97)
            noisy[i] = static_cast<char>(random());
        damages.push_back({"noise", noisy});
        auto header = good;
        std::memset(header.data(), 0xFF, 4096);
        damages.push_back({"header", header});
        auto cut = good;
        cut.resize(good.size() - 1234);
        damages.push_back({"tail", cut});
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(plugin) + " " + damage.label);
            _tagRecGroup group = groups[0];
            // One folder per damage and extension, keeping the original file name, so each open
            // sees a file named as the plug-in expects.
            std::string dir = TempPath(std::string("damaged-") + damage.label + src.ext + "/");
            std::filesystem::create_directories(dir);
            std::string path = dir + std::filesystem::path(groups[0].szFile[0]).filename().string();
            WriteAll(path, damage.bytes);
            // Cleared first so the copied path stays terminated even at the 259-character limit;
            // nCount 1 keeps the group to the damaged file alone.
            std::memset(group.szFile[0], 0, sizeof(group.szFile[0]));
            std::strncpy(group.szFile[0], path.c_str(), 259);
            group.nCount = 1;
            int h = 0;
            if (AVPLAY_OpenFile(plugin.c_str(), &group, group.nChannel, nullptr, 1, nullptr, 0, 1, &h) != 0) {
                // A refused open must leave no handle behind to close.
                EXPECT_EQ(h, 0);
                continue;
            }
            std::atomic<int> ends{0};
            AVPLAY_SetEndCallBack(h, &ends, OnEnd);
            // First frame, seek, key-frame steps both ways and fast play read the damaged data at
            // several places; the 15 s wait for an end catches a hang.
            AVPLAY_PlayFirstFrame(h);
            AVPLAY_SetPlayTime(h, 1500);
            AVPLAY_PlayOneFrame(h, 0, 1);
            AVPLAY_PlayOneFrame(h, 1, 1);
            AVPLAY_SetPlayRate(h, 6);
            AVPLAY_Play(h);
            EXPECT_TRUE(WaitFor([&] { return ends.load() > 0; }, 15000));
            EXPECT_EQ(AVPLAY_CloseFile(h), 0);
        }
    }
}
