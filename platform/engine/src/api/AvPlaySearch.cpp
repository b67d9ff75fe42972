// The AVPLAY_ entry points that ask the plug-ins about folders and files: recognition of a folder
// or a file, and the searches for days and groups. They run on the caller's thread; calls into one
// plug-in's searcher are serialised, and the caller's callbacks run without that lock held.
#include <vexor/AvPlayApi.h>

#include "ApiState.h"

#include <pluginhost/PluginHost.h>

#include <algorithm>
#include <cstring>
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
    std::vector<_tagRecGroup> groups;
};

void CollectDay(const _tagRecDay* day, void* user)
{
    if (day) static_cast<Collected*>(user)->days.push_back(*day);
}

void CollectGroup(const _tagRecGroup* group, void* user)
{
    if (group) static_cast<Collected*>(user)->groups.push_back(*group);
}

int SearchGroups(const char* folder, const char* name, void* user, AVPLAY_SEARCH_CALLBACK cb, bool alarmOnly, int mask)
{
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (!plugin || !folder) return AVPLAY_FAIL;
    Collected found;
    {
        std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
        plugin->Api().SearchFile(folder, &found, CollectGroup);
    }
    // The plug-in's lock is not held while the caller's callback runs.
    for (auto& group : found.groups) {
        if (alarmOnly && (group.nAlarm & mask) == 0) continue;
        if (cb) cb(&group, user);
    }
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
