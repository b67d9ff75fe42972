// The recording password prompt. OK keeps the typed password as a candidate entry for the engine
// wrapper; nothing reaches the remembered password here.
#include "DlgPassword.h"

#include <cstring>
#include <string>

#include "Language.h"
#include "Setting.h"
#include "win/text.h"

namespace {

constexpr int kMaxChars = 32;

void RegisterPasswordTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgPassword::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 202;
        t.cy = 113;
        t.controls = {
            {L"BUTTON", -1, L"", 8, 24, 186, 62, BS_GROUPBOX},
            {L"STATIC", CDlgPassword::IDC_STATIC_MESSAGE, L"", 16, 34, 170, 10, SS_LEFT},
            {L"STATIC", CDlgPassword::IDC_STATIC_LABEL, L"", 16, 52, 50, 10, SS_RIGHT},
            {L"EDIT", CDlgPassword::IDC_EDIT_PASSWORD, L"", 70, 50, 116, 13,
             WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL},
            {L"BUTTON", CDlgPassword::IDC_CHECK_SAVE, L"", 70, 68, 116, 12, WS_TABSTOP | BS_AUTOCHECKBOX},
            {L"BUTTON", IDOK, L"OK", 46, 93, 50, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", IDCANCEL, L"Cancel", 106, 93, 50, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

}  // namespace

CDlgPassword::CDlgPassword(CWnd* pParent) : CDlgPopupBase(IDD, pParent)
{
    RegisterPasswordTemplate();
    m_bSave = CSetting::GetInstance()->GetSavePassword() != 0 ? TRUE : FALSE;
}

void CDlgPassword::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Text(pDX, IDC_EDIT_PASSWORD, m_strPassword);
    DDV_MaxChars(pDX, m_strPassword, kMaxChars);
    int save = m_bSave ? 1 : 0;
    DDX_Check(pDX, IDC_CHECK_SAVE, save);
    m_bSave = save != 0 ? TRUE : FALSE;
}

BOOL CDlgPassword::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(LangString(10651));
    SetDlgItemText(IDC_STATIC_MESSAGE, LangString(10652));
    SetDlgItemText(IDC_STATIC_LABEL, LangString(10653));
    SetDlgItemText(IDC_CHECK_SAVE, LangString(10654));
    m_btnOK.SetWindowText(LangString(10001));
    m_btnCancel.SetWindowText(LangString(10003));
    m_btnOK.SetImages(nullptr, nullptr, nullptr, nullptr);
    m_btnCancel.SetImages(nullptr, nullptr, nullptr, nullptr);
    if (CWnd* pEdit = GetDlgItem(IDC_EDIT_PASSWORD)) pEdit->SetFocus();
    return FALSE;
}

void CDlgPassword::OnOK()
{
    if (!UpdateData(TRUE)) return;
    if (m_strPassword.IsEmpty()) {
        AfxMessageBox(LangString(10655), MB_OK);
        return;
    }
    // The code page the recorders' passwords are counted in: 16 double-byte characters take 32 bytes
    // and are kept whole (in UTF-8 they would take 48).
    const std::string narrow = winbase::WideToGb18030(m_strPassword.str());
    if (narrow.empty() || narrow.size() > static_cast<size_t>(kMaxPasswordBytes)) {
        // A longer password could only be stored cut, and a cut password would never open anything.
        AfxMessageBox(LangString(12004), MB_OK);
        return;
    }
    m_entry.fill(0);
    std::memcpy(m_entry.data(), narrow.data(), narrow.size());
    CSetting::GetInstance()->SetSavePassword(m_bSave ? 1 : 0);
    EndDialog(IDOK);
}
