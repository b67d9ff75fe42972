// The conversion dialog's cost on top of the engine, measured against a baseline in the same run:
//   AviThroughDialog   one 704 x 576 channel of 120 s converted to AVI through the conversion dialog,
//                      from the start button to the end message, vs the engine's own conversion of
//                      the same span (open, start, finished, close), timed the same way; ratio =
//                      dialog / engine, goal <= 1.1
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "DlgConvert.h"
#include "Language.h"
#include "Setting.h"
#include "recgen/AviWriter.h"
#include "recgen/QelsWriter.h"
#include "win/afxwin.h"

namespace {

constexpr int kW = 704, kH = 576, kFps = 25, kGop = 25, kSeconds = 120;
constexpr int kDeadlineMs = 120000;

struct Data {
    QTemporaryDir dir;
    std::string root, plugin, out;
    std::vector<_tagRecGroupEx> groups;
};
Data* g_data = nullptr;

void CollectGroup(void* record, void* user)
{
    _tagRecGroupEx e{};
    e.group = *static_cast<_tagRecGroup*>(record);
    static_cast<std::vector<_tagRecGroupEx>*>(user)->push_back(e);
}

void Prepare()
{
    if (g_data != nullptr) return;
    g_data = new Data;
    setenv("XDG_CONFIG_HOME", g_data->dir.path().toStdString().c_str(), 1);
    g_data->root = g_data->dir.path().toStdString() + "/rec/";
    g_data->out = g_data->dir.path().toStdString() + "/out/";
    QDir().mkpath(QString::fromStdString(g_data->out));
    recgen::AviTreeSpec spec;
    spec.root = g_data->root;
    spec.year = 2026;
    spec.month = 12;
    spec.day = 14;
    spec.channels = 1;
    spec.width = kW;
    spec.height = kH;
    spec.fps = kFps;
    spec.gop = kGop;
    spec.clips = {{10, 0, 0, kSeconds, false}};
    std::string error;
    recgen::WriteAviTree(spec, &error);
    AVPLAY_Initialize();
    char name[48] = {};
    _tagTerminalInfo term{};
    _tagIOName io{};
    AVPLAY_CheckFolder(g_data->root.c_str(), 0, 0, 0, name, &term, &io);
    g_data->plugin = name;
    const std::string day = g_data->root + recgen::DayFolderName(2026, 12, 14) + "/";
    AVPLAY_SearchFile(day.c_str(), name, &g_data->groups, CollectGroup);
    const std::wstring exe = (QCoreApplication::applicationDirPath() + "/korvane").toStdWString();
    CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
    CSetting::GetInstance()->SetPath(QString::fromStdString(g_data->out).toStdWString().c_str());
}

void EmptyOutput()
{
    QDir out(QString::fromStdString(g_data->out));
    for (const QString& f : out.entryList(QDir::Files)) out.remove(f);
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
    if (AVPLAY_OpenConvert(g_data->plugin.c_str(), &group, group.nChannel, 1, 0, 0, nullptr, 0, widths, heights,
                           &c) != 0)
        return -1;
    QEventLoop ended;
    AVPLAY_SetConvertCallBack(c, &ended, OnProgress);
    QTimer::singleShot(kDeadlineMs, &ended, &QEventLoop::quit);
    const std::string path = g_data->out + "engine.avi";
    AVPLAY_StartConvert(c, 0, group.nDuration, path.c_str(), 0);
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
    return s;
}

void BM_AviThroughDialog(benchmark::State& state)
{
    Prepare();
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
    for (auto _ : state) {
        EmptyOutput();
        const double d = ThroughDialog(*dlg);
        EmptyOutput();
        const double e = EngineAlone();
        state.SetIterationTime(d);
        state.counters["dialog_s"] = d;
        state.counters["engine_s"] = e;
        dialogTotal += d;
        engineTotal += e;
    }
    state.counters["ratio"] = dialogTotal / engineTotal;  // goal <= 1.1
    dlg->DestroyWindow();
    delete dlg;
    host.DestroyWindow();
}
BENCHMARK(BM_AviThroughDialog)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
