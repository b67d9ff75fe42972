// A recording plug-in for the export tests: it "reads" a script of frames (ScriptFile.h).
// Each frame's bytes live in a buffer of exactly their size, so a reader of the frames
// that goes past the length it was given is caught by the address sanitizer.
#include <AvFileApi.h>

#include <memory>
#include <mutex>

#include "ScriptFile.h"

namespace {

// Per-handle state behind an AVFILE_HANDLE; `lock` serializes SeekBegin and ReadFrame, which both
// move `next`, and ReadFrame also replaces `current`.
struct FakeFile {
    std::mutex lock;
    gpsfake::Script script;
    size_t next = 0;
    std::unique_ptr<uint8_t[]> current;  // exact-size copy of the frame handed out last
    // Zero-filled 16-byte buffer handed out as the data of every video frame.
    uint8_t video[16] = {};
};

// Valid only for handles that FEOpenFile returned and FECloseFile has not yet deleted.
FakeFile* F(AVFILE_HANDLE h) { return static_cast<FakeFile*>(h); }

}  // namespace

extern "C" {

AVFILE_API int AVFILE_Initialize(void) { return 0; }
AVFILE_API int AVFILE_UnInitialize(void) { return 0; }
AVFILE_API int AVFILE_SearchDay(const char*, void*, AVFILE_DayCallback) { return 0; }
AVFILE_API int AVFILE_SearchFile(const char*, void*, AVFILE_GroupCallback) { return 0; }
AVFILE_API int AVFILE_SearchEvent(int, int, int) { return 0; }
AVFILE_API int AVFILE_CheckFileName(const char*) { return 1; }
AVFILE_API int AVFILE_CheckFolder(const char*, int, int, int, _tagTerminalInfo*, _tagIOName*) { return 1; }

AVFILE_API int AVFILE_FEOpenFile(const char* path, int, int, int, int, AVFILE_HANDLE* phFile)
{
    auto f = std::make_unique<FakeFile>();
    // On a null argument or an unreadable script, the unique_ptr frees the state and *phFile is
    // left unset; 1 means failure and 0 means success throughout.
    if (!path || !phFile || !gpsfake::ReadScript(path, f->script)) return 1;
    *phFile = f.release();
    return 0;
}

AVFILE_API int AVFILE_FECloseFile(AVFILE_HANDLE h)
{
    if (!h) return 1;
    delete F(h);
    return 0;
}

AVFILE_API int AVFILE_FEGetWaveFormat(AVFILE_HANDLE h, _tagWaveFormat*, int*, int*, int*) { return h ? 0 : 1; }

AVFILE_API int AVFILE_FEGetFileInfo(AVFILE_HANDLE h, _tagRecFileInfo* info)
{
    if (!h || !info) return 1;
    *info = _tagRecFileInfo{};
    info->llStartTime = F(h)->script.startTime;
    // With no frames the end time falls back to the start time, so the span is zero.
    info->llEndTime = F(h)->script.frames.empty() ? info->llStartTime : F(h)->script.frames.back().time;
    info->nFrameRate = 25;
    return 0;
}

// Like the I-frame seeks and the watermark check below, these always report failure.
AVFILE_API int AVFILE_FEGetIOName(AVFILE_HANDLE h, _tagIOName*) { return 1; }
AVFILE_API int AVFILE_FEGetTerminalInfo(AVFILE_HANDLE h, _tagTerminalInfo*) { return 1; }

AVFILE_API int AVFILE_FESeekBegin(AVFILE_HANDLE h)
{
    if (!h) return 1;
    std::lock_guard<std::mutex> g(F(h)->lock);
    F(h)->next = 0;
    return 0;
}

AVFILE_API int AVFILE_FEReadFrame(AVFILE_HANDLE h, _tagFrameHeader* frame, _tagFrameHeader* info)
{
    if (!h || !frame || !info) return 1;
    FakeFile& f = *F(h);
    std::lock_guard<std::mutex> g(f.lock);
    // Returns 1 once every frame has been read, until AVFILE_FESeekBegin sets `next` back to 0.
    if (f.next >= f.script.frames.size()) return 1;
    const gpsfake::ScriptFrame& s = f.script.frames[f.next++];
    // At least one byte is allocated so an empty frame still gets a non-null pointer; the reset
    // frees the previous frame's copy, so its pointer is stale after the next read.
    f.current.reset(new uint8_t[s.data.size() ? s.data.size() : 1]);
    if (!s.data.empty()) std::memcpy(f.current.get(), s.data.data(), s.data.size());
    _tagFrameHeader* target = frame;
    // kInfoAlone puts the info frame in `frame`; kVideoOnly fills only `frame`; any other mode
    // fills `frame` with video and `info` with the info frame.
    if (s.mode != gpsfake::kInfoAlone) {
        frame->llTime = s.time;
        frame->pData = f.video;
        frame->nLength = sizeof f.video;
        frame->nType = REC_FRAME_VIDEO;
        if (s.mode == gpsfake::kVideoOnly) return 0;
        target = info;
    }
    target->llTime = s.time;
    target->pData = f.current.get();
    // The length is the script's reportedLength, not s.data.size().
    target->nLength = s.reportedLength;
    target->nType = REC_FRAME_INFO;
    return 0;
}

AVFILE_API int AVFILE_FESeekIFrame(AVFILE_HANDLE h, int64_t) { return 1; }
AVFILE_API int AVFILE_FEBackwardIFrame(AVFILE_HANDLE h, _tagFrameHeader*, _tagFrameHeader*) { return 1; }
AVFILE_API int AVFILE_FEForwardIFrame(AVFILE_HANDLE h, _tagFrameHeader*, _tagFrameHeader*) { return 1; }
AVFILE_API int AVFILE_CheckWaterMark(const uint8_t*, int) { return 1; }

}  // extern "C"
