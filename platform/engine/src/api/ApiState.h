#pragma once
// The start-up state the AVPLAY_ entry points share: the façade (AvPlayApi.cpp) owns it, the
// search and copy entry points ask it.

namespace pluginhost {
class Plugin;
}

namespace vexor {

// True between AVPLAY_Initialize and AVPLAY_UnInitialize.
bool ApiStarted();
// The loaded plug-in with this file name; null before AVPLAY_Initialize or when none has it.
pluginhost::Plugin* ApiFindPlugin(const char* name);

}  // namespace vexor
