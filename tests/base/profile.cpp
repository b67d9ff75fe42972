#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "tempdir.h"
#include "win/diag.h"
#include "win/error.h"
#include "win/profile.h"
#include "win/text.h"

// Every umask call of the program passes here: the process's umask is shared by its threads, so a
// call that sets it, even briefly, changes the mode of files other threads create meanwhile.
std::atomic<int> g_umaskCalls{0};
extern "C" mode_t umask(mode_t mask)
{
    ++g_umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

enum class Op { Get, GetInt, Write };

struct Row {
    const char* what;
    std::optional<std::string> file;  // nullopt: the file does not exist
    Op op;
    const wchar_t* app;
    const wchar_t* key;
    const wchar_t* arg;                   // default (Get), value (Write)
    int size;                             // buffer size (Get), default (GetInt)
    std::wstring want;                    // buffer contents up to the returned length + 1 (Get)
    long long wantRet;                    // returned length (Get), value (GetInt), BOOL (Write)
    std::optional<std::string> wantFile;  // file after a write
};

std::string Utf16Le(const std::wstring& w)
{
    std::string out = "\xFF\xFE";
    for (wchar_t c : w) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return out;
}

const std::string kBase = "[a]\n; note\nk=1\n\n[b]\nx=2\n";

}  // namespace

TEST(Profile, SemanticsTable)
{
    using namespace std::string_literals;
    const Row rows[] = {
        {"names are case-insensitive", "[Config]\nLang=en\n", Op::Get, L"CONFIG", L"LANG", L"", 64, L"en", 2, {}},
        {"value trimmed, outer quotes removed",
         "[a]\n  k  =  \"  v  \"  \n",
         Op::Get,
         L"a",
         L"k",
         L"",
         64,
         L"  v  ",
         5,
         {}},
        {"single quotes removed", "[a]\nk='x'\n", Op::Get, L"a", L"k", L"", 64, L"x", 1, {}},
        {"unmatched quotes kept", "[a]\nk=\"x'\n", Op::Get, L"a", L"k", L"", 64, L"\"x'", 3, {}},
        {"value may hold '='", "[a]\nk=x=y\n", Op::Get, L"a", L"k", L"", 64, L"x=y", 3, {}},
        {"first of duplicate sections", "[a]\nk=1\n[A]\nk=2\n", Op::Get, L"a", L"k", L"", 64, L"1", 1, {}},
        {"missing key: default without trailing blanks", "[a]\n", Op::Get, L"a", L"k", L"dflt  ", 64, L"dflt", 4, {}},
        {"missing file: default", std::nullopt, Op::Get, L"a", L"k", L"d", 64, L"d", 1, {}},
        {"null default is empty", "[a]\n", Op::Get, L"a", L"zz", nullptr, 64, L"", 0, {}},
        {"value truncated to size-1", "[a]\nk=abcdef\n", Op::Get, L"a", L"k", L"", 4, L"abc", 3, {}},
        {"section names", "[one]\nq=1\n[two]\n", Op::Get, nullptr, nullptr, L"", 64, L"one\0two\0\0"s, 8, {}},
        {"key list truncated: size-2",
         "[s]\nalpha=1\nbeta=2\n",
         Op::Get,
         L"s",
         nullptr,
         L"",
         8,
         L"alpha\0\0\0"s,
         6,
         {}},
        {"key list of missing section", "[s]\n", Op::Get, L"t", nullptr, L"", 8, L"\0\0"s, 0, {}},
        {"UTF-16 LE file with BOM", Utf16Le(L"[a]\r\nk=\u00E9\r\n"), Op::Get, L"a", L"k", L"", 64, L"\u00E9", 1, {}},
        {"UTF-8 BOM skipped", "\xEF\xBB\xBF[a]\nk=v\n", Op::Get, L"a", L"k", L"", 64, L"v", 1, {}},
        {"non-UTF-8 file read as GB18030", "[a]\nk=\xD6\xD0\n", Op::Get, L"a", L"k", L"", 64, L"\u4E2D", 1, {}},
        {"comment lines are not keys", "[a]\n;k=1\n", Op::Get, L"a", L";k", L"none", 64, L"none", 4, {}},

        {"int: negative", "[a]\nn=-42\n", Op::GetInt, L"a", L"n", nullptr, 7, L"", -42, {}},
        {"int: up to the first non-digit", "[a]\nn=12abc\n", Op::GetInt, L"a", L"n", nullptr, 7, L"", 12, {}},
        {"int: no digits is 0", "[a]\nn=abc\n", Op::GetInt, L"a", L"n", nullptr, 7, L"", 0, {}},
        {"int: plus sign and blanks", "[a]\nn= +5 \n", Op::GetInt, L"a", L"n", nullptr, 7, L"", 5, {}},
        {"int: empty value gives default", "[a]\nn=\n", Op::GetInt, L"a", L"n", nullptr, 7, L"", 7, {}},
        {"int: missing key gives default", "[a]\n", Op::GetInt, L"A", L"n", nullptr, -3, L"", -3, {}},
        {"int: quoted", "[a]\nn=\"9\"\n", Op::GetInt, L"a", L"n", nullptr, 7, L"", 9, {}},

        {"write replaces the value in place", kBase, Op::Write, L"A", L"K", L"5", 0, L"", TRUE,
         "[a]\n; note\nK=5\n\n[b]\nx=2\n"},
        {"write adds a key after the section's last line", kBase, Op::Write, L"a", L"new", L"v", 0, L"", TRUE,
         "[a]\n; note\nk=1\nnew=v\n\n[b]\nx=2\n"},
        {"write adds a section at the end", kBase, Op::Write, L"c", L"y", L"3", 0, L"", TRUE, kBase + "[c]\ny=3\n"},
        {"null value deletes the key", kBase, Op::Write, L"A", L"k", nullptr, 0, L"", TRUE,
         "[a]\n; note\n\n[b]\nx=2\n"},
        {"null key deletes the section", kBase, Op::Write, L"B", nullptr, nullptr, 0, L"", TRUE,
         "[a]\n; note\nk=1\n\n"},
        {"deleting a missing key changes nothing", kBase, Op::Write, L"a", L"zz", nullptr, 0, L"", TRUE, kBase},
        {"write creates a missing file", std::nullopt, Op::Write, L"s", L"k", L"v", 0, L"", TRUE, "[s]\nk=v\n"},
        {"line ends kept", "[a]\r\nk=1\r\n", Op::Write, L"a", L"k", L"2", 0, L"", TRUE, "[a]\r\nk=2\r\n"},
        {"a line break in a value is refused", kBase, Op::Write, L"a", L"k", L"x\n[b]\nx=evil", 0, L"", FALSE, kBase},
        {"'=' in a key is refused", kBase, Op::Write, L"a", L"k=1", L"v", 0, L"", FALSE, kBase},
        {"']' in a section name is refused", kBase, Op::Write, L"a]x", L"k", L"v", 0, L"", FALSE, kBase},
        {"a key beginning with '[' is refused", kBase, Op::Write, L"a", L"[Evil", L"v", 0, L"", FALSE, kBase},
        {"a key beginning with ';' is refused", kBase, Op::Write, L"a", L";k", L"v", 0, L"", FALSE, kBase},
        {"a key beginning with '#' is refused", kBase, Op::Write, L"a", L"#k", L"v", 0, L"", FALSE, kBase},
        {"a key with a leading blank is refused", kBase, Op::Write, L"a", L" k", L"v", 0, L"", FALSE, kBase},
        {"a key with a trailing tab is refused", kBase, Op::Write, L"a", L"k\t", L"v", 0, L"", FALSE, kBase},
        {"a section with a leading blank is refused", kBase, Op::Write, L" a", L"k", L"v", 0, L"", FALSE, kBase},
        {"a section with a trailing blank is refused", kBase, Op::Write, L"a ", L"k", L"v", 0, L"", FALSE, kBase},
        {"'[' inside a key is fine", kBase, Op::Write, L"a", L"k[1]", L"v", 0, L"", TRUE,
         "[a]\n; note\nk=1\nk[1]=v\n\n[b]\nx=2\n"},
        {"UTF-8 BOM kept, text written as UTF-8", "\xEF\xBB\xBF[a]\nk=1\n", Op::Write, L"a", L"k", L"\u4E2D", 0, L"",
         TRUE, "\xEF\xBB\xBF[a]\nk=\xE4\xB8\xAD\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ScratchDir dir;
        std::wstring path = dir.WPath("t.ini");
        if (r.file) dir.Write("t.ini", *r.file);
        switch (r.op) {
        case Op::Get: {
            std::vector<wchar_t> buf(static_cast<size_t>(r.size) + 4, L'#');
            DWORD got =
                GetPrivateProfileStringW(r.app, r.key, r.arg, buf.data(), static_cast<DWORD>(r.size), path.c_str());
            EXPECT_EQ(static_cast<long long>(got), r.wantRet);
            EXPECT_EQ(std::wstring(buf.data(), r.want.size()), r.want);
            if (r.app && r.key) {  // lists carry their own end
                EXPECT_EQ(buf[r.want.size()], L'\0');
            }
            EXPECT_EQ(buf[static_cast<size_t>(r.size)], L'#');  // nothing written past the buffer
            break;
        }
        case Op::GetInt:
            EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(r.app, r.key, r.size, path.c_str())), r.wantRet);
            break;
        case Op::Write:
            EXPECT_EQ(WritePrivateProfileStringW(r.app, r.key, r.arg, path.c_str()), r.wantRet);
            ASSERT_TRUE(r.wantFile.has_value());
            EXPECT_EQ(dir.Read("t.ini"), *r.wantFile);
            break;
        }
    }
}

TEST(Profile, WriteThenReadBackAndNarrowForms)
{
    ScratchDir dir;
    std::string path = dir.Path("n.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "Name", "  \xE4\xB8\xAD\xE6\x96\x87  ", path.c_str()));
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("main", "name", "", buf, sizeof buf, path.c_str()), 6u);  // trimmed on read
    EXPECT_STREQ(buf, "\xE4\xB8\xAD\xE6\x96\x87");
    // A narrow buffer too small for the second character keeps only whole characters.
    char small[5];
    GetPrivateProfileStringA("main", "name", "", small, sizeof small, path.c_str());
    EXPECT_STREQ(small, "\xE4\xB8\xAD");
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "Count", "-12", path.c_str()));
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("MAIN", "COUNT", 0, path.c_str())), -12);
    wchar_t section[64];
    std::wstring wpath = winbase::Utf8ToWide(path);
    DWORD n = GetPrivateProfileSectionW(L"MAIN", section, 64, wpath.c_str());
    EXPECT_EQ(n, 18u);  // both entries with their terminators, without the closing one
    EXPECT_EQ(std::wstring(section, n + 1), std::wstring(L"Name=\u4E2D\u6587\0Count=-12\0\0", 19));
}

TEST(Profile, CacheFollowsChangesMadeByOthers)
{
    ScratchDir dir;
    std::wstring path = dir.WPath("c.ini");
    dir.Write("c.ini", "[a]\nk=old\n");
    wchar_t buf[32];
    GetPrivateProfileStringW(L"a", L"k", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"old");
    // Same size, new contents, written by someone else through a new file.
    dir.Write("c.tmp", "[a]\nk=new\n");
    std::filesystem::rename(dir.Path("c.tmp"), dir.Path("c.ini"));
    GetPrivateProfileStringW(L"a", L"k", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"new");
}

TEST(Profile, WritesAreAtomicAndKeepPermissions)
{
    ScratchDir dir;
    std::wstring path = dir.WPath("p.ini");
    dir.Write("p.ini", "[a]\nk=1\n");
    chmod(dir.Path("p.ini").c_str(), 0600);
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"k", L"2", path.c_str()));
    struct stat st;
    ASSERT_EQ(stat(dir.Path("p.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Dir())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);  // no temporary file left behind
    // A file that cannot be read is not replaced by one holding only the new key.
    if (geteuid() != 0) {  // root reads everything
        chmod(dir.Path("p.ini").c_str(), 0200);
        EXPECT_FALSE(WritePrivateProfileStringW(L"a", L"other", L"x", path.c_str()));
        chmod(dir.Path("p.ini").c_str(), 0600);
        EXPECT_EQ(dir.Read("p.ini"), "[a]\nk=2\n");
    }
    // A folder in place of the file is refused too.
    std::filesystem::create_directory(dir.Path("d.ini"));
    EXPECT_FALSE(WritePrivateProfileStringW(L"a", L"k", L"v", dir.WPath("d.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("d.ini")));
    // A folder that does not exist: failure, not a crash.
    std::wstring missing = dir.WDir() + L"no/such/x.ini";
    EXPECT_FALSE(WritePrivateProfileStringW(L"a", L"k", L"v", missing.c_str()));
}

TEST(Profile, ConcurrentWritersLoseNothing)
{
    ScratchDir dir;
    std::wstring path = dir.WPath("m.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                WritePrivateProfileStringW(L"s", key.c_str(), std::to_wstring(i).c_str(), path.c_str());
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"s", key.c_str(), -1, path.c_str())), i) << key;
        }
}

// Two processes that each add their own keys to one file: every key of both is there at the end,
// as when two windows of the program write Player.ini.
TEST(Profile, TwoProcessesWritingOneFileLoseNothing)
{
    ScratchDir dir;
    const std::wstring path = dir.WPath("Player.ini");
    constexpr int kWrites = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                const std::wstring key = L"p" + std::to_wstring(c) + L"_" + std::to_wstring(i);
                ok = WritePrivateProfileStringW(L"s", key.c_str(), std::to_wstring(i).c_str(), path.c_str()) && ok;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    int lost = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kWrites; ++i) {
            const std::wstring key = L"p" + std::to_wstring(c) + L"_" + std::to_wstring(i);
            if (static_cast<int>(GetPrivateProfileIntW(L"s", key.c_str(), -1, path.c_str())) != i) ++lost;
        }
    EXPECT_EQ(lost, 0) << "of " << 2 * kWrites;
    // The lock leaves nothing beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), std::filesystem::directory_iterator()), 1);
}

// A new file gets the mode open would give it under the process's umask, which is read and never
// set.
TEST(Profile, NewFileTakesTheUmaskWithoutChangingIt)
{
    ScratchDir dir;
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t saved = static_cast<mode_t>(syscall(SYS_umask, mask));
        const std::string name = "new" + std::to_string(mask) + ".ini";
        g_umaskCalls = 0;
        const BOOL written = WritePrivateProfileStringW(L"a", L"k", L"v", dir.WPath(name).c_str());
        const int calls = g_umaskCalls;
        syscall(SYS_umask, saved);
        ASSERT_TRUE(written);
        EXPECT_EQ(calls, 0) << "the umask was set while the file was made";
        struct stat st;
        ASSERT_EQ(stat(dir.Path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

TEST(Profile, MixedEncodingLinesSurviveAWriteElsewhere)
{
    ScratchDir dir;
    std::wstring path = dir.WPath("mixed.ini");
    // UTF-8 lines, one line in the old Chinese code page (GB18030 "\u4E2D"), CR LF on one line only.
    const std::string utf8Lines = "[a]\nname=\xE4\xB8\xAD\xE6\x96\x87\nplace=caf\xC3\xA9\r\n";
    const std::string gbLine = "old=\xD6\xD0\n";
    const std::string tail = "[b]\n; \xE6\xB3\xA8 comment\nx=1\n";
    dir.Write("mixed.ini", utf8Lines + gbLine + tail);

    wchar_t buf[32];
    GetPrivateProfileStringW(L"a", L"name", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"\u4E2D\u6587");
    GetPrivateProfileStringW(L"a", L"old", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"\u4E2D");

    ASSERT_TRUE(WritePrivateProfileStringW(L"b", L"y", L"\u00E9", path.c_str()));
    // Every line the write did not touch is byte for byte what it was.
    EXPECT_EQ(dir.Read("mixed.ini"), utf8Lines + gbLine + "[b]\n; \xE6\xB3\xA8 comment\nx=1\ny=\xC3\xA9\r\n");
    GetPrivateProfileStringW(L"a", L"name", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"\u4E2D\u6587");
    GetPrivateProfileStringW(L"a", L"place", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"caf\u00E9");

    // The old line itself, once written, becomes UTF-8; the others still do not move.
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"old", L"\u65B0", path.c_str()));
    const std::string now = dir.Read("mixed.ini");
    EXPECT_EQ(now.substr(0, utf8Lines.size()), utf8Lines);
    EXPECT_NE(now.find("old=\xE6\x96\xB0\r\n"), std::string::npos) << now;
    EXPECT_EQ(now.find("\xD6\xD0"), std::string::npos);
    GetPrivateProfileStringW(L"a", L"old", L"", buf, 32, path.c_str());
    EXPECT_STREQ(buf, L"\u65B0");
}

// A file name is bytes: a value written with bytes that are not UTF-8 reads back as the same bytes
// once the file is read afresh (by the next start), while a line of the old Chinese code page beside
// it still reads as the text it always read as.
TEST(Profile, AValueWrittenAsBytesReadsBackAsTheSameBytes)
{
    ScratchDir dir;
    const std::wstring path = dir.WPath("names.ini");
    const std::string gbLine = "old=\xD6\xD0\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"Latin-1", "/data/caf\xE9"},
        {"GBK, which reads as other GB18030 text", "/data/out-\xC2\xBC\xCF\xF1"},
        {"a cut UTF-8 character", "/data/\xE5\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("names.ini", "[CONFIG]\n" + gbLine);
        const std::wstring value = winbase::Utf8ToWide(c.bytes);
        ASSERT_TRUE(WritePrivateProfileStringW(L"CONFIG", L"LAST_FOLDER", value.c_str(), path.c_str()));
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());  // forget the cache
        wchar_t buf[64];
        GetPrivateProfileStringW(L"CONFIG", L"LAST_FOLDER", L"", buf, 64, path.c_str());
        EXPECT_EQ(winbase::WideToUtf8(buf), c.bytes);
        char narrow[64];
        GetPrivateProfileStringA("CONFIG", "LAST_FOLDER", "", narrow, 64, winbase::WideToUtf8(path).c_str());
        EXPECT_EQ(std::string(narrow), c.bytes);
        GetPrivateProfileStringW(L"CONFIG", L"old", L"", buf, 64, path.c_str());
        EXPECT_STREQ(buf, L"\u4E2D");
    }
}

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_logLines;
void CollectLog(const char* line)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.push_back(line);
}

// Collects the layer's diagnostics for one test.
struct LogCapture {
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logLines.clear();
        previous = winbase::SetDiagnosticSink(CollectLog);
    }
    ~LogCapture() { winbase::SetDiagnosticSink(previous); }
    std::string All() const
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        std::string all;
        for (const auto& l : g_logLines)
            all += l + "\n";
        return all;
    }
    winbase::DiagnosticSink previous;
};

}  // namespace

// Whatever sits in place of the file: the calls come back at once with the default, writes are
// refused, and nothing behind the name is touched.
TEST(Profile, HostileFilesAreNeitherBlockedOnNorWrittenThrough)
{
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.Path("fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.ini").c_str()), 0);
    dir.Write("big.ini", "[a]\nk=1\n" + std::string((4u << 20), ';'));
    dir.Write("real.ini", "[a]\nk=target\n");
    ASSERT_EQ(symlink(dir.Path("real.ini").c_str(), dir.Path("link.ini").c_str()), 0);

    struct Case {
        const char* name;
        const wchar_t* readBack;  // what a read of [a] k gives
    };
    const Case cases[] = {
        {"fifo.ini", L"default"},
        {"zero.ini", L"default"},
        {"big.ini", L"default"},
        {"link.ini", L"target"},  // read through a link: fine; written through: never
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = dir.WPath(c.name);
        LogCapture log;
        std::wstring got = RunWithDeadline("reading a hostile profile", [&] {
            wchar_t buf[32];
            GetPrivateProfileStringW(L"a", L"k", L"default", buf, 32, path.c_str());
            return std::wstring(buf);
        });
        EXPECT_EQ(got, c.readBack);
        EXPECT_EQ(RunWithDeadline("reading an int", [&] { return GetPrivateProfileIntW(L"a", L"n", 7, path.c_str()); }),
                  7u);
        // The last error belongs to the thread that made the call.
        auto [written, error] = RunWithDeadline("writing a hostile profile", [&] {
            BOOL r = WritePrivateProfileStringW(L"a", L"k", L"new", path.c_str());
            return std::make_pair(r, GetLastError());
        });
        EXPECT_FALSE(written);
        EXPECT_EQ(error, ERROR_ACCESS_DENIED);
        if (std::string(c.name) == "link.ini") {
            EXPECT_NE(log.All().find("symbolic link"), std::string::npos) << log.All();
        }
    }
    struct stat st;
    ASSERT_EQ(lstat(dir.Path("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(dir.Path("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.Read("real.ini"), "[a]\nk=target\n");
    EXPECT_EQ(std::filesystem::file_size(dir.Path("big.ini")), 8u + (4u << 20));
    // The process-wide lock was let go: a normal file next to them still works.
    std::wstring ok = dir.WPath("ok.ini");
    EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"k", L"v", ok.c_str()));
    EXPECT_EQ(dir.Read("ok.ini"), "[a]\nk=v\n");
}
