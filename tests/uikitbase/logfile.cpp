#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "LogFile.h"
#include "Utils.h"
#include "tempdir.h"
#include "win/text.h"
#include <TestTime.h>
#include <EnvScope.h>

namespace {

// Time source shared by a writer and its test; the test changes fields between calls and the
// writer sees them at its next reading.
struct FakeClock {
    SYSTEMTIME now{};
    // Milliseconds, as the one-minute and one-second limits in the tests show.
    DWORD tick = 1000;
    DWORD step = 0;  // added after every reading of the tick counter
};

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_clock = std::make_shared<FakeClock>();
        // Every name and line in a test uses this time unless the test changes it; kFirstName is
        // built from it.
        m_clock->now = MakeTime(2016, 12, 20, 8, 5, 9);
    }

    // An empty logDir makes the writer use Log/ under the program folder, which LogDir() mirrors.
    std::unique_ptr<CLogFile> MakeLog(const std::wstring& logDir = {})
    {
        CLogFile::Environment env;
        env.programDir = m_dir.WDir();
        env.logDir = logDir;
        env.programName = L"Korvane";
        // The lambdas copy the shared pointer, so they hold the clock as long as the writer keeps
        // them, apart from the fixture member.
        auto clock = m_clock;
        env.localTime = [clock](SYSTEMTIME* st) { *st = clock->now; };
        env.tickCount = [clock] {
            DWORD t = clock->tick;
            // The caller gets the old value; the next reading sees tick + step.
            clock->tick += clock->step;
            return t;
        };
        return std::make_unique<CLogFile>(env);
    }

    // Every setting lives in the [LOG] section.
    void WriteIni(const std::string& body) { m_dir.Write("LOG.INI", "[LOG]\n" + body); }
    std::string LogDir() const { return m_dir.Dir() + "Log/"; }
    // Reads the whole file in binary, so CR bytes stay; a missing file gives an empty string.
    std::string ReadFile(const std::string& path) const
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::set<std::string> LogFiles() const
    {
        std::set<std::string> names;
        std::error_code ec;
        // The error_code overload leaves the set empty when the folder does not exist instead of
        // throwing.
        for (auto& e : std::filesystem::directory_iterator(LogDir(), ec))
            names.insert(e.path().filename().string());
        return names;
    }
    static uint64_t Size(const std::string& path)
    {
        struct stat st;
        // A missing file reads as size 0.
        return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    ScratchDir m_dir;
    std::shared_ptr<FakeClock> m_clock;
};

// Program name, module, then the start time twice, joined by four dashes.
const char* kFirstName = "Korvane----main----2016-12-20 08-05-09----2016-12-20 08-05-09.log";

}  // namespace

TEST_F(LogFileTest, FileNameAndLineFormat)
{
    auto log = MakeLog();
    log->SetModuleName(L"main");
    // WriteLog returns the level it was given, whether or not the line is written, as
    // LevelFiltersAndIsReadAgainAfterAMinute also shows.
    EXPECT_EQ(log->WriteLog(2, L"hello %s %d", L"w", 5), 2);
    log->WriteLog(2, L"%s", L"\u4E2D\u6587");
    EXPECT_EQ(winbase::WideToUtf8(log->GetFileName()), LogDir() + kFirstName);
    // Date, three spaces, time, three spaces, the formatted text and CRLF; the two wide characters
    // come out as their three-byte UTF-8 forms.
    EXPECT_EQ(ReadFile(LogDir() + kFirstName), "2016-12-20   08:05:09   hello w 5\r\n"
                                               "2016-12-20   08:05:09   \xE4\xB8\xAD\xE6\x96\x87\r\n");
    // A module name cannot lead out of the log folder.
    auto other = MakeLog();
    other->SetModuleName(L"../x");
    other->WriteLog(2, L"y");
    EXPECT_EQ(winbase::WideToUtf8(other->GetFileName()),
              LogDir() + "Korvane----.._x----2016-12-20 08-05-09----2016-12-20 08-05-09.log");
}

TEST_F(LogFileTest, UnwritableFolderIsANoOpAndRetried)
{
    // A plain file named Log blocks making the folder.
    m_dir.Write("Log", "a file where the folder should be");
    auto log = MakeLog();
    log->SetModuleName(L"main");
    // The failed write still returns the level and leaves no file name; the line is dropped.
    EXPECT_EQ(log->WriteLog(2, L"lost"), 2);
    EXPECT_TRUE(log->GetFileName().empty());
    std::filesystem::remove(m_dir.Path("Log"));
    log->WriteLog(2, L"kept");
    // Once the blocker is gone the next write makes the folder and file; the dropped line is not
    // in it.
    EXPECT_EQ(ReadFile(LogDir() + kFirstName), "2016-12-20   08:05:09   kept\r\n");
}

TEST_F(LogFileTest, OwnLogNamePattern)
{
    auto log = MakeLog();
    struct Row {
        const wchar_t* name;
        bool own;
    };
    // Accepted: the program name, four dashes, a non-empty module that may itself hold four
    // dashes, two times written with dashes, an optional _N counter, and .log. Each rejected row
    // breaks one of these.
    const Row rows[] = {
        {L"Korvane----main----2016-12-20 08-05-09----2016-12-20 08-05-10.log", true},
        {L"Korvane----recqels----2016-12-20 08-05-09----2016-12-20 08-05-09_2.log", true},
        {L"Korvane----a----b----2016-12-20 08-05-09----2016-12-20 08-05-09.log", true},
        {L"Other----main----2016-12-20 08-05-09----2016-12-20 08-05-09.log", false},
        {L"Korvane----main----2016-12-20 08-05-09----2016-12-20 08-05-09.txt", false},
        {L"Korvane----main----2016-12-20 08-05-09.log", false},
        {L"Korvane--------2016-12-20 08-05-09----2016-12-20 08-05-09.log", false},
        {L"Korvane----main----2016-12-20 08:05:09----2016-12-20 08-05-09.log", false},
        {L"notes.log", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(log->IsOwnLogName(r.name), r.own) << winbase::WideToUtf8(r.name);
}

TEST_F(LogFileTest, SettingsFromLogIni)
{
    struct Row {
        const char* ini;  // nullptr: no LOG.INI
        int level, sizeMB;
    };
    // Defaults are level 2 and 5 MiB. SIZE 3, -7 and 2000 all give 5, while 6 and 1024 are kept;
    // LEVEL=0 is kept, and keys match in either case.
    const Row rows[] = {
        {nullptr, 2, 5},
        {"SIZE=3\n", 2, 5},
        {"SIZE=6\n", 2, 6},
        {"SIZE=2000\n", 2, 5},
        {"SIZE=1024\nLEVEL=0\n", 0, 1024},
        {"size=8\nlevel=3\n", 3, 8},
        {"SIZE=-7\n", 2, 5},
    };
    for (const Row& r : rows) {
        // Each row starts without LOG.INI, so the nullptr row reads nothing left from the row
        // before.
        std::filesystem::remove(m_dir.Path("LOG.INI"));
        if (r.ini) WriteIni(r.ini);
        auto log = MakeLog();
        EXPECT_EQ(log->GetLevel(), r.level) << (r.ini ? r.ini : "none");
        EXPECT_EQ(log->GetSizeMB(), r.sizeMB) << (r.ini ? r.ini : "none");
    }
}

TEST_F(LogFileTest, LevelFiltersAndIsReadAgainAfterAMinute)
{
    WriteIni("LEVEL=3\n");
    auto log = MakeLog();
    log->SetModuleName(L"main");
    EXPECT_EQ(log->WriteLog(2, L"hidden"), 2);
    // The hidden line made no file: the file is created by the first line actually written.
    EXPECT_TRUE(LogFiles().empty());  // nothing written, no file made
    log->WriteLog(3, L"shown");

    WriteIni("LEVEL=2\n");
    // Every reading so far was at tick 1000; 60999 is 59999 ms later, so the old level 3 still
    // applies.
    m_clock->tick += 59999;
    log->WriteLog(2, L"still hidden");
    m_clock->tick += 1;  // a minute since the last reading
    // At 61000 exactly 60000 ms have passed, so LEVEL=2 is read and this line is written.
    log->WriteLog(2, L"now shown");
    EXPECT_EQ(ReadFile(LogDir() + kFirstName), "2016-12-20   08:05:09   shown\r\n"
                                               "2016-12-20   08:05:09   now shown\r\n");
}

TEST_F(LogFileTest, RotatesAfterOneMebibyte)
{
    struct Row {
        const char* what;
        int advanceSeconds;  // clock step before the line that rotates
        const char* newName;
    };
    const Row rows[] = {
        {"same second: a counter suffix", 0, "Korvane----main----2016-12-20 08-05-09----2016-12-20 08-05-09_2.log"},
        {"next second: a new time", 1, "Korvane----main----2016-12-20 08-05-10----2016-12-20 08-05-10.log"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(LogDir());
        m_clock->now = MakeTime(2016, 12, 20, 8, 5, 9);
        auto log = MakeLog();
        log->SetModuleName(L"main");
        // 104 lines of 10000 bytes and one of 8576: exactly 1 MiB.
        std::wstring big(10000 - 26, L'a');
        for (int i = 0; i < 104; ++i)
            log->WriteLog(2, L"%s", big.c_str());
        log->WriteLog(2, L"%s", std::wstring(8576 - 26, L'b').c_str());
        const std::string first = LogDir() + kFirstName;
        ASSERT_EQ(Size(first), 1048576u);
        log->WriteLog(2, L"x");  // not larger than 1 MiB yet: same file
        // "x" makes a 27-byte line.
        ASSERT_EQ(Size(first), 1048576u + 27);
        // The file now exceeds 1 MiB, so writing "after" rotates first. With no second passed the
        // new name keeps the time and adds _2; one second later both times in the name are the new
        // time.
        m_clock->now.wSecond = static_cast<WORD>(m_clock->now.wSecond + r.advanceSeconds);
        log->WriteLog(2, L"after");
        EXPECT_EQ(Size(first), 1048576u + 27);  // the full file is not written to again
        EXPECT_EQ(winbase::WideToUtf8(log->GetFileName()), LogDir() + r.newName);
        std::string expectTime = r.advanceSeconds ? "08:05:10" : "08:05:09";
        EXPECT_EQ(ReadFile(LogDir() + r.newName), "2016-12-20   " + expectTime + "   after\r\n");
    }
}

TEST_F(LogFileTest, LongMessagesAreCutToTheLineBuffer)
{
    auto log = MakeLog();
    log->SetModuleName(L"main");
    // 60000 bytes in all, more than the line buffer, so the text is cut.
    log->WriteLog(2, L"%s", std::wstring(20000, L'\u4E2D').c_str());  // 3 bytes each in UTF-8
    std::string text = ReadFile(LogDir() + kFirstName);
    EXPECT_LE(text.size(), static_cast<size_t>(CLogFile::kLineBufferSize));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_TRUE(winbase::IsValidUtf8(text));  // no character split by the cut
}

// A file name may hold any character but '/' and NUL: one with a line break must not end its line and
// forge the next. Control characters are written escaped, and a cut at the line buffer keeps them
// whole.
TEST_F(LogFileTest, ControlCharactersAreEscapedSoOneCallIsOneLine)
{
    auto log = MakeLog();
    log->SetModuleName(L"main");
    // The argument holds a line break followed by text shaped like a line start; every control
    // character is written as a backslash escape, so the forged part stays inside the first line.
    log->WriteLog(2, L"Opened %s", L"/media/a\n2016-12-20   08:05:09   forged\r\tb\x1b[31m\x7f\x01z");
    // 6000 line breaks escape to two bytes each; the line is cut to the buffer between escapes,
    // leaving a whole \n before the CRLF.
    log->WriteLog(2, L"%s", std::wstring(6000, L'\n').c_str());
    const std::string text = ReadFile(LogDir() + kFirstName);
    const size_t end = text.find("\r\n");
    ASSERT_NE(std::string::npos, end);
    EXPECT_EQ(text.substr(0, end + 2), "2016-12-20   08:05:09   Opened /media/a\\n2016-12-20   08:05:09   "
                                       "forged\\r\\tb\\x1b[31m\\x7f\\x01z\r\n");
    const std::string cut = text.substr(end + 2);
    EXPECT_LE(cut.size(), static_cast<size_t>(CLogFile::kLineBufferSize));
    // The first LF sits at the last byte, so the CRLF's LF is the only raw line break in the
    // second line.
    EXPECT_EQ(cut.size() - 1, cut.find('\n'));  // the line end is the only one
    EXPECT_EQ("\\n\r\n", cut.substr(cut.size() - 4));
}

namespace {
// Six log files of 1 MiB in folder, a day apart from 2016-11-01 on, oldest first; their paths.
void WriteSixOldLogs(const std::string& folder, std::vector<std::string>& paths)
{
    // The day in the name and the modification time both rise with i, so index 0 is oldest either
    // way.
    for (int i = 0; i < 6; ++i) {
        std::string path = folder + "Korvane----main----2016-11-0" + std::to_string(i + 1) + " 08-00-00----2016-11-0" +
                           std::to_string(i + 1) + " 08-00-00.log";
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Gives each file a 1 MiB size without writing data.
        ASSERT_EQ(ftruncate(fd, 1 << 20), 0);
        struct timespec times[2] = {{1470000000 + i * 86400, 0}, {1470000000 + i * 86400, 0}};
        // Access and modification times are set a day (86400 s) apart per file.
        futimens(fd, times);
        close(fd);
        paths.push_back(path);
    }
}

struct Housekeeping {
    const char* what;
    int files;   // own log files of 1 MiB, oldest first
    int locked;  // index of a file held open by another instance, -1 none
    int budgetMB;
    // Indices of the files expected gone after cleaning.
    std::vector<int> deleted;
};
}  // namespace

TEST_F(LogFileTest, HousekeepingDeletesOldestOwnFilesDownToTheBudget)
{
    // Deleting runs oldest first until the own total is below the budget: 7 MiB with 5 leaves 4
    // (three go), exactly 5 leaves 4 (one goes), 7 with 6 leaves 5 (two go), 4 stays. A locked
    // file is passed over but still counts, so 1, 2 and 3 go and 4 MiB remain with it.
    const Housekeeping rows[] = {
        {"7 MiB with budget 5", 7, -1, 5, {0, 1, 2}},
        {"a file in use is passed over", 7, 0, 5, {1, 2, 3}},
        {"under the budget", 4, -1, 5, {}},
        {"exactly the budget", 5, -1, 5, {0}},
        {"budget 6", 7, -1, 6, {0, 1}},
    };
    for (const Housekeeping& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(LogDir());
        std::filesystem::create_directories(LogDir());
        std::vector<std::string> paths;
        for (int i = 0; i < r.files; ++i) {
            // Names sort the other way round from their ages: the order must come from the times.
            std::string name = "Korvane----main----2016-12-" + std::to_string(20 - i) + " 08-00-00----2016-12-" +
                               std::to_string(20 - i) + " 08-00-00.log";
            std::string path = LogDir() + name;
            int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, 1 << 20), 0);
            struct timespec times[2];
            // Time grows with i while the day in the name falls, so file 0 is oldest.
            times[0].tv_sec = times[1].tv_sec = 1480000000 + i * 86400;
            times[0].tv_nsec = times[1].tv_nsec = 0;
            futimens(fd, times);
            close(fd);
            paths.push_back(path);
        }
        // Not ours: never touched, never counted.
        m_dir.Write("Log/notes.txt", std::string(1 << 20, 'n'));
        // If either were counted, 2 MiB more would be over the budget and more of ours would go.
        m_dir.Write("Log/Other----main----2016-12-01 08-00-00----2016-12-01 08-00-00.log", std::string(1 << 20, 'o'));
        int lockFd = -1;
        if (r.locked >= 0) {
            lockFd = open(paths[static_cast<size_t>(r.locked)].c_str(), O_RDONLY);
            // A shared flock stands for another instance holding the file open.
            ASSERT_EQ(flock(lockFd, LOCK_SH), 0);
        }
        auto log = MakeLog();
        // Called directly with folder and budget; nothing is written.
        log->DeleteOldFiles(winbase::Utf8ToWide(LogDir()), r.budgetMB, false);
        // The lock is dropped only after cleaning has run.
        if (lockFd >= 0) close(lockFd);
        for (int i = 0; i < r.files; ++i) {
            bool gone = std::find(r.deleted.begin(), r.deleted.end(), i) != r.deleted.end();
            EXPECT_EQ(!std::filesystem::exists(paths[static_cast<size_t>(i)]), gone) << "file " << i;
        }
        EXPECT_TRUE(std::filesystem::exists(LogDir() + "notes.txt"));
        EXPECT_TRUE(
            std::filesystem::exists(LogDir() + "Other----main----2016-12-01 08-00-00----2016-12-01 08-00-00.log"));
    }
}

TEST_F(LogFileTest, OpeningCleansTheFolderFirst)
{
    std::filesystem::create_directories(LogDir());
    std::vector<std::string> paths;
    // An ASSERT in the helper returns only from it; ASSERT_NO_FATAL_FAILURE stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(WriteSixOldLogs(LogDir(), paths));
    auto log = MakeLog();
    log->SetModuleName(L"main");
    log->WriteLog(2, L"first");
    // Six old files of 1 MiB and the default 5 MiB budget: cleaning before the new file leaves
    // four, the two oldest gone, and with the new file that makes five names.
    std::set<std::string> names = LogFiles();
    EXPECT_EQ(names.count("Korvane----main----2016-11-01 08-00-00----2016-11-01 08-00-00.log"), 0u);
    EXPECT_EQ(names.count("Korvane----main----2016-11-02 08-00-00----2016-11-02 08-00-00.log"), 0u);
    EXPECT_EQ(names.count("Korvane----main----2016-11-03 08-00-00----2016-11-03 08-00-00.log"), 1u);
    EXPECT_EQ(names.count(kFirstName), 1u);
    EXPECT_EQ(names.size(), 5u);
}

// Opening cleans only a folder of this user's own, never through a link, and never a file of
// another user: a log folder linked to a shared folder is refused before anything in it is touched.
TEST_F(LogFileTest, CleaningDeletesNothingThroughALinkOrOfAnotherUser)
{
    struct Case {
        const char* what;
        bool linked;               // the log folder is a link to the shared folder
        int othersFile;            // index of the file given to another user, -1 none
        std::vector<int> deleted;  // of the six 1 MiB files, oldest first
    };
    // A linked folder is refused as a whole: nothing deleted, nothing written.
    const Case cases[] = {
        {"a linked folder", true, -1, {}},
        {"a linked folder with another user's file", true, 0, {}},
        {"another user's file in our own folder", false, 0, {1}},  // five of ours left: one goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // chown to another user needs root; without it the case is skipped and reported on stdout.
        if (c.othersFile >= 0 && ::geteuid() != 0) {
            std::cout << "skipped \"" << c.what << "\": giving a file away needs root\n";
            continue;
        }
        std::filesystem::remove_all(LogDir());
        std::filesystem::remove_all(m_dir.Path("shared"));
        const std::string folder = c.linked ? m_dir.Path("shared") + "/" : LogDir();
        std::filesystem::create_directories(folder);
        if (c.linked) {
            // Log under the program folder becomes a link to shared, which holds the old files.
            ASSERT_EQ(0, ::symlink(m_dir.Path("shared").c_str(), m_dir.Path("Log").c_str()));
        }
        std::vector<std::string> paths;
        ASSERT_NO_FATAL_FAILURE(WriteSixOldLogs(folder, paths));
        if (c.othersFile >= 0) {
            // The file now belongs to a different uid, so it is neither counted nor deleted: the
            // five still ours make 5 MiB, and the oldest of them, file 1, goes.
            ASSERT_EQ(0, ::chown(paths[static_cast<size_t>(c.othersFile)].c_str(), 65534, 65534));
        }
        auto log = MakeLog();
        log->SetModuleName(L"main");
        log->WriteLog(2, L"first");
        for (int i = 0; i < 6; ++i) {
            const bool gone = std::find(c.deleted.begin(), c.deleted.end(), i) != c.deleted.end();
            EXPECT_EQ(!std::filesystem::exists(paths[static_cast<size_t>(i)]), gone) << "file " << i;
        }
        // Through the link nothing is written either.
        EXPECT_EQ(std::filesystem::exists(folder + kFirstName), !c.linked);
        // The writer is destroyed before the link is removed, so the next case starts clean.
        log.reset();
        if (c.linked) std::filesystem::remove(m_dir.Path("Log"));
    }
}

TEST_F(LogFileTest, IncompleteMeasurementDeletesNothingUnmeasured)
{
    std::filesystem::create_directories(LogDir());
    std::vector<std::string> paths;
    // No times are set, so age order plays no part; only the measuring limit is checked.
    for (int i = 0; i < 7; ++i) {
        std::string path = LogDir() + "Korvane----main----2016-12-0" + std::to_string(i + 1) +
                           " 08-00-00----2016-12-0" + std::to_string(i + 1) + " 08-00-00.log";
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 1 << 20), 0);
        close(fd);
        paths.push_back(path);
    }
    auto log = MakeLog();
    m_clock->step = 400;  // the one-second measuring limit runs out after two files
    // Seven MiB is over a 5 MiB budget, yet with measuring cut short no file is deleted.
    log->DeleteOldFiles(winbase::Utf8ToWide(LogDir()), 5, false);
    for (const std::string& p : paths)
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST_F(LogFileTest, LinesFromManyThreadsStayWhole)
{
    auto log = MakeLog();
    log->SetModuleName(L"main");
    std::vector<std::thread> threads;
    // Four threads of 50 lines share one writer; thread and line numbers make every line unique.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log->WriteLog(2, L"thread %d line %d %s", t, i, std::wstring(200, L'z').c_str());
        });
    for (auto& th : threads)
        th.join();
    std::istringstream in(ReadFile(LogDir() + kFirstName));
    std::string line;
    std::set<std::string> seen;
    // getline splits at LF, so each piece must start with the full prefix and end with the CR of
    // its own CRLF; a torn or merged line fails one of the two.
    while (std::getline(in, line)) {
        ASSERT_EQ(line.rfind("2016-12-20   08:05:09   thread ", 0), 0u) << line;
        ASSERT_EQ(line.back(), '\r');
        seen.insert(line);
    }
    // 200 distinct whole lines: none lost or doubled.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(LogFileInstance, OneWriterPerProcess)
{
    // GetInstance gives one object per process until ReleaseInstance, after which it makes a new
    // one.
    CLogFile* a = CLogFile::GetInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CLogFile::GetInstance(), a);
    // The instance logs to the user's folder, not the program folder.
    EXPECT_EQ(a->GetLogDir(), CLogFile::UserLogDir());
    CLogFile::ReleaseInstance();
    CLogFile* b = CLogFile::GetInstance();
    ASSERT_NE(b, nullptr);
    // Released again, so later tests do not find this instance.
    CLogFile::ReleaseInstance();
}

TEST(LogFileFolder, TheUsersStateFolderHoldsTheLogs)
{
    // An absolute XDG_STATE_HOME, with or without a trailing slash, gets the program subfolder and
    // Log/ appended; an unset or relative one falls back to .local/state under HOME.
    const struct {
        const char* state;
        const char* home;
        const wchar_t* expected;
    } cases[] = {
        {"/x/state", "/h", L"/x/state/korvane/Log/"},
        {"/x/state/", "/h", L"/x/state/korvane/Log/"},
        {nullptr, "/h", L"/h/.local/state/korvane/Log/"},
        {"relative/state", "/h", L"/h/.local/state/korvane/Log/"},
    };
    for (const auto& c : cases) {
        // Each case gets its own EnvScope and sets both variables anew; nullptr stands for an
        // unset XDG_STATE_HOME.
        EnvScope env;
        env.Set("XDG_STATE_HOME", c.state);
        env.Set("HOME", c.home);
        EXPECT_EQ(std::wstring(c.expected), CLogFile::UserLogDir()) << (c.state ? c.state : "(unset)");
    }
}

TEST_F(LogFileTest, FolderAndFilesAreTheUsersAlone)
{
    // A zero umask makes the modes checked below the ones the writer chose, not ones narrowed by
    // the process mask.
    const mode_t oldMask = ::umask(0);
    // Missing folders are made private; a log folder open to others is closed.
    std::filesystem::create_directory(m_dir.Path("open"));
    ::chmod(m_dir.Path("open").c_str(), 0777);
    // One folder missing three levels deep and one existing and open to all (0777); after a write
    // both must be 0700 and the file 0600.
    for (const char* sub : {"state/korvane/Log/", "open/"}) {
        SCOPED_TRACE(sub);
        auto log = MakeLog(winbase::Utf8ToWide(m_dir.Dir() + sub));
        log->SetModuleName(L"main");
        log->WriteLog(2, L"private");
        ASSERT_FALSE(log->GetFileName().empty());
        struct stat st {};
        ASSERT_EQ(0, ::stat(winbase::WideToUtf8(log->GetFileName()).c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        ASSERT_EQ(0, ::stat((m_dir.Dir() + sub).c_str(), &st));
        EXPECT_EQ(0700u, st.st_mode & 07777);
    }
    struct stat st {};
    // The intermediate folders the writer made are private too.
    for (const char* made : {"state", "state/korvane"}) {
        ASSERT_EQ(0, ::stat(m_dir.Path(made).c_str(), &st));
        EXPECT_EQ(0700u, st.st_mode & 07777) << made;
    }
    ::umask(oldMask);
}

TEST_F(LogFileTest, ANameHeldByAFileThatIsNotOursIsPassedOver)
{
    const std::string dir = m_dir.Dir() + "logs/";
    const std::string victim = m_dir.Path("victim");
    // The first name is taken by the prepared object, so the writer must move to the _2 name.
    const std::string second = "Korvane----main----2016-12-20 08-05-09----2016-12-20 08-05-09_2.log";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool needsRoot = false;  // giving a file away
    };
    // Each case puts something other than a plain file of ours at the first name: a link to
    // victim, a dangling link, a hard link to victim, a named pipe, a folder, or a file of another
    // uid.
    const Case cases[] = {
        {"a link to another file", [&](const std::string& p) { ASSERT_EQ(0, ::symlink(victim.c_str(), p.c_str())); }},
        {"a link to nothing yet",
         [&](const std::string& p) { ASSERT_EQ(0, ::symlink((victim + "-new").c_str(), p.c_str())); }},
        {"another name of another file",
         [&](const std::string& p) { ASSERT_EQ(0, ::link(victim.c_str(), p.c_str())); }},
        {"a named pipe", [&](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }},
        {"a folder", [&](const std::string& p) { ASSERT_EQ(0, ::mkdir(p.c_str(), 0700)); }},
        {"another user's file",
         [&](const std::string& p) {
             m_dir.Write("logs/" + std::string(kFirstName), "theirs\n");
             ASSERT_EQ(0, ::chown(p.c_str(), 65534, 65534));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving the file away needs root; otherwise the case is skipped.
        if (c.needsRoot && ::geteuid() != 0) continue;
        std::filesystem::remove_all(dir);
        std::filesystem::remove(victim + "-new");
        std::filesystem::create_directory(m_dir.Path("logs"));
        m_dir.Write("victim", "victim's own\n");
        c.make(dir + kFirstName);
        auto log = MakeLog(winbase::Utf8ToWide(dir));
        log->SetModuleName(L"main");
        log->WriteLog(2, L"$(touch X)");
        log.reset();
        // victim unchanged and nothing at the dangling link's target: nothing was written through
        // the taken name.
        EXPECT_EQ("victim's own\n", m_dir.Read("victim"));
        EXPECT_FALSE(std::filesystem::exists(victim + "-new"));
        // The line lands in the _2 file, the shell-like text written literally.
        EXPECT_EQ("2016-12-20   08:05:09   $(touch X)\r\n", ReadFile(dir + second));
    }
}
