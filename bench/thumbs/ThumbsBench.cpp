// The thumbnail page's cost on top of the engine, measured against a baseline in the same run:
//   PageOfEight   one page of eight groups (704 x 576, two channels each) filled by the File page's
//                 thumbnail dialog, from the page request (SetGroups on a list without thumbnails) to
//                 the last tile set and the loader ended, vs eight bare engine captures of the same
//                 files (open the first channel for a thumbnail, first frame, BMP capture, close) on
//                 the same picture window; ratio = page / bare, goal <= 1.3
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "../common/WindowBench.h"
#include "CommonFunc.h"
#include "DlgPreview.h"
#include "Language.h"
#include "Setting.h"
#include "recgen/QelsWriter.h"
#include "win/afxwin.h"

namespace {

constexpr int kW = 704, kH = 576, kFps = 25, kGroups = 8;
constexpr int kDeadlineMs = 60000;

struct Data {
    QTemporaryDir dir;
    std::string root, plugin;
    std::vector<_tagRecGroupEx> groups;
};
Data* g_data = nullptr;

using windowbench::CollectGroup;

bool Prepare()
{
    if (g_data != nullptr) return !g_data->groups.empty();
    g_data = new Data;
    const std::string base = g_data->dir.path().toStdString();
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    g_data->root = base + "/rec/";
    recgen::QelsDayPlan plan;
    plan.channels = 2;
    plan.video.width = kW;
    plan.video.height = kH;
    plan.video.fps = kFps;
    plan.video.gop = kFps;
    plan.video.realistic = true;
    for (int i = 0; i < kGroups; ++i)
        plan.clips.push_back(recgen::QelsClip{8 + i, 0, 0, 4.0, i % 3 == 0});
    std::string error;
    if (recgen::WriteQelsDay(g_data->root, plan, &error).empty()) {
        fprintf(stderr, "recordings: %s\n", error.c_str());
        return false;
    }
    AVPLAY_Initialize();
    char name[48] = {};
    _tagTerminalInfo term{};
    _tagIOName io{};
    AVPLAY_CheckFolder(g_data->root.c_str(), 0, 0, 0, name, &term, &io);
    g_data->plugin = name;
    const std::string day = g_data->root + recgen::DayFolderName(plan.year, plan.month, plan.day) + "/";
    AVPLAY_SearchFile(day.c_str(), name, &g_data->groups, CollectGroup);
    const std::wstring exe = (QCoreApplication::applicationDirPath() + "/korvane").toStdWString();
    CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
    if (g_data->groups.size() != static_cast<size_t>(kGroups)) {
        fprintf(stderr, "search found %zu groups, not %d\n", g_data->groups.size(), kGroups);
        return false;
    }
    return true;
}

// Waits in the event loop (woken by what the loader posts) until the page is complete.
bool WaitPage(CDlgPreview& dlg)
{
    QElapsedTimer t;
    t.start();
    auto done = [&] { return !dlg.IsLoading() && dlg.GetTile(kGroups - 1).GetGroupIndex() == kGroups - 1; };
    while (!done()) {
        if (t.elapsed() > kDeadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
    }
    return true;
}

// The page request to the last tile; the bitmaps it made are removed afterwards.
// request: the UI thread's part before the loader runs; bmpLoads: reading the page's eight bitmaps
// once more on the UI thread, as the tiles do when their results arrive.
double FillPage(CDlgPreview& dlg, std::vector<_tagRecGroupEx>& list, double* request = nullptr,
                double* bmpLoads = nullptr)
{
    list = g_data->groups;  // a fresh list has no thumbnails yet
    QElapsedTimer t;
    t.start();
    dlg.SetGroups(&list);
    if (request != nullptr) *request = t.nsecsElapsed() / 1e9;
    const bool ok = WaitPage(dlg);
    const double s = t.nsecsElapsed() / 1e9;
    QElapsedTimer load;
    load.start();
    for (const _tagRecGroupEx& g : list) {
        if (g.szPicPath[0] != 0) DeleteObject(LoadBmpFile(QString::fromUtf8(g.szPicPath).toStdWString().c_str()));
    }
    if (bmpLoads != nullptr) *bmpLoads = load.nsecsElapsed() / 1e9;
    for (const _tagRecGroupEx& g : list) {
        if (g.szPicPath[0] != 0) QFile::remove(QString::fromUtf8(g.szPicPath));
    }
    return ok ? s : -1;
}

// The engine alone: the same eight first-channel captures on one picture window.
double BareCaptures(HWND picture, const std::string& folder)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kGroups; ++i) {
        const _tagRecGroup& g = g_data->groups[static_cast<size_t>(i)].group;
        int h = 0;
        if (AVPLAY_OpenFile(g_data->plugin.c_str(), &g, g.nChannel, &picture, 1, nullptr, 0, 0, &h) != 0) return -1;
        AVPLAY_PlayFirstFrame(h);
        const std::string path = folder + "/bare" + std::to_string(i) + ".bmp";
        const int captured = AVPLAY_CaptureBMP(h, 0, path.c_str());
        AVPLAY_CloseFile(h);
        if (captured != 0) return -1;
    }
    const double s = t.nsecsElapsed() / 1e9;
    for (int i = 0; i < kGroups; ++i)
        QFile::remove(QString::fromStdString(folder + "/bare" + std::to_string(i) + ".bmp"));
    return s;
}

void BM_PageOfEight(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("no recordings");
        return;
    }
    CWnd host;
    host.CreateEx(0, nullptr, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 600, nullptr, 0);
    CDlgPreview dlg;
    dlg.Create(CDlgPreview::IDD, &host);
    dlg.MoveWindow(0, 0, 960, 560);
    dlg.ShowWindow(SW_SHOW);
    dlg.SetPluginName(g_data->plugin.c_str());
    const HWND picture = dlg.GetTile(0).GetImageHwnd();
    const std::string folder = g_data->dir.path().toStdString();
    std::vector<_tagRecGroupEx> list;
    // The first showing of the tiles and the first engine opens are not a page's cost.
    FillPage(dlg, list);
    BareCaptures(picture, folder);
    std::vector<double> ratios;
    double pageTotal = 0, bareTotal = 0, requestTotal = 0, bmpTotal = 0;
    for (auto _ : state) {
        double request = 0, bmp = 0;
        const double p = FillPage(dlg, list, &request, &bmp);
        requestTotal += request;
        bmpTotal += bmp;
        const double b = BareCaptures(picture, folder);
        if (p < 0 || b < 0) {
            state.SkipWithError("a page or a capture failed");
            break;
        }
        state.SetIterationTime(p);
        pageTotal += p;
        bareTotal += b;
        ratios.push_back(p / b);
    }
    if (!ratios.empty()) {
        state.counters["page_ms"] = 1000 * pageTotal / static_cast<double>(ratios.size());
        state.counters["bare_ms"] = 1000 * bareTotal / static_cast<double>(ratios.size());
        state.counters["request_ms"] = 1000 * requestTotal / static_cast<double>(ratios.size());
        state.counters["bmp_loads_ms"] = 1000 * bmpTotal / static_cast<double>(ratios.size());
        state.counters["ratio"] = pageTotal / bareTotal;  // goal <= 1.3
        windowbench::ReportRatioSpread(state, ratios);
    }
    dlg.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_PageOfEight)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The recordings' temporary folder goes with the data: nothing is left in the temporary folder.
    return windowbench::RunOffscreen(argc, argv, [] {
        AVPLAY_UnInitialize();
        delete g_data;
    });
}
