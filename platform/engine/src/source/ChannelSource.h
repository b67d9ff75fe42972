#pragma once
// The engine reads its channel files through the plug-in host's frame reader.

#include <pluginhost/ChannelSource.h>

namespace vexor {

using pluginhost::ChannelSource;
using pluginhost::Frame;

}  // namespace vexor
