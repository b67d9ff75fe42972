// The AVFILE_ export layer, linked statically with the fake recorder family.

// First, so the header is known to compile on its own.
#include "RecExport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "FakeRecorder.h"
#include "TempTree.h"

namespace {

// Reads the whole file at strPath into one string; a path that does not open yields an empty
// string, because the stream starts in a failed state and the iterator pair is empty.
std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every export that takes a file handle, called with h.
std::vector<std::pair<const char*, std::function<int(AVFILE_HANDLE)>>> HandleExports()
{
    // Pairs each export's name with a call on the given handle. Every lambda passes zeroed, valid
    // output buffers, so a failure can only come from the handle itself. The callers loop over
    // these pairs with several bad handles.
    return {
        {"FECloseFile", [](AVFILE_HANDLE h) { return AVFILE_FECloseFile(h); }},
        {"FEGetWaveFormat",
         [](AVFILE_HANDLE h) {
             _tagWaveFormat wave{};
             int a = 0, b = 0, c = 0;
             // a, b and c take the three integer outputs of the wave query; their values are not
             // checked here, only the return code.
             return AVFILE_FEGetWaveFormat(h, &wave, &a, &b, &c);
         }},
        {"FEGetFileInfo",
         [](AVFILE_HANDLE h) {
             _tagRecFileInfo info{};
             return AVFILE_FEGetFileInfo(h, &info);
         }},
        {"FEGetIOName",
         [](AVFILE_HANDLE h) {
             _tagIOName names{};
             return AVFILE_FEGetIOName(h, &names);
         }},
        {"FEGetTerminalInfo",
         [](AVFILE_HANDLE h) {
             _tagTerminalInfo terminal{};
             return AVFILE_FEGetTerminalInfo(h, &terminal);
         }},
        {"FESeekBegin", [](AVFILE_HANDLE h) { return AVFILE_FESeekBegin(h); }},
        {"FEReadFrame",
         [](AVFILE_HANDLE h) {
             _tagFrameHeader frame{}, info{};
             return AVFILE_FEReadFrame(h, &frame, &info);
         }},
        {"FESeekIFrame", [](AVFILE_HANDLE h) { return AVFILE_FESeekIFrame(h, 0); }},
        {"FEBackwardIFrame",
         [](AVFILE_HANDLE h) {
             _tagFrameHeader frame{}, info{};
             return AVFILE_FEBackwardIFrame(h, &frame, &info);
         }},
        {"FEForwardIFrame",
         [](AVFILE_HANDLE h) {
             _tagFrameHeader frame{}, info{};
             return AVFILE_FEForwardIFrame(h, &frame, &info);
         }},
    };
}

}  // namespace

// Every handle export, called with a null handle, a closed one, an arbitrary address and the
// address of a stack int, returns 1. None of these calls may change the handle registry or write
// through the pointer.
TEST(PlugCommonExports, BadHandlesFailWithoutEffect)
{
    TempTree tree;
    // The fake text gives a 1000 duration with year and alarm both zero; its content only needs to
    // let the file open.
    const std::string strFile = tree.File(FakeName(0, 10, 0, 0), "1000 0 0");
    AVFILE_HANDLE hOpen = nullptr;
    ASSERT_EQ(AVFILE_FEOpenFile(strFile.c_str(), 0, 0, 0, 0, &hOpen), 0);
    AVFILE_HANDLE hClosed = nullptr;
    // A second handle on the same file is opened and closed at once, giving a value that was once
    // registered but no longer is.
    ASSERT_EQ(AVFILE_FEOpenFile(strFile.c_str(), 0, 0, 0, 0, &hClosed), 0);
    ASSERT_EQ(AVFILE_FECloseFile(hClosed), 0);
    // Taken after the close, so the count still includes hOpen; the bad calls below must leave it
    // exactly as it is.
    const size_t nOpen = RecHandles::Count();

    int nLocal = 0;
    // 0x1234 is an address no open call returned. &nLocal points to real memory that is not a
    // handle, and nLocal staying 0 shows no export wrote through it.
    const AVFILE_HANDLE badHandles[] = {nullptr, hClosed, reinterpret_cast<AVFILE_HANDLE>(0x1234),
                                        static_cast<AVFILE_HANDLE>(&nLocal)};
    for (const auto& [pszName, call] : HandleExports()) {
        for (AVFILE_HANDLE h : badHandles) {
            // The trace names the export and the handle, so a failure in the 10 × 4 = 40 calls
            // identifies its pair.
            SCOPED_TRACE(testing::Message() << pszName << " with handle " << h);
            EXPECT_EQ(call(h), 1);
        }
    }
    // Equal counts mean no bad FECloseFile removed a registered entry and no other call added one.
    EXPECT_EQ(RecHandles::Count(), nOpen);
    EXPECT_EQ(nLocal, 0);

    // The open handle still works after all that, and closes once.
    _tagFrameHeader frame{}, info{};
    // After 40 rejected calls the valid handle still reads its first frame.
    EXPECT_EQ(AVFILE_FEReadFrame(hOpen, &frame, &info), 0);
    EXPECT_EQ(AVFILE_FECloseFile(hOpen), 0);
    // The first close unregistered the handle, so closing it again is rejected like any other bad
    // handle.
    EXPECT_EQ(AVFILE_FECloseFile(hOpen), 1);
    // Exactly one entry, hOpen's, has left the registry since nOpen was taken.
    EXPECT_EQ(RecHandles::Count(), nOpen - 1);
}

TEST(PlugCommonExports, OpenReadAndGettersThroughHandle)
{
    TempTree tree;
    // Channel 2 appears both in the file name and in the open call below; the fake text sets
    // duration 2500 and year 2019, which the getters then report.
    const std::string strFile = tree.File(FakeName(2, 10, 0, 0), "2500 2019 0");
    // With the text "fail" the fake reader's open fails, so the export's failure path is reached
    // with a real, existing path.
    const std::string strBad = tree.File(FakeName(3, 10, 0, 0), "fail");

    // 0x77 is a sentinel; if a failing open wrote the output it would no longer match.
    AVFILE_HANDLE hFile = reinterpret_cast<AVFILE_HANDLE>(0x77);
    EXPECT_EQ(AVFILE_FEOpenFile(strBad.c_str(), 3, 0, 0, 0, &hFile), 1);
    EXPECT_EQ(hFile, reinterpret_cast<AVFILE_HANDLE>(0x77));  // not written on failure
    // A null path and a null output pointer are each rejected with 1, before any handle is made.
    EXPECT_EQ(AVFILE_FEOpenFile(nullptr, 0, 0, 0, 0, &hFile), 1);
    EXPECT_EQ(AVFILE_FEOpenFile(strFile.c_str(), 2, 0, 0, 0, nullptr), 1);

    ASSERT_EQ(AVFILE_FEOpenFile(strFile.c_str(), 2, 0, 0, 0, &hFile), 0);
    ASSERT_NE(hFile, nullptr);

    _tagRecFileInfo info{};
    // The duration and year come from the fake text and the channel from the open; the getter
    // copies the reader's file information.
    EXPECT_EQ(AVFILE_FEGetFileInfo(hFile, &info), 0);
    EXPECT_EQ(info.nDuration, 2500);
    EXPECT_EQ(info.nChannel, 2);
    EXPECT_EQ(info.stStart.wYear, 2019);

    // The identity is copied even though the reader left it invalid.
    _tagTerminalInfo terminal{};
    EXPECT_EQ(AVFILE_FEGetTerminalInfo(hFile, &terminal), 1);
    EXPECT_STREQ(terminal.szInfo[2], "PLATE-1");
    _tagIOName names{};
    EXPECT_EQ(AVFILE_FEGetIOName(hFile, &names), 0);
    // The fake reader reports one input name.
    EXPECT_EQ(names.nCount, 1);

    _tagWaveFormat wave{};
    int nFrameSize = 0, nCodec = -1, nParam = 0;
    EXPECT_EQ(AVFILE_FEGetWaveFormat(hFile, &wave, &nFrameSize, &nCodec, &nParam), 0);
    // 16000 bytes per second and a 1280 frame size are the defaults checked in rec_file.cpp: 8000
    // Hz × 2-byte blocks = 16000.
    EXPECT_EQ(wave.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(nFrameSize, 1280);

    // Frames in order, then the end; a null information header is allowed, a null frame is not.
    _tagFrameHeader frame{};
    // A null frame pointer fails with 1.
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, nullptr, nullptr), 1);
    // The first frame read is a key video frame at time 0.
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, &frame, nullptr), 0);
    EXPECT_EQ(frame.nType, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(int64_t{frame.llTime}, 0);  // by value: the field may be misaligned
    _tagFrameHeader infoFrame{};
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, &frame, &infoFrame), 0);
    // The second frame's time is 40000 after the first.
    EXPECT_EQ(int64_t{frame.llTime}, 40000);  // by value: the field may be misaligned
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, &frame, &infoFrame), 0);
    // The fake file holds three frames, so the fourth read reports the end with 1.
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, &frame, &infoFrame), 1);
    // FESeekBegin rewinds, so the next read gives the first frame again at time 0.
    EXPECT_EQ(AVFILE_FESeekBegin(hFile), 0);
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, &frame, &infoFrame), 0);
    EXPECT_EQ(int64_t{frame.llTime}, 0);  // by value: the field may be misaligned

    EXPECT_EQ(AVFILE_FECloseFile(hFile), 0);
}

namespace {

// A reader whose ReadFrame waits until the test lets it go, to close its handle while a call runs.
class CBlockingFile : public CFakeFile {
public:
    // The promise and the flag are held by reference and must outlive the reader; the shared
    // future is held by value, so it stays valid even after the test's promise is fulfilled.
    CBlockingFile(std::promise<void>& entered, std::shared_future<void> release, bool& bDestroyed)
        : m_entered(entered), m_release(std::move(release)), m_bDestroyed(bDestroyed)
    {
    }
    // Sets the test's flag, so the test can see exactly when the registry frees the reader.
    ~CBlockingFile() override { m_bDestroyed = true; }
    int ReadFrame(_tagFrameHeader* pFrame, _tagFrameHeader*) override
    {
        // Tells the test that a call is now running inside the reader. A promise can be set only
        // once, so this reader supports a single ReadFrame call.
        m_entered.set_value();
        // Blocks until the test calls release.set_value().
        m_release.wait();
        // Written after the wait, so a result of 99 shows the pending call completed on a reader
        // that was still alive after its handle was closed.
        pFrame->nLength = 99;
        return 0;
    }

private:
    std::promise<void>& m_entered;
    std::shared_future<void> m_release;
    bool& m_bDestroyed;
};

}  // namespace

// Closing a handle while another thread is inside a call on it removes the handle at once. The
// reader itself is destroyed only when that call returns.
TEST(PlugCommonExports, CloseDuringACallFreesTheReaderAfterTheCall)
{
    std::promise<void> entered;
    std::promise<void> release;
    bool bDestroyed = false;
    // The reader is registered directly, without FEOpenFile, so the test controls when its
    // ReadFrame returns.
    AVFILE_HANDLE hFile =
        RecHandles::Add(std::make_unique<CBlockingFile>(entered, release.get_future().share(), bDestroyed));

    _tagFrameHeader frame{}, info{};
    // The read runs on its own thread. frame and info are captured by reference and stay alive
    // because reading.get() is awaited before the test ends.
    std::future<int> reading = std::async(std::launch::async, [&] { return AVFILE_FEReadFrame(hFile, &frame, &info); });
    // Waits until the reader is inside ReadFrame, so the close below overlaps a running call.
    entered.get_future().wait();

    // The close succeeds at once and does not wait for the running read.
    EXPECT_EQ(AVFILE_FECloseFile(hFile), 0);
    EXPECT_FALSE(bDestroyed) << "the reader must outlive the call still running on it";
    _tagFrameHeader other{};
    EXPECT_EQ(AVFILE_FEReadFrame(hFile, &other, &info), 1);  // the handle itself is gone at once
    EXPECT_EQ(AVFILE_FECloseFile(hFile), 1);

    // Releasing the read lets it finish. Its result, its write of 99 and the reader's destruction
    // all follow, in that order, before reading.get() returns.
    release.set_value();
    EXPECT_EQ(reading.get(), 0);
    EXPECT_EQ(frame.nLength, 99);
    EXPECT_TRUE(bDestroyed);
}

// Each search export reaches the shared searcher and reports through a callback with a user
// pointer.
TEST(PlugCommonExports, SearchExportsGoThroughTheSearcher)
{
    TempTree tree;
    // Two channels at the same time in one day folder form one group of two.
    tree.File("2020-01-02/" + FakeName(0, 10, 0, 0), "1000 0 0");
    tree.File("2020-01-02/" + FakeName(1, 10, 0, 0), "1000 0 0");

    std::vector<_tagRecDay> days;
    // The lambdas capture nothing, so they convert to plain function pointers; the user pointer
    // carries the vector they append to.
    EXPECT_EQ(
        AVFILE_SearchDay(tree.Root().c_str(), &days,
                         [](const _tagRecDay* p, void* u) { static_cast<std::vector<_tagRecDay>*>(u)->push_back(*p); }),
        0);
    ASSERT_EQ(days.size(), 1u);

    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(AVFILE_SearchFile(
                  days[0].szPath, &groups,
                  [](const _tagRecGroup* p, void* u) { static_cast<std::vector<_tagRecGroup>*>(u)->push_back(*p); }),
              0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].nCount, 2);

    // szPath ends with a separator, so appending a fake name gives a full recording path, which is
    // accepted with 0.
    EXPECT_EQ(AVFILE_CheckFileName((days[0].szPath + FakeName(0, 10, 0, 0)).c_str()), 0);
    // A name outside the fake family's pattern is rejected with 1, as is a null name.
    EXPECT_EQ(AVFILE_CheckFileName("/x/101530-abcdef-100-03-ch0.avi"), 1);
    EXPECT_EQ(AVFILE_CheckFileName(nullptr), 1);

    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // The root holds one day folder with recordings, so the check succeeds and fills the terminal
    // buffer.
    EXPECT_EQ(AVFILE_CheckFolder(tree.Root().c_str(), 0, 0, 0, &terminal, &names), 0);
    EXPECT_STREQ(terminal.szInfo[2], "PLATE-1");
    // A folder that does not exist, or a null folder with null buffers, gives 1.
    EXPECT_EQ(AVFILE_CheckFolder((tree.Root() + "none/").c_str(), 0, 0, 0, &terminal, &names), 1);
    EXPECT_EQ(AVFILE_CheckFolder(nullptr, 0, 0, 0, nullptr, nullptr), 1);

    // Null arguments of the searches report nothing and do not crash.
    EXPECT_EQ(AVFILE_SearchDay(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(AVFILE_SearchFile(days[0].szPath, nullptr, nullptr), 0);

    // SearchEvent, Initialize and UnInitialize each return 0 here.
    EXPECT_EQ(AVFILE_SearchEvent(1, 2, 3), 0);
    EXPECT_EQ(AVFILE_Initialize(), 0);
    EXPECT_EQ(AVFILE_UnInitialize(), 0);
}

// Sixteen threads asking for the searcher at once all get the same pointer, and the fake family
// counts one construction.
TEST(PlugCommonExports, SearcherIsCreatedOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    std::vector<CRecSearch*> seen(16, nullptr);
    // Each thread writes only its own slot, so the vector needs no lock; all threads are joined
    // before the slots are read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetRecSearch(); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (CRecSearch* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(g_nFakeSearchesCreated.load(), 1);
}

// AVFILE_CheckWaterMark accepts a frame only when its last four bytes hold the word that
// AvFileWaterMarkWord gives for the frame's length.
TEST(PlugCommonExports, CheckWaterMarkTable)
{
    // Builds nLength bytes of 0x42 and stores the word for that length in the last four bytes,
    // lowest byte first: byte nLength-4+i holds bits 8i to 8i+7.
    auto marked = [](size_t nLength) {
        std::vector<uint8_t> frame(nLength, 0x42);
        const uint32_t dwWord = AvFileWaterMarkWord(static_cast<uint32_t>(nLength));
        for (int i = 0; i < 4; ++i)
            frame[nLength - 4 + i] = static_cast<uint8_t>(dwWord >> (8 * i));
        return frame;
    };
    std::vector<uint8_t> good = marked(100);
    // In a 4-byte frame the mark is the whole frame, which is still accepted.
    std::vector<uint8_t> shortMarked = marked(4);
    // Marked for length 100 but checked as 99, so the mark is read from bytes 95 to 98 and
    // compared with the word for 99.
    std::vector<uint8_t> wrongLength = marked(100);
    std::vector<uint8_t> damaged = marked(100);
    // The mark fills bytes 96 to 99; flipping the lowest bit of byte 97 changes bits 8 to 15 of
    // the stored word.
    damaged[97] ^= 0x01;
    const std::vector<uint8_t> plain(100, 0);

    struct Case {
        const char* pszWhat;
        const uint8_t* pData;
        int nLength;
        int nResult;
    };
    const Case cases[] = {
        {"marked frame", good.data(), 100, 0},
        {"marked 4-byte frame", shortMarked.data(), 4, 0},
        {"mark for another length", wrongLength.data(), 99, 1},
        {"damaged mark", damaged.data(), 100, 1},
        {"unmarked frame", plain.data(), 100, 1},
        {"null frame", nullptr, 100, 1},
        {"length 3", good.data(), 3, 1},
        {"length 0", good.data(), 0, 1},
        {"negative length", good.data(), -8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // 0 means a valid mark and 1 any other case, including lengths below 4, negative lengths
        // and a null frame.
        EXPECT_EQ(AVFILE_CheckWaterMark(c.pData, c.nLength), c.nResult);
    }
}

// FECopyFile refuses an existing target when the flag is non-zero, never overwrites its own source
// and leaves no target when the source is missing.
TEST(PlugCommonExports, CopyFileRules)
{
    TempTree tree;
    const std::string strSource = tree.File("src.avi", "recording");
    const std::string strExisting = tree.File("existing.avi", "old");
    const std::string strNew = tree.Root() + "new.avi";

    // A non-zero flag refuses an existing target, also when its low byte is zero.
    for (int nFlag : {1, 0x100, -1}) {
        SCOPED_TRACE(nFlag);
        EXPECT_EQ(AVFILE_FECopyFile(strSource.c_str(), strExisting.c_str(), nFlag), 1);
        // A refused copy leaves the existing target's content unchanged.
        EXPECT_EQ(ReadText(strExisting), "old");
    }
    // Flag 0 overwrites the existing target with the source's content.
    EXPECT_EQ(AVFILE_FECopyFile(strSource.c_str(), strExisting.c_str(), 0), 0);
    EXPECT_EQ(ReadText(strExisting), "recording");
    // A non-zero flag still copies when the target does not exist yet.
    EXPECT_EQ(AVFILE_FECopyFile(strSource.c_str(), strNew.c_str(), 1), 0);
    EXPECT_EQ(ReadText(strNew), "recording");

    // The source itself, by the same or another spelling, is never a target.
    const std::string strOtherSpelling = tree.Root() + "./src.avi";
    for (const std::string& strTarget : {strSource, strOtherSpelling}) {
        SCOPED_TRACE(strTarget);
        EXPECT_EQ(AVFILE_FECopyFile(strSource.c_str(), strTarget.c_str(), 0), 1);
        EXPECT_EQ(ReadText(strSource), "recording");
    }
    // A hard link is the same file under another name, so copying onto it would also rewrite the
    // source; it is refused, and the source keeps its content.
    std::filesystem::create_hard_link(strSource, tree.Root() + "hardlink.avi");
    EXPECT_EQ(AVFILE_FECopyFile(strSource.c_str(), (tree.Root() + "hardlink.avi").c_str(), 0), 1);
    EXPECT_EQ(ReadText(strSource), "recording");

    // A missing source fails, and no empty target is left behind.
    EXPECT_EQ(AVFILE_FECopyFile((tree.Root() + "missing.avi").c_str(), (tree.Root() + "x.avi").c_str(), 0), 1);
    EXPECT_FALSE(std::filesystem::exists(tree.Root() + "x.avi"));
    // A null source or a null target is rejected with 1.
    EXPECT_EQ(AVFILE_FECopyFile(nullptr, strNew.c_str(), 0), 1);
    EXPECT_EQ(AVFILE_FECopyFile(strSource.c_str(), nullptr, 0), 1);
}
