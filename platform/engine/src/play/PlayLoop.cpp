// The play loop of a playback handle: each channel's thread reads, decodes and hands its pictures
// over at their time on the clock; the composer thread makes the panes' pictures; information
// frames, sound and the end notice.
#include "Player.h"
#include "PlayerInternal.h"

#include "../thread/Reaper.h"

#include <win/ui/Wnd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vexor {

using namespace playdetail;

void Player::ComposerLoop()
{
    ComposerSignal& signal = *m_composer;
    // A screen shows at most this many pictures a second: a pane's picture replaced sooner is
    // never seen, so the panes are composed at most once per screen refresh.
    constexpr auto kRefresh = std::chrono::microseconds(1000000 / 60);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(signal.lock);
    for (;;) {
        signal.cv.wait(lock, [&] { return signal.bWake || signal.bQuit; });
        signal.cv.wait_until(lock, next, [&] { return signal.bQuit; });
        const bool quit = signal.bQuit;
        signal.bWake = false;  // what woke it meanwhile is made by this pass
        lock.unlock();
        // Each pane whose window has shown its last picture gets the newest one; the others
        // wait for their paint, which wakes this loop again.
        // At the close too: a window ready for the last picture still gets it.
        for (auto& ch : m_channels)
            ch->surface->ComposePending();
        next = std::chrono::steady_clock::now() + kRefresh;
        if (quit) break;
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
    if (m_composerThread.joinable()) m_composerThread.join();
}

bool Player::WaitUntil(std::unique_lock<std::mutex>& lock, int64_t groupTime, unsigned generation, Channel& ch,
                       bool* parked)
{
    for (;;) {
        if (m_bQuit || m_nGeneration != generation) return false;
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
            if (ahead <= 0 && !ch.bSettled) return true;
            ch.bSettled = true;
            if (parked) {
                *parked = true;
                return false;
            }
            m_cv.wait(lock);
            continue;
        }
        if (ahead <= 0) return true;
        auto wait = static_cast<int64_t>(static_cast<double>(ahead) / std::fabs(rate));
        m_cv.wait_for(lock, std::chrono::microseconds(std::clamp<int64_t>(wait, 100, 50000)));
    }
}

void Player::MarkEnded(Channel& ch, unsigned generation)
{
    bool fire = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nGeneration != generation) return;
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
    if (fire) DeliverEnd();
}

void Player::DeliverEnd()
{
    std::lock_guard<std::recursive_mutex> cb(m_cbLock);
    if (m_bCallbacksOn && m_pfnEnd) m_pfnEnd(m_nHandle, m_pEndUser);
}

void Player::DeliverInfo(const Frame& frame)
{
    // Only whole frames: a frame shorter than its flags announce would make the receiver read past it.
    BFrameData info;
    if (!ParseBFrame(frame.data.data(), frame.data.size(), info)) return;
    uint64_t t = static_cast<uint64_t>(frame.llTime);
    std::lock_guard<std::recursive_mutex> cb(m_cbLock);
    if (m_bCallbacksOn && m_pfnBFrame)
        m_pfnBFrame(0, &info.frame, info.wLength, static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32),
                    m_pBFrameUser);
}

void Player::HandleAudio(Channel& ch, const Frame& frame)
{
    if (m_nSoundChannel != ch.nIndex || !m_audio.IsRunning()) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nRateStep != 0 || m_nFrameMode != 0 || m_bPaused) return;  // sound only at normal speed
    }
    std::vector<int16_t> samples;
    if (DecodeAudioFrame(ch.source.CodecType(), frame.data.data(), frame.data.size(), samples)) m_audio.Push(samples);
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
    if (g_bWaterMarkCheck && frame.IsVideo()) ch.nWaterMark = ch.source.CheckWaterMark(frame) ? 0 : 1;
}

void Player::Recompose(Channel& ch)
{
    // decodeLock held.
    if (!ch.picture) return;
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
    if (ch.surface->PresentToCompose(
            [picture = ch.picture, view = ch.view](QSize size) { return view->Compose(*picture, size); }))
        WakeComposer();
}

void Player::Present(Channel& ch, const AVFrame* frame, int64_t fileTime)
{
    // decodeLock held.
    auto picture = DecodedPicture::Make(frame, ch.converter);
    if (!picture) return;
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
        if (m_bQuit) break;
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
                if (mode != 0) ch.bHeld = false;  // held for reading on in file order only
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
                        if (mode != 0) ch.decoder.Flush();  // key frames out of file order: each on its own
                        if (!DecodeInto(ch, frame, pictures)) NoteWaterMark(ch, frame);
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
                    if (m_nGeneration == generation) ShowBlack(ch);
                }
                lock.lock();
            }
            continue;
        }
        // A time outside the file's span is damaged data: waiting for it could take forever.
        auto outside = [&](int64_t fileTime) {
            return fileTime < ch.llFileStart - kSlackUs || fileTime > ch.llFileEnd + kSlackUs;
        };
        if (infoReady && outside(frame.llTime)) infoReady = false;
        if (infoReady) {
            lock.lock();
            bool due = WaitUntil(lock, m_timeline.GroupTime(ch.nIndex, frame.llTime), generation, ch);
            lock.unlock();
            if (due) DeliverInfo(frame);
        }
        // Every decoded picture is handed over, also one late for the clock: handing over costs a
        // reference, and the composer makes only the pictures a window is ready to show.
        for (auto& picture : pictures) {
            int64_t fileTime = PictureTime(picture.get());
            int64_t groupTime = m_timeline.GroupTime(ch.nIndex, fileTime);
            if (outside(fileTime)) continue;
            lock.lock();
            bool parked = false;
            bool due = WaitUntil(lock, groupTime, generation, ch, &parked);
            if (due && mode == 1) m_clock.Set(groupTime);  // key frames backwards: the clock follows the pictures
            lock.unlock();
            if (parked) {
                // Paused before its time: the next picture, for a single step or for playing on.
                std::lock_guard<std::mutex> decode(ch.decodeLock);
                if (m_nGeneration == generation && !ch.pending) ch.pending = std::move(picture);
                break;
            }
            if (!due) break;  // a seek, step or stop came first: this picture is stale
            std::lock_guard<std::mutex> decode(ch.decodeLock);
            if (m_nGeneration != generation) break;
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

void Player::ShowBlack(Channel& ch)
{
    // decodeLock held.
    ch.picture.reset();
    int w = ch.nWidth, h = ch.nHeight;
    if (w <= 0 || h <= 0) {
        w = 352;
        h = 288;
    }
    const bool now = ch.surface->PresentToCompose([w, h, view = ch.view](QSize size) {
        QImage black(size.isEmpty() ? QSize(w, h) : size, QImage::Format_RGB32);
        black.fill(Qt::black);
        return view->Compose(black, size);
    });
    if (now) WakeComposer();
}

}  // namespace vexor
