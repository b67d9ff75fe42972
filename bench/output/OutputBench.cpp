// The conversion dialog's cost on top of the engine, measured against a baseline in the same run:
//   AviThroughDialog   a 120 s span of one channel of recorder-like footage (704 x 576, a textured
//                      scene panning past with sensor noise, about 2 Mbit/s, PCM sound) converted to
//                      AVI through the conversion dialog, from the start button to the end message,
//                      vs the engine's own conversion of the same span with the same gap option
//                      (open, start, finished, close), timed the same way; ratio = dialog / engine,
//                      goal <= 1.1. The two sides take turns going first; the ratio of each pair is
//                      reported as min / median / max besides the ratio of the totals.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "../common/WindowBench.h"
#include "DlgConvert.h"
#include "Language.h"
#include "Setting.h"
#include "recgen/AviWriter.h"
#include "recgen/Encoder.h"
#include "recgen/QelsWriter.h"
#include "win/afxwin.h"

namespace {

// A copy of a span this long takes tens of milliseconds, well above the timers' and the scheduler's noise.
constexpr int kW = 704, kH = 576, kFps = 25, kGop = 25, kEncodedSeconds = 30, kSeconds = 120;
constexpr int kDeadlineMs = 120000;

struct Data {
    QTemporaryDir dir;
    std::string root, plugin, out;
    std::vector<_tagRecGroupEx> groups;
    int option = 0;  // the gap option the dialog passes to the engine
};
Data* g_data = nullptr;

using windowbench::CollectGroup;

bool WriteRecording(const std::string& path)
{
    recgen::EncoderConfig vc;
    vc.width = kW;
    vc.height = kH;
    vc.fps = kFps;
    vc.gop = kGop;
    vc.realistic = true;
    const std::vector<recgen::EncodedFrame> frames = recgen::EncodeFrames(vc, kEncodedSeconds * kFps);
    if (frames.size() != static_cast<size_t>(kEncodedSeconds * kFps)) return false;
    recgen::AviWriterConfig config;
    config.nWidth = kW;
    config.nHeight = kH;
    config.dwRate = kFps;
    recgen::CAviWriter writer;
    if (!writer.Open(path, config)) return false;
    const std::vector<uint8_t> sound(640, 0);  // 40 ms of 8 kHz 16-bit mono
    size_t bytes = 0;
    // The encoded scene over and over: each round starts on a key frame.
    for (int round = 0; round < kSeconds / kEncodedSeconds; ++round) {
        for (const auto& f : frames) {
            writer.AddVideo(f.data.data(), f.data.size(), f.key);
            writer.AddAudio(sound.data(), sound.size());
            bytes += f.data.size();
        }
    }
    std::printf("footage: %dx%d, %d s, %.2f Mbit/s\n", kW, kH, kSeconds, bytes * 8.0 / kSeconds / 1e6);
    return writer.Close();
}

bool Prepare()
{
    if (g_data != nullptr) return !g_data->groups.empty();
    g_data = new Data;
    setenv("XDG_CONFIG_HOME", g_data->dir.path().toStdString().c_str(), 1);
    g_data->root = g_data->dir.path().toStdString() + "/rec/";
    g_data->out = g_data->dir.path().toStdString() + "/out/";
    const std::string day = g_data->root + recgen::DayFolderName(2026, 12, 14) + "/";
    QDir().mkpath(QString::fromStdString(g_data->out));
    QDir().mkpath(QString::fromStdString(day));
    if (!WriteRecording(day + recgen::MakeAviRecordingName(10, 0, 0, false, 1))) return false;
    AVPLAY_Initialize();
    char name[48] = {};
    _tagTerminalInfo term{};
    _tagIOName io{};
    AVPLAY_CheckFolder(g_data->root.c_str(), 0, 0, 0, name, &term, &io);
    g_data->plugin = name;
    AVPLAY_SearchFile(day.c_str(), name, &g_data->groups, CollectGroup);
    const std::wstring exe = (QCoreApplication::applicationDirPath() + "/korvane").toStdWString();
    CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
    CSetting::GetInstance()->SetPath(QString::fromStdString(g_data->out).toStdWString().c_str());
    g_data->option = std::max(CSetting::GetInstance()->GetTowFrameDifTime(), 0);
    return !g_data->groups.empty();
}

void EmptyOutput()
{
    QDir out(QString::fromStdString(g_data->out));
    for (const QString& f : out.entryList(QDir::Files))
        out.remove(f);
}

// On the engine's thread: ends the UI thread's wait when the conversion is over.
void OnProgress(int state, int, void* user)
{
    if (state != 0) QMetaObject::invokeMethod(static_cast<QEventLoop*>(user), "quit", Qt::QueuedConnection);
}

double EngineAlone()
{
    _tagRecGroup group = g_data->groups[0].group;
    int widths[16] = {}, heights[16] = {};
    int c = 0;
    QElapsedTimer t;
    t.start();
    if (AVPLAY_OpenConvert(g_data->plugin.c_str(), &group, group.nChannel, 1, 0, 0, nullptr, 0, widths, heights, &c) !=
        0)
        return -1;
    QEventLoop ended;
    AVPLAY_SetConvertCallBack(c, &ended, OnProgress);
    QTimer::singleShot(kDeadlineMs, &ended, &QEventLoop::quit);
    const std::string path = g_data->out + "engine.avi";
    AVPLAY_StartConvert(c, 0, group.nDuration, path.c_str(), g_data->option);
    ended.exec();
    AVPLAY_StopConvert(c);
    AVPLAY_CloseConvert(c);
    return t.nsecsElapsed() / 1e9;  // opening and closing belong to a conversion as much as the copy
}

// The dialog from the start button's click to its end message.
double ThroughDialog(CDlgConvert& dlg)
{
    QEventLoop ended;
    const AfxMessageBoxHandler old = AfxSetMessageBoxHandler([&](HWND, LPCTSTR, LPCTSTR, UINT) {
        ended.quit();
        return IDOK;
    });
    QTimer::singleShot(kDeadlineMs, &ended, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgConvert::IDC_BTN_START, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(CDlgConvert::IDC_BTN_START)->GetSafeHwnd()));
    if (dlg.IsConverting()) ended.exec();
    const double s = t.nsecsElapsed() / 1e9;
    AfxSetMessageBoxHandler(old);
    return dlg.GetLastOutcome() == CDlgConvert::kOutcomeDone ? s : -1;
}

void BM_AviThroughDialog(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("no recording");
        return;
    }
    CWnd host;
    host.CreateEx(0, nullptr, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0);
    CDlgConvert* dlg = nullptr;
    ShowConvertDlg(dlg, &host, SW_SHOW, TRUE);
    dlg->SetPluginName(g_data->plugin.c_str());
    dlg->LoadGroup(&g_data->groups[0].group, nullptr);
    // The first showing of the dialog's widgets and the first engine open are not a conversion's cost.
    EmptyOutput();
    ThroughDialog(*dlg);
    EmptyOutput();
    EngineAlone();
    double dialogTotal = 0, engineTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        double d = 0, e = 0;
        // Taking turns at going first, so that neither side always runs on a freshly emptied folder.
        for (int side = 0; side < 2; ++side) {
            EmptyOutput();
            if ((side == 0) == (ratios.size() % 2 == 0)) {
                d = ThroughDialog(*dlg);
            } else {
                e = EngineAlone();
            }
        }
        if (d <= 0 || e <= 0) {
            state.SkipWithError("a conversion failed");
            break;
        }
        state.SetIterationTime(d);
        dialogTotal += d;
        engineTotal += e;
        ratios.push_back(d / e);
    }
    dlg->DestroyWindow();
    delete dlg;
    host.DestroyWindow();
    if (ratios.empty()) return;
    const size_t n = ratios.size();
    state.counters["dialog_ms"] = dialogTotal * 1000 / static_cast<double>(n);
    state.counters["engine_ms"] = engineTotal * 1000 / static_cast<double>(n);
    state.counters["ratio"] = dialogTotal / engineTotal;  // goal <= 1.1
    windowbench::ReportRatioSpread(state, ratios);
}
BENCHMARK(BM_AviThroughDialog)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The recordings' temporary folder goes with the data: nothing is left in the temporary folder.
    return windowbench::RunOffscreen(argc, argv, [] { delete g_data; });
}
