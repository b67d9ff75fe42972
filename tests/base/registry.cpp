// The per-user registry store: round trips, the file's mode and atomic replacement, an unreadable
// or too large store left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tempdir.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// A well-formed store of about `bytes` bytes (at most two less): one key with one binary value.
std::string StoreOfAbout(size_t bytes)
{
    // The header is followed by a run of hex digits, and the run has an even count so it always
    // makes whole bytes. The caller's size must exceed the header length plus one, or the unsigned
    // subtraction below wraps.
    std::string text = "KORVANE-REGISTRY 1\nkey \"Software\\\\KORVANE\"\nvalue \"big\" 3 hex ";
    // The padding is the room left after the header and the final newline, rounded down to even.
    // With header length H: for bytes = H+11, 10 digits are added and the total is H+11; for bytes
    // = H+12, 11 rounds to 10 and the total is H+11, one byte short.
    text.append((bytes - text.size() - 1) & ~size_t{1}, '0');
    return text + "\n";
}

// Each test gets its own store, because XDG_CONFIG_HOME points into a fresh scratch folder.
// `store` names the file the registry code is expected to write there.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is saved with a separate flag, so that TearDown can tell an unset variable
        // from an empty one and restore exactly what was there.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) m_old = old;
        m_hadOld = old != nullptr;
        // The variable must change before any registry call in the test, so that every read and
        // write lands under the scratch folder.
        setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        store = dir.Path("config/player/registry");
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function returning a value. On
    // failure the handle stays null, which callers check with ASSERT_NE before use.
    HKEY Create(const wchar_t* path, REGSAM sam = KEY_ALL_ACCESS)
    {
        HKEY h = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, sam, nullptr, &h, nullptr));
        return h;
    }
    // The size is the character count times sizeof(wchar_t), with no terminator added. Embedded
    // NULs are therefore stored exactly as given.
    LSTATUS SetText(HKEY h, const std::wstring& name, const std::wstring& text)
    {
        return RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    // The text of a value read back through a fresh handle (nothing cached in between).
    std::wstring GetText(const wchar_t* path, const std::wstring& name, LSTATUS* status = nullptr)
    {
        HKEY h = nullptr;
        // A new handle per read, so a result cannot come from state kept in an earlier handle.
        LSTATUS s = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &h);
        std::wstring out;
        if (s == ERROR_SUCCESS) {
            DWORD type = 0, size = 0;
            // The first query passes no buffer and only learns the byte size. The second fills a
            // string allocated to exactly that many characters, so the read-back length matches
            // what SetText wrote.
            s = RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
            if (s == ERROR_SUCCESS) {
                out.assign(size / sizeof(wchar_t), L'\0');
                s = RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size);
                EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
            }
            RegCloseKey(h);
        }
        // Holds the code of the first step that failed, or ERROR_SUCCESS. The returned text is
        // empty whenever the open or the size query failed.
        if (status) *status = s;
        return out;
    }
    std::vector<std::wstring> Names(const wchar_t* path)
    {
        HKEY h = nullptr;
        std::vector<std::wstring> names;
        // A key that cannot be opened yields an empty list, not a failure.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
        // Indices are read upward until the first non-success, normally ERROR_NO_MORE_ITEMS.
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // On input n is the buffer's capacity in characters. On success it is the name's
            // length without a terminator, which is why the string is built from (name, n).
            DWORD n = 256;
            if (RegEnumValueW(h, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, n);
        }
        RegCloseKey(h);
        return names;
    }

    // Constructed before SetUp and destroyed after TearDown, so the folder outlives every registry
    // call the test makes.
    ScratchDir dir;
    std::string store;

private:
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(RegistryTest, OddNamesAndDataRoundTrip)
{
    const std::vector<std::wstring> odd = {
        L"plain",
        L"a=b",
        L"[x]",
        L"]",
        L"line\nbreak\r\n",
        L"tab\there",
        L"quote\"back\\slash",
        L"用户名",
        L"trailing ",
        L" leading",
        L"\\u{41}",
        std::wstring(1, static_cast<wchar_t>(0xD800)),  // a lone surrogate still round-trips
        L"emoji \U0001F600"};
    // The trailing backslash is accepted, and the later reads open the same key without it and in
    // lower case.
    HKEY h = Create(L"Software\\KORVANE\\");
    ASSERT_NE(nullptr, h);
    for (const std::wstring& s : odd)
        ASSERT_EQ(ERROR_SUCCESS, SetText(h, s, L"data:" + s)) << winbase::WideToUtf8(s);
    // Names end at their terminator; data keeps every character, a NUL inside too.
    const std::wstring withNul(L"nul\0inside\0", 12);
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"zz", withNul));
    RegCloseKey(h);
    EXPECT_EQ(withNul, GetText(L"Software\\KORVANE", L"zz"));
    for (const std::wstring& s : odd) {
        LSTATUS st = 0;
        // The path is in lower case here, yet it reaches the key created above: key names match
        // without regard to case.
        EXPECT_EQ(L"data:" + s, GetText(L"software\\korvane", s, &st)) << winbase::WideToUtf8(s);
        EXPECT_EQ(ERROR_SUCCESS, st);
    }
    // Every value enumerates once, in character-code order.
    std::vector<std::wstring> want = odd;
    want.push_back(L"zz");
    // std::sort on wstring compares wchar_t values, which is the character-code order the
    // enumeration is expected to follow.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, Names(L"Software\\KORVANE"));
    // The file is text: a CJK name reads as itself in it.
    std::ifstream f(store, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The search uses the narrow literal's bytes, so the name must be stored in the file as text
    // rather than escaped.
    EXPECT_NE(std::string::npos, bytes.find("用户名"));
}

TEST_F(RegistryTest, ValueNamesAreCaseSensitiveKeyNamesAreNot)
{
    HKEY h = Create(L"Software\\KORVANE");
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"bob", L"1"));
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"Bob", L"2"));
    RegCloseKey(h);
    // Two values differing only in case both survive. "Bob" sorts first because 'B' has a lower
    // code than 'b'.
    EXPECT_EQ((std::vector<std::wstring>{L"Bob", L"bob"}), Names(L"SOFTWARE\\korvane"));
    EXPECT_EQ(L"2", GetText(L"Software\\KORVANE", L"Bob"));
}

TEST_F(RegistryTest, CallsAsWindowsAnswersThem)
{
    HKEY h = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Missing", 0, KEY_READ, &h));
    DWORD disp = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp));
    // The key did not exist before this call, so the disposition must report a new key.
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disp);
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"longer-name", L"abc"));
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"n", L"abcdef"));
    DWORD values = 0, maxName = 0, maxData = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              &maxName, &maxData, nullptr, nullptr));
    EXPECT_EQ(2u, values);
    // 11 is the length in characters of "longer-name", the longest name. The largest data is
    // "abcdef": 6 characters' worth of bytes.
    EXPECT_EQ(11u, maxName);
    EXPECT_EQ(6 * sizeof(wchar_t), maxData);
    // Small buffers: ERROR_MORE_DATA with the sizes needed.
    wchar_t name[4];
    // Both buffers are deliberately too small: 4 characters for an 11-character name, and 2 bytes
    // for text data.
    DWORD n = 4, cb = 2;
    BYTE data[2];
    // Index 0 is "longer-name", since 'l' sorts before 'n'. The call reports the 11 characters it
    // needed.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(h, 0, name, &n, nullptr, nullptr, data, &cb));
    EXPECT_EQ(11u, n);
    // n was overwritten by the previous call and must be reset to the real capacity.
    n = 4;
    // Index 1 is "n": its name fits, but its 6-character data does not fit 2 bytes, so cb reports
    // the bytes needed.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(h, 1, name, &n, nullptr, nullptr, data, &cb));
    EXPECT_EQ(6 * sizeof(wchar_t), cb);
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(h, 2, name, &n, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(h, L"n"));
    // Deleting an already deleted value is not treated as success.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(h, L"n"));
    RegCloseKey(h);
    // A read-only handle cannot write; a closed one is refused.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\K", 0, KEY_READ, &h));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetText(h, L"x", L"y"));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
    // The handle is reused after RegCloseKey succeeded on it.
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetText(h, L"x", L"y"));
    // A DWORD keeps its type and bytes.
    h = Create(L"Software\\K");
    // Four distinct bytes, so any reordering or truncation shows up in the comparison.
    DWORD v = 0x01020304, type = 0, size = sizeof v, back = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(h, L"d", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, L"d", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(v, back);
    RegCloseKey(h);
}

TEST_F(RegistryTest, StoreIsPrivateEvenUnderUmaskZero)
{
    // With umask 0, default permissions would leave the new file and folder open to everyone. The
    // store must set its own modes regardless.
    mode_t old = umask(0);
    HKEY h = Create(L"Software\\KORVANE");
    LSTATUS s = SetText(h, L"u", L"v");
    // The old umask is restored before any ASSERT, so a failure cannot leave later tests running
    // with umask 0.
    umask(old);
    RegCloseKey(h);
    ASSERT_EQ(ERROR_SUCCESS, s);
    struct stat st {};
    ASSERT_EQ(0, stat(store.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, stat(dir.Path("config/player").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("config/player"))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(1, files);
}

int g_renameCalls = 0;
// Stands in for rename(2): counts the call and fails with errno set to EIO.
int FailingRename(const char*, const char*)
{
    ++g_renameCalls;
    errno = EIO;
    return -1;
}

TEST_F(RegistryTest, FailedRenameKeepsTheOldFile)
{
    HKEY h = Create(L"Software\\KORVANE");
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"keep", L"old"));
    std::string before = dir.Read("config/player/registry");
    g_renameCalls = 0;
    // The hook is restored right after the write and before any ASSERT, so later tests use the
    // real rename.
    winbase::RegistryRenameFn previous = winbase::SetRegistryRenameForTest(&FailingRename);
    LSTATUS s = SetText(h, L"keep", L"new");
    winbase::SetRegistryRenameForTest(previous);
    RegCloseKey(h);
    // One attempt only: the write does not retry a failed rename.
    EXPECT_EQ(1, g_renameCalls);
    EXPECT_NE(ERROR_SUCCESS, s);
    EXPECT_EQ(before, dir.Read("config/player/registry"));
    EXPECT_EQ(L"old", GetText(L"Software\\KORVANE", L"keep"));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("config/player"))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(1, files);  // the temporary file was removed
}

TEST_F(RegistryTest, ReadsSeeTheStoreReplacedByAnotherProgram)
{
    HKEY h = Create(L"Software\\KORVANE");
    ASSERT_EQ(ERROR_SUCCESS, SetText(h, L"who", L"mine"));
    RegCloseKey(h);
    // Kept so the last case can put this program's own store back.
    const std::string mine = dir.Read("config/player/registry");
    const std::string theirs = "KORVANE-REGISTRY 1\nkey \"Software\"\nkey \"Software\\\\KORVANE\"\n"
                               "value \"who\" 1 sz \"them\"\n";
    struct Case {
        const char* what;
        const char* contents;  // nullptr: the store removed
        LSTATUS status;
        const wchar_t* text;
    };
    // Order matters. Each case starts from the file the previous case left, and "back" restores
    // the original contents.
    const Case cases[] = {
        {"replaced", theirs.c_str(), ERROR_SUCCESS, L"them"},
        {"removed", nullptr, ERROR_FILE_NOT_FOUND, L""},
        {"damaged", "KORVANE-REGISTRY 1\nvalue\n", ERROR_REGISTRY_CORRUPT, L""},
        {"back", mine.c_str(), ERROR_SUCCESS, L"mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read once more first, so that what is read next must not come from this read.
        GetText(L"Software\\KORVANE", L"who");
        // Another program replaces the file as this one does: a new file renamed into place.
        if (c.contents == nullptr) {
            std::filesystem::remove(store);
        } else {
            dir.Write("config/player/other", c.contents);
            // The rename swaps in a new file under the same path, as the registry's own writes do,
            // so anything tied to the old file's identity goes stale.
            std::filesystem::rename(dir.Path("config/player/other"), store);
        }
        LSTATUS status = ERROR_SUCCESS;
        EXPECT_EQ(c.text, GetText(L"Software\\KORVANE", L"who", &status));
        EXPECT_EQ(c.status, status);
    }
}

TEST_F(RegistryTest, StoreLivesInTheHomeConfigFolderWithoutXdgConfigHome)
{
    const char* saved = std::getenv("HOME");
    // An unset HOME is remembered as empty and handled at the end.
    const std::string old = saved ? saved : "";
    // Without XDG_CONFIG_HOME, the path is expected to fall back to HOME/.config.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir.Path("home").c_str(), 1);
    EXPECT_EQ(dir.Path("home/.config/player/registry"), winbase::RegistryStorePath());
    HKEY h = Create(L"Software\\KORVANE");
    EXPECT_EQ(ERROR_SUCCESS, SetText(h, L"where", L"home"));
    RegCloseKey(h);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path("home/.config/player/registry")));
    // Set first, then unset if it was not there before. The fixture's TearDown restores
    // XDG_CONFIG_HOME afterwards.
    setenv("HOME", old.c_str(), 1);
    if (!saved) unsetenv("HOME");
}

TEST_F(RegistryTest, UnreadableStoreIsNeverOverwritten)
{
    struct Case {
        const char* what;
        bool folder;           // a folder in the store's place
        const char* contents;  // the damaged file
    };
    const Case cases[] = {
        {"not a store", false, "hello\n"},
        {"bad escape", false, "KORVANE-REGISTRY 1\nkey \"Software\"\nvalue \"a\\q\" 1 sz \"x\"\n"},
        {"value before key", false, "KORVANE-REGISTRY 1\nvalue \"a\" 1 sz \"x\"\n"},
        {"cut short", false, "KORVANE-REGISTRY 1\nkey \"Software\""},
        {"odd hex", false, "KORVANE-REGISTRY 1\nkey \"S\"\nvalue \"a\" 3 hex 123\n"},
        {"a folder", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears whatever the previous case left, a file or a folder.
        std::filesystem::remove_all(store);
        // Recreates the parent folder, which may not exist yet on the first case.
        std::filesystem::create_directories(dir.Path("config/player"));
        if (c.folder) {
            std::filesystem::create_directory(store);
        } else {
            dir.Write("config/player/registry", c.contents);
        }
        HKEY h = nullptr;
        EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &h));
        EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &h, nullptr));
        // Even through a handle opened on the root.
        EXPECT_NE(ERROR_SUCCESS, RegSetValueExW(HKEY_LOCAL_MACHINE, L"x", 0, REG_SZ, nullptr, 0));
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(store));
        } else {
            // The damaged bytes are byte-for-byte unchanged, so no call rewrote the file.
            EXPECT_EQ(c.contents, dir.Read("config/player/registry"));
        }
    }
}

// A store past the limit is refused before it is read, whether it grew there or is 6 GB of nothing;
// no call then writes over it, not even through a handle opened while it was small.
TEST_F(RegistryTest, StoreTooLargeIsRefusedUnreadAndNeverOverwritten)
{
    // Opened before any oversized file is put in place. Its later calls test that an existing
    // handle does not bypass the size check.
    HKEY open = Create(L"Software\\KORVANE");
    ASSERT_NE(nullptr, open);
    struct Case {
        const char* what;
        uint64_t size;
        bool sparse;  // no contents, only a length
    };
    // limit + 2 still exceeds the limit after StoreOfAbout's rounding, which can lose one byte.
    // 6ull << 30 is 6 GiB.
    const Case cases[] = {
        {"a store just past the limit", winbase::kMaxWholeFileBytes + 2, false},
        {"6 GB", 6ull << 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sparse case writes an empty file, and truncate then extends it to full length
        // without writing any contents.
        const std::string contents = c.sparse ? std::string() : StoreOfAbout(c.size);
        dir.Write("config/player/registry", contents);
        if (c.sparse) {
            ASSERT_EQ(0, truncate(store.c_str(), static_cast<off_t>(c.size)));
        }
        struct stat before {};
        ASSERT_EQ(0, stat(store.c_str(), &before));
        // Guards both cases, so the calls below really meet a store over the limit.
        ASSERT_GT(static_cast<uint64_t>(before.st_size), winbase::kMaxWholeFileBytes);

        HKEY h = nullptr;
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KORVANE", 0, KEY_READ, &h));
        DWORD size = 0;
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, RegQueryValueExW(open, L"big", nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, SetText(open, L"carol", L"hash"));
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, RegDeleteValueW(open, L"big"));
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Other", 0, nullptr, 0,
                                                        KEY_ALL_ACCESS, nullptr, &h, nullptr));

        struct stat after {};
        ASSERT_EQ(0, stat(store.c_str(), &after));
        // An unchanged inode and size show the file was neither replaced by a rename nor rewritten
        // in place.
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_size, after.st_size);
        if (!c.sparse) {
            // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print megabytes of
            // contents.
            EXPECT_TRUE(contents == dir.Read("config/player/registry"));
        }
    }
    RegCloseKey(open);
}

// A change that would take the store past the limit, where it could not be read back, writes nothing.
TEST_F(RegistryTest, ChangeThatWouldOutgrowTheLimitWritesNothing)
{
    // No registry call has run yet to create the folder, and Write needs it to exist.
    std::filesystem::create_directories(dir.Path("config/player"));
    // This leaves roughly 64 bytes of room, which a value of 100 characters cannot fit into.
    const std::string nearlyFull = StoreOfAbout(winbase::kMaxWholeFileBytes - 64);
    dir.Write("config/player/registry", nearlyFull);
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KORVANE", 0, KEY_ALL_ACCESS, &h));
    EXPECT_EQ(ERROR_FILE_TOO_LARGE, SetText(h, L"carol", std::wstring(100, L'h')));
    EXPECT_TRUE(nearlyFull == dir.Read("config/player/registry"));
    // What still fits is written and read back.
    EXPECT_EQ(ERROR_SUCCESS, SetText(h, L"dan", L"h"));
    EXPECT_EQ(L"h", GetText(L"Software\\KORVANE", L"dan"));
    RegCloseKey(h);
}

}  // namespace
