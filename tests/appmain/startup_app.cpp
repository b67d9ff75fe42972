// The program's start-up and shutdown run in-process through KorvaneMain, as the executable runs
// them: the order of the steps, the published class, device changes reaching the main window, the
// outside libraries failing, the keyboard table, and the restart.

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

#include "AppMainSupport.h"
#include "DlgMsgTip.h"
#include "DlgRelation.h"
#include "FileAssoc.h"
#include "KorvaneApp.h"
#include "LogFile.h"
#include "WindowMessages.h"
#include "win/ui/QtBridge.h"

namespace {

// The mount table the layer reads, changed by a test.
struct Mounts {
    // Serialises the reader installed by the constructor and Add, so the layer never reads the
    // table while a test is appending to it.
    std::mutex lock;
    // Starts with a single root mount, so any line added later shows up as a change in the mount
    // table.
    std::string table = "/dev/sda1 / ext4 rw 0 0\n";
    // Holds the reader that was installed before this object. The destructor puts it back, so
    // nothing reads this object's table once the object is gone.
    MountTableSource previous;
    Mounts()
    {
        // The lambda captures this, which is why the destructor must reinstall previous before the
        // object dies. Each call returns a copy of the table taken under the lock.
        previous = AfxSetMountTableSource([this] {
            std::lock_guard<std::mutex> g(lock);
            return table;
        });
    }
    ~Mounts() { AfxSetMountTableSource(previous); }
    // Appends one mount row, which must end in a newline. For example, after Add("/dev/sdb1
    // /media/user/CARD vfat rw 0 0\n") the table holds two rows.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> g(lock);
        table += line;
    }
};

// The three libraries as the tests want them to answer, counting their calls.
struct FakeLibraries {
    // The values the fake init calls return: 0 means the library started and anything else means
    // it failed. plugins is returned as the number of recording plug-ins loaded. These are
    // statics, so they carry over between tests until Reset runs.
    static inline int exportInit, engineInit, plugins, mapInit;
    // Names of the init and release calls in the order they happened. The plug-in count call is
    // not recorded.
    static inline std::vector<std::string> calls;
    // Must run before each KorvaneMain run. It sets the answers and clears calls, so each run's
    // release order is judged alone.
    static void Reset(int e, int g, int p, int m)
    {
        exportInit = e;
        engineInit = g;
        plugins = p;
        mapInit = m;
        calls.clear();
    }
    // Built once as a function-local static. Its lambdas read the static members at call time, so
    // a later Reset changes the answers without rebuilding the table. The seven entries fill
    // KorvaneLibraryCalls in declaration order: export init and end, engine init and end, plug-in
    // count, map init and end.
    static const KorvaneLibraryCalls& Table()
    {
        static const KorvaneLibraryCalls t = {
            [] {
                calls.push_back("export");
                return exportInit;
            },
            [] {
                calls.push_back("export end");
                return 0;
            },
            [] {
                calls.push_back("engine");
                return engineInit;
            },
            [] {
                calls.push_back("engine end");
                return 0;
            },
            [] { return plugins; },
            [] {
                calls.push_back("map");
                return mapInit;
            },
            [] {
                calls.push_back("map end");
                return 0;
            },
        };
        return t;
    }
};

// A main window of the tests' own, so the start-up, the keyboard table and the second-start
// hand-over are seen apart from the program's main dialog: it records the commands and device
// changes it gets and asks 11113 before it closes, as the program's does.
class CTestMainWnd : public CDialog, public IKorvaneMainWindow {
public:
    // The template id registered in the constructor and passed to CDialog.
    enum { IDD = 9170 };
    CTestMainWnd() : CDialog(IDD, nullptr)
    {
        DLGTEMPLATEDEF t;
        t.nID = IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 400;
        t.cy = 260;
        // The class name that FindWindow(L"Korvane", ...) looks for, both while the program runs
        // and after it ends.
        t.lpszClassName = L"Korvane";
        RegisterDialogTemplate(t);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        ShowWindow(SW_MAXIMIZE);
        return TRUE;
    }
    void OnOK() override {}
    // Asks question 11113. Only OK ends the dialog, so a Cancel answer leaves the program running.
    // CloseByEscape relies on this question appearing.
    void OnCancel() override
    {
        if (AfxMessageBox(LangString(11113), MB_OKCANCEL) == IDOK) EndDialog(IDCANCEL);
    }
    BOOL IsFullScreen() const override { return FALSE; }
    // Escape takes the same path as Cancel, so it also asks before closing.
    void OnEscape() override { OnCancel(); }
    void ToggleFullScreen() override {}
    HWND GetVideoGridHwnd() const override { return m_hWnd; }
    BOOL IsVideoPageVisible() const override { return FALSE; }
    // Ends the dialog without asking question 11113.
    void CloseUnasked() override { EndDialog(IDCANCEL); }

    // The wParam of each WM_CTRLBAR_COMMAND, in the order received. The key-table test compares
    // this list exactly.
    std::vector<WPARAM> m_commands;
    // Number of WM_DEVICECHANGE messages received. The first test waits for this to become
    // nonzero.
    int m_nDeviceChanges = 0;

protected:
    afx_msg LRESULT OnCtrlBarCommand(WPARAM wParam, LPARAM)
    {
        m_commands.push_back(wParam);
        return 0;
    }
    afx_msg BOOL OnDeviceChange(UINT, DWORD_PTR)
    {
        ++m_nDeviceChanges;
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestMainWnd, CDialog)
    ON_MESSAGE(WM_CTRLBAR_COMMAND, &CTestMainWnd::OnCtrlBarCommand)
    ON_WM_DEVICECHANGE()
END_MESSAGE_MAP()

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A start without a path offers the associations: the offer has a test of its own.
        SeedSettings(false);
        // Converts each step name from wide text to std::string, so the list can be compared with
        // the expected names.
        SetKorvaneStepObserver(
            [this](const wchar_t* step) { steps.push_back(QString::fromWCharArray(step).toStdString()); });
        // Makes the program build CTestMainWnd as its main window. The last test clears this
        // factory to get the program's own dialog.
        SetKorvaneMainDialogFactory([] { return std::make_unique<CTestMainWnd>(); });
    }
    // Clears all five hooks. Several of the installed lambdas capture this fixture or a test's
    // locals, and the next test must start from the program's defaults.
    void TearDown() override
    {
        SetKorvaneStepObserver(nullptr);
        SetKorvaneMainWindowHook(nullptr);
        SetKorvaneProcessStarter(nullptr);
        SetKorvaneLibraryCalls(nullptr);
        SetKorvaneMainDialogFactory(nullptr);
    }
    // The program folder's Player.ini as the user's, with the start-up association check on or off.
    void SeedSettings(bool bOffer)
    {
        // The Player.ini next to the test executable. The test fails here if that file is missing.
        QFile seed(QCoreApplication::applicationDirPath() + QStringLiteral("/Player.ini"));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        std::string text = seed.readAll().toStdString();
        // The shipped file must contain AUTOCHK=1. The 9 replaced characters are exactly that
        // text, turned into AUTOCHK=0 when no offer is wanted.
        const size_t at = text.find("AUTOCHK=1");
        ASSERT_NE(at, std::string::npos);
        if (!bOffer) text.replace(at, 9, "AUTOCHK=0");
        home.WritePlayerIni(text);
    }
    // Runs the program; onShown runs once its main window is shown and drives it from there.
    int Run(const std::function<void(CTestMainWnd*)>& onShown, std::vector<std::string> args = {})
    {
        // Installed before KorvaneMain runs. If the main window is not a CTestMainWnd, ASSERT_NE
        // returns from the lambda and onShown never runs, which the tests then see as a null
        // script.
        SetKorvaneMainWindowHook([onShown](CWnd* pMain) {
            auto* wnd = dynamic_cast<CTestMainWnd*>(pMain);
            ASSERT_NE(wnd, nullptr);
            onShown(wnd);
        });
        // argv[0] is the test executable's path, as in a real process. The caller's arguments
        // follow it.
        args.insert(args.begin(), QCoreApplication::applicationFilePath().toStdString());
        std::vector<char*> argv;
        // argv points into the strings in args, which live until KorvaneMain returns.
        for (std::string& a : args)
            argv.push_back(a.data());
        // argv ends with a null pointer, as C requires. argc counts only the strings in args.
        argv.push_back(nullptr);
        const int code = KorvaneMain(static_cast<int>(args.size()), argv.data());
        // Drains the events left behind by the shutdown before the test checks the results.
        PumpUiEvents();
        return code;
    }
    // Closes the program the way a user does: Esc, then OK on the question.
    static void CloseByEscape(DialogScript& s)
    {
        // Sends Escape to the focused part of the main window, which reaches OnEscape and raises
        // the close question.
        s.Do("escape", [] { PressKeyOn(MainWidget(), Qt::Key_Escape); });
        // OK on question 11113 ends the main dialog, and KorvaneMain then runs the shutdown steps
        // and returns.
        s.On<CDlgMsgTip>("close question", [](CDlgMsgTip* m) {
            EXPECT_EQ(m->GetMessage(), LangString(11113));
            ClickWidget(m->m_btnOK.GetWidget());
        });
    }
    // Key events go to the widget that holds the focus, so this prefers the widget Qt reports as
    // focused after SetFocus. If there is none, it falls back to the main window's own widget.
    static QWidget* MainWidget()
    {
        CWnd* pMain = AfxGetMainWnd();
        pMain->SetFocus();
        QWidget* f = QApplication::focusWidget();
        return f != nullptr ? f : pMain->GetWidget();
    }
    // The private home that SeedSettings writes Player.ini into. The association test reads
    // config/mimeapps.list from it.
    PrivateHome home;
    std::vector<std::string> steps;
};

TEST_F(StartupTest, StepsRunInOrderAndTheMainWindowHearsDevicesAndOtherStarts)
{
    // Installed before Run, so the device watch started during start-up reads this table.
    Mounts mounts;
    bool published = false;
    HWND found = nullptr;
    HWND mainHwnd = nullptr;
    bool socketThere = false;
    DialogScript* script = nullptr;
    // Runs while the main window is shown, so the published class, the window lookup and the
    // instance socket are all checked in the running state.
    const int code = Run([&](CTestMainWnd* wnd) {
        mainHwnd = wnd->m_hWnd;
        published = GetKorvaneApp()->IsClassPublished();
        found = ::FindWindow(L"Korvane", nullptr);
        socketThere = QFileInfo::exists(QString::fromStdWString(AfxInstanceSocketPath(L"Korvane")));
        // A mount added after start-up. The script waits until the main window has counted a
        // device change for it, and only then closes the program.
        mounts.Add("/dev/sdb1 /media/user/CARD vfat rw 0 0\n");
        script = &NewScript();
        script->When(
            "device change", [wnd] { return wnd->m_nDeviceChanges > 0; }, [] {});
        CloseByEscape(*script);
        // Start only arms the script. Its steps run from the event loop while the modal main
        // window is open.
        script->Start();
    });
    EXPECT_EQ(code, 0);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->Finished()) << script->Stuck();
    EXPECT_TRUE(published);
    EXPECT_TRUE(socketThere);
    EXPECT_EQ(found, mainHwnd);
    // Start-up runs down to "main window". Shutdown then unpublishes first and releases the three
    // libraries in the order they started (export, engine, map), not in reverse. The list has no
    // "restart", because m_bRestart is never set here.
    const std::vector<std::string> expected = {"log",
                                               "controls",
                                               "image library",
                                               "publish",
                                               "class",
                                               "export",
                                               "engine",
                                               "map",
                                               "settings",
                                               "hardware decoding",
                                               "title",
                                               "map language",
                                               "device watch",
                                               "main window",
                                               "unpublish",
                                               "export release",
                                               "engine release",
                                               "map release",
                                               "language release",
                                               "image library end",
                                               "status fields",
                                               "log end"};
    EXPECT_EQ(steps, expected);
    // Gone with the program.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdWString(AfxInstanceSocketPath(L"Korvane"))));
    // No window with the class name is left once KorvaneMain has returned.
    EXPECT_EQ(::FindWindow(L"Korvane", nullptr), nullptr);
}

TEST_F(StartupTest, LibraryFailuresAreLoggedToldOnceAndLeaveTheProgramRunning)
{
    UseLanguage("english");
    // Each case gives the four library answers, the text ids of the single failure message in the
    // order they are joined, and a substring the log must contain. In "no plug-ins" the engine
    // init succeeds but 0 plug-ins leave the engine not ready, although "engine end" is still
    // expected, because release depends only on the init result.
    const struct {
        const char* what;
        int exportInit, engineInit, plugins, mapInit;
        std::vector<int> texts;  // of the one message
        const char* logged;
    } cases[] = {
        {"engine fails", 0, 1, 2, 0, {12001}, "playback engine failed to start"},
        {"no plug-ins", 0, 0, 0, 0, {12001}, "loaded no recording plug-in"},
        {"map fails", 0, 0, 2, 1, {12002}, "map library failed to start"},
        {"export fails", 1, 0, 2, 0, {12003}, "data export library failed to start"},
        {"all fail", 1, 1, 0, 1, {12001, 12002, 12003}, "failed to start"},
        {"none fails", 0, 0, 2, 0, {}, nullptr},
    };
    for (const auto& c : cases) {
        FakeLibraries::Reset(c.exportInit, c.engineInit, c.plugins, c.mapInit);
        SetKorvaneLibraryCalls(&FakeLibraries::Table());
        // Set to -1 so a check fails against both TRUE and FALSE if onShown never ran.
        BOOL engine = -1, map = -1, exportReady = -1;
        std::wstring told;
        std::wstring expected;
        std::wstring logFile;
        DialogScript* script = nullptr;
        const int code = Run([&](CTestMainWnd*) {
            engine = CKorvaneApp::IsEngineReady();
            map = CKorvaneApp::IsMapReady();
            exportReady = CKorvaneApp::IsExportReady();
            // Taken while the program runs, since the log ends with the "log end" step.
            logFile = CLogFile::GetInstance()->GetFileName();
            // The texts of the program's language, while it runs.
            for (int id : c.texts) {
                // Ids are joined with newlines in table order. For "all fail", 12001, 12002 and
                // 12003 give three lines.
                if (!expected.empty()) expected += L"\n";
                expected += LangString(id).GetString();
            }
            script = &NewScript();
            // The "none fails" case arms no message step. A failure message would then be taken as
            // the close question, and its text check would fail.
            if (!c.texts.empty()) {
                script->On<CDlgMsgTip>("failure message", [&](CDlgMsgTip* m) {
                    told = m->GetMessage().GetString();
                    ClickWidget(m->m_btnOK.GetWidget());
                });
            }
            // The next popup is the close question, not a second message: the program still runs.
            CloseByEscape(*script);
            script->Start();
        });
        EXPECT_EQ(code, 0) << c.what;
        ASSERT_NE(script, nullptr) << c.what;
        EXPECT_TRUE(script->Finished()) << c.what << ": " << script->Stuck();
        // The engine counts as ready only when its init returns 0 and at least one plug-in loaded.
        // For example, "engine fails" (1, 2) and "no plug-ins" (0, 0) both give FALSE.
        EXPECT_EQ(engine, c.engineInit == 0 && c.plugins > 0) << c.what;
        EXPECT_EQ(map, c.mapInit == 0) << c.what;
        EXPECT_EQ(exportReady, c.exportInit == 0) << c.what;
        // Checks that an expected message has text whenever ids were given, so an empty LangString
        // cannot match an empty told.
        EXPECT_FALSE(c.texts.empty() == !expected.empty()) << c.what;
        EXPECT_EQ(told, expected) << c.what;
        // Only what started is released, in the order export, engine, map.
        std::vector<std::string> ends;
        // Keeps only the release calls, whose names all contain " end".
        for (const std::string& s : FakeLibraries::calls) {
            if (s.find(" end") != std::string::npos) ends.push_back(s);
        }
        std::vector<std::string> expectEnds;
        if (c.exportInit == 0) expectEnds.push_back("export end");
        if (c.engineInit == 0) expectEnds.push_back("engine end");
        if (c.mapInit == 0) expectEnds.push_back("map end");
        EXPECT_EQ(ends, expectEnds) << c.what;
        // "none fails" has no log text to look for. "all fail" only checks the words its three log
        // lines share.
        if (c.logged != nullptr) {
            QFile log(QString::fromStdWString(logFile));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_TRUE(log.readAll().contains(c.logged)) << c.what;
        }
        // Without a running program the features count as available again.
        EXPECT_TRUE(CKorvaneApp::IsEngineReady());
    }
}

// A modeless tool window of the main window with one edit box.
constexpr UINT IDD_TOOL = 9171;
constexpr int IDC_TOOL_EDIT = 1500;
class CToolDialog : public CDialog {
public:
    CToolDialog() : CDialog(IDD_TOOL, nullptr)
    {
        DLGTEMPLATEDEF t;
        t.nID = IDD_TOOL;
        // WS_VISIBLE makes Create show the tool window without a separate ShowWindow.
        t.dwStyle = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 120;
        t.cy = 40;
        t.controls = {{L"EDIT", IDC_TOOL_EDIT, L"", 5, 5, 100, 14, WS_TABSTOP | WS_BORDER}};
        RegisterDialogTemplate(t);
    }
};

TEST_F(StartupTest, KeyTableOnlyForTheMainWindowAndNeverInTextEntry)
{
    // All libraries succeed, so no failure message comes before the popups this script drives.
    FakeLibraries::Reset(0, 0, 2, 0);
    SetKorvaneLibraryCalls(&FakeLibraries::Table());
    std::vector<WPARAM> commands;
    CString typed;
    int modalResult = 0;
    bool questionDuringModal = false;
    DialogScript* script = nullptr;
    // Declared outside Run so it outlives the script steps that capture it by reference.
    CToolDialog tool;
    const int code = Run([&](CTestMainWnd* wnd) {
        script = &NewScript();
        auto& s = *script;
        // Only Ctrl+S, Right and M produce commands. S alone, F1 and Home produce nothing, which
        // is why the next step waits for three.
        s.Do("keys", [] {
            PressKeyOn(MainWidget(), Qt::Key_S, Qt::ControlModifier);
            PressKeyOn(MainWidget(), Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
            PressKeyOn(MainWidget(), Qt::Key_F1);
            PressKeyOn(MainWidget(), Qt::Key_Home);
            PressKeyOn(MainWidget(), Qt::Key_Right);
            PressKeyOn(MainWidget(), Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
        });
        // Waits for those three commands, so the Space below is the fourth in the list.
        s.When(
            "commands", [wnd] { return wnd->m_commands.size() >= 3; }, [] {});
        // Space typed into a modeless window's edit box stays text there.
        s.Do("tool window", [&tool, wnd] {
            // Created with the main window as parent.
            ASSERT_TRUE(tool.Create(IDD_TOOL, wnd));
            CWnd* edit = tool.GetDlgItem(IDC_TOOL_EDIT);
            edit->SetFocus();
            // Space and M typed into the focused edit box should become the text " m" and add no
            // command.
            PressKeyOn(edit->GetWidget(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            PressKeyOn(edit->GetWidget(), Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
            PressKeyOn(MainWidget(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        });
        // A fourth command means Space on the main window arrived. The edit text is read before
        // the tool window is destroyed.
        s.When(
            "space on the main window", [wnd] { return wnd->m_commands.size() >= 4; },
            [&tool, &typed] {
                tool.GetDlgItemText(IDC_TOOL_EDIT, typed);
                tool.DestroyWindow();
            });
        // Esc with a modal popup open is the popup's.
        s.Do("modal popup", [&] {
            // Armed before AfxMessageBox, which blocks until answered. The inner script runs
            // inside that modal loop.
            DialogScript& inner = NewScript();
            inner.On<CDlgMsgTip>("popup", [](CDlgMsgTip* m) { PressKeyOn(FocusOr(m), Qt::Key_Escape); });
            // After Escape on the popup, a CDlgMsgTip still shown with modal result -1 would mean
            // Escape also reached the main window and opened its close question.
            inner.Do("after", [&] {
                CDlgMsgTip* m = FindShown<CDlgMsgTip>();
                questionDuringModal = m != nullptr && m->GetModalResult() == -1;
            });
            inner.Start();
            // modalResult stays 0 until the box returns, which is what the "popup answered" step
            // waits for.
            modalResult = AfxMessageBox(L"Delete the channel files?", MB_OKCANCEL);
        });
        s.When(
            "popup answered", [&] { return modalResult != 0; }, [&, wnd] { commands = wnd->m_commands; });
        CloseByEscape(s);
        s.Start();
    });
    EXPECT_EQ(code, 0);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->Finished()) << script->Stuck();
    // Ctrl+S stops, S alone, F1 and Home do nothing, Right is faster, M is sound; keys typed into the
    // tool window's edit box stay there; Space on the main window plays.
    EXPECT_EQ(commands, (std::vector<WPARAM>{1116, 1144, 1125, 1115}));
    EXPECT_EQ(typed, CString(L" m"));
    EXPECT_EQ(modalResult, IDCANCEL);
    EXPECT_FALSE(questionDuringModal);
}

TEST_F(StartupTest, RestartStartsTheProgramAloneAfterUnpublishing)
{
    FakeLibraries::Reset(0, 0, 2, 0);
    SetKorvaneLibraryCalls(&FakeLibraries::Table());
    std::vector<std::wstring> lines;
    // Both start with the opposite of the expected value, so a starter that is never called fails
    // the checks, as does the size assertion below.
    bool publishedAtStart = true;
    HWND foundAtStart = reinterpret_cast<HWND>(1);
    // Replaces the actual launch. It records the command line and checks, at that moment, that the
    // class is unpublished and no "Korvane" window can be found.
    SetKorvaneProcessStarter([&](const std::wstring& line) {
        lines.push_back(line);
        publishedAtStart = GetKorvaneApp()->IsClassPublished();
        foundAtStart = ::FindWindow(L"Korvane", nullptr);
        // TRUE reports the launch as successful to the program.
        return TRUE;
    });
    DialogScript* script = nullptr;
    const int code = Run([&](CTestMainWnd*) {
        // Set while running, so the shutdown that follows the close question ends by starting the
        // program again.
        CSetting::GetInstance()->m_bRestart = 1;
        script = &NewScript();
        CloseByEscape(*script);
        script->Start();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(lines.size(), 1u);
    // The restart line holds only the program path and carries none of the first start's
    // arguments.
    const std::vector<std::wstring> tokens = SplitCommandLineArgs(lines[0]);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], AfxGetProgramPath());
    EXPECT_FALSE(publishedAtStart);
    EXPECT_EQ(foundAtStart, nullptr);
    // Restart comes after every other shutdown step, including "log end".
    EXPECT_EQ(steps.back(), "restart");
}

TEST_F(StartupTest, TheProgramsMainDialogRunsAndClosesOnEscape)
{
    FakeLibraries::Reset(0, 0, 2, 0);
    SetKorvaneLibraryCalls(&FakeLibraries::Table());
    // Clears the factory so the program builds its own main dialog. Run cannot be used here,
    // because its hook requires a CTestMainWnd.
    SetKorvaneMainDialogFactory(nullptr);
    bool isMain = false;
    DialogScript* script = nullptr;
    SetKorvaneMainWindowHook([&](CWnd* pMain) {
        isMain = dynamic_cast<IKorvaneMainWindow*>(pMain) != nullptr;
        // Lets the dialog lay out and paint before the screenshot.
        PumpUiEvents();
        WriteShot(pMain->GetWidget(), "main-window-at-start.png");
        script = &NewScript();
        script->Do("escape", [] { PressKeyOn(MainWidget(), Qt::Key_Escape); });
        // Answers the close question with OK without checking its text.
        script->On<CDlgMsgTip>("close question", [](CDlgMsgTip* m) { ClickWidget(m->m_btnOK.GetWidget()); });
        script->Start();
    });
    std::string self = QCoreApplication::applicationFilePath().toStdString();
    char* argv[] = {self.data(), nullptr};
    EXPECT_EQ(KorvaneMain(1, argv), 0);
    EXPECT_TRUE(isMain);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->Finished()) << script->Stuck();
}

}  // namespace

namespace {

TEST_F(StartupTest, AStartWithoutAPathOffersTheAssociationsBeforeTheMainWindow)
{
    // Overrides SetUp's setting: with the check on, a start without a path shows CDlgRelation.
    SeedSettings(true);
    FakeLibraries::Reset(0, 0, 2, 0);
    SetKorvaneLibraryCalls(&FakeLibraries::Table());
    bool mainShown = false;
    bool offeredFirst = false;
    // Armed before Run, because the offer appears before any main window and so before onShown.
    DialogScript& offer = NewScript();
    offer.On<CDlgRelation>("offer", [&](CDlgRelation* d) {
        // The offer counts as first only if neither the hook has run nor a main window exists yet.
        offeredFirst = !mainShown && AfxGetMainWnd() == nullptr;
        EXPECT_EQ(BST_CHECKED, d->IsDlgButtonChecked(CDlgRelation::IDC_CHECK_AUTO));
        Shot(d, "startup-association-offer.png");
        // OK with the auto-check box still ticked.
        ClickItem(d, IDOK);
    });
    offer.Start();
    DialogScript* close = nullptr;
    const int code = Run([&](CTestMainWnd*) {
        mainShown = true;
        close = &NewScript();
        CloseByEscape(*close);
        close->Start();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(offer.Finished()) << offer.Stuck();
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->Finished()) << close->Stuck();
    EXPECT_TRUE(offeredFirst);
    // OK made the program the default of every recording type, in the user's own desktop files.
    CFileAssocBackend* backend = GetFileAssocBackend();
    // Each start-up extension is mapped to its MIME type, whose default application must now be
    // the user's desktop file.
    for (const wchar_t* ext : CSetting::kStartupExtensions) {
        EXPECT_EQ(backend->GetDefaultApp(backend->MimeTypeOf(ext)), L"korvane-user.desktop")
            << QString::fromWCharArray(ext).toStdString();
    }
    // The association is written to mimeapps.list in the private home's config folder.
    QFile mimeapps(QString::fromStdString(home.Path("config") + "/mimeapps.list"));
    ASSERT_TRUE(mimeapps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mimeapps.readAll().contains("korvane-user.desktop"));
}

}  // namespace
