// The remembered password of the settings object: file place, mode, states and copies of the list.
#include <atomic>
#include <cstring>
#include <thread>

#include "SettingFixture.h"

namespace {
// Builds an entry from text. Value-initialising zeros every byte first, so texts shorter than 36
// characters (all of them here) stay terminated and leave only zeros after the text.
authz::Entry Entry(const char* text)
{
    authz::Entry e{};
    std::strncpy(e.data(), text, 36);
    return e;
}
}  // namespace

TEST_F(SettingTest, NoFileMeansNothingRemembered)
{
    CSetting* s = Load();
    EXPECT_FALSE(s->HasPassword());
    EXPECT_TRUE(s->GetPasswordList().empty());
}

TEST_F(SettingTest, PasswordFileIsPrivateAndBesideTheUserSettings)
{
    CSetting* s = Load();
    std::string file = config + "/player/authz.dat";
    EXPECT_EQ(s->GetAuthzFile(), file);
    s->AddPassword(Entry("abc123").data(), TRUE);
    ASSERT_TRUE(FileExists(file));
    EXPECT_EQ(FileMode(file), 0600u);
    std::string bytes = ReadFile(file);
    // The file is 56 bytes. Clearing leaves 16 of them, so the other 40 hold the one remembered
    // entry.
    ASSERT_EQ(bytes.size(), 56u);
    // Byte 8 is checked against 6, the length of abc123. The empty-entry test below expects 0
    // there.
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 6u);
    // With the 16-byte header and the six characters after it, every byte from 22 to the end must
    // be zero, so nothing else reaches the file.
    for (size_t i = 22; i < 56; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_FALSE(FileExists(prog + "/Theme/authz.dat"));  // never in the folder shared by all users

    std::vector<authz::Entry> list = s->GetPasswordList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].data(), "abc123");

    // The next start hands the same password to the engine.
    list = Load()->GetPasswordList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].data(), "abc123");
}

TEST_F(SettingTest, ClearingLeavesTheHeaderAndNothingForTheNextStart)
{
    CSetting* s = Load();
    s->AddPassword(Entry("secret").data(), FALSE);
    s->ClearPasswords();
    // Clearing rewrites the file down to its 16-byte header instead of deleting it, and the empty
    // list survives a reload.
    EXPECT_EQ(ReadFile(config + "/player/authz.dat").size(), 16u);
    EXPECT_TRUE(s->GetPasswordList().empty());
    EXPECT_TRUE(Load()->GetPasswordList().empty());
}

TEST_F(SettingTest, SecondPasswordReplacesTheFirst)
{
    CSetting* s = Load();
    s->AddPassword(Entry("first").data(), TRUE);
    // Adding never grows the list: the newest entry takes the single place.
    s->AddPassword(Entry("second").data(), TRUE);
    std::vector<authz::Entry> list = s->GetPasswordList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].data(), "second");
}

TEST_F(SettingTest, EmptyEntryIsRememberedAsAnEmptyPassword)
{
    // What the engine wrapper does after an open when passwords are not to be kept.
    CSetting* s = Load();
    s->AddPassword(Entry("typed").data(), TRUE);
    authz::Entry zero{};
    // An all-zero entry replaces the typed one, yet the file still holds a full 56-byte record and
    // reloads as one entry.
    s->AddPassword(zero.data(), FALSE);
    std::string bytes = ReadFile(config + "/player/authz.dat");
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes[8], 0);
    std::vector<authz::Entry> list = Load()->GetPasswordList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][0], 0);
}

TEST_F(SettingTest, DamagedPasswordFileIsIgnoredAtStart)
{
    std::string file = config + "/player/authz.dat";
    // A hand-built file of the normal 56-byte size, and then its first 16 bytes alone, both load
    // as no password at all.
    std::string damaged = "\x55\x66\x77\x99" + std::string(4, '\0') + std::string("\xff\x00\x00\x00", 4) +
                          std::string(4, '\0') + std::string(40, 'A');
    WriteFile(file, damaged);
    EXPECT_TRUE(Load()->GetPasswordList().empty());
    WriteFile(file, damaged.substr(0, 16));
    EXPECT_TRUE(Load()->GetPasswordList().empty());
}

TEST_F(SettingTest, PasswordListCopiesStayWholeWhileAnotherThreadChangesIt)
{
    CSetting* s = Load();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Takes copies in a loop. A copy with two entries, or with text other than alpha or bravo,
    // would show a copy taken while a write was half done.
    std::thread reader([&] {
        while (!stop) {
            std::vector<authz::Entry> list = s->GetPasswordList();
            if (list.size() > 1) ++bad;
            for (const auto& e : list) {
                std::string pw(e.data(), strnlen(e.data(), e.size()));
                if (pw != "alpha" && pw != "bravo") ++bad;
            }
        }
    });
    // Even i adds bravo and odd i adds alpha. Every third pass (0, 3, 6, …) clears, so the list
    // keeps moving between empty and one entry.
    for (int i = 0; i < 100; ++i) {
        s->AddPassword(Entry(i % 2 ? "alpha" : "bravo").data(), TRUE);
        if (i % 3 == 0) s->ClearPasswords();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
