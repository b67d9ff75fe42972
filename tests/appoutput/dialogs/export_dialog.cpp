// The GPS and sensor data export dialog, opened by the video grid's export command on generated
// recordings and driven with clicks and keys. Every file is read back by an independent reader:
// workbooks by python3-xlrd, KML by Python's XML parser, text files line by line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <GpsDataExport.h>
#include <recgen/Drive.h>

#include <win/profile.h>
#include <win/text.h>
#include <win/ui/CommDlg.h>
#include <win/ui/Shell.h>

#include "DlgVideo.h"
#include "ExcelTable.h"
#include "GPSExport.h"
#include "OutputChoice.h"
#include "Shots.h"
#include "FailingFolder.h"
#include "WindowMessages.h"
#include "../../appviews/video_env.h"
#include "../../appviews/video_env_rec.h"

#define KORVANE_SYSTEM_PYTHON "/usr/bin/python3"
#define XLS_DUMP_SCRIPT KORVANE_SOURCE_DIR "/tests/xls/dump_xls.py"
#include "../../xls/XlsDump.h"

using namespace videotest;

namespace {

// The recorders store degrees as degrees and minutes: positions come back this close.
constexpr double kPositionTolerance = 5e-6;

std::vector<std::string> ReadLines(const QString& path)
{
    std::ifstream in(path.toStdString());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> f;
    std::stringstream ss(s);
    for (std::string x; std::getline(ss, x, sep);)
        f.push_back(x);
    return f;
}

class ExportDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GpsDataExport_Initialize(); }
    static void TearDownTestSuite() { GpsDataExport_UnInitialize(); }

    void SetUp() override
    {
        rec = &TheRecordings();
        ASSERT_EQ(rec->groups.size(), 3u);
        gpsFolder = env.Folder() + "/gps data";
        ASSERT_TRUE(QDir().mkpath(gpsFolder));
        CSetting::GetInstance()->SetGpsPath((gpsFolder + "/").toStdWString().c_str());
        ASSERT_TRUE(host.Make(820, 620));
        ASSERT_TRUE(grid.CreateGrid(&host));
        grid.MoveWindow(0, 0, 800, 600);
        grid.ShowWindow(SW_SHOW);
        grid.SetPluginName(rec->plugin.c_str());
        grid.SetGroupList(&rec->groups);
        oldBox = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            boxes.push_back(text != nullptr ? CString(text) : CString());
            return answers.empty() ? IDOK : Take(answers);
        });
        ASSERT_TRUE(grid.PlayGroupAt(0));
        grid.SendMessage(WM_CTRLBAR_COMMAND, 1126, 0);
        dlg = grid.GetGpsExportDlg();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dlg->IsWindowVisible());
        grid.StopPlay();
    }
    void TearDown() override
    {
        grid.StopPlay();
        grid.DestroyWindow();
        host.DestroyWindow();
        AfxSetMessageBoxHandler(oldBox);
    }
    static int Take(std::vector<int>& v)
    {
        const int a = v.front();
        v.erase(v.begin());
        return a;
    }

    // The range as a user sets it in the two pickers: seconds from the recording's start.
    void SetRange(int startSec, int endSec)
    {
        SYSTEMTIME base = rec->groups[0].group.stStart;
        auto at = [&](int sec) {
            SYSTEMTIME st = base;
            const int total = base.wHour * 3600 + base.wMinute * 60 + base.wSecond + sec;
            st.wHour = static_cast<WORD>(total / 3600);
            st.wMinute = static_cast<WORD>(total / 60 % 60);
            st.wSecond = static_cast<WORD>(total % 60);
            st.wMilliseconds = 0;
            return st;
        };
        const SYSTEMTIME s = at(startSec), e = at(endSec);
        ASSERT_TRUE(dlg->m_timeStartCtrl.SetTime(&s));
        ASSERT_TRUE(dlg->m_timeEndCtrl.SetTime(&e));
    }
    void ChooseFormat(int index) { dlg->m_cmbFormat.SetCurSel(index); }
    void SetOneFile(bool one)
    {
        CButton* check = static_cast<CButton*>(dlg->GetDlgItem(CGPSExport::IDC_CHECK_ONEFILE));
        if ((check->GetCheck() == BST_CHECKED) != one) Click(*check, QPoint(3, 3));
        ASSERT_EQ(check->GetCheck() == BST_CHECKED, one);
    }
    void ClickStart()
    {
        CWnd* start = dlg->GetDlgItem(CGPSExport::IDC_BTN_START);
        CRect rc;
        start->GetClientRect(&rc);
        Click(*start, QPoint(rc.Width() / 2, rc.Height() / 2));
    }
    // Start, then wait until the dialog is idle again with a new message shown.
    bool RunExport()
    {
        const size_t before = boxes.size();
        ClickStart();
        return PumpUntil([&] { return !dlg->IsExporting() && boxes.size() > before; }, 60000);
    }
    CString Last() const { return boxes.empty() ? CString() : boxes.back(); }
    // The finished message of an export into the output folder.
    static CString Finished()
    {
        return OutputFinishedText(LangString(11082), CSetting::GetInstance()->GetGpsPath(FALSE));
    }
    QString Target() const { return QString::fromStdWString(dlg->GetTargetPath().GetString()); }
    // Idle, with every input usable again.
    void ExpectIdle()
    {
        EXPECT_FALSE(dlg->IsExporting());
        CString text;
        dlg->GetDlgItemText(CGPSExport::IDC_BTN_START, text);
        EXPECT_EQ(text, LangString(11009));
        for (int id : {CGPSExport::IDC_BTN_CHANGE, CGPSExport::IDC_TIME_START, CGPSExport::IDC_TIME_END,
                       CGPSExport::IDC_COMBO_FORMAT, CGPSExport::IDC_CHECK_ONEFILE}) {
            EXPECT_TRUE(dlg->GetDlgItem(id)->IsWindowEnabled()) << id;
        }
    }
    QStringList GpsFiles() const { return QDir(gpsFolder).entryList(QDir::Files); }

    // The drive sample behind the information frame k seconds into the first recording.
    recgen::DriveSample DriveAt(int k) const
    {
        recgen::DriveConfig dc;
        dc.seed = 1 + 10 * 60 + 0;
        dc.invalidEverySec = 45;
        return recgen::Drive(dc).At(static_cast<int64_t>(k) * 1000000);
    }

    Env env;
    const Recordings* rec = nullptr;
    CRecorder host;
    CDlgVideo grid;
    CGPSExport* dlg = nullptr;
    QString gpsFolder;
    std::vector<CString> boxes;
    std::vector<int> answers;
    AfxMessageBoxHandler oldBox;
};

TEST_F(ExportDialogTest, CommandLoadsThePlayingRecording)
{
    EXPECT_EQ(dlg->m_list.GetItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(dlg->m_list.GetCheck(i));
        EXPECT_EQ(dlg->m_list.GetItemText(i, 1), CString(Utf8ToCString(rec->groups[0].group.szFile[i])));
    }
    CString span;
    dlg->GetDlgItemText(CGPSExport::IDC_EDIT_SPAN, span);
    EXPECT_EQ(span, CString(L"2026-12-14 10:00:00 - 10:00:06"));
    EXPECT_EQ(dlg->m_cmbFormat.GetCount(), 4);  // the Excel writer is the program's own
    CString text;
    dlg->m_cmbFormat.GetLBText(3, text);
    EXPECT_EQ(text, CString(L"EXCEL----GPS,SENSOR"));
    EXPECT_EQ(dlg->IsDlgButtonChecked(CGPSExport::IDC_CHECK_ONEFILE), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(WriteShot(dlg->GetWidget(), "export-dialog.png").size() > 0);
}

TEST_F(ExportDialogTest, WorkbookRowsAreTheDriveOfTheSpanAndASecondOneGetsASuffix)
{
    SetRange(1, 4);
    ChooseFormat(CGPSExport::kFormatExcel);
    ASSERT_TRUE(RunExport());
    EXPECT_EQ(Last(), Finished());
    ExpectIdle();
    const QString first = Target();
    EXPECT_EQ(QFileInfo(first).fileName(),
              QFileInfo(QString::fromUtf8(rec->groups[0].group.szFile[0])).fileName() + ".xls");
    CString shown;
    dlg->GetDlgItemText(CGPSExport::IDC_EDIT_TARGET, shown);
    EXPECT_EQ(QString::fromStdWString(shown.GetString()), first);

    const auto sheets = xlstest::ReadWithXlrd(first.toStdString());
    ASSERT_EQ(sheets.size(), 1u);
    const auto& s = sheets[0];
    EXPECT_EQ(s.name, "GPS");
    ASSERT_EQ(s.rows, 1 + 4);  // header, one row per information frame of seconds 1..4
    EXPECT_EQ(s.cells[0][0], "TIME");
    EXPECT_EQ(s.cells[0][10], "UNIT");
    long long lastTime = -1;
    for (int r = 1; r < s.rows; ++r) {
        SCOPED_TRACE(r);
        const recgen::DriveSample d = DriveAt(r);  // rows are seconds 1, 2, 3, 4
        ASSERT_EQ(s.cells[static_cast<size_t>(r)].size(), 11u);
        const auto& row = s.cells[static_cast<size_t>(r)];
        const long long t = std::stoll(row[0]);
        if (lastTime >= 0) {
            EXPECT_EQ(t - lastTime, 10);  // tenths of a second apart
        }
        lastTime = t;
        EXPECT_EQ(row[1], d.gps.valid ? "1" : "0");
        EXPECT_NEAR(std::stod(row[2]), d.gps.longitude, kPositionTolerance);
        EXPECT_NEAR(std::stod(row[3]), d.gps.latitude, kPositionTolerance);
        EXPECT_EQ(row[5], std::to_string(d.gps.speed * 100));
        EXPECT_EQ(row[6], std::to_string(d.gps.speedUnit));
        EXPECT_EQ(row[7], std::to_string(d.sensor.x));
        EXPECT_EQ(row[8], std::to_string(d.sensor.y));
        EXPECT_EQ(row[9], std::to_string(d.sensor.z));
        EXPECT_EQ(row[10], "16");
    }

    ASSERT_TRUE(RunExport());
    EXPECT_EQ(Last(), Finished());
    EXPECT_EQ(Target(), first.left(first.size() - 4) + "_1.xls");
    EXPECT_TRUE(QFileInfo::exists(first));
}

TEST_F(ExportDialogTest, KmlAndTextFilesHoldTheSpan)
{
    struct Case {
        int format;
        const char* suffix;
    };
    for (const Case c : {Case{CGPSExport::kFormatKml, ".kml"}, Case{CGPSExport::kFormatGpsText, "_GPS.txt"},
                         Case{CGPSExport::kFormatSensorText, "_SENSOR.txt"}}) {
        SCOPED_TRACE(c.suffix);
        SetRange(0, 6);
        ChooseFormat(c.format);
        ASSERT_TRUE(RunExport());
        EXPECT_EQ(Last(), Finished());
        ExpectIdle();
        const QString out = Target();
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        EXPECT_TRUE(out.endsWith(c.suffix)) << out.toStdString();
        if (c.format == CGPSExport::kFormatKml) {
            QProcess py;
            py.start(KORVANE_SYSTEM_PYTHON, {KORVANE_SOURCE_DIR "/tests/gpsexport/kml_check.py", out});
            ASSERT_TRUE(py.waitForFinished(30000));
            ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardOutput().toStdString();
            std::vector<std::pair<double, double>> line;
            for (const QString& l : QString::fromUtf8(py.readAllStandardOutput()).split('\n')) {
                const QStringList f = l.split('\t');
                if (f.size() == 4 && f[0] == "LINE") line.emplace_back(f[1].toDouble(), f[2].toDouble());
            }
            std::vector<recgen::DriveSample> valid;
            for (int k = 0; k < 6; ++k) {
                if (DriveAt(k).gps.valid) valid.push_back(DriveAt(k));
            }
            ASSERT_EQ(line.size(), valid.size());
            for (size_t i = 0; i < line.size(); ++i) {
                EXPECT_NEAR(line[i].first, valid[i].gps.longitude, kPositionTolerance) << i;
                EXPECT_NEAR(line[i].second, valid[i].gps.latitude, kPositionTolerance) << i;
            }
        } else {
            const auto lines = ReadLines(out);
            ASSERT_EQ(lines.size(), 1u + 6u);  // header and seconds 0..5
            for (int k = 0; k < 6; ++k) {
                const auto f = Split(lines[static_cast<size_t>(k) + 1], ',');
                const recgen::DriveSample d = DriveAt(k);
                EXPECT_NE(f[0].find(QString::asprintf("10:00:%02d", k).toStdString()), std::string::npos) << f[0];
                if (c.format == CGPSExport::kFormatGpsText) {
                    ASSERT_EQ(f.size(), 7u);
                    EXPECT_NEAR(std::stod(f[2]), d.gps.longitude, kPositionTolerance);
                    EXPECT_NEAR(std::stod(f[3]), d.gps.latitude, kPositionTolerance);
                } else {
                    ASSERT_EQ(f.size(), 4u);
                    EXPECT_NEAR(std::stod(f[1]), d.sensor.x / 16.0, 1e-4);
                }
            }
        }
    }
}

// The target shown is the last export's of the recording the dialog holds: shown again with the
// same recording it stays, with another it goes, and the next export names that recording.
TEST_F(ExportDialogTest, TheTargetFollowsTheRecordingShown)
{
    const auto shownTarget = [this] {
        CString text;
        dlg->GetDlgItemText(CGPSExport::IDC_EDIT_TARGET, text);
        return QString::fromStdWString(text.GetString());
    };
    const auto showWith = [this](int group) {
        ASSERT_TRUE(grid.PlayGroupAt(group));
        grid.SendMessage(WM_CTRLBAR_COMMAND, 1126, 0);
        grid.StopPlay();
    };
    const auto fileName = [](const _tagRecGroupEx& g) {
        return QFileInfo(QString::fromUtf8(g.group.szFile[0])).fileName();
    };
    SetRange(0, 2);
    ChooseFormat(CGPSExport::kFormatKml);
    ASSERT_TRUE(RunExport());
    const QString first = Target();
    EXPECT_EQ(QFileInfo(first).fileName(), fileName(rec->groups[0]) + ".kml");
    EXPECT_EQ(shownTarget(), first);

    showWith(0);
    EXPECT_EQ(shownTarget(), first);

    showWith(1);
    ASSERT_EQ(dlg->m_list.GetItemText(0, 1), Utf8ToCString(rec->groups[1].group.szFile[0]));
    EXPECT_EQ(shownTarget(), QString());

    ChooseFormat(CGPSExport::kFormatKml);
    ASSERT_TRUE(RunExport());
    EXPECT_EQ(QFileInfo(shownTarget()).fileName(), fileName(rec->groups[1]) + ".kml");
}

TEST_F(ExportDialogTest, OneFilePerCheckedChannelAndOneMessageAtTheEnd)
{
    SetOneFile(false);
    dlg->m_list.SetCheck(1, FALSE);
    SetRange(0, 6);
    ChooseFormat(CGPSExport::kFormatGpsText);
    const size_t before = boxes.size();
    ASSERT_TRUE(RunExport());
    EXPECT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(Last(), Finished());
    ExpectIdle();
    QStringList expected;
    for (int ch : {0, 2, 3}) {
        expected << QFileInfo(QString::fromUtf8(rec->groups[0].group.szFile[ch])).fileName() + "_GPS.txt";
    }
    expected.sort();
    EXPECT_EQ(GpsFiles(), expected);
}

// A recording let go while an export runs (another folder opened) is exported to its end, or until
// stopped, and then goes: Start asks for a recording instead of exporting the old one again.
TEST_F(ExportDialogTest, ARecordingLetGoDuringARunGoesWhenTheRunEnds)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "finished");
        if (stop) {
            grid.PlayGroupAt(0);
            grid.SendMessage(WM_CTRLBAR_COMMAND, 1126, 0);
            grid.StopPlay();
        }
        ASSERT_EQ(dlg->m_list.GetItemCount(), 4);
        SetOneFile(true);
        SetRange(0, 6);
        ChooseFormat(CGPSExport::kFormatGpsText);
        const size_t before = boxes.size();
        ClickStart();
        ASSERT_TRUE(dlg->IsExporting());
        dlg->UnloadGroup();
        EXPECT_EQ(dlg->m_list.GetItemCount(), 4);  // the run keeps what it exports
        if (stop) {
            ClickStart();
            EXPECT_EQ(boxes.size(), before);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !dlg->IsExporting() && boxes.size() > before; }, 60000));
            EXPECT_EQ(Last(), Finished());
        }
        ExpectIdle();
        EXPECT_EQ(dlg->m_list.GetItemCount(), 0);
        const QStringList written = GpsFiles();
        ClickStart();
        EXPECT_EQ(Last(), LangString(11088));
        EXPECT_FALSE(dlg->IsExporting());
        EXPECT_EQ(GpsFiles(), written);
    }
}

TEST_F(ExportDialogTest, BadInputIsRefusedWithItsMessageAndLeavesNoFile)
{
    struct Case {
        const char* what;
        int startSec, endSec;
        bool uncheckAll;
        int message;
    };
    for (const Case& c :
         {Case{"nothing checked", 0, 6, true, 11088}, Case{"end past the recording", 0, 7, false, 11092},
          Case{"start before the recording", -1, 6, false, 11092}, Case{"reversed", 4, 2, false, 11092}}) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i)
            dlg->m_list.SetCheck(i, !c.uncheckAll);
        SetRange(c.startSec, c.endSec);
        const size_t before = boxes.size();
        ClickStart();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(Last(), LangString(c.message));
        ExpectIdle();
        EXPECT_TRUE(GpsFiles().isEmpty());
    }
}

// A span of no length passes the check and exports the moment it names: the information frame
// recorded at 10:00:03 exactly.
TEST_F(ExportDialogTest, ASpanOfNoLengthExportsItsMoment)
{
    SetRange(3, 3);
    ChooseFormat(CGPSExport::kFormatGpsText);
    ASSERT_TRUE(RunExport());
    EXPECT_EQ(Last(), Finished());
    ExpectIdle();
    ASSERT_EQ(GpsFiles().size(), 1);
    const auto lines = ReadLines(gpsFolder + "/" + GpsFiles()[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Split(lines[1], ',')[0], "2026-12-14 10:00:03.000");
}

// A failure names its reason and the folder, and says which files were kept: none of a run that
// failed in its first file, the whole files of the channels done before otherwise. Cases whose
// folder cannot be made here (no mount) run no check: the test then skips, naming them.
TEST_F(ExportDialogTest, UnwritableOrFullFolderGivesAFailureThatSaysWhyAndWhatWasKept)
{
    // The size of a workbook holding only its header row: a full folder with just that much room
    // lets the workbook be created and fails when its rows are written.
    long long emptyWorkbook = 0;
    {
        const QString probe = env.Folder() + "/probe.xls";
        CExcelDatabase* db = CreateExcelDatabase(probe.toStdWString().c_str());
        ASSERT_NE(db, nullptr);
        emptyWorkbook = QFileInfo(probe).size();
        CloseExcelDatabase(db);
    }
    struct Case {
        const char* what;
        FailingFolder::Kind kind;
        int format;
        long long leaveFree;
        bool perChannel;  // one file per channel, else one file
        int kept;         // whole files that stay
    };
    // One block of the small file system: room for one channel's text file, not for two.
    const long long oneBlock = 4096;
    std::string notRun;
    for (const Case& c : {Case{"read-only, text", FailingFolder::ReadOnly, CGPSExport::kFormatGpsText, 0, false, 0},
                          Case{"read-only, workbook", FailingFolder::ReadOnly, CGPSExport::kFormatExcel, 0, false, 0},
                          Case{"full, KML", FailingFolder::Full, CGPSExport::kFormatKml, 0, false, 0},
                          Case{"full after the header, workbook", FailingFolder::Full, CGPSExport::kFormatExcel,
                               emptyWorkbook, false, 0},
                          Case{"full after the first channel, text", FailingFolder::Full, CGPSExport::kFormatGpsText,
                               oneBlock, true, 1}}) {
        SCOPED_TRACE(c.what);
        const QString folder = env.Folder() + "/special";
        FailingFolder special(folder, c.kind, c.leaveFree);
        if (!special.Ok()) {
            ASSERT_FALSE(FailingFolder::MountsRequired()) << special.Why();
            notRun += std::string(notRun.empty() ? "" : "; ") + c.what + ": " + special.Why();
            continue;
        }
        CSetting::GetInstance()->SetGpsPath((folder + "/").toStdWString().c_str());
        SetOneFile(!c.perChannel);
        SetRange(0, 6);
        ChooseFormat(c.format);
        special.Arm();
        ASSERT_TRUE(RunExport());
        special.Disarm();
        const CString text = Last();
        const std::string shownText = CStringToUtf8(text).GetString();
        // The reason: a read-only disk stops root, a folder's permissions anyone else; a full disk
        // is seen where a file system of its own could be filled (not through a file-size limit).
        const int reason = c.kind == FailingFolder::ReadOnly ? (::geteuid() == 0 && special.Mounted() ? 12287 : 12286)
                           : special.Mounted()               ? 12285
                                                             : 0;
        if (reason != 0) {
            EXPECT_GE(text.Find(LangString(reason)), 0) << shownText;
        }
        EXPECT_GE(text.Find((folder + "/").toStdWString().c_str()), 0) << shownText;
        const QStringList kept = special.Files();
        EXPECT_EQ(kept.size(), c.kept);
        if (c.kept == 0) {
            EXPECT_GE(text.Find(LangString(12282)), 0) << shownText;
        } else {
            EXPECT_LT(text.Find(LangString(12282)), 0) << shownText;
            EXPECT_GE(text.Find(LangString(12284)), 0) << shownText;
            for (const QString& name : kept)
                EXPECT_GE(text.Find((folder + "/" + name).toStdWString().c_str()), 0) << shownText;
        }
        ExpectIdle();
        EXPECT_TRUE(dlg->GetTargetPath().IsEmpty());
        CString shown;
        dlg->GetDlgItemText(CGPSExport::IDC_EDIT_TARGET, shown);
        EXPECT_TRUE(shown.IsEmpty());
    }
    if (!notRun.empty()) GTEST_SKIP() << "cases not run: " << notRun;
}

// The folder a user chose is the folder of the next start, whole and as its bytes: the settings are
// read again from the file as a start reads them, and the export lands in that folder, no other.
TEST_F(ExportDialogTest, AChosenFolderIsTheOutputFolderOfTheNextStart)
{
    const std::string longPart =
        "long " + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    struct Case {
        const char* what;
        std::string name;  // the chosen folder below the case's own, as bytes
    };
    const Case cases[] = {
        {"longer than 259 characters", longPart},
        {"Latin-1 bytes", "caf\xE9"},
        {"GBK bytes", "out-\xC2\xBC\xCF\xF1"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = env.Folder().toStdString() + "/chosen" + std::to_string(index++);
        const std::string folder = base + "/" + c.name;
        ASSERT_GT(folder.size(), c.name.size());
        std::filesystem::create_directories(folder);
        const std::wstring chosen = winbase::Utf8ToWide(folder + "/");
        CSetting::GetInstance()->SetGpsPath(chosen.c_str());
        CSetting::GetInstance()->SetLastFolder(chosen.c_str());

        // The next start: nothing is taken from this run's memory of the file.
        const CString ini = CSetting::GetIniPath();
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini);
        CSetting::DestroyInstance();
        const std::wstring exe = QString::fromStdString(ProgramDir() + "korvane").toStdWString();
        CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
        EXPECT_EQ(std::wstring(CSetting::GetInstance()->GetLastFolder().GetString()), chosen);

        SetRange(0, 6);
        ChooseFormat(CGPSExport::kFormatExcel);
        ASSERT_TRUE(RunExport());
        EXPECT_EQ(Last(), OutputFinishedText(LangString(11082), CString(chosen.c_str())));
        // The workbook is in the chosen folder, and nothing else was made beside it.
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::recursive_directory_iterator(base))
            made.push_back(e.path().string());
        std::sort(made.begin(), made.end());
        ASSERT_FALSE(made.empty());
        const std::string workbook = made.back();
        EXPECT_EQ(workbook.rfind(folder + "/", 0), 0u) << workbook;
        EXPECT_EQ(workbook.substr(workbook.size() - 4), ".xls") << workbook;
        made.pop_back();
        for (const std::string& p : made)
            EXPECT_EQ(folder.rfind(p, 0), 0u) << "made: " << p;
    }
}

TEST_F(ExportDialogTest, KeysAndClosing)
{
    SetRange(0, 6);
    ChooseFormat(CGPSExport::kFormatExcel);
    auto key = [&](int k) {
        // Keys go where the focus is, as a keyboard's do: here the dialog itself.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(dlg->GetWidget(), &press);
    };
    key(Qt::Key_Return);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->IsExporting());

    // Escape hides the dialog while it exports; the export still ends with its message.
    const size_t before = boxes.size();
    ClickStart();
    ASSERT_TRUE(dlg->IsExporting());
    // A recording loaded meanwhile is ignored.
    dlg->LoadGroup(&rec->groups[2].group, rec->plugin.c_str());
    EXPECT_EQ(dlg->m_list.GetItemCount(), 4);
    key(Qt::Key_Escape);
    EXPECT_FALSE(dlg->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return !dlg->IsExporting() && boxes.size() > before; }, 60000));
    EXPECT_EQ(Last(), Finished());
    EXPECT_TRUE(QFileInfo::exists(Target()));

    // The close button asks first while exporting: Cancel keeps it running, OK stops and hides.
    dlg->ShowWindow(SW_SHOW);
    ClickStart();
    ASSERT_TRUE(dlg->IsExporting());
    answers = {IDCANCEL};
    dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Last(), LangString(11084));
    EXPECT_TRUE(dlg->IsWindowVisible());
    ASSERT_TRUE(dlg->IsExporting());  // no event ran since the start, so its end is not handled yet
    answers = {IDOK};
    dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Last(), LangString(11084));
    EXPECT_FALSE(dlg->IsExporting());
    EXPECT_FALSE(dlg->IsWindowVisible());
    // The stopped run's end message, posted before the stop returned if at all, changes nothing.
    const size_t after = boxes.size();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), after);
    ExpectIdle();
}

TEST_F(ExportDialogTest, FolderButtonsChangeAndShowTheOutput)
{
    std::vector<std::vector<std::wstring>> launched;
    const ShellLauncher oldLauncher = AfxSetShellLauncher([&](const std::vector<std::wstring>& argv) {
        launched.push_back(argv);
        return true;
    });
    const QString other = env.Folder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    std::wstring startedAt;
    const FolderChooser oldChooser =
        AfxSetFolderChooser([&](HWND, const std::wstring&, const std::wstring& start, std::wstring& chosen) {
            startedAt = start;
            chosen = other.toStdWString();
            return true;
        });
    auto click = [&](int id) {
        CWnd* b = dlg->GetDlgItem(id);
        CRect rc;
        b->GetClientRect(&rc);
        Click(*b, QPoint(rc.Width() / 2, rc.Height() / 2));
    };
    click(CGPSExport::IDC_BTN_CHANGE);
    EXPECT_EQ(QDir(QString::fromStdWString(startedAt)), QDir(gpsFolder));
    CString shown;
    dlg->GetDlgItemText(CGPSExport::IDC_EDIT_FOLDER, shown);
    EXPECT_EQ(QString::fromStdWString(shown.GetString()), other + "/");
    EXPECT_EQ(QString::fromStdWString(CSetting::GetInstance()->GetGpsPath(FALSE).GetString()), other + "/");

    click(CGPSExport::IDC_BTN_OPEN_FOLDER);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched.back().back())), QDir(other));

    // Nothing is shown for an empty target; after an export its folder is.
    click(CGPSExport::IDC_BTN_SHOW_TARGET);
    EXPECT_EQ(launched.size(), 1u);
    SetRange(0, 6);
    ASSERT_TRUE(RunExport());
    click(CGPSExport::IDC_BTN_SHOW_TARGET);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(QDir(QString::fromStdWString(launched.back().back())), QDir(other));
    AfxSetShellLauncher(oldLauncher);
    AfxSetFolderChooser(oldChooser);
}

TEST_F(ExportDialogTest, AnEndMessageOfAnEarlierRunIsDropped)
{
    SetRange(0, 6);
    ChooseFormat(CGPSExport::kFormatExcel);
    ClickStart();  // run 1
    ASSERT_TRUE(dlg->IsExporting());
    ClickStart();  // stopped at once
    ASSERT_FALSE(dlg->IsExporting());
    const QString stopped = Target();
    // Whatever run 1 posted before its stop returned is handled here, while nothing exports.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A failed end of run 1 still in the queue (the end carries its run above the result byte)
    // comes before run 2's own end: taken for run 2's, it would fail run 2 and remove its workbook.
    dlg->PostMessage(WM_CONVERT_PROGRESS, 1, static_cast<LPARAM>((1u << 8) | 1u));
    const size_t before = boxes.size();
    ClickStart();  // run 2
    ASSERT_TRUE(dlg->IsExporting());
    ASSERT_TRUE(PumpUntil([&] { return !dlg->IsExporting() && boxes.size() > before; }, 60000));
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(Last(), Finished());
    EXPECT_TRUE(QFileInfo::exists(Target()));
    EXPECT_NE(Target(), stopped);
    EXPECT_EQ(xlstest::ReadWithXlrd(Target().toStdString())[0].rows, 1 + 6);
}

}  // namespace
