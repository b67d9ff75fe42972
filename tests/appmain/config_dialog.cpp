// The settings dialog driven by clicks and keys; what it writes is read back from Player.ini.
#include <array>

#include "ConfigDlg.h"
#include "config_fixture.h"

namespace {

using C = CConfigDlg;

// Picks a combo item with the arrow keys, as a user does.
void PickCombo(CConfigDlg* d, int id, int index)
{
    // A fatal assertion here only returns from this helper; the test itself goes on.
    auto* combo = static_cast<CComboBox*>(d->GetDlgItem(id));
    ASSERT_NE(combo, nullptr);
    QWidget* w = combo->GetWidget();
    int cur = combo->GetCurSel();
    // With no selection (-1), one Down key selects an item; the index is then read back rather
    // than assumed.
    if (cur < 0) {
        KeyOn(w, Qt::Key_Down);
        cur = combo->GetCurSel();
    }
    // Each key moves one item. For example, cur 1 and index 3 gives two Down presses; the final
    // assertion checks that the keys landed there.
    while (cur < index) {
        KeyOn(w, Qt::Key_Down);
        ++cur;
    }
    while (cur > index) {
        KeyOn(w, Qt::Key_Up);
        --cur;
    }
    ASSERT_EQ(index, combo->GetCurSel()) << id;
}

// Run starts the script before DoModal because DoModal blocks, so the step can only run from
// inside the dialog's modal loop.
class ConfigDialogTest : public ConfigFixture {
protected:
    // Runs the dialog with one step on it; returns DoModal's result.
    INT_PTR Run(std::function<void(CConfigDlg*)> act, const std::string& what = "dialog")
    {
        CConfigDlg dlg;
        DialogScript script;
        script.On<CConfigDlg>(what, std::move(act));
        script.Start();
        INT_PTR r = dlg.DoModal();
        // Finished is false when the dialog never showed; Stuck then names the step, and the
        // script has cancelled the dialog itself.
        EXPECT_TRUE(script.Finished()) << script.Stuck();
        return r;
    }
};

TEST_F(ConfigDialogTest, EveryControlReachesItsKey)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    CSetting* s = Load();
    UseLanguage("english");
    BoxCatcher boxes;
    INT_PTR r = Run([&](CConfigDlg* d) {
        EXPECT_EQ(1, d->m_cmbSplit.GetCurSel());  // WNDNUM 2
        // Each check box is clicked once, so it flips from its seeded state; the wants table below
        // lists the values that result.
        for (int id : {C::IDC_CHECK_FIXGPS, C::IDC_CHECK_TRACK, C::IDC_CHECK_HIDEMAP, C::IDC_CHECK_WATERMARK,
                       C::IDC_CHECK_HIDECURVE, C::IDC_CHECK_SHOWBAR, C::IDC_CHECK_LOOP, C::IDC_CHECK_DXVA2,
                       C::IDC_CHECK_IOALARM, C::IDC_CHECK_ACC, C::IDC_CHECK_DRIVER, C::IDC_CHECK_PLATE}) {
            ClickItem(d, id);
        }
        // The speed unit is stored as index + 1 (index 2 writes "3"), while the rate and position
        // combos store their index as it is (rate index 3 writes "3").
        PickCombo(d, C::IDC_COMBO_SPEEDUNIT, 2);
        PickCombo(d, C::IDC_COMBO_RATE, 3);
        PickCombo(d, C::IDC_COMBO_OSD_POS, 1);
        PickCombo(d, C::IDC_COMBO_DRIVER_POS, 1);
        // 720 and 576 are the largest offsets accepted (721 and 577 are refused in the next test),
        // so the limits themselves must pass, along with 0.
        const std::pair<int, const char*> offsets[] = {
            {C::IDC_EDIT_OSD_LEFT, "720"},  {C::IDC_EDIT_OSD_TOP, "0"},       {C::IDC_EDIT_ACC_LEFT, "15"},
            {C::IDC_EDIT_ACC_TOP, "576"},   {C::IDC_EDIT_DRIVER_LEFT, "300"}, {C::IDC_EDIT_DRIVER_TOP, "200"},
            {C::IDC_EDIT_PLATE_LEFT, "44"}, {C::IDC_EDIT_PLATE_TOP, "55"}};
        for (const auto& [id, text] : offsets)
            TypeInto(d, id, text);
        Shot(d, "config_dialog_en.png");
        ClickItem(d, IDOK);
    });
    EXPECT_EQ(IDOK, r);
    // If any box appeared, its text is printed with the failure.
    EXPECT_TRUE(boxes.texts.empty()) << winbase::WideToUtf8(boxes.Last());
    // No restart is asked for, because neither the language nor the map type combo was touched.
    EXPECT_EQ(0, s->m_bRestart.load());
    struct Want {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Want wants[] = {
        {L"MAP", L"FIXGPS", L"1"},
        {L"MAP", L"TRACKGPS", L"1"},
        {L"MAP", L"TYPE", L"0"},
        {L"VIDEO", L"ShowMap", L"0"},
        {L"VIDEO", L"WATERMARK", L"1"},
        {L"VIDEO", L"ShowCurve", L"0"},
        {L"VIDEO", L"ShowBar", L"0"},
        {L"VIDEO", L"LOOP", L"0"},
        {L"VIDEO", L"Dxva2", L"0"},
        {L"VIDEO", L"IOALARM", L"0"},
        {L"VIDEO", L"ACC", L"1"},
        {L"VIDEO", L"DRIVER", L"1"},
        {L"VIDEO", L"LICENSENUM", L"1"},
        {L"VIDEO", L"SPEEDUNIT", L"3"},
        {L"VIDEO", L"MINPLAYRATE", L"3"},
        {L"VIDEO", L"OSDPOS", L"1"},
        {L"VIDEO", L"OSDLEFT", L"720"},
        {L"VIDEO", L"OSDTOP", L"0"},
        {L"VIDEO", L"ACCOSDPOS", L"0"},
        {L"VIDEO", L"ACCOSDLEFT", L"15"},
        {L"VIDEO", L"ACCOSDTOP", L"576"},
        {L"VIDEO", L"DRIVEROSDPOS", L"1"},
        {L"VIDEO", L"DRIVEROSDLEFT", L"300"},
        {L"VIDEO", L"DRIVEROSDTOP", L"200"},
        {L"VIDEO", L"LICENSENUMOSDLEFT", L"44"},
        {L"VIDEO", L"LICENSENUMOSDTOP", L"55"},
        {L"LANGUAGE", L"LANG", L"1"},
        {L"CONFIG", L"Multi", L"0"},
    };
    for (const Want& w : wants) {
        EXPECT_EQ(std::wstring(w.value), Key(w.section, w.key)) << winbase::WideToUtf8(w.key);
    }
}

TEST_F(ConfigDialogTest, OffsetsOutOfRangeKeepTheDialogOpenOnTheField)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    Load();
    // A byte snapshot taken before the dialog opens, so the test can prove Cancel wrote nothing
    // after the refused OKs.
    const std::string before = ReadWhole(ini);
    struct Case {
        int id;
        const char* text;
        int message;
        const wchar_t* limit;
    };
    // In table order: each case leaves the fields before it valid.
    const Case cases[] = {
        {C::IDC_EDIT_OSD_LEFT, "721", 10628, L"720"},
        {C::IDC_EDIT_ACC_TOP, "577", 10629, L"576"},
        {C::IDC_EDIT_PLATE_LEFT, "900", 10628, L"720"},
        {C::IDC_EDIT_DRIVER_TOP, "", 10629, L"576"},
    };
    BoxCatcher boxes;
    INT_PTR r = Run([&](CConfigDlg* d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            // Cleared per case, so exactly one box is expected from each OK.
            boxes.texts.clear();
            TypeInto(d, c.id, c.text);
            ClickItem(d, IDOK);
            CString want = LangString(c.message);
            // The message's %d is filled with the limit: typing "721" gives message 10628 with
            // "720" in its place. An empty field is refused in the same way as an out-of-range
            // one.
            want.Replace(L"%d", c.limit);
            ASSERT_EQ(1u, boxes.texts.size());
            EXPECT_EQ(want.str(), boxes.Last());
            // The refused field receives the focus, and the dialog stays up.
            EXPECT_EQ(ItemWidget(d, c.id), QApplication::focusWidget());
            EXPECT_TRUE(d->IsWindowVisible());
            // The field is put back to a valid value, so the next case's field is the only one
            // that fails.
            TypeInto(d, c.id, "10");
        }
        ClickItem(d, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, r);
    // The file is byte for byte as before, so none of the refused OK clicks wrote anything.
    EXPECT_EQ(before, ReadWhole(ini));
}

TEST_F(ConfigDialogTest, CancelKeepsTheFileExceptThePaneLayoutAndTheForgottenPassword)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    CSetting* s = Load();
    char entry[40] = "rec-pass";
    // A saved password is needed so that the clear button starts enabled.
    s->AddPassword(entry, TRUE);
    s->SavePasswordFile();
    ASSERT_TRUE(s->HasPassword());
    // The snapshot is taken after the password is saved, so the comparison below covers only what
    // the dialog does.
    const std::string before = ReadWhole(ini);
    INT_PTR r = Run([&](CConfigDlg* d) {
        EXPECT_TRUE(ItemWidget(d, C::IDC_BTN_CLEAR_PASSWORD)->isEnabled());
        ClickItem(d, C::IDC_BTN_CLEAR_PASSWORD);
        EXPECT_FALSE(ItemWidget(d, C::IDC_BTN_CLEAR_PASSWORD)->isEnabled());
        PickCombo(d, C::IDC_COMBO_SPLIT, 2);  // nine panes, at once
        ClickItem(d, C::IDC_CHECK_WATERMARK);
        PickCombo(d, C::IDC_COMBO_SPEEDUNIT, 2);
        TypeInto(d, C::IDC_EDIT_OSD_LEFT, "99");
        ClickItem(d, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, r);
    // Clearing the password takes effect at once and is not undone by Cancel.
    EXPECT_FALSE(s->HasPassword());
    EXPECT_EQ(L"3", Key(L"VIDEO", L"WNDNUM"));
    std::string expected = before;
    const size_t at = expected.find("WNDNUM=2");
    ASSERT_NE(std::string::npos, at);
    // The file should be the snapshot with one change: the 8 characters "WNDNUM=2" become
    // "WNDNUM=3" (split index 2). The watermark, speed unit and offset edits must all be gone.
    expected.replace(at, 8, "WNDNUM=3");
    EXPECT_EQ(expected, ReadWhole(ini));
    // Opened again: nothing remembered, the button stays off.
    Run([&](CConfigDlg* d) {
        EXPECT_FALSE(ItemWidget(d, C::IDC_BTN_CLEAR_PASSWORD)->isEnabled());
        // The reopened dialog reads the layout saved by Cancel back as index 2.
        EXPECT_EQ(2, d->m_cmbSplit.GetCurSel());
        ClickItem(d, IDCANCEL);
    });
}

TEST_F(ConfigDialogTest, LanguageOrMapTypeChangeAsksForARestartOthersDoNot)
{
    struct Case {
        const char* what;
        int combo;
        int index;
        bool restart;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {"speed unit", C::IDC_COMBO_SPEEDUNIT, 1, false, L"VIDEO", L"SPEEDUNIT", L"2"},
        {"language", C::IDC_COMBO_LANG, 1, true, L"LANGUAGE", L"LANG", L"2"},
        {"map type", C::IDC_COMBO_MAPTYPE, 2, true, L"MAP", L"TYPE", L"2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reseeds and reloads, so the restart flag and the keys start fresh; the
        // BoxCatcher is per case as well.
        SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
        CSetting* s = Load();
        BoxCatcher boxes;
        INT_PTR r = Run([&](CConfigDlg* d) {
            PickCombo(d, c.combo, c.index);
            ClickItem(d, IDOK);
        });
        EXPECT_EQ(IDOK, r);
        EXPECT_EQ(std::wstring(c.value), Key(c.section, c.key));
        // Only the language and map type cases ask for a restart, and they show exactly one box,
        // text 10606.
        EXPECT_EQ(c.restart ? 1 : 0, s->m_bRestart.load());
        EXPECT_EQ(c.restart ? std::vector<std::wstring>{LangString(10606).str()} : std::vector<std::wstring>{},
                  boxes.texts);
    }
}

TEST_F(ConfigDialogTest, AnUnknownMapTypeIsKeptWithoutRestart)
{
    // TYPE 77 matches none of the combo's five items, so the combo shows no selection.
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}, {L"MAP", L"TYPE", L"77"}});
    CSetting* s = Load();
    INT_PTR r = Run([&](CConfigDlg* d) {
        EXPECT_EQ(-1, d->m_cmbMapType.GetCurSel());
        EXPECT_EQ(5, d->m_cmbMapType.GetCount());
        // Another setting is changed so that OK has something to write; TYPE must still come out
        // as 77, with no restart asked for.
        ClickItem(d, C::IDC_CHECK_TRACK);
        ClickItem(d, IDOK);
    });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(L"77", Key(L"MAP", L"TYPE"));
    EXPECT_EQ(L"1", Key(L"MAP", L"TRACKGPS"));
    EXPECT_EQ(0, s->m_bRestart.load());
}

TEST_F(ConfigDialogTest, AnUnwritableSettingsFileIsNamedAndNothingIsLost)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    CSetting* s = Load();
    // A folder in the file's place: not writable even for root.
    fs::remove(ini);
    // A folder now sits at the settings path, so every attempt to write the file fails.
    fs::create_directory(ini);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    BoxCatcher boxes;
    INT_PTR r = Run([&](CConfigDlg* d) {
        PickCombo(d, C::IDC_COMBO_MAPTYPE, 2);  // would restart
        TypeInto(d, C::IDC_EDIT_OSD_LEFT, "123");
        ClickItem(d, IDOK);
        ASSERT_EQ(1u, boxes.texts.size());
        // The one box names the settings file's path.
        EXPECT_NE(std::wstring::npos, boxes.Last().find(winbase::Utf8ToWide(ini)));
        // Still open with what was entered.
        EXPECT_TRUE(d->IsWindowVisible());
        CString left;
        d->GetDlgItemText(C::IDC_EDIT_OSD_LEFT, left);
        EXPECT_EQ(L"123", left.str());
        EXPECT_EQ(2, d->m_cmbMapType.GetCurSel());
        ClickItem(d, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, r);
    EXPECT_EQ(0, s->m_bRestart.load());
    // The folder is untouched, so nothing was written over it.
    EXPECT_TRUE(fs::is_directory(ini));
}

TEST_F(ConfigDialogTest, ChineseScreen)
{
    SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
    Load();
    UseLanguage("chinese");
    Run([&](CConfigDlg* d) {
        CString group;
        d->GetDlgItemText(C::IDC_GROUP_SYSTEM, group);
        EXPECT_EQ(group, CString(L"系统"));  // the shipped Chinese file's text
        Shot(d, "config_dialog_zh.png");
        ClickItem(d, IDCANCEL);
    });
}

TEST_F(ConfigDialogTest, QtsOwnDialogTextsFollowTheChosenLanguage)
{
    struct Case {
        const wchar_t* lang;
        QString lookIn, cancel;
    };
    // Chinese first: the English case leaves Qt untranslated for the tests that follow.
    for (const Case& c : {Case{L"1", QStringLiteral("查找范围："), QStringLiteral("取消")},
                          Case{L"2", QStringLiteral("Look in:"), QStringLiteral("Cancel")}}) {
        // Each case loads with its own LANG, and Load sets the language of Qt's own dialogs: "1"
        // gives the Chinese texts and "2" the English ones.
        SCOPED_TRACE(QString::fromWCharArray(c.lang).toStdString());
        SeedIni({{L"LANGUAGE", L"LANG", c.lang}, {L"SYSTEM", L"AUTOCHK", L"0"}});
        Load();
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), c.lookIn);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), c.cancel);
    }
}

// Every label and check box of the dialog shows its whole text on its one line, in both languages.
TEST_F(ConfigDialogTest, EveryLabelAndCheckBoxTextFitsItsControl)
{
    constexpr int kCheckText = 17;  // a check box's text starts right of its box
    struct Item {
        int id;
        int textLeft;
    };
    // textLeft is where the text starts inside the control: 0 for a label and kCheckText for a
    // check box.
    std::vector<Item> items = {{C::IDC_LABEL_LANG, 0},
                               {C::IDC_LABEL_SPLIT, 0},
                               {C::IDC_LABEL_SPEEDUNIT, 0},
                               {C::IDC_LABEL_MAPTYPE, 0},
                               {C::IDC_LABEL_RATE, 0},
                               {C::IDC_LABEL_RATE2, 0},
                               {C::IDC_CHECK_FIXGPS, kCheckText},
                               {C::IDC_CHECK_TRACK, kCheckText},
                               {C::IDC_CHECK_HIDEMAP, kCheckText},
                               {C::IDC_CHECK_HIDECURVE, kCheckText},
                               {C::IDC_CHECK_WATERMARK, kCheckText},
                               {C::IDC_CHECK_SHOWBAR, kCheckText},
                               {C::IDC_CHECK_LOOP, kCheckText},
                               {C::IDC_CHECK_DXVA2, kCheckText}};
    for (int id : {C::IDC_CHECK_IOALARM, C::IDC_CHECK_ACC, C::IDC_CHECK_DRIVER, C::IDC_CHECK_PLATE})
        items.push_back({id, kCheckText});
    for (int id :
         {C::IDC_LABEL_OSD_POS,    C::IDC_LABEL_OSD_LEFT,    C::IDC_LABEL_OSD_TOP,    C::IDC_UNIT_1, C::IDC_UNIT_2,
          C::IDC_LABEL_ACC_POS,    C::IDC_LABEL_ACC_LEFT,    C::IDC_LABEL_ACC_TOP,    C::IDC_UNIT_3, C::IDC_UNIT_4,
          C::IDC_LABEL_DRIVER_POS, C::IDC_LABEL_DRIVER_LEFT, C::IDC_LABEL_DRIVER_TOP, C::IDC_UNIT_5, C::IDC_UNIT_6,
          C::IDC_LABEL_PLATE_POS,  C::IDC_LABEL_PLATE_LEFT,  C::IDC_LABEL_PLATE_TOP,  C::IDC_UNIT_7, C::IDC_UNIT_8})
        items.push_back({id, 0});
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
        Load();
        UseLanguage(language);
        Run([&](CConfigDlg* d) {
            for (const Item& item : items) {
                CWnd* control = d->GetDlgItem(item.id);
                ASSERT_NE(control, nullptr) << item.id;
                CString text;
                control->GetWindowText(text);
                CRect rc;
                control->GetClientRect(&rc);
                CClientDC dc(control);
                // The control's own font is selected into the DC before measuring, then the old
                // font is put back. For example, a check box whose text is 100 px wide needs a
                // client width of at least 117.
                HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HGDIOBJ>(control->SendMessage(WM_GETFONT)));
                const int needed = item.textLeft + dc.GetTextExtent(text).cx;
                ::SelectObject(dc.m_hDC, old);
                EXPECT_LE(needed, rc.Width()) << item.id << " " << winbase::WideToUtf8(text.GetString());
            }
            ClickItem(d, IDCANCEL);
        });
    }
}

}  // namespace
