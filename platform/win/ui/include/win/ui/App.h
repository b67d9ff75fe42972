#pragma once
// The application object, its loop and message boxes.

#include <functional>
#include <string>

#include <win/cstring.h>
#include <win/types.h>
#include <win/ui/Object.h>
#include <win/ui/Wnd.h>

class CWinApp : public CObject {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up; a dialog program runs its main dialog here and returns FALSE to end.
    virtual BOOL InitInstance();
    // The last call before the program ends; its result is the exit code.
    virtual int ExitInstance();
    // Keyboard and mouse input first comes here, then goes down the window chain (target window,
    // then its parents). TRUE eats the message.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // The main loop; returns when PostQuitMessage is called.
    virtual int Run();

    CWnd* m_pMainWnd = nullptr;
    CString m_strAppName;
    LPCTSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CString m_strCmdLine;
    int m_argc = 0;
    char** m_argv = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// Runs the application object: makes the Qt application, calls InitInstance, Run and ExitInstance. m_strCmdLine holds
// the arguments, each quoted with AfxQuoteCommandLineArg.
int AfxWinMain(int argc, char** argv);
// One argument quoted so that SplitCommandLineArgs gives it back unchanged.
std::wstring AfxQuoteCommandLineArg(const std::wstring& arg);

// Calls PreTranslateMessage of the window of pMsg and its parents up to hWndStop.
BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

void PostQuitMessage(int nExitCode);

// TRUE on the thread that runs the windows (the Qt application's thread).
BOOL AfxIsUiThread();

// Qt's own texts (standard dialogs) in the language of a locale name such as "zh_CN"; "en" shows
// them untranslated. FALSE when no translation is installed for it or off the UI thread.
BOOL AfxSetUiLanguage(LPCTSTR lpszLocale);

// Message boxes go through a handler the program (or a test) may replace; the default one shows a
// Qt message box. It returns IDOK, IDCANCEL, IDYES, ...
using AfxMessageBoxHandler = std::function<int(HWND hOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)>;
AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler);
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
