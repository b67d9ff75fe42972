// The conversion tests' world: generated AVI recordings found through the engine, a video grid in a
// host window playing them, the output folder in a scratch place, message boxes caught, and the
// written files read back with libavformat.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "../../appmain/config_driver.h"
#include "AppTestEnv.h"
#include "CommonFunc.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgCtrlBar.h"
#include "OutputChoice.h"
#include "DlgVideo.h"
#include "QtTestSupport.h"
#include "DayGroups.h"
#include "RecGroupEx.h"
#include "Setting.h"
#include "WindowMessages.h"
#include "recgen/AviWriter.h"
#include "recgen/QelsWriter.h"

namespace converttest {

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFps = 25;
constexpr int kGop = 10;  // a key frame every 0.4 s: whole seconds 0, 2, 4 ... start on one

struct Tree {
    std::string root;    // ends with "/"
    std::string plugin;  // the engine's name for it
    std::vector<_tagRecGroupEx> groups;
};

// One day with one clip of `seconds` from 10:00:00 on `channels` channels.
inline Tree WriteTree(const std::string& root, int channels, int seconds, const std::string& plate = "KV-2016")
{
    Tree t;
    t.root = root + "/";
    recgen::AviTreePlan plan;
    plan.root = t.root;
    plan.year = 2026;
    plan.month = 12;
    plan.day = 14;
    plan.width = kWidth;
    plan.height = kHeight;
    plan.fps = kFps;
    plan.gop = kGop;
    plan.channels = channels;
    plan.clips = {{10, 0, 0, seconds, false}};
    plan.identity[2] = plate;
    std::string error;
    EXPECT_TRUE(recgen::WriteAviTree(plan, &error)) << error;
    AVPLAY_Initialize();
    t.groups = apptest::FindDayGroups(t.root, t.root + recgen::DayFolderName(2026, 12, 14) + "/", &t.plugin);
    return t;
}

// What libavformat finds in a written file.
struct MediaFacts {
    bool opened = false;
    int videoStreams = 0, audioStreams = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    int videoPackets = 0;
    double seconds = 0;  // first video time to the end of the last frame
};

inline MediaFacts ReadMedia(const std::string& path)
{
    MediaFacts f;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return f;
    f.opened = true;
    avformat_find_stream_info(ctx, nullptr);
    int video = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++f.videoStreams;
            f.videoCodec = par->codec_id;
            f.width = par->width;
            f.height = par->height;
            video = static_cast<int>(i);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++f.audioStreams;
            f.audioCodec = par->codec_id;
        }
    }
    AVPacket* packet = av_packet_alloc();
    int64_t first = -1, last = 0;
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == video) {
            ++f.videoPackets;
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (first < 0 || pts < first) first = pts;
            last = std::max(last, pts + std::max<int64_t>(packet->duration, 0));
        }
        av_packet_unref(packet);
    }
    if (video >= 0 && first >= 0) f.seconds = (last - first) * av_q2d(ctx->streams[video]->time_base);
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return f;
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const QString& folder)
{
    std::vector<std::string> out;
    for (const QString& n : QDir(folder).entryList(QDir::Files, QDir::Name))
        out.push_back(n.toStdString());
    return out;
}

// A video grid in a host window, playing a tree's recording, with its conversion dialogs.
class ConvertFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = tmp.path() + "/out/";
        QDir().mkpath(out);
        CSetting::GetInstance()->SetPath(out.toStdWString().c_str());
        CSetting::GetInstance()->m_nWndNum = 2;
        ASSERT_TRUE(host.Make(820, 620));
        ASSERT_TRUE(grid.CreateGrid(&host));
        grid.MoveWindow(0, 0, 800, 600);
        grid.ShowWindow(SW_SHOW);
        dlg = grid.GetConvertDlg();
        batch = grid.GetConvertBatchDlg();
        ASSERT_NE(dlg, nullptr);
        ASSERT_NE(batch, nullptr);
    }
    void TearDown() override
    {
        grid.StopPlay();
        grid.DestroyWindow();
        host.DestroyWindow();
    }
    // Plays the tree's first recording in the grid.
    void Play(const Tree& t)
    {
        tree = t;
        grid.SetPluginName(tree.plugin.c_str());
        grid.SetGroupList(&tree.groups);
        ASSERT_TRUE(grid.PlayGroupAt(0));
    }
    void Command(UINT id) { grid.SendMessage(WM_CTRLBAR_COMMAND, id, 0); }
    // Sets a picker as a user does, to an offset in seconds from the recording's start.
    void SetPicker(int id, int seconds)
    {
        const SYSTEMTIME st =
            Time64ToSystemTime(SystemTimeToTime64(tree.groups[0].group.stStart, FALSE) + seconds, FALSE);
        auto* picker = static_cast<CDateTimeCtrl*>(dlg->GetDlgItem(id));
        ASSERT_NE(picker, nullptr);
        picker->SetTime(&st);
    }
    // Checks exactly the given rows of the channel list by clicking their boxes.
    void CheckRows(const std::vector<int>& rows)
    {
        for (int i = 0; i < dlg->m_listChannels.GetItemCount(); ++i) {
            const bool want = std::find(rows.begin(), rows.end(), i) != rows.end();
            if ((dlg->m_listChannels.GetCheck(i) != FALSE) != want) ClickListRow(dlg->m_listChannels, i, true);
        }
    }
    // Boxes that say the text: a finished message goes on to say where the files are, and a text
    // with a "%s" in it is matched up to that place.
    int BoxCount(int id) const
    {
        const std::wstring text = LangString(id).GetString();
        const std::wstring head = text.substr(0, text.find(L"%s"));
        const bool open = id == 11082 || head.size() < text.size();
        return static_cast<int>(std::count_if(boxes.texts.begin(), boxes.texts.end(), [&](const std::wstring& t) {
            return t == text || (open && t.rfind(head, 0) == 0);
        }));
    }
    // Whether the last box holds the text (the reason or the part of a failure message).
    bool LastHas(int id) const { return boxes.Last().find(LangString(id).GetString()) != std::wstring::npos; }
    bool LastHas(const std::wstring& text) const { return boxes.Last().find(text) != std::wstring::npos; }
    bool BoxShown(int id) const { return BoxCount(id) > 0; }
    // The finished message of a run into the output folder, with head as its first lines.
    std::wstring Finished(const CString& head) const
    {
        return OutputFinishedText(head, CString(out.toStdWString().c_str())).GetString();
    }
    bool WaitBox(int id, int timeoutMs = 60000)
    {
        return PumpUntil([&] { return BoxShown(id); }, timeoutMs);
    }
    CString Text(int id) const
    {
        CString s;
        dlg->GetDlgItemText(id, s);
        return s;
    }
    bool Enabled(int id) const { return dlg->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    bool InputsEnabled() const
    {
        for (int id : {CDlgConvert::IDC_BTN_CHANGE, CDlgConvert::IDC_TIME_START, CDlgConvert::IDC_TIME_END,
                       CDlgConvert::IDC_COMBO_AUDIO, CDlgConvert::IDC_COMBO_NAME, CDlgConvert::IDC_CHECK_MP4}) {
            if (!Enabled(id)) return false;
        }
        return true;
    }

    apptest::Env env;
    QTemporaryDir tmp;
    QString out;
    apptest::CRecorder host;
    CDlgVideo grid;
    CDlgConvert* dlg = nullptr;
    CDlgConvertBatch* batch = nullptr;
    BoxCatcher boxes;
    Tree tree;
};

}  // namespace converttest
