// Output file names: the plate made safe, the source name, the start time and unique paths.
#include <fstream>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <win/text.h>

#include "OutputNames.h"

namespace {

std::wstring W(const QString& s) { return s.toStdWString(); }

void Touch(const std::wstring& path) { std::ofstream(winbase::WideToUtf8(path)) << "x"; }

TEST(OutputNames, SafeNamePartReplacesSeparatorsControlsAndALeadingDot)
{
    struct Case {
        std::wstring in;
        size_t maxBytes;
        std::wstring out;
    };
    const Case cases[] = {
        {L"粤B12345", 64, L"粤B12345"},
        {L"../a/b", 64, L"_._a_b"},
        {L"a\\b\tc\x7f"
         L"d\ne",
         64, L"a_b_c_d_e"},
        {L".hidden", 64, L"_hidden"},
        {L"a.b", 64, L"a.b"},
        {L"", 64, L""},
        // Cut at a character boundary: "粤" is three bytes and does not fit in the last two.
        {L"AB粤C", 4, L"AB"},
        {L"AB粤C", 5, L"AB粤"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeNamePart(c.in, c.maxBytes), c.out) << winbase::WideToUtf8(c.in);
    }
    const std::wstring longPlate(200, L'粤');
    const std::wstring cut = SafeNamePart(longPlate, kMaxFileNameBytes);
    EXPECT_LE(winbase::WideToUtf8(cut).size(), kMaxFileNameBytes);
    EXPECT_EQ(cut.size(), kMaxFileNameBytes / 3);
}

TEST(OutputNames, SourceStemAndStartTimeLookInTheFileNamePartOnly)
{
    EXPECT_EQ(SourceNameStem(L"/rec/2026/ch01_103000.h264"), L"ch01_103000");
    EXPECT_EQ(SourceNameStem(L"D:\\rec\\ch01_103000.h264"), L"ch01_103000");
    EXPECT_EQ(SourceNameStem(L"/rec.d/plain"), L"plain");
    EXPECT_EQ(SourceNameStem(L"/rec/.profile"), L".profile");

    // A folder with the same digits keeps them; the file name's first occurrence moves.
    EXPECT_EQ(ReplaceStartTime(L"/d/103000/ch_103000_103000.h264", 10, 30, 0, 10, 31, 5),
              L"/d/103000/ch_103105_103000.h264");
    EXPECT_EQ(ReplaceStartTime(L"D:\\103000\\ch.h264", 10, 30, 0, 10, 31, 5), L"D:\\103000\\ch.h264");
    EXPECT_EQ(ReplaceStartTime(L"ch_103000.h264", 10, 30, 0, 10, 31, 5), L"ch_103105.h264");
}

TEST(OutputNames, PlateTimeNameAndUniquePathsStayInsideTheFolder)
{
    EXPECT_EQ(PlateTimeName(L"粤B1", 2026, 3, 4, 5, 6, 7, 1), L"粤B1_20260304_050607_01");
    EXPECT_EQ(PlateTimeName(L"", 2026, 12, 31, 23, 59, 58, 4), L"20261231_235958_04");
    const std::wstring longName = PlateTimeName(std::wstring(300, L'x'), 2026, 1, 1, 0, 0, 0, 1);
    EXPECT_LE(winbase::WideToUtf8(longName + L"_99.mp4").size(), kMaxFileNameBytes);

    QTemporaryDir dir;
    const std::wstring folder = W(dir.path());
    const std::wstring name = PlateTimeName(L"../a/b", 2026, 1, 2, 3, 4, 5, 1);
    for (const std::wstring& f : {folder, folder + L"/", folder + L"\\", folder + L"//"}) {
        EXPECT_EQ(MakeUniquePath(f, name, L".mp4"), folder + L"/" + name + L".mp4");
    }
    EXPECT_EQ(MakeUniquePath(folder, L"/x", L".avi"), folder + L"/x.avi");

    const std::wstring first = MakeUniquePath(folder, name, L".mp4");
    Touch(first);
    const std::wstring second = MakeUniquePath(folder, name, L".mp4");
    EXPECT_EQ(second, folder + L"/" + name + L"_1.mp4");
    Touch(second);
    EXPECT_EQ(MakeUniquePath(folder, name, L".mp4"), folder + L"/" + name + L"_2.mp4");
    // Another extension is free again.
    EXPECT_EQ(MakeUniquePath(folder, name, L".avi"), folder + L"/" + name + L".avi");
    // Everything written landed directly inside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

// A name a running job holds is taken though nothing stands there yet, also when another job spells
// the folder another way; it is free again when the job ends, and a moved reservation is held once.
TEST(OutputNames, AReservedNameIsTakenUntilItsJobEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::wstring folder = W(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const std::wstring otherSpelling = folder + L"/sub/../";
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/sub/link"));
    const std::wstring viaLink = folder + L"/sub/link";

    COutputReservation first;
    EXPECT_EQ(first.Reserve(folder, L"clip", L".mp4"), folder + L"/clip.mp4");
    EXPECT_TRUE(IsOutputPathReserved(folder + L"/clip.mp4"));
    EXPECT_TRUE(IsOutputPathReserved(viaLink + L"/clip.mp4"));
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(folder + L"/clip.mp4")));
    {
        COutputReservation second;
        EXPECT_EQ(second.Reserve(otherSpelling, L"clip", L".mp4"), folder + L"/sub/../clip_1.mp4");
        EXPECT_EQ(MakeUniquePath(viaLink, L"clip", L".mp4"), viaLink + L"/clip_2.mp4");
        COutputReservation moved(std::move(second));
        EXPECT_FALSE(second.IsHeld());
        EXPECT_TRUE(moved.IsHeld());
        EXPECT_EQ(MakeUniquePath(folder, L"clip", L".mp4"), folder + L"/clip_2.mp4");
    }
    // The second job ended: its name is free, the first one's is not.
    EXPECT_EQ(MakeUniquePath(folder, L"clip", L".mp4"), folder + L"/clip_1.mp4");
    first.Release();
    EXPECT_FALSE(IsOutputPathReserved(folder + L"/clip.mp4"));
    EXPECT_EQ(MakeUniquePath(folder, L"clip", L".mp4"), folder + L"/clip.mp4");
}

}  // namespace
