// The about box.
#include "AboutDlg.h"

#include "Language.h"
#include "Setting.h"
#include "win/module.h"
#include "win/profile.h"

#ifndef KORVANE_VERSION
#error "KORVANE_VERSION must hold the program's version"
#endif

namespace {

void RegisterAboutTemplate()
{
    // The static's initializer runs once per process, so the template is registered only once
    // however many about boxes are built. Sizes are in dialog units.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CAboutDlg::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 203;
        t.cy = 94;
        t.controls = {
            {L"STATIC", CAboutDlg::IDC_ICON, L"", 12, 28, 32, 32, SS_ICON},
            {L"STATIC", CAboutDlg::IDC_STATIC_VERSION, L"", 54, 30, 140, 12, SS_LEFT},
            {L"STATIC", CAboutDlg::IDC_STATIC_TEXT, L"", 54, 46, 140, 20, SS_LEFT},
            {L"BUTTON", IDOK, L"OK", 146, 74, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// The program folder: the settings' when they are loaded, else the running program's.
CString ProgramFolder()
{
    CString folder = CSetting::GetInstance()->GetAppPath();
    if (!folder.IsEmpty()) return folder;
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    CString path(exe);
    // This fallback takes the running program's path up to and including its last '/'. With no
    // slash the folder is empty, and ver.ini is then looked up by its bare name.
    const int slash = path.ReverseFind(L'/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

}  // namespace

CAboutDlg::CAboutDlg(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterAboutTemplate(); }

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
}

// The empty wide literal joined to KORVANE_VERSION turns the whole version into a wide string
// literal at compile time.
CString CAboutDlg::GetBuildVersion() { return CString(L"" KORVANE_VERSION); }

// Reads VERSION from the [FILE] section of ver.ini in the program folder, at most 259 characters.
// A missing file or key leaves the text empty, and then the build version is shown.
CString CAboutDlg::GetVersionText()
{
    wchar_t buffer[260] = {};
    const CString ini = ProgramFolder() + L"ver.ini";
    GetPrivateProfileStringW(L"FILE", L"VERSION", L"", buffer, 260, ini);
    CString text(buffer);
    return text.IsEmpty() ? GetBuildVersion() : text;
}

BOOL CAboutDlg::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    m_btnOK.SetImages(nullptr, nullptr, nullptr, nullptr);
    // The program's name beside "About": the title the settings give it, else its own.
    CString name = CSetting::GetInstance()->GetAppTitle();
    if (name.IsEmpty()) name = LangString(12152);
    SetTitle(LangString(10201) + L" " + name);
    SetDlgItemText(IDC_STATIC_VERSION, GetVersionText());
    SetDlgItemText(IDC_STATIC_TEXT, LangString(10203));
    m_btnOK.SetWindowText(LangString(10001));
    // The icon is loaded from the theme folder. A null handle only means that OnDrawContent draws
    // no icon.
    m_hIcon = ::LoadIcon(nullptr, CSetting::GetInstance()->GetThemePath() + L"icon_128.png");
    // The icon is drawn scaled into the place the template gives it.
    if (CWnd* pIcon = GetDlgItem(IDC_ICON)) pIcon->ShowWindow(SW_HIDE);
    return TRUE;
}

// Draws the icon over the hidden placeholder: its rectangle is taken in screen coordinates, turned
// into client ones, and the icon is stretched to fill it.
void CAboutDlg::OnDrawContent(HDC hDC)
{
    CDlgPopupBase::OnDrawContent(hDC);
    CWnd* pIcon = GetDlgItem(IDC_ICON);
    if (m_hIcon == nullptr || pIcon == nullptr) return;
    CRect rc;
    pIcon->GetWindowRect(&rc);
    ScreenToClient(&rc);
    ::DrawIconEx(hDC, rc.left, rc.top, m_hIcon, rc.Width(), rc.Height(), 0, nullptr, DI_NORMAL);
}
