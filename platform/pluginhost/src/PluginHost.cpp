// Plug-in loading with dlopen/dlsym.
#include <pluginhost/PluginHost.h>

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "win/layout.h"

namespace pluginhost {

namespace {

// out is always overwritten, so a missing symbol leaves it null.
template <typename Fn> bool Resolve(void* module, const char* symbol, Fn& out)
{
    out = reinterpret_cast<Fn>(dlsym(module, symbol));
    return out != nullptr;
}

// Every export the engine and the export library call; a plug-in missing one is not loaded.
bool ResolveAll(void* module, PluginApi& api)
{
    // Each call comes before "&& ok", so every export is still looked up after an earlier one
    // fails, and all missing names are settled in one pass.
    bool ok = true;
    ok = Resolve(module, "AVFILE_Initialize", api.Initialize) && ok;
    ok = Resolve(module, "AVFILE_UnInitialize", api.UnInitialize) && ok;
    ok = Resolve(module, "AVFILE_SearchDay", api.SearchDay) && ok;
    ok = Resolve(module, "AVFILE_SearchFile", api.SearchFile) && ok;
    ok = Resolve(module, "AVFILE_SearchEvent", api.SearchEvent) && ok;
    ok = Resolve(module, "AVFILE_CheckFileName", api.CheckFileName) && ok;
    ok = Resolve(module, "AVFILE_CheckFolder", api.CheckFolder) && ok;
    ok = Resolve(module, "AVFILE_FEOpenFile", api.FEOpenFile) && ok;
    ok = Resolve(module, "AVFILE_FECloseFile", api.FECloseFile) && ok;
    ok = Resolve(module, "AVFILE_FEGetWaveFormat", api.FEGetWaveFormat) && ok;
    ok = Resolve(module, "AVFILE_FEGetFileInfo", api.FEGetFileInfo) && ok;
    ok = Resolve(module, "AVFILE_FEGetIOName", api.FEGetIOName) && ok;
    ok = Resolve(module, "AVFILE_FEGetTerminalInfo", api.FEGetTerminalInfo) && ok;
    ok = Resolve(module, "AVFILE_FESeekBegin", api.FESeekBegin) && ok;
    ok = Resolve(module, "AVFILE_FEReadFrame", api.FEReadFrame) && ok;
    ok = Resolve(module, "AVFILE_FESeekIFrame", api.FESeekIFrame) && ok;
    ok = Resolve(module, "AVFILE_FEBackwardIFrame", api.FEBackwardIFrame) && ok;
    ok = Resolve(module, "AVFILE_FEForwardIFrame", api.FEForwardIFrame) && ok;
    ok = Resolve(module, "AVFILE_CheckWaterMark", api.CheckWaterMark) && ok;
    // The result is ignored. FECopyFile stays null in plug-ins without it, so callers test it
    // before use.
    Resolve(module, "AVFILE_FECopyFile", api.FECopyFile);  // optional
    return ok;
}

// More than three characters are needed: "a.so" passes, while ".so" alone and "x.SO" do not.
bool EndsWithSo(const std::string& name) { return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0; }

}  // namespace

PluginHost::~PluginHost() { Unload(); }

PluginHost& PluginHost::Shared()
{
    // Deliberately never destroyed: libraries may still release it from their own exit paths.
    static PluginHost* host = new PluginHost();
    return *host;
}

std::string PluginHost::DefaultFolder() { return winbase::PluginFolder(winbase::ProgramFolder()); }

int PluginHost::Acquire(const std::string& folder)
{
    std::lock_guard<std::mutex> transition(m_transition);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With the post-increment, only the call that takes the count from 0 to 1 loads. The
        // others just report how many plug-ins are loaded. The load runs under m_transition but
        // outside m_lock.
        if (m_nUsers++ > 0) return static_cast<int>(m_plugins.size());
    }
    return LoadLocked(folder.empty() ? DefaultFolder() : folder);
}

bool PluginHost::Retain()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Retain skips m_transition and refuses at zero, so it can only add to users already counted
    // and never starts a load.
    if (m_nUsers == 0) return false;
    ++m_nUsers;
    return true;
}

void PluginHost::Release()
{
    std::lock_guard<std::mutex> transition(m_transition);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A Release with the count already at zero is ignored. Only the call that brings the count
        // to zero unloads.
        if (m_nUsers == 0 || --m_nUsers > 0) return;
    }
    UnloadLocked();
}

int PluginHost::Load(const std::string& folder)
{
    std::lock_guard<std::mutex> transition(m_transition);
    return LoadLocked(folder);
}

void PluginHost::Unload()
{
    std::lock_guard<std::mutex> transition(m_transition);
    UnloadLocked();
}

int PluginHost::LoadLocked(const std::string& folder)
{
    // Callers hold m_transition. Whatever was loaded is unloaded first, so a load replaces the
    // earlier set.
    UnloadLocked();
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Only names shorter than 48 bytes are kept.
            if (EndsWithSo(name) && name.size() < 48) names.push_back(name);
        }
        closedir(dir);
    }
    // readdir order is arbitrary; recognition must not depend on it.
    std::sort(names.begin(), names.end());

    std::string base = folder;
    // The slash is added when missing, so "dir" and "dir/" give the same paths.
    if (!base.empty() && base.back() != '/') base += '/';
    std::vector<std::unique_ptr<Plugin>> loaded;
    for (const std::string& name : names) {
        std::string path = base + name;
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL
        // keeps one plug-in's AVFILE_ symbols from binding another's.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "pluginhost: cannot load %s: %s\n", path.c_str(), dlerror());
            continue;
        }
        PluginApi api;
        if (!ResolveAll(module, api)) {
            std::fprintf(stderr, "pluginhost: %s lacks AVFILE_ exports, skipped\n", path.c_str());
            dlclose(module);
            continue;
        }
        // Initialize runs only once every required export is found. A plug-in that refuses is
        // closed without UnInitialize.
        if (api.Initialize() != 0) {
            std::fprintf(stderr, "pluginhost: %s refused to start, skipped\n", path.c_str());
            dlclose(module);
            continue;
        }
        loaded.push_back(std::make_unique<Plugin>(name, module, api));
    }
    // The new list is published in one step under m_lock, so Find and Plugins see either the empty
    // list left by the unload or the full new one.
    std::lock_guard<std::mutex> guard(m_lock);
    m_plugins = std::move(loaded);
    m_folder = folder;
    return static_cast<int>(m_plugins.size());
}

void PluginHost::UnloadLocked()
{
    // Swapping the list out under m_lock makes Find return nullptr at once, while UnInitialize and
    // dlclose run outside that lock.
    std::vector<std::unique_ptr<Plugin>> plugins;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        plugins.swap(m_plugins);
    }
    for (auto& plugin : plugins) {
        {
            // Holding the search lock waits for a searcher call still running in this plug-in
            // before it is uninitialised.
            std::lock_guard<std::recursive_mutex> searchGuard(plugin->SearchLock());
            plugin->Api().UnInitialize();
        }
        // The Plugin objects are destroyed only when plugins goes out of scope, after every module
        // is closed.
        dlclose(plugin->Module());
    }
}

Plugin* PluginHost::Find(const char* name) const
{
    if (!name || !name[0]) return nullptr;
    // The name comes from a fixed 48-byte record that need not be terminated.
    std::string wanted(name, strnlen(name, 48));
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& plugin : m_plugins) {
        // This is an exact, case-sensitive byte comparison with the stored file name.
        if (plugin->Name() == wanted) return plugin.get();
    }
    return nullptr;
}

std::vector<Plugin*> PluginHost::Plugins() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Plugin*> out;
    // The raw pointers stay valid only until the next unload or load.
    for (const auto& plugin : m_plugins)
        out.push_back(plugin.get());
    return out;
}

std::size_t PluginHost::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_plugins.size();
}

std::string PluginHost::Folder() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_folder;
}

}  // namespace pluginhost
