// The File page's list view.
#include "DlgFileList.h"

#include "Language.h"
#include "MainWindow.h"
#include "Setting.h"
#include "WindowMessages.h"

namespace {

constexpr UINT kCommandFileOpen = 57601;  // ID_FILE_OPEN: the folder picker
constexpr UINT kCommandSearchDialog = 32776;

void RegisterFileListTemplate()
{
    // The lambda initialises a function-local static, so the template is registered on the first
    // call only. C++11 also makes that first initialisation run once even when two threads race.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgFileList::IDD;
        t.dwStyle = WS_CHILD | DS_SETFONT;
        t.cx = 200;
        t.cy = 260;
        // Coordinates are in dialog units. The alarm list's rectangle here has no effect at run
        // time, because OnSize moves it onto the file list's rectangle.
        t.controls = {
            {L"BUTTON", CDlgFileList::IDC_TAB_FILE, L"", 4, 4, 60, 14, BS_OWNERDRAW},
            {L"BUTTON", CDlgFileList::IDC_TAB_ALARM, L"", 66, 4, 60, 14, BS_OWNERDRAW},
            {L"SysListView32", CDlgFileList::IDC_LIST_FILE, L"", 4, 20, 192, 214,
             WS_BORDER | LVS_REPORT | LVS_SINGLESEL},
            {L"SysListView32", CDlgFileList::IDC_LIST_ALARM, L"", 4, 40, 150, 100,
             WS_BORDER | LVS_REPORT | LVS_SINGLESEL},
            {L"BUTTON", CDlgFileList::IDC_BTN_FOLDER, L"查找文件夹", 4, 240, 90, 14, WS_TABSTOP},
            {L"BUTTON", CDlgFileList::IDC_BTN_SEARCH, L"查找文件", 106, 240, 90, 14, WS_TABSTOP},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// The message is posted rather than sent, so the caller returns at once. When there is no main
// window, the message is dropped.
void PostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pMain = AfxGetMainWnd()) pMain->PostMessage(message, wParam, lParam);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgFileList, CDialog)
    ON_WM_SIZE()
    ON_BN_CLICKED(CDlgFileList::IDC_TAB_FILE, &CDlgFileList::OnTabFile)
    ON_BN_CLICKED(CDlgFileList::IDC_TAB_ALARM, &CDlgFileList::OnTabAlarm)
    ON_BN_CLICKED(CDlgFileList::IDC_BTN_FOLDER, &CDlgFileList::OnBtnFolder)
    ON_BN_CLICKED(CDlgFileList::IDC_BTN_SEARCH, &CDlgFileList::OnBtnSearch)
    ON_NOTIFY(NM_CLICK, CDlgFileList::IDC_LIST_FILE, &CDlgFileList::OnClickFile)
    ON_NOTIFY(NM_DBLCLK, CDlgFileList::IDC_LIST_FILE, &CDlgFileList::OnDblclkFile)
    ON_NOTIFY(NM_DBLCLK, CDlgFileList::IDC_LIST_ALARM, &CDlgFileList::OnDblclkAlarm)
END_MESSAGE_MAP()

BOOL CDlgFileList::CreatePage(CWnd* pParent)
{
    // The template is registered before Create, so it exists when the IDD dialog is built.
    RegisterFileListTemplate();
    return Create(IDD, pParent);
}

void CDlgFileList::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // DDX_Control attaches each member to its control. This runs inside CDialog::OnInitDialog, so
    // the members have no window before that call.
    DDX_Control(pDX, IDC_LIST_FILE, m_listFile);
    DDX_Control(pDX, IDC_LIST_ALARM, m_listAlarm);
    DDX_Control(pDX, IDC_TAB_FILE, m_btnTabFile);
    DDX_Control(pDX, IDC_TAB_ALARM, m_btnTabAlarm);
}

BOOL CDlgFileList::OnInitDialog()
{
    CDialog::OnInitDialog();
    const CString theme = CSetting::GetInstance()->GetThemePath();
    // Both tabs use the same two pictures. Which tab looks selected is left to SetSelected in
    // ShowList.
    for (CCxNivraButton* tab : {&m_btnTabFile, &m_btnTabAlarm}) {
        tab->SetImages(theme + L"btn_file_list_normal.jpg", theme + L"btn_file_list_over.jpg");
    }
    m_btnTabFile.SetText(LangString(10151));
    m_btnTabAlarm.SetText(LangString(10020));
    // One extended style is built from the file list's current style and applied to both lists.
    const DWORD style = m_listFile.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;
    m_listFile.SetExtendedStyle(style);
    m_listFile.InsertColumn(0, LangString(10152), LVCFMT_CENTER, 68);
    m_listFile.InsertColumn(1, LangString(10153), LVCFMT_CENTER, 68);
    m_listFile.InsertColumn(2, LangString(10156), LVCFMT_CENTER, 55);
    // A width of 0 keeps this column in the list but out of sight.
    m_listFile.InsertColumn(3, LangString(10157), LVCFMT_CENTER, 0);
    m_listFile.InsertColumn(4, LangString(10154), LVCFMT_CENTER, 68);
    // The alarm list starts hidden, so the file list is the one shown first.
    m_listAlarm.ShowWindow(SW_HIDE);
    m_listAlarm.SetExtendedStyle(style);
    m_listAlarm.InsertColumn(0, LangString(10022), LVCFMT_CENTER, 130);
    m_listAlarm.InsertColumn(1, LangString(10018), LVCFMT_CENTER, 68);
    for (CListCtrl* list : {&m_listFile, &m_listAlarm}) {
        list->SetBkColor(RGB(0x46, 0x46, 0x46));
        list->SetTextBkColor(RGB(0x46, 0x46, 0x46));
        list->SetTextColor(RGB(0xA2, 0xA2, 0xA2));
    }
    CRect rc;
    GetClientRect(&rc);
    // WM_SIZE messages sent while the dialog was being created found the lists without windows and
    // returned early. This direct call puts the alarm list in place now that DDX has attached
    // them.
    OnSize(SIZE_RESTORED, rc.Width(), rc.Height());
    return TRUE;
}

void CDlgFileList::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // This guards against the WM_SIZE messages that arrive before DDX attaches the lists.
    if (m_listFile.GetSafeHwnd() == nullptr || m_listAlarm.GetSafeHwnd() == nullptr) return;
    // The alarm list lies exactly where the file list is.
    CRect rc;
    m_listFile.GetWindowRect(&rc);
    ScreenToClient(&rc);
    // Only the alarm list moves; the file list keeps its template size.
    m_listAlarm.MoveWindow(&rc);
}

void CDlgFileList::ShowList(int nIndex)
{
    // Index 0 shows the file list, and any other value shows the alarm list. The tab buttons'
    // selected states follow the same test.
    m_listFile.ShowWindow(nIndex == 0 ? SW_SHOW : SW_HIDE);
    m_listAlarm.ShowWindow(nIndex == 0 ? SW_HIDE : SW_SHOW);
    m_btnTabFile.SetSelected(nIndex == 0);
    m_btnTabAlarm.SetSelected(nIndex != 0);
}

void CDlgFileList::OnTabFile() { ShowList(0); }
void CDlgFileList::OnTabAlarm() { ShowList(1); }
void CDlgFileList::OnBtnFolder() { PostToMain(WM_COMMAND, kCommandFileOpen, 0); }
void CDlgFileList::OnBtnSearch() { PostToMain(WM_COMMAND, kCommandSearchDialog, 0); }

void CDlgFileList::OnClickFile(NMHDR* pNMHDR, LRESULT* pResult)
{
    // A list view's NM_CLICK carries an NMITEMACTIVATE. Its iItem is -1 when the click misses
    // every item, and that -1 is posted unchanged.
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    PostToMain(WM_FILELIST_NOTIFY, 1020, item->iItem);
    *pResult = 0;
}

void CDlgFileList::OnDblclkFile(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    // This posts the same notification as a single click but with code 1021. It then asks the main
    // window for panel 1 if the window implements IKorvaneMainWindow; otherwise dynamic_cast
    // yields null and that step is skipped.
    PostToMain(WM_FILELIST_NOTIFY, 1021, item->iItem);
    if (auto* pMain = dynamic_cast<IKorvaneMainWindow*>(AfxGetMainWnd())) pMain->ShowPanel(1);
    *pResult = 0;
}

// A double click in the alarm list is acknowledged with 0, and nothing else happens.
void CDlgFileList::OnDblclkAlarm(NMHDR*, LRESULT* pResult) { *pResult = 0; }
