// Seeks and single steps of a playback handle: run on the caller's thread under each channel's
// decode lock, so that the new pictures are there when the call returns.
#include "Player.h"
#include "PlayerInternal.h"

#include <algorithm>
#include <thread>

namespace vexor {

using namespace playdetail;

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
        if (!ReadNext(ch, frame)) break;
        NoteSeekInfo(ch, frame, target);
        if (!frame.IsVideo()) continue;
        if (frame.llTime > target) {
            past = true;
            break;
        }
        if (frame.IsKey()) run.clear();
        if (frame.IsKey() || !run.empty()) run.push_back(std::move(frame));
    }
    if (run.empty()) return false;  // no key frame on the way (or the reader stood past the target)
    ch.pending.reset();
    ch.decoder.Flush();
    AvFramePtr best;
    std::vector<AvFramePtr> pictures;
    for (auto& f : run) {
        if (!DecodeInto(ch, f, pictures)) continue;  // damaged: wait for the next key frame
        for (auto& picture : pictures) {
            if (PictureTime(picture.get()) <= target) best = std::move(picture);
        }
    }
    if (!best) return false;
    if (past) {
        std::swap(ch.held, frame);
        ch.bHeld = true;
    }
    Present(ch, best.get(), PictureTime(best.get()));
    if (ch.bSeekInfo && ch.seekInfo.llTime > ch.llPictureTime) ch.bSeekInfo = false;
    return true;
}

void Player::NoteSeekInfo(Channel& ch, const Frame& frame, int64_t target)
{
    // decodeLock held. Read on the way to the picture, it would otherwise be used up unseen.
    if (ch.nIndex != m_nReference || frame.nType != REC_FRAME_INFO || frame.llTime > target) return;
    ch.seekInfo = frame;
    ch.bSeekInfo = true;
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
        if (groupTime < m_timeline.ChannelBegin(ch.nIndex)) ch.source.SeekBegin();
        ShowBlack(ch);
        return;
    }
    int64_t target = std::clamp(m_timeline.FileTime(ch.nIndex, groupTime), ch.llFileStart, ch.llFileEnd);
    if (readOn && ReadOnTo(ch, target)) return;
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
        if (!positioned && !ch.source.SeekBegin()) return;
        for (int n = 0; n < kMaxFramesPerSearch; ++n) {
            if (!ch.source.Read(frame)) break;
            if (frame.IsKey()) {
                haveFrame = true;
                break;
            }
        }
        if (!haveFrame) return;
        if (frame.llTime > target && tryAt > ch.llFileStart) {
            haveFrame = false;
            tryAt = std::max(ch.llFileStart, tryAt - backoff);
            backoff *= 2;
        }
    }
    if (!haveFrame) return;
    AvFramePtr best;
    std::vector<AvFramePtr> pictures;
    for (int n = 0; n < kMaxFramesPerSearch; ++n) {
        if (n > 0 && !ch.source.Read(frame)) break;
        NoteSeekInfo(ch, frame, target);
        if (!frame.IsVideo()) continue;
        if (best && frame.llTime > target && !ch.decoder.Reorders()) {
            // Pictures come in file order, so this one is past the target: keep it undecoded for
            // playing on instead of decoding it now (often the next key frame, the dearest one).
            std::swap(ch.held, frame);
            ch.bHeld = true;
            break;
        }
        if (!DecodeInto(ch, frame, pictures)) continue;  // damaged: wait for the next key frame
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
        if (passed) break;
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
    if (haveInfo) DeliverInfo(info);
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
            if (!ok || tries >= 4) return false;
            if (!ch.picture || (direction == 0 ? frame.llTime > ch.llPictureTime : frame.llTime < ch.llPictureTime))
                break;
        }
        ch.pending.reset();
        ch.bHeld = false;
        ch.decoder.Flush();
        if (!DecodeInto(ch, frame, pictures) || pictures.empty()) return false;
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
        if (!ReadNext(ch, frame)) return false;
        if (!frame.IsVideo()) continue;
        if (!DecodeInto(ch, frame, pictures)) continue;  // skipped to a key frame, or damaged
        for (auto& picture : pictures) {
            // Pictures at or before the shown one were seen already (a re-read key frame).
            if (ch.picture && PictureTime(picture.get()) <= ch.llPictureTime) continue;
            Present(ch, picture.get(), PictureTime(picture.get()));
            return true;
        }
    }
    return false;
}

int Player::PlayOneFrame(int direction, int keyFrame)
{
    if (direction != 0 && direction != 1) return AVPLAY_FAIL;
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
            if (ref.picture) shown = m_timeline.GroupTime(ref.nIndex, ref.llPictureTime);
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
        if (ref.picture) shown = m_timeline.GroupTime(ref.nIndex, ref.llPictureTime);
    }
    for (auto& ch : m_channels) {
        if (ch->nIndex == m_nReference) continue;
        std::lock_guard<std::mutex> decode(ch->decodeLock);
        if (shown < 0) {
            any = StepChannel(*ch, direction, keyFrame) || any;
            continue;
        }
        if (!m_timeline.Covers(ch->nIndex, shown)) {
            ShowBlack(*ch);
            continue;
        }
        const bool behind =
            !ch->picture || (direction == 0 ? m_timeline.GroupTime(ch->nIndex, ch->llPictureTime) < shown
                                            : m_timeline.GroupTime(ch->nIndex, ch->llPictureTime) > shown);
        if (behind) any = StepChannel(*ch, direction, keyFrame) || any;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (shown >= 0) m_clock.Set(std::clamp<int64_t>(shown, 0, m_llDuration));
        ++m_nGeneration;
    }
    m_cv.notify_all();
    return any ? AVPLAY_OK : AVPLAY_FAIL;
}

}  // namespace vexor
