#include "UserFolders.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "win/files.h"
#include "win/text.h"

namespace {

std::string ConfigHome(const std::string& home)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    return home + "/.config";
}

// The value of XDG_<kind>_DIR in the user-dirs file, the way xdg-user-dir reads it: "$HOME/..." or an
// absolute path, in double quotes. Empty when the file does not name the kind.
std::string FromUserDirsFile(const std::string& home, const std::string& kind)
{
    // Read whole within the limit of such files: it is small, and a huge one (or a pipe in its
    // place) would hold up every default output folder.
    std::string text;
    if (!winbase::ReadRegularFile((ConfigHome(home) + "/user-dirs.dirs").c_str(), winbase::kMaxWholeFileBytes, &text))
        return {};
    std::istringstream in(text);
    const std::string key = "XDG_" + kind + "_DIR=";
    std::string line, found;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] == '#' || line.compare(at, key.size(), key) != 0) continue;
        std::string value = line.substr(at + key.size());
        if (value.size() < 2 || value.front() != '"') continue;
        const size_t end = value.find('"', 1);
        if (end == std::string::npos) continue;
        value = value.substr(1, end - 1);
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        found = value;  // the last line of the key counts, as in a shell
    }
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    return found;
}

}  // namespace

std::string UserFolder(const char* kind)
{
    const std::string home = winbase::HomeFolder();
    if (home.empty() || kind == nullptr) return {};
    const std::string named = FromUserDirsFile(home, kind);
    if (!named.empty()) return named;
    if (std::strcmp(kind, "VIDEOS") == 0) return home + "/Videos";
    if (std::strcmp(kind, "PICTURES") == 0) return home + "/Pictures";
    if (std::strcmp(kind, "DOCUMENTS") == 0) return home + "/Documents";
    return home;
}

CString DefaultOutputFolder(const char* kind)
{
    const std::string folder = UserFolder(kind);
    if (folder.empty()) return CString();
    return CString(winbase::Utf8ToWide((folder == "/" ? std::string() : folder) + "/Korvane/").c_str());
}
