// The registry as one per-user text file (see registry.h).
//
// File format, one record per line:
//   KORVANE-REGISTRY 1
//   key "Software\\KORVANE"
//   value "name" 1 sz "text"          string data (whole wchar_t units)
//   value "name" 4 hex 01000000       anything else, as bytes
// Quoted texts escape '\\' and '"'; characters below 0x20, 0x7F and anything that is not a Unicode
// scalar value are written as \u{hex}, so every character survives the round trip.
#include "win/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win/files.h"
#include "win/text.h"

namespace {

// Must be the whole first line; Parse rejects any file that starts otherwise, so an empty file is
// unreadable too.
constexpr const char* kMagic = "KORVANE-REGISTRY 1";

// A value's type and its data as raw bytes; string types hold their wchar_t units byte for byte,
// with terminators included when the caller stored them.
struct Value {
    DWORD type = REG_NONE;
    std::string data;  // bytes
};

// Values are looked up by exact name, so value names differ by case, while key paths are matched
// lower-cased and do not.
struct Key {
    std::wstring name;                     // as first created
    std::map<std::wstring, Value> values;  // exact names, character-code order
};

// Keys by lower-cased path.
using Store = std::map<std::wstring, Key>;

// What a handle refers to: the key's lower-cased path and the access mask it was opened with,
// which the reading and writing calls check.
struct OpenKey {
    std::wstring path;  // lower-cased, "" for the root
    REGSAM sam = 0;
};

// Guards g_handles, g_nextHandle, g_rename and the read cache; the public calls take it before
// touching them, and helpers marked as such expect it to be held.
std::mutex g_lock;
std::map<uintptr_t, OpenKey> g_handles;
// Handle numbers grow by one for each opened key, so a closed handle's number is not given out
// again while the counter runs.
uintptr_t g_nextHandle = 0x1000;
// The rename step that Modify passes to WriteFileAtomic; SetRegistryRenameForTest swaps it under
// g_lock.
winbase::RegistryRenameFn g_rename = &::rename;

// Lower-cases each wchar_t unit on its own with towlower; key lookups compare these forms, which
// makes key paths case-insensitive.
std::wstring Lower(const std::wstring& s)
{
    std::wstring out = s;
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// "a\\b\\\\c\\" -> "a\\b\\c"
std::wstring NormalizePath(const std::wstring& path)
{
    // Splits at every backslash and keeps only the non-empty parts, joined by single backslashes;
    // an empty or all-backslash path gives an empty one, which is the root.
    std::wstring out;
    size_t i = 0;
    // The <= lets the part after the last backslash be taken, with j set to the end when no
    // backslash follows.
    while (i <= path.size()) {
        size_t j = path.find(L'\\', i);
        if (j == std::wstring::npos) j = path.size();
        if (j > i) {
            if (!out.empty()) out += L'\\';
            out.append(path, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

// An empty side is dropped, so joining onto the root's empty path gives no leading backslash.
std::wstring Join(const std::wstring& parent, const std::wstring& sub)
{
    if (parent.empty()) return sub;
    if (sub.empty()) return parent;
    return parent + L'\\' + sub;
}

// Both predefined roots resolve to the same empty path, so they share one tree in the one store
// file.
bool IsRoot(HKEY h) { return h == HKEY_LOCAL_MACHINE || h == HKEY_CURRENT_USER; }

// The key path of a handle; nullopt for an unknown handle. Caller holds g_lock.
std::optional<OpenKey> Resolve(HKEY h)
{
    // Root handles need no entry in g_handles and always carry full access.
    if (IsRoot(h)) return OpenKey{L"", KEY_ALL_ACCESS};
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end()) return std::nullopt;
    return it->second;
}

// ---- text escaping ----

void AppendUtf8(std::string& out, wchar_t c) { out += winbase::WideToUtf8(std::wstring_view(&c, 1)); }

std::string Quote(const std::wstring& s)
{
    std::string out = "\"";
    for (wchar_t c : s) {
        uint32_t u = static_cast<uint32_t>(c);
        if (c == L'\\') {
            out += "\\\\";
        } else if (c == L'"') {
            out += "\\\"";
        } else if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(u));
            out += buf;
        } else {
            // Everything else goes out as the UTF-8 of that single unit.
            AppendUtf8(out, c);
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text at pos; pos moves past it.
bool Unquote(const std::string& line, size_t& pos, std::wstring* out)
{
    // Fails unless a quote stands at pos; after a later failure, pos and out may already have
    // moved.
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    // Plain bytes gather in run and are checked and converted only as a block, since one character
    // spans several bytes; a block that is not valid UTF-8 fails the whole text.
    std::string run;  // unescaped UTF-8 bytes not yet converted
    out->clear();
    auto flush = [&]() {
        if (run.empty()) return true;
        if (!winbase::IsValidUtf8(run)) return false;
        *out += winbase::Utf8ToWide(run);
        run.clear();
        return true;
    };
    while (pos < line.size()) {
        char c = line[pos++];
        // The closing quote ends the text, with pos just past it.
        if (c == '"') return flush();
        if (c != '\\') {
            run += c;
            continue;
        }
        // A backslash as the last byte is a broken escape.
        if (pos >= line.size()) return false;
        char e = line[pos++];
        if (e == '\\' || e == '"') {
            run += e;
        } else if (e == 'u') {
            if (pos >= line.size() || line[pos] != '{') return false;
            size_t close = line.find('}', pos);
            // Requires at least one and at most eight digits between the braces, so the value fits
            // in 32 bits; for {d800}, close - pos is 5.
            if (close == std::string::npos || close == pos + 1 || close - pos > 9) return false;
            uint32_t u = 0;
            for (size_t k = pos + 1; k < close; ++k) {
                char h = line[k];
                // Only lowercase hex digits are accepted, matching what Quote writes.
                int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : -1;
                if (d < 0) return false;
                u = u * 16 + static_cast<uint32_t>(d);
            }
            // Earlier plain bytes are converted first, so the escaped unit lands in its place.
            if (!flush()) return false;
            out->push_back(static_cast<wchar_t>(u));
            pos = close + 1;
        } else {
            return false;
        }
    }
    // The line ended before a closing quote.
    return false;
}

// Writes two lowercase digits per byte, high half first: byte 0xA5 becomes "a5".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool Unhex(const std::string& text, std::string* out)
{
    // An odd digit count cannot make whole bytes; an empty text is valid and gives empty data.
    if (text.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char h = text[k];
            int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out->push_back(static_cast<char>(v));
    }
    return true;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// ---- the file ----

std::string Serialize(const Store& store)
{
    // Keys come out in the order of their lower-cased paths, each under its display name and
    // followed by its values in name order.
    std::string out = std::string(kMagic) + "\n";
    for (const auto& [path, key] : store) {
        out += "key " + Quote(key.name) + "\n";
        for (const auto& [name, value] : key.values) {
            out += "value " + Quote(name) + " " + std::to_string(value.type);
            // String data whose byte count is not a whole number of wchar_t units falls back to
            // hex, so no odd trailing byte is lost.
            if (IsStringType(value.type) && value.data.size() % sizeof(wchar_t) == 0) {
                std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
                std::memcpy(text.data(), value.data.data(), value.data.size());
                out += " sz " + Quote(text);
            } else {
                out += " hex " + Hex(value.data);
            }
            out += "\n";
        }
    }
    return out;
}

// Takes at most ten digits, enough for any 32-bit number and too few to overflow 64 bits, then
// rejects anything above 32 bits: "4294967295" passes and "4294967296" fails.
bool ParseUnsigned(const std::string& line, size_t& pos, DWORD* out)
{
    size_t start = pos;
    uint64_t v = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && pos - start < 10) {
        v = v * 10 + static_cast<uint64_t>(line[pos] - '0');
        ++pos;
    }
    if (pos == start || v > 0xFFFFFFFFu) return false;
    *out = static_cast<DWORD>(v);
    return true;
}

// Matches word exactly at pos and moves past it; on a mismatch pos stays put.
bool Expect(const std::string& line, size_t& pos, const char* word)
{
    size_t n = std::strlen(word);
    if (line.compare(pos, n, word) != 0) return false;
    pos += n;
    return true;
}

// Any line out of form makes the whole file unreadable: a half-understood store is never rewritten.
bool Parse(const std::string& text, Store* store)
{
    // Cleared first; a failed parse can leave part of the file in the store, which callers treat
    // as unreadable because of the result.
    store->clear();
    std::vector<std::string> lines;
    size_t i = 0;
    // Splits into lines at each line break; whatever follows the last break must be empty.
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) return false;  // every record ends with a line break
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    if (lines.empty() || lines[0] != kMagic) return false;
    Key* current = nullptr;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        size_t pos = 0;
        // Key lines are normalized and stored under their lower-cased path; a repeated key line
        // merges into the first and keeps that one's display name.
        if (Expect(line, pos, "key ")) {
            std::wstring name;
            // Nothing may follow the closing quote.
            if (!Unquote(line, pos, &name) || pos != line.size()) return false;
            name = NormalizePath(name);
            Key& key = (*store)[Lower(name)];
            if (key.name.empty()) key.name = name;
            current = &key;
        } else if (Expect(line, pos, "value ")) {
            std::wstring name;
            Value value;
            // A value line before any key line has nowhere to go and fails.
            if (current == nullptr || !Unquote(line, pos, &name) || !Expect(line, pos, " ") ||
                !ParseUnsigned(line, pos, &value.type)) {
                return false;
            }
            if (Expect(line, pos, " sz ")) {
                std::wstring data;
                if (!Unquote(line, pos, &data) || pos != line.size()) return false;
                // Text data turns back into its wchar_t units, stored as bytes.
                value.data.assign(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(wchar_t));
            } else if (Expect(line, pos, " hex ")) {
                if (!Unhex(line.substr(pos), &value.data)) return false;
            } else {
                return false;
            }
            // When a value name repeats within one key, the later record is kept.
            current->values[name] = std::move(value);
        } else {
            return false;
        }
    }
    return true;
}

// Empty when the user has no home: nothing is kept then rather than in a folder others share.
std::string Folder()
{
    // The store lives in a "player" folder under the user's configuration folder; an empty base
    // stays empty.
    const std::string config = winbase::UserBaseFolder("XDG_CONFIG_HOME", ".config");
    return config.empty() ? std::string() : config + "/player";
}

// Loads the store; a missing file is an empty store. Returns the error of an unreadable one (a file
// too large to be a store: ERROR_FILE_TOO_LARGE, refused before it is read). opened, when given,
// receives the file's status as it was opened.
DWORD Load(Store* store, struct stat* opened = nullptr)
{
    store->clear();
    std::string bytes;
    // Reads at most kMaxWholeFileBytes, the same limit Modify keeps when it writes.
    if (!winbase::ReadRegularFile(winbase::RegistryStorePath().c_str(), winbase::kMaxWholeFileBytes, &bytes, opened)) {
        // A missing store file, or a missing folder on its path, is an empty store and not an
        // error.
        if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
        if (errno == EISDIR || errno == EINVAL) return ERROR_REGISTRY_CORRUPT;  // a folder or device in its place
        return ErrorFromErrno(errno);
    }
    return Parse(bytes, store) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

// The store as last read by a reading call, with the file's status as it was opened.
struct ReadCache {
    // True only after a load that succeeded and opened a file.
    bool valid = false;
    // The store path at load time; when the path changes, the copy is not reused.
    std::string path;
    struct stat st {};
    Store store;
};
ReadCache g_readCache;

// Treats the file as unchanged only when device, inode, size and both the modify and change times
// match to the nanosecond; the change time also moves on changes that keep the size and modify
// time.
bool SameStamp(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The store for the reading calls: read and parsed again only when the file changed since, so a
// walk over a key's values does not read the file once per value. Writes load afresh under the
// folder's lock and never start from this copy. Caller holds g_lock.
DWORD LoadForReading(const Store** store)
{
    *store = &g_readCache.store;
    const std::string path = winbase::RegistryStorePath();
    struct stat now {};
    // A failed stat, such as for a file that has since vanished, forces a fresh load.
    if (g_readCache.valid && g_readCache.path == path && stat(path.c_str(), &now) == 0 &&
        SameStamp(now, g_readCache.st)) {
        return ERROR_SUCCESS;
    }
    g_readCache.st = {};  // stays unlike any file when there is none to open
    const DWORD err = Load(&g_readCache.store, &g_readCache.st);
    g_readCache.path = path;
    // A missing file gives an empty store and inode 0, so it is not cached and every read looks
    // again; a failed load is not cached either.
    g_readCache.valid = err == ERROR_SUCCESS && g_readCache.st.st_ino != 0;
    return err;
}

// Creates each missing folder from the top down with mode 0700. An existing non-folder on the way
// fails, and EEXIST from a folder created in the meantime counts as success.
bool MakeFolders(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.rfind('/');
    // slash > 0 stops the recursion at the file system root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Loads, changes and writes back the store under a lock on its folder, so that two processes do
// not lose each other's changes. change returns an error code; the store is written only on success.
template <typename Change> DWORD Modify(Change change)
{
    // Without a configuration folder nothing can be written, and this is reported as a missing
    // path.
    const std::string folder = Folder();
    if (folder.empty() || !MakeFolders(folder)) return ERROR_PATH_NOT_FOUND;
    int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return ErrorFromErrno(errno);
    // Blocks until the exclusive lock is held, retrying when a signal interrupts the wait.
    while (flock(dirfd, LOCK_EX) != 0 && errno == EINTR) {}
    DWORD result = ERROR_SUCCESS;
    Store store;
    // Starts from the file as it is now, under the lock, not from the read cache, so changes
    // another process wrote in the meantime are kept.
    result = Load(&store);
    if (result == ERROR_SUCCESS) result = change(store);
    if (result == ERROR_SUCCESS) {
        const std::string text = Serialize(store);
        // A text larger than Load accepts is refused before it can replace a readable file.
        if (text.size() > winbase::kMaxWholeFileBytes)
            result = ERROR_FILE_TOO_LARGE;  // it could not be read back
        else if (!winbase::WriteFileAtomic(winbase::RegistryStorePath(), text, 0600, g_rename))
            result = ERROR_CANTWRITE;
    }
    // The lock is held until the new file is in place.
    flock(dirfd, LOCK_UN);
    close(dirfd);
    return result;
}

// Caller holds g_lock; the handle is the counter value itself, which Resolve looks up again in
// g_handles.
HKEY NewHandle(const std::wstring& path, REGSAM sam)
{
    uintptr_t id = g_nextHandle++;
    g_handles[id] = OpenKey{path, sam};
    return reinterpret_cast<HKEY>(id);
}

}  // namespace

namespace winbase {

std::string RegistryStorePath()
{
    // Empty whenever Folder is, that is, when there is no configuration folder.
    const std::string folder = Folder();
    return folder.empty() ? std::string() : folder + "/registry";
}

RegistryRenameFn SetRegistryRenameForTest(RegistryRenameFn fn)
{
    // A null fn restores ::rename; the function in use before is returned, so a test can put it
    // back.
    std::lock_guard<std::mutex> guard(g_lock);
    RegistryRenameFn old = g_rename;
    g_rename = fn != nullptr ? fn : &::rename;
    return old;
}

}  // namespace winbase

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    // The result is cleared before any check, so every failure leaves it null.
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> parent = Resolve(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    // The sub-key is taken relative to the parent's path and lower-cased: sub-key A\B under a
    // handle opened on soft gives soft\a\b.
    std::wstring path = Lower(Join(parent->path, NormalizePath(lpSubKey ? lpSubKey : L"")));
    const Store* store = nullptr;
    DWORD err = LoadForReading(&store);
    if (err != ERROR_SUCCESS) return static_cast<LSTATUS>(err);
    // The root always opens even though the store need hold no entry for it; an empty sub-key
    // gives a new handle to the parent's key.
    if (!path.empty() && store->count(path) == 0) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(path, samDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                        PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> parent = Resolve(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::wstring sub = NormalizePath(lpSubKey ? lpSubKey : L"");
    bool created = false;
    const Store* probe = nullptr;
    DWORD err = LoadForReading(&probe);
    if (err != ERROR_SUCCESS) return static_cast<LSTATUS>(err);
    // The display names of the keys above come from the store; the new parts keep the caller's case.
    std::wstring full = Join(parent->path, sub);
    std::wstring lower = Lower(full);
    // Only a key missing from the cached copy leads to a write; an existing key, or the root when
    // the whole path is empty, opens without touching the file.
    if (!lower.empty() && probe->count(lower) == 0) {
        // Inside Modify the file is read again, and every prefix of the path gets an entry, so
        // creating soft\a\b also creates soft and soft\a when they are missing.
        err = Modify([&](Store& store) -> DWORD {
            size_t i = 0;
            while (i <= full.size()) {
                size_t j = full.find(L'\\', i);
                if (j == std::wstring::npos) j = full.size();
                std::wstring prefix = full.substr(0, j);
                Key& key = store[Lower(prefix)];
                if (key.name.empty()) {
                    key.name = prefix;
                    // created reflects the fresh load, so a key that another process made in the
                    // meantime reports REG_OPENED_EXISTING_KEY.
                    created = true;
                }
                i = j + 1;
            }
            return ERROR_SUCCESS;
        });
        if (err != ERROR_SUCCESS) return static_cast<LSTATUS>(err);
    }
    if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(lower, samDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey)
{
    // Root handles are never in the table, so closing one always succeeds; an unknown or already
    // closed handle fails.
    if (IsRoot(hKey)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(g_lock);
    return g_handles.erase(reinterpret_cast<uintptr_t>(hKey)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {

// The common start of the reading calls, under g_lock: the open key, which must allow queries, and
// the store as it is on disk.
LSTATUS ResolveForReading(HKEY hKey, std::optional<OpenKey>* key, const Store** store)
{
    *key = Resolve(hKey);
    if (!*key) return ERROR_INVALID_HANDLE;
    // Root handles carry KEY_ALL_ACCESS and always pass this check.
    if (((*key)->sam & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return static_cast<LSTATUS>(LoadForReading(store));
}

}  // namespace

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                         LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                         LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> key;
    const Store* current = nullptr;
    if (LSTATUS err = ResolveForReading(hKey, &key, &current); err != ERROR_SUCCESS) return err;
    const Store& store = *current;
    auto it = store.find(key->path);
    // The root needs no entry, so for the root a missing entry only means that it has no values.
    if (!key->path.empty() && it == store.end()) return ERROR_FILE_NOT_FOUND;  // deleted by someone else
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    // The trailing backslash keeps a sibling such as "ab" from counting as a child of "a".
    const std::wstring prefix = key->path.empty() ? L"" : key->path + L'\\';
    for (const auto& [path, k] : store) {
        // Only direct children count: no further backslash may follow the prefix, and a grandchild
        // whose parent has no entry is not counted at all.
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
            path.find(L'\\', prefix.size()) == std::wstring::npos) {
            ++subKeys;
            // The longest sub-key name, in wchar_t units and without a terminator.
            maxSub = std::max(maxSub, static_cast<DWORD>(path.size() - prefix.size()));
        }
    }
    if (it != store.end()) {
        for (const auto& [name, value] : it->second.values) {
            ++values;
            maxName = std::max(maxName, static_cast<DWORD>(name.size()));
            // Value names are measured in units, data in bytes.
            maxData = std::max(maxData, static_cast<DWORD>(value.data.size()));
        }
    }
    // Classes, security descriptors and write times are not kept, so they are reported as zero.
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
}

namespace {

// Copies a value's type and data as RegQueryValueEx and RegEnumValue do.
LSTATUS CopyData(const Value& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType) *lpType = value.type;
    // A data buffer without a size is an error; with neither, only the type is returned.
    if (lpcbData == nullptr) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(value.data.size());
    // A null buffer asks for the size only.
    if (lpData == nullptr) {
        *lpcbData = need;
        return ERROR_SUCCESS;
    }
    // A buffer that is too small receives nothing and learns the size: a four-byte value with
    // *lpcbData of 2 sets it to 4 and returns ERROR_MORE_DATA.
    if (*lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
    }
    if (need > 0) std::memcpy(lpData, value.data.data(), need);
    *lpcbData = need;
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> key;
    const Store* current = nullptr;
    if (LSTATUS err = ResolveForReading(hKey, &key, &current); err != ERROR_SUCCESS) return err;
    const Store& store = *current;
    auto it = store.find(key->path);
    // An index past the last value, or a key no longer in the store, ends the walk.
    if (it == store.end() || dwIndex >= it->second.values.size()) return ERROR_NO_MORE_ITEMS;
    auto v = it->second.values.begin();
    // Values are numbered in exact-name order, and each call steps through them from the start.
    std::advance(v, dwIndex);
    const std::wstring& name = v->first;
    // The buffer size counts the terminator: a five-unit name needs at least 6, and a short buffer
    // learns 5, the length without it.
    if (*lpcchValueName <= name.size()) {
        *lpcchValueName = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::wmemcpy(lpValueName, name.data(), name.size());
    lpValueName[name.size()] = L'\0';
    *lpcchValueName = static_cast<DWORD>(name.size());
    // The name is already written when the data copy reports ERROR_MORE_DATA.
    return CopyData(v->second, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // A null buffer is accepted only for empty data.
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> key = Resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->sam & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (key->path.empty()) return ERROR_ACCESS_DENIED;  // no values on the root itself
    std::wstring name = lpValueName ? lpValueName : L"";
    // The key must exist in the file as loaded under the lock; a key removed in the meantime gives
    // ERROR_FILE_NOT_FOUND.
    return static_cast<LSTATUS>(Modify([&](Store& store) -> DWORD {
        auto it = store.find(key->path);
        if (it == store.end()) return ERROR_FILE_NOT_FOUND;
        // An existing value of that name is replaced whole, its type included.
        Value& value = it->second.values[name];
        value.type = dwType;
        value.data.assign(reinterpret_cast<const char*>(lpData), cbData);
        return ERROR_SUCCESS;
    }));
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> key;
    const Store* current = nullptr;
    if (LSTATUS err = ResolveForReading(hKey, &key, &current); err != ERROR_SUCCESS) return err;
    const Store& store = *current;
    auto it = store.find(key->path);
    if (it == store.end()) return ERROR_FILE_NOT_FOUND;
    // Value names match exactly, case included, unlike key paths.
    auto v = it->second.values.find(lpValueName ? lpValueName : L"");
    if (v == it->second.values.end()) return ERROR_FILE_NOT_FOUND;
    return CopyData(v->second, lpType, lpData, lpcbData);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<OpenKey> key = Resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->sam & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::wstring name = lpValueName ? lpValueName : L"";
    return static_cast<LSTATUS>(Modify([&](Store& store) -> DWORD {
        auto it = store.find(key->path);
        if (it == store.end()) return ERROR_FILE_NOT_FOUND;
        // A name that is not present reports ERROR_FILE_NOT_FOUND, and since the change fails, the
        // file is not rewritten.
        return it->second.values.erase(name) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }));
}
