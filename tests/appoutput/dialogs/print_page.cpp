// The print page and its notes popup: opened by the video grid's print command on a generated
// recording in four panes, notes typed, printed to PDF (read back with pdfinfo and pdftotext),
// snapshots saved under other names; and the page's grid of cells on screen and on paper.

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <win/ui/CommDlg.h>
#include <win/ui/VideoSurface.h>

#include "DlgGetPicture.h"
#include "DlgPrintNotes.h"
#include "DlgVideo.h"
#include "QtTestSupport.h"
#include "UserFolders.h"
#include "corda.h"
#include "WindowMessages.h"
#include "../../appmain/config_driver.h"
#include "../../appviews/video_env.h"
#include "../../appviews/video_env_rec.h"

using namespace videotest;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return QStringLiteral("(timed out)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString W(const CString& s) { return QString::fromStdWString(s.GetString()); }

// Snapshot pairs as the grid's capture leaves them: base + ".bmp" and base + ".jpg", each a solid
// colour of its own.
std::vector<CString> MakeSnapshots(const QString& folder, int n)
{
    std::vector<CString> bases;
    for (int i = 0; i < n; ++i) {
        const QString base = folder + QString::asprintf("/snap%02d", i);
        QImage img(176, 144, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        img.save(base + ".bmp", "BMP");
        img.save(base + ".jpg", "JPG");
        bases.emplace_back(base.toStdWString().c_str());
    }
    return bases;
}

int VisibleCells(CDlgGetPicture& page)
{
    int n = 0;
    for (int i = 0; i < CDlgGetPicture::kCells; ++i)
        n += page.GetCell(i)->IsWindowVisible() ? 1 : 0;
    return n;
}

class PrintPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The map's web engine refuses to start as root with its sandbox (CI runs as root).
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        MAP_Initialize();
    }
    static void TearDownTestSuite()
    {
        MAP_UnInitialize();
        // The map's web parts are deleted later: let that happen before the program ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void SetUp() override
    {
        env.SetIni(L"VIDEO", L"WNDNUM", L"2");
        CSetting::GetInstance()->m_nWndNum = 2;
        oldPrint = AfxSetPrintDialogHandler([this](HWND, PrintJobSetup& setup) {
            setup.bToFile = true;
            setup.outputFile = pdf.toStdWString();
            setup.nResolution = resolution;
            return true;
        });
        oldChooser = AfxSetFileDialogChooser([this](FileDialogRequest& r, std::wstring& chosen) {
            requests.push_back(r);
            if (saveAs.isEmpty()) return false;
            if (pickFilter != 0) r.nFilterIndex = pickFilter;
            chosen = saveAs.toStdWString();
            return true;
        });
    }
    void TearDown() override
    {
        AfxSetPrintDialogHandler(oldPrint);
        AfxSetFileDialogChooser(oldChooser);
    }

    Env env;
    QTemporaryDir dir;
    QString pdf;
    int resolution = 300;
    QString saveAs;
    int pickFilter = 0;  // the filter the user picks in the file dialog; 0 keeps the one shown
    std::vector<FileDialogRequest> requests;
    PrintDialogHandler oldPrint;
    FileDialogChooser oldChooser;
};

TEST_F(PrintPageTest, PrintCommandInFourPanesPrintsTwoPagesWithNotesAndCleansUp)
{
    const Recordings& rec = TheRecordings();
    CRecorder host;
    ASSERT_TRUE(host.Make(820, 620));
    CDlgVideo grid;
    ASSERT_TRUE(grid.CreateGrid(&host));
    grid.MoveWindow(0, 0, 800, 600);
    grid.SetPluginName(rec.plugin.c_str());
    grid.SetGroupList(&rec.groups);
    ASSERT_TRUE(grid.PlayGroupAt(0));
    grid.ShowWindow(SW_SHOW);
    // Each of the four panes has shown a picture, so each channel can be captured.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int i = 0; i < 4; ++i) {
                auto surface = win::ui::VideoSurface::ForWindow(grid.GetVideoWnd(i)->GetViewHwnd());
                if (!surface || surface->LatestFrame().isNull()) return false;
            }
            return true;
        },
        20000));
    BoxCatcher boxes;

    std::vector<CString> snapshots;
    QString firstMap, secondMap;
    const QString pdf1 = dir.filePath("first.pdf");
    const QString pdf2 = dir.filePath("second.pdf");
    const QString bmpCopy = dir.filePath("copy.BMP");
    const QString pngName = dir.filePath("picture.png");
    DialogScript script;
    script.On<CDlgGetPicture>("page shown", [&](CDlgGetPicture* page) {
        snapshots = page->GetSnapshots();
        EXPECT_EQ(snapshots.size(), 4u);
        EXPECT_EQ(VisibleCells(*page), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(page->GetCell(i)->HasImage()) << i;
        ASSERT_NE(page->GetNotes(), nullptr);
        // The notes come up once the page is on screen, so a window manager stacks them above it.
        EXPECT_TRUE(PumpUntil([&] { return page->GetNotes()->IsWindowVisible() != FALSE; }, 5000));
        EXPECT_EQ(W(page->GetNotes()->GetPicturePath()), W(snapshots[0]) + ".bmp");
        // The page and its popup side by side.
        CRect a, b;
        page->GetWindowRect(&a);
        page->GetNotes()->GetWindowRect(&b);
        EXPECT_EQ(b.left, a.right);
        EXPECT_EQ(b.top, a.top);
        // A click on the third cell shows its snapshot in the popup.
        ClickWidget(page->GetCell(2)->GetWidget());
    });
    script.When(
        "the page's map shows the vehicle",
        [&] {
            CDlgGetPicture* page = FindShown<CDlgGetPicture>();
            return page != nullptr && page->GetMap().GetVehicleId() >= 0;
        },
        [] {});
    script.When(
        "third snapshot chosen",
        [&] { return FindShown<CDlgGetPicture>() != nullptr && FindShown<CDlgGetPicture>()->GetSelected() == 2; },
        [&] {
            CDlgGetPicture* page = FindShown<CDlgGetPicture>();
            EXPECT_EQ(W(page->GetNotes()->GetPicturePath()), W(snapshots[2]) + ".bmp");
            CDlgPrintNotes* notes = page->GetNotes();
            QWidget* editor = ItemWidget(notes, CDlgPrintNotes::IDC_EDIT_NOTES);
            editor->setFocus();
            TypeText(editor, "Rear door dented");
            KeyOn(editor, Qt::Key_Return, Qt::NoModifier, "\r");
            TypeText(editor, "Witness 42");
            // Page and popup as the user sees them, side by side.
            const QImage left = Grab(*page), right = Grab(*notes);
            QImage both(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
            both.fill(Qt::white);
            QPainter p(&both);
            p.drawImage(0, 0, left);
            p.drawImage(left.width(), 0, right);
            p.end();
            EXPECT_FALSE(WriteShot(both, "print-page-with-notes.png").empty());
        });
    script.Do("print twice", [&] {
        CDlgGetPicture* page = FindShown<CDlgGetPicture>();
        pdf = pdf1;
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_PRINT);
        firstMap = W(page->GetMapPicturePath());
        EXPECT_FALSE(firstMap.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(firstMap));
        EXPECT_EQ(page->GetNotes()->GetNoteLines(),
                  (std::vector<CString>{CString(L"Rear door dented"), CString(L"Witness 42")}));
        pdf = pdf2;
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_PRINT);
        secondMap = W(page->GetMapPicturePath());
        EXPECT_NE(secondMap, firstMap);
        EXPECT_FALSE(QFileInfo::exists(firstMap));
        EXPECT_TRUE(QFileInfo::exists(secondMap));
    });
    script.Do("save as", [&] {
        CDlgGetPicture* page = FindShown<CDlgGetPicture>();
        saveAs = bmpCopy;
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_SAVEAS);
        EXPECT_EQ(Bytes(bmpCopy), Bytes(W(snapshots[2]) + ".bmp"));
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().filters.size(), 2u);
        EXPECT_EQ(requests.back().nFilterIndex, 1);  // JPG first
        // In the user's pictures folder, not wherever the last file dialog was.
        EXPECT_FALSE(DefaultOutputFolder("PICTURES").IsEmpty());
        EXPECT_EQ(requests.back().initialDir, std::wstring(DefaultOutputFolder("PICTURES").GetString()));
        // Another extension: the JPEG under the real name, which the user is told.
        saveAs = pngName;
        const size_t before = boxes.texts.size();
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_SAVEAS);
        EXPECT_FALSE(QFileInfo::exists(pngName));
        EXPECT_EQ(Bytes(pngName + ".jpg"), Bytes(W(snapshots[2]) + ".jpg"));
        ASSERT_EQ(boxes.texts.size(), before + 1);
        CString told = LangString(12070);
        told.Replace(L"%s", (pngName + ".jpg").toStdWString().c_str());
        EXPECT_EQ(boxes.Last(), std::wstring(told.GetString()));
        // Saving there again asks before replacing the real name; No keeps the old file.
        QFile::remove(pngName + ".jpg");
        QFile(pngName + ".jpg").open(QIODevice::WriteOnly);
        boxes.answers.push_back(IDNO);
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_SAVEAS);
        EXPECT_EQ(QFileInfo(pngName + ".jpg").size(), 0);
        // With the BMP filter chosen: another extension saves the bitmap under "….png.bmp" and says
        // so; a bare name takes the filter's extension and needs no word.
        pickFilter = 2;
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_SAVEAS);
        EXPECT_EQ(Bytes(pngName + ".bmp"), Bytes(W(snapshots[2]) + ".bmp"));
        told = LangString(12070);
        told.Replace(L"%s", (pngName + ".bmp").toStdWString().c_str());
        EXPECT_EQ(boxes.Last(), std::wstring(told.GetString()));
        const size_t told2 = boxes.texts.size();
        saveAs = dir.filePath("bare");
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_SAVEAS);
        EXPECT_EQ(Bytes(saveAs + ".bmp"), Bytes(W(snapshots[2]) + ".bmp"));
        EXPECT_EQ(boxes.texts.size(), told2);
        pickFilter = 0;
    });
    script.Do("close from the popup", [&] { PressKey(FindShown<CDlgGetPicture>()->GetNotes(), 0, Qt::Key_Escape); });
    script.Start();
    grid.SendMessage(WM_CTRLBAR_COMMAND, 1120, 0);
    EXPECT_TRUE(script.Finished()) << script.Stuck();

    // Closing took every snapshot and the map picture with it.
    ASSERT_EQ(snapshots.size(), 4u);
    for (const CString& base : snapshots) {
        EXPECT_FALSE(QFileInfo::exists(W(base) + ".bmp"));
        EXPECT_FALSE(QFileInfo::exists(W(base) + ".jpg"));
    }
    EXPECT_FALSE(QFileInfo::exists(secondMap));

    const QString info = RunTool("pdfinfo", {pdf2});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
    const QString text = RunTool("pdftotext", {"-layout", pdf2, "-"});
    for (const CString& want : {LangString(11105), LangString(11106), LangString(11111) + L" Driver B",
                                LangString(11112), CString(L"Rear door dented"), CString(L"Witness 42")}) {
        EXPECT_TRUE(text.contains(W(want))) << W(want).toStdString() << "\n" << text.toStdString();
    }
    // Page 1 as printed.
    const QString prefix = dir.filePath("page");
    RunTool("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile", pdf2, prefix});
    const QImage page1(prefix + ".png");
    ASSERT_FALSE(page1.isNull());
    EXPECT_FALSE(WriteShot(page1, "print-page1.png").empty());
    grid.StopPlay();
    grid.DestroyWindow();
    host.DestroyWindow();
}

TEST(PrintPageGrid, RowsAndColumnsByCount)
{
    struct Case {
        int n, rows, cols;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 2}, Case{4, 2, 2}, Case{5, 2, 3},
                          Case{6, 2, 3}, Case{7, 3, 3}, Case{9, 3, 3}, Case{12, 3, 3}}) {
        int rows = -1, cols = -1;
        CDlgGetPicture::GridOf(c.n, rows, cols);
        EXPECT_EQ(rows, c.rows) << c.n;
        EXPECT_EQ(cols, c.cols) << c.n;
    }
    // Cells tile the area with one gap between them; the last column and row reach its edges.
    const std::vector<CRect> cells = CDlgGetPicture::GridCells(CRect(10, 20, 310, 220), 2, 3, 2);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0], CRect(10, 20, 110, 120));
    EXPECT_EQ(cells[1], CRect(112, 20, 210, 120));
    EXPECT_EQ(cells[5], CRect(212, 122, 310, 220));
    EXPECT_TRUE(CDlgGetPicture::GridCells(CRect(0, 0, 2, 100), 1, 3, 2).empty());  // no width per cell
    EXPECT_TRUE(CDlgGetPicture::GridCells(CRect(0, 0, 100, 100), 0, 0, 2).empty());
}

class PrintPageCells : public PrintPageTest {
protected:
    // Opens the page with n snapshots modelessly (its layout is the same as when modal).
    std::unique_ptr<CDlgGetPicture> Open(int n)
    {
        auto page = std::make_unique<CDlgGetPicture>();
        page->AddPictures(MakeSnapshots(dir.path(), n));
        EXPECT_TRUE(page->Create(CDlgGetPicture::IDD, nullptr));
        page->ShowWindow(SW_SHOW);
        return page;
    }
};

TEST_F(PrintPageCells, TwelveSnapshotsGiveNineCellsAndAllTwelveGoAtClose)
{
    auto page = Open(12);
    EXPECT_EQ(VisibleCells(*page), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(page->GetCell(i)->HasImage()) << i;
    // A cell index past the shown ones selects nothing.
    page->SelectSnapshot(10);
    EXPECT_EQ(page->GetSelected(), 0);
    page->SendMessage(WM_SNAPSHOT_CLICK, 8, 0);
    EXPECT_EQ(page->GetSelected(), 8);
    page->DestroyWindow();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(PrintPageCells, FiveSnapshotsOnScreenAndOnPaper)
{
    auto page = Open(5);
    EXPECT_EQ(VisibleCells(*page), 5);  // 2 rows of 3, the sixth cell hidden
    CRect first, fifth;
    page->GetCell(0)->GetWindowRect(&first);
    page->GetCell(4)->GetWindowRect(&fifth);
    EXPECT_GT(fifth.top, first.top);

    // Page 1 at the screen's own scale into a white picture: five snapshots and a black sixth cell.
    const int w = 800, h = 1100;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    CDC dc;
    dc.Attach(mem);
    dc.FillSolidRect(CRect(0, 0, w, h), RGB(255, 255, 255));
    page->DrawPrintPage(1, &dc, CRect(0, 0, w, h), 1.0, 1.0);
    // The area: 78 px margins, starting below the title and the driver line.
    int rows = 0, cols = 0;
    CDlgGetPicture::GridOf(5, rows, cols);
    const int areaWidth = w - 2 * 78;
    const int cellHeight = areaWidth / 3 * 240 / 352;
    int top = -1;
    for (int y = 0; y < h && top < 0; ++y) {
        if (dc.GetPixel(78 + 5, y) != RGB(255, 255, 255) && dc.GetPixel(78 + 60, y) == dc.GetPixel(78 + 5, y)) top = y;
    }
    ASSERT_GT(top, 0);
    const int cw = areaWidth / 3;
    const COLORREF sixth = dc.GetPixel(78 + 2 * cw + cw / 2, top + cellHeight + cellHeight / 2);
    const COLORREF fifthPaper = dc.GetPixel(78 + cw + cw / 2, top + cellHeight + cellHeight / 2);
    EXPECT_EQ(sixth, RGB(0, 0, 0));
    EXPECT_NE(fifthPaper, RGB(0, 0, 0));
    EXPECT_NE(fifthPaper, RGB(255, 255, 255));
    dc.Detach();
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    page->DestroyWindow();
}

// Runs of rows that hold ink (a pixel not near white), runs fewer than three rows apart taken as
// one, each with the columns of its leftmost and rightmost ink.
struct InkBand {
    int top, bottom, left, right;
};

std::vector<InkBand> InkBands(const QImage& page)
{
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    std::vector<InkBand> bands;
    int blank = 3;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int left = -1, right = -1;
        for (int x = 0; x < img.width(); ++x) {
            if (std::min({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) >= 230) continue;
            if (left < 0) left = x;
            right = x;
        }
        if (left < 0) {
            ++blank;
            continue;
        }
        if (blank >= 3 || bands.empty()) {
            bands.push_back({y, y, left, right});
        } else {
            InkBand& b = bands.back();
            b.bottom = y;
            b.left = std::min(b.left, left);
            b.right = std::max(b.right, right);
        }
        blank = 0;
    }
    return bands;
}

std::string Describe(const std::vector<InkBand>& bands)
{
    std::string out;
    for (const InkBand& b : bands) {
        out += "[" + std::to_string(b.top) + "-" + std::to_string(b.bottom) + " x " + std::to_string(b.left) + "-" +
               std::to_string(b.right) + "] ";
    }
    return out;
}

TEST_F(PrintPageCells, BothPagesFillThePaperAlikeAtTwoPrinterResolutions)
{
    auto page = Open(5);
    page->GetNotes()->GetEditor().SetWindowText(L"Rear door dented\nWitness 42");
    // The map picture is taken at each print: let the map settle with its vehicle first.
    ASSERT_TRUE(PumpUntil([&] { return page->GetMap().GetVehicleId() >= 0; }, 30000));
    std::vector<QImage> pages[2];
    for (int k = 0; k < 2; ++k) {
        resolution = k == 0 ? 300 : 600;
        pdf = dir.filePath(QString("page-%1.pdf").arg(resolution));
        ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_PRINT);
        ASSERT_TRUE(QFileInfo::exists(pdf)) << resolution;
        const QString prefix = dir.filePath(QString("raster-%1").arg(resolution));
        RunTool("pdftoppm", {"-png", "-r", "75", pdf, prefix});
        for (int n = 1; n <= 2; ++n) {
            pages[k].emplace_back(prefix + QString("-%1.png").arg(n));
            ASSERT_FALSE(pages[k].back().isNull()) << resolution << " page " << n;
        }
    }
    // Title, driver line, cells and map; title, picture and two note lines: the same bands of ink
    // in the same places of the paper, to two pixels at 75 dpi.
    const size_t least[2] = {4, 4};
    for (int n = 0; n < 2; ++n) {
        const std::vector<InkBand> a = InkBands(pages[0][n]), b = InkBands(pages[1][n]);
        SCOPED_TRACE("page " + std::to_string(n + 1) + "\n300 dpi: " + Describe(a) + "\n600 dpi: " + Describe(b));
        EXPECT_GE(a.size(), least[n]);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].top, b[i].top, 2) << i;
            EXPECT_NEAR(a[i].bottom, b[i].bottom, 2) << i;
            EXPECT_NEAR(a[i].left, b[i].left, 2) << i;
            EXPECT_NEAR(a[i].right, b[i].right, 2) << i;
        }
    }
    page->DestroyWindow();
}

TEST_F(PrintPageCells, ARefusedPdfIsReportedAndLeavesNoFile)
{
    auto page = Open(1);
    BoxCatcher boxes;
    pdf = dir.filePath("missing/folder/page.pdf");
    ClickItem(page->GetNotes(), CDlgPrintNotes::IDC_BTN_PRINT);
    EXPECT_EQ(boxes.Last(), std::wstring(LangString(12060).GetString()));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    page->DestroyWindow();
}

// The printing hint is whole in either language: beside the centre button, never under it or the
// map, as high as its text wrapped to its width needs; and both pages fit a low screen.
TEST_F(PrintPageCells, TheHintIsWholeBesideTheButtonAndThePagesFitTheScreen)
{
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        auto page = Open(4);
        CWnd* hint = page->GetDlgItem(CDlgGetPicture::IDC_LABEL_WARNING);
        CWnd* button = page->GetDlgItem(CDlgGetPicture::IDC_BTN_CENTER);
        CWnd* map = page->GetDlgItem(CDlgGetPicture::IDC_MAP_HOST);
        ASSERT_TRUE(hint != nullptr && button != nullptr && map != nullptr);
        auto inPage = [&](CWnd* w) {
            CRect r;
            w->GetWindowRect(&r);
            page->ScreenToClient(&r);
            return r;
        };
        const CRect h = inPage(hint), b = inPage(button), m = inPage(map);
        CRect client;
        page->GetClientRect(&client);
        EXPECT_EQ(h, page->GetHintRect());
        EXPECT_LE(h.right, b.left) << "beside the button";
        EXPECT_LE(m.bottom, h.top) << "below the map";
        EXPECT_LE(h.bottom, client.bottom);
        CString text;
        hint->GetWindowText(text);
        EXPECT_EQ(text, LangString(11110));
        CClientDC dc(hint);
        HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(hint->GetFont()->m_hObject));
        CRect need(0, 0, h.Width(), 0);
        dc.DrawText(text, &need, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
        dc.SelectObject(old);
        EXPECT_LE(need.Height(), h.Height()) << "lines cut off";
        EXPECT_LE(need.Width(), h.Width());
        for (CWnd* w : {static_cast<CWnd*>(page.get()), static_cast<CWnd*>(page->GetNotes())}) {
            CRect r;
            w->GetWindowRect(&r);
            EXPECT_GE(r.top, work.top);
            EXPECT_LE(r.bottom, work.bottom) << "taller than the screen";
        }
        page->DestroyWindow();
    }
}

TEST_F(PrintPageCells, PlacedSideBySideTheyStayWhereTheyAre)
{
    auto page = Open(1);
    CDlgPrintNotes* notes = page->GetNotes();
    ASSERT_NE(notes, nullptr);
    for (CWnd* wnd : {static_cast<CWnd*>(page.get()), static_cast<CWnd*>(notes)}) {
        CRect before, client;
        wnd->GetWindowRect(&before);
        wnd->GetClientRect(&client);
        // A drag on a free spot below the buttons.
        const QPoint from(client.Width() / 2, client.Height() - 4);
        apptest::Mouse(*wnd, QEvent::MouseButtonPress, from);
        apptest::Mouse(*wnd, QEvent::MouseMove, from + QPoint(40, 30), Qt::LeftButton, Qt::LeftButton);
        apptest::Mouse(*wnd, QEvent::MouseButtonRelease, from + QPoint(40, 30));
        CRect after;
        wnd->GetWindowRect(&after);
        EXPECT_EQ(after, before);
    }
    CRect a, b;
    page->GetWindowRect(&a);
    notes->GetWindowRect(&b);
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(b.Size(), a.Size());
    page->DestroyWindow();
}

}  // namespace
