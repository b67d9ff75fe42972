#pragma once
// One playback handle: up to nine channel files of a group played in step on one clock. Each
// channel has a decoding thread; seeks, single steps and the first frame run on the caller's
// thread under the channel's decode lock, so their picture is there when the call returns.

#include "../audio/AudioOut.h"
#include "../decode/VideoDecoder.h"
#include "../render/Compositor.h"
#include "../source/ChannelSource.h"
#include "GroupTimeline.h"
#include "PlayClock.h"

#include <vexor/AvPlayApi.h>
#include <win/ui/VideoSurface.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexor {

class Player {
public:
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Opens the group; result AVPLAY_OK with *out set, else a failure result.
    static int Open(pluginhost::Plugin* plugin, const _tagRecGroup* group, const int* channels, const HWND* windows,
                    int count, int flag, std::shared_ptr<Player>& out);

    // True when the calling thread is one of this player's own threads (a callback is running).
    bool IsOwnThread() const;

    int Play();
    int Pause(bool pause);
    int Stop();
    int PlayFirstFrame();
    int AdjustedWnd();
    int SetPlayTime(int ms);
    int GetPlayTime(int* ms);
    int GetFileInfo(_tagRecFileInfo* info) const;
    int GetTerminalInfo(_tagTerminalInfo* info) const;
    int GetVideoSize(int channel, int* cx, int* cy) const;
    int SetPlayRate(int step);
    int SetMinPlayRate(int step);
    int SetFrameMode(int mode);
    int PlayOneFrame(int direction, int keyFrame);
    int PlaySound(int channel);
    int StopSound();
    int SetPlayMode(int channel, int mode);
    int SetVolume(int volume);
    int CaptureBmp(int channel, const char* path);
    int CaptureJpeg(int channel, const char* path);
    int SetMirrorMode(int channel, int mode);
    int SetZoom(int channel, int x, int y, int percent);
    int SetOffsetStart(int channel, int on, int x, int y);
    int SetOffsetEnd(int channel, int x, int y);
    int ReadFirstGpsInfo(int channel, int maxFrames, _tagGpsInfo* gps);
    int ShowOsdText(int channel, int line, const char* text, int left, int top, int position, COLORREF colour);
    int SetBFrameCallBack(void* user, AVPLAY_BFRAME_CALLBACK cb);
    int SetEndCallBack(void* user, AVPLAY_END_CALLBACK cb);
    int SetMsgInitDraw(HWND window, UINT message);

    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    int Handle() const { return m_nHandle; }
    void SetHandle(int h) { m_nHandle = h; }

private:
    struct Channel {
        int nIndex = 0;
        int nChannelNo = 0;
        ChannelSource source;
        VideoDecoder decoder;
        // Shared with the pictures handed to the surface, which may outlive the player.
        std::shared_ptr<PictureConverter> converter = std::make_shared<PictureConverter>();
        std::shared_ptr<ViewState> view = std::make_shared<ViewState>();
        std::shared_ptr<win::ui::VideoSurface> surface;
        int64_t llFileStart = 0;
        int64_t llFileEnd = 0;
        // Guarded by decodeLock: the source, the decoder, the converter and the pictures.
        std::mutex decodeLock;
        std::shared_ptr<DecodedPicture> picture;  // last presented picture, without overlays
        int64_t llPictureTime = 0;
        AvFramePtr pending;  // a decoded picture not shown yet (read past a seek target)
        Frame scratch;       // read into by seeks and steps
        Frame held;          // read past a seek target but not decoded: the next frame to play
        bool bHeld = false;
        Frame seekInfo;  // the information frame of the picture a seek landed on
        bool bSeekInfo = false;
        std::atomic<int> nWidth{0}, nHeight{0};
        std::atomic<bool> bInitDrawPosted{false};
        std::atomic<int> nWaterMark{-1};  // -1 unknown, 0 marked, 1 not marked
        // Guarded by the player's lock.
        bool bEnded = false;
        // While paused: the channel has caught up with the stopped clock (or a seek or step
        // showed the picture of its time).
        bool bSettled = true;
        std::thread thread;
    };

    Player() = default;
    Channel* ChannelAt(int channel) const;
    // The channel's current picture at its full size (null when none is shown yet).
    QImage ShownPicture(Channel* ch) const;
    void StartThreads();
    void StopThreads();
    void ChannelLoop(Channel& ch);
    // Waits until the clock reaches groupTime. While paused, a channel still behind the stopped
    // clock goes on until it reaches it. False when a seek, step or stop came first, or, with
    // parked given, when paused before groupTime (*parked is set: the caller keeps the picture
    // for the next step or for playing on).
    bool WaitUntil(std::unique_lock<std::mutex>& lock, int64_t groupTime, unsigned generation, Channel& ch,
                   bool* parked = nullptr);
    // Composes the panes' pictures, each when its window has shown the previous one.
    void ComposerLoop();
    void WakeComposer();
    void StopComposer();
    void MarkEnded(Channel& ch, unsigned generation);
    void Present(Channel& ch, const AVFrame* frame, int64_t fileTime);
    void Recompose(Channel& ch);
    void NoteWaterMark(Channel& ch, const Frame& frame);
    // Decodes one video frame of a run into pictures; false when it gave none to use (skipped
    // until a key frame, or damaged, which makes the channel wait for the next key frame).
    bool DecodeInto(Channel& ch, const Frame& frame, std::vector<AvFramePtr>& pictures);
    bool ReadNext(Channel& ch, Frame& frame);
    bool ReadOnTo(Channel& ch, int64_t target);
    void SeekChannel(Channel& ch, int64_t groupTime, bool readOn);
    // Shows a black pane: the channel has no picture at the clock's time.
    void ShowBlack(Channel& ch);
    // Keeps an information frame read by a seek when it belongs to the reference channel.
    void NoteSeekInfo(Channel& ch, const Frame& frame, int64_t target);
    bool StepChannel(Channel& ch, int direction, int keyFrame);
    void SeekAll(int64_t groupTime);
    void DeliverInfo(const Frame& frame);
    void DeliverEnd();
    void HandleAudio(Channel& ch, const Frame& frame);
    void ApplyRateLocked();
    bool KeyOnlyLocked() const;

    pluginhost::PluginHold m_hold;  // first: released after everything below is gone
    int m_nHandle = 0;
    pluginhost::Plugin* m_plugin = nullptr;
    std::vector<std::unique_ptr<Channel>> m_channels;
    GroupTimeline m_timeline;
    int64_t m_llDuration = 0;  // microseconds, the group's timeline
    int m_nReference = 0;      // the channel whose information frames are delivered
    _tagRecFileInfo m_fileInfo{};

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    PlayClock m_clock;
    std::atomic<unsigned> m_nGeneration{0};
    bool m_bThreads = false;
    bool m_bQuit = false;
    bool m_bPlaying = false;
    bool m_bPaused = false;
    bool m_bEndFired = false;
    int m_nFrameMode = 0;
    int m_nRateStep = 0;
    int m_nMinRate = 0;

    // Callbacks run under this lock while enabled; Stop disables them under it, so none starts
    // after Stop has returned. Recursive: a callback may call back into the engine.
    std::recursive_mutex m_cbLock;
    bool m_bCallbacksOn = true;
    void* m_pBFrameUser = nullptr;
    AVPLAY_BFRAME_CALLBACK m_pfnBFrame = nullptr;
    void* m_pEndUser = nullptr;
    AVPLAY_END_CALLBACK m_pfnEnd = nullptr;

    std::atomic<HWND> m_hMsgWnd{nullptr};
    std::atomic<UINT> m_nMsgInitDraw{0};

    // The composer thread: woken by new pictures and by the panes' paints.
    struct ComposerSignal {
        std::mutex lock;
        std::condition_variable cv;
        bool bWake = false;
        bool bQuit = false;
    };
    std::shared_ptr<ComposerSignal> m_composer = std::make_shared<ComposerSignal>();
    std::thread m_composerThread;

    AudioOut m_audio;
    std::atomic<int> m_nSoundChannel{-1};
    std::atomic<int> m_nVolume{100};
};

// Process-wide settings of the engine.
void SetWaterMarkCheck(bool on);

}  // namespace vexor
