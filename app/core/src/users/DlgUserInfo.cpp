// One user's name and password, and the administrator's log-in and first password.
#include "DlgUserInfo.h"

#include "Language.h"
#include "UserMgr.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// Builds the dialog layout and registers it. The static local's initializer runs only on the first
// call, so every constructor can call this and the template is registered once per process.
void RegisterUserInfoTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgUserInfo::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 166;
        t.cy = 108;
        // Three rows of label and edit: name, password and confirmation. The labels start empty
        // and get their text in OnInitDialog; OK and Cancel are owner-drawn.
        t.controls = {
            {L"STATIC", CDlgUserInfo::IDC_LABEL_NAME, L"", 8, 28, 52, 10, SS_RIGHT},
            {L"EDIT", CDlgUserInfo::IDC_EDIT_NAME, L"", 64, 26, 92, 13, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
            {L"STATIC", CDlgUserInfo::IDC_LABEL_PASSWORD, L"", 8, 46, 52, 10, SS_RIGHT},
            {L"EDIT", CDlgUserInfo::IDC_EDIT_PASSWORD, L"", 64, 44, 92, 13,
             WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL},
            {L"STATIC", CDlgUserInfo::IDC_LABEL_CONFIRM, L"", 8, 64, 52, 10, SS_RIGHT},
            {L"EDIT", CDlgUserInfo::IDC_EDIT_CONFIRM, L"", 64, 62, 92, 13,
             WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL},
            {L"BUTTON", IDOK, L"OK", 40, 86, 44, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", IDCANCEL, L"Cancel", 96, 86, 44, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

}  // namespace

// The store's file named in a message text that has a "%s" for it.
CString UserStoreMessage(CString text)
{
    // Replaces each "%s" with the registry store path. A text without "%s" comes back unchanged.
    text.Replace(L"%s", Utf8ToCString(winbase::RegistryStorePath().c_str()));
    return text;
}

// Registers the template before the base dialog is created from IDD.
CDlgUserInfo::CDlgUserInfo(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterUserInfoTemplate(); }

void CDlgUserInfo::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Text(pDX, IDC_EDIT_PASSWORD, m_strPassword);
    // Each field is capped at kMaxChars. When saving, a longer value fails validation, so
    // UpdateData(TRUE) in OnOK returns false.
    DDV_MaxChars(pDX, m_strPassword, kMaxChars);
    DDX_Text(pDX, IDC_EDIT_CONFIRM, m_strConfirm);
    DDV_MaxChars(pDX, m_strConfirm, kMaxChars);
    DDX_Text(pDX, IDC_EDIT_NAME, m_strUserName);
    DDV_MaxChars(pDX, m_strUserName, kMaxChars);
}

BOOL CDlgUserInfo::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    // Log-in and set-admin always act on the administrator, so the name is forced to "admin". It
    // must be set before UpdateData(FALSE) below puts it in the edit.
    const bool adminOnly = m_nMode == MODE_LOGIN || m_nMode == MODE_SET_ADMIN;
    if (adminOnly) m_strUserName = L"admin";
    // The name is read-only in these modes; only MODE_ADD and the default mode let it be typed.
    if (m_nMode == MODE_MODIFY || adminOnly) {
        if (CWnd* pName = GetDlgItem(IDC_EDIT_NAME)) pName->EnableWindow(FALSE);
    }
    switch (m_nMode) {
    case MODE_MODIFY:
        SetTitle(LangString(20105));
        break;
    case MODE_LOGIN:
        SetTitle(LangString(12040));
        break;
    case MODE_SET_ADMIN:
        SetTitle(LangString(12041));
        break;
    default:
        SetTitle(LangString(20113));
        break;
    }
    // Log-in needs no confirmation, so that row is hidden, but DDX still reads its empty edit.
    if (m_nMode == MODE_LOGIN) {
        // Only the password is asked.
        for (int id : {IDC_LABEL_CONFIRM, IDC_EDIT_CONFIRM}) {
            if (CWnd* p = GetDlgItem(id)) p->ShowWindow(SW_HIDE);
        }
    }
    m_btnOK.SetWindowText(LangString(10001));
    m_btnCancel.SetWindowText(LangString(10003));
    m_btnOK.SetImages(nullptr, nullptr, nullptr, nullptr);
    m_btnCancel.SetImages(nullptr, nullptr, nullptr, nullptr);
    SetDlgItemText(IDC_LABEL_NAME, LangString(20104));
    SetDlgItemText(IDC_LABEL_PASSWORD, LangString(10653));
    SetDlgItemText(IDC_LABEL_CONFIRM, LangString(20115));
    UpdateData(FALSE);
    // Adding starts at the name; every other mode starts at the password.
    const int focus = (m_nMode == MODE_ADD) ? IDC_EDIT_NAME : IDC_EDIT_PASSWORD;
    if (CWnd* p = GetDlgItem(focus)) p->SetFocus();
    // FALSE tells the framework that focus was set here and must not be moved to the first
    // control.
    return FALSE;
}

void CDlgUserInfo::OnOK()
{
    // Stops here, with the dialog still open, when a field is too long.
    if (!UpdateData(TRUE)) return;
    CUserMgr* pUsers = CUserMgr::GetInstance();
    // Log-in checks only that the password is not empty and that the administrator accepts it; the
    // name and confirmation are ignored.
    if (m_nMode == MODE_LOGIN) {
        if (m_strPassword.IsEmpty()) {
            AfxMessageBox(LangString(20100), MB_OK);
            return;
        }
        if (!pUsers->LoginAdmin(m_strPassword)) {
            AfxMessageBox(LangString(12042), MB_OK);
            return;
        }
        EndDialog(IDOK);
        return;
    }
    // Every other mode needs all three fields filled and the two passwords equal.
    if (m_strUserName.IsEmpty() || m_strPassword.IsEmpty() || m_strConfirm.IsEmpty()) {
        AfxMessageBox(LangString(20100), MB_OK);
        return;
    }
    if (m_strConfirm != m_strPassword) {
        AfxMessageBox(LangString(20107), MB_OK);
        return;
    }
    // The forced name "admin" is not passed on; only the password goes to the user manager.
    if (m_nMode == MODE_SET_ADMIN) {
        if (!pUsers->SetAdminPassword(m_strPassword)) {
            AfxMessageBox(UserStoreMessage(LangString(12045)), MB_OK);
            return;
        }
        EndDialog(IDOK);
        return;
    }
    // Only adding refuses an existing name or the administrator's. MODE_MODIFY and the default
    // mode reach SetUser directly and replace the stored password.
    if (m_nMode == MODE_ADD) {
        // The administrator is not a stored user, and adding never overwrites someone.
        if (pUsers->IsAdmin(m_strUserName)) {
            AfxMessageBox(LangString(12044), MB_OK);
            return;
        }
        if (pUsers->HasUser(m_strUserName)) {
            AfxMessageBox(LangString(12043), MB_OK);
            return;
        }
    }
    // Both store failures use message 12045 with the store's path filled in.
    if (!pUsers->SetUser(m_strUserName, m_strPassword)) {
        AfxMessageBox(UserStoreMessage(LangString(12045)), MB_OK);
        return;
    }
    AfxMessageBox(LangString(20109), MB_OK);
    EndDialog(IDOK);
}
