/*
 * Writes the shared recordings and gives the tests their helpers. A global test environment makes
 * a fresh temporary folder, writes two .h264 day folders and one AVI day folder into it, stores
 * their paths in a Fixture that Recordings() returns, and only then initialises the engine; its
 * TearDown uninitialises the engine and deletes the folder. GroupsOf lets the engine recognise a
 * root's plug-in and then collects one day's groups through a callback. IdentifyFrame compares a
 * shown picture with cached reference drawings from the generator and picks the nearest.
 * TestWindow records the engine's first-picture notices, and WaitFor polls a condition while
 * pumping UI events.
 */
#include "EngineSupport.h"

#include <recgen/AviWriter.h>
#include <recgen/Drive.h>
#include <recgen/Encoder.h>
#include <recgen/QelsWriter.h>

#include <win/ui/QtBridge.h>
#include <win/ui/VideoSurface.h>
#include <win/ui/Wnd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace enginetest {

namespace {

// Set in SetUp once the recordings are written. Recordings() dereferences it without a check, so
// it may only be called after the environment's SetUp has run.
Fixture* g_fixture = nullptr;

// Writes one AVI per channel, 1 to kChannels, into day. Each file gets kFrames encoded pictures,
// and after each picture an info chunk and a sound chunk, so the three kinds of chunk alternate
// picture by picture.
void WriteAviDay(const std::string& day)
{
    fs::create_directories(day);
    for (int ch = 1; ch <= kChannels; ++ch) {
        recgen::EncoderConfig vc;
        vc.width = kWidth;
        vc.height = kHeight;
        vc.fps = kFps;
        vc.gop = kGop;
        vc.channel = ch;
        auto frames = recgen::EncodeFrames(vc, kFrames);
        ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
        recgen::AviWriterConfig config;
        config.nWidth = kWidth;
        config.nHeight = kHeight;
        config.dwRate = kFps;
        config.privateHeader = recgen::MakeAviPrivateHeader({"DEV0001", "DRIVER ONE", "PLATE-123", "UNIT A", "X"});
        recgen::CAviWriter writer;
        std::string path = day + recgen::MakeAviRecordingName(10, 0, 0, false, ch);
        ASSERT_TRUE(writer.Open(path, config)) << path;
        recgen::Drive drive;
        std::vector<uint8_t> audio(640);
        for (int i = 0; i < kFrames; ++i) {
            const auto& f = frames[static_cast<size_t>(i)];
            ASSERT_TRUE(writer.AddVideo(f.data.data(), f.data.size(), f.key));
            // Picture time in microseconds, multiplied before dividing in 64 bits so it stays
            // exact: picture 25 at 25 fps gives 1 000 000.
            int64_t rel = static_cast<int64_t>(i) * 1000000 / kFps;
            recgen::DriveSample s = drive.At(rel);
            recgen::AviInfoSample info;
            info.bValid = s.gps.valid;
            info.nSpeedUnit = static_cast<int8_t>(s.gps.speedUnit);
            // Speed is stored in hundredths (42.5 becomes 4250), while the heading comes in
            // hundredths and is turned back into whole units.
            info.wSpeed = static_cast<uint16_t>(s.gps.speed * 100);
            info.dLatitude = s.gps.latitude;
            info.dLongitude = s.gps.longitude;
            info.dHeading = s.gps.headingCenti / 100.0;
            info.bGSensor = true;
            info.nX = static_cast<int8_t>(s.sensor.x);
            info.nY = static_cast<int8_t>(s.sensor.y);
            info.nZ = static_cast<int8_t>(s.sensor.z);
            auto payload = recgen::MakeAviInfoPayload(info);
            ASSERT_TRUE(writer.AddInfo(payload.data(), payload.size()));
            // The sound bytes change with both the picture and the offset, so no two chunks are
            // the same: picture 1 starts with 7, picture 2 with 14.
            for (size_t k = 0; k < audio.size(); ++k)
                audio[k] = static_cast<uint8_t>((i * 7 + k) & 0xFF);
            ASSERT_TRUE(writer.AddAudio(audio.data(), audio.size()));
        }
        ASSERT_TRUE(writer.Close());
    }
}

class RecordingEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        auto* f = new Fixture();
        std::string templ = (fs::temp_directory_path() / "korvane-engine-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so templ afterwards holds the path of the
        // folder it created.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        f->root = templ;
        f->qelsRoot = f->root + "/qels/";
        f->aviRoot = f->root + "/avi/";
        recgen::QelsDayPlan plan;
        plan.year = 2026;
        plan.month = 12;
        plan.day = 14;
        plan.channels = kChannels;
        plan.video.width = kWidth;
        plan.video.height = kHeight;
        plan.video.fps = kFps;
        plan.video.gop = kGop;
        recgen::QelsClip clip;
        clip.hour = 10;
        clip.seconds = kSeconds;
        plan.clips = {clip};
        std::string error;
        // An empty result from WriteQelsDay means failure, and error then holds the reason.
        ASSERT_FALSE(recgen::WriteQelsDay(f->qelsRoot, plan, &error).empty()) << error;
        // An earlier day with one short clip, so that day order can be checked.
        recgen::QelsDayPlan early = plan;
        // Copying plan keeps the picture format the same; only the day, the channel count and the
        // clip length differ.
        early.day = 13;
        early.channels = 1;
        early.clips[0].seconds = 1;
        ASSERT_FALSE(recgen::WriteQelsDay(f->qelsRoot, early, &error).empty()) << error;
        // The day paths end with "/", so file names can be appended to them directly.
        f->qelsDay = f->qelsRoot + recgen::DayFolderName(2026, 12, 14) + "/";
        f->aviDay = f->aviRoot + recgen::DayFolderName(2026, 12, 14) + "/";
        WriteAviDay(f->aviDay);
        g_fixture = f;
        // The engine is initialised only after every recording exists on disk.
        ASSERT_EQ(AVPLAY_Initialize(), 0);
    }
    void TearDown() override
    {
        AVPLAY_UnInitialize();
        if (g_fixture) {
            std::error_code ec;
            // The error_code overload keeps a failed removal from throwing during teardown.
            fs::remove_all(g_fixture->root, ec);
        }
    }
};

}  // namespace

const Fixture& Recordings() { return *g_fixture; }

void InstallRecordingEnvironment() { ::testing::AddGlobalTestEnvironment(new RecordingEnvironment()); }

std::string TempPath(const std::string& name) { return Recordings().root + "/" + name; }

namespace {
// Search callback: user is the caller's vector, and each reported group is copied into it by
// value.
void CollectGroup(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}
}  // namespace

std::vector<_tagRecGroup> GroupsOf(const std::string& root, const std::string& day, std::string* plugin)
{
    char name[48] = {};
    _tagTerminalInfo term{};
    _tagIOName io{};
    std::vector<_tagRecGroup> groups;
    // A nonzero result from CheckFolder returns an empty list and leaves *plugin unchanged.
    // Otherwise name holds the plug-in name used for the day search.
    if (AVPLAY_CheckFolder(root.c_str(), 0, 0, 0, name, &term, &io) != 0) return groups;
    if (plugin) *plugin = name;
    // The search's own result is not checked; an empty vector is the only sign that nothing was
    // found.
    AVPLAY_SearchFile(day.c_str(), name, &groups, CollectGroup);
    return groups;
}

QImage ReferencePicture(int channel, int index)
{
    // These are 4:2:0 planes: each chroma plane is a quarter of the luma size, which is 88 by 72
    // for a 176 by 144 picture.
    std::vector<uint8_t> y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4);
    recgen::DrawTestPicture(y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2, kWidth, kHeight, channel,
                            index, false);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Source and target sizes are the same, so swscale only converts the colours. BGRA bytes match
    // the memory layout of QImage Format_RGB32 on little-endian hosts.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[3] = {y.data(), u.data(), v.data()};
    int srcStride[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t* dst[1] = {image.bits()};
    int dstStride[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
    sws_freeContext(sws);
    return image;
}

double Difference(const QImage& a0, const QImage& b0)
{
    // 255 is the largest possible mean, so a size mismatch or a null first picture counts as the
    // worst match.
    if (a0.size() != b0.size() || a0.isNull()) return 255.0;
    QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int yy = 0; yy < a.height(); ++yy) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(yy));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(yy));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(ra[x]) - qRed(rb[x])) + std::abs(qGreen(ra[x]) - qGreen(rb[x])) +
                   std::abs(qBlue(ra[x]) - qBlue(rb[x]));
    }
    // The sum covers three colour channels per pixel, so it is divided by 3*w*h. For example, all
    // black against all white gives 255.
    return sum / (3.0 * a.width() * a.height());
}

int IdentifyFrame(const QImage& image, int channel)
{
    // The cache is shared by all tests and threads. The lock is held only while a reference is
    // looked up or drawn; the comparison itself runs outside it, on an implicitly shared copy.
    static std::mutex lock;
    static std::map<std::pair<int, int>, QImage> cache;
    int best = -1;
    double bestDiff = 1e9;
    for (int i = 0; i < kFrames; ++i) {
        QImage ref;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto& slot = cache[{channel, i}];
            if (slot.isNull()) slot = ReferencePicture(channel, i);
            ref = slot;
        }
        double d = Difference(image, ref);
        // The strict < keeps the earlier index on a tie. Since Difference never exceeds 255, best
        // is always a valid index from 0 to kFrames-1.
        if (d < bestDiff) {
            bestDiff = d;
            best = i;
        }
    }
    return best;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // After the timeout the condition is checked once more, so a result that arrived during
        // the last sleep still counts.
        if (timer.elapsed() > timeoutMs) return pred();
        PumpUiEvents();
        QThread::msleep(2);
    }
    return true;
}

namespace {
class RecordingWnd : public CWnd {
public:
    std::mutex lock;
    std::vector<int> initDraws;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The first-picture notice is recorded, its wParam being the channel, and is not passed on
        // to CWnd. InitDraws reads the list under the same lock.
        if (message == kInitDrawMessage) {
            std::lock_guard<std::mutex> guard(lock);
            initDraws.push_back(static_cast<int>(wParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
}  // namespace

struct TestWindow::Impl {
    RecordingWnd wnd;
};

TestWindow::TestWindow() : m_impl(new Impl)
{
    // A popup window at the origin, the size of one picture.
    m_impl->wnd.CreateEx(0, nullptr, L"pane", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, 0);
}

TestWindow::~TestWindow()
{
    // The window is destroyed while the CWnd object that handles its messages still exists.
    Destroy();
    delete m_impl;
}

void TestWindow::Destroy()
{
    if (m_impl->wnd.m_hWnd) m_impl->wnd.DestroyWindow();
}

HWND TestWindow::Handle() const { return m_impl->wnd.m_hWnd; }

std::vector<int> TestWindow::InitDraws() const
{
    // Returns a copy, so the caller can inspect it without holding the lock.
    std::lock_guard<std::mutex> guard(m_impl->wnd.lock);
    return m_impl->wnd.initDraws;
}

QImage Presented(HWND hWnd)
{
    auto surface = win::ui::VideoSurface::ForWindow(hWnd);
    // For a window without a surface this returns a null QImage.
    return surface ? surface->LatestFrame() : QImage();
}

}  // namespace enginetest
