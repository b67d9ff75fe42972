// The association offer at start-up and the association page, on the desktop's own files in
// temporary XDG folders.
#include <cstring>

#include "DlgRelation.h"
#include "config_fixture.h"

namespace {

// Each case works on the desktop's own association files in the fixture's temporary XDG folders,
// so defaults set here reach no real user setting.
class RelationTest : public ConfigFixture {
protected:
    // The whole list as text, so a case can check that a later step left it byte for byte
    // unchanged.
    std::string MimeApps() { return ReadWhole(configHome + "/mimeapps.list"); }
    std::wstring DefaultOf(const wchar_t* ext)
    {
        CFileAssocBackend* b = GetFileAssocBackend();
        // The backend has no per-extension default: the extension is first mapped to its MIME
        // type, and the default is that type's.
        return b->GetDefaultApp(b->MimeTypeOf(ext));
    }
    // Runs the page with one step on it.
    void RunPage(const std::vector<_tagRecGroupEx>* groups, std::function<void(CDlgFileRelation*)> act)
    {
        CDlgFileRelation dlg;
        dlg.SetGroups(groups);
        // The script is started before DoModal because DoModal blocks until the page closes, so
        // `act` must end with a click that closes the page.
        DialogScript script;
        script.On<CDlgFileRelation>("page", std::move(act));
        script.Start();
        dlg.DoModal();
        EXPECT_TRUE(script.Finished()) << script.Stuck();
    }
    static std::vector<std::wstring> Rows(CDlgFileRelation* d)
    {
        std::vector<std::wstring> rows;
        for (int i = 0; i < d->m_list.GetItemCount(); ++i)
            rows.push_back(d->m_list.GetItemText(i, 0).str());
        return rows;
    }
    static _tagRecGroupEx Group(const char* firstFile)
    {
        _tagRecGroupEx g{};
        // g is zero-filled and at most size-1 bytes are copied, so the path stays terminated even
        // when strncpy truncates it.
        std::strncpy(g.group.szFile[0], firstFile, sizeof(g.group.szFile[0]) - 1);
        g.group.nCount = 1;
        return g;
    }
};

TEST_F(RelationTest, StartupOfferOkMakesUsTheDefaultOfAllSix)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"1"}});
    // With AUTOCHK=1 the offer is shown from inside Load, so the script has to be started before
    // Load is called.
    InstallRelationPrompt();
    UseLanguage("english");
    DialogScript script;
    script.On<CDlgRelation>("offer", [](CDlgRelation* d) {
        // The offer opens with its own box ticked, so OK alone keeps asking on later starts unless
        // every extension is ours.
        EXPECT_EQ(BST_CHECKED, d->IsDlgButtonChecked(CDlgRelation::IDC_CHECK_AUTO));
        Shot(d, "relation_offer_en.png");
        ClickItem(d, IDOK);
    });
    script.Start();
    CSetting* s = Load();
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    for (const wchar_t* ext : CSetting::kStartupExtensions) {
        EXPECT_TRUE(s->CheckRelation(ext)) << winbase::WideToUtf8(ext);
        EXPECT_EQ(L"korvane-user.desktop", DefaultOf(ext)) << winbase::WideToUtf8(ext);
    }
    EXPECT_NE(std::string::npos, MimeApps().find("korvane-user.desktop"));
    // Everything associated: the next start does not ask.
    int asked = 0;
    CSetting::SetRelationPrompt([&] { ++asked; });
    Load();
    EXPECT_EQ(0, asked);
}

TEST_F(RelationTest, CancelWithTheBoxClearedStoresAutoChkAndTheNextStartDoesNotAsk)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"1"}});
    InstallRelationPrompt();
    UseLanguage("chinese");
    DialogScript script;
    script.On<CDlgRelation>("offer", [&](CDlgRelation* d) {
        Shot(d, "relation_offer_zh.png");
        // Clearing the box writes AUTOCHK=0 at once, so Cancel does not undo it.
        ClickItem(d, CDlgRelation::IDC_CHECK_AUTO);
        EXPECT_EQ(L"0", Key(L"SYSTEM", L"AUTOCHK"));  // stored at once
        ClickItem(d, IDCANCEL);
    });
    script.Start();
    CSetting* s = Load();
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    EXPECT_FALSE(s->CheckRelation(L".avi"));
    int asked = 0;
    CSetting::SetRelationPrompt([&] { ++asked; });
    Load();
    EXPECT_EQ(0, asked);
}

TEST_F(RelationTest, PageRowsFollowTheListedRecordings)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    CSetting* s = Load();
    UseLanguage("english");
    ASSERT_TRUE(s->SetRelation(L".avi", TRUE));
    RunPage(nullptr, [&](CDlgFileRelation* d) {
        // Without groups the page lists these five fixed rows; .avi, the one associated above, is
        // row 2.
        EXPECT_EQ((std::vector<std::wstring>{L".kvd", L".kvdx", L".avi", L".264", L".grec"}), Rows(d));
        EXPECT_TRUE(d->m_list.GetCheck(2));
        EXPECT_FALSE(d->m_list.GetCheck(0));
        ClickItem(d, IDCANCEL);
    });
    // From these groups only .h264 is added: .KVD matches .kvd whatever its case, .h264 and .H264
    // give a single row, and a file without an extension adds none.
    const std::vector<_tagRecGroupEx> groups = {
        Group("/media/card/2026-05-01/ch01_0800.h264"), Group("/media/card/2026-05-01/CH02.KVD"),
        Group("/media/card/noextension"), Group("/media/card/2026-05-01/ch03.H264")};
    RunPage(&groups, [&](CDlgFileRelation* d) {
        EXPECT_EQ((std::vector<std::wstring>{L".kvd", L".kvdx", L".avi", L".264", L".grec", L".h264"}), Rows(d));
        Shot(d, "relation_page_en.png");
        ClickItem(d, IDCANCEL);
    });
    UseLanguage("chinese");
    RunPage(&groups, [&](CDlgFileRelation* d) {
        Shot(d, "relation_page_zh.png");
        ClickItem(d, IDCANCEL);
    });
}

TEST_F(RelationTest, UntickingRestoresThePreviousDefaultAndLeavesOthersAlone)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    CSetting* s = Load();
    CFileAssocBackend* b = GetFileAssocBackend();
    const std::wstring aviType = b->MimeTypeOf(L".avi");
    ASSERT_FALSE(aviType.empty());
    // Another program is the default first, so the later untick has an earlier default to go back
    // to.
    ASSERT_TRUE(b->SetDefaultApp(aviType, L"other-player.desktop"));
    ASSERT_TRUE(s->SetRelation(L".avi", TRUE));
    ASSERT_EQ(L"korvane-user.desktop", DefaultOf(L".avi"));
    RunPage(nullptr, [&](CDlgFileRelation* d) {
        ASSERT_TRUE(d->m_list.GetCheck(2));
        // With OK, unticking a row that is ours gives the type back to its earlier default rather
        // than leaving it without one.
        ClickListRow(d->m_list, 2, true);
        EXPECT_FALSE(d->m_list.GetCheck(2));
        ClickItem(d, IDOK);
    });
    EXPECT_EQ(L"other-player.desktop", DefaultOf(L".avi"));
    // Now another program's: OK with the row unticked leaves its entry as it is.
    const std::string before = MimeApps();
    RunPage(nullptr, [&](CDlgFileRelation* d) {
        EXPECT_FALSE(d->m_list.GetCheck(2));
        ClickItem(d, IDOK);
    });
    // Once the row is unticked and the type belongs to another program, OK leaves the list file
    // exactly as it was.
    EXPECT_EQ(before, MimeApps());
    EXPECT_EQ(L"other-player.desktop", DefaultOf(L".avi"));
}

TEST_F(RelationTest, AnUnwritableMimeAppsListIsReportedWithTheExtensions)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    Load();
    UseLanguage("english");
    // A folder at the list's path makes every write to it fail.
    fs::create_directories(configHome + "/mimeapps.list");  // a folder in its place
    BoxCatcher boxes;
    RunPage(nullptr, [&](CDlgFileRelation* d) {
        ClickListRow(d->m_list, 0, true);  // .kvd
        ClickListRow(d->m_list, 2, true);  // .avi
        ClickItem(d, IDOK);
    });
    // The single message names each ticked extension that could not be stored, but no row left
    // unticked, such as .grec.
    ASSERT_EQ(1u, boxes.texts.size());
    const std::wstring text = boxes.Last();
    EXPECT_NE(std::wstring::npos, text.find(L".kvd")) << winbase::WideToUtf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L".avi")) << winbase::WideToUtf8(text);
    EXPECT_EQ(std::wstring::npos, text.find(L".grec")) << winbase::WideToUtf8(text);
}

}  // namespace
