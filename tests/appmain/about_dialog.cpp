// The about box's version line: ver.ini's text, else the program's own version.
#include "AboutDlg.h"
#include "config_fixture.h"

namespace {

// An empty fixture subclass, so each case gets ConfigFixture's temporary XDG folders and its SetUp
// and TearDown.
class AboutTest : public ConfigFixture {};

TEST_F(AboutTest, VersionFromVerIniElseTheBuildVersion)
{
    struct Case {
        const char* what;
        const char* verIni;  // nullptr: no ver.ini
        std::wstring want;
    };
    const Case cases[] = {
        {"text", "[FILE]\nVERSION=Fleet edition 7.2 (2026)\n", L"Fleet edition 7.2 (2026)"},
        {"empty", "[FILE]\nVERSION=\n", CAboutDlg::GetBuildVersion().str()},
        {"missing", nullptr, CAboutDlg::GetBuildVersion().str()},
    };
    // Checked first because the "empty" and "missing" cases expect the build version: were it
    // empty, an empty version label would pass them without any fallback.
    EXPECT_FALSE(CAboutDlg::GetBuildVersion().IsEmpty());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A program folder of its own, with the shipped files beside the ver.ini of the case.
        const std::string prog = root + "/prog" + std::to_string(n++) + "/";
        // Each case gets a fresh folder, prog0/, prog1/ and so on, so the ver.ini of one case can
        // never be read by another.
        fs::create_directories(prog);
        for (const char* f : {"Player.ini", "MapType.ini"})
            fs::copy_file(programFolder + f, prog + f);
        // Language and Theme are linked rather than copied, so the shipped folders are shared by
        // every case.
        for (const char* d : {"language", "Theme"})
            fs::create_directory_symlink(programFolder + d, prog + d);
        // The "missing" case writes nothing, so the dialog has to fall back when no ver.ini exists
        // at all.
        if (c.verIni) WriteWhole(prog + "ver.ini", c.verIni);
        // Clears the user folder that the previous case left behind, so SeedIni starts from the
        // shipped Player.ini again.
        fs::remove_all(configHome + "/player");
        SeedIni({{L"SYSTEM", L"AUTOCHK", L"0"}});
        // Loads as if the program lived in prog, which makes its ver.ini the one beside the
        // settings.
        Load(prog);
        // n was already incremented when prog was built, so n == 1 only for the first case
        // ("text"): that case runs in Chinese and the others in English.
        UseLanguage(n == 1 ? "chinese" : "english");
        CAboutDlg dlg;
        DialogScript script;
        script.On<CAboutDlg>("about", [&](CAboutDlg* d) {
            CString version, text;
            d->GetDlgItemText(CAboutDlg::IDC_STATIC_VERSION, version);
            d->GetDlgItemText(CAboutDlg::IDC_STATIC_TEXT, text);
            EXPECT_EQ(c.want, version.str());
            // The text label must match the language file that is currently loaded, in whichever
            // language the case chose.
            EXPECT_EQ(LangString(10203).str(), text.str());
            Shot(d, std::string("about_") + c.what + (n == 1 ? "_zh.png" : "_en.png"));
            ClickItem(d, IDOK);
        });
        script.Start();
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_TRUE(script.Finished()) << script.Stuck();
    }
}

}  // namespace
