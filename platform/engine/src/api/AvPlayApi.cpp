// The AVPLAY_ façade: start-up and shut-down, settings, and the handle tables with the argument
// checks in front of the player and the converter. The plug-in searches are in AvPlaySearch.cpp,
// the file copy in AvPlayCopy.cpp.
#include <vexor/AvPlayApi.h>

#include "../convert/Converter.h"
#include "../decode/VideoDecoder.h"
#include "../play/Player.h"
#include "../thread/Reaper.h"
#include "ApiState.h"

#include <pluginhost/PluginHost.h>
#include <win/HandleTable.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using pluginhost::Plugin;
using pluginhost::PluginHost;
using vexor::Converter;
using vexor::Player;

namespace {

// Kind tags of the two tables: a player's handle never names a converter, nor the other way.
constexpr unsigned kPlayerTag = 1, kConverterTag = 2;

// Guards the start-up state. Opening checks it and registers the handle under it, and shutting
// down clears it and empties the tables under it, so no handle is added after the close-all.
std::mutex g_lock;
bool g_bStarted = false;
std::string g_pluginFolder;  // empty: the program's plugins/ folder
// A call that found its object keeps it alive, even when the handle is closed meanwhile.
winbase::HandleTable<int, Player> g_players(kPlayerTag);
winbase::HandleTable<int, Converter> g_converters(kConverterTag);

// A handle closed from inside its own callback cannot join its threads there (one of them is the
// caller): the reaper destroys it once the callback has returned. The handle holds the plug-ins
// loaded until then.
template <typename T> void Dispose(std::shared_ptr<T>& object)
{
    if (object && object->IsOwnThread()) vexor::Reaper::Shared().Hand([o = std::move(object)]() mutable { o.reset(); });
}

}  // namespace

bool vexor::ApiStarted()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_bStarted;
}

Plugin* vexor::ApiFindPlugin(const char* name)
{
    if (!ApiStarted()) return nullptr;
    return PluginHost::Shared().Find(name);
}

AVPLAY_API int VEXOR_SetPluginFolder(const char* folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_bStarted) return AVPLAY_FAIL;
    g_pluginFolder = folder ? folder : "";
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_Initialize()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_bStarted) return AVPLAY_OK;
        g_bStarted = true;
        folder = g_pluginFolder;
    }
    PluginHost::Shared().Acquire(folder);
    return AVPLAY_OK;
}

AVPLAY_API int VEXOR_GetPluginCount()
{
    if (!vexor::ApiStarted()) return 0;
    return static_cast<int>(PluginHost::Shared().Count());
}

AVPLAY_API int AVPLAY_UnInitialize()
{
    std::vector<std::shared_ptr<Player>> players;
    std::vector<std::shared_ptr<Converter>> converters;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_bStarted) return AVPLAY_OK;
        g_bStarted = false;
        players = g_players.TakeAll();
        converters = g_converters.TakeAll();
    }
    for (auto& player : players) {
        player->Stop();
        Dispose(player);  // from inside this handle's own callback
    }
    for (auto& converter : converters) {
        converter->Stop();
        Dispose(converter);
    }
    players.clear();
    converters.clear();
    // Every handle closed from inside a callback is destroyed and its threads are joined before
    // the plug-ins go. From inside a callback that cannot be waited for (the reaper would be
    // joining this thread): those handles keep the plug-ins loaded until the reaper is done.
    vexor::Reaper::Shared().Shutdown();
    PluginHost::Shared().Release();
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_SetDxva2Mode(int mode)
{
    vexor::VideoDecoder::SetHardwareWanted(mode != 0);
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_SetDDrawParam(int)
{
    // Pictures are always drawn in 32-bit colour; the 16-bit setting of old displays has no effect.
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_SetVideoParam(int watermarkCheck)
{
    vexor::SetWaterMarkCheck(watermarkCheck != 0);
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_OpenFile(const char* name, const _tagRecGroup* group, const int* channels, const HWND* windows,
                               int count, const void*, int, int flag, int* handle)
{
    if (!handle) return AVPLAY_FAIL;
    *handle = 0;
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (!plugin || !group || count <= 0) return AVPLAY_FAIL;
    // The recordings of this system carry no password, so the list is never needed.
    std::shared_ptr<Player> player;
    int rc = Player::Open(plugin, group, channels, windows, count, flag, player);
    if (rc != AVPLAY_OK) return rc;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_bStarted) return AVPLAY_FAIL;
    int h = g_players.Add(player);
    if (h == 0) return AVPLAY_FAIL;
    player->SetHandle(h);
    *handle = h;
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_CloseFile(int h)
{
    std::shared_ptr<Player> player = g_players.Remove(h);
    if (!player) return AVPLAY_FAIL;
    player->Stop();
    Dispose(player);
    return AVPLAY_OK;
}

#define WITH_PLAYER(h, call)                                                                                           \
    do {                                                                                                               \
        auto player = g_players.Find(h);                                                                               \
        if (!player) return AVPLAY_FAIL;                                                                               \
        return player->call;                                                                                           \
    } while (0)

AVPLAY_API int AVPLAY_Play(int h) { WITH_PLAYER(h, Play()); }
AVPLAY_API int AVPLAY_Pause(int h, int pause) { WITH_PLAYER(h, Pause(pause != 0)); }
AVPLAY_API int AVPLAY_Stop(int h) { WITH_PLAYER(h, Stop()); }
AVPLAY_API int AVPLAY_PlayFirstFrame(int h) { WITH_PLAYER(h, PlayFirstFrame()); }
AVPLAY_API int AVPLAY_AdjustedWnd(int h) { WITH_PLAYER(h, AdjustedWnd()); }
AVPLAY_API int AVPLAY_SetPlayTime(int h, int ms) { WITH_PLAYER(h, SetPlayTime(ms)); }
AVPLAY_API int AVPLAY_GetPlayTime(int h, int* ms) { WITH_PLAYER(h, GetPlayTime(ms)); }
AVPLAY_API int AVPLAY_GetFileInfo(int h, _tagRecFileInfo* info) { WITH_PLAYER(h, GetFileInfo(info)); }
AVPLAY_API int AVPLAY_GetTerminalInfo(int h, _tagTerminalInfo* info) { WITH_PLAYER(h, GetTerminalInfo(info)); }
AVPLAY_API int AVPLAY_GetVideoSize(int h, int channel, int* cx, int* cy)
{
    WITH_PLAYER(h, GetVideoSize(channel, cx, cy));
}
AVPLAY_API int AVPLAY_SetPlayRate(int h, int step) { WITH_PLAYER(h, SetPlayRate(step)); }
AVPLAY_API int AVPLAY_SetMinPlayRate(int h, int step) { WITH_PLAYER(h, SetMinPlayRate(step)); }
AVPLAY_API int AVPLAY_SetFrameMode(int h, int mode) { WITH_PLAYER(h, SetFrameMode(mode)); }
AVPLAY_API int AVPLAY_PlayOneFrame(int h, int direction, int keyFrame)
{
    WITH_PLAYER(h, PlayOneFrame(direction, keyFrame));
}
AVPLAY_API int AVPLAY_PlaySound(int h, int channel) { WITH_PLAYER(h, PlaySound(channel)); }
AVPLAY_API int AVPLAY_StopSound(int h) { WITH_PLAYER(h, StopSound()); }
AVPLAY_API int AVPLAY_SetPlayMode(int h, int channel, int mode) { WITH_PLAYER(h, SetPlayMode(channel, mode)); }
AVPLAY_API int AVPLAY_SetVolume(int h, int volume) { WITH_PLAYER(h, SetVolume(volume)); }
AVPLAY_API int AVPLAY_CaptureBMP(int h, int channel, const char* path) { WITH_PLAYER(h, CaptureBmp(channel, path)); }
AVPLAY_API int AVPLAY_CaptureJPEG(int h, int channel, const char* path) { WITH_PLAYER(h, CaptureJpeg(channel, path)); }
AVPLAY_API int AVPLAY_SetMirrorMode(int h, int channel, int mode) { WITH_PLAYER(h, SetMirrorMode(channel, mode)); }
AVPLAY_API int AVPLAY_SetZoom(int h, int channel, int x, int y, int percent)
{
    WITH_PLAYER(h, SetZoom(channel, x, y, percent));
}
AVPLAY_API int AVPLAY_SetOffsetStart(int h, int channel, int on, int x, int y)
{
    WITH_PLAYER(h, SetOffsetStart(channel, on, x, y));
}
AVPLAY_API int AVPLAY_SetOffsetEnd(int h, int channel, int x, int y) { WITH_PLAYER(h, SetOffsetEnd(channel, x, y)); }
AVPLAY_API int AVPLAY_ReadFirstGPSInfo(int h, int channel, int maxFrames, _tagGpsInfo* gps)
{
    WITH_PLAYER(h, ReadFirstGpsInfo(channel, maxFrames, gps));
}
AVPLAY_API int AVPLAY_ShowOSDText(int h, int channel, int line, const char* text, int left, int top, int position,
                                  COLORREF colour)
{
    WITH_PLAYER(h, ShowOsdText(channel, line, text, left, top, position, colour));
}
AVPLAY_API int AVPLAY_SetBFrameCallBack(int h, void* user, AVPLAY_BFRAME_CALLBACK cb)
{
    WITH_PLAYER(h, SetBFrameCallBack(user, cb));
}
AVPLAY_API int AVPLAY_SetEndCallBack(int h, void* user, AVPLAY_END_CALLBACK cb)
{
    WITH_PLAYER(h, SetEndCallBack(user, cb));
}
AVPLAY_API int AVPLAY_SetMsgInitDraw(int h, HWND window, UINT message)
{
    WITH_PLAYER(h, SetMsgInitDraw(window, message));
}

AVPLAY_API int AVPLAY_OpenConvert(const char* name, const _tagRecGroup* group, const int* channels, int count, int mp4,
                                  int audio, const void*, int, int* widths, int* heights, int* handle)
{
    if (!handle) return AVPLAY_FAIL;
    *handle = 0;
    Plugin* plugin = vexor::ApiFindPlugin(name);
    if (!plugin || !group || count <= 0) return AVPLAY_FAIL;
    std::unique_ptr<Converter> converter;
    int rc = Converter::Open(plugin, group, channels, count, mp4, audio, widths, heights, converter);
    if (rc != AVPLAY_OK) return rc;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_bStarted) return AVPLAY_FAIL;
    int c = g_converters.Add(std::shared_ptr<Converter>(std::move(converter)));
    if (c == 0) return AVPLAY_FAIL;
    *handle = c;
    return AVPLAY_OK;
}

AVPLAY_API int AVPLAY_SetConvertCallBack(int c, void* user, AVPLAY_CONVERT_CALLBACK cb)
{
    auto converter = g_converters.Find(c);
    return converter ? converter->SetCallBack(user, cb) : AVPLAY_FAIL;
}

AVPLAY_API int AVPLAY_StartConvert(int c, int startMs, int endMs, const char* path, int option)
{
    auto converter = g_converters.Find(c);
    return converter ? converter->Start(startMs, endMs, path, option) : AVPLAY_FAIL;
}

AVPLAY_API int AVPLAY_StopConvert(int c)
{
    auto converter = g_converters.Find(c);
    return converter ? converter->Stop() : AVPLAY_FAIL;
}

AVPLAY_API int AVPLAY_CloseConvert(int c)
{
    std::shared_ptr<Converter> converter = g_converters.Remove(c);
    if (!converter) return AVPLAY_FAIL;
    converter->Stop();
    Dispose(converter);
    return AVPLAY_OK;
}
