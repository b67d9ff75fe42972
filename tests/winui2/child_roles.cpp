// Roles of the child processes that the tests start (the test binary with --child-role NAME).

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Support.h"

int ChildFindAndPost(int argc, char** argv);
int ChildWriteCwd(int argc, char** argv);
int ChildTryPublish(int argc, char** argv);
int ChildSendCopyData(int argc, char** argv);
int ChildSendCopyDataBig(int argc, char** argv);
int ChildServeFewDescriptors(int argc, char** argv);
int ChildPostLimitOpen(int argc, char** argv);
int ChildPublishAndExit(int argc, char** argv);
int ChildPublishThenServe(int argc, char** argv);

// Looks up the name given after --child-role and calls that role with argc and argv unchanged. The
// role's return value becomes the result.
int RunChildRole(const char* role, int argc, char** argv)
{
    const std::map<std::string, int (*)(int, char**)> roles = {
        {"find-and-post", &ChildFindAndPost},
        {"write-cwd", &ChildWriteCwd},
        {"try-publish", &ChildTryPublish},
        {"send-copydata", &ChildSendCopyData},
        {"send-copydata-big", &ChildSendCopyDataBig},
        {"serve-few-descriptors", &ChildServeFewDescriptors},
        {"post-limit-open", &ChildPostLimitOpen},
        {"publish-and-exit", &ChildPublishAndExit},
        {"publish-then-serve", &ChildPublishThenServe},
    };
    auto it = roles.find(role);
    // An unknown role prints a message and returns 2. RunChild hands this back like any other exit
    // code, so a caller can tell it apart from -1, which means the child did not end.
    if (it == roles.end()) {
        std::fprintf(stderr, "unknown child role %s\n", role);
        return 2;
    }
    return it->second(argc, argv);
}
