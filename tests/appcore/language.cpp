// The language table: file selection, lookups, cache rules and concurrent use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AppcoreTestSupport.h"
#include "Language.h"
#include "win/profile.h"

namespace {

// Each test gets its own scratch folder holding two language files and a fresh table with no file
// set, so every test must call SetFile before it can look anything up.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = dir / "first";
        second = dir / "second";
        // The first file includes an empty value for 10002 and a key written as "010006"; the
        // empty-text and key-format tests rely on both. The second file gives other texts for the
        // same ids, so a switch between the two files shows in the results.
        WriteFile(first, "[STRING]\n10005=Player\n10001=OK\n10002=\n010006=padded\n");
        WriteFile(second, "[STRING]\n10005=Abspieler\n10001=Gut\n");
    }
    // Rewrites a file so that the profile layer sees a change (size differs, new modification time).
    void Rewrite(const std::string& path, const std::string& text)
    {
        WriteFile(path, text);
        // An all-null call is the Windows convention for flushing the profile cache, so the next
        // read sees the new file and not a copy held from before.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    }

    ScratchFolder dir;
    std::string first, second;
    // This table is separate from the process-wide instance that the LanguageInstance test creates
    // and destroys.
    CLanguage lang;
};

}  // namespace

TEST_F(LanguageTest, TextsComeFromTheStringSection)
{
    // SetFile returns TRUE when it takes a file that is not already the current one.
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    EXPECT_EQ(lang.GetString(10005), CString(L"Player"));
    EXPECT_EQ(lang.GetString(10001), CString(L"OK"));
    // An id that the file lacks gives an empty string, not an error.
    EXPECT_TRUE(lang.GetString(99999).IsEmpty());
}

TEST_F(LanguageTest, SamePathAgainKeepsTheCache)
{
    CString path(winbase::Utf8ToWide(first));
    ASSERT_TRUE(lang.SetFile(path));
    EXPECT_EQ(lang.GetString(10005), CString(L"Player"));
    // The rewrite comes after a lookup, so 10005 is already cached when the file changes under it.
    Rewrite(first, "[STRING]\n10005=Changed text\n");
    // Naming the current path again returns FALSE and keeps the cache, so the old text survives
    // the change to the file.
    EXPECT_FALSE(lang.SetFile(path));
    EXPECT_EQ(lang.GetString(10005), CString(L"Player"));  // served from the cache
}

TEST_F(LanguageTest, EmptyAndMissingTextsAreNotCached)
{
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    CString out(L"unchanged");
    // LookupString reports an empty value as not found and leaves the output string as it was.
    EXPECT_FALSE(lang.LookupString(10002, out));
    EXPECT_EQ(out, CString(L"unchanged"));
    EXPECT_FALSE(lang.LookupString(10003, out));
    // Neither the empty 10002 nor the missing 10003 was cached, so after the rewrite both lookups
    // go back to the file and see the new texts.
    Rewrite(first, "[STRING]\n10005=Player\n10002=Now filled\n10003=Added later\n");
    EXPECT_EQ(lang.GetString(10002), CString(L"Now filled"));
    EXPECT_EQ(lang.GetString(10003), CString(L"Added later"));
}

TEST_F(LanguageTest, AnotherFileReplacesCachedTexts)
{
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    EXPECT_EQ(lang.GetString(10005), CString(L"Player"));
    // Taking another file returns TRUE and drops the texts cached from the first one, so 10005 now
    // comes from the second file.
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(second))));
    EXPECT_EQ(lang.GetString(10005), CString(L"Abspieler"));
    EXPECT_EQ(lang.GetFile(), CString(winbase::Utf8ToWide(second)));
}

TEST_F(LanguageTest, MissingFileIsRefusedAndTextsStayEmpty)
{
    // A path that does not exist is refused and leaves the table with no file at all, so every
    // lookup gives an empty string.
    EXPECT_FALSE(lang.SetFile(CString(winbase::Utf8ToWide(dir / "nothing"))));
    EXPECT_TRUE(lang.GetFile().IsEmpty());
    EXPECT_TRUE(lang.GetString(10005).IsEmpty());
}

TEST_F(LanguageTest, KeysAreDecimalNumbersWithoutLeadingZeros)
{
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    // Lookups format the id as a plain decimal, "10006", so it never matches the file's key
    // "010006".
    EXPECT_TRUE(lang.GetString(10006).IsEmpty());  // "010006" is another key
}

TEST_F(LanguageTest, LongTextsAreCutTo258Characters)
{
    std::string longText(300, 'a');
    // Writing the digits over positions 250 to 259 makes the cut point visible: 258 characters
    // keep "01234567" and drop "89" along with the rest of the line.
    longText.replace(250, 10, "0123456789");
    Rewrite(first, "[STRING]\n10010=" + longText + "\n");
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    CString text = lang.GetString(10010);
    EXPECT_EQ(text.GetLength(), 258);
    EXPECT_EQ(text, CString(winbase::Utf8ToWide(longText.substr(0, 258))));
}

TEST_F(LanguageTest, ConcurrentLookupsAgree)
{
    std::string text = "[STRING]\n";
    // This writes 200 keys, 20000 to 20199, each with the text "text <id>".
    for (int id = 20000; id < 20200; ++id)
        text += std::to_string(id) + "=text " + std::to_string(id) + "\n";
    Rewrite(first, text);
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    // The counter is atomic because all eight threads increment it; any wrong or unexpected text
    // adds one.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (int id = 20000; id < 20200; ++id) {
                    // Each thread starts at its own offset and wraps around. For example, thread 3
                    // begins at 20075, runs to 20199, then continues from 20000. The threads
                    // therefore reach the same ids at different moments, mixing first lookups that
                    // fill the cache with lookups served from it.
                    int pick = 20000 + (id - 20000 + t * 25) % 200;
                    CString expected;
                    expected.Format(L"text %d", pick);
                    if (lang.GetString(pick) != expected) ++wrong;
                    // Ids 21000 to 21199 are not in the file; they must stay empty while other
                    // threads are filling the cache.
                    if (!lang.GetString(pick + 1000).IsEmpty()) ++wrong;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LanguageInstance, DestroyedTableComesBackWithoutAFile)
{
    // GetInstance keeps returning the same object until DestroyInstance is called.
    CLanguage* a = CLanguage::GetInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CLanguage::GetInstance(), a);
    CLanguage::DestroyInstance();
    // After DestroyInstance, GetInstance builds a new table with no file, and LangString, which
    // goes through that table, gives an empty string.
    CLanguage* b = CLanguage::GetInstance();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->GetFile().IsEmpty());
    EXPECT_TRUE(LangString(10005).IsEmpty());
    // The instance is destroyed again so it does not carry into later tests.
    CLanguage::DestroyInstance();
}

TEST_F(LanguageTest, OnlyARegularFileIsTakenAndAPipeNeverHoldsTheCall)
{
    // A regular file is taken first, so the test can check that each refused path leaves it as the
    // current file.
    ASSERT_TRUE(lang.SetFile(CString(winbase::Utf8ToWide(first))));
    const std::string pipe = dir / "pipe";
    const std::string folder = dir / "folder";
    // Opening a FIFO for reading blocks until a writer appears, so a SetFile that opens this path
    // without checking its type would hang.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    for (const std::string& path : {pipe, folder}) {
        SCOPED_TRACE(path);
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        BOOL taken = TRUE;
        // SetFile runs on its own thread so that a blocking call can be timed out instead of
        // hanging the whole test.
        std::thread call([&] {
            const BOOL r = lang.SetFile(CString(winbase::Utf8ToWide(path)));
            std::lock_guard<std::mutex> lock(m);
            taken = r;
            done = true;
            cv.notify_one();
        });
        bool returned;
        {
            // The deadline is only the verdict for a call that blocks; a call that returns wakes
            // the wait at once.
            std::unique_lock<std::mutex> lock(m);
            returned = cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
        }
        // An open waiting for a writer is let go by one, so that the test ends either way.
        if (!returned) {
            // O_NONBLOCK keeps this open from waiting itself, and the descriptor is closed only if
            // the open succeeded.
            const int w = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            call.join();
            if (w >= 0) ::close(w);
        } else {
            call.join();
        }
        EXPECT_TRUE(returned);
        EXPECT_FALSE(taken);
        // Each refused path leaves the file taken at the start as the current one.
        EXPECT_EQ(CString(winbase::Utf8ToWide(first)), lang.GetFile());
    }
}
