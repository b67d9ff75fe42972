/*
 * Builds a group's timeline from per-file records: the earliest valid wall-clock start becomes
 * group time 0, and each known file's span sits at its own start's distance from that, in
 * microseconds. Converting between file and group time is a shift by a span's offset relative to
 * its file start. Wall-clock times are handled as a millisecond count built from the day helpers
 * and turned back into a SYSTEMTIME for the group start.
 */
#include "GroupTimeline.h"

#include <win/time.h>

#include <algorithm>
#include <optional>

namespace vexor {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Rejects any out-of-range field, such as a year before 1970 or February 30, so WallMs only ever
// sees real dates.
bool ValidTime(const SYSTEMTIME& st)
{
    return st.wYear >= 1970 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= winbase::DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

// The day count times 86400000, plus the time of day in milliseconds.
int64_t WallMs(const SYSTEMTIME& st)
{
    return winbase::DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kMsPerDay +
           ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000LL + st.wMilliseconds;
}

SYSTEMTIME FromWallMs(int64_t ms)
{
    int64_t days = ms / kMsPerDay, rest = ms % kMsPerDay;
    // Division truncates toward zero, so -1 ms gives days 0 and rest -1; the shift turns that into
    // day -1 and rest 86399999, which is 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    int y = 0;
    unsigned m = 0, d = 0;
    winbase::CivilFromDays(days, &y, &m, &d);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // For day -1: (-1 % 7) is -1, plus 11 is 10, and 10 % 7 is 3. Day 0 gives 11 % 7, which is 4.
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(rest / 3600000);
    st.wMinute = static_cast<WORD>(rest / 60000 % 60);
    st.wSecond = static_cast<WORD>(rest / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(rest % 1000);
    return st;
}

}  // namespace

GroupTimeline::GroupTimeline(const std::vector<const _tagRecFileInfo*>& infos)
{
    m_spans.resize(infos.size());
    // 40000 microseconds, one frame at 25 per second, stays the frame time for null entries and
    // for implausible rates.
    m_frameUs.assign(infos.size(), 40000);
    std::optional<int64_t> earliest;
    for (const _tagRecFileInfo* info : infos) {
        if (info && ValidTime(info->stStart)) {
            const int64_t ms = WallMs(info->stStart);
            earliest = earliest ? std::min(*earliest, ms) : ms;
        }
    }
    for (size_t i = 0; i < infos.size(); ++i) {
        const _tagRecFileInfo* info = infos[i];
        if (!info) continue;
        Span& span = m_spans[i];
        // Copies first: the packed record's 64-bit fields are not aligned for references.
        const int64_t start = info->llStartTime, end = info->llEndTime;
        span.llFileStart = start;
        // For example, start 0, end 5000000 and nDuration 8000 give an end of 8000000.
        span.llFileEnd = std::max(end, start + static_cast<int64_t>(std::max(info->nDuration, 0)) * 1000);
        // A file without a usable wall-clock start is taken to start with the group.
        span.llOffset = earliest && ValidTime(info->stStart) ? (WallMs(info->stStart) - *earliest) * 1000 : 0;
        span.bKnown = true;
        const int fps = info->nFrameRate;
        m_frameUs[i] = fps > 0 && fps <= 120 ? 1000000 / fps : 40000;
        m_llLength = std::max(m_llLength, span.llOffset + (span.llFileEnd - span.llFileStart));
    }
    m_stStart = earliest ? FromWallMs(*earliest) : SYSTEMTIME{};
    if (!earliest) {
        for (const _tagRecFileInfo* info : infos) {
            if (info) {
                m_stStart = info->stStart;  // none is valid: keep what the first file says
                break;
            }
        }
    }

    // The first channel within the slack of both ends wins at once. Otherwise, strict > keeps the
    // lowest of equal covers. With no known span, channel 0 is taken.
    int best = -1;
    int64_t bestCover = -1;
    for (int i = 0; i < Count(); ++i) {
        const Span& span = m_spans[static_cast<size_t>(i)];
        if (!span.bKnown) continue;
        const int64_t begin = span.llOffset, finish = span.llOffset + (span.llFileEnd - span.llFileStart);
        if (begin <= kCoverSlackUs && finish >= m_llLength - kCoverSlackUs) {
            best = i;
            break;
        }
        // The cover is clipped to the timeline, so a span starting before 0 or running past the
        // length counts only its overlap.
        const int64_t cover = std::min(finish, m_llLength) - std::max<int64_t>(begin, 0);
        if (cover > bestCover) {
            bestCover = cover;
            best = i;
        }
    }
    m_nReference = std::max(best, 0);
}

int64_t GroupTimeline::FileTime(int channel, int64_t groupTime) const
{
    const Span& span = At(channel);
    // llFileStart 1000, offset 2000000 and group time 3000000 give file time 1001000.
    return span.llFileStart + (groupTime - span.llOffset);
}

int64_t GroupTimeline::GroupTime(int channel, int64_t fileTime) const
{
    const Span& span = At(channel);
    return fileTime - span.llFileStart + span.llOffset;
}

int64_t GroupTimeline::ChannelBegin(int channel) const { return At(channel).llOffset; }

int64_t GroupTimeline::ChannelEnd(int channel) const
{
    const Span& span = At(channel);
    // One frame time is added so the last picture stays shown: offset 0 and span 8000000 at 25 fps
    // end at 8040000.
    return span.llOffset + (span.llFileEnd - span.llFileStart) + m_frameUs[static_cast<size_t>(channel)];
}

bool GroupTimeline::Covers(int channel, int64_t groupTime) const
{
    return At(channel).bKnown && groupTime >= ChannelBegin(channel) && groupTime <= ChannelEnd(channel);
}

}  // namespace vexor
