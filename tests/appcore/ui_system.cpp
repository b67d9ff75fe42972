// Group copies, temporary names, local drives, starting a process and window placement.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <set>

#include "AppcoreTestSupport.h"
#include "CommonFunc.h"
#include "QtTestSupport.h"
#include "win/files.h"
#include "win/ui/Shell.h"
#include "win/ui/Wnd.h"

// The destination is filled with 0x5A bytes first, so any field the copy skips would show that
// filler instead of zero or the source's value.
TEST(CopyGroup, CopiesFieldsBoundsPathsAndClearsThumbnail)
{
    auto src = std::make_unique<_tagRecGroup>();
    std::memset(src.get(), 0, sizeof(*src));
    std::strcpy(src->szFile[0], "/media/disk/ch01.264");
    // The copy is expected to cut such a path to 259 characters and terminate it, so reading it
    // never runs on into the next path.
    std::memset(src->szFile[1], 'A', sizeof(src->szFile[1]));  // a damaged path without terminator
    std::memset(src->szFile[2], 'B', sizeof(src->szFile[2]));
    for (int k = 0; k < 16; ++k)
        src->nChannel[k] = k * 3;
    src->nCount = 3;
    src->stStart.wYear = 2024;
    src->stStart.wSecond = 42;
    src->nDuration = 60000;
    src->nAlarm = 6;
    std::strcpy(src->ioName.szName[0], "DOOR");
    src->ioName.nCount = 1;

    auto dst = std::make_unique<_tagRecGroupEx>();
    std::memset(dst.get(), 0x5A, sizeof(*dst));
    CopyFileGroupRecord(dst.get(), src.get());
    EXPECT_STREQ(dst->group.szFile[0], "/media/disk/ch01.264");
    EXPECT_EQ(strlen(dst->group.szFile[1]), 259u);
    EXPECT_EQ(dst->group.szFile[1][258], 'A');
    EXPECT_EQ(strlen(dst->group.szFile[2]), 259u);
    EXPECT_EQ(dst->group.szFile[5][0], 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(dst->group.nChannel[k], k * 3);
    EXPECT_EQ(dst->group.nCount, 3);
    EXPECT_EQ(dst->group.stStart.wYear, 2024);
    EXPECT_EQ(dst->group.stStart.wSecond, 42);
    EXPECT_EQ(dst->group.nDuration, 60000);
    EXPECT_EQ(dst->group.nAlarm, 6);
    EXPECT_STREQ(dst->group.ioName.szName[0], "DOOR");
    EXPECT_EQ(dst->group.ioName.nCount, 1);
    // The thumbnail path has no counterpart in the source group, and the copy clears it rather
    // than keeping the filler.
    EXPECT_EQ(dst->szPicPath[0], 0);
    // A null destination or source only has to return; dst is not checked again afterwards.
    CopyFileGroupRecord(nullptr, src.get());  // nothing to do, no crash
    CopyFileGroupRecord(dst.get(), nullptr);
}

TEST(TempFiles, FreshPrivateNamesAndNoFileLeft)
{
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    std::set<std::wstring> seen;
    for (int i = 0; i < 20; ++i) {
        CString path = GetTempFilePath(L"preview", L".bmp");
        ASSERT_FALSE(path.IsEmpty());
        EXPECT_EQ(path.Find(folder), 0);
        EXPECT_EQ(path.Mid(static_cast<int>(wcslen(folder))).Left(7), CString(L"preview"));
        EXPECT_EQ(path.Right(4), CString(L".bmp"));
        // INVALID_FILE_ATTRIBUTES means no file of that name exists: the name is handed out
        // without a file left on disk.
        EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);  // nothing left behind
        seen.insert(path.str());
    }
    EXPECT_EQ(seen.size(), 20u);
    // The folder is the process's own.
    struct stat st {};
    ASSERT_EQ(::stat(CStringToUtf8(folder).GetString(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    CString bare = GetTempFilePath(nullptr, nullptr);
    // With no prefix or extension, the name after the folder is 16 characters long; for a
    // 20-character folder the path is 36 long.
    EXPECT_EQ(bare.GetLength(), static_cast<int>(wcslen(folder)) + 16);
}

TEST(LocalDrives, MountedDisksInTableOrder)
{
    // The table is in the mount table format, where \040 stands for a space, so CAR\040DISK comes
    // back as "CAR DISK"; the second / line adds no second entry, the trailing slash of the SD
    // mount is dropped, and the line with too few fields is skipped.
    const std::string table = "proc /proc proc rw 0 0\n"
                              "/dev/sda2 / ext4 rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "/dev/sda1 /boot/efi vfat rw 0 0\n"
                              "/dev/sdb1 /media/user/CAR\\040DISK vfat rw 0 0\n"
                              "/dev/sr0 /media/user/DVD iso9660 ro 0 0\n"
                              "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                              "server:/export /mnt/nfs nfs4 rw 0 0\n"
                              "//nas/share /mnt/smb cifs rw 0 0\n"
                              "/dev/sdc1 /run/media/user/SD/ exfat rw 0 0\n"
                              "/dev/sda2 / ext4 rw 0 0\n"
                              "broken line\n";
    // The window layer's drive service reads the table: system folders, optical discs, images and
    // network shares are no local disks.
    std::string current = table;
    // The returned source is put back at the end so later tests read the real table; the lambda
    // captures current by reference, so clearing it changes what the next GetLocalDrives reads.
    const MountTableSource old = AfxSetMountTableSource([&current] { return current; });
    std::vector<CString> drives = GetLocalDrives();
    std::vector<CString> expected = {L"/", L"/media/user/CAR DISK", L"/run/media/user/SD"};
    EXPECT_EQ(drives, expected);
    current.clear();
    EXPECT_TRUE(GetLocalDrives().empty());
    AfxSetMountTableSource(old);
    for (const CString& d : GetLocalDrives())
        EXPECT_EQ(d.Left(1), CString(L"/"));
}

TEST(Processes, CommandLineTokens)
{
    // Tokens split on spaces, and a run of spaces gives no empty token; double quotes group a
    // token and are removed, a backslash before a quote keeps the quote, and a pair of quotes with
    // nothing between gives one empty token.
    const std::pair<const wchar_t*, std::vector<std::wstring>> cases[] = {
        {L"", {}},
        {L"\"/opt/my app/korvane\"", {L"/opt/my app/korvane"}},
        {L"/usr/bin/touch  \"/tmp/a b\" c", {L"/usr/bin/touch", L"/tmp/a b", L"c"}},
        {L"prog \"say \\\"hi\\\"\"", {L"prog", L"say \"hi\""}},
        {L"prog \"\"", {L"prog", L""}},
    };
    for (const auto& [line, tokens] : cases)
        EXPECT_EQ(SplitProcessCommandLine(line), tokens);
}

TEST(Processes, StartsWithoutAShellAndReportsAMissingProgram)
{
    ScratchFolder dir;
    // The semicolon would end the command in a shell; the file appearing under this exact name
    // shows that the line was split into arguments and run directly.
    std::string marker = dir / "started; echo";  // a shell would split this name
    std::wstring line = L"/usr/bin/touch \"" + winbase::Utf8ToWide(marker) + L"\"";
    ASSERT_TRUE(StartProcess(line.c_str()));
    // The program runs on its own, so the test waits for the file instead of expecting it when
    // StartProcess returns.
    EXPECT_TRUE(PumpUntil([&] { return FileExists(marker); }, 20000));
    EXPECT_FALSE(StartProcess(L"/nonexistent/program --x"));
    EXPECT_FALSE(StartProcess(L""));
    EXPECT_FALSE(StartProcess(nullptr));
}

TEST(Placement, KeepsTheRatioCentred)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"top", WS_POPUP, 0, 0, 800, 800, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top, 100));
    struct Case {
        RECT area;
        int mode;
        RECT expected;
    };
    // The first case worked through: 400 × 9 / 16 = 225 high, and (400 − 225) / 2 = 87.5 is cut to
    // 87, so the bottom is 87 + 225 = 312; the wide case centres 400 of 800 pixels at 10 + 200 =
    // 210.
    const Case cases[] = {
        {{0, 0, 400, 400}, 2, {0, 87, 400, 312}},      // 16:9 in a square: 400 x 225, 87 below the top
        {{0, 0, 400, 400}, 3, {0, 50, 400, 350}},      // 4:3: 400 x 300
        {{10, 20, 810, 320}, 3, {210, 20, 610, 320}},  // wide area: full height, 400 wide
        {{5, 5, 105, 55}, 1, {5, 5, 105, 55}},         // fill
        {{0, 0, 300, 100}, 0, {0, 0, 300, 100}},       // its own ratio
    };
    for (const Case& c : cases) {
        MoveWindowKeepRatio(child.m_hWnd, c.area.left, c.area.top, c.area.right, c.area.bottom, c.mode);
        CRect r;
        child.GetWindowRect(&r);
        // GetWindowRect gives screen coordinates; converting them to the parent's client area
        // makes them comparable with the area, which is given in the parent's coordinates.
        top.ScreenToClient(&r);
        EXPECT_EQ(r.left, c.expected.left) << c.mode;
        EXPECT_EQ(r.top, c.expected.top) << c.mode;
        EXPECT_EQ(r.right, c.expected.right) << c.mode;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.mode;
    }
    // An empty area or a missing window changes nothing.
    MoveWindowKeepRatio(child.m_hWnd, 50, 50, 50, 90, 1);
    MoveWindowKeepRatio(nullptr, 0, 0, 10, 10, 1);
    CRect r;
    child.GetWindowRect(&r);
    top.ScreenToClient(&r);
    // 300 is the width left by the last case, so neither call above moved the child.
    EXPECT_EQ(r.Width(), 300);
    child.DestroyWindow();
    top.DestroyWindow();
}

TEST(Placement, ValueToXMapsIntoTheRectangle)
{
    // The rectangle runs from x 10 to 110, so value 50 of 0..100 maps to 10 + 50 × 100 / 100 = 60,
    // and 33.9 gives 43.9, cut to 43.
    const RECT rc{10, 0, 110, 20};
    EXPECT_EQ(ValueToX(rc, 0, 0, 100), 10);
    EXPECT_EQ(ValueToX(rc, 50, 0, 100), 60);
    EXPECT_EQ(ValueToX(rc, 100, 0, 100), 110);
    EXPECT_EQ(ValueToX(rc, 33.9, 0, 100), 43);
    EXPECT_EQ(ValueToX(rc, 5, 5, 5), 0);                    // no range
    EXPECT_EQ(ValueToX(rc, 5, 10, 0), 0);                   // reversed range
    EXPECT_EQ(ValueToX(RECT{10, 0, 10, 20}, 5, 0, 10), 0);  // empty rectangle
}
