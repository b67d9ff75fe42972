// The AVPLAY_ entry points that ask the plug-ins about folders and files: recognition of a folder
// or a file, and the searches for days and groups. They run on the caller's thread; calls into one
// plug-in's searcher are serialised, and the caller's callbacks run without that lock held.
#include <vexor/AvPlayApi.h>

#include "ApiState.h"

#include <pluginhost/PluginHost.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using pluginhost::Plugin;
using pluginhost::PluginHost;

namespace {

// The family only the older player plays: recognising it answers 3.
constexpr const char* kOldPlayerPlugin = "reczelv.so";

void CopyName(char* out, const std::string& name)
{
    std::memset(out, 0, AVPLAY_PLUGIN_NAME_LEN);
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), AVPLAY_PLUGIN_NAME_LEN - 1));
}

struct Collected {
    std::vector<_tagRecDay> days;
};

void CollectDay(const _tagRecDay* day, void* user)
{
    if (day) static_cast<Collected*>(user)->days.push_back(*day);
}

// The groups of a search, held until the plug-in's lock is let go. A group record is 4 596 bytes,
// nearly all of it the sixteen path fields, of which a group uses one or two and those only in part:
// each group is kept as its fixed fields and the used part of its paths, and laid out again into
// one record for the caller's callback.
class PackedGroups {
public:
    void Add(const _tagRecGroup& g)
    {
        Entry e;
        e.nCount = std::clamp(g.nCount, 0, 16);
        e.stStart = g.stStart;
        e.nDuration = g.nDuration;
        e.nAlarm = g.nAlarm;
        e.ioName = g.ioName;
        e.nFirst = m_lengths.size();
        for (int k = 0; k < e.nCount; ++k) {
            const size_t n = strnlen(g.szFile[k], sizeof(g.szFile[k]));
            m_lengths.push_back(static_cast<uint16_t>(n));
            m_channels.push_back(g.nChannel[k]);
            m_chars.insert(m_chars.end(), g.szFile[k], g.szFile[k] + n);
        }
        m_entries.push_back(e);
    }

    // Calls cb with each group in the order they came, laid out in one reused record; groups whose
    // alarm bits miss the mask are left out when alarmOnly.
    void Replay(void* user, AVPLAY_SEARCH_CALLBACK cb, bool alarmOnly, int mask) const
    {
        if (!cb || m_entries.empty()) return;
        auto record = std::make_unique<_tagRecGroup>();
        const char* chars = m_chars.data();
        for (const Entry& e : m_entries) {
            size_t at = e.nFirst;
            _tagRecGroup& g = *record;
            std::memset(&g, 0, sizeof(g));
            for (int k = 0; k < e.nCount; ++k) {
                const size_t n = m_lengths[at];
                if (n != 0) std::memcpy(g.szFile[k], chars, n);
                chars += n;
                g.nChannel[k] = m_channels[at++];
            }
            if (alarmOnly && (e.nAlarm & mask) == 0) continue;
            g.nCount = e.nCount;
            g.stStart = e.stStart;
            g.nDuration = e.nDuration;
            g.nAlarm = e.nAlarm;
            g.ioName = e.ioName;
            cb(&g, user);
        }
    }

private:
    struct Entry {
        int32_t nCount = 0, nDuration = 0, nAlarm = 0;
        SYSTEMTIME stStart{};
        _tagIOName ioName{};
        size_t nFirst = 0;  // index of the group's first path in m_lengths and m_channels
    };
    std::vector<Entry> m_entries;
    std::vector<uint16_t> m_lengths;  // per path: its length
    std::vector<int32_t> m_channels;  // per path: its channel number
    std::vector<char> m_chars;        // the paths' bytes, one after another
};

void CollectGroup(const _tagRecGroup* group, void* user)
{
    if (group) static_cast<PackedGroups*>(user)->Add(*group);
}

int SearchGroups(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb, bool alarmOnly, int mask)
{
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (!plugin || !folder) return AVPLAY_FAIL;
    PackedGroups found;
    {
        std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
        plugin->Api().SearchFile(folder, &found, CollectGroup);
    }
    // The plug-in's lock is not held while the caller's callback runs.
    found.Replay(user, cb, alarmOnly, mask);
    return AVPLAY_OK;
}

}  // namespace

AVPLAY_API int AVPLAY_CheckFolder(const char* folder, int a, int b, int c, char* name, _tagTerminalInfo* terminal,
                                  _tagIOName* ioName)
{
    if (!folder || !folder[0] || !name) return AVPLAY_FAIL;
    if (!vexor::ApiStarted()) return AVPLAY_FAIL;
    for (Plugin* plugin : PluginHost::Shared().Plugins()) {
        _tagTerminalInfo term{};
        _tagIOName io{};
        int rc;
        {
            std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
            rc = plugin->Api().CheckFolder(folder, a, b, c, &term, &io);
        }
        if (rc != 0) continue;
        CopyName(name, plugin->Name());
        if (terminal) *terminal = term;
        if (ioName) *ioName = io;
        return plugin->Name() == kOldPlayerPlugin ? AVPLAY_OLD_PLAYER : AVPLAY_OK;
    }
    return AVPLAY_FAIL;
}

AVPLAY_API int AVPLAY_CheckFileName(const char* path, char* name)
{
    if (!path || !path[0] || !name) return AVPLAY_FAIL;
    if (!vexor::ApiStarted()) return AVPLAY_FAIL;
    for (Plugin* plugin : PluginHost::Shared().Plugins()) {
        int rc;
        {
            std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
            rc = plugin->Api().CheckFileName(path);
        }
        if (rc == 0) {
            CopyName(name, plugin->Name());
            return AVPLAY_OK;
        }
    }
    return AVPLAY_FAIL;
}

AVPLAY_API int AVPLAY_SearchDay(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb)
{
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (!plugin || !folder) return AVPLAY_FAIL;
    Collected found;
    {
        std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
        plugin->Api().SearchDay(folder, &found, CollectDay);
    }
    std::stable_sort(found.days.begin(), found.days.end(), [](const _tagRecDay& x, const _tagRecDay& y) {
        if (x.nYear != y.nYear) return x.nYear < y.nYear;
        if (x.nMonth != y.nMonth) return x.nMonth < y.nMonth;
        return x.nDay < y.nDay;
    });
    for (auto& day : found.days) {
        if (cb) cb(&day, user);
    }
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_SearchFile(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb)
{
    return SearchGroups(folder, name, user, cb, false, 0);
}

AVPLAY_API int AVPLAY_SearchAlarmFile(int mask, const char* folder, const char* name, void* user,
                                      AVPLAY_SEARCH_CALLBACK cb)
{
    return SearchGroups(folder, name, user, cb, true, mask);
}

AVPLAY_API int AVPLAY_SearchEvent(const char* folder, const char* name, void*, AVPLAY_SEARCH_CALLBACK)
{
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (!plugin || !folder) return AVPLAY_FAIL;
    // The plug-ins of this system know no events: asked for completeness, nothing is called back.
    std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
    plugin->Api().SearchEvent(0, 0, 0);
    return AVPLAY_OK;
}
