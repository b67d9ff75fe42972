// Recording menu: items, deleting all or one channel file (reports, kept files, repeated paths,
// playback stopped), groups found by identity, stale requests, save-as and its refusal onto the
// source.

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../appviews/filetype_env.h"
#include "GroupMenu.h"
#include "config_driver.h"
#include "Language.h"
#include "recgen/QelsWriter.h"
#include "vexor/AvPlayApi.h"
#include "win/ui/CommDlg.h"

using filepage::Env;
namespace fs = std::filesystem;

namespace {

// Exercises the recording context menu against a fake host that exposes the shown list, a separate
// playlist and the playing group, and logs every stop and removal. The message-box handler set in
// SetUp records the text of every box except yes/no ones and answers OK/Cancel boxes with answer,
// so tests can count deletion questions and read the reports; File and Undeletable make real paths
// in a temporary folder. Groups are matched by MakeGroupKey rather than by position. Tests
// therefore swap host.shown or host.playlist between commands to check that the menu finds its
// group again, edits both lists when files go, and leaves alone a group that has disappeared.
class FakeHost : public IGroupMenuHost {
public:
    // Returned by reference, so the menu's edits to group entries (file counts, compacted paths)
    // land here and tests read them back.
    std::vector<_tagRecGroupEx> shown;
    // A separate vector from shown: tests check that a deletion updates the playlist's copy of the
    // group as well.
    std::vector<_tagRecGroupEx> playlist;
    // The menu compares groups against this key to find out whether the group it acts on is
    // playing.
    GroupKey playing;
    std::vector<GroupKey> removed;
    int stops = 0;
    CWnd owner;

    std::vector<_tagRecGroupEx>& ShownGroups() override { return shown; }
    std::vector<_tagRecGroupEx>* Playlist() override { return &playlist; }
    GroupKey PlayingGroup() const override { return playing; }
    // Clears playing, the way a real stop leaves nothing playing.
    void StopPlayback() override
    {
        ++stops;
        playing = GroupKey{};
    }
    void RemoveGroup(const GroupKey& key) override { removed.push_back(key); }
    std::string PluginName() const override { return "recqels.so"; }
    CWnd* MenuOwner() override { return &owner; }
};

// Builds one group with a channel per path, numbered 0, 1, 2 in order, starting at the given hour
// with a duration of 2000; nCount is the number of paths.
_tagRecGroupEx Group(const std::vector<std::string>& files, int hour)
{
    _tagRecGroupEx g{};
    for (size_t i = 0; i < files.size(); ++i) {
        strncpy(g.group.szFile[i], files[i].c_str(), 259);
        g.group.nChannel[i] = static_cast<int>(i);
    }
    g.group.nCount = static_cast<int>(files.size());
    g.group.stStart = SYSTEMTIME{2026, 12, 0, 10, static_cast<WORD>(hour), 0, 0, 0};
    g.group.nDuration = 2000;
    return g;
}

class GroupMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Boxes are recorded in the order shown, so after a confirmed deletion boxes[0] is the
        // question and boxes[1] the report.
        m_oldBox = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT type) {
            if ((type & MB_TYPEMASK) == MB_YESNO) return IDYES;  // replace the file the save dialog chose
            boxes.push_back(CString(text));
            // OK/Cancel questions get the answer the test chose; every other kind of box is
            // answered OK.
            return (type & MB_TYPEMASK) == MB_OKCANCEL ? answer : IDOK;
        });
        dir = m_tmp.path().toStdString();
    }
    // Restores the previous handler so it does not outlive the fixture that the lambda captures.
    void TearDown() override { AfxSetMessageBoxHandler(m_oldBox); }
    std::string File(const std::string& name)
    {
        const std::string path = dir + "/" + name;
        // The file is written and closed within this statement, so it exists on disk before the
        // path is returned.
        std::ofstream(path) << "data";
        return path;
    }
    // A path DeleteFile cannot remove, even for root: a folder that holds a file.
    std::string Undeletable(const std::string& name)
    {
        const std::string path = dir + "/" + name;
        fs::create_directories(path);
        // The file inside keeps the folder non-empty, which is what makes the delete fail.
        std::ofstream(path + "/keep") << "x";
        return path;
    }
    // Report lines of one outcome: "<path> <text>" (the failure text may end like the success text).
    size_t Lines(const CString& text, int id)
    {
        const std::wstring t = text.GetString();
        const std::wstring ok = L" " + std::wstring(LangString(20601).GetString());
        const std::wstring failed = L" " + std::wstring(LangString(20602).GetString());
        auto endsWith = [](const std::wstring& s, const std::wstring& tail) {
            return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
        };
        size_t n = 0, pos = 0;
        while (pos < t.size()) {
            size_t end = t.find(L"\r\n", pos);
            if (end == std::wstring::npos) end = t.size();
            const std::wstring line = t.substr(pos, end - pos);
            const bool isFailed = endsWith(line, failed);
            if (id == 20602 ? isFailed : (!isFailed && endsWith(line, ok))) ++n;
            // Skips the two-character CRLF; for the last line end is t.size(), so pos moves past
            // the end and the loop stops.
            pos = end + 2;
        }
        return n;
    }

    Env env;
    QTemporaryDir m_tmp;
    std::string dir;
    FakeHost host;
    std::vector<CString> boxes;
    // What OK/Cancel questions are answered with; the deletion tests set IDCANCEL to refuse one.
    int answer = IDOK;
    AfxMessageBoxHandler m_oldBox;
};

}  // namespace

TEST_F(GroupMenu, ItemsShowChannelAndFileName)
{
    host.shown = {Group({"/rec/2026-12-10/ch1.h264", "D:\\rec\\ch2.avi", "noseparator.h264"}, 9)};
    host.playlist = host.shown;
    CGroupMenu menu(&host);
    // Position 5 does not exist in the one-group list, so no menu opens and no group is chosen.
    EXPECT_FALSE(menu.OnGroupMenu(5));  // no such group
    // ID_REMOVE is still handled (TRUE) when no group is chosen, but it removes nothing.
    ASSERT_TRUE(menu.OnCommand(CGroupMenu::ID_REMOVE) == TRUE);
    EXPECT_TRUE(host.removed.empty());  // no group chosen yet

    // The item text is language string 10004, the channel number counted from 1, a colon, and the
    // part of the path after the last slash or backslash. A path with neither separator gives an
    // empty text.
    EXPECT_EQ(CGroupMenu::FileItemText(host.shown[0].group, 0), LangString(10004) + L"1:ch1.h264");
    EXPECT_EQ(CGroupMenu::FileItemText(host.shown[0].group, 1), LangString(10004) + L"2:ch2.avi");
    EXPECT_TRUE(CGroupMenu::FileItemText(host.shown[0].group, 2).IsEmpty());

    // The popup menu needs a window to belong to.
    host.owner.CreateEx(0, nullptr, L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    DialogScript script;
    // The script closes the popup as soon as it appears, so the menu's tracking returns. Opening
    // it at position 0 also chooses that group, which ID_REMOVE acts on further down.
    script.When(
        "menu open", [] { return QApplication::activePopupWidget() != nullptr; },
        [] { QApplication::activePopupWidget()->close(); });
    script.Start();
    EXPECT_TRUE(menu.OnGroupMenu(0));
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    CMenu m;
    ASSERT_TRUE(menu.BuildMenu(m));
    // Three top items: remove, the save submenu and the delete submenu. Save items are
    // ID_SAVE_FIRST plus the file index; the delete submenu begins with ID_DELETE_ALL, followed by
    // one ID_DELETE_FIRST + index item per named file, so the third path appears in neither
    // submenu.
    ASSERT_EQ(m.GetMenuItemCount(), 3);
    EXPECT_EQ(m.GetMenuItemID(0), static_cast<UINT>(CGroupMenu::ID_REMOVE));
    CMenu* save = m.GetSubMenu(1);
    CMenu* del = m.GetSubMenu(2);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(del, nullptr);
    ASSERT_EQ(save->GetMenuItemCount(), 2);  // the path without a separator gets no item
    EXPECT_EQ(save->GetMenuItemID(1), static_cast<UINT>(CGroupMenu::ID_SAVE_FIRST + 1));
    ASSERT_EQ(del->GetMenuItemCount(), 3);
    EXPECT_EQ(del->GetMenuItemID(0), static_cast<UINT>(CGroupMenu::ID_DELETE_ALL));
    EXPECT_EQ(del->GetMenuItemID(2), static_cast<UINT>(CGroupMenu::ID_DELETE_FIRST + 1));
    m.DestroyMenu();
    host.owner.DestroyWindow();

    // The menu is already destroyed, but the chosen group remains, and it is removed by key.
    menu.OnCommand(CGroupMenu::ID_REMOVE);
    ASSERT_EQ(host.removed.size(), 1u);
    EXPECT_EQ(host.removed[0], MakeGroupKey(host.shown[0]));
}

TEST_F(GroupMenu, DeleteAllFilesOfThePlayingGroup)
{
    const std::vector<std::string> files = {File("a.h264"), File("b.h264"), File("c.h264")};
    host.shown = {Group({File("other.h264")}, 8), Group(files, 9)};
    host.playlist = {host.shown[1]};  // the playlist is another list: position 0 is the 09:00 group
    // Marks the 09 group as playing, so deleting its files must stop playback first.
    host.playing = MakeGroupKey(host.shown[1]);
    CGroupMenu menu(&host);
    host.owner.CreateEx(0, nullptr, L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    menu.OnDeleteChannel(CGroupMenu::ID_DELETE_ALL, 0);  // not a channel id: no file position 9
    EXPECT_TRUE(boxes.empty());

    // Refusing the question leaves one box, the question itself, and every file stays in place.
    answer = IDCANCEL;
    menu.OnDeleteChannel(CGroupMenu::ID_DELETE_FIRST, 0);
    ASSERT_EQ(boxes.size(), 1u);
    for (const auto& f : files)
        EXPECT_TRUE(fs::exists(f));

    // Through the menu position of the playlist; the question lists the three files.
    answer = IDOK;
    boxes.clear();
    ASSERT_TRUE(menu.OnCommand(CGroupMenu::ID_DELETE_ALL) == TRUE);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& f : files)
        EXPECT_NE(std::wstring(boxes[0].GetString()).find(QString::fromStdString(f).toStdWString()),
                  std::wstring::npos);
    // The report has one success line per deleted file.
    EXPECT_EQ(Lines(boxes[1], 20601), 3u);
    // Counted across the whole test, so the cancelled attempt did not stop playback.
    EXPECT_EQ(host.stops, 1);  // playback stopped before the files went
    for (const auto& f : files)
        EXPECT_FALSE(fs::exists(f));
    EXPECT_TRUE(fs::exists(dir + "/other.h264"));
    ASSERT_EQ(host.removed.size(), 1u);
    // The key is built from a freshly made group with the same files and hour, so a group is
    // recognised by its contents, not by which object holds it.
    EXPECT_EQ(host.removed[0], MakeGroupKey(Group(files, 9)));
}

TEST_F(GroupMenu, UndeletableFileStaysAndRepeatedPathsShareTheOutcome)
{
    const std::string a = File("a.h264"), stuck = Undeletable("stuck.h264"), c = File("c.h264");
    host.shown = {Group({a, stuck, stuck, c}, 9)};
    host.playlist = host.shown;
    CGroupMenu menu(&host);
    // ID_DELETE_FIRST + 3 is the fourth path, c.
    menu.OnDeleteChannel(CGroupMenu::ID_DELETE_FIRST + 3, 0);  // delete one: c
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Lines(boxes[1], 20601), 1u);
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(host.stops, 1);
    // c is dropped from both lists, leaving a, stuck and stuck.
    ASSERT_EQ(host.shown[0].group.nCount, 3);
    EXPECT_EQ(host.playlist[0].group.nCount, 3);

    boxes.clear();
    // Deletes every file the group still has; stuck cannot be deleted, so only a goes.
    menu.OnDeleteGroupFiles();
    ASSERT_EQ(boxes.size(), 2u);
    // a deleted; the stuck path failed once and its repeat shares that failure.
    EXPECT_EQ(Lines(boxes[1], 20601), 1u);
    EXPECT_EQ(Lines(boxes[1], 20602), 2u);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(stuck));
    // The entries left are compacted to the front and keep their original channel number (1 for
    // the first stuck); the freed slot is cleared.
    ASSERT_EQ(host.shown[0].group.nCount, 2);
    EXPECT_STREQ(host.shown[0].group.szFile[0], stuck.c_str());
    EXPECT_STREQ(host.shown[0].group.szFile[1], stuck.c_str());
    EXPECT_EQ(host.shown[0].group.nChannel[0], 1);
    EXPECT_EQ(host.shown[0].group.szFile[2][0], 0);
    EXPECT_EQ(host.playlist[0].group.nCount, 2);  // the playlist entry shows the files left
    // Files remain in the group, so it is not removed.
    EXPECT_TRUE(host.removed.empty());
}

TEST_F(GroupMenu, AGroupThatIsGoneIsLeftAlone)
{
    const std::string a = File("a.h264");
    host.shown = {Group({a}, 9)};
    host.playlist = host.shown;
    CGroupMenu menu(&host);
    // The group's only file goes, which empties the group, and the group is removed.
    menu.OnDeleteChannel(CGroupMenu::ID_DELETE_FIRST, 0);
    ASSERT_TRUE(fs::exists(a) == false);
    // A new list without the group: a late command does nothing.
    const std::string b = File("b.h264");
    host.shown = {Group({b}, 10)};
    host.playlist = host.shown;
    boxes.clear();
    // Both commands still refer to the old group's key, which the new lists do not contain, so
    // nothing happens: no box is shown and b stays.
    menu.OnDeleteGroupFiles();
    menu.OnRemoveGroup();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(host.removed.size(), 1u);  // only the emptied group of the first list
}

TEST_F(GroupMenu, SaveAsCopiesAndRefusesTheSource)
{
    // Saving copies a real recording, so the library is set up and the file is written through the
    // recording generator.
    ASSERT_EQ(AVPLAY_Initialize(), 0);
    recgen::QelsDayPlan plan;
    plan.channels = 1;
    plan.video.width = 160;
    plan.video.height = 120;
    plan.video.fps = 10;
    plan.video.gop = 10;
    plan.clips = {recgen::QelsClip{9, 0, 0, 1.0, false}};
    const auto files = recgen::WriteQelsDay(dir, plan);
    ASSERT_EQ(files.size(), 1u);
    host.shown = {Group(files, 9)};
    host.playlist = host.shown;
    const auto before = fs::file_size(files[0]);
    std::wstring chosen;
    auto old = AfxSetFileDialogChooser([&](const FileDialogRequest& r, std::wstring& out) {
        // The dialog request carries the save title (language string 20605) and proposes the
        // source file's own name.
        EXPECT_EQ(r.title, std::wstring(LangString(20605).GetString()));
        EXPECT_EQ(r.proposedName, fs::path(files[0]).filename().wstring());
        out = chosen;
        return true;
    });
    CGroupMenu menu(&host);
    // The same file under another spelling.
    const std::string day = fs::path(files[0]).parent_path().string();
    // The same path with "/./" inserted: the menu has to see it as the source and refuse it,
    // showing box 20608 and leaving the file untouched.
    chosen = QString::fromStdString(day + "/./" + fs::path(files[0]).filename().string()).toStdWString();
    menu.OnSaveChannel(CGroupMenu::ID_SAVE_FIRST, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LangString(20608));
    EXPECT_EQ(fs::file_size(files[0]), before);

    // A new name in the temporary folder is copied to, box 20607 reports it, and the copy has the
    // source's size.
    chosen = QString::fromStdString(dir + "/copy.h264").toStdWString();
    menu.OnSaveChannel(CGroupMenu::ID_SAVE_FIRST, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], LangString(20607));
    EXPECT_EQ(fs::file_size(dir + "/copy.h264"), before);
    // Restores the previous chooser so later tests get the normal dialog.
    AfxSetFileDialogChooser(old);
    AVPLAY_UnInitialize();
}

TEST_F(GroupMenu, SaveAsOpensInTheFolderOfTheChannelFile)
{
    fs::create_directories(dir + "/day");
    const std::string a = File("day/a.h264");
    const std::string b = File("b.h264");
    // This local host hides the fixture's host, so the menu here works on a fresh one.
    FakeHost host;
    host.shown = {Group({a, b}, 9)};
    host.playlist = host.shown;
    std::vector<std::wstring> started;
    // Returning false acts like a cancelled dialog: nothing is copied and no box is shown. Each
    // request's starting folder is recorded.
    auto old = AfxSetFileDialogChooser([&](const FileDialogRequest& r, std::wstring&) {
        started.push_back(r.initialDir);
        return false;
    });
    CGroupMenu menu(&host);
    menu.OnSaveChannel(CGroupMenu::ID_SAVE_FIRST, 0);
    menu.OnSaveChannel(CGroupMenu::ID_SAVE_FIRST + 1, 0);
    AfxSetFileDialogChooser(old);
    // Each save opens in the folder of its own channel file: day/ for a, the temporary folder
    // itself for b.
    EXPECT_EQ(started, (std::vector<std::wstring>{winbase::Utf8ToWide(dir + "/day"), winbase::Utf8ToWide(dir)}));
    EXPECT_TRUE(boxes.empty());
}
