// Conversions of spans that do not start at a key frame, and of a channel without sound: the
// output files are opened with libavformat and their pictures identified against the
// generator's own drawings.
#include "EngineSupport.h"
#include "FileSizeLimit.h"

#include <recgen/AviWriter.h>
#include <recgen/Encoder.h>
#include <recgen/QelsWriter.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace enginetest;
namespace fs = std::filesystem;

// Writes a loose .h264 group of the tests' picture format into root, one file per channel
// (channel, start second, pictures), and finds it: groups holds that one group with every file.
static void WriteLooseGroup(const std::string& root, std::vector<recgen::QelsLooseChannel> channels,
                            std::vector<_tagRecGroup>& groups, std::string* plugin)
{
    recgen::QelsLooseGroupPlan plan;
    plan.video.width = kWidth;
    plan.video.height = kHeight;
    plan.video.fps = kFps;
    plan.video.gop = kGop;
    plan.channels = std::move(channels);
    std::string error;
    ASSERT_EQ(recgen::WriteQelsLooseGroup(root, plan, &error).size(), plan.channels.size()) << error;
    groups = GroupsOf(root, root + recgen::DayFolderName(plan.year, plan.month, plan.day) + "/", plugin);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].nCount, static_cast<int>(plan.channels.size()));
}

namespace {

struct Done {
    std::atomic<int> state{0};
    std::atomic<int> ms{0};  // of the last word
    static void On(int state, int ms, void* user)
    {
        if (state == 0) return;
        static_cast<Done*>(user)->ms = ms;
        static_cast<Done*>(user)->state = state;
    }
};

// Converts [startMs, endMs) of the group's first `count` channels; "" when it failed. `state`
// receives the conversion's last word.
std::string Convert(const std::string& plugin, const _tagRecGroup& group, int count, bool mp4, int startMs, int endMs,
                    const std::string& name, int* state = nullptr)
{
    int widths[16], heights[16], c = 0;
    if (AVPLAY_OpenConvert(plugin.c_str(), &group, group.nChannel, count, mp4 ? 1 : 0, 0, nullptr, 0, widths, heights,
                           &c) != 0)
        return "";
    Done done;
    AVPLAY_SetConvertCallBack(c, &done, Done::On);
    std::string out = TempPath(name);
    bool started = AVPLAY_StartConvert(c, startMs, endMs, out.c_str(), 0) == 0;
    bool finished = started && WaitFor([&] { return done.state != 0; }, 60000);
    AVPLAY_CloseConvert(c);
    if (state != nullptr) *state = done.state;
    return finished && done.state == 1 ? out : "";
}

QImage ToImage(const AVFrame* frame, int x, int y, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[3] = {frame->data[0] + y * frame->linesize[0] + x,
                             frame->data[1] + (y / 2) * frame->linesize[1] + x / 2,
                             frame->data[2] + (y / 2) * frame->linesize[2] + x / 2};
    uint8_t* dst[1] = {image.bits()};
    int dstStride[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(sws, src, frame->linesize, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return image;
}

// What libavformat finds in an output file: its streams, its video packets, and every picture
// decoded in presentation order with its time in seconds.
struct OutputFile {
    int videoStreams = 0, audioStreams = 0;
    int videoPackets = 0;
    bool firstPacketKey = false;
    std::vector<std::pair<double, AVFrame*>> pictures;
    ~OutputFile()
    {
        for (auto& p : pictures)
            av_frame_free(&p.second);
    }
};

void ReadOutput(const std::string& path, OutputFile& file, size_t maxPictures)
{
    AVFormatContext* ctx = nullptr;
    ASSERT_GE(avformat_open_input(&ctx, path.c_str(), nullptr, nullptr), 0) << path;
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    int video = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++file.videoStreams;
            video = static_cast<int>(i);
        } else if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++file.audioStreams;
        }
    }
    ASSERT_GE(video, 0);
    const AVStream* stream = ctx->streams[video];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, stream->codecpar);
    ASSERT_GE(avcodec_open2(dec, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    auto receive = [&] {
        for (;;) {
            AVFrame* frame = av_frame_alloc();
            if (avcodec_receive_frame(dec, frame) < 0) {
                av_frame_free(&frame);
                return;
            }
            if (file.pictures.size() < maxPictures) {
                double t =
                    (frame->best_effort_timestamp - (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time)) *
                    av_q2d(stream->time_base);
                file.pictures.emplace_back(t, frame);
            } else {
                av_frame_free(&frame);
            }
        }
    };
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == video) {
            if (file.videoPackets++ == 0) file.firstPacketKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            avcodec_send_packet(dec, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec, nullptr);
    receive();
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t EntriesIn(const std::string& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

struct Span {
    const char* what;
    int startMs, endMs;
};

// Key frames every kGop pictures (400 ms): 600 ms is in the middle of a group of pictures and
// 440 ms the picture right after a key frame.
const Span kSpans[] = {
    {"from the start", 0, 1000},
    {"mid-group", 600, 2000},
    {"just after a key frame", 440, 1600},
};

int PictureAt(int ms) { return ms * kFps / 1000; }

}  // namespace

// A stream copy starts on the last key frame at or before the span start and ends with the last
// picture before the span end.
TEST(EngineConvertSpan, AviStartsOnTheKeyFrameAtOrBeforeTheStart)
{
    struct Source {
        const char* what;
        std::string root, day;
    } sources[] = {{".h264 recording", Recordings().qelsRoot, Recordings().qelsDay},
                   {"AVI recording", Recordings().aviRoot, Recordings().aviDay}};
    for (const auto& source : sources) {
        std::string plugin;
        auto groups = GroupsOf(source.root, source.day, &plugin);
        ASSERT_FALSE(groups.empty()) << source.what;
        for (const Span& span : kSpans) {
            SCOPED_TRACE(std::string(source.what) + ", span " + span.what);
            std::string out = Convert(plugin, groups[0], 1, false, span.startMs, span.endMs, "span.avi");
            ASSERT_FALSE(out.empty());
            OutputFile file;
            ReadOutput(out, file, 1);
            const int key = PictureAt(span.startMs) / kGop * kGop;
            const int last = PictureAt(span.endMs) - 1;
            EXPECT_EQ(file.videoPackets, last - key + 1);
            EXPECT_TRUE(file.firstPacketKey);
            ASSERT_FALSE(file.pictures.empty());
            const AVFrame* first = file.pictures[0].second;
            EXPECT_EQ(IdentifyFrame(ToImage(first, 0, 0, kWidth, kHeight), 1), key);
            fs::remove(out);
        }
    }
}

// AVI and MP4 of one span hold the same pictures: from the start up to, not including, the picture
// at the end; a span that reaches the recording's end keeps its last picture. Read back by their
// picture numbers, in both recording families.
TEST(EngineConvertSpan, AviAndMp4OfASpanEndOnTheSamePicture)
{
    struct Source {
        const char* what;
        std::string root, day;
    } sources[] = {{".h264 recording", Recordings().qelsRoot, Recordings().qelsDay},
                   {"AVI recording", Recordings().aviRoot, Recordings().aviDay}};
    const int endMs = kFrames * 1000 / kFps;
    const struct Case {
        const char* what;
        int startMs, endMs;
        int first, last;  // picture numbers the span holds
    } cases[] = {
        {"inside the recording", 1000, 2000, 25, 49},
        {"from a key frame", 800, 2400, 20, 59},
        {"to the recording's end", 2000, endMs, 50, kFrames - 1},
    };
    for (const auto& source : sources) {
        std::string plugin;
        auto groups = GroupsOf(source.root, source.day, &plugin);
        ASSERT_FALSE(groups.empty()) << source.what;
        for (const Case& c : cases) {
            for (const bool mp4 : {false, true}) {
                SCOPED_TRACE(std::string(source.what) + ", " + c.what + (mp4 ? ", MP4" : ", AVI"));
                const std::string out =
                    Convert(plugin, groups[0], 1, mp4, c.startMs, c.endMs, mp4 ? "same.mp4" : "same.avi");
                ASSERT_FALSE(out.empty());
                OutputFile file;
                ReadOutput(out, file, 200);
                ASSERT_FALSE(file.pictures.empty());
                auto numberOf = [&](size_t k) {
                    return IdentifyFrame(ToImage(file.pictures[k].second, 0, 0, kWidth, kHeight), 1);
                };
                // A stream copy begins on the key frame at or before the start.
                const int from = mp4 ? c.first : c.first / kGop * kGop;
                EXPECT_EQ(static_cast<int>(file.pictures.size()), c.last - from + 1);
                EXPECT_EQ(numberOf(0), from);
                EXPECT_EQ(numberOf(file.pictures.size() - 1), c.last);
                fs::remove(out);
            }
        }
    }
}

// Spans in which the converted channels recorded no picture end without a file and say so: a
// channel that has not started yet, one that has ended, and a span of no length inside the
// recording, in both containers.
TEST(EngineConvertSpan, ASpanWithNothingRecordedWritesNoFile)
{
    const std::string root = TempPath("nothing-convert/");
    std::string plugin;
    std::vector<_tagRecGroup> groups;
    // channel 1 from 2 s to 4 s, channel 2 from 0 s to 2 s
    ASSERT_NO_FATAL_FAILURE(WriteLooseGroup(root, {{1, 2, 50}, {2, 0, 50}}, groups, &plugin));
    _tagRecGroup early = groups[0];  // channel 2's file first: the first file is the one converted
    std::swap(early.szFile[0], early.szFile[1]);
    std::swap(early.nChannel[0], early.nChannel[1]);
    const struct Case {
        const char* what;
        const _tagRecGroup* group;
        int startMs, endMs;
    } cases[] = {
        {"before the late channel starts", &groups[0], 0, 1500},
        {"up to the moment the late channel starts", &groups[0], 500, 2000},
        {"after the early channel ended", &early, 2500, 3500},
        {"no length, inside the recording", &groups[0], 3000, 3000},
    };
    for (const Case& c : cases) {
        for (const bool mp4 : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (mp4 ? ", MP4" : ", AVI"));
            int state = 0;
            const std::string name = mp4 ? "nothing.mp4" : "nothing.avi";
            fs::remove(TempPath(name));
            EXPECT_TRUE(Convert(plugin, *c.group, 1, mp4, c.startMs, c.endMs, name, &state).empty());
            EXPECT_EQ(state, AVPLAY_CONVERT_NOTHING);
            EXPECT_FALSE(fs::exists(TempPath(name)));
        }
    }
    fs::remove_all(root);
}

// Each output time of the combined picture shows, in every cell, the picture its channel recorded
// at that time, from the first output time on.
TEST(EngineConvertSpan, Mp4ShowsEveryChannelsPictureAtEachOutputTime)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    for (const Span& span : kSpans) {
        SCOPED_TRACE(std::string("span ") + span.what);
        std::string out = Convert(plugin, groups[0], kChannels, true, span.startMs, span.endMs, "span.mp4");
        ASSERT_FALSE(out.empty());
        OutputFile file;
        ReadOutput(out, file, 30);
        ASSERT_GE(file.pictures.size(), 12u);
        // The first output times, where a late start showed, and a later one.
        for (size_t k : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(11)}) {
            const double t = file.pictures[k].first;
            EXPECT_NEAR(t, k / static_cast<double>(kFps), 0.002) << "output " << k;
            const int expected = PictureAt(span.startMs) + static_cast<int>(k);
            for (int cell = 0; cell < kChannels; ++cell) {
                const int x = (cell % 2) * kWidth, y = (cell / 2) * kHeight;
                QImage image = ToImage(file.pictures[k].second, x, y, kWidth, kHeight);
                EXPECT_EQ(IdentifyFrame(image, cell + 1), expected) << "output " << k << ", cell " << cell;
            }
        }
        fs::remove(out);
    }
}

// A span that reaches the end of the recording ends with its last picture, shown for its own frame
// time, and a span past the end adds no frozen pictures after it.
TEST(EngineConvertSpan, Mp4EndsWithTheRecordingsLastPicture)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    const int endMs = kFrames * 1000 / kFps;
    const Span spans[] = {{"up to the end", endMs - 1000, endMs}, {"past the end", endMs - 1000, endMs + 2000}};
    for (const Span& span : spans) {
        SCOPED_TRACE(std::string("span ") + span.what);
        std::string out = Convert(plugin, groups[0], kChannels, true, span.startMs, span.endMs, "end.mp4");
        ASSERT_FALSE(out.empty());
        OutputFile file;
        ReadOutput(out, file, 100);
        const int first = PictureAt(span.startMs);
        ASSERT_EQ(file.pictures.size(), static_cast<size_t>(kFrames - first));
        const auto& [t, picture] = file.pictures.back();
        EXPECT_NEAR(t, (kFrames - 1 - first) / static_cast<double>(kFps), 0.002);
        for (int cell = 0; cell < kChannels; ++cell) {
            QImage image = ToImage(picture, (cell % 2) * kWidth, (cell / 2) * kHeight, kWidth, kHeight);
            EXPECT_EQ(IdentifyFrame(image, cell + 1), kFrames - 1) << "cell " << cell;
        }
        fs::remove(out);
    }
}

// A channel recorded without sound frames gives an AVI with the picture stream only, even though
// its file declares a sound format.
TEST(EngineConvertSpan, AviOfASilentChannelHasOneStream)
{
    const std::string root = TempPath("silent/");
    const std::string day = root + recgen::DayFolderName(2026, 12, 14) + "/";
    fs::create_directories(day);
    recgen::EncoderConfig vc;
    vc.width = kWidth;
    vc.height = kHeight;
    vc.fps = kFps;
    vc.gop = kGop;
    auto frames = recgen::EncodeFrames(vc, 2 * kFps);
    ASSERT_EQ(frames.size(), static_cast<size_t>(2 * kFps));
    recgen::AviWriterConfig config;
    config.nWidth = kWidth;
    config.nHeight = kHeight;
    config.dwRate = kFps;
    config.bAudioStream = true;  // a sound format, but never a sound chunk
    recgen::CAviWriter writer;
    ASSERT_TRUE(writer.Open(day + recgen::MakeAviRecordingName(10, 0, 0, false, 1), config));
    for (const auto& f : frames)
        ASSERT_TRUE(writer.AddVideo(f.data.data(), f.data.size(), f.key));
    ASSERT_TRUE(writer.Close());

    std::string plugin;
    auto groups = GroupsOf(root, day, &plugin);
    ASSERT_FALSE(groups.empty());
    for (const Span& span : {Span{"whole", 0, 2000}, Span{"mid-group", 600, 1500}}) {
        SCOPED_TRACE(span.what);
        std::string out = Convert(plugin, groups[0], 1, false, span.startMs, span.endMs, "silent.avi");
        ASSERT_FALSE(out.empty());
        OutputFile file;
        ReadOutput(out, file, 1);
        EXPECT_EQ(file.videoStreams, 1);
        EXPECT_EQ(file.audioStreams, 0);
        // Up to the last picture before the end; the span to the recording's end keeps its last one.
        const int last = std::min((span.endMs * kFps + 999) / 1000 - 1, 2 * kFps - 1);
        EXPECT_EQ(file.videoPackets, last - PictureAt(span.startMs) / kGop * kGop + 1);
        fs::remove(out);
    }
    fs::remove_all(root);
}

// Spans are times on the group's timeline: in a group whose channels started seconds apart, each
// channel shows what it recorded at that moment, and a channel that has not started yet is black.
TEST(EngineConvertSpan, SpansAreGroupTimes)
{
    const std::string root = TempPath("loose-convert/");
    std::string plugin;
    std::vector<_tagRecGroup> groups;
    // channel 1 from 2 s, channel 2 from the start
    ASSERT_NO_FATAL_FAILURE(WriteLooseGroup(root, {{1, 2, 50}, {2, 0, 100}}, groups, &plugin));
    const int late = 0;  // files in channel order: the first is channel 1, which starts at 2 s
    auto pictureAt = [](int channelStartMs, int groupMs) { return (groupMs - channelStartMs) * kFps / 1000; };

    {
        SCOPED_TRACE("MP4");
        std::string out = Convert(plugin, groups[0], 2, true, 1000, 3500, "loose.mp4");
        ASSERT_FALSE(out.empty());
        OutputFile file;
        ReadOutput(out, file, 40);
        ASSERT_GE(file.pictures.size(), 36u);
        for (int k : {0, 12, 24, 25, 30, 35}) {
            const int groupMs = 1000 + k * 1000 / kFps;
            for (int cell = 0; cell < 2; ++cell) {
                const int channel = cell + 1;
                const int startMs = cell == late ? 2000 : 0;
                QImage image = ToImage(file.pictures[static_cast<size_t>(k)].second, cell * kWidth, 0, kWidth, kHeight);
                if (groupMs < startMs) {
                    EXPECT_LT(qGray(image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0)),
                              24)
                        << "output " << k << ", cell " << cell << " should be black";
                } else {
                    EXPECT_EQ(IdentifyFrame(image, channel), pictureAt(startMs, groupMs))
                        << "output " << k << ", cell " << cell;
                }
            }
        }
        fs::remove(out);
    }
    {
        SCOPED_TRACE("AVI of the channel that starts late");
        const _tagRecGroup& group = groups[0];
        std::string out = Convert(plugin, group, 1, false, 1000, 3500, "loose.avi");
        ASSERT_FALSE(out.empty());
        OutputFile file;
        ReadOutput(out, file, 1);
        // Its own times 0 .. 1.5 s: pictures 0 to 37.
        EXPECT_EQ(file.videoPackets, pictureAt(2000, 3500) + 1);
        ASSERT_FALSE(file.pictures.empty());
        EXPECT_EQ(IdentifyFrame(ToImage(file.pictures[0].second, 0, 0, kWidth, kHeight), 1), 0);
        fs::remove(out);
    }
    fs::remove_all(root);
}

// A disk that fills up while a conversion writes (here: a file-size limit, with the signal it would
// send ignored) ends the conversion with the failure state and the system's reason, and leaves no
// file behind, for both containers, instead of bringing the process down.
TEST(EngineConvertSpan, AFullDiskFailsTheConversionAndRemovesItsFile)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "MP4" : "AVI");
        int widths[16], heights[16], c = 0;
        ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, mp4 ? 4 : 1, mp4 ? 1 : 0, 0,
                                     nullptr, 0, widths, heights, &c),
                  0);
        Done done;
        AVPLAY_SetConvertCallBack(c, &done, Done::On);
        const std::string out = TempPath(mp4 ? "full.mp4" : "full.avi");
        {
            FileSizeLimit limit(16 * 1024);
            ASSERT_TRUE(limit.Armed());
            ASSERT_EQ(AVPLAY_StartConvert(c, 0, 8000, out.c_str(), 0), 0);
            ASSERT_TRUE(WaitFor([&] { return done.state != 0; }, 60000));
            AVPLAY_CloseConvert(c);
        }
        EXPECT_EQ(done.state.load(), -1);
        EXPECT_EQ(done.ms.load(), EFBIG);  // what a file-size limit gives; a full disk gives ENOSPC
        EXPECT_FALSE(fs::exists(out));
    }
}

namespace {

// Stops its conversion from the first progress report, when the output is being written.
struct StopOnProgress {
    int handle = 0;
    bool armed = false;
    std::atomic<int> state{0};
    std::atomic<bool> stopped{false};
    static void On(int state, int, void* user)
    {
        auto* self = static_cast<StopOnProgress*>(user);
        if (state != 0) {
            self->state = state;
        } else if (self->armed && !self->stopped) {
            AVPLAY_StopConvert(self->handle);
            self->stopped = true;
        }
    }
};

}  // namespace

// A conversion stopped from its first progress report, while its output is being written, leaves
// no file, not even the empty one the start made to learn that the target can be written.
TEST(EngineConvertSpan, AConversionStoppedAtItsFirstProgressReportLeavesNoFile)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "MP4" : "AVI");
        int widths[16], heights[16], c = 0;
        ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, mp4 ? 4 : 1, mp4 ? 1 : 0, 0,
                                     nullptr, 0, widths, heights, &c),
                  0);
        StopOnProgress stop;
        stop.handle = c;
        stop.armed = true;
        AVPLAY_SetConvertCallBack(c, &stop, StopOnProgress::On);
        const std::string out = TempPath(mp4 ? "stopped.mp4" : "stopped.avi");
        fs::remove(out);
        ASSERT_EQ(AVPLAY_StartConvert(c, 0, 8000, out.c_str(), 0), 0);
        ASSERT_TRUE(WaitFor([&] { return stop.stopped.load(); }, 60000));
        AVPLAY_CloseConvert(c);           // joins the conversion thread
        EXPECT_EQ(stop.state.load(), 0);  // neither finished nor failed: stopped, and silent after it
        EXPECT_FALSE(fs::exists(out));
    }
}

// A conversion stopped straight after its start, as by a Cancel at once, leaves no file or, when it
// had already finished, the whole file, byte for byte what an unstopped conversion of the span
// writes: never a part of one, nor a temporary file beside it. A short span and a long one, so that
// the stop lands both before the output is made and while it is written.
TEST(EngineConvertSpan, AConversionStoppedStraightAfterItsStartLeavesNoFileOrTheWholeFile)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    const struct Case {
        const char* what;
        bool mp4;
        int endMs;
    } cases[] = {
        {"AVI, short", false, 200}, {"AVI, long", false, 8000}, {"MP4, short", true, 200}, {"MP4, long", true, 8000}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const char* ext = k.mp4 ? ".mp4" : ".avi";
        const std::string whole =
            Convert(plugin, groups[0], k.mp4 ? 4 : 1, k.mp4, 0, k.endMs, "whole-" + std::to_string(n) + ext);
        ASSERT_FALSE(whole.empty());
        const std::string folder = TempPath("at-once-" + std::to_string(n++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string out = folder + "/clip" + ext;
        int widths[16], heights[16], c = 0;
        ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, k.mp4 ? 4 : 1, k.mp4 ? 1 : 0, 0,
                                     nullptr, 0, widths, heights, &c),
                  0);
        Done done;
        AVPLAY_SetConvertCallBack(c, &done, Done::On);
        ASSERT_EQ(AVPLAY_StartConvert(c, 0, k.endMs, out.c_str(), 0), 0);
        EXPECT_EQ(AVPLAY_StopConvert(c), 0);  // joins the conversion thread
        AVPLAY_CloseConvert(c);
        EXPECT_NE(done.state.load(), -1);
        if (fs::exists(out)) {
            EXPECT_EQ(EntriesIn(folder), 1u);
            EXPECT_EQ(ReadBytes(out), ReadBytes(whole)) << "a part of the file was left";
        } else {
            EXPECT_EQ(EntriesIn(folder), 0u);
            EXPECT_NE(done.state.load(), 1) << "finished, but its file is gone";
        }
        fs::remove_all(folder);
        fs::remove(whole);
    }
}

// A target that cannot be written is refused at the start, and nothing is made.
TEST(EngineConvertSpan, AnUnwritableTargetIsRefusedAtTheStartAndNothingIsMade)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    int widths[16], heights[16], c = 0;
    ASSERT_EQ(
        AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, 1, 0, 0, nullptr, 0, widths, heights, &c),
        0);
    const std::string missing = TempPath("no-such-folder/out.avi");
    EXPECT_EQ(AVPLAY_StartConvert(c, 0, 1000, missing.c_str(), 0), 1);
    EXPECT_FALSE(fs::exists(missing));
    // So is a name that is no regular file: a folder, or a named pipe (opening it to write would
    // wait for a reader for ever).
    const std::string folder = TempPath("refused");
    fs::remove_all(folder);
    fs::create_directories(folder + "/folder.avi");
    ASSERT_EQ(::mkfifo((folder + "/pipe.avi").c_str(), 0600), 0);
    for (const char* name : {"/folder.avi", "/pipe.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AVPLAY_StartConvert(c, 0, 1000, (folder + name).c_str(), 0), 1);
    }
    EXPECT_TRUE(fs::is_directory(folder + "/folder.avi"));
    EXPECT_TRUE(fs::is_fifo(folder + "/pipe.avi"));
    EXPECT_EQ(EntriesIn(folder), 2u);
    fs::remove_all(folder);
    AVPLAY_CloseConvert(c);
}

// The user's older file of the target's name stays whole, byte for byte, until a conversion has
// finished: one that fails on a full disk or is stopped half way leaves it, and no temporary file
// beside it; a finished one replaces it and keeps its permissions.
TEST(EngineConvertSpan, AnOlderFileOfTheTargetsNameIsReplacedOnlyByAFinishedConversion)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    enum class End { Finished, DiskFull, Stopped };
    const struct Case {
        const char* what;
        bool mp4;
        End end;
        int state;  // the last word of the conversion; 0 when stopped
    } cases[] = {
        {"AVI finished", false, End::Finished, 1},        {"MP4 finished", true, End::Finished, 1},
        {"AVI on a full disk", false, End::DiskFull, -1}, {"MP4 on a full disk", true, End::DiskFull, -1},
        {"AVI stopped", false, End::Stopped, 0},          {"MP4 stopped", true, End::Stopped, 0},
    };
    std::string older(48 * 1024, '\0');
    for (size_t i = 0; i < older.size(); ++i)
        older[i] = static_cast<char>(i * 131 % 251);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = TempPath("older-" + std::to_string(n++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string out = folder + (c.mp4 ? "/clip.mp4" : "/clip.avi");
        std::ofstream(out, std::ios::binary) << older;
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        int widths[16], heights[16];
        StopOnProgress watch;
        ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, c.mp4 ? 4 : 1, c.mp4 ? 1 : 0, 0,
                                     nullptr, 0, widths, heights, &watch.handle),
                  0);
        watch.armed = c.end == End::Stopped;
        AVPLAY_SetConvertCallBack(watch.handle, &watch, StopOnProgress::On);
        {
            std::optional<FileSizeLimit> limit;
            if (c.end == End::DiskFull) {
                limit.emplace(16 * 1024);
                ASSERT_TRUE(limit->Armed());
            }
            ASSERT_EQ(AVPLAY_StartConvert(watch.handle, 0, 8000, out.c_str(), 0), 0);
            ASSERT_TRUE(WaitFor([&] { return watch.state != 0 || watch.stopped; }, 60000));
            AVPLAY_CloseConvert(watch.handle);  // joins the conversion thread
        }
        EXPECT_EQ(watch.state.load(), c.state);
        EXPECT_EQ(watch.stopped.load(), c.end == End::Stopped);
        EXPECT_EQ(EntriesIn(folder), 1u);
        const std::string now = ReadBytes(out);
        if (c.end == End::Finished) {
            EXPECT_NE(now, older);
            OutputFile file;
            ReadOutput(out, file, 1);
            EXPECT_GT(file.videoPackets, 0);
            struct stat st {};
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        } else {
            EXPECT_TRUE(now == older) << "the older file now holds " << now.size() << " bytes";
        }
        fs::remove_all(folder);
    }
    // A target that is a link to the older file: the link stays and the file it names is replaced.
    const std::string folder = TempPath("older-link");
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder + "/real.avi", std::ios::binary) << older;
    fs::create_symlink("real.avi", folder + "/clip.avi");
    const std::string out = Convert(plugin, groups[0], 1, false, 0, 2000, "older-link/clip.avi");
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_NE(ReadBytes(folder + "/real.avi"), older);
    EXPECT_EQ(EntriesIn(folder), 2u);
    fs::remove_all(folder);
}

// With the no-replace bit a conversion never replaces a file of its name: one there at the start
// refuses the start, one that another job puts there while it runs is kept and the conversion fails
// without leaving anything of its own; with nobody in the way the file is made.
TEST(EngineConvertSpan, WithNoReplaceAFileOfTheTargetsNameIsNeverReplaced)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    struct Watch {
        int handle = 0;
        std::string put;  // written at the target at the first progress report, when set
        std::atomic<int> state{0};
        static void On(int state, int, void* user)
        {
            auto* self = static_cast<Watch*>(user);
            if (state != 0) {
                self->state = state;
            } else if (!self->put.empty()) {
                std::ofstream(self->put, std::ios::binary) << "another job's file";
                self->put.clear();
            }
        }
    };
    const struct Case {
        const char* what;
        bool mp4;
        bool before, meanwhile;
    } cases[] = {
        {"AVI, nobody in the way", false, false, false},   {"MP4, nobody in the way", true, false, false},
        {"AVI, a file at the start", false, true, false},  {"AVI, a file made meanwhile", false, false, true},
        {"MP4, a file made meanwhile", true, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = TempPath("noreplace-" + std::to_string(n++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string out = folder + (c.mp4 ? "/clip.mp4" : "/clip.avi");
        if (c.before) std::ofstream(out, std::ios::binary) << "another job's file";
        int widths[16], heights[16];
        Watch watch;
        if (c.meanwhile) watch.put = out;
        ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, c.mp4 ? 4 : 1, c.mp4 ? 1 : 0, 0,
                                     nullptr, 0, widths, heights, &watch.handle),
                  0);
        AVPLAY_SetConvertCallBack(watch.handle, &watch, Watch::On);
        const int started = AVPLAY_StartConvert(watch.handle, 0, 3000, out.c_str(), VEXOR_CONVERT_NO_REPLACE);
        EXPECT_EQ(started == 0, !c.before);
        if (started == 0) {
            EXPECT_TRUE(WaitFor([&] { return watch.state != 0; }, 60000));
        }
        AVPLAY_CloseConvert(watch.handle);
        EXPECT_EQ(EntriesIn(folder), 1u);
        if (c.before || c.meanwhile) {
            EXPECT_EQ(ReadBytes(out), "another job's file");
            if (started == 0) {
                EXPECT_EQ(watch.state.load(), -1);
            }
        } else {
            EXPECT_EQ(watch.state.load(), 1);
            OutputFile file;
            ReadOutput(out, file, 1);
            EXPECT_GT(file.videoPackets, 0);
        }
        fs::remove_all(folder);
    }
}

// A stop from the first progress callback, which may come before the starting thread has gone
// on: it ends the conversion with no later word and leaves no file. Several rounds, so that the
// thread sanitizer pass sees a first callback that runs while the start is still storing the
// thread.
TEST(EngineConvertSpan, AStopFromTheFirstProgressCallbackEndsTheConversion)
{
    std::string plugin;
    auto groups = GroupsOf(Recordings().qelsRoot, Recordings().qelsDay, &plugin);
    ASSERT_FALSE(groups.empty());
    struct Watch {
        int handle = 0;
        std::atomic<int> progress{0}, last{0};
        static void On(int state, int, void* user)
        {
            auto* self = static_cast<Watch*>(user);
            if (state != 0) {
                self->last = state;
            } else if (self->progress++ == 0) {
                AVPLAY_StopConvert(self->handle);
            }
        }
    };
    const std::string folder = TempPath("stop-first");
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool mp4 = round % 2 == 1;
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string out = folder + (mp4 ? "/clip.mp4" : "/clip.avi");
        int widths[16], heights[16];
        Watch watch;
        ASSERT_EQ(AVPLAY_OpenConvert(plugin.c_str(), &groups[0], groups[0].nChannel, mp4 ? 2 : 1, mp4 ? 1 : 0, 0,
                                     nullptr, 0, widths, heights, &watch.handle),
                  0);
        AVPLAY_SetConvertCallBack(watch.handle, &watch, Watch::On);
        ASSERT_EQ(AVPLAY_StartConvert(watch.handle, 0, 8000, out.c_str(), 0), 0);
        ASSERT_TRUE(WaitFor([&] { return watch.progress != 0 || watch.last != 0; }, 60000));
        AVPLAY_CloseConvert(watch.handle);  // joins the conversion thread
        EXPECT_EQ(watch.progress.load(), 1);
        EXPECT_EQ(watch.last.load(), 0);
        EXPECT_EQ(EntriesIn(folder), 0u);
    }
    fs::remove_all(folder);
}
