// The file-association offer at start-up and the settings page of extensions.
#include "DlgRelation.h"

#include <cstring>
#include <string>

#include "FileAssoc.h"
#include "Language.h"
#include "Setting.h"
#include "win/text.h"

namespace {

void RegisterTemplates()
{
    // Registers both dialogs' templates together, once per process, by whichever of the two
    // dialogs is built first.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgRelation::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 220;
        t.cy = 96;
        t.controls = {
            {L"STATIC", CDlgRelation::IDC_STATIC_TEXT, L"", 12, 28, 196, 24, SS_LEFT},
            {L"BUTTON", CDlgRelation::IDC_CHECK_AUTO, L"", 12, 56, 196, 12, WS_TABSTOP | BS_AUTOCHECKBOX},
            {L"BUTTON", IDOK, L"OK", 56, 76, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", IDCANCEL, L"Cancel", 116, 76, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        DLGTEMPLATEDEF f;
        f.nID = CDlgFileRelation::IDD;
        f.dwStyle = WS_POPUP | DS_SETFONT;
        f.cx = 200;
        f.cy = 180;
        f.controls = {
            {L"SysListView32", CDlgFileRelation::IDC_LIST, L"", 8, 24, 184, 128,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
            {L"BUTTON", IDOK, L"OK", 46, 160, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", IDCANCEL, L"Cancel", 106, 160, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(f);
        return true;
    }();
    (void)done;
}

void InitButtons(CCxTextButton& ok, CCxTextButton& cancel)
{
    ok.SetImages(nullptr, nullptr, nullptr, nullptr);
    cancel.SetImages(nullptr, nullptr, nullptr, nullptr);
    ok.SetWindowText(LangString(10001));
    cancel.SetWindowText(LangString(10003));
}

}  // namespace

// Pairs extensions and flags by index, stopping at the shorter list. Returns the extensions whose
// SetRelation failed, joined by ", " (e.g. ".avi, .264"), or an empty text when all succeeded.
CString ApplyRelations(const std::vector<CString>& exts, const std::vector<BOOL>& sets)
{
    CString failed;
    CSetting* s = CSetting::GetInstance();
    for (size_t i = 0; i < exts.size() && i < sets.size(); ++i) {
        if (!s->SetRelation(exts[i], sets[i])) {
            if (!failed.IsEmpty()) failed += L", ";
            failed += exts[i];
        }
    }
    return failed;
}

namespace {

void ReportFailed(const CString& failed)
{
    // Nothing is shown when nothing failed; otherwise string 12048 is shown with the list in place
    // of %s.
    if (failed.IsEmpty()) return;
    CString text = LangString(12048);
    text.Replace(L"%s", failed);
    AfxMessageBox(text, MB_OK);
}

}  // namespace

// ---- the start-up offer ----

BEGIN_MESSAGE_MAP(CDlgRelation, CDlgPopupBase)
    ON_BN_CLICKED(CDlgRelation::IDC_CHECK_AUTO, &CDlgRelation::OnCheckAuto)
END_MESSAGE_MAP()

CDlgRelation::CDlgRelation(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterTemplates(); }

void CDlgRelation::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
}

BOOL CDlgRelation::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(LangString(10701));
    SetDlgItemText(IDC_STATIC_TEXT, LangString(10702));
    SetDlgItemText(IDC_CHECK_AUTO, LangString(10703));
    // The box starts from the stored auto-check flag.
    CheckDlgButton(IDC_CHECK_AUTO, CSetting::GetInstance()->GetAutoChk() != 0 ? BST_CHECKED : BST_UNCHECKED);
    InitButtons(m_btnOK, m_btnCancel);
    return TRUE;
}

void CDlgRelation::OnCheckAuto()
{
    // Saved on every click, so the choice holds even if the dialog is then cancelled.
    CSetting::GetInstance()->SetAutoChk(IsDlgButtonChecked(IDC_CHECK_AUTO) == BST_CHECKED ? 1 : 0);
}

void CDlgRelation::OnOK()
{
    // OK associates all six extensions at once, while Cancel associates none. The dialog closes
    // even when some fail, after the failures are reported.
    static const wchar_t* const kOrder[6] = {L".264", L".avi", L".grec", L".h264", L".kvd", L".kvdx"};
    std::vector<CString> exts(std::begin(kOrder), std::end(kOrder));
    ReportFailed(ApplyRelations(exts, std::vector<BOOL>(exts.size(), TRUE)));
    EndDialog(IDOK);
}

void InstallRelationPrompt()
{
    // The settings decide when to call this. Each call builds and shows a fresh dialog with no
    // parent.
    CSetting::SetRelationPrompt([] {
        CDlgRelation dlg;
        dlg.DoModal();
    });
}

// ---- the settings page ----

CDlgFileRelation::CDlgFileRelation(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterTemplates(); }

void CDlgFileRelation::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
}

BOOL CDlgFileRelation::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(LangString(10632));
    InitButtons(m_btnOK, m_btnCancel);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, LangString(10660), LVCFMT_LEFT, 280);
    // Starts from five known extensions, then adds the extension of the first file of each shown
    // group unless it is already listed, ignoring case. Added extensions also count for the groups
    // that follow.
    m_vecExt = {L".kvd", L".kvdx", L".avi", L".264", L".grec"};
    if (m_pGroups != nullptr) {
        for (const _tagRecGroupEx& group : *m_pGroups) {
            const char* first = group.group.szFile[0];
            // szFile[0] may fill its whole array without a terminator, so strnlen bounds the read.
            const std::string name(first, strnlen(first, sizeof(group.group.szFile[0])));
            CString ext = ExtensionFromPath(winbase::Utf8ToWide(name).c_str());
            if (ext.IsEmpty()) continue;
            bool known = false;
            for (const CString& e : m_vecExt)
                known = known || e.CompareNoCase(ext) == 0;
            if (!known) m_vecExt.push_back(ext);
        }
    }
    CSetting* s = CSetting::GetInstance();
    for (size_t i = 0; i < m_vecExt.size(); ++i) {
        const int row = m_list.InsertItem(static_cast<int>(i), m_vecExt[i]);
        // Each row's check shows whether that extension is associated now.
        m_list.SetCheck(row, s->CheckRelation(m_vecExt[i]));
    }
    return TRUE;
}

void CDlgFileRelation::OnOK()
{
    // Rows were inserted in m_vecExt order, so row i's check is the flag for extension i.
    // Unchecked rows are passed as FALSE.
    std::vector<BOOL> sets;
    for (size_t i = 0; i < m_vecExt.size(); ++i)
        sets.push_back(m_list.GetCheck(static_cast<int>(i)));
    ReportFailed(ApplyRelations(m_vecExt, sets));
    EndDialog(IDOK);
}
