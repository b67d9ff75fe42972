/*
 * The playback handle's public calls. Open builds one channel per played file (a source, a decoder
 * and a surface), places every channel on the group timeline, fills the file information from the
 * reference channel and starts the composer thread. Play, Pause, Stop and the rate and frame-mode
 * calls change the shared state under m_lock, then wake the channel threads through m_cv; a bumped
 * m_nGeneration tells a waiting thread that its wait no longer counts. The view calls change a
 * channel's ViewState and then recompose under its decodeLock, which guards the picture being
 * recomposed.
 */
#include "Player.h"
#include "PlayerInternal.h"

#include "../render/PictureWriter.h"
#include "../thread/Reaper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vexor {

using namespace playdetail;

// Sets one process-wide flag that every player shares; it is not a per-handle setting.
void SetWaterMarkCheck(bool on) { g_bWaterMarkCheck = on; }

int Player::Open(pluginhost::Plugin* plugin, const _tagRecGroup* group, const int* channels, const HWND* windows,
                 int count, int flag, std::shared_ptr<Player>& out)
{
    if (!plugin || !group || count <= 0) return AVPLAY_FAIL;
    // The clamp keeps a damaged count at 16 at most. n is the smallest of the requested count, the
    // files in the group and AVPLAY_MAX_CHANNELS: count 4 with nCount 2 plays 2 channels.
    int files = std::clamp(group->nCount, 0, 16);
    int n = std::min({count, files, AVPLAY_MAX_CHANNELS});
    if (flag == 0) n = std::min(n, 1);  // a thumbnail needs the first listed channel only
    if (n <= 0) return AVPLAY_FAIL;
    std::shared_ptr<Player> player(new Player());
    // If the plugin hold cannot be taken, the player is released before any channel exists.
    if (!player->m_hold.Take()) return AVPLAY_FAIL;
    player->m_plugin = plugin;
    for (int i = 0; i < n; ++i) {
        auto ch = std::make_unique<Channel>();
        ch->nIndex = i;
        // When a channels array is given it must have at least n entries, and it replaces the
        // group's own channel numbers.
        ch->nChannelNo = channels ? channels[i] : group->nChannel[i];
        char path[261];
        // Copies 260 bytes of the record's name and adds the terminator itself, so a name with no
        // terminator within those bytes still ends.
        std::memcpy(path, group->szFile[i], 260);
        path[260] = '\0';
        // Any channel that fails fails the whole Open, and the partly built player is released
        // with its shared_ptr.
        if (!ch->source.Open(plugin, path, ch->nChannelNo)) return AVPLAY_FAIL;
        if (!ch->decoder.Open()) return AVPLAY_FAIL;
        HWND hWnd = windows ? windows[i] : nullptr;
        ch->surface = win::ui::VideoSurface::ForWindow(hWnd);
        if (!ch->surface) ch->surface = win::ui::VideoSurface::Offscreen();  // a gone window: play without showing
        player->m_channels.push_back(std::move(ch));
    }
    // A thumbnail shows its one channel from that channel's start; playback places every channel
    // of the group on the group's timeline, also those not shown, so that its times are the
    // group's whatever the caller shows.
    std::vector<const _tagRecFileInfo*> known;
    for (auto& ch : player->m_channels)
        known.push_back(&ch->source.FileInfo());
    // A thumbnail's timeline is built from its opened channel only; otherwise the timeline comes
    // from the whole group.
    player->m_timeline = flag == 0 ? GroupTimeline(known) : GroupTimeline::OfGroup(plugin, *group, known);
    const GroupTimeline& timeline = player->m_timeline;
    int reference = timeline.Reference();
    // The group's reference can name a file beyond the n played: with 4 files, 2 played and
    // reference 3, the best of the two played is used instead.
    if (reference >= n)  // a channel not played: the best of those played
        reference = GroupTimeline(known).Reference();
    player->m_nReference = reference;
    player->m_llDuration = timeline.Length();
    for (auto& ch : player->m_channels) {
        const GroupTimeline::Span& span = timeline.At(ch->nIndex);
        ch->llFileStart = span.llFileStart;
        ch->llFileEnd = span.llFileEnd;
    }
    const Channel& ref = *player->m_channels[static_cast<size_t>(reference)];
    _tagRecFileInfo& info = player->m_fileInfo;
    info = ref.source.FileInfo();
    info.stStart = timeline.Start();
    // nDuration is milliseconds and is capped at INT32_MAX: 90,000,000 µs gives 90,000.
    info.nDuration = static_cast<int32_t>(std::min<int64_t>(player->m_llDuration / 1000, INT32_MAX));
    // Information frames carry the reference channel's file times: the group's start on that
    // timeline lies the channel's offset before its first frame.
    info.llStartTime = ref.llFileStart - timeline.At(reference).llOffset;
    info.llEndTime = info.llStartTime + player->m_llDuration;
    for (auto& ch : player->m_channels) {
        // A weak pointer: once the composer signal is gone, a notice from the surface does
        // nothing.
        std::weak_ptr<ComposerSignal> signal = player->m_composer;
        ch->surface->SetComposerNotice(player.get(), [signal] {
            if (auto s = signal.lock()) {
                std::lock_guard<std::mutex> guard(s->lock);
                s->bWake = true;
                s->cv.notify_one();
            }
        });
    }
    Player* self = player.get();
    // The thread holds a raw pointer, so it must end before the player does; the destructor stops
    // it.
    player->m_composerThread = std::thread([self] { self->ComposerLoop(); });
    if (flag != 0) {
        for (auto& ch : player->m_channels) {
            // A channel that does not cover group time 0 would otherwise keep whatever its pane
            // last showed until its first picture falls due.
            if (!timeline.Covers(ch->nIndex, 0)) {
                std::lock_guard<std::mutex> decode(ch->decodeLock);
                player->ShowBlack(*ch);  // not started yet: not the picture a pane showed before
            }
        }
    }
    out = std::move(player);
    return AVPLAY_OK;
}

Player::~Player()
{
    // The threads' lambdas hold raw pointers to this player, so they are stopped before its
    // members are destroyed.
    StopThreads();
    StopComposer();
    m_audio.Stop();
}

bool Player::IsOwnThread() const { return t_pCurrentPlayer == this; }

Player::Channel* Player::ChannelAt(int channel) const
{
    // A negative or too-large index gives null, and every caller turns that into AVPLAY_FAIL.
    if (channel < 0 || channel >= static_cast<int>(m_channels.size())) return nullptr;
    return m_channels[static_cast<size_t>(channel)].get();
}

void Player::StartThreads()
{
    // Called with m_lock held.
    if (m_bThreads) return;
    // m_bQuit is cleared first; otherwise the new threads would see the old quit request and leave
    // at once.
    m_bQuit = false;
    m_bThreads = true;
    for (auto& ch : m_channels) {
        Channel* p = ch.get();
        // The raw channel pointer stays valid because m_channels does not change after Open.
        p->thread = std::thread([this, p] { ChannelLoop(*p); });
    }
}

void Player::StopThreads()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
        // The generation bump makes any wait in progress see that it is stale.
        ++m_nGeneration;
    }
    m_cv.notify_all();
    for (auto& ch : m_channels) {
        if (!ch->thread.joinable()) continue;
        if (ch->thread.get_id() == std::this_thread::get_id()) {
            // Only the player's destruction stops its threads from one of them, and a handle
            // released from inside its own callback is destroyed by the reaper instead.
            auto self = std::make_shared<std::thread>(std::move(ch->thread));
            // The reaper joins this thread from another thread, because joining it here would wait
            // for itself.
            Reaper::Shared().Hand([self] { self->join(); });
        } else {
            ch->thread.join();
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // This is cleared only after every join, so StartThreads cannot start a second set while the
    // old threads still run.
    m_bThreads = false;
}

// Key frames only: with a minimum of 3, steps 3 to 6 decode key frames only; a minimum of 0 never
// turns this on.
bool Player::KeyOnlyLocked() const { return m_nMinRate > 0 && m_nRateStep >= m_nMinRate; }

void Player::ApplyRateLocked()
{
    // The rate is 2 to the power of step: step -2 gives 0.25 and step 3 gives 8. Frame mode 1 runs
    // the clock backwards.
    double rate = std::ldexp(1.0, m_nRateStep);
    m_clock.SetRate(m_nFrameMode == 1 ? -rate : rate);
}

int Player::Play()
{
    {
        std::lock_guard<std::recursive_mutex> cb(m_cbLock);
        // Re-enables the callbacks that Stop turned off.
        m_bCallbacksOn = true;
    }
    bool rejoin = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        rejoin = m_bThreads && m_bQuit;
    }
    // Threads told to quit by a Stop from a callback are still joinable; joining them here lets
    // StartThreads start fresh ones.
    if (rejoin && !IsOwnThread()) StopThreads();  // threads told to end from inside a callback
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bPlaying = true;
        m_bPaused = false;
        ApplyRateLocked();
        m_clock.Run(true);
        StartThreads();
    }
    m_cv.notify_all();
    return AVPLAY_OK;
}

int Player::Pause(bool pause)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Channels behind the clock when it stops catch up with it before they rest. Pausing
        // again changes nothing: a step or seek since has shown the pictures of its time.
        if (pause && !m_bPaused) {
            for (auto& ch : m_channels)
                ch->bSettled = false;
        }
        m_bPaused = pause;
        // The clock runs only when the handle is both playing and unpaused, so Pause(false) before
        // Play does not start it.
        m_clock.Run(!pause && m_bPlaying);
    }
    if (pause) m_audio.Drop();
    m_cv.notify_all();
    return AVPLAY_OK;
}

int Player::Stop()
{
    {
        std::lock_guard<std::recursive_mutex> cb(m_cbLock);
        m_bCallbacksOn = false;
    }
    if (IsOwnThread()) {
        // From a callback: ask the threads to end; joining here would wait for ourselves.
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bQuit = true;
            m_bPlaying = false;
            ++m_nGeneration;
        }
        m_cv.notify_all();
        return AVPLAY_OK;
    }
    // The threads are joined before the sources are rewound, so no channel thread reads while a
    // source seeks back to its start.
    StopThreads();
    m_audio.Stop();
    m_nSoundChannel = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bPlaying = false;
        m_bPaused = false;
        m_bEndFired = false;
        m_clock.Run(false);
        m_clock.Set(0);
        for (auto& ch : m_channels)
            ch->bEnded = false;
    }
    for (auto& ch : m_channels) {
        std::lock_guard<std::mutex> guard(ch->decodeLock);
        // After Stop, Play starts again from the beginning with empty decoders and no picture held
        // over.
        ch->source.SeekBegin();
        ch->decoder.Flush();
        ch->pending.reset();
        ch->bHeld = false;
    }
    return AVPLAY_OK;
}

int Player::PlayFirstFrame()
{
    // SeekAll presents each channel's picture of time 0 on this thread; the call succeeds if at
    // least one channel has a picture.
    SeekAll(0);
    bool any = false;
    for (auto& ch : m_channels) {
        std::lock_guard<std::mutex> decode(ch->decodeLock);
        any = any || ch->picture != nullptr;
    }
    return any ? AVPLAY_OK : AVPLAY_FAIL;
}

int Player::SetPlayTime(int ms)
{
    if (ms < 0) return AVPLAY_FAIL;
    // The widening happens before the multiply: 3,000,000 ms is 3e9 µs, which would overflow an
    // int.
    SeekAll(static_cast<int64_t>(ms) * 1000);
    return AVPLAY_OK;
}

int Player::GetPlayTime(int* ms)
{
    if (!ms) return AVPLAY_FAIL;
    std::lock_guard<std::mutex> guard(m_lock);
    *ms = static_cast<int>(std::clamp<int64_t>(m_clock.Now(), 0, m_llDuration) / 1000);
    return AVPLAY_OK;
}

int Player::GetFileInfo(_tagRecFileInfo* info) const
{
    if (!info) return AVPLAY_FAIL;
    *info = m_fileInfo;
    return AVPLAY_OK;
}

int Player::GetTerminalInfo(_tagTerminalInfo* info) const
{
    if (!info) return AVPLAY_FAIL;
    *info = m_channels[static_cast<size_t>(m_nReference)]->source.TerminalInfo();
    return AVPLAY_OK;
}

int Player::GetVideoSize(int channel, int* cx, int* cy) const
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !cx || !cy) return AVPLAY_FAIL;
    // The size comes with the channel's first decoded picture; before it (a channel that starts
    // later in its group) there is none to give, and 0 x 0 would pass for one.
    const int width = ch->nWidth;
    const int height = ch->nHeight;
    if (width <= 0 || height <= 0) return AVPLAY_FAIL;
    *cx = width;
    *cy = height;
    return AVPLAY_OK;
}

int Player::SetPlayRate(int step)
{
    // Steps -6 to 6 give rates from 1/64 to 64 times.
    if (step < -6 || step > 6) return AVPLAY_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nRateStep = step;
        ApplyRateLocked();
    }
    // Queued sound is dropped at any rate other than normal speed.
    if (step != 0) m_audio.Drop();
    m_cv.notify_all();
    return AVPLAY_OK;
}

int Player::SetMinPlayRate(int step)
{
    // A minimum of 0 leaves key-frame-only playback off (see KeyOnlyLocked).
    if (step < 0 || step > 6) return AVPLAY_FAIL;
    std::lock_guard<std::mutex> guard(m_lock);
    m_nMinRate = step;
    return AVPLAY_OK;
}

int Player::SetFrameMode(int mode)
{
    if (mode < 0 || mode > 2) return AVPLAY_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Setting the mode already in use returns here, before any decoder state is flushed.
        if (mode == m_nFrameMode) return AVPLAY_OK;
        m_nFrameMode = mode;
        // The generation bump interrupts the waits. The ended flags are cleared because playing in
        // the other direction may have more to show.
        ++m_nGeneration;
        m_bEndFired = false;
        for (auto& ch : m_channels)
            ch->bEnded = false;
        ApplyRateLocked();
    }
    for (auto& ch : m_channels) {
        std::lock_guard<std::mutex> decode(ch->decodeLock);
        ch->pending.reset();
        ch->bHeld = false;
        // Pictures and frames read for the old direction are dropped, and each decoder restarts at
        // the next key frame.
        ch->decoder.WaitForKey();
    }
    m_audio.Drop();
    m_cv.notify_all();
    return AVPLAY_OK;
}

int Player::AdjustedWnd()
{
    for (auto& ch : m_channels)
        ch->surface->Refit();
    return AVPLAY_OK;
}

int Player::PlaySound(int channel)
{
    Channel* ch = ChannelAt(channel);
    if (!ch) return AVPLAY_FAIL;
    PcmFormat format;
    if (!AudioPlayable(ch->source.CodecType(), ch->source.WaveFormat(), format)) return AVPLAY_FAIL;
    // The same channel already sounding is left alone; another channel restarts the output with
    // its own format, and the stored volume is reapplied.
    if (m_nSoundChannel == channel && m_audio.IsRunning()) return AVPLAY_OK;
    m_nSoundChannel = channel;
    m_audio.Start(format);
    m_audio.SetVolume(m_nVolume);
    return AVPLAY_OK;
}

int Player::StopSound()
{
    m_nSoundChannel = -1;
    m_audio.Stop();
    return AVPLAY_OK;
}

int Player::SetPlayMode(int channel, int mode)
{
    // The channel whose sound is wanted; the sound itself starts with PlaySound.
    if (!ChannelAt(channel) || mode != 0) return AVPLAY_FAIL;
    return AVPLAY_OK;
}

int Player::SetVolume(int volume)
{
    // The clamped volume is kept so that a later PlaySound can apply it.
    m_nVolume = std::clamp(volume, 0, 100);
    m_audio.SetVolume(m_nVolume);
    return AVPLAY_OK;
}

QImage Player::ShownPicture(Channel* ch) const
{
    std::shared_ptr<DecodedPicture> shown;
    {
        std::lock_guard<std::mutex> decode(ch->decodeLock);
        // Only the shared_ptr is copied under the lock. The conversion runs without holding it,
        // and the copy keeps the picture alive meanwhile.
        shown = ch->picture;
    }
    return shown ? shown->Image() : QImage();
}

int Player::CaptureBmp(int channel, const char* path)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !path || !path[0]) return AVPLAY_FAIL;
    // With no picture shown yet, an empty image reaches the writer, and the writer's result
    // decides the outcome.
    return WriteBmp24(ShownPicture(ch), path) ? AVPLAY_OK : AVPLAY_FAIL;
}

int Player::CaptureJpeg(int channel, const char* path)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !path || !path[0]) return AVPLAY_FAIL;
    return WriteJpeg(ShownPicture(ch), path) ? AVPLAY_OK : AVPLAY_FAIL;
}

int Player::SetMirrorMode(int channel, int mode)
{
    Channel* ch = ChannelAt(channel);
    if (!ch) return AVPLAY_FAIL;
    ch->view->SetMirror(mode != 0);
    // Recompose uses the channel's picture, so it runs under decodeLock.
    std::lock_guard<std::mutex> decode(ch->decodeLock);
    Recompose(*ch);
    return AVPLAY_OK;
}

int Player::SetZoom(int channel, int x, int y, int percent)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || percent <= 0) return AVPLAY_FAIL;
    ch->view->SetZoom(x, y, percent);
    std::lock_guard<std::mutex> decode(ch->decodeLock);
    Recompose(*ch);
    return AVPLAY_OK;
}

int Player::SetOffsetStart(int channel, int on, int x, int y)
{
    Channel* ch = ChannelAt(channel);
    if (!ch) return AVPLAY_FAIL;
    // Only the start point is set here; the picture changes with PanMove in SetOffsetEnd.
    ch->view->PanStart(on != 0, x, y);
    return AVPLAY_OK;
}

int Player::SetOffsetEnd(int channel, int x, int y)
{
    Channel* ch = ChannelAt(channel);
    if (!ch) return AVPLAY_FAIL;
    ch->view->PanMove(x, y);
    std::lock_guard<std::mutex> decode(ch->decodeLock);
    Recompose(*ch);
    return AVPLAY_OK;
}

int Player::ReadFirstGpsInfo(int channel, int maxFrames, _tagGpsInfo* gps)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !gps) return AVPLAY_FAIL;
    // A reader of its own: playback keeps its position.
    ChannelSource reader;
    if (!reader.Open(m_plugin, ch->source.Path().c_str(), ch->nChannelNo)) return AVPLAY_FAIL;
    // A zero or negative maxFrames still reads one frame.
    int limit = std::clamp(maxFrames, 1, 100000);
    Frame frame;
    // The loop stops at the end of the file or at the limit, whichever comes first.
    for (int n = 0; n < limit && reader.Read(frame); ++n) {
        if (frame.nType != REC_FRAME_INFO) continue;
        BFrameData info;
        ParseBFrame(frame.data.data(), frame.data.size(), info);
        // Only an information frame that carries GPS marked valid is returned.
        if (info.bGps && info.gps.bValid) {
            *gps = info.gps;
            return AVPLAY_OK;
        }
    }
    return AVPLAY_FAIL;
}

int Player::ShowOsdText(int channel, int line, const char* text, int left, int top, int position, COLORREF colour)
{
    if (line < 0 || line >= ViewState::kLines || !text) return AVPLAY_FAIL;
    // AVPLAY_ALL_CHANNELS applies the line to every channel.
    if (channel != AVPLAY_ALL_CHANNELS && !ChannelAt(channel)) return AVPLAY_FAIL;
    OsdLine osd;
    // The text is read up to 1024 bytes at most; anything longer is cut off.
    osd.text = QString::fromUtf8(text, static_cast<int>(strnlen(text, 1024)));
    osd.left = left;
    osd.top = top;
    osd.position = position;
    osd.colour = ColourFromRef(colour);
    bool paused;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A handle that is not playing counts as paused, since no new frame would carry the text.
        paused = !m_bPlaying || m_bPaused;
    }
    for (auto& ch : m_channels) {
        if (channel != AVPLAY_ALL_CHANNELS && ch->nIndex != channel) continue;
        ch->view->SetOsd(line, osd);
        if (paused) {
            // A still picture shows the new text at once; a playing one with its next frame.
            std::lock_guard<std::mutex> decode(ch->decodeLock);
            Recompose(*ch);
        }
    }
    return AVPLAY_OK;
}

int Player::SetBFrameCallBack(void* user, AVPLAY_BFRAME_CALLBACK cb)
{
    // Under m_cbLock, a change of callback never lands while a callback is running.
    std::lock_guard<std::recursive_mutex> guard(m_cbLock);
    m_pBFrameUser = user;
    m_pfnBFrame = cb;
    return AVPLAY_OK;
}

int Player::SetEndCallBack(void* user, AVPLAY_END_CALLBACK cb)
{
    std::lock_guard<std::recursive_mutex> guard(m_cbLock);
    m_pEndUser = user;
    m_pfnEnd = cb;
    return AVPLAY_OK;
}

int Player::SetMsgInitDraw(HWND window, UINT message)
{
    // Both fields are atomics, so no lock is taken.
    m_hMsgWnd = window;
    m_nMsgInitDraw = message;
    return AVPLAY_OK;
}

}  // namespace vexor
