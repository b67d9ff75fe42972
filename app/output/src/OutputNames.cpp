/*
 * Builds the names and paths of output files and keeps a process-wide registry of the paths
 * running jobs hold. MakeUniquePath and COutputReservation::Reserve both take the registry's mutex
 * while searching for the first candidate that is neither on disk nor registered. Reserve also
 * inserts its key before the lock drops, so two jobs choosing at the same moment never get the
 * same path. Keys are the resolved folder plus the file name, so different spellings of one folder
 * collide as they should.
 */
#include "OutputNames.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <set>

#include <sys/stat.h>

#include <win/text.h>

namespace {

size_t Utf8Bytes(wchar_t c)
{
    const auto u = static_cast<uint32_t>(c);
    // Counts the UTF-8 bytes of one wchar_t read as a code point. Example: 'é' (0xE9) takes 2
    // bytes and a CJK character takes 3.
    if (u < 0x80) return 1;
    if (u < 0x800) return 2;
    if (u < 0x10000) return 3;
    return 4;
}

bool Exists(const std::wstring& path)
{
    struct stat st {};
    // lstat is used so that a dangling symbolic link at the name still counts as taken.
    return ::lstat(winbase::WideToUtf8(path).c_str(), &st) == 0;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The names the program's running jobs hold; made on first use.
struct Reservations {
    std::mutex lock;
    std::set<std::wstring> keys;
};
Reservations& TheReservations()
{
    // The static is built on the first call and shared by every job afterwards.
    static Reservations r;
    return r;
}

// The path with its folder resolved, so "/a/b/" and "/a/./b" or a link to the folder are one name.
std::wstring ReservationKey(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"/\\");
    // A bare name with no folder is its own key.
    if (sep == std::wstring::npos) return path;
    // A path directly under "/" resolves the root itself rather than an empty folder.
    const std::string folder = winbase::WideToUtf8(sep == 0 ? std::wstring(L"/") : path.substr(0, sep));
    char resolved[PATH_MAX];
    // If realpath cannot resolve the folder (for example, it is missing), the path as given
    // becomes the key, so it only matches the same spelling.
    if (::realpath(folder.c_str(), resolved) == nullptr) return path;
    std::wstring key = winbase::Utf8ToWide(resolved);
    if (key.empty() || key.back() != L'/') key += L'/';
    return key + path.substr(sep + 1);
}

// Under the registry's lock: the first path neither on disk nor held.
std::wstring FirstFreePath(const std::wstring& folder, const std::wstring& name, const std::wstring& ext,
                           const std::set<std::wstring>& held)
{
    std::wstring base = folder;
    while (!base.empty() && IsSeparator(base.back()))
        base.pop_back();
    size_t skip = 0;
    while (skip < name.size() && IsSeparator(name[skip]))
        ++skip;
    // The folder's trailing separators and the name's leading ones are stripped, so exactly one
    // "/" joins them. Example: "/out/" and "/a" give "/out/a". An empty folder gives the bare
    // name.
    if (!folder.empty()) base += L'/';
    base += name.substr(skip);
    std::wstring path = base + ext;
    // Suffixes count up from _1 until one is free. Example: with "x.mp4" and "x_1.mp4" taken,
    // "x_2.mp4" is returned.
    for (int n = 1; Exists(path) || held.count(ReservationKey(path)) != 0; ++n)
        path = base + L"_" + std::to_wstring(n) + ext;
    return path;
}

}  // namespace

std::wstring SafeNamePart(const std::wstring& text, size_t maxBytes)
{
    std::wstring out;
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        // Characters are replaced before they are measured, so a replaced one costs one byte. Only
        // the first character is checked for a dot.
        if (IsSeparator(c) || static_cast<uint32_t>(c) < 0x20 || c == 0x7F || (i == 0 && c == L'.')) c = L'_';
        const size_t n = Utf8Bytes(c);
        // The loop stops at the first character that would pass maxBytes, so the cut never splits
        // a character's UTF-8 bytes.
        if (bytes + n > maxBytes) break;
        out.push_back(c);
        bytes += n;
    }
    return out;
}

std::wstring SourceNameStem(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"/\\");
    std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    const size_t dot = name.rfind(L'.');
    // dot > 0 keeps a name like ".hidden" whole. Only the last extension goes: "a.b.avi" gives
    // "a.b".
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

std::wstring ReplaceStartTime(const std::wstring& path, int oldHour, int oldMinute, int oldSecond, int newHour,
                              int newMinute, int newSecond)
{
    wchar_t from[16];
    wchar_t to[16];
    std::swprintf(from, 16, L"%02d%02d%02d", oldHour, oldMinute, oldSecond);
    std::swprintf(to, 16, L"%02d%02d%02d", newHour, newMinute, newSecond);
    const size_t sep = path.find_last_of(L"/\\");
    const size_t nameStart = sep == std::wstring::npos ? 0 : sep + 1;
    const std::wstring f(from);
    const size_t at = path.find(f, nameStart);
    // The path comes back unchanged when the old time is not in the file name, or when a field
    // does not print as two digits (a negative or three-digit value). Example: old 9:05:03 looks
    // for "090503".
    if (at == std::wstring::npos || f.size() != 6 || std::wcslen(to) != 6) return path;
    std::wstring out = path;
    out.replace(at, 6, to);
    return out;
}

std::wstring PlateTimeName(const std::wstring& plate, int year, int month, int day, int hour, int minute, int second,
                           int channel)
{
    wchar_t tail[64];
    std::swprintf(tail, 64, L"%04d%02d%02d_%02d%02d%02d_%02d", year, month, day, hour, minute, second, channel);
    const std::wstring t(tail);
    // Room for the time, a "_N" suffix and an extension.
    const size_t room = kMaxFileNameBytes - t.size() - 1 - 16;
    const std::wstring safe = SafeNamePart(plate, room);
    return safe.empty() ? t : safe + L"_" + t;
}

std::wstring MakeUniquePath(const std::wstring& folder, const std::wstring& name, const std::wstring& ext)
{
    Reservations& r = TheReservations();
    std::lock_guard<std::mutex> guard(r.lock);
    return FirstFreePath(folder, name, ext, r.keys);
}

COutputReservation& COutputReservation::operator=(COutputReservation&& other) noexcept
{
    // The self-move guard matters: without it, Release would drop the very key being kept.
    if (this != &other) {
        Release();
        m_key = std::exchange(other.m_key, {});
    }
    return *this;
}

std::wstring COutputReservation::Reserve(const std::wstring& folder, const std::wstring& name, const std::wstring& ext)
{
    // The earlier name is released first, so this same call may choose it again.
    Release();
    Reservations& r = TheReservations();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::wstring path = FirstFreePath(folder, name, ext, r.keys);
    // The resolved key is stored, not the returned path, so Release and IsOutputPathReserved
    // compare the same form.
    m_key = ReservationKey(path);
    r.keys.insert(m_key);
    return path;
}

void COutputReservation::Release()
{
    // A reservation that holds nothing, or has been moved from, does nothing here.
    if (m_key.empty()) return;
    Reservations& r = TheReservations();
    std::lock_guard<std::mutex> guard(r.lock);
    r.keys.erase(m_key);
    m_key.clear();
}

bool IsOutputPathReserved(const std::wstring& path)
{
    Reservations& r = TheReservations();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.keys.count(ReservationKey(path)) != 0;
}
