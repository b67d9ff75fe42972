// The conversion dialog opened by the video grid's conversion command on generated recordings and
// driven by clicks and keys: AVI of one channel and MP4 of four read back with libavformat, unique
// names, naming rules, the keys, closing, stale progress messages and bad input.

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <filesystem>

#include "DlgMsgTip.h"
#include "FileSizeLimit.h"
#include "FrameId.h"
#include "FailingFolder.h"
#include "Shots.h"
#include "convert_env.h"

using namespace converttest;

namespace {

class ConvertDialog : public ConvertFixture {
protected:
    // Opens the dialog through the grid's command with the playing recording.
    void Open(int channels = 4, int seconds = 6, const std::string& plate = "KV-2016")
    {
        Play(WriteTree(tmp.path().toStdString() + "/rec", channels, seconds, plate));
        Command(1118);
        ASSERT_TRUE(dlg->IsWindowVisible());
    }
    void ClickStart() { ClickItem(dlg, CDlgConvert::IDC_BTN_START); }
    void SetMp4(bool on)
    {
        if ((dlg->IsDlgButtonChecked(CDlgConvert::IDC_CHECK_MP4) == BST_CHECKED) != on)
            ClickItem(dlg, CDlgConvert::IDC_CHECK_MP4);
    }
    std::string OutPath(const std::string& name) const { return out.toStdString() + name; }
    // The source file name of channel row 0 with its time part at hhmmss.
    std::string SourceStem(const char* hhmmss) const
    {
        std::string name = std::filesystem::path(tree.groups[0].group.szFile[0]).stem().string();
        const size_t at = name.find("100000");
        if (at != std::string::npos) name.replace(at, 6, hhmmss);
        return name;
    }
    // Idle, inputs enabled, nothing under the name the failed run would have written.
    void ExpectIdleAfterFailure()
    {
        EXPECT_FALSE(dlg->IsConverting());
        EXPECT_TRUE(InputsEnabled());
        EXPECT_EQ(Text(CDlgConvert::IDC_BTN_START), LangString(11059));
        EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeFailed);
    }
};

}  // namespace

namespace {

// The picture numbers of channel (1-based) that an AVI written for it holds, in order, read back
// by decoding it.
std::vector<int> PictureNumbers(const std::string& path, int channel)
{
    std::vector<int> numbers;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return numbers;
    avformat_find_stream_info(ctx, nullptr);
    const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = video >= 0 ? avcodec_find_decoder(ctx->streams[video]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (dec == nullptr || avcodec_parameters_to_context(dec, ctx->streams[video]->codecpar) < 0 ||
        avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&ctx);
        return numbers;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            // BT.601 limited range, as the generator's own pictures are compared.
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            for (int row = 0; row < frame->height; ++row) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
                for (int col = 0; col < frame->width; ++col) {
                    const double y = 1.164 * (frame->data[0][row * frame->linesize[0] + col] - 16);
                    const double u = frame->data[1][(row / 2) * frame->linesize[1] + col / 2] - 128.0;
                    const double v = frame->data[2][(row / 2) * frame->linesize[2] + col / 2] - 128.0;
                    auto clip = [](double c) { return std::clamp(static_cast<int>(std::lround(c)), 0, 255); };
                    line[col] = qRgb(clip(y + 1.596 * v), clip(y - 0.392 * u - 0.813 * v), clip(y + 2.017 * u));
                }
            }
            numbers.push_back(frameid::IdentifyFrame(image, channel, kWidth, kHeight, 0, 99));
        }
    };
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(dec, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return numbers;
}

// Numbers first..last.
std::vector<int> Numbers(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

}  // namespace

TEST_F(ConvertDialog, LoadsThePlayingRecording)
{
    Open();
    ASSERT_EQ(dlg->m_listChannels.GetItemCount(), 4);
    EXPECT_EQ(dlg->m_listChannels.GetItemText(2, 0), CString(L" 3"));
    EXPECT_EQ(dlg->m_listChannels.GetItemText(2, 2), Utf8ToCString(tree.groups[0].group.szFile[2]));
    EXPECT_EQ(dlg->m_cmbAudio.GetCount(), 4);
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_SPAN), CString(L"2026-12-14 10:00:00 - 10:00:06"));
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_FOLDER), CString(out.toStdWString().c_str()));
    CString title;
    dlg->GetWindowText(title);
    EXPECT_EQ(title, LangString(11004));

    // The audio list follows the checks and keeps its choice while it is still checked.
    dlg->m_cmbAudio.SetCurSel(2);
    CheckRows({1, 2});
    ASSERT_EQ(dlg->m_cmbAudio.GetCount(), 2);
    EXPECT_EQ(static_cast<int>(dlg->m_cmbAudio.GetItemData(dlg->m_cmbAudio.GetCurSel())),
              tree.groups[0].group.nChannel[2]);
    CheckRows({1});  // the audio channel's row unchecked: the first remaining entry
    ASSERT_EQ(dlg->m_cmbAudio.GetCount(), 1);
    EXPECT_EQ(dlg->m_cmbAudio.GetCurSel(), 0);
    EXPECT_EQ(static_cast<int>(dlg->m_cmbAudio.GetItemData(0)), tree.groups[0].group.nChannel[1]);
}

TEST_F(ConvertDialog, AviOfOneChannelThenAUniqueName)
{
    Open();
    CheckRows({0});
    SetPicker(CDlgConvert::IDC_TIME_START, 2);
    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    EXPECT_EQ(Text(CDlgConvert::IDC_BTN_START), LangString(11060));
    EXPECT_FALSE(Enabled(CDlgConvert::IDC_TIME_START));
    EXPECT_TRUE(Enabled(CDlgConvert::IDC_LIST_CHANNELS));
    ASSERT_TRUE(WaitBox(11082));

    const std::string first = OutPath(SourceStem("100002") + ".avi");
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{std::filesystem::path(first).filename().string()});
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_TARGET), Utf8ToCString(first.c_str()));
    EXPECT_EQ(dlg->m_progress.GetPos(), 100);
    EXPECT_EQ(dlg->m_listChannels.GetItemText(0, 1), CString(L"176 X 144"));
    EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeDone);
    EXPECT_TRUE(InputsEnabled());
    const MediaFacts f = ReadMedia(first);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.videoStreams, 1);
    EXPECT_EQ(f.videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(f.audioStreams, 1);
    EXPECT_TRUE(f.audioCodec == AV_CODEC_ID_PCM_S16LE) << avcodec_get_name(f.audioCodec);
    // From second 2 (a key frame) to the recording's end, which the dialog asks for to the millisecond.
    EXPECT_EQ(f.videoPackets, 4 * kFps);

    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return BoxCount(11082) == 2; }, 60000));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(OutPath(SourceStem("100002") + "_1.avi"))));
    EXPECT_EQ(FilesIn(out).size(), 2u);
}

// The target shown is the last conversion's of the recording the dialog holds: shown again with the
// same recording it stays, with another it goes.
TEST_F(ConvertDialog, TheTargetFollowsTheRecordingShown)
{
    Open(2, 2);
    CheckRows({0});
    ClickStart();
    ASSERT_TRUE(WaitBox(11082));
    const CString first = Text(CDlgConvert::IDC_EDIT_TARGET);
    EXPECT_EQ(first, Utf8ToCString(OutPath(SourceStem("100000") + ".avi").c_str()));

    Command(1118);
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_TARGET), first);

    Play(WriteTree(tmp.path().toStdString() + "/other", 2, 2));
    Command(1118);
    ASSERT_EQ(dlg->m_listChannels.GetItemText(0, 2), Utf8ToCString(tree.groups[0].group.szFile[0]));
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_TARGET), CString());
}

TEST_F(ConvertDialog, Mp4OfFourChannelsAtWork)
{
    Open();
    SetMp4(true);
    dlg->m_cmbAudio.SetCurSel(1);
    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    PumpUntil([&] { return dlg->m_progress.GetPos() > 20 || !dlg->IsConverting(); });
    dlg->RedrawWindow();
    WriteShot(dlg->GetWidget(), "convert-dialog-at-work.png");
    ASSERT_TRUE(WaitBox(11082));
    EXPECT_EQ(BoxCount(11082), 1);

    // The whole recording: the end at the recording's end converts its exact duration.
    const std::string path = OutPath(SourceStem("100000") + ".mp4");
    const MediaFacts f = ReadMedia(path);
    ASSERT_TRUE(f.opened) << path;
    EXPECT_EQ(f.videoStreams, 1);
    EXPECT_EQ(f.width, 2 * kWidth);
    EXPECT_EQ(f.height, 2 * kHeight);
    EXPECT_EQ(f.audioStreams, 1);
    EXPECT_EQ(f.audioCodec, AV_CODEC_ID_AAC);
    EXPECT_NEAR(f.seconds, tree.groups[0].group.nDuration / 1000.0, 1.0 / kFps + 1e-6);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(dlg->m_listChannels.GetItemText(row, 1), CString(L"176 X 144"));
}

TEST_F(ConvertDialog, PlateNamesStayInsideTheOutputFolder)
{
    Open(1, 4, "../a/b");
    dlg->m_cmbName.SetCurSel(1);
    ClickStart();
    ASSERT_TRUE(WaitBox(11082));
    const std::vector<std::string> files = FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("_._a_b_2", 0), 0u) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 7), "_01.avi");
    EXPECT_EQ(QFileInfo(QString::fromStdString(OutPath(files[0]))).dir().canonicalPath(), QDir(out).canonicalPath());
    EXPECT_FALSE(QDir(tmp.path() + "/a").exists());
}

TEST_F(ConvertDialog, EnterIsSwallowedEscapeHidesAndTheConversionGoesOn)
{
    Open();
    SetMp4(true);
    PressKey(dlg, 0, Qt::Key_Return);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->IsConverting());
    EXPECT_TRUE(boxes.texts.empty());

    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    PressKey(dlg, 0, Qt::Key_Escape);
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_TRUE(boxes.texts.empty());  // no question
    EXPECT_TRUE(grid.IsExporting());
    ASSERT_TRUE(WaitBox(11082));
    EXPECT_FALSE(grid.IsExporting());
    EXPECT_TRUE(ReadMedia(OutPath(SourceStem("100000") + ".mp4")).opened);
}

// A recording let go while a conversion runs (another folder opened) is converted to its end, or
// until stopped, and then goes: Start asks for a recording instead of converting the old one again.
TEST_F(ConvertDialog, ARecordingLetGoDuringARunGoesWhenTheRunEnds)
{
    Open();
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "finished");
        if (stop) Command(1118);
        ASSERT_EQ(dlg->m_listChannels.GetItemCount(), 4);
        CheckRows({0});
        const int before = BoxCount(11082);
        ClickStart();
        ASSERT_TRUE(dlg->IsConverting());
        dlg->UnloadGroup();
        EXPECT_EQ(dlg->m_listChannels.GetItemCount(), 4);  // the run keeps what it converts
        if (stop) {
            ClickStart();
            EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeStopped);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return BoxCount(11082) == before + 1; }, 60000));
            EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeDone);
        }
        EXPECT_FALSE(dlg->IsConverting());
        EXPECT_EQ(dlg->m_listChannels.GetItemCount(), 0);
        EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_SPAN), CString());
        // The finished run wrote its clip; Start then writes nothing.
        const std::vector<std::string> written = FilesIn(out);
        EXPECT_FALSE(written.empty());
        ClickStart();
        EXPECT_TRUE(LastHas(11088));
        EXPECT_FALSE(dlg->IsConverting());
        EXPECT_EQ(FilesIn(out), written);
    }
}

TEST_F(ConvertDialog, ClosingWhileConvertingAsksFirst)
{
    Open();
    SetMp4(true);
    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    boxes.answers = {IDCANCEL};
    dlg->SendMessage(WM_CLOSE);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.Last(), std::wstring(LangString(11084).GetString()));
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_TRUE(dlg->IsConverting());

    boxes.answers = {IDOK};
    dlg->SendMessage(WM_CLOSE);
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->IsConverting());
    EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeStopped);
    EXPECT_TRUE(InputsEnabled());
    // A stopped conversion leaves no half file.
    EXPECT_TRUE(FilesIn(out).empty());
}

// The program's own message popups, answered with the mouse: the close question waits while the
// conversion ends; its end closes the question, and the finished message over the dialog takes the click.
TEST_F(ConvertDialog, CloseQuestionGoesWhenTheConversionEndsFirst)
{
    Open();
    SetMp4(true);
    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    const std::wstring question = LangString(11084).GetString();
    const std::wstring finished = LangString(11082).GetString();
    // The program's own popups, as its message box hook shows them.
    bool questionAsked = false;
    CDlgMsgTip* questionUp = nullptr;  // the question's popup while its DoModal runs
    const AfxMessageBoxHandler catcher = AfxSetMessageBoxHandler([&](HWND, LPCTSTR text, LPCTSTR, UINT type) {
        CDlgMsgTip box(type, nullptr);
        box.SetMsgText(text, L"");
        const bool isQuestion = question == text;
        if (isQuestion) {
            questionAsked = true;
            questionUp = &box;
        }
        const int answer = static_cast<int>(box.DoModal());
        if (isQuestion) questionUp = nullptr;
        return answer;
    });
    bool questionUnderFinished = false, finishedOnTop = false, finishedAnswered = false, questionStayed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = w->isVisible() ? dynamic_cast<CDlgMsgTip*>(WndFromHwnd(HwndFromWidget(w))) : nullptr;
            if (box == nullptr || box == questionUp) continue;
            if (std::wstring(box->GetMessage().GetString()).rfind(finished, 0) == 0) {
                questionUnderFinished = questionUp != nullptr && questionUp->IsWindowVisible();
                finishedOnTop = QApplication::activeModalWidget() == w;
                finishedAnswered = true;
                ClickItem(box, CDlgMsgTip::IDC_BTN_NO);
                return;
            }
        }
        // Still up with nothing running: answered here only so that the test ends.
        if (finishedAnswered && questionUp != nullptr && questionUp->IsWindowVisible()) {
            questionStayed = true;
            ClickItem(questionUp, IDCANCEL);
        }
    });
    poll.start(5);
    dlg->SendMessage(WM_CLOSE);
    poll.stop();
    AfxSetMessageBoxHandler(catcher);
    EXPECT_TRUE(questionAsked);
    ASSERT_TRUE(finishedAnswered);
    EXPECT_FALSE(questionUnderFinished);
    EXPECT_TRUE(finishedOnTop);
    EXPECT_FALSE(questionStayed);
    // The conversion finished as asked; closing was only ever asked to stop it.
    EXPECT_FALSE(dlg->IsConverting());
    EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeDone);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_TRUE(ReadMedia(OutPath(SourceStem("100000") + ".mp4")).opened);
}

TEST_F(ConvertDialog, MessagesOfAnEarlierConversionAreDropped)
{
    Open();
    SetMp4(true);
    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    const uint32_t gen = dlg->GetGeneration();
    // A failure and an end that an earlier conversion queued before its stop returned.
    dlg->SendMessage(WM_CONVERT_PROGRESS, CDlgConvert::PackProgress(gen - 1, -1), 0);
    dlg->SendMessage(WM_CONVERT_PROGRESS, CDlgConvert::PackProgress(gen - 1, 1), 0);
    EXPECT_TRUE(dlg->IsConverting());
    EXPECT_TRUE(boxes.texts.empty());
    // The current one's progress is taken.
    dlg->SendMessage(WM_CONVERT_PROGRESS, CDlgConvert::PackProgress(gen, 0), 3000);
    EXPECT_EQ(dlg->m_progress.GetPos(), 50);
    ASSERT_TRUE(WaitBox(11082));
    EXPECT_FALSE(BoxShown(12281));
}

TEST_F(ConvertDialog, FailedConversionKeepsNoFile)
{
    Open();
    // The engine's word for a conversion that broke off, with the system's reason when it was the
    // system's, injected while the engine is still writing.
    const struct {
        int error;
        int reason;
    } cases[] = {{ENOSPC, 12285}, {EACCES, 12286}, {0, 12290}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SetMp4(true);
        ClickStart();
        ASSERT_TRUE(dlg->IsConverting());
        const CString target = dlg->GetTargetPath();
        dlg->SendMessage(WM_CONVERT_PROGRESS, CDlgConvert::PackProgress(dlg->GetGeneration(), -1), c.error);
        ASSERT_TRUE(BoxShown(12281));
        EXPECT_TRUE(LastHas(c.reason));
        EXPECT_TRUE(LastHas(out.toStdWString()));
        EXPECT_TRUE(LastHas(12282));
        ExpectIdleAfterFailure();
        EXPECT_EQ(dlg->m_progress.GetPos(), 0);
        EXPECT_TRUE(Text(CDlgConvert::IDC_EDIT_TARGET).IsEmpty());
        EXPECT_FALSE(PathFileExistsW(target));
        boxes.texts.clear();
    }
}

// A disk that fills up while the engine writes (a file-size limit here, its signal ignored): the
// conversion ends with a failure that says the disk is full, the dialog is idle again and nothing
// stays under the target name.
TEST_F(ConvertDialog, AFullDiskEndsWithItsMessageAndNoFile)
{
    Open();
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "MP4" : "AVI");
        Command(1118);  // loads the recording again: all checked, the whole span
        SetMp4(mp4);
        boxes.texts.clear();
        bool failed = false;
        {
            FileSizeLimit limit(8 * 1024);
            ASSERT_TRUE(limit.Armed());
            ClickStart();
            failed = WaitBox(12281);
        }
        ASSERT_TRUE(failed);
        EXPECT_TRUE(LastHas(12285));
        EXPECT_TRUE(LastHas(12282));
        EXPECT_FALSE(BoxShown(11082));
        ExpectIdleAfterFailure();
        EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeFailed);
        EXPECT_TRUE(FilesIn(out).empty());
    }
}

// A disk that fills up after the first channel's AVI of four: that file is whole and stays, and the
// message says so, with the reason (the disk is full) and the folder.
TEST_F(ConvertDialog, AFullDiskAfterTheFirstChannelKeepsItsFileAndSaysSo)
{
    Open();
    // The size of one channel's whole file, written where there is room.
    SetMp4(false);
    CheckRows({0});
    ClickStart();
    ASSERT_TRUE(WaitBox(11082));
    const std::vector<std::string> probe = FilesIn(out);
    ASSERT_EQ(probe.size(), 1u);
    const long long oneFile = QFileInfo(out + QString::fromStdString(probe[0])).size();
    ASSERT_GT(oneFile, 0);

    // Room for that file and less than another of its size.
    const QString full = tmp.path() + "/full";
    FailingFolder special(full, FailingFolder::Full, oneFile + 4096);
    if (!special.Ok()) {
        ASSERT_FALSE(FailingFolder::MountsRequired()) << special.Why();
        GTEST_SKIP() << special.Why();
    }
    CSetting::GetInstance()->SetPath((full + "/").toStdWString().c_str());
    Command(1118);  // loads the recording again: all checked, the whole span
    SetMp4(false);
    boxes.texts.clear();
    ClickStart();
    ASSERT_TRUE(WaitBox(12281));
    EXPECT_FALSE(BoxShown(11082));
    ExpectIdleAfterFailure();
    const QStringList kept = special.Files();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFileInfo(full + "/" + kept[0]).size(), oneFile);
    EXPECT_TRUE(LastHas(12285));
    EXPECT_TRUE(LastHas((full + "/").toStdWString()));
    EXPECT_FALSE(LastHas(12282));
    EXPECT_TRUE(LastHas(12284));
    EXPECT_TRUE(LastHas((full + "/" + kept[0]).toStdWString()));
}

// Bad input, each refused with its message and nothing written under the target name.
TEST_F(ConvertDialog, BadInputIsRefusedWithItsMessage)
{
    Open();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int message;
    };
    const std::vector<Case> cases = {
        {"nothing checked", [&] { CheckRows({}); }, 11088},
        {"end past the recording", [&] { SetPicker(CDlgConvert::IDC_TIME_END, 7); }, 11092},
        {"start before the recording", [&] { SetPicker(CDlgConvert::IDC_TIME_START, -1); }, 11092},
        {"reversed",
         [&] {
             SetPicker(CDlgConvert::IDC_TIME_START, 4);
             SetPicker(CDlgConvert::IDC_TIME_END, 3);
         },
         11092},
        {"folder nobody may write", [&] { CSetting::GetInstance()->SetPath(L"/proc/self/"); }, 12281},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Command(1118);  // loads the recording again: all checked, the whole span
        CSetting::GetInstance()->SetPath(out.toStdWString().c_str());
        boxes.texts.clear();
        c.arrange();
        ClickStart();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(BoxShown(c.message)) << CStringToUtf8(boxes.Last().c_str()).GetString();
        ExpectIdleAfterFailure();
        EXPECT_TRUE(Text(CDlgConvert::IDC_EDIT_TARGET).IsEmpty());
        EXPECT_TRUE(FilesIn(out).empty());
    }
}

// Plate naming of an AVI per channel: each file carries its own channel's number.
TEST_F(ConvertDialog, PlateNamesCarryEachFilesOwnChannel)
{
    Open(3, 2);
    dlg->m_cmbName.SetCurSel(1);
    ClickStart();
    ASSERT_TRUE(WaitBox(11082));
    std::vector<std::string> channels;
    for (const std::string& f : FilesIn(out)) {
        ASSERT_EQ(f.rfind("KV-2016_", 0), 0u) << f;
        ASSERT_GE(f.size(), 7u);
        channels.push_back(f.substr(f.size() - 7));
    }
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<std::string>{"_01.avi", "_02.avi", "_03.avi"}));
}

TEST_F(ConvertDialog, AviSequenceEndsAtAChannelThatCannotBeOpened)
{
    Open(3, 4);
    ClickStart();
    ASSERT_TRUE(dlg->IsConverting());
    // The second channel's file goes while the first converts (an open file stays readable).
    ASSERT_TRUE(QFile::remove(QString::fromUtf8(tree.groups[0].group.szFile[1])));
    ASSERT_TRUE(WaitBox(11081));
    EXPECT_FALSE(BoxShown(11082));
    EXPECT_FALSE(dlg->IsConverting());
    EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeFailed);
    EXPECT_TRUE(InputsEnabled());
    const std::vector<std::string> files = FilesIn(out);
    ASSERT_EQ(files.size(), 1u);  // the first channel only; the third was never begun
    const MediaFacts f = ReadMedia(OutPath(files[0]));
    EXPECT_EQ(f.videoPackets, 4 * kFps);
}

// Without a program to show folders (no xdg-open) each way of opening one tells the user the folder.
TEST_F(ConvertDialog, WithoutAFileManagerTheFolderIsTold)
{
    int asked = 0;
    const ShellLauncher oldLauncher = AfxSetShellLauncher([&](const std::vector<std::wstring>&) {
        ++asked;
        return false;
    });
    struct Restore {
        ShellLauncher launcher;
        ~Restore() { AfxSetShellLauncher(launcher); }
    } restore{oldLauncher};
    Open(1, 4);
    const CString folder = Text(CDlgConvert::IDC_EDIT_FOLDER);
    const auto told = [&](const CString& where) {
        return std::wstring((LangString(12300) + L"\n" + where).GetString());
    };

    ClickItem(dlg, CDlgConvert::IDC_BTN_OPEN_FOLDER);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(boxes.Last(), told(UsableOutputFolder(CSetting::GetInstance()->GetPath(FALSE))));
    // The converted file's folder, from the button beside its name and from the finished message.
    ClickStart();
    ASSERT_TRUE(WaitBox(11082));
    ClickItem(dlg, CDlgConvert::IDC_BTN_SHOW_TARGET);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(boxes.Last(), told(folder));
    boxes.answers.push_back(IDYES);
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return BoxCount(11082) == 2; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return asked == 3; }, 10000));
    EXPECT_EQ(boxes.Last(), told(folder));
}

TEST_F(ConvertDialog, FolderAndFilesShownInTheFileManager)
{
    std::vector<std::vector<std::wstring>> launched;
    const ShellLauncher oldLauncher = AfxSetShellLauncher([&](const std::vector<std::wstring>& argv) {
        launched.push_back(argv);
        return true;
    });
    std::wstring startedAt;
    const QString chosen = tmp.path() + "/elsewhere";
    QDir().mkpath(chosen);
    const FolderChooser oldChooser =
        AfxSetFolderChooser([&](HWND, const std::wstring&, const std::wstring& start, std::wstring& out) {
            startedAt = start;
            out = chosen.toStdWString();
            return true;
        });
    struct Restore {
        ShellLauncher launcher;
        FolderChooser chooser;
        ~Restore()
        {
            AfxSetShellLauncher(launcher);
            AfxSetFolderChooser(chooser);
        }
    } restore{oldLauncher, oldChooser};
    Open(1, 4);
    ClickItem(dlg, CDlgConvert::IDC_BTN_SHOW_TARGET);  // no target yet: nothing to show
    EXPECT_TRUE(launched.empty());
    ClickItem(dlg, CDlgConvert::IDC_BTN_OPEN_FOLDER);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched[0].back())).canonicalPath(), QDir(out).canonicalPath());

    // The source file's folder on a double click on its row.
    ClickListRow(dlg->m_listChannels, 0);
    CRect rc;
    dlg->m_listChannels.GetItemRect(0, &rc, LVIR_LABEL);
    MouseAt(dlg->m_listChannels.GetWidget(), QPoint(rc.left + 20, rc.CenterPoint().y), true);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched[1].back())).canonicalPath(),
              QFileInfo(QString::fromUtf8(tree.groups[0].group.szFile[0])).dir().canonicalPath());

    // A new folder: shown, kept in the settings and used by the next conversion.
    ClickItem(dlg, CDlgConvert::IDC_BTN_CHANGE);
    EXPECT_EQ(QDir(QString::fromStdWString(startedAt)).canonicalPath(), QDir(out).canonicalPath());
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_FOLDER), CString((chosen + "/").toStdWString().c_str()));
    EXPECT_EQ(CSetting::GetInstance()->GetPath(FALSE), CString((chosen + "/").toStdWString().c_str()));
    ClickStart();
    ASSERT_TRUE(WaitBox(11082));
    EXPECT_EQ(FilesIn(chosen).size(), 1u);
    EXPECT_TRUE(FilesIn(out).empty());
    ClickItem(dlg, CDlgConvert::IDC_BTN_SHOW_TARGET);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched[2].back())).canonicalPath(), QDir(chosen).canonicalPath());
    // The finished message says where the file went and asks whether to open that folder; its No
    // opens nothing, its Yes opens the folder.
    const CString where = CString((chosen + "/").toStdWString().c_str());
    EXPECT_EQ(boxes.Last(), OutputFinishedText(LangString(11082), where).GetString());
    EXPECT_NE(boxes.Last().find(where.GetString()), std::wstring::npos);
    boxes.answers.push_back(IDNO);
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return BoxCount(11082) == 2; }, 60000));
    EXPECT_EQ(launched.size(), 3u);
    boxes.answers.push_back(IDYES);
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return BoxCount(11082) == 3; }, 60000));
    ASSERT_EQ(launched.size(), 4u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched[3].back())).canonicalPath(), QDir(chosen).canonicalPath());
    EXPECT_EQ(FilesIn(chosen).size(), 3u);

    // The message as the user sees it: the system's box with Yes and No; Yes opens the folder.
    const AfxMessageBoxHandler catcher = AfxSetMessageBoxHandler({});
    QString shown;
    DialogScript script;
    script.When(
        "finished box", [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
        [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            shown = box->text();
            WriteShot(box, "convert-finished-message.png");
            box->button(QMessageBox::Yes)->click();
        });
    script.Start();
    ClickStart();
    EXPECT_TRUE(PumpUntil([&] { return script.Finished(); }, 60000)) << script.Stuck();
    AfxSetMessageBoxHandler(catcher);
    EXPECT_EQ(shown.toStdWString(), OutputFinishedText(LangString(11082), where).GetString());
    ASSERT_EQ(launched.size(), 5u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched[4].back())).canonicalPath(), QDir(chosen).canonicalPath());
}

namespace {

// A group whose third channel started 6 s after the other two, each 4 s long: the player's timeline
// runs from 10:00:00 to the late channel's last picture, 3.96 s after its start.
class LateChannel : public ConvertDialog {
protected:
    void SetUp() override
    {
        ConvertDialog::SetUp();
        Tree t;
        t.root = tmp.path().toStdString() + "/loose/";
        recgen::QelsLooseGroupPlan plan;
        plan.video.width = kWidth;
        plan.video.height = kHeight;
        plan.video.fps = kFps;
        plan.video.gop = kGop;
        plan.channels = {{1, 0, 100}, {2, 0, 100}, {3, 6, 100}};
        std::string error;
        ASSERT_EQ(recgen::WriteQelsLooseGroup(t.root, plan, &error).size(), 3u) << error;
        AVPLAY_Initialize();
        t.groups = apptest::FindDayGroups(t.root, t.root + recgen::DayFolderName(2026, 12, 14) + "/", &t.plugin);
        ASSERT_EQ(t.groups.size(), 1u);
        ASSERT_EQ(t.groups[0].group.nCount, 3);
        Play(t);
        Command(1118);
        ASSERT_TRUE(dlg->IsWindowVisible());
    }
    // Converts [start, end] seconds of the checked rows and waits for the run's last message.
    void ConvertSpan(const std::vector<int>& rows, int start, int end)
    {
        CheckRows(rows);
        SetPicker(CDlgConvert::IDC_TIME_START, start);
        SetPicker(CDlgConvert::IDC_TIME_END, end);
        boxes.texts.clear();
        ClickStart();
        ASSERT_TRUE(PumpUntil([&] { return !dlg->IsConverting() && !boxes.texts.empty(); }, 60000));
    }
    // The one file in the output folder, removed after its pictures were read.
    std::vector<int> TakeOnlyFile(int channel)
    {
        const std::vector<std::string> files = FilesIn(out);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) return {};
        const std::vector<int> numbers = PictureNumbers(OutPath(files[0]), channel);
        QFile::remove(QString::fromStdString(OutPath(files[0])));
        return numbers;
    }
};

}  // namespace

// The dialog offers the span the player shows, and a clip of the late channel holds the pictures it
// recorded inside the chosen span of the group, read back by their numbers; a span it recorded
// nothing in gives no file and says so.
TEST_F(LateChannel, ItsClipsHoldWhatItRecordedInTheSpan)
{
    EXPECT_EQ(Text(CDlgConvert::IDC_EDIT_SPAN), CString(L"2026-12-14 10:00:00 - 10:00:09"));

    // 10:00:08 to the end (the last second, 9.96 s): its own 2 s to its last picture.
    ConvertSpan({2}, 8, 9);
    EXPECT_EQ(boxes.Last(), Finished(LangString(11082)));
    EXPECT_EQ(TakeOnlyFile(3), Numbers(50, 99));

    // 10:00:07 .. 10:00:08: from the key frame at or before its own 1 s up to its own 2 s.
    ConvertSpan({2}, 7, 8);
    EXPECT_EQ(TakeOnlyFile(3), Numbers(20, 49));

    // Before it started: nothing recorded, no file.
    ConvertSpan({2}, 0, 4);
    EXPECT_EQ(boxes.Last(), std::wstring(LangString(12220).GetString()));
    EXPECT_TRUE(FilesIn(out).empty());
    EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeFailed);
    EXPECT_EQ(dlg->m_progress.GetPos(), 0);

    // All three for 0 .. 4 s: two files, and the finished message names the channel without one.
    ConvertSpan({0, 1, 2}, 0, 4);
    CString nothing;
    nothing.Format(LangString(12221).GetString(), L"3");
    EXPECT_EQ(boxes.Last(), Finished(LangString(11082) + L"\n" + nothing));
    EXPECT_EQ(FilesIn(out).size(), 2u);
    EXPECT_EQ(dlg->GetLastOutcome(), CDlgConvert::kOutcomeDone);
}

// A span of no length passes the check. Inside the recording it holds no picture: the user is told
// and no file is written, in either container. In the recording's last second its end is the
// recording's exact end, so it converts that last part.
TEST_F(LateChannel, ASpanOfNoLengthPassesTheCheck)
{
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "MP4" : "AVI");
        SetMp4(mp4);
        ConvertSpan({0, 1, 2}, 3, 3);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.Last(), std::wstring(LangString(12220).GetString()));
        EXPECT_TRUE(FilesIn(out).empty());
        EXPECT_TRUE(Text(CDlgConvert::IDC_EDIT_TARGET).IsEmpty());
    }
    SetMp4(false);
    ConvertSpan({2}, 9, 9);
    EXPECT_EQ(boxes.Last(), Finished(LangString(11082)));
    // 9 s to 9.96 s: its own 3 s to its last picture, from the key frame before.
    EXPECT_EQ(TakeOnlyFile(3), Numbers(70, 99));
}
