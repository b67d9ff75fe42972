#include "Player.h"

#include "../render/PictureWriter.h"
#include "../thread/Reaper.h"

#include <win/ui/Wnd.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vexor {

namespace {

std::atomic<bool> g_bWaterMarkCheck{false};
thread_local const Player* t_pCurrentPlayer = nullptr;

// Frames read while looking for one picture (seek, step, first frame) before giving up.
constexpr int kMaxFramesPerSearch = 2000;
// Frames this far outside their file's time span are taken for damaged data.
constexpr int64_t kSlackUs = 2000000;
// A seek at most this far ahead of the shown picture reads on instead of asking the reader to
// seek, as long as a key frame comes before the target.
constexpr int64_t kReadOnUs = 3000000;
constexpr int kReadOnFrames = 1000;

int64_t PictureTime(const AVFrame* frame)
{
    return frame->pts;
}

// Bytes an information frame needs for the blocks its flags announce.
size_t NeededInfoBytes(uint16_t flags)
{
    size_t n = 4;
    if (flags & 1)
        n += sizeof(_tagGpsInfo);
    if (flags & 2)
        n += sizeof(_tagSensorInfo);
    if (flags & 4)
        n += sizeof(_tagIOInfo);
    return n;
}

}  // namespace

void SetWaterMarkCheck(bool on)
{
    g_bWaterMarkCheck = on;
}

int Player::Open(pluginhost::Plugin* plugin, const _tagRecGroup* group, const int* channels, const HWND* windows,
                 int count, int flag, std::shared_ptr<Player>& out)
{
    if (!plugin || !group || count <= 0)
        return AVPLAY_FAIL;
    int files = std::clamp(group->nCount, 0, 16);
    int n = std::min({count, files, AVPLAY_MAX_CHANNELS});
    if (flag == 0)
        n = std::min(n, 1);  // a thumbnail needs the first listed channel only
    if (n <= 0)
        return AVPLAY_FAIL;
    std::shared_ptr<Player> player(new Player());
    if (!player->m_hold.Take())
        return AVPLAY_FAIL;
    player->m_plugin = plugin;
    for (int i = 0; i < n; ++i) {
        auto ch = std::make_unique<Channel>();
        ch->nIndex = i;
        ch->nChannelNo = channels ? channels[i] : group->nChannel[i];
        char path[261];
        std::memcpy(path, group->szFile[i], 260);
        path[260] = '\0';
        if (!ch->source.Open(plugin, path, ch->nChannelNo))
            return AVPLAY_FAIL;
        if (!ch->decoder.Open())
            return AVPLAY_FAIL;
        HWND hWnd = windows ? windows[i] : nullptr;
        ch->surface = win::ui::VideoSurface::ForWindow(hWnd);
        if (!ch->surface)
            ch->surface = win::ui::VideoSurface::Offscreen();  // a gone window: play without showing
        player->m_channels.push_back(std::move(ch));
    }
    // A thumbnail shows its one channel from that channel's start; playback places every channel
    // of the group on the group's timeline, also those not shown, so that its times are the
    // group's whatever the caller shows.
    std::vector<const _tagRecFileInfo*> known;
    for (auto& ch : player->m_channels)
        known.push_back(&ch->source.FileInfo());
    player->m_timeline = flag == 0 ? GroupTimeline(known) : GroupTimeline::OfGroup(plugin, *group, known);
    const GroupTimeline& timeline = player->m_timeline;
    int reference = timeline.Reference();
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
    info.nDuration = static_cast<int32_t>(std::min<int64_t>(player->m_llDuration / 1000, INT32_MAX));
    // Information frames carry the reference channel's file times: the group's start on that
    // timeline lies the channel's offset before its first frame.
    info.llStartTime = ref.llFileStart - timeline.At(reference).llOffset;
    info.llEndTime = info.llStartTime + player->m_llDuration;
    for (auto& ch : player->m_channels) {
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
    player->m_composerThread = std::thread([self] { self->ComposerLoop(); });
    if (flag != 0) {
        for (auto& ch : player->m_channels) {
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
    StopThreads();
    StopComposer();
    m_audio.Stop();
}

void Player::ComposerLoop()
{
    ComposerSignal& signal = *m_composer;
    std::unique_lock<std::mutex> lock(signal.lock);
    for (;;) {
        signal.cv.wait(lock, [&] { return signal.bWake || signal.bQuit; });
        const bool quit = signal.bQuit;
        signal.bWake = false;
        lock.unlock();
        // Each pane whose window has shown its last picture gets the newest one; the others
        // wait for their paint, which wakes this loop again.
        // At the close too: a window ready for the last picture still gets it.
        for (auto& ch : m_channels)
            ch->surface->ComposePending();
        if (quit)
            break;
        lock.lock();
    }
}

void Player::WakeComposer()
{
    std::lock_guard<std::mutex> guard(m_composer->lock);
    m_composer->bWake = true;
    m_composer->cv.notify_one();
}

void Player::StopComposer()
{
    for (auto& ch : m_channels)
        ch->surface->ClearComposerNotice(this);
    {
        std::lock_guard<std::mutex> guard(m_composer->lock);
        m_composer->bQuit = true;
    }
    m_composer->cv.notify_all();
    if (m_composerThread.joinable())
        m_composerThread.join();
}

bool Player::IsOwnThread() const
{
    return t_pCurrentPlayer == this;
}

Player::Channel* Player::ChannelAt(int channel) const
{
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return nullptr;
    return m_channels[static_cast<size_t>(channel)].get();
}

void Player::StartThreads()
{
    // Called with m_lock held.
    if (m_bThreads)
        return;
    m_bQuit = false;
    m_bThreads = true;
    for (auto& ch : m_channels) {
        Channel* p = ch.get();
        p->thread = std::thread([this, p] { ChannelLoop(*p); });
    }
}

void Player::StopThreads()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
        ++m_nGeneration;
    }
    m_cv.notify_all();
    for (auto& ch : m_channels) {
        if (!ch->thread.joinable())
            continue;
        if (ch->thread.get_id() == std::this_thread::get_id()) {
            // Only the player's destruction stops its threads from one of them, and a handle
            // released from inside its own callback is destroyed by the reaper instead.
            auto self = std::make_shared<std::thread>(std::move(ch->thread));
            Reaper::Shared().Hand([self] { self->join(); });
        } else {
            ch->thread.join();
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_bThreads = false;
}

bool Player::KeyOnlyLocked() const
{
    return m_nMinRate > 0 && m_nRateStep >= m_nMinRate;
}

void Player::ApplyRateLocked()
{
    double rate = std::ldexp(1.0, m_nRateStep);
    m_clock.SetRate(m_nFrameMode == 1 ? -rate : rate);
}

int Player::Play()
{
    {
        std::lock_guard<std::recursive_mutex> cb(m_cbLock);
        m_bCallbacksOn = true;
    }
    bool rejoin = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        rejoin = m_bThreads && m_bQuit;
    }
    if (rejoin && !IsOwnThread())
        StopThreads();  // threads told to end from inside a callback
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
        m_bPaused = pause;
        // Channels behind the clock when it stops catch up with it before they rest.
        for (auto& ch : m_channels)
            ch->bSettled = !pause;
        m_clock.Run(!pause && m_bPlaying);
    }
    if (pause)
        m_audio.Drop();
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
        ch->source.SeekBegin();
        ch->decoder.Flush();
        ch->pending.reset();
        ch->bHeld = false;
    }
    return AVPLAY_OK;
}

bool Player::WaitUntil(std::unique_lock<std::mutex>& lock, int64_t groupTime, unsigned generation, Channel& ch)
{
    for (;;) {
        if (m_bQuit || m_nGeneration != generation)
            return false;
        if (!m_bPlaying) {
            m_cv.wait(lock);
            continue;
        }
        int64_t now = m_clock.Now();
        double rate = m_clock.Rate();
        int64_t ahead = rate >= 0 ? groupTime - now : now - groupTime;
        if (m_bPaused) {
            // Paused with this channel behind: it goes on to the stopped clock's time, so that
            // every pane shows the picture of that time.
            if (ahead <= 0 && !ch.bSettled)
                return true;
            ch.bSettled = true;
            m_cv.wait(lock);
            continue;
        }
        if (ahead <= 0)
            return true;
        auto wait = static_cast<int64_t>(static_cast<double>(ahead) / std::fabs(rate));
        m_cv.wait_for(lock, std::chrono::microseconds(std::clamp<int64_t>(wait, 100, 50000)));
    }
}

void Player::MarkEnded(Channel& ch, unsigned generation)
{
    bool fire = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nGeneration != generation)
            return;
        ch.bEnded = true;
        bool all = std::all_of(m_channels.begin(), m_channels.end(), [](const auto& c) { return c->bEnded; });
        if (all) {
            m_clock.Run(false);
            if (m_nFrameMode != 1) {
                m_clock.Set(m_llDuration);
                // Once per play-through; running backwards to the start is no end. After the end
                // the handle is stopped at its last picture: a seek shows a picture and waits
                // for Play.
                fire = !m_bEndFired;
                m_bEndFired = true;
                m_bPlaying = false;
            }
        }
    }
    if (fire)
        DeliverEnd();
}

void Player::DeliverEnd()
{
    std::lock_guard<std::recursive_mutex> cb(m_cbLock);
    if (m_bCallbacksOn && m_pfnEnd)
        m_pfnEnd(m_nHandle, m_pEndUser);
}

void Player::DeliverInfo(const Frame& frame)
{
    if (frame.data.size() < 4)
        return;
    uint16_t flags = static_cast<uint16_t>(frame.data[0] | (frame.data[1] << 8));
    size_t needed = NeededInfoBytes(flags);
    // A frame shorter than its flags announce would make the receiver read past it.
    if (frame.data.size() < needed)
        return;
    alignas(8) uint8_t buffer[128] = {};
    std::memcpy(buffer, frame.data.data(), std::min(frame.data.size(), sizeof(buffer)));
    uint64_t t = static_cast<uint64_t>(frame.llTime);
    std::lock_guard<std::recursive_mutex> cb(m_cbLock);
    if (m_bCallbacksOn && m_pfnBFrame)
        m_pfnBFrame(0, reinterpret_cast<const _tagBFrame*>(buffer), static_cast<int>(frame.data.size()),
                    static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32), m_pBFrameUser);
}

void Player::HandleAudio(Channel& ch, const Frame& frame)
{
    if (m_nSoundChannel != ch.nIndex || !m_audio.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nRateStep != 0 || m_nFrameMode != 0 || m_bPaused)
            return;  // sound only at normal speed
    }
    std::vector<int16_t> samples;
    if (DecodeAudioFrame(ch.source.CodecType(), frame.data.data(), frame.data.size(), samples))
        m_audio.Push(samples);
}

bool Player::DecodeInto(Channel& ch, const Frame& frame, std::vector<AvFramePtr>& pictures)
{
    pictures.clear();
    if (ch.decoder.Feed(frame.data.data(), static_cast<int>(frame.data.size()), frame.llTime, frame.IsKey(),
                        pictures) != VideoDecoder::Fed::Decoded)
        return false;
    NoteWaterMark(ch, frame);
    return true;
}

void Player::NoteWaterMark(Channel& ch, const Frame& frame)
{
    if (g_bWaterMarkCheck && frame.IsVideo())
        ch.nWaterMark = ch.source.CheckWaterMark(frame) ? 0 : 1;
}

void Player::Recompose(Channel& ch)
{
    // decodeLock held.
    if (!ch.picture)
        return;
    if (g_bWaterMarkCheck && ch.nWaterMark >= 0) {
        OsdLine line;
        line.text = ch.nWaterMark == 0 ? QStringLiteral("Watermark OK") : QStringLiteral("Watermark invalid");
        line.left = 10;
        line.top = 30;
        line.position = 1;
        line.colour = ch.nWaterMark == 0 ? QColor(0, 255, 0) : QColor(255, 0, 0);
        ch.view->SetOsd(ViewState::kWatermarkLine, line);
    } else {
        ch.view->SetOsd(ViewState::kWatermarkLine, OsdLine());
    }
    // Composed on the composer thread at the window's size once the window has shown the picture
    // before (or when someone asks for it), with the view as it is then.
    ch.surface->PresentToCompose(
        [picture = ch.picture, view = ch.view](QSize size) { return view->Compose(*picture, size); });
    WakeComposer();
}

void Player::Present(Channel& ch, const AVFrame* frame, int64_t fileTime)
{
    // decodeLock held.
    auto picture = DecodedPicture::Make(frame, ch.converter);
    if (!picture)
        return;
    ch.picture = std::move(picture);
    ch.llPictureTime = fileTime;
    ch.nWidth = ch.picture->Width();
    ch.nHeight = ch.picture->Height();
    Recompose(ch);
    if (!ch.bInitDrawPosted) {
        HWND hWnd = m_hMsgWnd;
        UINT msg = m_nMsgInitDraw;
        if (hWnd && msg) {
            ch.bInitDrawPosted = true;
            ::PostMessage(hWnd, msg, static_cast<WPARAM>(ch.nIndex), 0);
        }
    }
}

void Player::ChannelLoop(Channel& ch)
{
    EngineThreadScope engineThread;
    t_pCurrentPlayer = this;
    Frame frame;
    std::vector<AvFramePtr> pictures;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_cv.wait(lock, [&] { return m_bQuit || (m_bPlaying && !ch.bEnded && (!m_bPaused || !ch.bSettled)); });
        if (m_bQuit)
            break;
        const int mode = m_nFrameMode;
        const bool keyOnly = KeyOnlyLocked();
        lock.unlock();

        pictures.clear();
        bool infoReady = false;
        bool ended = false;
        unsigned generation;
        {
            std::lock_guard<std::mutex> decode(ch.decodeLock);
            generation = m_nGeneration;
            if (ch.pending) {
                pictures.push_back(std::move(ch.pending));
            } else {
                if (mode != 0)
                    ch.bHeld = false;  // held for reading on in file order only
                bool ok = mode == 0   ? ReadNext(ch, frame)
                          : mode == 2 ? ch.source.NextKeyFrame(frame)
                                      : ch.source.PreviousKeyFrame(frame);
                if (!ok) {
                    ended = true;
                } else if (frame.IsVideo()) {
                    if (mode == 0 && keyOnly && !frame.IsKey()) {
                        NoteWaterMark(ch, frame);
                        ch.decoder.WaitForKey();  // key frames only: the next ones cannot be decoded
                    } else {
                        if (mode != 0)
                            ch.decoder.Flush();  // key frames out of file order: each on its own
                        if (!DecodeInto(ch, frame, pictures))
                            NoteWaterMark(ch, frame);
                    }
                } else if (frame.nType == REC_FRAME_INFO) {
                    infoReady = ch.nIndex == m_nReference;
                } else if (frame.nType == REC_FRAME_AUDIO) {
                    HandleAudio(ch, frame);
                }
            }
        }
        if (ended) {
            MarkEnded(ch, generation);
            lock.lock();
            // Once the clock has passed the channel's last picture the pane has nothing to show;
            // at the group's end every pane keeps its last picture.
            const int64_t blackAt = m_timeline.ChannelEnd(ch.nIndex) + 1;
            if (mode != 1 && blackAt <= m_llDuration && WaitUntil(lock, blackAt, generation, ch)) {
                lock.unlock();
                {
                    std::lock_guard<std::mutex> decode(ch.decodeLock);
                    if (m_nGeneration == generation)
                        ShowBlack(ch);
                }
                lock.lock();
            }
            continue;
        }
        // A time outside the file's span is damaged data: waiting for it could take forever.
        auto outside = [&](int64_t fileTime) {
            return fileTime < ch.llFileStart - kSlackUs || fileTime > ch.llFileEnd + kSlackUs;
        };
        if (infoReady && outside(frame.llTime))
            infoReady = false;
        if (infoReady) {
            lock.lock();
            bool due = WaitUntil(lock, m_timeline.GroupTime(ch.nIndex, frame.llTime), generation, ch);
            lock.unlock();
            if (due)
                DeliverInfo(frame);
        }
        // Every decoded picture is handed over, also one late for the clock: handing over costs a
        // reference, and the composer makes only the pictures a window is ready to show.
        for (auto& picture : pictures) {
            int64_t fileTime = PictureTime(picture.get());
            int64_t groupTime = m_timeline.GroupTime(ch.nIndex, fileTime);
            if (outside(fileTime))
                continue;
            lock.lock();
            bool due = WaitUntil(lock, groupTime, generation, ch);
            if (due && mode == 1)
                m_clock.Set(groupTime);  // key frames backwards: the clock follows the pictures
            lock.unlock();
            if (!due)
                break;  // a seek, step or stop came first: this picture is stale
            std::lock_guard<std::mutex> decode(ch.decodeLock);
            if (m_nGeneration != generation)
                break;
            Present(ch, picture.get(), fileTime);
        }
        lock.lock();
    }
    t_pCurrentPlayer = nullptr;
}

bool Player::ReadNext(Channel& ch, Frame& frame)
{
    // decodeLock held.
    if (ch.bHeld) {
        ch.bHeld = false;
        std::swap(frame, ch.held);
        return true;
    }
    return ch.source.Read(frame);
}

bool Player::ReadOnTo(Channel& ch, int64_t target)
{
    // decodeLock held.
    if (!ch.picture || target < ch.llPictureTime || target - ch.llPictureTime > kReadOnUs || ch.decoder.Reorders())
        return false;
    // The frames from the last key frame at or before the target; those before it are not decoded.
    std::vector<Frame> run;
    Frame frame;
    bool past = false;
    for (int n = 0; n < kReadOnFrames; ++n) {
        if (!ReadNext(ch, frame))
            break;
        NoteSeekInfo(ch, frame, target);
        if (!frame.IsVideo())
            continue;
        if (frame.llTime > target) {
            past = true;
            break;
        }
        if (frame.IsKey())
            run.clear();
        if (frame.IsKey() || !run.empty())
            run.push_back(std::move(frame));
    }
    if (run.empty())
        return false;  // no key frame on the way (or the reader stood past the target)
    ch.pending.reset();
    ch.decoder.Flush();
    AvFramePtr best;
    std::vector<AvFramePtr> pictures;
    for (auto& f : run) {
        if (!DecodeInto(ch, f, pictures))
            continue;  // damaged: wait for the next key frame
        for (auto& picture : pictures) {
            if (PictureTime(picture.get()) <= target)
                best = std::move(picture);
        }
    }
    if (!best)
        return false;
    if (past) {
        std::swap(ch.held, frame);
        ch.bHeld = true;
    }
    Present(ch, best.get(), PictureTime(best.get()));
    if (ch.bSeekInfo && ch.seekInfo.llTime > ch.llPictureTime)
        ch.bSeekInfo = false;
    return true;
}

void Player::NoteSeekInfo(Channel& ch, const Frame& frame, int64_t target)
{
    // decodeLock held. Read on the way to the picture, it would otherwise be used up unseen.
    if (ch.nIndex != m_nReference || frame.nType != REC_FRAME_INFO || frame.llTime > target)
        return;
    ch.seekInfo = frame;
    ch.bSeekInfo = true;
}

void Player::ShowBlack(Channel& ch)
{
    // decodeLock held.
    ch.picture.reset();
    int w = ch.nWidth, h = ch.nHeight;
    if (w <= 0 || h <= 0) {
        w = 352;
        h = 288;
    }
    ch.surface->PresentToCompose([w, h, view = ch.view](QSize size) {
        QImage black(size.isEmpty() ? QSize(w, h) : size, QImage::Format_RGB32);
        black.fill(Qt::black);
        return view->Compose(black, size);
    });
    WakeComposer();
}

void Player::SeekChannel(Channel& ch, int64_t groupTime, bool readOn)
{
    // decodeLock held.
    ch.bSeekInfo = false;
    if (groupTime < m_timeline.ChannelBegin(ch.nIndex) || !m_timeline.Covers(ch.nIndex, groupTime)) {
        // Not started yet: play on from the first picture, black until it falls due. Already
        // ended: black, and the channel stays ended (the seek marked it).
        ch.pending.reset();
        ch.bHeld = false;
        ch.decoder.Flush();
        if (groupTime < m_timeline.ChannelBegin(ch.nIndex))
            ch.source.SeekBegin();
        ShowBlack(ch);
        return;
    }
    int64_t target = std::clamp(m_timeline.FileTime(ch.nIndex, groupTime), ch.llFileStart, ch.llFileEnd);
    if (readOn && ReadOnTo(ch, target))
        return;
    ch.pending.reset();
    ch.bHeld = false;
    ch.decoder.Flush();
    // Readers may land on a key frame a little after the time asked for; then start earlier, so
    // that the picture shown is the one at or before the target.
    Frame& frame = ch.scratch;  // its buffer is kept from frame to frame
    bool haveFrame = false;
    int64_t tryAt = target;
    int64_t backoff = 1000000;
    for (int attempt = 0; attempt < 8 && !haveFrame; ++attempt) {
        bool positioned = tryAt <= ch.llFileStart ? ch.source.SeekBegin() : ch.source.SeekTime(tryAt);
        if (!positioned && !ch.source.SeekBegin())
            return;
        for (int n = 0; n < kMaxFramesPerSearch; ++n) {
            if (!ch.source.Read(frame))
                break;
            if (frame.IsKey()) {
                haveFrame = true;
                break;
            }
        }
        if (!haveFrame)
            return;
        if (frame.llTime > target && tryAt > ch.llFileStart) {
            haveFrame = false;
            tryAt = std::max(ch.llFileStart, tryAt - backoff);
            backoff *= 2;
        }
    }
    if (!haveFrame)
        return;
    AvFramePtr best;
    std::vector<AvFramePtr> pictures;
    for (int n = 0; n < kMaxFramesPerSearch; ++n) {
        if (n > 0 && !ch.source.Read(frame))
            break;
        NoteSeekInfo(ch, frame, target);
        if (!frame.IsVideo())
            continue;
        if (best && frame.llTime > target && !ch.decoder.Reorders()) {
            // Pictures come in file order, so this one is past the target: keep it undecoded for
            // playing on instead of decoding it now (often the next key frame, the dearest one).
            std::swap(ch.held, frame);
            ch.bHeld = true;
            break;
        }
        if (!DecodeInto(ch, frame, pictures))
            continue;  // damaged: wait for the next key frame
        bool passed = false;
        for (auto& picture : pictures) {
            if (PictureTime(picture.get()) <= target) {
                best = std::move(picture);
            } else if (!passed) {
                passed = true;
                if (best)
                    ch.pending = std::move(picture);
                else
                    best = std::move(picture);  // target before the first picture: show the first
            }
        }
        if (passed)
            break;
    }
    if (best) {
        Present(ch, best.get(), PictureTime(best.get()));
        if (ch.bSeekInfo && ch.seekInfo.llTime > ch.llPictureTime)
            ch.bSeekInfo = false;  // the frame of a picture after the one shown
    }
}

void Player::SeekAll(int64_t groupTime)
{
    groupTime = std::clamp<int64_t>(groupTime, 0, m_llDuration);
    bool readOn;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        readOn = m_nFrameMode == 0;
        ++m_nGeneration;
        m_clock.Set(groupTime);
        m_bEndFired = false;
        for (auto& ch : m_channels)
            ch->bSettled = true;  // the seek shows the picture of its time
        // A channel that ended before the new time stays ended: it has nothing left to play.
        // Unless every one has, so that the end still comes from a channel reading its end.
        bool allPast = true;
        for (auto& ch : m_channels) {
            ch->bEnded = groupTime > m_timeline.ChannelEnd(ch->nIndex);
            allPast = allPast && ch->bEnded;
        }
        if (allPast) {
            for (auto& ch : m_channels)
                ch->bEnded = false;
        }
    }
    m_cv.notify_all();
    m_audio.Drop();
    // Channels seek side by side: the new pictures are all there when the call returns.
    std::vector<std::thread> workers;
    for (size_t i = 1; i < m_channels.size(); ++i) {
        Channel* ch = m_channels[i].get();
        workers.emplace_back([this, ch, groupTime, readOn] {
            std::lock_guard<std::mutex> decode(ch->decodeLock);
            SeekChannel(*ch, groupTime, readOn);
        });
    }
    {
        std::lock_guard<std::mutex> decode(m_channels[0]->decodeLock);
        SeekChannel(*m_channels[0], groupTime, readOn);
    }
    for (auto& w : workers)
        w.join();
    m_cv.notify_all();
    // The information frame of the picture the seek landed on: playing on starts after it.
    Frame info;
    bool haveInfo = false;
    if (Channel* ref = ChannelAt(m_nReference)) {
        std::lock_guard<std::mutex> decode(ref->decodeLock);
        if (ref->bSeekInfo) {
            info = ref->seekInfo;
            ref->bSeekInfo = false;
            haveInfo = true;
        }
    }
    if (haveInfo)
        DeliverInfo(info);
}

int Player::PlayFirstFrame()
{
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
    if (ms < 0)
        return AVPLAY_FAIL;
    SeekAll(static_cast<int64_t>(ms) * 1000);
    return AVPLAY_OK;
}

int Player::GetPlayTime(int* ms)
{
    if (!ms)
        return AVPLAY_FAIL;
    std::lock_guard<std::mutex> guard(m_lock);
    *ms = static_cast<int>(std::clamp<int64_t>(m_clock.Now(), 0, m_llDuration) / 1000);
    return AVPLAY_OK;
}

int Player::GetFileInfo(_tagRecFileInfo* info) const
{
    if (!info)
        return AVPLAY_FAIL;
    *info = m_fileInfo;
    return AVPLAY_OK;
}

int Player::GetTerminalInfo(_tagTerminalInfo* info) const
{
    if (!info)
        return AVPLAY_FAIL;
    *info = m_channels[static_cast<size_t>(m_nReference)]->source.TerminalInfo();
    return AVPLAY_OK;
}

int Player::GetVideoSize(int channel, int* cx, int* cy) const
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !cx || !cy)
        return AVPLAY_FAIL;
    *cx = ch->nWidth;
    *cy = ch->nHeight;
    return AVPLAY_OK;
}

int Player::SetPlayRate(int step)
{
    if (step < -6 || step > 6)
        return AVPLAY_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nRateStep = step;
        ApplyRateLocked();
    }
    if (step != 0)
        m_audio.Drop();
    m_cv.notify_all();
    return AVPLAY_OK;
}

int Player::SetMinPlayRate(int step)
{
    if (step < 0 || step > 6)
        return AVPLAY_FAIL;
    std::lock_guard<std::mutex> guard(m_lock);
    m_nMinRate = step;
    return AVPLAY_OK;
}

int Player::SetFrameMode(int mode)
{
    if (mode < 0 || mode > 2)
        return AVPLAY_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (mode == m_nFrameMode)
            return AVPLAY_OK;
        m_nFrameMode = mode;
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
        ch->decoder.WaitForKey();
    }
    m_audio.Drop();
    m_cv.notify_all();
    return AVPLAY_OK;
}

bool Player::StepChannel(Channel& ch, int direction, int keyFrame)
{
    // decodeLock held.
    Frame& frame = ch.scratch;  // its buffer is kept from frame to frame
    std::vector<AvFramePtr> pictures;
    if (keyFrame) {
        // The first step of a direction may hand back the key frame already shown (or, after a
        // single step, the one just before it): step on until the picture really moves.
        for (int tries = 0;; ++tries) {
            bool ok = direction == 0 ? ch.source.NextKeyFrame(frame) : ch.source.PreviousKeyFrame(frame);
            if (!ok || tries >= 4)
                return false;
            if (!ch.picture ||
                (direction == 0 ? frame.llTime > ch.llPictureTime : frame.llTime < ch.llPictureTime))
                break;
        }
        ch.pending.reset();
        ch.bHeld = false;
        ch.decoder.Flush();
        if (!DecodeInto(ch, frame, pictures) || pictures.empty())
            return false;
        // Reading on restarts at this key frame: decode it again then.
        ch.decoder.Flush();
        Present(ch, pictures.back().get(), PictureTime(pictures.back().get()));
        return true;
    }
    if (ch.pending) {
        AvFramePtr picture = std::move(ch.pending);
        Present(ch, picture.get(), PictureTime(picture.get()));
        return true;
    }
    for (int n = 0; n < kMaxFramesPerSearch; ++n) {
        if (!ReadNext(ch, frame))
            return false;
        if (!frame.IsVideo())
            continue;
        if (!DecodeInto(ch, frame, pictures))
            continue;  // skipped to a key frame, or damaged
        for (auto& picture : pictures) {
            // Pictures at or before the shown one were seen already (a re-read key frame).
            if (ch.picture && PictureTime(picture.get()) <= ch.llPictureTime)
                continue;
            Present(ch, picture.get(), PictureTime(picture.get()));
            return true;
        }
    }
    return false;
}

int Player::PlayOneFrame(int direction, int keyFrame)
{
    if (direction != 0 && direction != 1)
        return AVPLAY_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nGeneration;
        m_bPaused = true;
        m_clock.Run(false);
        for (auto& ch : m_channels)
            ch->bSettled = true;  // the step shows the picture
    }
    m_cv.notify_all();
    if (direction == 1 && !keyFrame) {
        // One frame back: the picture at or before the shown one minus a frame.
        int64_t shown = -1;
        {
            Channel& ref = *m_channels[static_cast<size_t>(m_nReference)];
            std::lock_guard<std::mutex> decode(ref.decodeLock);
            if (ref.picture)
                shown = m_timeline.GroupTime(ref.nIndex, ref.llPictureTime);
        }
        if (shown < 0) {
            std::lock_guard<std::mutex> guard(m_lock);
            shown = m_clock.Now();
        }
        int fps = m_fileInfo.nFrameRate > 0 && m_fileInfo.nFrameRate <= 120 ? m_fileInfo.nFrameRate : 25;
        SeekAll(std::max<int64_t>(0, shown - 1000000 / fps));
        return AVPLAY_OK;
    }
    // The reference channel steps; the others follow it to its new time, each showing its own
    // picture of that time, or black outside its span.
    int64_t shown = -1;
    bool any = false;
    {
        Channel& ref = *m_channels[static_cast<size_t>(m_nReference)];
        std::lock_guard<std::mutex> decode(ref.decodeLock);
        any = StepChannel(ref, direction, keyFrame);
        if (ref.picture)
            shown = m_timeline.GroupTime(ref.nIndex, ref.llPictureTime);
    }
    for (auto& ch : m_channels) {
        if (ch->nIndex == m_nReference)
            continue;
        std::lock_guard<std::mutex> decode(ch->decodeLock);
        if (shown < 0) {
            any = StepChannel(*ch, direction, keyFrame) || any;
            continue;
        }
        if (!m_timeline.Covers(ch->nIndex, shown)) {
            ShowBlack(*ch);
            continue;
        }
        const bool behind = !ch->picture || (direction == 0 ? m_timeline.GroupTime(ch->nIndex, ch->llPictureTime) < shown
                                                            : m_timeline.GroupTime(ch->nIndex, ch->llPictureTime) > shown);
        if (behind)
            any = StepChannel(*ch, direction, keyFrame) || any;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (shown >= 0)
            m_clock.Set(std::clamp<int64_t>(shown, 0, m_llDuration));
        ++m_nGeneration;
    }
    m_cv.notify_all();
    return any ? AVPLAY_OK : AVPLAY_FAIL;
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
    if (!ch)
        return AVPLAY_FAIL;
    PcmFormat format;
    if (!AudioPlayable(ch->source.CodecType(), ch->source.WaveFormat(), format))
        return AVPLAY_FAIL;
    if (m_nSoundChannel == channel && m_audio.IsRunning())
        return AVPLAY_OK;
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
    if (!ChannelAt(channel) || mode != 0)
        return AVPLAY_FAIL;
    return AVPLAY_OK;
}

int Player::SetVolume(int volume)
{
    m_nVolume = std::clamp(volume, 0, 100);
    m_audio.SetVolume(m_nVolume);
    return AVPLAY_OK;
}

QImage Player::ShownPicture(Channel* ch) const
{
    std::shared_ptr<DecodedPicture> shown;
    {
        std::lock_guard<std::mutex> decode(ch->decodeLock);
        shown = ch->picture;
    }
    return shown ? shown->Image() : QImage();
}

int Player::CaptureBmp(int channel, const char* path)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !path || !path[0])
        return AVPLAY_FAIL;
    return WriteBmp24(ShownPicture(ch), path) ? AVPLAY_OK : AVPLAY_FAIL;
}

int Player::CaptureJpeg(int channel, const char* path)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !path || !path[0])
        return AVPLAY_FAIL;
    return WriteJpeg(ShownPicture(ch), path) ? AVPLAY_OK : AVPLAY_FAIL;
}

int Player::SetMirrorMode(int channel, int mode)
{
    Channel* ch = ChannelAt(channel);
    if (!ch)
        return AVPLAY_FAIL;
    ch->view->SetMirror(mode != 0);
    std::lock_guard<std::mutex> decode(ch->decodeLock);
    Recompose(*ch);
    return AVPLAY_OK;
}

int Player::SetZoom(int channel, int x, int y, int percent)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || percent <= 0)
        return AVPLAY_FAIL;
    ch->view->SetZoom(x, y, percent);
    std::lock_guard<std::mutex> decode(ch->decodeLock);
    Recompose(*ch);
    return AVPLAY_OK;
}

int Player::SetOffsetStart(int channel, int on, int x, int y)
{
    Channel* ch = ChannelAt(channel);
    if (!ch)
        return AVPLAY_FAIL;
    ch->view->PanStart(on != 0, x, y);
    return AVPLAY_OK;
}

int Player::SetOffsetEnd(int channel, int x, int y)
{
    Channel* ch = ChannelAt(channel);
    if (!ch)
        return AVPLAY_FAIL;
    ch->view->PanMove(x, y);
    std::lock_guard<std::mutex> decode(ch->decodeLock);
    Recompose(*ch);
    return AVPLAY_OK;
}

int Player::ReadFirstGpsInfo(int channel, int maxFrames, _tagGpsInfo* gps)
{
    Channel* ch = ChannelAt(channel);
    if (!ch || !gps)
        return AVPLAY_FAIL;
    // A reader of its own: playback keeps its position.
    ChannelSource reader;
    if (!reader.Open(m_plugin, ch->source.Path().c_str(), ch->nChannelNo))
        return AVPLAY_FAIL;
    int limit = std::clamp(maxFrames, 1, 100000);
    Frame frame;
    for (int n = 0; n < limit && reader.Read(frame); ++n) {
        if (frame.nType != REC_FRAME_INFO || frame.data.size() < 4 + sizeof(_tagGpsInfo))
            continue;
        if (!(frame.data[0] & 1))
            continue;
        _tagGpsInfo fix;
        std::memcpy(&fix, frame.data.data() + 4, sizeof(fix));
        if (fix.bValid) {
            *gps = fix;
            return AVPLAY_OK;
        }
    }
    return AVPLAY_FAIL;
}

int Player::ShowOsdText(int channel, int line, const char* text, int left, int top, int position, COLORREF colour)
{
    if (line < 0 || line >= ViewState::kLines || !text)
        return AVPLAY_FAIL;
    if (channel != AVPLAY_ALL_CHANNELS && !ChannelAt(channel))
        return AVPLAY_FAIL;
    OsdLine osd;
    osd.text = QString::fromUtf8(text, static_cast<int>(strnlen(text, 1024)));
    osd.left = left;
    osd.top = top;
    osd.position = position;
    osd.colour = ColourFromRef(colour);
    bool paused;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        paused = !m_bPlaying || m_bPaused;
    }
    for (auto& ch : m_channels) {
        if (channel != AVPLAY_ALL_CHANNELS && ch->nIndex != channel)
            continue;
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
    m_hMsgWnd = window;
    m_nMsgInitDraw = message;
    return AVPLAY_OK;
}

}  // namespace vexor
