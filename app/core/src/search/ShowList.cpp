// Collecting and sorting groups, day folders, the day filter, the shown-list filter and day-folder lookup.
#include "ShowList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>

#include "CommonFunc.h"
#include "Language.h"
#include "Utils.h"
#include "win/text.h"

// A group is identified by its first file's path, bounded by the field size so a field with no
// terminator still stops, and by its start as a 64-bit time. FindGroup matches on both.
GroupKey MakeGroupKey(const _tagRecGroup& group)
{
    GroupKey key;
    key.strFirstFile.assign(group.szFile[0], strnlen(group.szFile[0], sizeof(group.szFile[0])));
    key.llStart = SystemTimeToTimeT64(&group.stStart);
    return key;
}

namespace {

// Recorder-local start times compared field by field: the same order as through the time zone
// (apart from the repeated hour when summer time ends), without asking the C library, which
// reads the zone's file on every call.
bool StartsBefore(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    // std::tie compares field by field, with the year deciding first. A start in hour 23 of one
    // day sorts before hour 0 of the next because the day field differs before the hour is looked
    // at.
    return std::tie(a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond) <
           std::tie(b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond);
}

}  // namespace

// The group's 16 paths are packed end to end in m_chars, and only their lengths and the offset of
// the first are kept, so a record of fixed big fields shrinks to its used bytes until Place
// rebuilds it.
void CGroupCollector::Add(const _tagRecGroup& group)
{
    Entry e{};
    e.stStart = group.stStart;
    e.nCount = group.nCount;
    e.nDuration = group.nDuration;
    e.nAlarm = group.nAlarm;
    // The offset where this entry's paths begin. Place walks forward from here by each stored
    // length in turn.
    e.nFirstChar = m_chars.size();
    for (int k = 0; k < 16; ++k) {
        // As CopyFileGroupRecord: a path without its terminator is cut to leave room for one.
        const size_t n = strnlen(group.szFile[k], sizeof(group.szFile[k]) - 1);
        e.nLength[k] = static_cast<uint16_t>(n);
        e.nChannel[k] = group.nChannel[k];
        m_chars.insert(m_chars.end(), group.szFile[k], group.szFile[k] + n);
    }
    // A group whose ioName bytes equal the previously stored name shares that copy. An equal name
    // that is not adjacent is stored again. The comparison is bytewise over the whole struct.
    if (m_ioNames.empty() || std::memcmp(&m_ioNames.back(), &group.ioName, sizeof(group.ioName)) != 0)
        m_ioNames.push_back(group.ioName);
    // This is the index of the last stored name, whether it was just pushed or reused.
    e.nIOName = static_cast<uint32_t>(m_ioNames.size() - 1);
    m_entries.push_back(e);
}

// Fills a zeroed record with what CopyFileGroupRecord would have put there.
void CGroupCollector::Place(const Entry& e, _tagRecGroupEx& out) const
{
    _tagRecGroup& d = out.group;
    // The pointer advances by every length, zero included, so path k starts after paths 0 to k-1.
    // For lengths 5, 0 and 3, path 2 starts at offset 5.
    const char* chars = m_chars.data() + e.nFirstChar;
    for (int k = 0; k < 16; ++k) {
        // No terminator is written here. It comes from the zeroed record, and Add keeps every
        // length at least one byte below the field size.
        if (e.nLength[k] != 0) std::memcpy(d.szFile[k], chars, e.nLength[k]);
        chars += e.nLength[k];
        d.nChannel[k] = e.nChannel[k];
    }
    d.nCount = e.nCount;
    d.stStart = e.stStart;
    d.nDuration = e.nDuration;
    d.nAlarm = e.nAlarm;
    d.ioName = m_ioNames[e.nIOName];
}

// Appends the collected groups to groups and empties the collector. Equal starts keep their
// arrival order because both sorts are stable.
void CGroupCollector::MoveInto(std::vector<_tagRecGroupEx>& groups)
{
    const size_t base = groups.size();
    const size_t n = m_entries.size();
    if (n == 0) return;
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    // When groups starts empty, the new block is the whole vector, so sorting the cheap index
    // order is enough. With earlier groups present, the new ones are appended in arrival order and
    // the whole vector is sorted at the end.
    if (base == 0) {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return StartsBefore(m_entries[a].stStart, m_entries[b].stStart);
        });
    }
    // One allocation of the final size, zeroed once, each record written once.
    groups.resize(base + n);
    for (size_t i = 0; i < n; ++i)
        Place(m_entries[order[i]], groups[base + i]);
    if (base != 0) SortGroupsByStart(groups);
    // The collector is emptied so that the next Add starts at offset 0. searchGroups in the search
    // worker calls MoveInto once per searched folder.
    Clear();
}

void CGroupCollector::Clear()
{
    m_entries.clear();
    m_chars.clear();
    m_ioNames.clear();
}

// Sorts an index order, then applies it in place. An already sorted vector returns before any
// record moves.
void SortGroupsByStart(std::vector<_tagRecGroupEx>& groups)
{
    // The records are moved with memcpy, which needs trivially copyable types.
    static_assert(std::is_trivially_copyable_v<_tagRecGroupEx>);
    const auto before = [&](size_t a, size_t b) { return StartsBefore(groups[a].group.stStart, groups[b].group.stStart); };
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (std::is_sorted(order.begin(), order.end(), before)) return;
    std::stable_sort(order.begin(), order.end(), before);
    // The records are big: each is moved once, along the cycles of the order, through one spare.
    auto spare = std::make_unique<_tagRecGroupEx>();
    std::vector<bool> placed(groups.size(), false);
    for (size_t i = 0; i < groups.size(); ++i) {
        // Positions already filled by an earlier cycle, or already in place, are skipped.
        if (placed[i] || order[i] == i) continue;
        std::memcpy(spare.get(), &groups[i], sizeof(_tagRecGroupEx));
        size_t at = i;
        // order[at] names the record that belongs at at. For order {2,0,1}: the spare takes g0, g0
        // gets g2, g2 gets g1, and then order[1] is 0, so g1 gets the spare.
        while (order[at] != i) {
            std::memcpy(&groups[at], &groups[order[at]], sizeof(_tagRecGroupEx));
            placed[at] = true;
            at = order[at];
        }
        std::memcpy(&groups[at], spare.get(), sizeof(_tagRecGroupEx));
        placed[at] = true;
    }
}

// Keeps events in ascending time. upper_bound passes the new event as the comparator's first
// argument, so it is inserted after every event with the same time.
void InsertEventSorted(std::vector<_tagRecEvent>& events, const _tagRecEvent& event)
{
    auto it = std::upper_bound(events.begin(), events.end(), event, [](const _tagRecEvent& e, const _tagRecEvent& x) {
        return CompareSystemTime(&x.stTime, &e.stTime) > 0;
    });
    events.insert(it, event);
}

// Adds at most one day folder per calendar date, found by a linear scan. The folder is the first
// file's path up to and including its last separator, and a path with no separator adds nothing.
void AddDayFolder(std::vector<_tagRecDay>& dayFolders, const _tagRecGroup& group)
{
    const SYSTEMTIME& st = group.stStart;
    for (const _tagRecDay& d : dayFolders) {
        if (d.nYear == st.wYear && d.nMonth == st.wMonth && d.nDay == st.wDay) return;
    }
    const std::string first(group.szFile[0], strnlen(group.szFile[0], sizeof(group.szFile[0])));
    // A backslash is looked for first; a slash is used only when the path has no backslash.
    size_t cut = first.rfind('\\');
    if (cut == std::string::npos) cut = first.rfind('/');
    if (cut == std::string::npos) return;
    _tagRecDay day{};
    day.nYear = st.wYear;
    day.nMonth = st.wMonth;
    day.nDay = st.wDay;
    // For "a/b/c.x" the cut is at 3, and "a/b/" (4 bytes) is copied. At most the field size minus
    // one byte is copied, so the zeroed day keeps a terminator.
    std::memcpy(day.szPath, first.data(), std::min(cut + 1, sizeof(day.szPath) - 1));
    dayFolders.push_back(day);
}

// Codes 1001 to 1008 get a prefix before the alarm text: the given name when it is non-empty,
// otherwise "I/O_n" with n = code - 1000 (1003 gives "I/O_3"). Other codes, 1009 to 1016 included,
// get a fixed text.
CString EventTypeName(int code, const char* name)
{
    const CString alarm = LangString(10160);
    if (code >= 1001 && code <= 1008) {
        CString prefix;
        if (name != nullptr && name[0] != 0) {
            // The name is read for at most 20 bytes, so a name with no terminator stays bounded.
            prefix = Utf8ToCString(winbase::RecordingTextToUtf8(name, strnlen(name, 20)).c_str());
        } else {
            prefix.Format(L"I/O_%d", code - 1000);
        }
        return prefix + alarm;
    }
    switch (code) {
    case 1017:
        return LangString(10024);
    case 1018:
        return LangString(10025);
    case 1019:
        return LangString(10026);
    case 1020:
        return LangString(10038);
    default:
        return alarm;
    }
}

// The time, hour and alarm filters all have to pass. With no filter, source is copied as a whole;
// otherwise each kept group is rebuilt through CopyFileGroupRecord.
void BuildShowList(const std::vector<_tagRecGroupEx>& source, std::vector<_tagRecGroupEx>& dest,
                   const SYSTEMTIME* pDayStart, const SYSTEMTIME* pDayEnd, int nAlarmMask, int nHourMask,
                   bool bAlarmOnly)
{
    const bool byTime = pDayStart != nullptr && pDayEnd != nullptr;
    // Alarm-only with a mask of -1 still filters, keeping any group that has an alarm.
    const bool byAlarm = nAlarmMask != -1 || bAlarmOnly;
    const bool byHour = nHourMask != -1;
    dest.clear();
    if (!byTime && !byAlarm && !byHour) {
        dest = source;
        return;
    }
    const int64_t from = byTime ? SystemTimeToTimeT64(pDayStart) : 0;
    const int64_t to = byTime ? SystemTimeToTimeT64(pDayEnd) : 0;
    for (const _tagRecGroupEx& g : source) {
        if (byTime) {
            const int64_t t = SystemTimeToTimeT64(&g.group.stStart);
            // Both ends of the range are inclusive.
            if (t < from || t > to) continue;
        }
        // Each hour has one bit. A start in hour 13 needs bit 1<<13, and masking with 31 keeps the
        // shift below 32.
        if (byHour && (static_cast<unsigned>(nHourMask) & (1u << (g.group.stStart.wHour & 31))) == 0) continue;
        if (byAlarm) {
            // 0 wants groups without alarms; -1 (alarm only, every type) any alarm; else a shared bit.
            if (nAlarmMask == 0 ? g.group.nAlarm != 0 : (g.group.nAlarm & nAlarmMask) == 0) continue;
        }
        _tagRecGroupEx copy;
        CopyFileGroupRecord(&copy, &g.group);
        dest.push_back(copy);
    }
}

// The returned groups keep source order. The recorder-local date fields are compared directly,
// with no time-zone conversion.
std::vector<_tagRecGroupEx> GroupsOfDate(const std::vector<_tagRecGroupEx>& groups, int year, int month, int day)
{
    std::vector<_tagRecGroupEx> out;
    for (const _tagRecGroupEx& g : groups) {
        const SYSTEMTIME& st = g.group.stStart;
        if (st.wYear == year && st.wMonth == month && st.wDay == day) out.push_back(g);
    }
    return out;
}

// Returns the index of the first group matching the key, or -1 if none does.
int FindGroup(const std::vector<_tagRecGroupEx>& groups, const GroupKey& key)
{
    // The first file's name is compared first: the start time goes through the time zone rules,
    // and a caller may look up each of a day's groups in turn.
    for (size_t i = 0; i < groups.size(); ++i) {
        const _tagRecGroup& g = groups[i].group;
        const size_t n = strnlen(g.szFile[0], sizeof(g.szFile[0]));
        // The lengths must be equal first, so a name that is only a prefix of the key never
        // matches.
        if (n != key.strFirstFile.size() || key.strFirstFile.compare(0, n, g.szFile[0], n) != 0) continue;
        if (SystemTimeToTimeT64(&g.stStart) == key.llStart) return static_cast<int>(i);
    }
    return -1;
}

// byFlag0 starts at 0xFF here, and Clear sets it to 0xFF again after zeroing m_IOInfo.
CResultLists::CResultLists() { m_IOInfo.byFlag0 = 0xFF; }

// Outside disk mode, the days and day folders survive, so later folder searches add to them.
// m_strSearchRoot and m_vecGroupAll are not touched.
void CResultLists::Clear(BOOL bDiskMode)
{
    m_vecGroup.clear();
    m_vecEvent.clear();
    if (bDiskMode) {
        m_vecDay.clear();
        m_vecDayFolder.clear();
    }
    m_mapAlarmType.clear();
    std::memset(m_PluginName, 0, sizeof(m_PluginName));
    m_TerminalInfo = {};
    m_IONames = {};
    m_IOInfo = {};
    m_IOInfo.byFlag0 = 0xFF;
}

// Takes r's lists by move, so r is left emptied. Groups, events and alarm names are always
// replaced. Days are replaced only in disk mode; otherwise r's day folders are merged in.
void CResultLists::Adopt(SearchResult&& r)
{
    Clear(r.bDiskMode);
    if (r.bDiskMode) {
        m_vecDay = std::move(r.vecDay);
        m_vecDayFolder = std::move(r.vecDayFolder);
        m_strSearchRoot = r.strPath;
        // The root ends with a separator so FindDayFolder can append the date folder directly:
        // "/media/x" becomes "/media/x/".
        if (!m_strSearchRoot.IsEmpty() && m_strSearchRoot[m_strSearchRoot.GetLength() - 1] != L'/' &&
            m_strSearchRoot[m_strSearchRoot.GetLength() - 1] != L'\\') {
            m_strSearchRoot += L'/';
        }
    } else {
        for (const _tagRecDay& d : r.vecDayFolder) {
            const bool known = std::any_of(m_vecDayFolder.begin(), m_vecDayFolder.end(), [&](const _tagRecDay& k) {
                return k.nYear == d.nYear && k.nMonth == d.nMonth && k.nDay == d.nDay;
            });
            // Only dates not yet known are added, so the first folder seen for a date is kept.
            if (!known) m_vecDayFolder.push_back(d);
        }
    }
    m_vecGroup = std::move(r.vecGroup);
    m_vecEvent = std::move(r.vecEvent);
    m_mapAlarmType = std::move(r.mapAlarmType);
    std::memcpy(m_PluginName, r.szPluginName, sizeof(m_PluginName));
    // The last byte is forced to zero even if r's name filled the whole field.
    m_PluginName[sizeof(m_PluginName) - 1] = 0;
    m_TerminalInfo = r.terminal;
    m_IONames = r.ioNames;
}

// Returns FALSE and changes nothing when there are no days. Right after a search, the fresh full
// list is saved in m_vecGroupAll before it is narrowed. On a later call, the full list is restored
// first, so a new day is filtered from every group rather than from the previous day's subset.
BOOL CResultLists::FilterByDay(int year, int month, int day, BOOL bAfterSearch)
{
    if (m_vecDay.empty()) return FALSE;
    if (!bAfterSearch) m_vecGroup = m_vecGroupAll;
    std::vector<_tagRecGroupEx> kept = GroupsOfDate(m_vecGroup, year, month, day);
    if (bAfterSearch) m_vecGroupAll = m_vecGroup;
    m_vecGroup = std::move(kept);
    return TRUE;
}

// The day list is tried first. A day with an empty path gets the search root plus a zero-padded
// "YYYY-MM-DD/" folder, cached in that day's field, which is why the loop takes non-const
// references.
CString CResultLists::FindDayFolder(int year, int month, int day)
{
    for (_tagRecDay& d : m_vecDay) {
        if (d.nYear != year || d.nMonth != month || d.nDay != day) continue;
        if (d.szPath[0] == 0) {
            // A recorder that names no folder: the day's own folder below the search root.
            CString path;
            path.Format(L"%s%04d-%02d-%02d/", m_strSearchRoot.GetString(), year, month, day);
            const CStringA narrow = CStringToUtf8(path);
            // The comparison uses >= because the terminator needs one more byte. A path that does
            // not fit is returned but not cached, and it is rebuilt on each call.
            if (narrow.GetLength() >= static_cast<int>(sizeof(d.szPath))) return path;
            std::memcpy(d.szPath, narrow.GetString(), static_cast<size_t>(narrow.GetLength()) + 1);
        }
        return Utf8ToCString(d.szPath);
    }
    // Falls back to the day folders that AddDayFolder derived from groups. It returns an empty
    // string when neither list has the date.
    for (const _tagRecDay& d : m_vecDayFolder) {
        if (d.nYear == year && d.nMonth == month && d.nDay == day) return Utf8ToCString(d.szPath);
    }
    return CString();
}

// Only the first matching group is removed, and m_vecGroupAll is left as it was.
BOOL CResultLists::RemoveGroup(const GroupKey& key)
{
    const int i = FindGroup(m_vecGroup, key);
    if (i < 0) return FALSE;
    m_vecGroup.erase(m_vecGroup.begin() + i);
    return TRUE;
}
