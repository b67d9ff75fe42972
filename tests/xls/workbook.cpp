/*
 * Saves real workbooks into a fresh temporary folder per test and reads them back through the xlrd
 * reader in XlsDump.h, so every check is on what an independent reader parses. Other tests cover
 * sheet-name, column and row limits, the cut of overlong text, compound-file layout for very small
 * and very large streams, and failed saves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "XlsDump.h"
#include "win/ByteOrder.h"
#include "xls/Workbook.h"

namespace fs = std::filesystem;

namespace {

class XlsWorkbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed and then
        // holds the folder it created.
        std::string tmpl = (fs::temp_directory_path() / "xls_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Writes the rows to sheets, saves, reads back through xlrd and compares every cell.
    void ExpectRoundTrip(const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>& content,
                         const std::string& file)
    {
        xls::Workbook wb;
        for (const auto& [name, rows] : content) {
            // A negative index means AddSheet refused the name.
            const int s = wb.AddSheet(name);
            ASSERT_GE(s, 0) << name;
            for (const auto& r : rows)
                ASSERT_TRUE(wb.AppendRow(s, r));
        }
        std::string err;
        ASSERT_TRUE(wb.Save(PathOf(file), &err)) << err;
        // ReadWithXlrd throws with xlrd's message if the file cannot be read. Each cell must then
        // match exactly and have xlrd type 1 (text), so numbers written as strings stay text.
        const auto sheets = xlstest::ReadWithXlrd(PathOf(file));
        ASSERT_EQ(sheets.size(), content.size());
        for (size_t i = 0; i < sheets.size(); ++i) {
            const auto& [name, rows] = content[i];
            EXPECT_EQ(sheets[i].name, name);
            ASSERT_EQ(sheets[i].rows, static_cast<int>(rows.size())) << name;
            for (size_t r = 0; r < rows.size(); ++r) {
                ASSERT_EQ(sheets[i].cells[r].size(), rows[r].size()) << name << " row " << r;
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    ASSERT_EQ(sheets[i].cells[r][c], rows[r][c]) << name << " row " << r << " col " << c;
                    EXPECT_EQ(sheets[i].types[r][c], 1) << "text cell expected at " << r << "," << c;
                }
            }
        }
    }

    fs::path m_dir;
};

TEST_F(XlsWorkbook, SpreadsheetReaderSeesEveryCell)
{
    // The first rows mix quotes, commas, a tab, a newline, empty cells, repeated strings and
    // multi-byte UTF-8, including a four-byte sequence.
    std::vector<std::vector<std::string>> gps = {
        {"TIME", "VALID", "LON", "LAT", "", "say \"hi\"", "a,b;c\td\ne"},
        {"repeated", "repeated", "\xE6\x96\x87\xE5\xAD\x97", "\xF0\x9F\x9A\x97", "-122.419400", "'quoted'", ""},
    };
    // Enough distinct strings that the shared string table runs over many records.
    for (int r = 0; r < 3000; ++r)
        gps.push_back({"row " + std::to_string(r), std::to_string(r * 7919)});
    // One text longer than a record, so it is split across records mid-string.
    gps.push_back({std::string(10000, 'x') + "\xC3\xA9" + std::string(5000, 'y')});
    // The second sheet has an empty row between two rows, and the third sheet has no rows at all.
    std::vector<std::vector<std::string>> second = {{"only"}, {}, {"after an empty row"}};
    ExpectRoundTrip({{"GPS", gps}, {"\xE7\xAC\xAC\xE4\xBA\x8C", second}, {"Empty", {}}}, "many.xls");
}

TEST_F(XlsWorkbook, SmallWorkbookIsReadable)
{
    // The stream is shorter than the mini-stream cut-off and must be padded, not dropped.
    ExpectRoundTrip({{"GPS", {{"1"}}}}, "small.xls");
    // The file must hold at least the 512-byte header plus a full 4096-byte stream, the
    // mini-stream cut-off, even for a single cell.
    EXPECT_GE(fs::file_size(PathOf("small.xls")), 512u + 4096u);
}

TEST_F(XlsWorkbook, LargeWorkbookUsesExtraFatSectorList)
{
    // Over 109 FAT sectors (about 7 MB) the compound file needs DIFAT sectors.
    std::vector<std::vector<std::string>> rows;
    // The test writes 300 distinct strings of just over 16000 characters. Each 512-byte FAT sector
    // lists 128 sectors, so 109 FAT sectors cover 109 × 128 × 512 = 7,143,424 bytes, and a larger
    // file needs DIFAT sectors.
    for (int r = 0; r < 300; ++r)
        rows.push_back({std::to_string(r) + std::string(16000, static_cast<char>('a' + r % 26))});
    ExpectRoundTrip({{"Big", rows}}, "big.xls");
    std::ifstream f(PathOf("big.xls"), std::ios::binary);
    std::vector<unsigned char> head(76);
    f.read(reinterpret_cast<char*>(head.data()), 76);
    // Offset 72 of the compound-file header holds the DIFAT sector count, little-endian.
    const uint32_t difatSectors = winbase::LoadLe32(&head[72]);
    EXPECT_GT(difatSectors, 0u);
}

TEST_F(XlsWorkbook, LimitsOfTheFormatAreRefused)
{
    xls::Workbook wb;
    struct NameCase {
        std::string name;
        bool ok;
    };
    // Refused names: the empty name, names over 31 characters, names containing / [ ] : * ? or \,
    // and a name already taken.
    const NameCase names[] = {
        {"GPS", true},
        {"", false},
        {std::string(31, 'n'), true},
        {std::string(32, 'n'), false},
        {"a/b", false},
        {"a[1]", false},
        {"a:b", false},
        {"a*", false},
        {"a?", false},
        {"a\\b", false},
        {"GPS", false},  // taken
    };
    for (const auto& c : names)
        EXPECT_EQ(wb.AddSheet(c.name) >= 0, c.ok) << '"' << c.name << '"';

    // Sheet 0 is "GPS", the first name accepted. The 31-character name made sheet 1.
    const int s = 0;
    EXPECT_FALSE(wb.AppendRow(5, {"x"}));
    EXPECT_FALSE(wb.AppendRow(-1, {"x"}));
    // A row of 257 cells is refused; 256 is the most allowed.
    EXPECT_FALSE(wb.AppendRow(s, std::vector<std::string>(257, "c")));
    EXPECT_TRUE(wb.AppendRow(s, std::vector<std::string>(256, "c")));
    // The sheet is filled to kMaxRows; one more row is refused and the count stays at the limit.
    while (wb.RowCount(s) < xls::Workbook::kMaxRows)
        ASSERT_TRUE(wb.AppendRow(s, {"r"}));
    EXPECT_FALSE(wb.AppendRow(s, {"one too many"}));
    EXPECT_EQ(wb.RowCount(s), xls::Workbook::kMaxRows);
}

TEST_F(XlsWorkbook, OverlongTextIsCutAtCellLimit)
{
    xls::Workbook wb;
    const int s = wb.AddSheet("T");
    // 32766 ASCII characters then an emoji: cutting at 32767 units must not split the pair.
    ASSERT_TRUE(wb.AppendRow(s, {std::string(32766, 'a') + "\xF0\x9F\x9A\x97" + "tail"}));
    ASSERT_TRUE(wb.Save(PathOf("cut.xls")));
    const auto sheets = xlstest::ReadWithXlrd(PathOf("cut.xls"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].cells[0][0], std::string(32766, 'a'));
}

TEST_F(XlsWorkbook, SaveFailureIsReportedAndLeavesNothingBehind)
{
    xls::Workbook wb;
    wb.AddSheet("GPS");
    wb.AppendRow(0, {"x"});
    std::string err;
    // Saving into a folder that does not exist fails and sets a message.
    EXPECT_FALSE(wb.Save(PathOf("missing/dir/a.xls"), &err));
    EXPECT_FALSE(err.empty());

    fs::create_directory(PathOf("taken"));
    err.clear();
    EXPECT_FALSE(wb.Save(PathOf("taken"), &err));  // a folder stands where the file should go
    EXPECT_FALSE(err.empty());
    size_t entries = 0;
    // Only the "taken" folder may remain: no "missing" folder and no temporary file from either
    // failed save.
    for (const auto& e : fs::directory_iterator(m_dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";

    xls::Workbook none;
    // A workbook without sheets is refused.
    EXPECT_FALSE(none.Save(PathOf("nosheet.xls"), &err));
}

TEST_F(XlsWorkbook, SaveReplacesAnExistingFile)
{
    {
        // A non-workbook file already at the path must be replaced by the saved workbook.
        std::ofstream old(PathOf("r.xls"));
        old << "not a workbook";
    }
    ExpectRoundTrip({{"GPS", {{"new"}}}}, "r.xls");
}

}  // namespace
