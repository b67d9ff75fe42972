/*
 * Reads the audio type from key=value text and keeps it in one process-wide atomic, so a reader on
 * any thread sees the value SetQelsAudioType last stored.
 */
#include "QelsConfig.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include <win/files.h>

namespace {

std::atomic<int> g_nAudioType{0};

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

}  // namespace

int ParseQelsAudioType(const std::string& strText)
{
    std::istringstream in(strText);
    std::string line;
    int nType = 0;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        // A key whose first byte is 0xEF loses its first three bytes, so a byte-order mark before
        // the first line does not hide AudioType.
        if (!key.empty() && static_cast<unsigned char>(key[0]) == 0xEF && key.size() >= 3)
            key = Trim(key.substr(3));  // UTF-8 byte-order mark
        if (strcasecmp(key.c_str(), "AudioType") != 0) continue;
        const std::string value = Trim(line.substr(eq + 1));
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        // Each AudioType line replaces the result, so the last one wins. A value with no digits,
        // one that overflows long (errno set) or one outside int gives 0. Text after the digits is
        // ignored: "12abc" gives 12.
        nType = (end == value.c_str() || errno != 0 || v < INT_MIN || v > INT_MAX) ? 0 : static_cast<int>(v);
    }
    return nType;
}

int ReadQelsAudioTypeFile(const std::string& strPath)
{
    // A settings file is small; a huge one, a pipe or a device is not ours and is not read.
    std::string text;
    if (!winbase::ReadRegularFile(strPath.c_str(), 65536, &text)) return 0;
    return ParseQelsAudioType(text);
}

int GetQelsAudioType() { return g_nAudioType.load(); }

void SetQelsAudioType(int nType) { g_nAudioType.store(nType); }
