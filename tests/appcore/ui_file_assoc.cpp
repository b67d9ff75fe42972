// File association on the desktop's own files, against temporary XDG folders.
#include <QDirIterator>

#include <gtest/gtest.h>

#include <unistd.h>

#include "AppcoreTestSupport.h"
#include "EnvScope.h"
#include "FileAssoc.h"
#include "win/files.h"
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

    std::string package = ReadFile(data + "/mime/packages/korvane-user.xml");
    EXPECT_NE(package.find("type=\"video/x-korvane-264\""), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.264\"/>"), std::string::npos);
    std::string entry = ReadFile(data + "/applications/korvane-user.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/korvane/bin/korvane\" %f\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=video/x-korvane-264;"), std::string::npos);
    // An entry of its own name, out of the menu: the installed program's entry keeps the menu.
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos);
    EXPECT_NE(MimeApps().find("video/x-korvane-264=korvane-user.desktop;"), std::string::npos);

    // Another program path is not our association.
    EXPECT_FALSE(CheckFileAssoc(L".264", L"KORV.264", L"/usr/bin/other"));
}

TEST_F(FileAssocTest, SystemTypeIsKeptAndThePreviousDefaultRestored)
{
    WriteMimeApps("[Default Applications]\nvideo/x-msvideo=vlc.desktop;mpv.desktop;\ntext/plain=gedit.desktop;\n");
    ASSERT_TRUE(SetFileAssoc(L".avi", exe.c_str(), L"KORV.avi", L"", L"KORV.avi"));
    EXPECT_TRUE(CheckFileAssoc(L".AVI", L"KORV.AVI", exe.c_str()));
    EXPECT_EQ(xdg->GetDefaultApp(L"video/x-msvideo"), L"korvane-user.desktop");
    EXPECT_EQ(ReadFile(data + "/mime/packages/korvane-user.xml").find("avi"), std::string::npos);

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
    EXPECT_EQ(ReadFile(data + "/mime/packages/korvane-user.xml").find("*.kvd\""), std::string::npos);
    // The other association is untouched.
    EXPECT_TRUE(CheckFileAssoc(L".grec", L"KORV.grec", exe.c_str()));
    std::string entry = ReadFile(data + "/applications/korvane-user.desktop");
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
        const std::string entry = ReadFile(data + "/applications/korvane-user.desktop");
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
    EXPECT_NE(ReadFile(data + "/applications/korvane-user.desktop").find("Exec=\"/opt/a\\\\\\\\b/korvane\" %f"),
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
    EXPECT_FALSE(FileExists(data + "/applications/korvane-user.desktop"));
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

// Our package grown past the size of any real one (another program wrote into it) is neither read nor
// written over: the types it holds are not lost to an association added or removed meanwhile.
TEST_F(FileAssocTest, APackageTooLargeIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(SetFileAssoc(L".kvd", exe.c_str(), L"KORV.kvd", L"", L"KORV.kvd"));
    const std::string path = data + "/mime/packages/korvane-user.xml";
    std::string package = ReadFile(path);
    package.insert(package.find("<mime-type"), "<!--" + std::string(winbase::kMaxWholeFileBytes, ' ') + "-->\n");
    WriteFile(path, package);
    EXPECT_FALSE(SetFileAssoc(L".grec", exe.c_str(), L"KORV.grec", L"", L"KORV.grec"));
    RemoveFileAssoc(L".kvd", L"KORV.kvd", exe.c_str());
    EXPECT_TRUE(package == ReadFile(path));
}

TEST_F(FileAssocTest, FailedWriteIsReportedNotShownAsSuccess)
{
    WriteFile(dir / "blocker", "x");  // a file where the config folder should be
    Use(dir / "blocker/config");
    EXPECT_FALSE(SetFileAssoc(L".264", exe.c_str(), L"KORV.264", L"", L"KORV.264"));
    EXPECT_FALSE(CheckFileAssoc(L".264", L"KORV.264", exe.c_str()));
}

// An installed program (<prefix>/bin/korvane) brings its menu entry and the recording types to
// <prefix>/share, a data folder the desktop searches: the user's own (cmake --install --prefix
// ~/.local) or the system's (the Debian package under /usr). The association names that entry and
// leaves it as it is; once the program is removed, no entry is left that runs it.
TEST_F(FileAssocTest, AnInstalledEntryIsLeftByteForByteAndNothingPointsAtAProgramGone)
{
    const std::string entryText = ReadFile(std::string(KORVANE_SOURCE_DIR) + "/packaging/korvane.desktop");
    const std::string typesText = ReadFile(std::string(KORVANE_SOURCE_DIR) + "/packaging/korvane.xml");
    ASSERT_FALSE(entryText.empty());
    ASSERT_FALSE(typesText.empty());
    struct Layout {
        const char* name;
        std::string prefix, dataHome, systemDirs;
    };
    const Layout layouts[] = {
        {"user prefix", dir / "local", dir / "local/share", sys},
        {"system prefix", dir / "usr", data, sys + ":" + (dir / "usr/share")},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string program = l.prefix + "/bin/korvane";
        const std::string entry = l.prefix + "/share/applications/korvane.desktop";
        const std::string types = l.prefix + "/share/mime/packages/korvane.xml";
        WriteFile(program, "");
        WriteFile(entry, entryText);
        WriteFile(types, typesText);
        WriteMimeApps("[Default Applications]\nvideo/x-msvideo=vlc.desktop;\nvideo/mp4=totem.desktop;\n");
        auto backend = std::make_unique<CXdgFileAssocBackend>(winbase::Utf8ToWide(l.dataHome), winbase::Utf8ToWide(cfg),
                                                              winbase::Utf8ToWide(l.systemDirs));
        CXdgFileAssocBackend* store = backend.get();
        SetFileAssocBackend(std::move(backend));
        const std::wstring exePath = winbase::Utf8ToWide(program);

        // The start-up's six types (the entry lists them) and one the entry does not list.
        const wchar_t* exts[] = {L".264", L".avi", L".grec", L".h264", L".kvd", L".kvdx", L".mp4"};
        for (const wchar_t* ext : exts) {
            SCOPED_TRACE(winbase::WideToUtf8(ext));
            EXPECT_FALSE(CheckFileAssoc(ext, L"KORV", exePath.c_str()));
            ASSERT_TRUE(SetFileAssoc(ext, exePath.c_str(), L"KORV", L"", L"KORV"));
            EXPECT_TRUE(CheckFileAssoc(ext, L"KORV", exePath.c_str()));
            EXPECT_EQ(store->GetDefaultApp(store->MimeTypeOf(ext)), L"korvane.desktop");
        }
        EXPECT_EQ(store->MimeTypeOf(L".h264"), L"video/x-korvane-h264");
        EXPECT_EQ(ReadFile(entry), entryText);
        EXPECT_EQ(ReadFile(types), typesText);
        // Nothing written beside it: no entry and no types of the user's own.
        EXPECT_FALSE(FileExists(l.dataHome + "/applications/korvane-user.desktop"));
        EXPECT_FALSE(FileExists(l.dataHome + "/mime/packages/korvane-user.xml"));
        EXPECT_NE(MimeApps().find("[Added Associations]\nvideo/mp4=korvane.desktop;\n"), std::string::npos)
            << MimeApps();

        // Removing one association gives the type back to the program that had it.
        ASSERT_TRUE(RemoveFileAssoc(L".mp4", L"KORV", exePath.c_str()));
        EXPECT_EQ(store->GetDefaultApp(L"video/mp4"), L"totem.desktop");
        EXPECT_EQ(MimeApps().find("Added Associations]\nvideo/mp4"), std::string::npos) << MimeApps();

        // The package purged: every entry the desktop could still find for a recording runs a program
        // that is there.
        ASSERT_EQ(0, ::unlink(program.c_str()));
        ASSERT_EQ(0, ::unlink(entry.c_str()));
        ASSERT_EQ(0, ::unlink(types.c_str()));
        for (const std::string& folder : {l.dataHome + "/applications", data + "/applications"}) {
            QDirIterator it(QString::fromStdString(folder), {QStringLiteral("*.desktop")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const std::string file = it.next().toStdString();
                const std::string text = ReadFile(file);
                const size_t at = text.find("\nExec=");
                if (at == std::string::npos) continue;
                const auto args = ExecArguments(text.substr(at + 6, text.find('\n', at + 1) - at - 6));
                ASSERT_FALSE(args.empty()) << file;
                EXPECT_TRUE(FileExists(args.front())) << file << " runs " << args.front();
            }
        }
        SetFileAssocBackend(nullptr);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    }
}
