// The engine wrappers on the real engine and generated recordings: a closed player, queries that
// fail, captures, rate steps answered on the popup, and the password loop with the bytes of the
// password file.

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "AVPlayer.h"
#include "AppMainSupport.h"
#include "AuthzFile.h"
#include "DlgMsgTip.h"
#include "DlgPassword.h"
#include "KorvaneApp.h"
#include "recgen/QelsWriter.h"
#include "win/ui/QtBridge.h"

namespace {

// Frame size of the generated recordings; pane windows use it and GetVideoSize must report it.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Engine calls counted on their way to libvexor.
std::atomic<int> g_engineCalls{0};
// Only declared; the specialization below deduces return and argument types from the function
// pointer, so Counted<F>::Call has F's exact signature and can fill the table.
template <auto F> struct Counted;
template <typename R, typename... A, R (*F)(A...)> struct Counted<F> {
    static R Call(A... a)
    {
        ++g_engineCalls;
        return F(a...);
    }
};

// Aggregate initialisation is positional, so the entries must follow the member order of
// AVPlayEngineCalls; tests install this table to count engine calls, or copy it and replace single
// entries.
const AVPlayEngineCalls kCounted = {
    Counted<AVPLAY_OpenFile>::Call,
    Counted<AVPLAY_CloseFile>::Call,
    Counted<AVPLAY_Play>::Call,
    Counted<AVPLAY_Pause>::Call,
    Counted<AVPLAY_Stop>::Call,
    Counted<AVPLAY_PlayFirstFrame>::Call,
    Counted<AVPLAY_AdjustedWnd>::Call,
    Counted<AVPLAY_SetPlayTime>::Call,
    Counted<AVPLAY_GetPlayTime>::Call,
    Counted<AVPLAY_GetFileInfo>::Call,
    Counted<AVPLAY_GetTerminalInfo>::Call,
    Counted<AVPLAY_GetVideoSize>::Call,
    Counted<AVPLAY_SetPlayRate>::Call,
    Counted<AVPLAY_SetMinPlayRate>::Call,
    Counted<AVPLAY_SetFrameMode>::Call,
    Counted<AVPLAY_PlayOneFrame>::Call,
    Counted<AVPLAY_PlaySound>::Call,
    Counted<AVPLAY_StopSound>::Call,
    Counted<AVPLAY_SetPlayMode>::Call,
    Counted<AVPLAY_SetVolume>::Call,
    Counted<AVPLAY_CaptureBMP>::Call,
    Counted<AVPLAY_CaptureJPEG>::Call,
    Counted<AVPLAY_SetMirrorMode>::Call,
    Counted<AVPLAY_SetZoom>::Call,
    Counted<AVPLAY_SetOffsetStart>::Call,
    Counted<AVPLAY_SetOffsetEnd>::Call,
    Counted<AVPLAY_ReadFirstGPSInfo>::Call,
    Counted<AVPLAY_ShowOSDText>::Call,
    Counted<AVPLAY_SetBFrameCallBack>::Call,
    Counted<AVPLAY_SetEndCallBack>::Call,
    Counted<AVPLAY_SetMsgInitDraw>::Call,
    Counted<AVPLAY_OpenConvert>::Call,
    Counted<AVPLAY_SetConvertCallBack>::Call,
    Counted<AVPLAY_StartConvert>::Call,
    Counted<AVPLAY_StopConvert>::Call,
    Counted<AVPLAY_CloseConvert>::Call,
};

// The recordings, written once for the program.
struct Recordings {
    // Owns the temporary folder; root is the disk folder inside it, day the generated day's
    // folder, plugin the name the engine reported for it, groups what the search found.
    QTemporaryDir dir;
    std::string root;
    std::string day;
    std::string plugin;
    std::vector<_tagRecGroup> groups;
};

// The search callback: user is the groups vector passed to AVPLAY_SearchFile, and each record is
// copied by value into it.
void CollectGroup(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}

// Built on first call, which is also where AVPLAY_Initialize runs; the EXPECTs inside therefore
// count against whichever test happens to call it first.
Recordings& Rec()
{
    // Destroyed at exit, which removes the recordings' folder.
    static const std::unique_ptr<Recordings> r = [] {
        auto rec = std::make_unique<Recordings>();
        // root ends in a slash so the day folder name can be appended directly.
        rec->root = rec->dir.path().toStdString() + "/disk/";
        recgen::QelsDayPlan plan;
        plan.channels = 2;
        plan.video.width = kWidth;
        plan.video.height = kHeight;
        plan.video.fps = 10;
        plan.video.gop = 10;
        recgen::QelsClip clip;
        clip.seconds = 3;
        plan.clips = {clip};
        std::string error;
        // A non-empty result means the day was written; on failure error is printed.
        EXPECT_FALSE(recgen::WriteQelsDay(rec->root, plan, &error).empty()) << error;
        rec->day = rec->root + recgen::DayFolderName(plan.year, plan.month, plan.day) + "/";
        EXPECT_EQ(AVPLAY_Initialize(), 0);
        // Zeroed so the plugin name the engine writes ends in a terminator within 48 bytes.
        char name[48] = {};
        _tagTerminalInfo term{};
        _tagIOName io{};
        EXPECT_EQ(AVPLAY_CheckFolder(rec->root.c_str(), 0, 0, 0, name, &term, &io), 0);
        rec->plugin = name;
        // The search result is not checked here; SetUp asserts that at least one group was found.
        AVPLAY_SearchFile(rec->day.c_str(), name, &rec->groups, CollectGroup);
        return rec;
    }();
    return *r;
}

// Creates n popup windows of the video size; the CWnd objects stay alive in wnds while their
// handles, in the same order, go to OpenFile.
struct Panes {
    std::vector<std::unique_ptr<CWnd>> wnds;
    std::vector<HWND> handles;
    explicit Panes(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto w = std::make_unique<CWnd>();
            w->CreateEx(0, nullptr, L"pane", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, 0);
            handles.push_back(w->m_hWnd);
            wnds.push_back(std::move(w));
        }
    }
};

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseLanguage("english");
        ASSERT_FALSE(Rec().groups.empty());
        // Reset after Rec(), whose first call performs setup engine work, so each test counts only
        // its own calls.
        g_engineCalls = 0;
    }
    void TearDown() override
    {
        // nullptr puts the default engine calls back, so a failing or counting table cannot leak
        // into the next test.
        SetAVPlayEngineCalls(nullptr);
        CLanguage::DestroyInstance();
    }
    int Open(CAVPlayer& player, Panes& panes)
    {
        player.SetPluginName(Rec().plugin.c_str());
        const _tagRecGroup& g = Rec().groups[0];
        // Always opens the first group, with one pane per handle; the tests treat a return of 0 as
        // success.
        return player.OpenFile(&g, g.nChannel, panes.handles.data(), static_cast<int>(panes.handles.size()), 1);
    }
    std::string Temp(const std::string& name) const { return home.Path() + "/" + name; }
    PrivateHome home;
};

TEST_F(WrapperTest, ClosedPlayerAnswersZeroAndCallsNothing)
{
    SetAVPlayEngineCalls(&kCounted);
    CAVPlayer p;
    _tagRecFileInfo info{};
    _tagTerminalInfo term{};
    _tagGpsInfo gps{};
    // Set to 7 so the checks can see a closed player write zeros into the outputs.
    int w = 7, h = 7;
    // Each call runs while the array is initialised, in order, with the counting table installed;
    // long long holds both the BOOL answers and the times.
    const struct {
        const char* what;
        long long result;
    } cases[] = {
        {"Play", p.Play()},
        {"Pause", p.Pause(TRUE)},
        {"Stop", p.Stop()},
        {"IsOpen", p.IsOpen()},
        {"SetPlayTime", p.SetPlayTime(100)},
        {"GetPlayTime", p.GetPlayTime()},
        {"GetTotalTime", p.GetTotalTime()},
        {"GetFileInfo", p.GetFileInfo(&info)},
        {"GetTerminalInfo", p.GetTerminalInfo(&term)},
        {"GetVideoSize", p.GetVideoSize(0, &w, &h)},
        {"SetPlayRate", p.SetPlayRate(2)},
        {"RateUp", p.RateUp()},
        {"RateDown", p.RateDown()},
        {"SetMinPlayRate", p.SetMinPlayRate(-3)},
        {"SetFrameMode", p.SetFrameMode(2)},
        {"PlayOneFrame", p.PlayOneFrame(1, 0)},
        {"PlayFirstFrame", p.PlayFirstFrame()},
        {"PlaySound", p.PlaySound(0)},
        {"StopSound", p.StopSound()},
        {"IsSoundOff", p.IsSoundOff()},
        {"SetPlayMode", p.SetPlayMode(0)},
        {"SetVolume", p.SetVolume(50)},
        {"CapturePicture", p.CapturePicture(0, L"/tmp/x", 0)},
        {"SetZoom", p.SetZoom(0, 1, 1, 200)},
        {"SetOffsetStart", p.SetOffsetStart(0, TRUE, 1, 1)},
        {"SetOffsetEnd", p.SetOffsetEnd(0, 1, 1)},
        {"ReadFirstGPSInfo", p.ReadFirstGPSInfo(0, &gps)},
        {"ShowOSDText", p.ShowOSDText(0, 0, L"text", 0, 0, 0, 0)},
        {"SetMsgInitDraw", p.SetMsgInitDraw(nullptr, WM_USER)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    p.AdjustedWnd();
    p.SetMirrorMode(0, 1);
    p.CloseFile();
    EXPECT_EQ(p.GetFrameMode(), 0);
    // None of the calls above reached the engine, including CloseFile on a player that was never
    // open.
    EXPECT_EQ(g_engineCalls.load(), 0);
    CAVConvertor c;
    EXPECT_FALSE(c.IsOpen());
    // A convertor that was never opened refuses to start and reaches the engine no more than the
    // player did.
    EXPECT_FALSE(c.StartConvert(0, 1000, L"/tmp/out.avi", 0));
    EXPECT_EQ(c.CloseConvert(), 0);
    EXPECT_EQ(g_engineCalls.load(), 0);
}

// Engine answers that fail after scribbling over the outputs.
int FailInfo(int, _tagRecFileInfo* info)
{
    // Failing after filling the output with 0xAB bytes means any zeros seen afterwards come from
    // the wrapper clearing it.
    std::memset(info, 0xAB, sizeof *info);
    return 1;
}
int FailTerminal(int, _tagTerminalInfo* info)
{
    std::memset(info, 0xAB, sizeof *info);
    return 1;
}
int FailSize(int, int, int* cx, int* cy)
{
    *cx = 999;
    *cy = 999;
    return 1;
}
int FailPlay(int) { return 1; }

TEST_F(WrapperTest, QueriesTellTheEnginesAnswer)
{
    Panes panes(2);
    CAVPlayer p;
    ASSERT_EQ(Open(p, panes), 0);
    ASSERT_TRUE(p.IsOpen());
    _tagRecFileInfo info{};
    ASSERT_TRUE(p.GetFileInfo(&info));
    EXPECT_GT(info.nDuration, 2000);
    EXPECT_EQ(p.GetTotalTime(), info.nDuration);
    // The size is known once a picture was decoded.
    ASSERT_TRUE(p.PlayFirstFrame());
    int w = 0, h = 0;
    EXPECT_TRUE(p.GetVideoSize(0, &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // A channel the group does not have.
    EXPECT_FALSE(p.GetVideoSize(8, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    // Starts from the real calls and replaces four, so the open handle stays valid for the real
    // functions.
    AVPlayEngineCalls failing = DefaultAVPlayEngineCalls();
    failing.GetFileInfo = FailInfo;
    failing.GetTerminalInfo = FailTerminal;
    failing.GetVideoSize = FailSize;
    failing.Play = FailPlay;
    SetAVPlayEngineCalls(&failing);
    _tagRecFileInfo zero{};
    EXPECT_FALSE(p.GetFileInfo(&info));
    // Comparing with an all-zero struct shows the wrapper cleared the engine's scribble instead of
    // passing it on.
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    _tagTerminalInfo term{}, zeroTerm{};
    EXPECT_FALSE(p.GetTerminalInfo(&term));
    EXPECT_EQ(std::memcmp(&term, &zeroTerm, sizeof term), 0);
    EXPECT_FALSE(p.GetVideoSize(0, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(p.GetTotalTime(), 0);
    // A refused play leaves the player not playing.
    EXPECT_FALSE(p.Play());
    EXPECT_FALSE(p.IsPlaying());
    // Back on the real engine, play on the same open succeeds, so the earlier failure changed no
    // state.
    SetAVPlayEngineCalls(nullptr);
    EXPECT_TRUE(p.Play());
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_FALSE(p.IsPaused());
}

// Reports failure with a zero handle.
int FailOpen(const char*, const _tagRecGroup*, const int*, const HWND*, int, const void*, int, int, int* h)
{
    *h = 0;
    return 1;
}

TEST_F(WrapperTest, EveryOpenHasItsOwnGenerationAndClosesTheLastFirst)
{
    Panes panes(1);
    CAVPlayer p;
    ASSERT_EQ(Open(p, panes), 0);
    const DWORD first = p.GetGeneration();
    EXPECT_NE(first, 0u);
    // Reopening the same player gives a new generation, and an open on another player differs
    // again.
    ASSERT_EQ(Open(p, panes), 0);
    const DWORD second = p.GetGeneration();
    EXPECT_NE(second, first);
    CAVPlayer other;
    ASSERT_EQ(Open(other, panes), 0);
    EXPECT_NE(other.GetGeneration(), second);

    // A failing open still closed what was open.
    AVPlayEngineCalls failing = kCounted;
    failing.OpenFile = FailOpen;
    SetAVPlayEngineCalls(&failing);
    // The engine's error code 1 is returned, and the player is no longer open, so the open from
    // earlier was closed first.
    EXPECT_EQ(Open(p, panes), 1);
    EXPECT_FALSE(p.IsOpen());
}

// Reads the first n bytes; a missing or shorter file gives false.
bool StartsWith(const std::string& path, const char* magic, size_t n)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(static_cast<qint64>(n));
    return head.size() == static_cast<int>(n) && std::memcmp(head.constData(), magic, n) == 0;
}

TEST_F(WrapperTest, CapturesPerTypeAndLongPaths)
{
    Panes panes(2);
    CAVPlayer p;
    ASSERT_EQ(Open(p, panes), 0);
    ASSERT_TRUE(p.PlayFirstFrame());
    const std::string base = Temp("shot");
    // Type 0 writes a BMP and type 1 a JPEG to the path as given; type 2 takes a name without an
    // extension and writes both, with .bmp and .jpg added.
    EXPECT_TRUE(p.CapturePicture(0, Utf8ToCString((base + "0.bmp").c_str()), 0));
    EXPECT_TRUE(StartsWith(base + "0.bmp", "BM", 2));
    EXPECT_TRUE(p.CapturePicture(0, Utf8ToCString((base + "1.jpg").c_str()), 1));
    EXPECT_TRUE(StartsWith(base + "1.jpg", "\xFF\xD8", 2));
    EXPECT_TRUE(p.CapturePicture(1, Utf8ToCString((base + "2").c_str()), 2));
    EXPECT_TRUE(StartsWith(base + "2.jpg", "\xFF\xD8", 2));
    EXPECT_TRUE(StartsWith(base + "2.bmp", "BM", 2));
    // Type 3 is refused, and no file starting with shot3 is left behind.
    EXPECT_FALSE(p.CapturePicture(0, Utf8ToCString((base + "3").c_str()), 3));
    EXPECT_EQ(QDir(QString::fromStdString(home.Path())).entryList({QStringLiteral("shot3*")}).size(), 0);
    // Type 2 where only one of the two can be written is not a success.
    QDir().mkpath(QString::fromStdString(base + "4.bmp"));
    EXPECT_FALSE(p.CapturePicture(0, Utf8ToCString((base + "4").c_str()), 2));

    // A path of 300 bytes, with non-ASCII folder names, is used whole.
    std::string folder = home.Path();
    // Each segment adds 14 bytes, so the folder ends between 270 and 283 bytes; with the slash and
    // the x characters up to 296, plus ".jpg", the path is exactly 300 bytes.
    while (folder.size() < 270)
        folder += "/\xE5\xBD\x95\xE5\x83\x8F-folder";
    QDir().mkpath(QString::fromStdString(folder));
    std::string path = folder + "/";
    while (path.size() < 296)
        path += "x";
    path += ".jpg";
    ASSERT_GE(path.size(), 300u);
    EXPECT_TRUE(p.CapturePicture(0, Utf8ToCString(path.c_str()), 1));
    EXPECT_TRUE(StartsWith(path, "\xFF\xD8", 2));
}

// Playback goes on between two captures: each capture of this engine is a picture one step brighter.
std::atomic<int> g_captures{0};
int CaptureStep(const char* path, const char* format)
{
    // The first capture is grey 60, the second 120, and so on, capped at 255.
    const int grey = std::min(60 * ++g_captures, 255);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(grey, grey, grey));
    // QImage::save gives false on failure, mapped to -1 as the engine's error.
    return picture.save(QString::fromUtf8(path), format) ? 0 : -1;
}
int SteppingBmp(int, int, const char* path) { return CaptureStep(path, "BMP"); }
int SteppingJpeg(int, int, const char* path) { return CaptureStep(path, "JPEG"); }

TEST_F(WrapperTest, ThePrintPagesTwoFilesAreOnePicture)
{
    Panes panes(1);
    CAVPlayer p;
    ASSERT_EQ(Open(p, panes), 0);
    AVPlayEngineCalls stepping = kCounted;
    stepping.CaptureBMP = SteppingBmp;
    stepping.CaptureJPEG = SteppingJpeg;
    SetAVPlayEngineCalls(&stepping);
    g_captures = 0;
    const std::string base = Temp("page");
    // Type 2 makes one call for both files; if the engine were asked twice the two greys would
    // differ by 60 per channel, 180 in all, far beyond the tolerance of 12 below.
    ASSERT_TRUE(p.CapturePicture(0, Utf8ToCString(base.c_str()), 2));
    const QImage bmp(QString::fromStdString(base + ".bmp"));
    const QImage jpeg(QString::fromStdString(base + ".jpg"));
    ASSERT_FALSE(bmp.isNull());
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_TRUE(StartsWith(base + ".jpg", "\xFF\xD8", 2));
    EXPECT_EQ(jpeg.size(), bmp.size());
    const QColor b = bmp.pixelColor(kWidth / 2, kHeight / 2);
    const QColor j = jpeg.pixelColor(kWidth / 2, kHeight / 2);
    EXPECT_LE(std::abs(b.red() - j.red()) + std::abs(b.green() - j.green()) + std::abs(b.blue() - j.blue()), 12)
        << "BMP " << b.name().toStdString() << ", JPEG " << j.name().toStdString();
}

// Runs fn while a script answers the popups it opens.
void WithScript(DialogScript& script, const std::function<void()>& fn)
{
    script.Start();
    fn();
    EXPECT_TRUE(script.Finished()) << script.Stuck();
}

TEST_F(WrapperTest, RateStepsPastTheEndsAskToReturnToNormal)
{
    Panes panes(1);
    CAVPlayer p;
    ASSERT_EQ(Open(p, panes), 0);
    // From rate 6 a step up asks whether to return to normal speed.
    ASSERT_TRUE(p.SetPlayRate(6));
    // The program object shows every message box as its own popup.
    CKorvaneApp app;
    SetAVPlayEngineCalls(&kCounted);
    // Reset after SetPlayRate so only calls made by the rate steps are counted.
    g_engineCalls = 0;
    std::wstring asked;
    auto& cancel = NewScript().On<CDlgMsgTip>("question", [&](CDlgMsgTip* m) {
        asked = m->GetMessage().GetString();
        ClickWidget(m->m_btnCancel.GetWidget());
    });
    // Cancelling the question leaves the rate at 6, and no engine call is made.
    WithScript(cancel, [&] { EXPECT_FALSE(p.RateUp()); });
    EXPECT_EQ(asked, std::wstring(LangString(10806)));
    EXPECT_EQ(p.GetPlayRate(), 6);
    EXPECT_EQ(g_engineCalls.load(), 0);

    auto& ok = NewScript().On<CDlgMsgTip>("question", [&](CDlgMsgTip* m) { ClickWidget(m->m_btnOK.GetWidget()); });
    // Accepting sets the rate to 0 with exactly one engine call.
    WithScript(ok, [&] { EXPECT_TRUE(p.RateUp()); });
    EXPECT_EQ(p.GetPlayRate(), 0);
    EXPECT_EQ(g_engineCalls.load(), 1);

    ASSERT_TRUE(p.SetPlayRate(-6));
    auto& down = NewScript().On<CDlgMsgTip>("question", [&](CDlgMsgTip* m) {
        asked = m->GetMessage().GetString();
        ClickWidget(m->m_btnOK.GetWidget());
    });
    // From -6 a step down asks the question with ID 10807 and, when accepted, also returns to 0.
    WithScript(down, [&] { EXPECT_TRUE(p.RateDown()); });
    EXPECT_EQ(asked, std::wstring(LangString(10807)));
    EXPECT_EQ(p.GetPlayRate(), 0);
    // Inside the range no question.
    EXPECT_TRUE(p.RateUp());
    EXPECT_EQ(p.GetPlayRate(), 1);
}

// ---- the password loop ----

// A recording that opens only with the password "secret"; every list the engine saw is kept.
std::vector<std::vector<std::string>> g_lists;
int ProtectedOpen(const char* name, const _tagRecGroup* group, const int* channels, const HWND* wnds, int count,
                  const void* passwords, int passwordCount, int flag, int* h)
{
    std::vector<std::string> list;
    // The passwords are a packed array of AVPLAY_PASSWORD_LEN-byte entries; each is read up to its
    // first zero or 40 bytes.
    const auto* entries = static_cast<const char*>(passwords);
    bool ok = false;
    for (int i = 0; i < passwordCount; ++i) {
        list.emplace_back(entries + i * AVPLAY_PASSWORD_LEN, strnlen(entries + i * AVPLAY_PASSWORD_LEN, 40));
        ok = ok || list.back() == "secret";
    }
    // Every list is recorded, whether or not it opens the file.
    g_lists.push_back(list);
    if (!ok) {
        *h = 0;
        return AVPLAY_NEED_PASSWORD;
    }
    // With "secret" among the entries the real engine opens the file, without any passwords.
    return AVPLAY_OpenFile(name, group, channels, wnds, count, nullptr, 0, flag, h);
}

class WrapperPasswordLoopTest : public WrapperTest {
protected:
    void SetUp() override
    {
        WrapperTest::SetUp();
        g_lists.clear();
        // The real calls with OpenFile replaced; each test installs them only after setting up the
        // password it remembers.
        calls = DefaultAVPlayEngineCalls();
        calls.OpenFile = ProtectedOpen;
    }
    std::string AuthzPath() const { return home.Path("config") + "/player/authz.dat"; }
    QByteArray AuthzBytes() const
    {
        QFile f(QString::fromStdString(AuthzPath()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The remembered password as the file holds it ("" for an empty entry, "-" for none).
    std::string Remembered() const
    {
        // A missing file gives empty bytes, which fail to parse, so it reads as "-".
        const QByteArray b = AuthzBytes();
        authz::Entry e{};
        if (!authz::Parse(reinterpret_cast<const unsigned char*>(b.constData()), static_cast<size_t>(b.size()), &e)) {
            return "-";
        }
        return std::string(e.data());
    }
    void Remember(const char* password)
    {
        // Zeroed to 40 bytes and copied with at most 36 characters, so the entry always stays
        // terminated.
        char entry[40] = {};
        std::strncpy(entry, password, 36);
        CSetting::GetInstance()->AddPassword(entry, TRUE);
    }
    // The prompt shown now and not yet answered.
    static void Answer(DialogScript& s, const char* what, const QString& typed, bool ok)
    {
        // The step waits for a password dialog that is shown and has no modal result yet, so a
        // second Answer waits for a new prompt instead of acting on the one just closed.
        s.When(
            what,
            [] {
                CDlgPassword* p = FindShown<CDlgPassword>();
                return p != nullptr && p->GetModalResult() == -1;
            },
            [typed, ok] {
                CDlgPassword* p = FindShown<CDlgPassword>();
                if (ok) {
                    TypeInto(p, CDlgPassword::IDC_EDIT_PASSWORD, typed);
                    ClickWidget(p->m_btnOK.GetWidget());
                } else {
                    ClickWidget(p->m_btnCancel.GetWidget());
                }
            });
    }
    AVPlayEngineCalls calls{};
};

TEST_F(WrapperPasswordLoopTest, AcceptRefuseCancelWithAndWithoutSaving)
{
    enum Kind { Accept, Refuse, Cancel };
    const struct {
        Kind kind;
        int save;
        int result;
        const char* remembered;  // in the file afterwards
    } cases[] = {
        {Accept, 1, 0, "secret"}, {Accept, 0, 0, ""},    {Refuse, 1, 2, "old"},
        {Refuse, 0, 2, ""},       {Cancel, 1, 2, "old"}, {Cancel, 0, 2, ""},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.kind == Accept   ? "accept"
                                             : c.kind == Refuse ? "refuse"
                                                                : "cancel") +
                                 " SAVE " + std::to_string(c.save);
        home.WritePlayerIni("[PASSWORD]\nSAVE=" + std::to_string(c.save) + "\n");
        // The settings object is destroyed and the profile cache flushed with the all-null call,
        // so the next GetInstance reads the new SAVE value.
        CSetting::DestroyInstance();
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        // "old" is remembered before each case, so it is always the first password the engine is
        // offered.
        Remember("old");
        g_lists.clear();
        SetAVPlayEngineCalls(&calls);
        DialogScript& s = NewScript();
        if (c.kind == Accept) Answer(s, "prompt", QStringLiteral("secret"), true);
        if (c.kind == Refuse) {
            Answer(s, "prompt", QStringLiteral("wrong"), true);
            Answer(s, "prompt again", QString(), false);
        }
        if (c.kind == Cancel) Answer(s, "prompt", QString(), false);
        Panes panes(1);
        CAVPlayer p;
        int result = -1;
        WithScript(s, [&] { result = Open(p, panes); });
        // The default engine is restored before any EXPECT, so a failed case cannot leave the
        // protected open installed.
        SetAVPlayEngineCalls(nullptr);
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(p.IsOpen(), c.result == 0) << what;
        EXPECT_EQ(Remembered(), c.remembered) << what;
        // The engine first got the remembered password, then each typed one alone.
        ASSERT_FALSE(g_lists.empty()) << what;
        EXPECT_EQ(g_lists[0], std::vector<std::string>{"old"}) << what;
        if (c.kind == Refuse) {
            ASSERT_EQ(g_lists.size(), 2u) << what;
            EXPECT_EQ(g_lists[1], std::vector<std::string>{"wrong"}) << what;
        }
        // A typed password that was not both accepted and allowed to be saved never reaches the disk.
        const QByteArray bytes = AuthzBytes();
        // Whatever the case, the password file is 56 bytes long afterwards.
        EXPECT_EQ(bytes.size(), 56) << what;
        if (c.kind != Accept || c.save == 0) {
            EXPECT_EQ(Remembered().find("secret"), std::string::npos) << what;
            EXPECT_EQ(Remembered().find("wrong"), std::string::npos) << what;
        }
    }
}

TEST_F(WrapperPasswordLoopTest, RememberedPasswordOpensWithoutPrompt)
{
    home.WritePlayerIni("[PASSWORD]\nSAVE=1\n");
    Remember("secret");
    SetAVPlayEngineCalls(&calls);
    Panes panes(1);
    CAVPlayer p;
    // The remembered password opens the file on the first engine call, and no prompt was shown.
    EXPECT_EQ(Open(p, panes), 0);
    EXPECT_EQ(g_lists.size(), 1u);
    EXPECT_EQ(FindShown<CDlgPassword>(), nullptr);
}

TEST_F(WrapperPasswordLoopTest, WorkerOpenNeverPrompts)
{
    home.WritePlayerIni("[PASSWORD]\nSAVE=1\n");
    // The settings object is created here on the main thread before the worker opens.
    CSetting::GetInstance();
    SetAVPlayEngineCalls(&calls);
    Panes panes(1);
    int result = -1;
    std::thread worker([&] {
        CAVPlayer p;
        result = Open(p, panes);
    });
    worker.join();
    // An open on a worker thread fails with AVPLAY_FAIL after one engine call instead of asking
    // for a password.
    EXPECT_EQ(result, AVPLAY_FAIL);
    EXPECT_EQ(g_lists.size(), 1u);
    // Pending UI events are processed, so a prompt posted from the worker would be visible to the
    // check.
    PumpUiEvents();
    EXPECT_EQ(FindShown<CDlgPassword>(), nullptr);
}

}  // namespace
