// The application object, the input pre-translation chain and message boxes.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

#include "window/WindowCore.h"
#include <win/ui/App.h>
#include <win/text.h>
#include <win/ui/QtBridge.h>

namespace {
CWinApp* g_app = nullptr;
std::mutex g_boxMutex;
AfxMessageBoxHandler g_boxHandler;

int QtMessageBox(HWND hOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // The box's loop takes the pointer: no capture may hold it back.
    ::ReleaseCapture();
    QWidget* owner = WidgetFromHwnd(hOwner);
    QMessageBox box(owner != nullptr ? owner->window() : nullptr);
    box.setText(lpszText != nullptr ? QString::fromWCharArray(lpszText) : QString());
    QString caption = lpszCaption != nullptr ? QString::fromWCharArray(lpszCaption) : QString();
    if (caption.isEmpty() && g_app != nullptr) {
        caption = QString::fromWCharArray(g_app->m_strAppName.GetString());
    }
    box.setWindowTitle(caption);
    switch (nType & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        int id;
        QMessageBox::StandardButton button;
    };
    std::vector<Choice> choices;
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL:
        choices = {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}};
        break;
    case MB_YESNO:
        choices = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
        break;
    case MB_YESNOCANCEL:
        choices = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
        break;
    case MB_RETRYCANCEL:
        choices = {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}};
        break;
    default:
        choices = {{IDOK, QMessageBox::Ok}};
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    const int result = box.exec();
    for (const Choice& c : choices) {
        if (result == c.button) return c.id;
    }
    // Closed without a button: Cancel where there is one, else the only button.
    for (const Choice& c : choices) {
        if (c.id == IDCANCEL) return IDCANCEL;
    }
    return choices.front().id;
}
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CObject)

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName != nullptr) {
        m_strAppName = lpszAppName;
    }
    m_pszAppName = m_strAppName.GetString();
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    return AfxWalkPreTranslateTree(m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr, pMsg);
}

int CWinApp::Run()
{
    QApplication::exec();
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app != nullptr ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

namespace {
QtMessageHandler s_previousHandler = nullptr;

void DropRefusedGlContextWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL")))
        return;
    s_previousHandler(type, context, message);  // Qt's own handler when none was installed
}
}  // namespace

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return -1;
    }
    std::unique_ptr<QApplication> qapp;
    if (QApplication::instance() == nullptr) {
        // Nothing draws with OpenGL (the map paints with QPainter and never shows a web view), but
        // the web engine the map library links makes a GL context while the application is made,
        // and on X that loads a GL driver (Mesa's software one: some 50 MB). Unless the user chose
        // an integration, X gets none for that moment; the setting is not left for child processes.
        static int s_argc = 0;
        s_argc = argc;
        const bool chosen = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
        if (!chosen) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
            // The refused context is expected: its warning would only mislead readers of the log.
            s_previousHandler = qInstallMessageHandler(DropRefusedGlContextWarning);
        }
        qapp = std::make_unique<QApplication>(s_argc, argv);
        if (!chosen) {
            qInstallMessageHandler(s_previousHandler);
            qunsetenv("QT_XCB_GL_INTEGRATION");
        }
    }
    // Windows are closed by the program itself (WM_CLOSE, DestroyWindow), not by Qt.
    QApplication::setQuitOnLastWindowClosed(false);
    app->m_argc = argc;
    app->m_argv = argv;
    // Each argument quoted, so that splitting the line gives the arguments back unchanged (blanks,
    // quotes and backslashes included).
    std::wstring cmd;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmd += L" ";
        // The base layer's conversion: an argument that is a file name in another encoding comes
        // back as its bytes.
        cmd += AfxQuoteCommandLineArg(winbase::Utf8ToWide(argv[i] != nullptr ? argv[i] : ""));
    }
    app->m_strCmdLine = CString(cmd);
    if (!app->InitInstance()) {
        return app->ExitInstance();
    }
    return app->Run();
}

std::wstring AfxQuoteCommandLineArg(const std::wstring& arg)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(c);
        backslashes = 0;
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h != nullptr; h = ::GetParent(h)) {
        CWnd* p = CWnd::FromHandlePermanent(h);
        if (p != nullptr && p->PreTranslateMessage(pMsg)) {
            return TRUE;
        }
        if (h == hWndStop) {
            break;
        }
    }
    return FALSE;
}

void PostQuitMessage(int nExitCode) { QCoreApplication::exit(nExitCode); }

BOOL AfxIsUiThread() { return IsUiThread() ? TRUE : FALSE; }

AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler)
{
    std::lock_guard lock(g_boxMutex);
    return std::exchange(g_boxHandler, std::move(handler));
}

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    AfxMessageBoxHandler handler;
    {
        std::lock_guard lock(g_boxMutex);
        handler = g_boxHandler;
    }
    if (handler) {
        return handler(hWnd, lpText, lpCaption, uType);
    }
    return QtMessageBox(hWnd, lpText, lpCaption, uType);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT)
{
    CWnd* owner = AfxGetMainWnd();
    return MessageBox(owner != nullptr ? owner->GetSafeHwnd() : nullptr, lpszText, nullptr, nType);
}

namespace win::ui {
BOOL PreTranslateInput(MSG* pMsg)
{
    if (g_app != nullptr) {
        return g_app->PreTranslateMessage(pMsg);
    }
    return AfxWalkPreTranslateTree(nullptr, pMsg);
}
}  // namespace win::ui
