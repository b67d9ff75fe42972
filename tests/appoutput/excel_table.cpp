/*
 * Drives the workbook writer end to end. CreateExcelDatabase opens an .xls file, WriteExcelRow
 * appends one row for each frame that GetExcelRowValues accepts, and CloseExcelDatabase finishes
 * the file. The file is then read back through xlstest::ReadWithXlrd to compare sheets, rows,
 * cells and cell types. Each test works in its own temporary folder, so leftover files can be
 * counted. The cases cover failing and odd paths, the per-sheet row limit, and rows written to one
 * handle from several threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ExcelRow.h"
#include "ExcelTable.h"
#include "FrameBuilder.h"
#include "XlsDump.h"

namespace fs = std::filesystem;

namespace {

class ExcelTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp creates the folder and rewrites the trailing XXXXXX in place, which is why it
        // gets the string's writable buffer.
        std::string tmpl = (fs::temp_directory_path() / "appoutput_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    CString WidePath(const std::string& name) const { return CString(winbase::Utf8ToWide((m_dir / name).string())); }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
    // Counts entries in the test folder, so a test can show that a failed creation left nothing
    // behind.
    size_t Entries() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            (void)e;
            ++n;
        }
        return n;
    }

    fs::path m_dir;
};

// The first row of every sheet, in the order of the row values.
const std::vector<std::string> kHeader = {"TIME",      "VALID", "LON", "LAT", "ANGLE", "SPEED",
                                          "SPEEDUNIT", "X",     "Y",   "Z",   "UNIT"};

TEST_F(ExcelTable, WriterIsAlwaysAvailable)
{
    EXPECT_TRUE(HasExcelDriver());
    EXPECT_FALSE(GetExcelDriverName().IsEmpty());
}

TEST_F(ExcelTable, WorkbookHoldsHeaderAndOneRowPerFrame)
{
    CExcelDatabase* db = CreateExcelDatabase(WidePath("a.avi.xls"));
    ASSERT_NE(db, nullptr);
    // 1700000000000000 divided by 100000 gives the 17000000000 in TIME. The last frame is one byte
    // short and adds no row.
    const std::vector<std::pair<FramePlan, uint64_t>> frames = {
        {{Gps(1, 116.397128, 39.916527, 270, 5230, 1), Sensor(-5, 12, 16, 16), false, 0}, 1700000000000000ull},
        {{{}, Sensor(3, -4, 5, 16), false, 0}, 1700000000100000ull},
        {{{}, {}, false, 0}, 1700000000200000ull},
        {{Gps(1, -70.25, -33.5, 90, 100, 2), {}, false, 0}, 1700000000300000ull},
        {{Gps(1, 1, 1, 1, 1, 1), {}, false, -1}, 1700000000400000ull},  // truncated: no row
    };
    std::vector<std::vector<std::string>> expect = {kHeader};
    expect.push_back({"17000000000", "1", "116.397128", "39.916527", "270", "5230", "1", "-5", "12", "16", "16"});
    expect.push_back({"", "", "", "", "", "", "", "3", "-4", "5", "16"});
    // A frame with neither block still adds a row, with all eleven cells empty.
    expect.push_back(std::vector<std::string>(11, ""));
    expect.push_back({"17000000003", "1", "-70.250000", "-33.500000", "90", "100", "2", "", "", "", ""});
    for (const auto& [plan, time] : frames) {
        const auto bytes = BuildFrame(plan);
        WriteExcelRow(db, AsFrame(bytes), time);
    }
    WriteExcelRow(nullptr, AsFrame(BuildFrame({})), 0);  // ignored
    EXPECT_TRUE(CloseExcelDatabase(db));
    EXPECT_FALSE(CloseExcelDatabase(nullptr));

    const auto sheets = xlstest::ReadWithXlrd(PathOf("a.avi.xls"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "GPS");
    ASSERT_EQ(sheets[0].cells.size(), expect.size());
    for (size_t r = 0; r < expect.size(); ++r) {
        ASSERT_EQ(sheets[0].cells[r].size(), 11u) << "row " << r;
        for (size_t c = 0; c < 11; ++c) {
            EXPECT_EQ(sheets[0].cells[r][c], expect[r][c]) << "row " << r << " col " << c;
            // Every cell, numbers and blanks included, comes back with the same type code 1.
            EXPECT_EQ(sheets[0].types[r][c], 1) << "row " << r << " col " << c;
        }
    }
}

TEST_F(ExcelTable, CreationFailureIsReported)
{
    EXPECT_EQ(CreateExcelDatabase(nullptr), nullptr);
    EXPECT_EQ(CreateExcelDatabase(L""), nullptr);
    EXPECT_EQ(CreateExcelDatabase(WidePath("no/such/folder/a.xls")), nullptr);
    // A folder already sitting at the path must also make creation fail.
    fs::create_directory(PathOf("dir.xls"));
    EXPECT_EQ(CreateExcelDatabase(WidePath("dir.xls")), nullptr);
    // Only that folder remains, so the failed attempts created no file.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ExcelTable, PathIsOnlyAFileName)
{
    // Characters that would end or extend a connection string are just part of the name.
    const std::string name = "a\";DBQ=other.xls;CREATE_DB=\"x'{}.xls";
    CExcelDatabase* db = CreateExcelDatabase(WidePath(name));
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(CloseExcelDatabase(db));
    EXPECT_TRUE(fs::exists(PathOf(name)));
    // A single entry shows that the name was not split into another file.
    EXPECT_EQ(Entries(), 1u);
    const auto sheets = xlstest::ReadWithXlrd(PathOf(name));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].cells.at(0), kHeader);
}

TEST_F(ExcelTable, RowsBeyondTheSheetLimitContinueOnANewSheet)
{
    CExcelDatabase* db = CreateExcelDatabase(WidePath("long.xls"));
    ASSERT_NE(db, nullptr);
    const uint32_t total = 65535 + 10;  // the first sheet holds the header and 65535 rows
    for (uint32_t i = 0; i < total; ++i) {
        // Time i * 100000 puts i in TIME, so each row's first cell tells which frame it came from.
        const auto bytes = BuildFrame({Gps(1, i * 0.001, 0, 0, 0, 1), {}, false, 0});
        WriteExcelRow(db, AsFrame(bytes), uint64_t(i) * 100000);
    }
    ASSERT_TRUE(CloseExcelDatabase(db));
    const auto sheets = xlstest::ReadWithXlrd(PathOf("long.xls"), true);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "GPS");
    EXPECT_EQ(sheets[1].name, "GPS_2");
    // 65536 rows is the row limit of an .xls sheet. The second sheet, named GPS_2, starts again
    // with the header and then holds the last 10 rows.
    EXPECT_EQ(sheets[0].rows, 65536);
    EXPECT_EQ(sheets[1].rows, 11);
    EXPECT_EQ(sheets[1].cells[0], kHeader);
    // Row 65535 of the first sheet is frame 65534, and the next frame opens the second sheet.
    EXPECT_EQ(sheets[0].cells[65535][0], "65534");
    EXPECT_EQ(sheets[1].cells[1][0], "65535");
    EXPECT_EQ(sheets[1].cells[10][0], std::to_string(total - 1));
}

TEST_F(ExcelTable, RowsFromSeveralThreadsAreAllKept)
{
    CExcelDatabase* db = CreateExcelDatabase(WidePath("threads.xls"));
    ASSERT_NE(db, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([db, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread writes its index into X, so counting X values shows whether any
                // thread's rows were lost.
                const auto bytes =
                    BuildFrame({{}, Sensor(static_cast<int16_t>(t), static_cast<int16_t>(i), 0, 16), false, 0});
                WriteExcelRow(db, AsFrame(bytes), 0);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(CloseExcelDatabase(db));
    const auto sheets = xlstest::ReadWithXlrd(PathOf("threads.xls"));
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows, 1 + 4 * 500);
    std::vector<int> perThread(4, 0);
    for (int r = 1; r < sheets[0].rows; ++r)
        perThread.at(static_cast<size_t>(std::stoi(sheets[0].cells[r][7])))++;
    EXPECT_EQ(perThread, std::vector<int>(4, 500));
}

}  // namespace
