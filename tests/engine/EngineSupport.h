#pragma once
// Shared fixture of the engine tests: generated recordings of both formats (four channels, small
// pictures), test windows, reference pictures from the generator and waiting helpers.

#include <vexor/AvPlayApi.h>

#include <QImage>

#include <functional>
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
    std::string root;       // temporary folder of this process
    std::string qelsRoot;   // recorder tree of .h264 recordings (ends with "/")
    std::string qelsDay;    // the 2026-12-14 day folder of it (ends with "/")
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

}  // namespace enginetest
