// Thumbnail pages on generated recordings: tiles show frame 0 of each group's first channel, a
// recording that cannot be opened shows texts only, page buttons and the typed page, a second visit
// opens nothing, a page change while loading turns the page, tile clicks reach the main window.

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CommonFunc.h"
#include "DlgPreview.h"
#include "FrameId.h"
#include "Language.h"
#include "Shots.h"
#include "filetype_env.h"
#include "recgen/QelsWriter.h"
#include "vexor/AvPlayApi.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

constexpr int kW = 160, kH = 120;

class PreviewPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        ASSERT_TRUE(m_tree.isValid());
        recgen::QelsDayPlan plan;
        plan.year = 2026;
        plan.month = 12;
        plan.day = 10;
        plan.channels = 2;
        plan.video.width = kW;
        plan.video.height = kH;
        plan.video.fps = 10;
        plan.video.gop = 10;
        constexpr int kClips = 16;
        for (int i = 0; i < kClips; ++i)
            plan.clips.push_back(recgen::QelsClip{8 + i / 6, (i % 6) * 10, 0, 1.0, i % 5 == 0});
        std::string error;
        const auto files = recgen::WriteQelsDay(m_tree.path().toStdString(), plan, &error);
        ASSERT_EQ(files.size(), static_cast<size_t>(2 * kClips)) << error;
        for (int i = 0; i < kClips; ++i) {
            _tagRecGroupEx g{};
            for (int ch = 0; ch < 2; ++ch) {
                strncpy(g.group.szFile[ch], files[static_cast<size_t>(ch * kClips + i)].c_str(), 259);
                g.group.nChannel[ch] = ch;
            }
            g.group.nCount = 2;
            g.group.stStart = SYSTEMTIME{
                2026, 12, 0, 10, static_cast<WORD>(plan.clips[i].hour), static_cast<WORD>(plan.clips[i].minute), 0, 0};
            g.group.nDuration = 1000;
            g.group.nAlarm = plan.clips[i].alarm ? 1 : 0;
            groups.push_back(g);
        }
        // A group whose file is gone: texts only.
        _tagRecGroupEx gone = groups[2];
        strncpy(gone.group.szFile[0], "/nonexistent/REC-01-080500-000000-00000.h264", 259);
        gone.group.stStart.wMinute = 5;
        groups.insert(groups.begin() + 2, gone);
        ASSERT_EQ(groups.size(), 17u);

        ASSERT_TRUE(host.Make(1000, 600));
        ASSERT_TRUE(dlg.Create(CDlgPreview::IDD, &host));
        dlg.MoveWindow(0, 0, 960, 560);
        dlg.ShowWindow(SW_SHOW);
        dlg.SetPluginName("recqels.so");
        m_oldBox = AfxSetMessageBoxHandler([this](HWND, LPCTSTR, LPCTSTR, UINT) {
            ++m_boxes;
            return IDOK;
        });
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        AfxSetMessageBoxHandler(m_oldBox);
        AVPLAY_UnInitialize();
    }
    bool WaitLoaded()
    {
        const bool ok = PumpUntil(
            [&] { return !dlg.IsLoading() && dlg.GetDlgItem(CDlgPreview::IDC_NEXT)->IsWindowEnabled(); }, 60000);
        filepage::Pump(30);
        return ok;
    }
    void ClickId(int id)
    {
        CWnd* w = dlg.GetDlgItem(id);
        CRect rc;
        w->GetClientRect(&rc);
        filepage::Click(*w, QPoint(rc.Width() / 2, rc.Height() / 2));
    }
    CString PageText()
    {
        CString s;
        dlg.GetDlgItemText(CDlgPreview::IDC_PAGE, s);
        return s;
    }
    // Tiles of the shown page: group index, and the bitmap identified as frame 0 of channel 1.
    void ExpectPage(int page)
    {
        EXPECT_EQ(dlg.GetPage(), page);
        for (int t = 0; t < 8; ++t) {
            const int j = (page - 1) * 8 + t;
            CWndPreview& tile = dlg.GetTile(t);
            if (j >= static_cast<int>(groups.size())) {
                EXPECT_EQ(tile.GetGroupIndex(), -1) << t;
                EXPECT_TRUE(tile.GetStartText().IsEmpty()) << t;
                continue;
            }
            EXPECT_EQ(tile.GetStartText(), FormatDateTime(groups[static_cast<size_t>(j)].group.stStart)) << j;
            if (j == 2) {
                EXPECT_EQ(tile.GetGroupIndex(), -1);
                EXPECT_EQ(groups[2].szPicPath[0], 0);
                continue;
            }
            EXPECT_EQ(tile.GetGroupIndex(), j);
            ASSERT_NE(groups[static_cast<size_t>(j)].szPicPath[0], 0) << j;
            const QImage shot(QString::fromUtf8(groups[static_cast<size_t>(j)].szPicPath));
            ASSERT_FALSE(shot.isNull()) << groups[static_cast<size_t>(j)].szPicPath;
            EXPECT_EQ(frameid::IdentifyFrame(shot, 1, kW, kH, 0, 9), 0) << j;
        }
    }

    Env env;
    QTemporaryDir m_tree;
    std::vector<_tagRecGroupEx> groups;
    CRecorder host;
    CDlgPreview dlg;
    int m_boxes = 0;
    AfxMessageBoxHandler m_oldBox;
};

}  // namespace

TEST_F(PreviewPages, PagesOfThumbnails)
{
    dlg.SetGroups(&groups);
    EXPECT_FALSE(dlg.GetDlgItem(CDlgPreview::IDC_NEXT)->IsWindowEnabled());
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(dlg.GetPageCount(), 3);
    CString counts;
    dlg.GetDlgItemText(CDlgPreview::IDC_GROUPS, counts);
    EXPECT_EQ(counts, CString(L"17"));
    ExpectPage(1);
    EXPECT_EQ(dlg.GetOpenCount(), 8);
    EXPECT_GE(host.Count(WM_LIST_LOADED), 1u);
    WriteShot(dlg.GetWidget(), "preview_page1.png");

    ClickId(CDlgPreview::IDC_PREV);  // on page 1: nothing
    EXPECT_EQ(dlg.GetPage(), 1);
    ClickId(CDlgPreview::IDC_NEXT);
    ASSERT_TRUE(WaitLoaded());
    ExpectPage(2);
    ClickId(CDlgPreview::IDC_LAST);
    ASSERT_TRUE(WaitLoaded());
    ExpectPage(3);
    EXPECT_EQ(PageText(), CString(L"3"));
    ClickId(CDlgPreview::IDC_NEXT);  // on the last page: nothing
    EXPECT_EQ(dlg.GetPage(), 3);
    EXPECT_EQ(dlg.GetOpenCount(), 17);

    // A second visit opens only the recording that gave no picture.
    ClickId(CDlgPreview::IDC_FIRST);
    ASSERT_TRUE(WaitLoaded());
    ExpectPage(1);
    EXPECT_EQ(dlg.GetOpenCount(), 18);

    // Typed pages: 0 gives 1, 99 the last, written back.
    dlg.SetDlgItemText(CDlgPreview::IDC_PAGE, L"99");
    ClickId(CDlgPreview::IDC_GO);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(dlg.GetPage(), 3);
    EXPECT_EQ(PageText(), CString(L"3"));
    dlg.SetDlgItemText(CDlgPreview::IDC_PAGE, L"0");
    ClickId(CDlgPreview::IDC_GO);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(dlg.GetPage(), 1);
    EXPECT_EQ(PageText(), CString(L"1"));
    EXPECT_EQ(dlg.GetOpenCount(), 19);
}

TEST_F(PreviewPages, APickerChoiceWhileLoadingTurnsThePage)
{
    dlg.SetGroups(&groups);
    // Page 1 is loading: choosing group 9 turns to page 2 at once, no message box.
    dlg.ShowPreviewID(9);
    EXPECT_EQ(dlg.GetPage(), 2);
    ASSERT_TRUE(WaitLoaded());
    ExpectPage(2);
    EXPECT_EQ(m_boxes, 0);
    // The stopped page 1 wrote at most the group it had in hand.
    int written = 0;
    for (int j = 0; j < 8; ++j)
        written += groups[static_cast<size_t>(j)].szPicPath[0] != 0;
    EXPECT_LE(written, 1);
    dlg.ShowPreviewID(12);  // the same page: nothing
    EXPECT_FALSE(dlg.IsLoading());
    // An index past the list turns to no page.
    for (const int beyond : {static_cast<int>(groups.size()), static_cast<int>(groups.size()) + 8}) {
        dlg.ShowPreviewID(beyond);
        EXPECT_EQ(dlg.GetPage(), 2) << beyond;
        EXPECT_FALSE(dlg.IsLoading()) << beyond;
    }
}

// The tiles' four text lines each get a line's height, in the page of a 800 x 600 window as in a
// large one: the picture gives way, the text never runs together.
TEST_F(PreviewPages, TileTextLinesKeepTheirHeightAtEverySize)
{
    for (const CSize page : {CSize(960, 560), CSize(620, 300)}) {
        SCOPED_TRACE(page.cx);
        dlg.MoveWindow(0, 0, page.cx, page.cy);
        for (int t = 0; t < CDlgPreview::kPerPage; ++t) {
            CWndPreview& tile = dlg.GetTile(t);
            CRect client;
            tile.GetClientRect(&client);
            ASSERT_GT(client.Height(), 0);
            const CRect text = tile.GetTextRect();
            EXPECT_GE(text.Height(), CWndPreview::kTextLines * tile.GetLineHeight()) << t;
            EXPECT_EQ(text.bottom, client.bottom) << t;
            EXPECT_GE(text.top, 0) << t;
            CRect picture;
            tile.GetImageWnd().GetWindowRect(&picture);
            tile.ScreenToClient(&picture);
            EXPECT_LE(picture.bottom, text.top) << t;
        }
    }
}

// A tile's start line shows the whole date and time, in the page of a 800 x 600 window as in a
// large one and in both languages: in a narrow tile it gives up its label rather than its time.
TEST_F(PreviewPages, TileStartLinesShowTheWholeTimeAtEverySize)
{
    dlg.SetGroups(&groups);
    ASSERT_TRUE(WaitLoaded());
    CFont font;
    for (const char* language : {"english", "chinese"}) {
        CLanguage::GetInstance()->SetFile(
            QString::fromStdString(apptest::ProgramDir() + "language/" + language).toStdWString().c_str());
        for (const CSize page : {CSize(960, 560), CSize(620, 300)}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(page.cx));
            dlg.MoveWindow(0, 0, page.cx, page.cy);
            for (int t = 0; t < CDlgPreview::kPerPage; ++t) {
                CWndPreview& tile = dlg.GetTile(t);
                const std::vector<CString> lines = tile.GetShownLines();
                ASSERT_GE(lines.size(), 2u);
                const CString start = FormatDateTime(groups[static_cast<size_t>(t)].group.stStart);
                EXPECT_EQ(lines[1].Right(start.GetLength()), start) << t;
                CClientDC dc(&tile);
                HGDIOBJ old = dc.SelectObject(KeptSysFont(font, CWndPreview::kFontHeight, FW_NORMAL));
                EXPECT_LE(dc.GetTextExtent(lines[1]).cx, tile.GetTextRect().Width() - CWndPreview::kTextIndent) << t;
                dc.SelectObject(old);
            }
        }
    }
    // Where there is room, the line keeps its label.
    CLanguage::GetInstance()->SetFile(
        QString::fromStdString(apptest::ProgramDir() + "language/english").toStdWString().c_str());
    dlg.MoveWindow(0, 0, 960, 560);
    EXPECT_EQ(dlg.GetTile(0).GetShownLines()[1], LangString(11102) + L":" + FormatDateTime(groups[0].group.stStart));
}

TEST_F(PreviewPages, TileClicksReachTheMainWindow)
{
    dlg.SetGroups(&groups);
    ASSERT_TRUE(WaitLoaded());
    CWndImg& picture = dlg.GetTile(1).GetImageWnd();
    filepage::DoubleClick(picture, QPoint(20, 20));
    ASSERT_TRUE(PumpUntil([&] { return env.Main().Count(WM_PREVIEW_PLAY) == 1; }));
    EXPECT_EQ(env.Main().Last(WM_PREVIEW_PLAY).first, 1002u);
    EXPECT_EQ(env.Main().Last(WM_PREVIEW_PLAY).second, 1);
    EXPECT_EQ(env.Main().Count(WM_PAGE_SWITCH), 1u);
    EXPECT_EQ(dlg.GetSelTile(), 1);
    EXPECT_TRUE(dlg.GetTile(1).IsSelected());

    // The tile whose recording could not be opened: no play, and a menu request for -1.
    filepage::DoubleClick(dlg.GetTile(2).GetImageWnd(), QPoint(20, 20));
    filepage::Click(dlg.GetTile(2).GetImageWnd(), QPoint(20, 20), Qt::RightButton);
    ASSERT_TRUE(PumpUntil([&] { return env.Main().Count(WM_GROUP_MENU) == 1; }));
    EXPECT_EQ(static_cast<int>(env.Main().Last(WM_GROUP_MENU).first), -1);
    EXPECT_EQ(env.Main().Count(WM_PREVIEW_PLAY), 1u);
}

TEST_F(PreviewPages, StopPostsNothingAfterwards)
{
    dlg.SetGroups(&groups);
    dlg.StopLoad();
    const size_t loaded = host.Count(WM_LIST_LOADED);
    filepage::Pump(200);
    EXPECT_EQ(host.Count(WM_LIST_LOADED), loaded);
    EXPECT_FALSE(dlg.IsLoading());
    EXPECT_TRUE(dlg.GetDlgItem(CDlgPreview::IDC_NEXT)->IsWindowEnabled());
}
