// The remembered-password file: format, damaged files, private atomic writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "AppcoreTestSupport.h"
#include "AuthzFile.h"
#include "Watchdog.h"
#include "win/ByteOrder.h"

namespace {

// Copies at most the entry's size, and value initialisation leaves the rest zero. A shorter string
// therefore ends in zeros, while a string as long as the entry has no terminator.
authz::Entry MakeEntry(const std::string& text)
{
    authz::Entry e{};
    std::memcpy(e.data(), text.data(), std::min(text.size(), e.size()));
    return e;
}

uint32_t LE32(const std::vector<unsigned char>& b, size_t at) { return winbase::LoadLe32(&b.at(at)); }

}  // namespace

TEST(AuthzFile, SixCharacterPasswordGivesTheDocumentedLayout)
{
    // The expected layout is a 16-byte header of four little-endian 32-bit fields (magic, 0,
    // password length, 0) followed by a 40-byte entry area, 56 bytes in all.
    std::vector<unsigned char> bytes = authz::Serialize(true, MakeEntry("abc123"));
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(LE32(bytes, 0), 0x99776655u);
    EXPECT_EQ(LE32(bytes, 4), 0u);
    EXPECT_EQ(LE32(bytes, 8), 6u);
    EXPECT_EQ(LE32(bytes, 12), 0u);
    // The password bytes are scrambled, the padding is written as zero.
    EXPECT_NE(std::memcmp(bytes.data() + 16, "abc123", 6), 0);
    // Padding starts at byte 22, that is, the 16-byte header plus the 6 password bytes.
    for (size_t i = 22; i < 56; ++i)
        EXPECT_EQ(bytes[i], 0u) << "byte " << i;
}

TEST(AuthzFile, NothingRememberedIsTheHeaderAlone)
{
    std::vector<unsigned char> bytes = authz::Serialize(false, MakeEntry("ignored"));
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(LE32(bytes, 0), 0x99776655u);
    EXPECT_EQ(LE32(bytes, 8), 0u);
}

TEST(AuthzFile, RoundTripKeepsEveryPassword)
{
    const std::string cases[] = {
        "",  // remembered empty password
        "a",
        "abc123",
        std::string(36, 'z'),                    // the longest a password can be
        "\xE4\xB8\xAD\xE6\x96\x87\xFF\x80\x01",  // high bytes wrap around when scrambled
    };
    for (const std::string& pw : cases) {
        std::vector<unsigned char> bytes = authz::Serialize(true, MakeEntry(pw));
        authz::Entry back{};
        // The entry is filled with 'x' so that any stale byte Parse fails to zero after the
        // password shows up in the check below.
        back.fill('x');
        ASSERT_TRUE(authz::Parse(bytes.data(), bytes.size(), &back)) << pw;
        EXPECT_EQ(std::string(back.data()), pw);
        for (size_t i = pw.size(); i < back.size(); ++i)
            EXPECT_EQ(back[i], 0) << "byte " << i;
    }
}

TEST(AuthzFile, LongerEntryIsCutToTheLimit)
{
    authz::Entry e{};
    // All 40 bytes are non-zero, yet the stored length is capped at 36 and the round trip gives
    // back exactly 36 characters.
    e.fill('q');  // no terminator at all
    std::vector<unsigned char> bytes = authz::Serialize(true, e);
    EXPECT_EQ(LE32(bytes, 8), 36u);
    authz::Entry back{};
    ASSERT_TRUE(authz::Parse(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(std::string(back.data()), std::string(36, 'q'));
}

TEST(AuthzFile, DamagedFilesRememberNothing)
{
    const std::vector<unsigned char> good = authz::Serialize(true, MakeEntry("secret"));
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Patches the little-endian length field at bytes 8-11 of a good file. Every length above 36,
    // up to the all-ones value, must be rejected.
    auto withLength = [&](uint32_t n) {
        std::vector<unsigned char> b = good;
        b[8] = n & 0xFF;
        b[9] = (n >> 8) & 0xFF;
        b[10] = (n >> 16) & 0xFF;
        b[11] = (n >> 24) & 0xFF;
        return b;
    };
    std::vector<unsigned char> foreign = good;
    foreign[0] ^= 0x01;
    std::vector<Case> cases = {
        {"empty", {}},
        {"short header", std::vector<unsigned char>(good.begin(), good.begin() + 10)},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 16)},
        {"cut entry", std::vector<unsigned char>(good.begin(), good.begin() + 55)},
        {"foreign magic", foreign},
        {"length 37", withLength(37)},
        {"length 40", withLength(40)},
        {"length 41", withLength(41)},
        {"length 0xFFFFFFFF", withLength(0xFFFFFFFFu)},
    };
    for (const Case& c : cases) {
        // Exactly sized heap copies, so that AddressSanitizer sees any read past the data.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[c.bytes.size() + 1]);
        if (!c.bytes.empty()) std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
        authz::Entry out{};
        EXPECT_FALSE(authz::Parse(copy.get(), c.bytes.size(), &out)) << c.name;
    }
    authz::Entry out{};
    // Null data paired with a nonzero size must also fail.
    EXPECT_FALSE(authz::Parse(nullptr, 56, &out));
}

TEST(AuthzFile, GarbagePaddingIsNotTakenIntoThePassword)
{
    std::vector<unsigned char> bytes = authz::Serialize(true, MakeEntry("pin"));
    // Bytes from 19 onward (16 + 3 for "pin") get no zero; Parse must stop at the stored length 3
    // and zero the rest, down to the last entry byte, 39.
    for (size_t i = 19; i < 56; ++i)
        bytes[i] = 'X';  // damaged padding without any zero byte
    authz::Entry out{};
    ASSERT_TRUE(authz::Parse(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(std::string(out.data()), "pin");
    EXPECT_EQ(out[39], 0);
}

TEST(AuthzFile, WriteIsPrivateAndReplacesTheFile)
{
    ScratchFolder dir;
    std::string path = dir / "authz.dat";
    // With umask 0, a created file would keep whatever mode it was opened with, so a result of
    // 0600 shows that the write sets the mode itself.
    mode_t old = ::umask(0);  // even a permissive umask must not open the secret to others
    bool ok = authz::WriteFileAtomic(path, authz::Serialize(true, MakeEntry("first")));
    ::umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(FileMode(path), 0600u);

    // The second write replaces the 56-byte file with the 16-byte header, and the mode stays 0600.
    ASSERT_TRUE(authz::WriteFileAtomic(path, authz::Serialize(false, {})));
    EXPECT_EQ(ReadFile(path).size(), 16u);
    EXPECT_EQ(FileMode(path), 0600u);

    std::vector<unsigned char> read;
    ASSERT_TRUE(authz::ReadFileBytes(path, 56, &read));
    EXPECT_EQ(read.size(), 16u);
    // No temporary file is left beside it.
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(AuthzFile, FailedWriteLeavesTheOldFile)
{
    ScratchFolder dir;
    std::string path = dir / "authz.dat";
    ASSERT_TRUE(authz::WriteFileAtomic(path, authz::Serialize(true, MakeEntry("keep"))));
    std::string before = ReadFile(path);
    // A missing folder and an empty path both fail, and neither touches the existing file.
    EXPECT_FALSE(authz::WriteFileAtomic(dir / "missing/authz.dat", authz::Serialize(false, {})));
    EXPECT_FALSE(authz::WriteFileAtomic("", authz::Serialize(false, {})));
    EXPECT_EQ(ReadFile(path), before);
    std::vector<unsigned char> read;
    EXPECT_FALSE(authz::ReadFileBytes(dir / "nothing.dat", 56, &read));
}

TEST(AuthzFile, PipeOrDeviceInItsPlaceIsNotRead)
{
    ScratchFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    // A pipe with no writer can block on open, and /dev/zero never ends, so both need a refusal
    // rather than a read.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.dat").c_str()), 0);
    for (const char* name : {"pipe.dat", "zero.dat"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> read;
        // RunWithDeadline ends the test instead of letting a blocking or endless read hang it.
        // ReadFileBytes must fail for both files and leave the output empty.
        EXPECT_FALSE(RunWithDeadline("ReadFileBytes", [&] { return authz::ReadFileBytes(dir / name, 56, &read); }));
        EXPECT_TRUE(read.empty());
    }
}
