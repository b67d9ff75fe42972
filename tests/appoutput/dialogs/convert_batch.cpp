// The batch conversion list driven through the video grid: clips marked while a recording plays,
// rows going queued, converting and done in turn, a failed task, a stop during the second of three,
// the context menu, and marks that stay equal to the rows.

#include <QFile>
#include <QMenu>

#include "Shots.h"
#include "convert_env.h"

using namespace converttest;

namespace {

class ConvertBatch : public ConvertFixture {
protected:
    int State(int task) const { return batch->GetTasks()[static_cast<size_t>(task)].nState; }
    std::vector<int> States() const
    {
        std::vector<int> s;
        for (const _tagConvertTask& t : batch->GetTasks())
            s.push_back(t.nState);
        return s;
    }
    CString StartText() const
    {
        CString s;
        batch->GetDlgItemText(CDlgConvertBatch::IDC_BTN_START, s);
        return s;
    }
    void ClickStart() { ClickItem(batch, CDlgConvertBatch::IDC_BTN_START); }
    // The marks on the control bar, as (start, end) pairs.
    std::vector<std::pair<int, int>> Marks() const
    {
        std::vector<std::pair<int, int>> m;
        for (const _tagCtrlBarMark& mark : grid.GetCtrlBar()->GetMarks())
            m.emplace_back(mark.nStart, mark.nEnd);
        return m;
    }
    std::vector<std::pair<int, int>> TaskSpans() const
    {
        std::vector<std::pair<int, int>> m;
        for (const _tagConvertTask& t : batch->GetTasks())
            m.emplace_back(t.nStart, t.nEnd);
        return m;
    }
    // Right click on a row (-1: below the rows); the menu's entries are read and the one with `text` is chosen (none
    // when text is empty).
    std::vector<std::wstring> RightClickMenu(int row, const CString& text)
    {
        std::vector<std::wstring> entries;
        DialogScript script;
        script.When(
            "menu open", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
            [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QAction* pick = nullptr;
                for (QAction* a : menu->actions()) {
                    if (a->isSeparator()) continue;
                    entries.push_back(a->text().toStdWString());
                    if (!text.IsEmpty() && a->text().toStdWString() == text.GetString()) pick = a;
                }
                if (pick != nullptr) {
                    menu->setActiveAction(pick);
                    KeyOn(menu, Qt::Key_Return);
                } else {
                    menu->close();
                }
            });
        script.Start();
        QWidget* w = batch->m_listTasks.GetWidget();
        QPoint p(20, w->height() - 6);
        if (row >= 0) {
            CRect rc;
            batch->m_listTasks.GetItemRect(row, &rc, LVIR_LABEL);
            p = QPoint(rc.left + 20, rc.CenterPoint().y);
        }
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
        EXPECT_TRUE(PumpUntil([&] { return script.Finished(); })) << script.Stuck();
        return entries;
    }
};

}  // namespace

TEST_F(ConvertBatch, ClipsMarkedWhilePlayingConvertInTurn)
{
    Play(WriteTree(tmp.path().toStdString() + "/rec", 1, 12));
    ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() > 0; }));
    // Paused at each mark, so a slow machine cannot carry the position past the second wanted.
    Command(1115);
    ASSERT_TRUE(grid.GetPlayer().IsPaused());
    const int at[6] = {1, 3, 4, 6, 9, 7};  // the last clip marked backwards
    for (int second : at) {
        grid.GetPlayer().SetPlayTime(second * 1000);
        ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() / 1000 == second; }));
        Command(1194);
    }
    const std::vector<std::pair<int, int>> spans = TaskSpans();
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{1, 3}, {4, 6}, {7, 9}}));
    EXPECT_EQ(Marks(), spans);
    grid.StopPlay();

    // With clips in the list the conversion command shows the list.
    Command(1118);
    ASSERT_TRUE(batch->IsWindowVisible());
    EXPECT_FALSE(dlg->IsWindowVisible());
    ASSERT_EQ(batch->m_listTasks.GetItemCount(), 3);
    EXPECT_EQ(batch->m_listTasks.GetItemText(1, 0), CString(L"2"));
    EXPECT_EQ(batch->m_listTasks.GetItemText(1, 2), CString(L"1"));
    CString start;
    start.Format(L"10:00:%02d", spans[1].first);
    EXPECT_EQ(batch->m_listTasks.GetItemText(1, 3), start);
    EXPECT_EQ(batch->m_listTasks.GetItemText(1, 5), Utf8ToCString(tree.groups[0].group.szFile[0]));
    EXPECT_TRUE(batch->m_listTasks.GetItemText(1, 1).IsEmpty());

    ClickStart();
    EXPECT_TRUE(batch->IsRunning());
    EXPECT_TRUE(grid.IsExporting());
    EXPECT_EQ(StartText(), LangString(11060));
    EXPECT_EQ(States(), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(batch->m_listTasks.GetItemText(0, 1), LangString(11072));
    EXPECT_EQ(batch->m_listTasks.GetItemText(1, 1), LangString(11071));
    // Each task is done before the next converts; the queue moves on its timer.
    ASSERT_TRUE(PumpUntil([&] { return States() == std::vector<int>{3, 2, 1}; }, 30000));
    EXPECT_FALSE(batch->m_listTasks.GetCheck(0));
    ASSERT_TRUE(PumpUntil([&] { return States() == std::vector<int>{3, 3, 2}; }, 30000));
    ASSERT_TRUE(WaitBox(11082, 30000));
    EXPECT_EQ(States(), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{Finished(LangString(11082))});
    EXPECT_EQ(batch->m_listTasks.GetItemText(2, 1), LangString(11073));
    EXPECT_EQ(batch->GetConvertDlg()->m_progress.GetPos(), 100);
    EXPECT_FALSE(batch->IsRunning());
    EXPECT_EQ(StartText(), LangString(11059));

    const std::vector<std::string> files = FilesIn(out);
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& f : files) {
        const MediaFacts facts = ReadMedia(out.toStdString() + f);
        EXPECT_TRUE(facts.opened) << f;
        EXPECT_EQ(facts.videoStreams, 1) << f;
    }
}

TEST_F(ConvertBatch, FailedTaskAndAStopDuringTheSecondOfThree)
{
    std::vector<Tree> trees;
    for (int i = 0; i < 3; ++i) {
        trees.push_back(WriteTree(tmp.path().toStdString() + "/rec" + std::to_string(i), 1, 6));
        ASSERT_EQ(trees.back().groups.size(), 1u);
    }
    Play(trees[0]);
    batch->SetPluginName(trees[0].plugin.c_str());
    for (const Tree& t : trees)
        batch->AddTask(&t.groups[0].group, 0, 6);
    EXPECT_EQ(Marks().size(), 3u);
    grid.StopPlay();
    Command(1118);
    ASSERT_TRUE(batch->IsWindowVisible());
    // The first clip's recording goes before its turn.
    ASSERT_TRUE(QFile::remove(QString::fromUtf8(trees[0].groups[0].group.szFile[0])));

    ClickStart();
    EXPECT_EQ(boxes.Last(), std::wstring(LangString(11081).GetString()));
    ASSERT_TRUE(PumpUntil([&] { return State(1) == CDlgConvertBatch::kConverting; }, 30000));
    EXPECT_EQ(State(0), CDlgConvertBatch::kFailed);
    EXPECT_EQ(batch->m_listTasks.GetItemText(0, 1), LangString(12062));
    ClickStart();  // stop: the task in hand finishes
    EXPECT_FALSE(batch->IsRunning());
    EXPECT_FALSE(batch->GetDlgItem(CDlgConvertBatch::IDC_BTN_START)->IsWindowEnabled());
    EXPECT_EQ(StartText(), LangString(11059));
    ASSERT_TRUE(PumpUntil([&] { return BoxCount(11081) == 1 && boxes.texts.size() == 2; }, 30000));
    EXPECT_EQ(States(),
              (std::vector<int>{CDlgConvertBatch::kFailed, CDlgConvertBatch::kDone, CDlgConvertBatch::kStopped}));
    CString failed;
    failed.Format(LangString(12063).GetString(), L"1");
    EXPECT_EQ(boxes.Last(), Finished(LangString(11082) + L"\n" + failed));
    EXPECT_TRUE(batch->GetDlgItem(CDlgConvertBatch::IDC_BTN_START)->IsWindowEnabled());
    EXPECT_EQ(batch->m_listTasks.GetItemText(2, 1), LangString(12065));
    EXPECT_EQ(FilesIn(out).size(), 1u);
    batch->RedrawWindow();
    WriteShot(batch->GetWidget(), "convert-batch-list.png");
}

TEST_F(ConvertBatch, MenuDeletesKeepMarksEqualToRows)
{
    Play(WriteTree(tmp.path().toStdString() + "/rec", 1, 12));
    for (int i = 0; i < 4; ++i)
        batch->AddTask(&tree.groups[0].group, 2 * i, 2 * i + 1);
    Command(1118);
    ASSERT_EQ(batch->m_listTasks.GetItemCount(), 4);

    // Nothing checked: nothing queued, a message, and every state as it was.
    std::vector<std::wstring> entries = RightClickMenu(-1, CString());
    EXPECT_EQ(entries, (std::vector<std::wstring>{LangString(11062).GetString(), LangString(11063).GetString(),
                                                  LangString(11064).GetString(), LangString(11065).GetString()}));
    RightClickMenu(-1, LangString(11063));  // invert: none checked
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < 4; ++i) {
            if (batch->m_listTasks.GetCheck(i)) return false;
        }
        return true;
    }));
    ClickStart();
    EXPECT_EQ(boxes.Last(), std::wstring(LangString(11088).GetString()));
    EXPECT_FALSE(batch->IsRunning());
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 0}));

    // The second and fourth checked and deleted: task and mark 3 go first, then 1.
    ClickListRow(batch->m_listTasks, 1, true);
    ClickListRow(batch->m_listTasks, 3, true);
    RightClickMenu(-1, LangString(11064));
    ASSERT_TRUE(PumpUntil([&] { return batch->GetTaskCount() == 2; }));
    EXPECT_EQ(TaskSpans(), (std::vector<std::pair<int, int>>{{0, 1}, {4, 5}}));
    EXPECT_EQ(Marks(), TaskSpans());
    EXPECT_EQ(batch->m_listTasks.GetItemCount(), 2);
    EXPECT_EQ(batch->m_listTasks.GetItemText(1, 0), CString(L"2"));

    // A selected row brings the entry that deletes it.
    ClickListRow(batch->m_listTasks, 1);
    entries = RightClickMenu(1, LangString(10039));
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::wstring(LangString(10039).GetString())), entries.end());
    ASSERT_TRUE(PumpUntil([&] { return batch->GetTaskCount() == 1; }));
    EXPECT_EQ(TaskSpans(), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(Marks(), TaskSpans());
}

TEST_F(ConvertBatch, AClipOfAnotherRecordingAsksBeforeClearingTheList)
{
    Tree t = WriteTree(tmp.path().toStdString() + "/rec", 1, 12);
    Play(t);
    batch->AddTask(&tree.groups[0].group, 1, 2);  // from an earlier opening of the recording
    ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() >= 1000; }));
    boxes.answers = {IDCANCEL};
    Command(1194);
    EXPECT_EQ(boxes.Last(), std::wstring(LangString(11068).GetString()));
    EXPECT_EQ(batch->GetTaskCount(), 1);
    EXPECT_EQ(Marks().size(), 1u);
    int start = -2, end = -2;
    grid.GetABMarks(start, end);
    EXPECT_EQ(start, -1);

    Command(1194);  // OK: the list and its marks go, the clip starts
    EXPECT_EQ(batch->GetTaskCount(), 0);
    EXPECT_TRUE(Marks().empty());
    grid.GetABMarks(start, end);
    EXPECT_GE(start, 1);
    EXPECT_EQ(end, -1);
}

// Two conversions that name their file alike by rule 0 at the same time: the grid's dialog converts
// the whole recording to MP4 while the list converts a 0-5 s clip of it, or the list converts the
// same clip twice. The name the first took is its own until it ends, so the second gets "_1": two
// files, each with its own length, and each finished message says where they are.
TEST_F(ConvertBatch, TwoConversionsIntoOneNameKeepBothFiles)
{
    struct Case {
        const char* what;
        bool dialogToo;  // the grid's dialog converts the whole recording first
        int clips;       // 0-5 s clips in the list
    };
    const Case cases[] = {{"dialog and list", true, 1}, {"two clips of the list", false, 2}};
    Play(WriteTree(tmp.path().toStdString() + "/rec", 1, 10));
    grid.StopPlay();
    const double whole = tree.groups[0].group.nDuration / 1000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        boxes.texts.clear();
        batch->ClearTasks();
        batch->SetPluginName(tree.plugin.c_str());
        for (int i = 0; i < c.clips; ++i)
            batch->AddTask(&tree.groups[0].group, 0, 5);
        batch->ShowWindow(SW_SHOW);
        // The list shows where its files go.
        CString folder;
        batch->GetDlgItemText(CDlgConvertBatch::IDC_EDIT_FOLDER, folder);
        EXPECT_EQ(folder, CString(out.toStdWString().c_str()));
        CDlgConvert* inList = batch->GetConvertDlg();
        ASSERT_NE(inList, nullptr);
        inList->ShowWindow(SW_SHOW);
        if (inList->IsDlgButtonChecked(CDlgConvert::IDC_CHECK_MP4) != BST_CHECKED)
            ClickItem(inList, CDlgConvert::IDC_CHECK_MP4);
        if (c.dialogToo) {
            dlg->ShowWindow(SW_SHOW);
            dlg->SetPluginName(tree.plugin.c_str());
            dlg->LoadGroup(&tree.groups[0].group, nullptr);
            if (dlg->IsDlgButtonChecked(CDlgConvert::IDC_CHECK_MP4) != BST_CHECKED)
                ClickItem(dlg, CDlgConvert::IDC_CHECK_MP4);
            ClickItem(dlg, CDlgConvert::IDC_BTN_START);
            ASSERT_TRUE(dlg->IsConverting());
        }
        ClickStart();
        ASSERT_TRUE(inList->IsConverting());
        if (c.dialogToo) {
            batch->RedrawWindow();
            WriteShot(batch->GetWidget(), "convert-batch-folder.png");
        }
        const int messages = c.dialogToo ? 2 : 1;
        ASSERT_TRUE(PumpUntil([&] { return BoxCount(11082) == messages && !batch->IsRunning(); }, 60000));
        EXPECT_EQ(boxes.texts, std::vector<std::wstring>(static_cast<size_t>(messages), Finished(LangString(11082))));
        EXPECT_EQ(States(), std::vector<int>(static_cast<size_t>(c.clips), CDlgConvertBatch::kDone));

        const std::vector<std::string> files = FilesIn(out);
        ASSERT_EQ(files.size(), 2u);
        const std::string stem =
            QFileInfo(QString::fromUtf8(tree.groups[0].group.szFile[0])).completeBaseName().toStdString();
        EXPECT_EQ(files, (std::vector<std::string>{stem + ".mp4", stem + "_1.mp4"}));
        for (size_t i = 0; i < files.size(); ++i) {
            const MediaFacts f = ReadMedia(out.toStdString() + files[i]);
            ASSERT_TRUE(f.opened) << files[i];
            // The first name went to the conversion that started first.
            const double want = c.dialogToo && i == 0 ? whole : 5.0;
            EXPECT_NEAR(f.seconds, want, 1.0 / kFps + 1e-6) << files[i];
        }
    }
}

// Clip marks belong to their recording: a clip begun in one goes when another opens, the marks of
// a recording's tasks are not on another recording's slider and come back with it, and deleting a
// task takes its A and B off the slider.
TEST_F(ConvertBatch, ClipMarksStayWithTheirRecordingAndTask)
{
    Tree both = WriteTree(tmp.path().toStdString() + "/a", 1, 12);
    both.groups.push_back(WriteTree(tmp.path().toStdString() + "/b", 1, 12).groups[0]);
    Play(both);
    CDlgCtrlBar* bar = grid.GetCtrlBar();
    ASSERT_NE(bar, nullptr);
    const auto markAt = [&](int second) {
        grid.GetPlayer().SetPlayTime(second * 1000);
        ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() / 1000 == second; }));
        Command(1194);
    };
    // What the slider shows: green starts and red ends at these seconds, nothing else.
    const auto expectSlider = [&](const std::vector<int>& starts, const std::vector<int>& ends, const char* what) {
        SCOPED_TRACE(what);
        const QImage img = bar->GetWidget()->grab().toImage();
        WriteShot(img, (std::string("ctrlbar-marks-") + what + ".png").c_str());
        for (int s = 0; s <= 12; ++s) {
            const RECT r = bar->MarkerRect(s);
            ASSERT_GT(r.right - r.left, 0) << s;
            const QColor c = img.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            const bool green = c.green() > 200 && c.red() < 60;
            const bool red = c.red() > 200 && c.green() < 60;
            EXPECT_EQ(green, std::count(starts.begin(), starts.end(), s) > 0) << "second " << s;
            EXPECT_EQ(red, std::count(ends.begin(), ends.end(), s) > 0) << "second " << s;
        }
    };
    Command(1115);  // paused: each mark at its second
    ASSERT_TRUE(grid.GetPlayer().IsPaused());

    markAt(2);
    expectSlider({2}, {}, "clip-begun");
    ASSERT_TRUE(grid.PlayGroupAt(1));
    expectSlider({}, {}, "clip-begun-other-recording");
    int a = -2, b = -2;
    grid.GetABMarks(a, b);
    EXPECT_EQ(a, -1);

    ASSERT_TRUE(grid.PlayGroupAt(0));
    Command(1115);
    ASSERT_TRUE(grid.GetPlayer().IsPaused());
    markAt(2);
    markAt(5);
    EXPECT_EQ(TaskSpans(), (std::vector<std::pair<int, int>>{{2, 5}}));
    EXPECT_EQ(Marks(), TaskSpans());
    expectSlider({2}, {5}, "task");

    ASSERT_TRUE(grid.PlayGroupAt(1));
    expectSlider({}, {}, "task-other-recording");
    grid.StopPlay();
    EXPECT_FALSE(bar->IsMarkShown(bar->GetMarks()[0]));
    ASSERT_TRUE(grid.PlayGroupAt(0));
    expectSlider({2}, {5}, "task-again");

    ClickListRow(batch->m_listTasks, 0);
    RightClickMenu(0, LangString(10039));
    ASSERT_TRUE(PumpUntil([&] { return batch->GetTaskCount() == 0; }));
    EXPECT_TRUE(Marks().empty());
    expectSlider({}, {}, "task-deleted");
}
