// File association on the desktop's own files, against temporary XDG folders.
#include <gtest/gtest.h>

#include "AppcoreTestSupport.h"
#include "EnvScope.h"
#include "FileAssoc.h"
#include "win/profile.h"

namespace {

class FileAssocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = dir / "data";
        cfg = dir / "config";
        sys = dir / "system";
        // The system's MIME database knows .avi and .mp4 but none of the recording extensions.
        WriteFile(sys + "/mime/globs2", "# comment\n50:video/x-msvideo:*.avi\n50:video/mp4:*.mp4\n");
        Use(cfg);
        exe = L"/opt/korvane/bin/korvane";
        // The desktop's MIME tool is started and not waited for: here it would still be writing into
        // the scratch folder while it is removed. Without it the files checked are the same.
        path.Set("PATH", (dir / "no-tools").c_str());
    }
    void TearDown() override { SetFileAssocBackend(nullptr); }
    void Use(const std::string& configHome)
    {
        auto backend = std::make_unique<CXdgFileAssocBackend>(
            winbase::Utf8ToWide(data), winbase::Utf8ToWide(configHome), winbase::Utf8ToWide(sys));
        xdg = backend.get();
        SetFileAssocBackend(std::move(backend));
    }
    void WriteMimeApps(const std::string& text)
    {
        WriteFile(cfg + "/mimeapps.list", text);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    }
    std::string MimeApps() { return ReadFile(cfg + "/mimeapps.list"); }

    ScratchFolder dir;
    EnvScope path;
    std::string data, cfg, sys;
    std::wstring exe;
    CXdgFileAssocBackend* xdg = nullptr;
};

}  // namespace

TEST_F(FileAssocTest, RecordingExtensionGetsOurTypeEntryAndDefault)
{
    EXPECT_FALSE(CheckFileAssoc(L".264", L"KORV.264", exe.c_str()));
    ASSERT_TRUE(SetFileAssoc(L".264", exe.c_str(), L"KORV.264", L"", L"KORV.264"));
    EXPECT_TRUE(CheckFileAssoc(L".264", L"KORV.264", exe.c_str()));

    std::string package = ReadFile(data + "/mime/packages/korvane.xml");
    EXPECT_NE(package.find("type=\"video/x-korvane-264\""), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.264\"/>"), std::string::npos);
    std::string entry = ReadFile(data + "/applications/korvane.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/korvane/bin/korvane\" %f\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=video/x-korvane-264;"), std::string::npos);
    // It hides the installed entry of the same name in the menu: it names the installed icon too.
    EXPECT_NE(entry.find("\nIcon=korvane\n"), std::string::npos);
    EXPECT_NE(MimeApps().find("video/x-korvane-264=korvane.desktop;"), std::string::npos);

    // Another program path is not our association.
    EXPECT_FALSE(CheckFileAssoc(L".264", L"KORV.264", L"/usr/bin/other"));
}

TEST_F(FileAssocTest, SystemTypeIsKeptAndThePreviousDefaultRestored)
{
    WriteMimeApps("[Default Applications]\nvideo/x-msvideo=vlc.desktop;mpv.desktop;\ntext/plain=gedit.desktop;\n");
    ASSERT_TRUE(SetFileAssoc(L".avi", exe.c_str(), L"KORV.avi", L"", L"KORV.avi"));
    EXPECT_TRUE(CheckFileAssoc(L".AVI", L"KORV.AVI", exe.c_str()));
    EXPECT_EQ(xdg->GetDefaultApp(L"video/x-msvideo"), L"korvane.desktop");
    EXPECT_EQ(ReadFile(data + "/mime/packages/korvane.xml").find("avi"), std::string::npos);

    // Setting it again must not take our own entry for the previous default.
    ASSERT_TRUE(SetFileAssoc(L".avi", exe.c_str(), L"KORV.avi", L"", L"KORV.avi"));

    ASSERT_TRUE(RemoveFileAssoc(L".avi", L"KORV.avi", exe.c_str()));
    EXPECT_FALSE(CheckFileAssoc(L".avi", L"KORV.avi", exe.c_str()));
    EXPECT_EQ(xdg->GetDefaultApp(L"video/x-msvideo"), L"vlc.desktop");
    EXPECT_NE(MimeApps().find("text/plain=gedit.desktop;"), std::string::npos);
}

TEST_F(FileAssocTest, RemovalWithoutPreviousDefaultLeavesNone)
{
    ASSERT_TRUE(SetFileAssoc(L".kvd", exe.c_str(), L"KORV.kvd", L"", L"KORV.kvd"));
    ASSERT_TRUE(SetFileAssoc(L".grec", exe.c_str(), L"KORV.grec", L"", L"KORV.grec"));
    ASSERT_TRUE(RemoveFileAssoc(L".kvd", L"KORV.kvd", exe.c_str()));
    EXPECT_EQ(MimeApps().find("x-korvane-kvd"), std::string::npos);
    EXPECT_EQ(ReadFile(data + "/mime/packages/korvane.xml").find("*.kvd\""), std::string::npos);
    // The other association is untouched.
    EXPECT_TRUE(CheckFileAssoc(L".grec", L"KORV.grec", exe.c_str()));
    std::string entry = ReadFile(data + "/applications/korvane.desktop");
    EXPECT_NE(entry.find("MimeType=video/x-korvane-grec;\n"), std::string::npos);
}

TEST_F(FileAssocTest, AnotherProgramsAssociationIsLeftAlone)
{
    WriteMimeApps("[Default Applications]\nvideo/mp4=totem.desktop;\n");
    std::string before = MimeApps();
    EXPECT_FALSE(CheckFileAssoc(L".mp4", L"KORV.mp4", exe.c_str()));
    EXPECT_TRUE(RemoveFileAssoc(L".mp4", L"KORV.mp4", exe.c_str()));
    EXPECT_EQ(MimeApps(), before);
}

TEST_F(FileAssocTest, CommandComparisonIgnoresLetterCase)
{
    ASSERT_TRUE(SetFileAssoc(L".h264", exe.c_str(), L"KORV.h264", L"", L"KORV.h264"));
    EXPECT_TRUE(CheckFileAssoc(L".h264", L"KORV.h264", L"/OPT/Korvane/BIN/korvane"));
    EXPECT_TRUE(CheckFileAssoc(L".H264", L"KORV.H264", exe.c_str()));
}

// The arguments a desktop reads from an Exec value as the file holds it: string escapes undone,
// field codes taken (%f as the text "<%f>", %% as %), then the quoted arguments split.
static std::vector<std::string> ExecArguments(const std::string& value)
{
    std::string line;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            line += value[i];
        }
    }
    std::string coded;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%' || i + 1 >= line.size()) {
            coded += line[i];
        } else if (line[++i] == '%') {
            coded += '%';
        } else {
            coded += std::string("<%") + line[i] + ">";
        }
    }
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, any = false;
    for (size_t i = 0; i < coded.size(); ++i) {
        const char c = coded[i];
        if (quoted && c == '\\' && i + 1 < coded.size()) {
            arg += coded[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            arg += c;
            any = true;
        }
    }
    if (any) args.push_back(arg);
    return args;
}

TEST_F(FileAssocTest, ProgramFoldersOfAnyNameComeBackWholeFromTheDesktopEntry)
{
    const char* folders[] = {
        "/opt/100%free", "/opt/%f and %u", "/opt/my player", "/opt/a\"quote\"",   "/opt/back\\slash", "/opt/$HOME",
        "/opt/`id`",     "/opt/it's",      "/opt/%%",        "/opt/\u5F55\u50CF", "/opt/tab\tname",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const std::string program = std::string(folder) + "/korvane";
        const std::wstring wide = winbase::Utf8ToWide(program);
        ASSERT_TRUE(SetFileAssoc(L".kvdx", wide.c_str(), L"KORV.kvdx", L"", L"KORV.kvdx"));
        EXPECT_TRUE(CheckFileAssoc(L".kvdx", L"KORV.kvdx", wide.c_str()));
        const std::string entry = ReadFile(data + "/applications/korvane.desktop");
        const size_t at = entry.find("\nExec=");
        ASSERT_NE(std::string::npos, at);
        const std::string value = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
        EXPECT_EQ((std::vector<std::string>{program, "<%f>"}), ExecArguments(value)) << value;
    }
}

TEST_F(FileAssocTest, ProgramPathIsQuotedAndEscaped)
{
    EXPECT_EQ(BuildAssocCommand(L"/opt/my player/korvane"), CString(L"\"/opt/my player/korvane\" %f"));
    EXPECT_EQ(BuildAssocCommand(L"/opt/a\"b$c`d\\e"), CString(L"\"/opt/a\\\"b\\$c\\`d\\\\e\" %f"));
    std::wstring odd = L"/opt/a\\b/korvane";
    ASSERT_TRUE(SetFileAssoc(L".kvdx", odd.c_str(), L"KORV.kvdx", L"", L"KORV.kvdx"));
    EXPECT_TRUE(CheckFileAssoc(L".kvdx", L"KORV.kvdx", odd.c_str()));
    // In the file the escaped backslash is escaped once more, as desktop entry values require.
    EXPECT_NE(ReadFile(data + "/applications/korvane.desktop").find("Exec=\"/opt/a\\\\\\\\b/korvane\" %f"),
              std::string::npos);
}

TEST_F(FileAssocTest, InvalidExtensionsAreRefused)
{
    const wchar_t* bad[] = {L"",      L".",         L"264",    L"..264", L".2 64", L".a/b", L".1234567890123456",
                            L".kv-d", L".\u00e4vi", L".avi;rm"};
    for (const wchar_t* ext : bad) {
        EXPECT_FALSE(IsValidAssocExtension(ext)) << CStringToUtf8(ext).GetString();
        EXPECT_FALSE(SetFileAssoc(ext, exe.c_str(), L"KORV", L"", L"KORV")) << CStringToUtf8(ext).GetString();
        EXPECT_FALSE(CheckFileAssoc(ext, L"KORV", exe.c_str()));
        EXPECT_FALSE(RemoveFileAssoc(ext, L"KORV", exe.c_str()));
    }
    EXPECT_FALSE(IsValidAssocExtension(nullptr));
    EXPECT_TRUE(IsValidAssocExtension(L".123456789012345"));
    EXPECT_FALSE(FileExists(data + "/applications/korvane.desktop"));
    EXPECT_FALSE(FileExists(cfg + "/mimeapps.list"));
}

TEST_F(FileAssocTest, ExtensionIsTakenFromTheLastPathComponentOnly)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/media/disk/ch01.264", L".264"},           {L"/media/rec.d/ch01", L""},       {L"C:\\rec.d\\ch01", L""},
        {L"/media/disk/clip.tar.kvdx", L".kvdx"},     {L"/media/disk/clip.", L""},       {L"/media/disk/clip.a b", L""},
        {L"/media/disk/clip.abcdefghijklmnopq", L""}, {L"D:\\rec\\ch02.H264", L".H264"}, {L"", L""},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(ExtensionFromPath(path), CString(ext)) << CStringToUtf8(path).GetString();
    EXPECT_TRUE(ExtensionFromPath(nullptr).IsEmpty());
}

TEST_F(FileAssocTest, FailedWriteIsReportedNotShownAsSuccess)
{
    WriteFile(dir / "blocker", "x");  // a file where the config folder should be
    Use(dir / "blocker/config");
    EXPECT_FALSE(SetFileAssoc(L".264", exe.c_str(), L"KORV.264", L"", L"KORV.264"));
    EXPECT_FALSE(CheckFileAssoc(L".264", L"KORV.264", exe.c_str()));
}
