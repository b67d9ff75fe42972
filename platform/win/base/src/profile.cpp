#include "win/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win/cstring.h"
#include "win/diag.h"
#include "win/error.h"
#include "win/files.h"
#include "win/text.h"

namespace {

struct Line {
    std::wstring text;  // as written in the file
    bool isEntry = false;
    std::wstring key;    // trimmed
    std::wstring value;  // trimmed, quotes kept
    // The line's bytes as read (a CR before the line feed included); written back unchanged while
    // the line is not edited, so a line in another encoding survives a write elsewhere in the file.
    std::optional<std::string> bytes;
};

struct Section {
    bool hasHeader = false;  // the lines before the first header have none
    std::wstring name;
    std::vector<Line> lines;
};

struct IniFile {
    std::vector<Section> sections;
    bool crlf = false;
    bool utf8Bom = false;
};

struct CacheEntry {
    struct timespec mtime {};
    struct timespec ctime {};
    off_t size = 0;
    ino_t ino = 0;
    IniFile ini;
};

std::mutex g_lock;
// Made on first use (static constructors of other files read profiles) and destroyed with the
// module, not leaked: a plug-in that reads a profile is unloaded with its copy of the cache, which
// would otherwise stay behind unreachable at every unload.
std::map<std::string, CacheEntry>& Cache()
{
    static std::map<std::string, CacheEntry> cache;
    return cache;
}

bool SameStamp(const struct stat& st, const CacheEntry& e)
{
    return st.st_mtim.tv_sec == e.mtime.tv_sec && st.st_mtim.tv_nsec == e.mtime.tv_nsec &&
           st.st_ctim.tv_sec == e.ctime.tv_sec && st.st_ctim.tv_nsec == e.ctime.tv_nsec && st.st_size == e.size &&
           st.st_ino == e.ino;
}

std::wstring Trim(const std::wstring& s)
{
    size_t b = 0, e = s.size();
    while (b < e && winbase::IsSpaceChar(s[b]))
        ++b;
    while (e > b && winbase::IsSpaceChar(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t n = std::wcslen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (winbase::ToLowerChar(a[i]) != winbase::ToLowerChar(b[i])) return false;
    return true;
}

std::wstring Unquote(const std::wstring& v)
{
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::wstring DecodeUtf16(const unsigned char* p, size_t n, bool bigEndian)
{
    std::wstring out;
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t u = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            uint32_t l = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 2] | p[i + 3] << 8);
            if (l >= 0xDC00 && l <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00)));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

// Splits text at line feeds; the part after the last one is a line only when it is not empty.
template <typename Str> std::vector<Str> SplitLines(const Str& text)
{
    std::vector<Str> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find(typename Str::value_type('\n'), pos);
        if (nl == Str::npos) nl = text.size();
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

void AddLine(IniFile& ini, std::wstring raw, std::optional<std::string> bytes)
{
    if (!raw.empty() && raw.back() == L'\r') {
        raw.pop_back();
        ini.crlf = true;
    }
    std::wstring t = Trim(raw);
    if (!t.empty() && t[0] == L'[') {
        size_t close = t.find(L']');
        Section s;
        s.hasHeader = true;
        s.name = Trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
        ini.sections.push_back(std::move(s));
        ini.sections.back().lines.push_back(Line{raw, false, L"", L"", std::move(bytes)});
        return;
    }
    Line line;
    line.text = raw;
    line.bytes = std::move(bytes);
    size_t eq = t.find(L'=');
    if (!t.empty() && t[0] != L';' && t[0] != L'#' && eq != std::wstring::npos) {
        line.isEntry = true;
        line.key = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
    }
    ini.sections.back().lines.push_back(std::move(line));
}

IniFile Parse(const std::string& bytes)
{
    IniFile ini;
    ini.sections.emplace_back();  // lines before the first header
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        // UTF-16 files are written back as UTF-8: no line keeps its bytes.
        for (std::wstring& raw : SplitLines(DecodeUtf16(p + 2, n - 2, p[0] == 0xFE)))
            AddLine(ini, std::move(raw), {});
        return ini;
    }
    std::string_view body(bytes);
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        ini.utf8Bom = true;
        body.remove_prefix(3);
    }
    // Each line on its own: lines of old files in the Chinese code page are not UTF-8 and are read
    // as GB18030, while the UTF-8 lines beside them stay UTF-8. A line feed byte never occurs inside
    // a GB18030 character, so splitting first is safe. A file that says it is UTF-8 (its mark is
    // written with any value that is not UTF-8, such as a file name's raw bytes) has no such lines:
    // bytes that are not UTF-8 are read as the bytes they are, so the value reads back as written.
    for (std::string_view raw : SplitLines(body)) {
        std::wstring text =
            winbase::IsValidUtf8(raw) || ini.utf8Bom ? winbase::Utf8ToWide(raw) : winbase::Gb18030ToWide(raw);
        AddLine(ini, std::move(text), std::string(raw));
    }
    return ini;
}

// Reads (or takes from the cache) the file; null when it does not exist or cannot be read
// (*unreadable tells the second case apart). Call with g_lock held.
// Only regular files of at most winbase::kMaxWholeFileBytes are read: a named pipe would block every profile call
// of the process behind the lock, a link to a device would be read without end.
const IniFile* Load(const std::string& path, bool* unreadable = nullptr)
{
    if (unreadable) *unreadable = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int err = errno;
        Cache().erase(path);
        if (unreadable) *unreadable = err != ENOENT;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > winbase::kMaxWholeFileBytes) {
        Cache().erase(path);
        if (unreadable) *unreadable = true;
        return nullptr;
    }
    auto it = Cache().find(path);
    if (it != Cache().end() && SameStamp(st, it->second)) return &it->second.ini;
    // The stamp is the file's as opened: one written while it is read is newer and read again.
    std::string bytes;
    struct stat st2;
    if (!winbase::ReadRegularFile(path.c_str(), winbase::kMaxWholeFileBytes, &bytes, &st2)) {
        Cache().erase(path);
        if (unreadable) *unreadable = true;
        return nullptr;
    }
    CacheEntry e;
    e.mtime = st2.st_mtim;
    e.ctime = st2.st_ctim;
    e.size = st2.st_size;
    e.ino = st2.st_ino;
    e.ini = Parse(bytes);
    auto& slot = Cache()[path];
    slot = std::move(e);
    return &slot.ini;
}

std::string Serialize(const IniFile& ini)
{
    const char* eol = ini.crlf ? "\r\n" : "\n";
    std::string out = ini.utf8Bom ? "\xEF\xBB\xBF" : "";
    for (const Section& s : ini.sections)
        for (const Line& l : s.lines) {
            if (l.bytes) {
                out += *l.bytes;
                out += '\n';
            } else {
                out += winbase::WideToUtf8(l.text);
                out += eol;
            }
        }
    return out;
}

// Replaces the file atomically: a temporary file beside it, flushed, then renamed over it. Only a
// regular file is replaced: a symbolic link is never written through (it may point at anything the
// user can write), and the link itself is left alone.
bool Store(const std::string& path, IniFile&& ini)
{
    const std::string& target = path;
    struct stat old;
    bool existed = lstat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        winbase::LogError("Settings file not written: %s is %s, not a regular file", path.c_str(),
                          S_ISLNK(old.st_mode) ? "a symbolic link" : "something else");
        SetLastError(ERROR_ACCESS_DENIED);
        Cache().erase(path);
        return false;
    }
    std::string data = Serialize(ini);
    if (data.size() > winbase::kMaxWholeFileBytes) {  // it could not be read back
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A new file gets the mode open would give it; the umask is read, never set, as other threads
    // creating files at the same time would get the changed one.
    const unsigned mode = existed ? old.st_mode & 07777 : winbase::ModeUnderUmask(0666);
    if (!winbase::WriteFileAtomic(target, data, mode)) {
        SetLastError(ErrorFromErrno(errno));
        Cache().erase(path);
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        CacheEntry e;
        e.mtime = st.st_mtim;
        e.ctime = st.st_ctim;
        e.size = st.st_size;
        e.ino = st.st_ino;
        e.ini = std::move(ini);
        Cache()[path] = std::move(e);
    } else {
        Cache().erase(path);
    }
    return true;
}

// Holds the lock of a profile's folder, so that another process's read-modify-write of a file there
// cannot run between this one's read and write and be lost. The folder itself is locked, as the
// registry store does, so no lock file is left beside the settings. Without a folder to open (it
// is missing: the write fails anyway) nothing is locked.
class FolderLock {
public:
    explicit FolderLock(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0)
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLock()
    {
        if (m_fd < 0) return;
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

const Section* FindSection(const IniFile& ini, const wchar_t* name)
{
    for (const Section& s : ini.sections)
        if (s.hasHeader && EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

// What a query found: one value, or a list.
struct Answer {
    bool isList = false;
    std::wstring value;
    std::vector<std::wstring> list;
};

Answer Query(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPCWSTR file)
{
    Answer a;
    std::lock_guard<std::mutex> lock(g_lock);
    const IniFile* ini = file ? Load(winbase::WideToUtf8(file)) : nullptr;
    if (!app) {
        a.isList = true;
        if (ini)
            for (const Section& s : ini->sections)
                if (s.hasHeader) a.list.push_back(s.name);
        return a;
    }
    const Section* s = ini ? FindSection(*ini, app) : nullptr;
    if (!key) {
        a.isList = true;
        if (s)
            for (const Line& l : s->lines)
                if (l.isEntry) a.list.push_back(l.key);
        return a;
    }
    if (s)
        for (const Line& l : s->lines)
            if (l.isEntry && EqualNoCase(l.key, key)) {
                a.value = Unquote(l.value);
                return a;
            }
    std::wstring d = def ? def : L"";
    while (!d.empty() && (d.back() == L' ' || d.back() == L'\t'))
        d.pop_back();
    a.value = d;
    return a;
}

// Copies an answer into a buffer of n characters with the Windows truncation rules.
template <typename C>
DWORD CopyAnswer(const std::vector<std::basic_string<C>>& list, const std::basic_string<C>* value, C* buf, DWORD n)
{
    if (!buf || n == 0) return 0;
    if (value) {
        size_t len = value->size() < n - 1 ? value->size() : n - 1;
        std::memcpy(buf, value->data(), len * sizeof(C));
        buf[len] = C(0);
        return static_cast<DWORD>(len);
    }
    size_t used = 0;
    for (const auto& item : list) {
        if (used + item.size() + 2 > n) {  // does not fit with the closing NULs
            if (n < 2) {
                buf[0] = C(0);
                return 0;
            }
            size_t room = n - 2 > used ? n - 2 - used : 0;
            std::memcpy(buf + used, item.data(), room * sizeof(C));
            buf[n - 2] = C(0);
            buf[n - 1] = C(0);
            return n - 2;
        }
        std::memcpy(buf + used, item.data(), item.size() * sizeof(C));
        used += item.size();
        buf[used++] = C(0);
    }
    buf[used] = C(0);
    if (used == 0 && n >= 2) buf[1] = C(0);
    return static_cast<DWORD>(used);
}

// A UTF-8 value cut to at most max bytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t max)
{
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

std::optional<std::wstring> Wide(LPCSTR s)
{
    if (!s) return std::nullopt;
    return winbase::Utf8ToWide(s);
}
const wchar_t* Ptr(const std::optional<std::wstring>& s) { return s ? s->c_str() : nullptr; }

int ParseLeadingInt(const std::wstring& v)
{
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == L'-' || v[i] == L'+')) neg = v[i++] == L'-';
    long long acc = 0;
    while (i < v.size() && v[i] >= L'0' && v[i] <= L'9') {
        acc = acc * 10 + (v[i++] - L'0');
        if (acc > 0xFFFFFFFFLL) acc = 0xFFFFFFFFLL;  // saturate far outside any real setting
    }
    return static_cast<int>(static_cast<uint32_t>(neg ? -acc : acc));
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR ret, DWORD n, LPCWSTR file)
{
    if (!ret || n == 0) return 0;
    if (!file) {
        ret[0] = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Answer a = Query(app, key, def, file);
    return a.isList ? CopyAnswer<wchar_t>(a.list, nullptr, ret, n) : CopyAnswer<wchar_t>({}, &a.value, ret, n);
}

DWORD GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR ret, DWORD n, LPCSTR file)
{
    if (!ret || n == 0) return 0;
    if (!file) {
        ret[0] = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto wa = Wide(app), wk = Wide(key), wd = Wide(def), wf = Wide(file);
    Answer a = Query(Ptr(wa), Ptr(wk), Ptr(wd), Ptr(wf));
    if (a.isList) {
        std::vector<std::string> list;
        for (auto& s : a.list)
            list.push_back(winbase::WideToUtf8(s));
        return CopyAnswer<char>(list, nullptr, ret, n);
    }
    std::string v = CutUtf8(winbase::WideToUtf8(a.value), n - 1);
    return CopyAnswer<char>({}, &v, ret, n);
}

UINT GetPrivateProfileIntW(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file)
{
    if (!app || !key || !file) return static_cast<UINT>(def);
    Answer a = Query(app, key, L"", file);
    if (a.value.empty()) return static_cast<UINT>(def);
    return static_cast<UINT>(ParseLeadingInt(a.value));
}

UINT GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file)
{
    if (!app || !key || !file) return static_cast<UINT>(def);
    auto wa = Wide(app), wk = Wide(key), wf = Wide(file);
    return GetPrivateProfileIntW(Ptr(wa), Ptr(wk), def, Ptr(wf));
}

BOOL WritePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file)
{
    if (!file || (!*file && app)) {  // an empty name would make a temporary file in the working folder
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break inside a name or value would split it into lines of its own (another section or
    // key); a '=' in a key or a ']' in a section name would be read back as something else.
    // A key starting like a section header or a comment would not be a key when read back ("[x"
    // would even move the keys after it into a new section); names are trimmed when read, so blanks
    // around them would not match either.
    auto hasBreak = [](LPCWSTR s) { return s && std::wcspbrk(s, L"\r\n") != nullptr; };
    auto hasOuterBlank = [](LPCWSTR s) {
        size_t n = s ? std::wcslen(s) : 0;
        return n > 0 && (winbase::IsSpaceChar(s[0]) || winbase::IsSpaceChar(s[n - 1]));
    };
    if (hasBreak(app) || hasBreak(key) || hasBreak(value) || (key && std::wcschr(key, L'=')) ||
        (app && std::wcschr(app, L']')) || (key && (key[0] == L'[' || key[0] == L';' || key[0] == L'#')) ||
        hasOuterBlank(app) || hasOuterBlank(key)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    std::string path = winbase::WideToUtf8(file);
    if (!app) {  // only flush: nothing is held back, forget the cache
        Cache().erase(path);
        return TRUE;
    }
    const FolderLock folderLock(path);
    // Read afresh: a file another process wrote may carry the same stamp as the cached one (time
    // stamps are coarse, inode numbers are reused).
    Cache().erase(path);
    bool unreadable = false;
    const IniFile* current = Load(path, &unreadable);
    if (unreadable) {  // rewriting a file that could not be read would lose its contents
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    IniFile ini = current ? *current : IniFile{};
    if (ini.sections.empty()) ini.sections.emplace_back();
    bool changed = false;

    if (!key) {  // delete the section(s)
        for (size_t i = 0; i < ini.sections.size();) {
            if (ini.sections[i].hasHeader && EqualNoCase(ini.sections[i].name, app)) {
                ini.sections.erase(ini.sections.begin() + static_cast<long>(i));
                changed = true;
            } else {
                ++i;
            }
        }
        return changed ? (Store(path, std::move(ini)) ? TRUE : FALSE) : TRUE;
    }

    Section* sec = nullptr;
    for (Section& s : ini.sections)
        if (s.hasHeader && EqualNoCase(s.name, app)) {
            sec = &s;
            break;
        }

    if (!value) {  // delete the key
        if (sec) {
            auto& lines = sec->lines;
            for (size_t i = 0; i < lines.size();) {
                if (lines[i].isEntry && EqualNoCase(lines[i].key, key)) {
                    lines.erase(lines.begin() + static_cast<long>(i));
                    changed = true;
                } else {
                    ++i;
                }
            }
        }
        return changed ? (Store(path, std::move(ini)) ? TRUE : FALSE) : TRUE;
    }

    std::wstring newText = std::wstring(key) + L"=" + value;
    if (!ini.utf8Bom && !winbase::IsValidUtf8(winbase::WideToUtf8(std::wstring(app) + L"]" + newText))) {
        // Bytes that are not UTF-8 (a file name's) would be read back as GB18030 text, another name:
        // the file is marked as UTF-8 instead, and the lines read as GB18030 so far are written as
        // the UTF-8 of what they read as.
        ini.utf8Bom = true;
        for (Section& s : ini.sections)
            for (Line& l : s.lines)
                if (l.bytes && !winbase::IsValidUtf8(*l.bytes)) l.bytes.reset();
    }
    if (!sec) {
        Section s;
        s.hasHeader = true;
        s.name = app;
        s.lines.push_back(Line{L"[" + std::wstring(app) + L"]", false, L"", L"", std::nullopt});
        ini.sections.push_back(std::move(s));
        sec = &ini.sections.back();
    }
    Line* found = nullptr;
    for (Line& l : sec->lines)
        if (l.isEntry && EqualNoCase(l.key, key)) {
            found = &l;
            break;
        }
    if (found) {
        if (found->text != newText) {
            found->text = newText;
            found->bytes.reset();
            found->key = Trim(key);
            found->value = Trim(value);
            changed = true;
        }
    } else {
        // After the last non-blank line of the section, so blank separators stay at its end.
        size_t at = sec->lines.size();
        while (at > 1 && Trim(sec->lines[at - 1].text).empty())
            --at;
        sec->lines.insert(sec->lines.begin() + static_cast<long>(at),
                          Line{newText, true, Trim(key), Trim(value), std::nullopt});
        changed = true;
    }
    if (!changed && current) return TRUE;
    return Store(path, std::move(ini)) ? TRUE : FALSE;
}

BOOL WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value, LPCSTR file)
{
    auto wa = Wide(app), wk = Wide(key), wv = Wide(value), wf = Wide(file);
    return WritePrivateProfileStringW(Ptr(wa), Ptr(wk), Ptr(wv), Ptr(wf));
}

DWORD GetPrivateProfileSectionW(LPCWSTR app, LPWSTR ret, DWORD n, LPCWSTR file)
{
    if (!ret || n == 0) return 0;
    std::vector<std::wstring> list;
    if (app && file) {
        std::lock_guard<std::mutex> lock(g_lock);
        const IniFile* ini = Load(winbase::WideToUtf8(file));
        const Section* s = ini ? FindSection(*ini, app) : nullptr;
        if (s)
            for (const Line& l : s->lines)
                if (l.isEntry) list.push_back(l.key + L"=" + Unquote(l.value));
    }
    return CopyAnswer<wchar_t>(list, nullptr, ret, n);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD n, LPCWSTR file)
{
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, n, file);
}
