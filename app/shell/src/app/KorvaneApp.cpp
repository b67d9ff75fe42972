// The application object: start-up and shutdown in a fixed order, the second-start hand-over, the
// keyboard table, message boxes and the restart.
#include "KorvaneApp.h"

#include <mutex>

#include <unistd.h>

#include "DlgMsgTip.h"
#include "DlgRelation.h"
#include "ImgBase.h"
#include "InstanceReceiver.h"
#include "KorvaneDlg.h"
#include "Language.h"
#include "LogFile.h"
#include "Setting.h"
#include "WindowMessages.h"
#include "corda.h"
#include "vexor/AvPlayApi.h"
#include "win/files.h"
#include "win/text.h"

namespace {

// Published by the first instance and looked up with FindWindow by later starts; the same name is
// registered as a window class at the "class" step if it is not known yet.
constexpr const wchar_t* kClassName = L"Korvane";
// The virtual-key code of F11.
constexpr UINT VK_F11_KEY = 0x7A;

// Guards the four seams below; every reader copies a seam under this lock and calls the copy after
// releasing it, so a seam's own code never runs with the lock held.
std::mutex g_seamLock;
KorvaneProcessStarter g_starter;
KorvaneStepObserver g_observer;
KorvaneMainWindowHook g_mainHook;
KorvaneMainDialogFactory g_mainFactory;

// Whether the libraries started; without a program object they count as ready.
std::atomic<int> g_engineReady{1};
std::atomic<int> g_mapReady{1};
std::atomic<int> g_exportReady{1};

// One step of the start-up or shutdown: logged (unless the log is already closed) and shown to the
// test observer.
void Step(const wchar_t* name, bool bLog = true)
{
    // With the process id: programs started in the same second share one log file.
    if (bLog) WRITE_LOG(L"Step (%d): %s", static_cast<int>(::getpid()), name);
    KorvaneStepObserver observer;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        observer = g_observer;
    }
    if (observer) observer(name);
}

// Used for the restart when no starter seam is set; a line with no arguments or more than two is
// refused before anything is started.
BOOL DefaultStarter(const std::wstring& commandLine)
{
    // The program path and at most the one path it opens, started directly.
    std::vector<std::wstring> args = SplitCommandLineArgs(commandLine);
    if (args.empty() || args.size() > 2) return FALSE;
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy instead of
    // the caller's string.
    std::wstring line = commandLine;
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    return CreateProcess(args[0].c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                         nullptr, &si, &pi);
}

// True for a window wrapped by a CEdit-derived class, or whose class name is EDIT, starts with
// RICHEDIT, or is COMBOBOX, all compared without case; false when no CWnd can be had for the
// handle.
bool IsTextEntry(HWND hWnd)
{
    CWnd* p = CWnd::FromHandle(hWnd);
    if (p == nullptr) return false;
    if (p->IsKindOf(RUNTIME_CLASS(CEdit))) return true;
    wchar_t cls[64] = {};
    ::GetClassName(hWnd, cls, 63);
    const CString name(cls);
    return name.CompareNoCase(L"EDIT") == 0 || name.Left(8).CompareNoCase(L"RICHEDIT") == 0 ||
           name.CompareNoCase(L"COMBOBOX") == 0;
}

// Walks up the parent chain, so hTop itself counts; a null hWnd gives false.
bool IsSelfOrChild(HWND hTop, HWND hWnd)
{
    for (HWND h = hWnd; h != nullptr; h = ::GetParent(h)) {
        if (h == hTop) return true;
    }
    return false;
}

}  // namespace

// Each setter returns the seam it replaced, so a test can put it back afterwards.
KorvaneProcessStarter SetKorvaneProcessStarter(KorvaneProcessStarter starter)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return std::exchange(g_starter, std::move(starter));
}

KorvaneStepObserver SetKorvaneStepObserver(KorvaneStepObserver observer)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return std::exchange(g_observer, std::move(observer));
}

KorvaneMainWindowHook SetKorvaneMainWindowHook(KorvaneMainWindowHook hook)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return std::exchange(g_mainHook, std::move(hook));
}

KorvaneMainDialogFactory SetKorvaneMainDialogFactory(KorvaneMainDialogFactory factory)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return std::exchange(g_mainFactory, std::move(factory));
}

// Null when the running application object is not a CKorvaneApp.
CKorvaneApp* GetKorvaneApp() { return dynamic_cast<CKorvaneApp*>(AfxGetApp()); }

BOOL CKorvaneApp::IsEngineReady() { return g_engineReady.load() != 0; }
BOOL CKorvaneApp::IsMapReady() { return g_mapReady.load() != 0; }
BOOL CKorvaneApp::IsExportReady() { return g_exportReady.load() != 0; }

CKorvaneApp::CKorvaneApp() : CWinApp(L"Korvane")
{
    // Every AfxMessageBox from now on goes through DoMessageBox; the handler it replaces is kept
    // for the destructor to restore.
    m_prevBoxHandler =
        AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT type) { return DoMessageBox(text, type, 0); });
}

CKorvaneApp::~CKorvaneApp()
{
    AfxStopHandlingTerminationSignals();
    AfxSetMessageBoxHandler(std::move(m_prevBoxHandler));
    CSetting::DestroyInstance();
    // The ready flags go back to 1, their value when no program object exists, so a later
    // application object starts from the same state.
    g_engineReady = 1;
    g_mapReady = 1;
    g_exportReady = 1;
}

int KorvaneMain(int argc, char** argv)
{
    // Before Qt, the map library or the font cache make one of them with the mode the umask leaves.
    winbase::MakeUserBaseFolders();
    // The application object must exist before AfxWinMain runs, which finds it through AfxGetApp.
    CKorvaneApp app;
    return AfxWinMain(argc, argv);
}

// The quoted program path, then each argument from argv[1] on, quoted and joined by single spaces;
// a null argument becomes an empty one.
CString CKorvaneApp::GetCommandLineText() const
{
    std::wstring line = AfxQuoteCommandLineArg(AfxGetProgramPath());
    for (int i = 1; i < m_argc && m_argv != nullptr; ++i) {
        line += L" ";
        line += AfxQuoteCommandLineArg(winbase::Utf8ToWide(m_argv[i] != nullptr ? m_argv[i] : ""));
    }
    return CString(line);
}

BOOL CKorvaneApp::InitInstance()
{
    // Shown to the observer only: the log gets its module name just below.
    Step(L"log", false);
    {
        const std::wstring program = AfxGetProgramPath();
        // Takes the text after the last '/' and cuts its last extension unless the dot is the
        // first character: "/opt/k/korvane.bin" gives "korvane", ".korvane" stays whole, and a
        // path with no '/' is used as it is, because npos + 1 wraps to 0.
        std::wstring base = program.substr(program.find_last_of(L'/') + 1);
        const size_t dot = base.find_last_of(L'.');
        if (dot != std::wstring::npos && dot > 0) base.resize(dot);
        CLogFile::GetInstance()->SetModuleName(base.c_str());
        WRITE_LOG(L"Start: %s", GetCommandLineText().GetString());
    }
    // A logout, a kill or Ctrl+C closes the program the way its user would, so that its socket and
    // its temporary folder go with it.
    if (!AfxHandleTerminationSignals([this](int nSignal) { OnTerminationSignal(nSignal); }))
        WRITE_LOG(L"Start: termination signals end the program without closing it");
    Step(L"controls");
    Step(L"image library");
    StartupGdiPlus();

    // One atomic step decides the first instance: publishing the class (the layer holds a lock file
    // for it). The hidden receiver keeps requests until the main window is there.
    Step(L"publish");
    m_pReceiver = new CInstanceReceiver(this);
    // The class is published only when the hidden receiver exists, since the receiver's window is
    // what gets published.
    if (static_cast<CInstanceReceiver*>(m_pReceiver)->CreateHidden()) {
        m_bPublished =
            AfxPublishWindowClass(kClassName, m_pReceiver->GetSafeHwnd(), {WM_OPENFROMINSTANCE, WM_COPYDATA});
    }
    if (!m_bPublished) {
        WRITE_LOG(L"Start: the class %s is published by another start or cannot be published", kClassName);
        // With several instances allowed, a start that could not publish simply runs on without
        // handing over.
        if (CSetting::GetMulti() == 0) {
            HWND hFirst = ::FindWindow(kClassName, nullptr);
            if (hFirst != nullptr && HandOverToFirstInstance(hFirst)) {
                Step(L"handed over");
                // This start ends before any library was started, so only the receiver, GDI+ and
                // the log need undoing.
                SafeDeleteWnd(m_pReceiver);
                ShutdownGdiPlus();
                CLogFile::ReleaseInstance();
                m_nExitCode = 0;
                return FALSE;
            }
            WRITE_LOG(L"Start: no running program answered; starting as the first");
        }
    }

    Step(L"class");
    {
        WNDCLASS wc{};
        if (!::GetClassInfo(nullptr, kClassName, &wc)) {
            wc.lpszClassName = kClassName;
            AfxRegisterClass(&wc);
        }
    }
    // Libraries start only after the hand-over check, so a start that handed over never loads
    // them.
    StartLibraries();

    Step(L"settings");
    // Loading the settings may offer the file associations, before the main window exists.
    InstallRelationPrompt();
    CSetting* pSetting = CSetting::GetInstance();
    pSetting->LoadSettings(GetCommandLineText());
    Step(L"hardware decoding");
    // The hardware-decoding mode goes to the engine only when the engine started.
    if (m_bEngineStarted) AVPLAY_SetDxva2Mode(pSetting->GetDxva2());
    Step(L"title");
    SetAppTitle();
    // What this run took from the settings: after a restart for a changed setting it shows here.
    WRITE_LOG(L"Settings (%d): %s, language %s, map type %d, title %s", static_cast<int>(::getpid()),
              CSetting::GetIniPath().GetString(), pSetting->GetLanguageName().GetString(), pSetting->m_nMapType.load(),
              m_strAppName.GetString());
    Step(L"map language");
    if (IsMapReady()) MAP_InitLangague(pSetting->GetLanguageName());
    Step(L"device watch");
    AfxWatchDeviceChanges(nullptr);

    // A termination signal during start-up sets m_bEndStart; the main window is then skipped but
    // the shutdown steps below still run.
    if (!m_bEndStart) {
        Step(L"main window");
        RunMainDialog();
    }

    AfxStopWatchingDeviceChanges(nullptr);
    Step(L"unpublish");
    // Unpublished before the libraries stop, so a start during the shutdown no longer hands its
    // request to this closing program.
    Unpublish();
    StopLibraries();
    Step(L"language release");
    CLanguage::DestroyInstance();
    Step(L"image library end");
    ShutdownGdiPlus();
    Step(L"status fields");
    pSetting->SaveShield();
    // The log is released last, so every earlier shutdown step is still written to it.
    Step(L"log end");
    CLogFile::ReleaseInstance();
    return FALSE;
}

void CKorvaneApp::OnTerminationSignal(int nSignal)
{
    WRITE_LOG(L"Signal (%d): %d, closing", static_cast<int>(::getpid()), nSignal);
    // With a main window, open modal loops end first and the window closes without asking; without
    // one, the start-up is told to stop and the quit message ends any dialog it shows.
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr) {
        // A dialog, message box or menu open above the main window would keep its loop running.
        AfxEndModalLoops();
        if (auto* pMain = dynamic_cast<IKorvaneMainWindow*>(m_pMainWnd)) {
            pMain->CloseUnasked();
        } else {
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return;
    }
    // A dialog of the start-up (the association offer) ends now, the start after its current step.
    m_bEndStart = TRUE;
    PostQuitMessage(0);
}

// Order export, engine, map; a result of 0 counts as started.
void CKorvaneApp::StartLibraries()
{
    const KorvaneLibraryCalls& calls = KorvaneLibraries();
    Step(L"export");
    const int exportResult = calls.ExportInitialize();
    m_bExportStarted = exportResult == 0;
    Step(L"engine");
    const int engineResult = calls.EngineInitialize();
    m_bEngineStarted = engineResult == 0;
    // The plug-in count is asked only from a started engine; an engine without a plug-in counts as
    // not ready even though it started.
    const int plugins = m_bEngineStarted ? calls.EnginePluginCount() : 0;
    Step(L"map");
    const int mapResult = calls.MapInitialize();
    m_bMapStarted = mapResult == 0;
    m_bLibrariesStarted = TRUE;

    // These flags feed the static Is*Ready checks, which other code reads without the application
    // object.
    g_exportReady = m_bExportStarted ? 1 : 0;
    g_engineReady = (m_bEngineStarted && plugins > 0) ? 1 : 0;
    g_mapReady = m_bMapStarted ? 1 : 0;
    if (!m_bExportStarted) WRITE_LOG(L"Start: the data export library failed to start (%d)", exportResult);
    if (!m_bEngineStarted) {
        WRITE_LOG(L"Start: the playback engine failed to start (%d)", engineResult);
    } else if (plugins <= 0) {
        WRITE_LOG(L"Start: the playback engine loaded no recording plug-in");
    }
    if (!m_bMapStarted) WRITE_LOG(L"Start: the map library failed to start (%d)", mapResult);
}

void CKorvaneApp::StopLibraries()
{
    // Stops only what started, in the start order; a second call returns at once.
    if (!m_bLibrariesStarted) return;
    const KorvaneLibraryCalls& calls = KorvaneLibraries();
    Step(L"export release");
    if (m_bExportStarted) calls.ExportUnInitialize();
    Step(L"engine release");
    if (m_bEngineStarted) calls.EngineUnInitialize();
    Step(L"map release");
    if (m_bMapStarted) calls.MapUnInitialize();
    m_bExportStarted = m_bEngineStarted = m_bMapStarted = FALSE;
    m_bLibrariesStarted = FALSE;
}

CString CKorvaneApp::GetLibraryFailureText() const
{
    // One line per library that is not ready, joined by newlines: engine and export down gives
    // text 12001, "\n", text 12003; all ready gives an empty string.
    CString text;
    auto add = [&text](int id) {
        if (!text.IsEmpty()) text += L"\n";
        text += LangString(id);
    };
    if (!IsEngineReady()) add(12001);
    if (!IsMapReady()) add(12002);
    if (!IsExportReady()) add(12003);
    return text;
}

void CKorvaneApp::OnMainWindowShown()
{
    KorvaneMainWindowHook hook;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        hook = g_mainHook;
    }
    if (hook) hook(m_pMainWnd);
    if (m_bFailureTold) return;
    m_bFailureTold = TRUE;
    const CString text = GetLibraryFailureText();
    if (!text.IsEmpty()) AfxMessageBox(text, MB_OK);
}

void CKorvaneApp::Unpublish()
{
    // Called at shutdown and again before a restart; the second call only finds the receiver
    // already gone.
    if (m_bPublished) AfxUnpublishWindowClass(kClassName);
    m_bPublished = FALSE;
    SafeDeleteWnd(m_pReceiver);
}

// Without a path the running program is only asked to show itself; with one, the request bytes
// travel by WM_COPYDATA, and the receiver queues them and answers at once, returning zero for a
// request it cannot read, which makes this start go on as the first.
BOOL CKorvaneApp::HandOverToFirstInstance(HWND hFirst)
{
    int type = 0;
    CString path;
    if (!ParseOpenRequest(GetCommandLineText(), &type, path)) {
        // Nothing to open: the running program only shows itself.
        return ::PostMessage(hFirst, WM_OPENFROMINSTANCE, 0, 0);
    }
    std::vector<BYTE> bytes = WriteOpenRequest(type, path);
    COPYDATASTRUCT cds{WM_OPENFROMINSTANCE, static_cast<DWORD>(bytes.size()), bytes.data()};
    return ::SendMessage(hFirst, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0;
}

// Looks only at the first argument after the program; it must name something that exists: a folder
// gives type 2, anything else type 1. On any failure the type is 0 and the path empty.
BOOL CKorvaneApp::ParseOpenRequest(const wchar_t* commandLine, int* pType, CString& path)
{
    if (pType != nullptr) *pType = 0;
    path.Empty();
    if (commandLine == nullptr || pType == nullptr) return FALSE;
    const std::vector<std::wstring> tokens = SplitCommandLineArgs(commandLine);
    if (tokens.size() < 2 || tokens[1].empty()) return FALSE;
    const DWORD attr = GetFileAttributesW(tokens[1].c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return FALSE;
    *pType = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 2 : 1;
    path = CString(tokens[1]);
    return TRUE;
}

void CKorvaneApp::SetAppTitle()
{
    m_strAppName = LangString(10005);
    // m_pszAppName points into m_strAppName's buffer, so the two must be set together.
    m_pszAppName = m_strAppName.GetString();
}

void CKorvaneApp::RunMainDialog()
{
    KorvaneMainDialogFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        factory = g_mainFactory;
    }
    // A test factory can supply the dialog; otherwise the real main window is made.
    std::unique_ptr<CDialog> dlg = factory ? factory() : std::make_unique<CKorvaneDlg>();
    m_pMainWnd = dlg.get();
    dlg->DoModal();
    // Cleared at once so key handling and termination signals never reach the destroyed dialog;
    // the opened path is kept for a restart.
    m_pMainWnd = nullptr;
    if (auto* main = dynamic_cast<IKorvaneMainWindow*>(dlg.get())) m_strOpened = main->GetOpenedPath();
}

int CKorvaneApp::ExitInstance()
{
    // The restart runs before the base clean-up.
    RestartIfRequested();
    CWinApp::ExitInstance();
    return m_nExitCode;
}

void CKorvaneApp::RestartIfRequested()
{
    if (CSetting::GetInstance()->m_bRestart == 0) return;
    // The class was unpublished at shutdown, so the new start never hands over to this one.
    Unpublish();
    Step(L"restart", false);
    // The folder or file that was open goes along, so the new program shows what the old one did.
    std::wstring line = AfxQuoteCommandLineArg(AfxGetProgramPath());
    // Program path plus at most the opened folder or file, both quoted, which stays within the two
    // arguments DefaultStarter accepts.
    if (!m_strOpened.IsEmpty()) line += L" " + AfxQuoteCommandLineArg(m_strOpened.str());
    KorvaneProcessStarter starter;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        starter = g_starter;
    }
    if (!(starter ? starter(line) : DefaultStarter(line))) WRITE_LOG(L"Restart: the program could not be started");
}

int CKorvaneApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    // Every box uses the program's own tip dialog with no owner; the third argument is ignored and
    // the dialog's result is returned.
    CDlgMsgTip dlg(nType, nullptr);
    dlg.SetMsgText(lpszPrompt, L"");
    return static_cast<int>(dlg.DoModal());
}

BOOL CKorvaneApp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr) {
        const UINT key = static_cast<UINT>(pMsg->wParam);
        // F1 is swallowed whenever the main window exists, whatever has focus.
        if (key == VK_F1) return TRUE;  // no help
        auto* pMain = dynamic_cast<IKorvaneMainWindow*>(m_pMainWnd);
        const HWND hMain = m_pMainWnd->GetSafeHwnd();
        // Only keys for the main window and its children; never text typed into an entry field.
        if (pMain != nullptr && IsSelfOrChild(hMain, pMsg->hwnd) && !IsTextEntry(pMsg->hwnd)) {
            const BOOL enabled = m_pMainWnd->IsWindowEnabled();
            // Posting lets the grid run the command after this key is handled; the key counts as
            // handled even when there is no grid.
            auto post = [pMain](WPARAM command) {
                if (HWND hGrid = pMain->GetVideoGridHwnd()) ::PostMessage(hGrid, WM_CTRLBAR_COMMAND, command, 0);
                return TRUE;
            };
            if (key == VK_ESCAPE) {
                // Escape still works while the window is disabled if full screen is on, so full
                // screen can always be left.
                if (pMain->IsFullScreen() || enabled) {
                    pMain->OnEscape();
                    return TRUE;
                }
            } else if (enabled) {
                switch (key) {
                case VK_SPACE:
                    return post(1115);
                case VK_PRIOR:
                    return post(1149);
                case VK_NEXT:
                    return post(1148);
                case VK_END:
                // Home and End are swallowed without a command.
                case VK_HOME:
                    return TRUE;
                case VK_LEFT:
                    return post(1145);
                case VK_RIGHT:
                    return post(1144);
                case VK_UP:
                    return post(5175);
                case VK_DOWN:
                    return post(5176);
                case 'M':
                    return post(1125);
                case 'S':
                    // A negative GetAsyncKeyState means Ctrl is held; a plain S is swallowed.
                    if (::GetAsyncKeyState(VK_CONTROL) < 0) return post(1116);
                    return TRUE;
                case VK_F11_KEY:
                    // Full screen toggles only from the Video page; elsewhere F11 is just
                    // swallowed.
                    if (pMain->IsVideoPageVisible()) pMain->ToggleFullScreen();
                    return TRUE;
                default:
                    break;
                }
            }
        }
    }
    // Keys outside the table, keys for other windows or text fields, and keys while the window is
    // disabled go through the normal handling.
    return CWinApp::PreTranslateMessage(pMsg);
}
