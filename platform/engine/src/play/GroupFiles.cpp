// The group's timeline read from its files (kept apart from the timeline's arithmetic, which
// needs no plug-in).
#include "../source/ChannelSource.h"
#include "GroupTimeline.h"

#include <pluginhost/PluginHost.h>

#include <algorithm>
#include <cstring>

namespace vexor {

GroupTimeline GroupTimeline::OfGroup(pluginhost::Plugin* plugin, const _tagRecGroup& group,
                                     const std::vector<const _tagRecFileInfo*>& given)
{
    // The count is clamped to 0..16, so a negative nCount gives an empty timeline.
    const int files = std::clamp(group.nCount, 0, 16);
    // known points into infos, which is never resized afterwards, so those pointers stay valid
    // through the constructor call.
    std::vector<_tagRecFileInfo> infos(static_cast<size_t>(files));
    std::vector<const _tagRecFileInfo*> known(static_cast<size_t>(files), nullptr);
    for (int i = 0; i < files; ++i) {
        if (static_cast<size_t>(i) < given.size() && given[static_cast<size_t>(i)]) {
            known[static_cast<size_t>(i)] = given[static_cast<size_t>(i)];
            continue;
        }
        char path[261];
        // Copied into a 261-byte buffer with its own terminator, since the record's 260 bytes need
        // not end in one.
        std::memcpy(path, group.szFile[i], 260);
        path[260] = '\0';
        ChannelSource source;
        // A file that does not open stays null and gets no place on the timeline.
        if (!source.Open(plugin, path, group.nChannel[i])) continue;
        infos[static_cast<size_t>(i)] = source.FileInfo();
        known[static_cast<size_t>(i)] = &infos[static_cast<size_t>(i)];
    }
    return GroupTimeline(known);
}

}  // namespace vexor
