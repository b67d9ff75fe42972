#pragma once
// Loads the recording-file plug-ins (every *.so of a folder) and hands out their AVFILE_ exports.
// Shared by the playback engine and the GPS export library; Qt-free.
//
// Usage:
//   pluginhost::PluginHost& host = pluginhost::PluginHost::Shared();
//   host.Acquire();                       // loads <program folder>/plugins/ on the first call
//   if (pluginhost::Plugin* p = host.Find("recvrn.so")) {
//       void* hFile = nullptr;
//       if (p->Api().FEOpenFile(path, ch, 0, 0, 0, &hFile) == 0) { ...; p->Api().FECloseFile(hFile); }
//   }
//   host.Release();                       // unloads after the last Release
//
// Anything that keeps a plug-in's file open past the call that opened it holds its own count
// (Retain/Release), so the plug-ins stay loaded until it is gone.
//
// Searcher calls (CheckFolder, CheckFileName, SearchDay, SearchFile, SearchEvent, FEOpenFile) of one
// plug-in must be made under that plug-in's SearchLock(): a searcher may keep state between calls.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AvFileApi.h>

namespace pluginhost {

// The exports of one plug-in, resolved with dlsym. Every pointer is set in a loaded plug-in except
// FECopyFile, which only some plug-ins have.
struct PluginApi {
    decltype(&::AVFILE_Initialize) Initialize = nullptr;
    decltype(&::AVFILE_UnInitialize) UnInitialize = nullptr;
    decltype(&::AVFILE_SearchDay) SearchDay = nullptr;
    decltype(&::AVFILE_SearchFile) SearchFile = nullptr;
    decltype(&::AVFILE_SearchEvent) SearchEvent = nullptr;
    decltype(&::AVFILE_CheckFileName) CheckFileName = nullptr;
    decltype(&::AVFILE_CheckFolder) CheckFolder = nullptr;
    decltype(&::AVFILE_FEOpenFile) FEOpenFile = nullptr;
    decltype(&::AVFILE_FECloseFile) FECloseFile = nullptr;
    decltype(&::AVFILE_FEGetWaveFormat) FEGetWaveFormat = nullptr;
    decltype(&::AVFILE_FEGetFileInfo) FEGetFileInfo = nullptr;
    decltype(&::AVFILE_FEGetIOName) FEGetIOName = nullptr;
    decltype(&::AVFILE_FEGetTerminalInfo) FEGetTerminalInfo = nullptr;
    decltype(&::AVFILE_FESeekBegin) FESeekBegin = nullptr;
    decltype(&::AVFILE_FEReadFrame) FEReadFrame = nullptr;
    decltype(&::AVFILE_FESeekIFrame) FESeekIFrame = nullptr;
    decltype(&::AVFILE_FEBackwardIFrame) FEBackwardIFrame = nullptr;
    decltype(&::AVFILE_FEForwardIFrame) FEForwardIFrame = nullptr;
    decltype(&::AVFILE_CheckWaterMark) CheckWaterMark = nullptr;
    decltype(&::AVFILE_FECopyFile) FECopyFile = nullptr;  // optional
};

class Plugin {
public:
    Plugin(std::string name, void* module, const PluginApi& api) : m_name(std::move(name)), m_module(module), m_api(api)
    {
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The plug-in's file name, e.g. "recvrn.so"; the name reported to the program.
    const std::string& Name() const { return m_name; }
    const PluginApi& Api() const { return m_api; }
    // Serialises the calls into this plug-in's searcher.
    std::recursive_mutex& SearchLock() { return m_searchLock; }
    void* Module() const { return m_module; }

private:
    std::string m_name;
    void* m_module;
    PluginApi m_api;
    std::recursive_mutex m_searchLock;
};

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The one host of the process, shared by every library that links this code.
    static PluginHost& Shared();

    // The running program's plug-ins: plugins/ next to it, or ../lib/korvane/plugins/ installed.
    static std::string DefaultFolder();

    // Counted start: the first Acquire loads the folder (empty = DefaultFolder()), later ones only
    // count. Returns the number of plug-ins loaded. A load never overlaps an unload: it starts
    // when an unload under way has finished, and returns when the plug-ins are loaded.
    int Acquire(const std::string& folder = std::string());
    // One more user of the plug-ins already loaded, for as long as something made of them (an
    // open file, a thread reading one) exists; false, and nothing counted, when none are in use.
    bool Retain();
    // Counted stop: the last Release unloads every plug-in. A caller releases only when nothing
    // it started still runs in a plug-in.
    void Release();

    // Loads every "*.so" of folder: dlopen, every required AVFILE_ export checked with dlsym, then
    // AVFILE_Initialize. A file that fails any check is skipped (and closed). Replaces what was
    // loaded before. Returns the number of plug-ins loaded.
    int Load(const std::string& folder);
    // Calls AVFILE_UnInitialize of every plug-in and closes them.
    void Unload();

    // The plug-in whose file name equals name exactly (at most 48 bytes of name are read; nullptr,
    // empty or unknown names give nullptr).
    Plugin* Find(const char* name) const;
    // Loaded plug-ins in recognition order: ascending file name (byte order).
    std::vector<Plugin*> Plugins() const;
    std::size_t Count() const;
    // Folder of the last Load.
    std::string Folder() const;

private:
    int LoadLocked(const std::string& folder);
    void UnloadLocked();

    // Held across every load and unload: dlopen and dlclose of one library never overlap, and a
    // user counted in never finds the plug-ins half loaded.
    std::mutex m_transition;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    std::string m_folder;
    int m_nUsers = 0;
};

// One count of the shared host's users (PluginHost::Retain), given back when this goes away.
// Declared first in its owner, so that it goes last, after the files it keeps open.
class PluginHold {
public:
    PluginHold() = default;
    ~PluginHold()
    {
        if (m_bHeld) PluginHost::Shared().Release();
    }
    PluginHold(const PluginHold&) = delete;
    PluginHold& operator=(const PluginHold&) = delete;

    // False when no plug-ins are in use (the engine was shut down meanwhile).
    bool Take()
    {
        if (!m_bHeld) m_bHeld = PluginHost::Shared().Retain();
        return m_bHeld;
    }

private:
    bool m_bHeld = false;
};

}  // namespace pluginhost
