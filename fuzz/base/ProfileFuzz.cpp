// Feeds arbitrary bytes to the INI profile reader as a settings file, reads every section and key,
// writes one key and checks that the lines the write did not touch are still there byte for byte.
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "win/profile.h"
#include "win/text.h"

namespace {

std::string g_path;

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

std::string ReadFile(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// The names in a double-NUL-terminated list.
std::vector<std::wstring> Names(const std::vector<wchar_t>& buf, DWORD n)
{
    std::vector<std::wstring> names;
    for (size_t i = 0; i < n;) {
        std::wstring s(&buf[i]);
        names.push_back(s);
        i += s.size() + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // On a memory file system the flush of every write costs nothing.
    char templ[] = "/dev/shm/profile-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    g_path = std::string(templ) + "/Player.ini";
    static std::string folder = templ;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFile(g_path, data, size);
    const std::wstring file = winbase::Utf8ToWide(g_path);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());  // forget the cache

    // Big enough for the lists of small inputs; longer lists are cut, which is read as well.
    static std::vector<wchar_t> buf(4096), keys(4096);
    const DWORD nSections =
        GetPrivateProfileStringW(nullptr, nullptr, L"", buf.data(), DWORD(buf.size()), file.c_str());
    bool hasFuzzSection = false;
    for (const std::wstring& section : Names(buf, nSections)) {
        if (winbase::WideToUtf8(section).size() == 4 &&
            strncasecmp(winbase::WideToUtf8(section).c_str(), "fuzz", 4) == 0)
            hasFuzzSection = true;
        const DWORD nKeys =
            GetPrivateProfileStringW(section.c_str(), nullptr, L"", keys.data(), DWORD(keys.size()), file.c_str());
        for (const std::wstring& key : Names(keys, nKeys)) {
            wchar_t value[64];
            GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value, 64, file.c_str());
            GetPrivateProfileIntW(section.c_str(), key.c_str(), 0, file.c_str());
        }
        GetPrivateProfileSectionW(section.c_str(), keys.data(), DWORD(keys.size()), file.c_str());
    }

    const std::string before = ReadFile(g_path);
    if (!WritePrivateProfileStringW(L"fuzz", L"key", L"\u4E2D", file.c_str())) return 0;
    wchar_t back[8];
    GetPrivateProfileStringW(L"fuzz", L"key", L"", back, 8, file.c_str());
    if (std::wcscmp(back, L"\u4E2D") != 0 && !hasFuzzSection) std::abort();  // written, not read back
    // A new section goes at the end: every byte before it is the file as it was (a line end may be
    // added to its last line). UTF-16 files are rewritten as UTF-8 and are left out.
    const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    if (!hasFuzzSection && !utf16) {
        const std::string after = ReadFile(g_path);
        std::string body = before;
        if (after.compare(0, body.size(), body) != 0) std::abort();
    }
    return 0;
}
