// The user list and the administrator's way to it.
#include "DlgUserMgr.h"

#include "DlgUserInfo.h"
#include "Language.h"
#include "UserMgr.h"

CString UserStoreMessage(CString text);

namespace {

void RegisterUserMgrTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgUserMgr::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 241;
        t.cy = 218;
        t.controls = {
            {L"SysListView32", CDlgUserMgr::IDC_LIST_USERS, L"", 8, 24, 170, 186,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
            {L"BUTTON", IDOK, L"Add", 186, 30, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", CDlgUserMgr::IDC_BTN_DELETE, L"Delete", 186, 52, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", CDlgUserMgr::IDC_BTN_MODIFY, L"Modify", 186, 74, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgUserMgr, CDlgPopupBase)
    ON_BN_CLICKED(CDlgUserMgr::IDC_BTN_MODIFY, &CDlgUserMgr::OnBtnModify)
    ON_BN_CLICKED(CDlgUserMgr::IDC_BTN_DELETE, &CDlgUserMgr::OnBtnDelete)
END_MESSAGE_MAP()

CDlgUserMgr::CDlgUserMgr(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterUserMgrTemplate(); }

void CDlgUserMgr::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST_USERS, m_list);
    DDX_Control(pDX, IDOK, m_btnAdd);
    DDX_Control(pDX, IDC_BTN_DELETE, m_btnDelete);
    DDX_Control(pDX, IDC_BTN_MODIFY, m_btnModify);
}

BOOL CDlgUserMgr::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    for (CCxTextButton* b : {&m_btnAdd, &m_btnDelete, &m_btnModify})
        b->SetImages(nullptr, nullptr, nullptr, nullptr);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.InsertColumn(0, LangString(20104), LVCFMT_LEFT, 180);
    SetTitle(LangString(20106));
    FillList();
    m_btnAdd.SetWindowText(LangString(20110));
    m_btnModify.SetWindowText(LangString(20111));
    m_btnDelete.SetWindowText(LangString(20112));
    if (!CUserMgr::GetInstance()->IsStoreReadable()) {
        // Nothing may be written over a store we could not read.
        for (CCxTextButton* b : {&m_btnAdd, &m_btnDelete, &m_btnModify})
            b->EnableWindow(FALSE);
        const bool tooLarge = CUserMgr::GetInstance()->GetStoreError() == ERROR_FILE_TOO_LARGE;
        AfxMessageBox(UserStoreMessage(tooLarge ? LangString(12301) : LangString(12046)), MB_OK);
    }
    return TRUE;
}

void CDlgUserMgr::FillList()
{
    m_list.DeleteAllItems();
    std::map<CString, CString> users;
    CUserMgr::GetInstance()->GetUsers(users);
    int i = 0;
    for (const auto& user : users)
        m_list.InsertItem(i++, user.first);
    if (i > 0) m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

CString CDlgUserMgr::SelectedUser()
{
    int item = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (item < 0) {
        AfxMessageBox(LangString(20108), MB_OK);
        return CString();
    }
    return m_list.GetItemText(item, 0);
}

void CDlgUserMgr::OnOK()
{
    if (!CUserMgr::GetInstance()->IsStoreReadable()) return;
    CDlgUserInfo dlg(this);
    dlg.SetMode(CDlgUserInfo::MODE_ADD);
    if (dlg.DoModal() == IDOK) FillList();  // the user dialog has stored the user
}

void CDlgUserMgr::OnBtnModify()
{
    if (!CUserMgr::GetInstance()->IsStoreReadable()) return;
    CString name = SelectedUser();
    if (name.IsEmpty()) return;
    CDlgUserInfo dlg(this);
    dlg.SetMode(CDlgUserInfo::MODE_MODIFY);
    dlg.SetUserName(name);
    dlg.DoModal();
}

void CDlgUserMgr::OnBtnDelete()
{
    CUserMgr* pUsers = CUserMgr::GetInstance();
    if (!pUsers->IsStoreReadable()) return;
    CString name = SelectedUser();
    if (name.IsEmpty() || pUsers->IsCurrentUser(name)) return;
    if (AfxMessageBox(LangString(20114), MB_OKCANCEL) != IDOK) return;
    if (!pUsers->DeleteUser(name)) {
        AfxMessageBox(UserStoreMessage(LangString(12045)), MB_OK);
        return;
    }
    FillList();
}

void RunUserManagement(CWnd* pParent)
{
    CUserMgr* pUsers = CUserMgr::GetInstance();
    if (pUsers == nullptr) return;
    // A store we cannot read holds no password to check; the list then only shows, read-only.
    if (pUsers->IsStoreReadable() && !pUsers->IsAdmin(pUsers->GetCurrentUser())) {
        CDlgUserInfo login(pParent);
        login.SetMode(pUsers->HasAdminPassword() ? CDlgUserInfo::MODE_LOGIN : CDlgUserInfo::MODE_SET_ADMIN);
        if (login.DoModal() != IDOK) return;
    }
    CDlgUserMgr dlg(pParent);
    dlg.DoModal();
}
