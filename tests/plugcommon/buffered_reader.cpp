// The plug-ins' read buffer: every request is met from the file's own bytes or refused, never read
// outside the buffer or past the data end.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BufferedReader.h"
#include "TempTree.h"

namespace {

uint8_t ByteAt(int64_t pos) { return uint8_t(pos * 7 + 3); }

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(ByteAt(int64_t(i)));
    return s;
}

// An open file of the pattern's first n bytes, closed afterwards.
class PatternFile {
public:
    PatternFile(const TempTree& tree, size_t n, const std::string& name = "data.bin")
        : m_path(tree.File(name, Pattern(n))), m_fd(::open(m_path.c_str(), O_RDWR | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
    }
    ~PatternFile() { ::close(m_fd); }
    int Fd() const { return m_fd; }

private:
    std::string m_path;
    int m_fd;
};

enum class Op { Peek, Skip, Seek, Refill, ReadAt };

struct Step {
    Op op;
    int64_t arg;       // Peek/Skip: bytes; Seek/ReadAt: position
    size_t n;          // ReadAt: bytes asked
    bool ok;           // Peek gives bytes / Skip, Seek, Refill succeed / ReadAt gives `got`
    int64_t position;  // the cursor afterwards
    size_t got = 0;    // ReadAt: bytes read
};

struct Case {
    const char* name;
    size_t fileSize;
    int64_t dataEnd;
    size_t capacity;
    size_t maxCapacity;
    std::vector<Step> steps;
};

const Case kCases[] = {
    {"peek across a refill",
     100,
     100,
     16,
     0,
     {{Op::Peek, 4, 0, true, 0},
      {Op::Skip, 10, 0, true, 10},
      {Op::Peek, 12, 0, true, 10},  // 6 held, 6 more read after them
      {Op::Skip, 12, 0, true, 22},
      {Op::Peek, 16, 0, true, 22},   // the whole capacity
      {Op::Peek, 17, 0, false, 22},  // more than the buffer may hold
      {Op::Skip, 70, 0, true, 92},
      {Op::Peek, 8, 0, true, 92},
      {Op::Peek, 9, 0, false, 92}}},  // one byte past the end
    {"skip and seek outside the buffer",
     1000,
     1000,
     32,
     0,
     {{Op::Peek, 32, 0, true, 0},
      {Op::Skip, 500, 0, true, 500},
      {Op::Peek, 20, 0, true, 500},
      {Op::Seek, 3, 0, true, 3},
      {Op::Peek, 32, 0, true, 3},
      {Op::Seek, 1000, 0, true, 1000},  // the end itself is a position
      {Op::Peek, 1, 0, false, 1000},
      {Op::Refill, 0, 0, false, 1000}}},
    {"seek back inside the buffer",
     200,
     200,
     64,
     0,
     {{Op::Peek, 64, 0, true, 0},
      {Op::Skip, 40, 0, true, 40},
      {Op::Seek, 5, 0, true, 5},
      {Op::Peek, 59, 0, true, 5},
      {Op::Seek, 64, 0, true, 64},  // just after the held bytes
      {Op::Peek, 64, 0, true, 64}}},
    {"lengths past the end are refused, the cursor stays",
     50,
     50,
     16,
     0,
     {{Op::Skip, 51, 0, false, 0},
      {Op::Skip, 50, 0, true, 50},
      {Op::Skip, 1, 0, false, 50},
      {Op::Seek, 51, 0, false, 50},
      {Op::Seek, -1, 0, false, 50},
      {Op::Seek, 48, 0, true, 48},
      {Op::Peek, 2, 0, true, 48},
      {Op::Peek, 3, 0, false, 48},
      {Op::Skip, uint64_t(-1) >> 1, 0, false, 48}}},
    {"data end before the file end",
     100,
     40,
     64,
     0,
     {{Op::Peek, 40, 0, true, 0},
      {Op::Peek, 41, 0, false, 0},
      {Op::Seek, 60, 0, false, 0},
      {Op::ReadAt, 30, 64, true, 0, 10},
      {Op::ReadAt, 40, 4, true, 0, 0}}},
    {"file shorter than its data end (a cut file)",
     30,
     100,
     16,
     64,
     {{Op::Peek, 16, 0, true, 0},
      {Op::Peek, 31, 0, false, 0},  // the data end allows it, the file does not have it
      {Op::Skip, 25, 0, true, 25},
      {Op::Peek, 5, 0, true, 25},
      {Op::Peek, 6, 0, false, 25},
      {Op::ReadAt, 20, 50, true, 25, 10}}},
    {"zero-length file",
     0,
     0,
     16,
     0,
     {{Op::Peek, 1, 0, false, 0},
      {Op::Refill, 0, 0, false, 0},
      {Op::Skip, 0, 0, true, 0},
      {Op::Skip, 1, 0, false, 0},
      {Op::Seek, 0, 0, true, 0},
      {Op::ReadAt, 0, 8, true, 0, 0}}},
    {"growth up to the largest capacity",
     5000,
     5000,
     100,
     3000,
     {{Op::Peek, 100, 0, true, 0},
      {Op::Skip, 50, 0, true, 50},
      {Op::Peek, 3000, 0, true, 50},
      {Op::Peek, 3001, 0, false, 50},
      {Op::Skip, 4900, 0, true, 4950},
      {Op::Peek, 50, 0, true, 4950}}},
    {"refill after the held bytes",
     100,
     100,
     16,
     0,
     {{Op::Peek, 1, 0, true, 0},  // a full buffer: nothing more fits
      {Op::Refill, 0, 0, false, 0},
      {Op::Skip, 10, 0, true, 10},  // the 6 left move to the front, 10 more are read
      {Op::Refill, 0, 0, true, 10},
      {Op::Peek, 16, 0, true, 10}}},
};

void CheckBytes(const uint8_t* p, int64_t pos, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != ByteAt(pos + int64_t(i))) {
            ADD_FAILURE() << "byte " << pos + int64_t(i) << " is " << int(p[i]);
            return;
        }
    }
}

}  // namespace

TEST(BufferedReader, CasesFromTable)
{
    TempTree tree;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PatternFile file(tree, c.fileSize);
        CBufferedReader reader(c.capacity, c.maxCapacity);
        reader.Attach(file.Fd(), c.dataEnd);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            const int64_t before = reader.Position();
            switch (s.op) {
            case Op::Peek: {
                const uint8_t* p = reader.Peek(size_t(s.arg));
                EXPECT_EQ(p != nullptr, s.ok);
                if (p) {
                    CheckBytes(p, before, size_t(s.arg));
                    EXPECT_GE(reader.Held(), size_t(s.arg));
                    EXPECT_LE(reader.Held(), reader.Capacity());
                }
                break;
            }
            case Op::Skip:
                EXPECT_EQ(reader.Skip(uint64_t(s.arg)), s.ok);
                break;
            case Op::Seek:
                EXPECT_EQ(reader.Seek(s.arg), s.ok);
                break;
            case Op::Refill:
                EXPECT_EQ(reader.Refill(), s.ok);
                break;
            case Op::ReadAt: {
                std::vector<uint8_t> out(s.n + 8, 0xEE);
                EXPECT_EQ(reader.ReadAt(s.arg, out.data(), s.n), s.got);
                CheckBytes(out.data(), s.arg, s.got);
                EXPECT_EQ(out[s.got], 0xEE) << "written past what was read";
                break;
            }
            }
            EXPECT_EQ(reader.Position(), s.position);
            // Whatever is held lies inside the file and the data end.
            EXPECT_LE(reader.Position() + int64_t(reader.Held()), std::min<int64_t>(c.dataEnd, int64_t(c.fileSize)));
            if (reader.Held() > 0) CheckBytes(reader.Peek(reader.Held()), reader.Position(), reader.Held());
        }
        EXPECT_FALSE(reader.Failed());
        EXPECT_LE(reader.Capacity(), std::max(c.capacity, c.maxCapacity));
    }
}

// A seek among the held bytes keeps them (nothing is read again), one away from them reads anew:
// the file changed under the reader shows which bytes came from where.
TEST(BufferedReader, SeekKeepsHeldBytesAndRereadsOthers)
{
    TempTree tree;
    PatternFile file(tree, 300);
    CBufferedReader reader(100);
    reader.Attach(file.Fd(), 300);
    ASSERT_NE(reader.Peek(100), nullptr);
    ASSERT_TRUE(reader.Skip(60));

    const std::vector<uint8_t> zeros(300, 0);
    ASSERT_EQ(::pwrite(file.Fd(), zeros.data(), zeros.size(), 0), 300);

    ASSERT_TRUE(reader.Seek(10));  // back, inside the held bytes
    const uint8_t* p = reader.Peek(90);
    ASSERT_NE(p, nullptr);
    CheckBytes(p, 10, 90);

    ASSERT_TRUE(reader.Seek(150));  // outside: read from the file as it is now
    p = reader.Peek(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, zeros.data(), 10), 0);
}

// Bytes handed out stay where they are through Skip and a seek among them (a reader hands out a
// pointer to a frame and moves on past it).
TEST(BufferedReader, PeekedBytesStayUntilTheNextRead)
{
    TempTree tree;
    PatternFile file(tree, 64);
    CBufferedReader reader(64);
    reader.Attach(file.Fd(), 64);
    const uint8_t* p = reader.Peek(8);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(reader.Skip(8));
    EXPECT_EQ(reader.Peek(8), p + 8);
    ASSERT_TRUE(reader.Seek(0));
    EXPECT_EQ(reader.Peek(8), p);
    CheckBytes(p, 0, 64);
}

// Unusable descriptors and a new data end.
TEST(BufferedReader, FailuresAndEndChanges)
{
    TempTree tree;
    {
        // A read error (a folder) is told apart from the end of the file.
        const int fd = ::open(tree.Dir("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        CBufferedReader reader(16);
        reader.Attach(fd, 100);
        EXPECT_EQ(reader.Peek(4), nullptr);
        EXPECT_TRUE(reader.Failed());
        ::close(fd);
    }
    {
        CBufferedReader reader(16);
        EXPECT_FALSE(reader.IsAttached());
        EXPECT_EQ(reader.Peek(1), nullptr);
        EXPECT_FALSE(reader.Refill());
        uint8_t b[4];
        EXPECT_EQ(reader.ReadAt(0, b, 4), 0u);
        EXPECT_EQ(reader.Capacity(), 0u) << "no buffer is made for nothing";
    }
    {
        PatternFile file(tree, 100, "end.bin");
        CBufferedReader reader(64);
        reader.Attach(file.Fd(), 100);
        ASSERT_NE(reader.Peek(64), nullptr);
        ASSERT_TRUE(reader.Skip(20));
        reader.SetEnd(30);  // held bytes past 30 are dropped
        EXPECT_EQ(reader.Held(), 10u);
        EXPECT_EQ(reader.Peek(11), nullptr);
        reader.SetEnd(10);  // the cursor past the new end moves to it
        EXPECT_EQ(reader.Position(), 10);
        EXPECT_EQ(reader.Held(), 0u);
        EXPECT_EQ(reader.Peek(1), nullptr);
        reader.SetEnd(100);
        ASSERT_TRUE(reader.Seek(50));
        const uint8_t* p = reader.Peek(50);
        ASSERT_NE(p, nullptr);
        CheckBytes(p, 50, 50);
        reader.Detach();
        EXPECT_EQ(reader.Peek(1), nullptr);
    }
}
