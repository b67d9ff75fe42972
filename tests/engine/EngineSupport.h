#pragma once
// Shared fixture of the engine tests: generated recordings of both formats (four channels, small
// pictures), test windows, reference pictures from the generator and waiting helpers.

#include <vexor/AvPlayApi.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFps = 25;
constexpr int kGop = 10;
constexpr double kSeconds = 3.0;
constexpr int kFrames = 75;  // kSeconds * kFps
constexpr int kChannels = 4;
constexpr int64_t kQelsTimeBase = 10LL * 3600 * 1000000;  // clip at 10:00:00

struct Fixture {
    std::string root;      // temporary folder of this process
    std::string qelsRoot;  // recorder tree of .h264 recordings (ends with "/")
    std::string qelsDay;   // the 2026-12-14 day folder of it (ends with "/")
    std::string aviRoot;
    std::string aviDay;
};

// The recordings, written once per process.
const Fixture& Recordings();

// Groups of a day folder through the engine (plug-in name recognised from the root).
std::vector<_tagRecGroup> GroupsOf(const std::string& root, const std::string& day, std::string* plugin = nullptr);

// The generator's picture `index` of channel (1-based) as the recorder drew it.
QImage ReferencePicture(int channel, int index);
// Mean absolute difference of two pictures of the same size (0..255); 255 when sizes differ.
double Difference(const QImage& a, const QImage& b);
// The picture number (0..kFrames-1) that image shows best, for channel.
int IdentifyFrame(const QImage& image, int channel);

// Pumps UI events until pred holds or timeoutMs passed; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);

// A plain top-level test window that records the engine's WM_INIT_DRAW notices.
class TestWindow {
public:
    TestWindow();
    ~TestWindow();
    HWND Handle() const;
    // Channels for which the first-picture notice arrived, in order.
    std::vector<int> InitDraws() const;
    void Destroy();

private:
    struct Impl;
    Impl* m_impl;
};

// The latest picture presented into a window (null before any).
QImage Presented(HWND hWnd);

constexpr UINT kInitDrawMessage = 0x0400 + 4115;

std::string TempPath(const std::string& name);

// An open playback handle of the first group of a day folder, its first `count` channels shown in
// their own windows. A test class that gives the handle callbacks into its own members closes the
// handle in its destructor first (Close), so that no callback runs on members already gone.
class GroupPlayback {
public:
    GroupPlayback(const std::string& root, const std::string& day, int count, int flag = 1)
    {
        groups = GroupsOf(root, day, &plugin);
        if (groups.empty()) return;
        count = std::min(count, groups[0].nCount);
        std::vector<HWND> handles;
        for (int i = 0; i < count; ++i) {
            windows.push_back(std::make_unique<TestWindow>());
            handles.push_back(windows.back()->Handle());
        }
        rc = AVPLAY_OpenFile(plugin.c_str(), &groups[0], groups[0].nChannel, handles.data(), count, nullptr, 0, flag,
                             &h);
    }
    ~GroupPlayback() { Close(); }
    GroupPlayback(const GroupPlayback&) = delete;
    GroupPlayback& operator=(const GroupPlayback&) = delete;
    void Close()
    {
        if (h) {
            AVPLAY_Stop(h);
            AVPLAY_CloseFile(h);
            h = 0;
        }
    }
    bool Ok() const { return rc == 0 && h != 0; }
    QImage Shown(int pane) const { return Presented(windows[static_cast<size_t>(pane)]->Handle()); }
    int PlayTime() const
    {
        int ms = -1;
        AVPLAY_GetPlayTime(h, &ms);
        return ms;
    }

    std::string plugin;
    std::vector<_tagRecGroup> groups;
    std::vector<std::unique_ptr<TestWindow>> windows;
    int rc = -1;
    int h = 0;
};

}  // namespace enginetest
