// Helper program of the killed-conversion test: converts the first group of a day folder into a
// file and, at the first progress report, writes one byte to descriptor 3 and waits to be killed.
// A program of its own, so that the conversion's threads start in a fresh process.
//   engine_convert_until_killed <root> <day> <output> <0: AVI of channel 1 | 1: MP4 of four>
#include <vexor/AvPlayApi.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

void Collect(void* record, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<_tagRecGroup*>(record));
}

void StopOnFirstProgress(int state, int, void*)
{
    if (state != 0) _exit(3);  // ended without stopping: the test reads no byte
    const char c = 'w';
    if (write(3, &c, 1) != 1) _exit(2);
    for (;;)
        pause();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || AVPLAY_Initialize() != 0) return 2;
    char name[48] = {};
    _tagTerminalInfo term{};
    _tagIOName io{};
    if (AVPLAY_CheckFolder(argv[1], 0, 0, 0, name, &term, &io) != 0) return 2;
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(argv[2], name, &groups, Collect);
    if (groups.empty()) return 2;
    const bool mp4 = std::string(argv[4]) == "1";
    int widths[16], heights[16], handle = 0;
    if (AVPLAY_OpenConvert(name, &groups[0], groups[0].nChannel, mp4 ? 4 : 1, mp4 ? 1 : 0, 0, nullptr, 0, widths,
                           heights, &handle) != 0)
        return 2;
    AVPLAY_SetConvertCallBack(handle, nullptr, StopOnFirstProgress);
    if (AVPLAY_StartConvert(handle, 0, 3000, argv[3], 0) != 0) return 2;
    for (;;)
        pause();
}
