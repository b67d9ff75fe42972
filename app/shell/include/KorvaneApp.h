// The application object and the program's start-up: single instance and second-start hand-over,
// the three outside libraries, the main window's modal run, the keyboard table, message boxes as the
// program's own popup, and the restart after settings that need one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "win/afxwin.h"
#include "win/cstring.h"
#include "win/types.h"

// The program: builds the application object and runs it. main() only calls this, so tests run the
// same start-up in-process. Returns the exit code.
int KorvaneMain(int argc, char** argv);

// The three outside libraries' start and end calls, through one table tests may replace. A start
// answers 0 on success. PluginCount is the engine's number of loaded plug-ins (none loaded counts
// as a failed engine).
struct KorvaneLibraryCalls {
    int (*ExportInitialize)();
    int (*ExportUnInitialize)();
    int (*EngineInitialize)();
    int (*EngineUnInitialize)();
    int (*EnginePluginCount)();
    int (*MapInitialize)();
    int (*MapUnInitialize)();
};
const KorvaneLibraryCalls& DefaultKorvaneLibraryCalls();
// Replaces the table (nullptr: the real libraries); returns the previous one.
const KorvaneLibraryCalls* SetKorvaneLibraryCalls(const KorvaneLibraryCalls* pCalls);
const KorvaneLibraryCalls& KorvaneLibraries();

// Starts a process from a command line (the restart); tests record instead of starting.
using KorvaneProcessStarter = std::function<BOOL(const std::wstring& commandLine)>;
KorvaneProcessStarter SetKorvaneProcessStarter(KorvaneProcessStarter starter);

// Test seams: each start-up and shutdown step's name as it runs, and a call once the main window
// is shown (from inside its modal loop).
using KorvaneStepObserver = std::function<void(const wchar_t* step)>;
KorvaneStepObserver SetKorvaneStepObserver(KorvaneStepObserver observer);
using KorvaneMainWindowHook = std::function<void(CWnd* pMainWnd)>;
KorvaneMainWindowHook SetKorvaneMainWindowHook(KorvaneMainWindowHook hook);
// Test seam: the main window RunMainDialog runs (nullptr: the program's main dialog).
using KorvaneMainDialogFactory = std::function<std::unique_ptr<CDialog>()>;
KorvaneMainDialogFactory SetKorvaneMainDialogFactory(KorvaneMainDialogFactory factory);

// A second start's request to the running program, as it travels in WM_COPYDATA (dwData
// WM_OPENFROMINSTANCE): type (1 file, 2 folder) and the path in UTF-8.
std::vector<BYTE> WriteOpenRequest(int type, const wchar_t* path);
// TRUE with the type and path of a well-formed request; FALSE (type 0, path empty) otherwise.
BOOL ReadOpenRequest(const void* pData, size_t nBytes, int* pType, CString& path);
BOOL ReadOpenRequest(const COPYDATASTRUCT* pCopyData, int* pType, CString& path);

class CKorvaneApp : public CWinApp {
public:
    CKorvaneApp();
    ~CKorvaneApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // The keyboard table: keys for the main window and its children (not while a text entry has the
    // focus) become commands of the video grid.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Every message box of the program is a CDlgMsgTip.
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    void SetAppTitle();
    // Runs the main window modally; returns when it closes.
    void RunMainDialog();
    // The second token of the command line, when it names an existing file (type 1) or folder (2).
    static BOOL ParseOpenRequest(const wchar_t* commandLine, int* pType, CString& path);
    // Restarts the program when a settings change asked for it: its path and what the main window
    // had open (GetOpenedPath), started directly.
    void RestartIfRequested();

    // Whether the outside libraries started; features that need one answer unavailable otherwise.
    // Without a running program object (tests of single windows) they count as ready.
    static BOOL IsEngineReady();
    static BOOL IsMapReady();
    static BOOL IsExportReady();

    // The full command line: the program path and each argument, quoted.
    CString GetCommandLineText() const;
    // The hidden window that holds the published class until the program ends.
    CWnd* GetInstanceReceiver() const { return m_pReceiver; }
    BOOL IsClassPublished() const { return m_bPublished; }
    int GetExitCode() const { return m_nExitCode; }

    // Called by the instance receiver once the main window is shown: the test hook, then the one
    // message about outside libraries that did not start.
    void OnMainWindowShown();
    // The text of that message; empty when every library started.
    CString GetLibraryFailureText() const;

    // SIGTERM, SIGINT or SIGHUP, in the event loop: the main window closes as its close button
    // closes it, unasked; before it exists, the start ends after its current step.
    void OnTerminationSignal(int nSignal);

private:
    BOOL HandOverToFirstInstance(HWND hFirst);
    void StartLibraries();
    void StopLibraries();
    void ReportLibraryFailures();
    void Unpublish();

    CWnd* m_pReceiver = nullptr;
    BOOL m_bPublished = FALSE;
    BOOL m_bLibrariesStarted = FALSE;
    BOOL m_bExportStarted = FALSE;
    BOOL m_bEngineStarted = FALSE;
    BOOL m_bMapStarted = FALSE;
    BOOL m_bFailureTold = FALSE;
    BOOL m_bEndStart = FALSE;
    AfxMessageBoxHandler m_prevBoxHandler;
    int m_nExitCode = 0;
    CString m_strOpened;  // the main window's GetOpenedPath when it closed
};

// The running program object, or nullptr.
CKorvaneApp* GetKorvaneApp();
