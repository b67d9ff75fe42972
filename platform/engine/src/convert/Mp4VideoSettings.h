// The picture settings of the MP4 conversion, in one place: the engine's encoder takes them, and so
// does the benchmark's reference pipeline, which must encode exactly as the engine does.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace vexor {

// Sets an H.264 encoder's context (libx264 when it is there) before it is opened: the picture's
// size and rate, a key frame every two seconds, the global header a container like MP4 asks for.
inline void SetMp4VideoSettings(AVCodecContext* video, int width, int height, int fps, bool globalHeader)
{
    video->width = width;
    video->height = height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, fps};
    video->framerate = AVRational{fps, 1};
    video->gop_size = fps * 2;
    if (globalHeader) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Quality that keeps the recordings' detail (plates, faces) rather than a small file.
    av_opt_set(video->priv_data, "crf", "20", 0);
    av_opt_set(video->priv_data, "preset", "veryfast", 0);
}

}  // namespace vexor
