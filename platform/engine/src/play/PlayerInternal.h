#pragma once
// What the playback handle's files (API, play loop, seek and step) share.

#include "Player.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexor::playdetail {

// The engine's own watermark check (process-wide).
inline std::atomic<bool> g_bWaterMarkCheck{false};
// The player whose thread this is (set on its channel threads, where callbacks run).
inline thread_local const Player* t_pCurrentPlayer = nullptr;

// Frames read while looking for one picture (seek, step, first frame) before giving up.
constexpr int kMaxFramesPerSearch = 2000;
// Frames this far outside their file's time span are taken for damaged data.
constexpr int64_t kSlackUs = 2000000;
// A seek at most this far ahead of the shown picture reads on instead of asking the reader to
// seek, as long as a key frame comes before the target.
constexpr int64_t kReadOnUs = 3000000;
constexpr int kReadOnFrames = 1000;

inline int64_t PictureTime(const AVFrame* frame) { return frame->pts; }

}  // namespace vexor::playdetail
