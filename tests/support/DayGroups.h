#pragma once
// Generated recordings found through the engine as the program finds them: the plug-in that takes
// the folder, and the day's groups kept as the program keeps them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "CommonFunc.h"
#include "RecGroupEx.h"

namespace apptest {

// The groups the engine finds in `day` below `root`; `plugin` receives the engine's plug-in name.
// The engine must be started.
inline std::vector<_tagRecGroupEx> FindDayGroups(const std::string& root, const std::string& day, std::string* plugin)
{
    char name[48] = {};
    _tagTerminalInfo term{};
    _tagIOName io{};
    EXPECT_EQ(AVPLAY_CheckFolder(root.c_str(), 0, 0, 0, name, &term, &io), 0);
    *plugin = name;
    std::vector<_tagRecGroupEx> groups;
    AVPLAY_SearchFile(day.c_str(), name, &groups, [](void* record, void* user) {
        _tagRecGroupEx e{};
        CopyFileGroupRecord(&e, static_cast<const _tagRecGroup*>(record));
        static_cast<std::vector<_tagRecGroupEx>*>(user)->push_back(e);
    });
    return groups;
}

}  // namespace apptest
