// The search dialog.
#include "DlgSearchFile.h"

#include "Language.h"
#include "MainWindow.h"

namespace {

void RegisterSearchTemplate()
{
    // The lambda runs once to initialise the static, so the template is registered only once
    // however many dialogs are built.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgSearchFile::IDD;
        t.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
        t.cx = 262;
        t.cy = 214;
        using D = CDlgSearchFile;
        // Positions and sizes are in dialog units.
        t.controls = {
            {L"STATIC", D::IDC_LABEL_DISK, L"", 8, 10, 40, 10, SS_LEFT},
            {L"COMBOBOX", D::IDC_COMBO_DISK, L"", 50, 8, 144, 13,
             WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
            {L"STATIC", D::IDC_LABEL_FOLDER, L"", 8, 28, 40, 10, SS_LEFT},
            {L"COMBOBOX", D::IDC_COMBO_FOLDER, L"", 50, 26, 144, 13, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
            {L"STATIC", D::IDC_LABEL_START, L"", 8, 46, 40, 10, SS_LEFT},
            {L"SysDateTimePick32", D::IDC_TIME_START, L"", 50, 44, 80, 13,
             WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN},
            {L"STATIC", D::IDC_LABEL_END, L"", 8, 64, 40, 10, SS_LEFT},
            {L"SysDateTimePick32", D::IDC_TIME_END, L"", 50, 62, 80, 13,
             WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN},
            {L"STATIC", D::IDC_LABEL_LINES, L"", 8, 82, 60, 10, SS_LEFT},
            {L"SysListView32", D::IDC_LIST_LINES, L"", 8, 94, 186, 112,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOSORTHEADER},
            {L"BUTTON", IDOK, L"OK", 204, 8, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
            {L"BUTTON", IDCANCEL, L"Cancel", 204, 26, 50, 14, WS_TABSTOP},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// "a//b" -> "a/b", with a trailing "/".
CString NormalizeDisk(CString d)
{
    d.Trim();
    // One Replace pass can leave a double slash behind: "a///b" becomes "a//b", and a second pass
    // gives "a/b". Text that is empty after trimming stays empty and gets no slash.
    while (d.Find(L"//") >= 0)
        d.Replace(L"//", L"/");
    if (!d.IsEmpty() && d[d.GetLength() - 1] != L'/') d += L'/';
    return d;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgSearchFile, CDialog)
    ON_CBN_SELCHANGE(CDlgSearchFile::IDC_COMBO_DISK, &CDlgSearchFile::OnSelchangeDisk)
    ON_CBN_SELCHANGE(CDlgSearchFile::IDC_COMBO_FOLDER, &CDlgSearchFile::OnSelchangeFolder)
    ON_NOTIFY(LVN_ITEMCHANGED, CDlgSearchFile::IDC_LIST_LINES, &CDlgSearchFile::OnItemchangedLines)
END_MESSAGE_MAP()

CDlgSearchFile::CDlgSearchFile(CWnd* pParent)
    : CDialog(IDD, pParent), m_timeEnd(2000, 1, 1, 23, 59, 59), m_timeStart(2000, 1, 1, 0, 0, 1)
{
    RegisterSearchTemplate();
}

void CDlgSearchFile::SetTypes(const CString names[], const int states[], int count)
{
    // The count is clamped to 0..kMaxLines. Null arrays give empty names and a state of 0.
    if (count < 0) count = 0;
    if (count > kMaxLines) count = kMaxLines;
    m_nLines = count;
    for (int i = 0; i < count; ++i) {
        m_strLineName[i] = names != nullptr ? names[i] : CString();
        m_nLineState[i] = states != nullptr ? states[i] : 0;
    }
}

void CDlgSearchFile::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMBO_FOLDER, m_cmbFolder);
    DDX_Control(pDX, IDC_LIST_LINES, m_listLines);
    DDX_Control(pDX, IDC_TIME_START, m_timeStartCtrl);
    DDX_Control(pDX, IDC_TIME_END, m_timeEndCtrl);
    DDX_Control(pDX, IDC_COMBO_DISK, m_cmbDisk);
    DDX_DateTimeCtrl(pDX, IDC_TIME_END, m_timeEnd);
    DDX_DateTimeCtrl(pDX, IDC_TIME_START, m_timeStart);
    // A mount root may be long: no cut here.
    DDX_Text(pDX, IDC_COMBO_DISK, m_strDisk);
    DDX_Text(pDX, IDC_COMBO_FOLDER, m_strFolder);
}

BOOL CDlgSearchFile::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_LABEL_DISK, LangString(11100));
    SetDlgItemText(IDC_LABEL_FOLDER, LangString(11101));
    SetDlgItemText(IDC_LABEL_START, LangString(11102));
    SetDlgItemText(IDC_LABEL_END, LangString(11103));
    SetDlgItemText(IDC_LABEL_LINES, LangString(10017));
    SetDlgItemText(IDOK, LangString(10001));
    SetDlgItemText(IDCANCEL, LangString(10003));
    // When no disk text was preset, the last drive listed is selected.
    const int disks = LoadDisks();
    if (m_strDisk.IsEmpty() && disks > 0) m_cmbDisk.SetCurSel(disks - 1);
    LoadFolders();
    InitLineList();
    SetWindowText(LangString(11104));
    // The check states are applied after InitLineList has created the rows.
    ApplyCheckStates();
    UpdateIONames();
    return TRUE;
}

int CDlgSearchFile::LoadDisks()
{
    int added = 0;
    for (const std::wstring& root : GetLogicalDriveRoots()) {
        // CD drives are left out of the list.
        if (GetDriveType(root.c_str()) == DRIVE_CDROM) continue;
        m_cmbDisk.AddString(root.c_str());
        ++added;
    }
    return added;
}

CString CDlgSearchFile::GetDiskText()
{
    // With no drives listed, the disk text is empty even if m_strDisk holds text.
    if (m_cmbDisk.GetCount() == 0) return CString();
    CString d = m_strDisk;
    const int sel = m_cmbDisk.GetCurSel();
    // A selected entry wins over the typed text. With no selection, the text from the last
    // UpdateData is used.
    if (sel >= 0) m_cmbDisk.GetLBText(sel, d);
    return d;
}

BOOL CDlgSearchFile::IsDayFolderName(const CString& name)
{
    // The name must be ten characters with dashes at positions 4 and 7 and digits everywhere else.
    // The values must also form a real day, so day 31 in a 30-day month fails the COleDateTime
    // check.
    if (name.GetLength() != 10 || name[4] != L'-' || name[7] != L'-') return FALSE;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (name[i] < L'0' || name[i] > L'9') return FALSE;
    }
    const int y = _wtoi(name.Left(4)), m = _wtoi(name.Mid(5, 2)), d = _wtoi(name.Mid(8, 2));
    return COleDateTime(y, m, d, 0, 0, 0).GetStatus() == COleDateTime::valid ? TRUE : FALSE;
}

void CDlgSearchFile::LoadFolders()
{
    m_cmbFolder.ResetContent();
    m_vecFolder.clear();
    const CString d = NormalizeDisk(GetDiskText());
    if (d.IsEmpty()) return;
    WIN32_FIND_DATAW fd{};
    // The pattern "*" lists every entry directly under the normalised disk path.
    HANDLE h = FindFirstFileW(d + L"*", &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsDayFolderName(fd.cFileName)) {
            m_vecFolder.emplace_back(fd.cFileName);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    for (const CString& f : m_vecFolder)
        m_cmbFolder.AddString(f);
    // Folders keep the order in which the search returned them, and the first one is selected.
    if (!m_vecFolder.empty()) m_cmbFolder.SetCurSel(0);
}

void CDlgSearchFile::BuildFolderPath()
{
    const CString d = NormalizeDisk(GetDiskText());
    const int sel = m_cmbFolder.GetCurSel();
    if (m_cmbFolder.GetCount() > 0 && !d.IsEmpty() && sel >= 0) {
        CString folder;
        m_cmbFolder.GetLBText(sel, folder);
        // The path is the disk plus the folder name, with no trailing slash.
        m_strPath = d + folder;
    } else {
        m_strPath.Empty();
    }
}

void CDlgSearchFile::InitLineList()
{
    // While m_bFilling is set, OnItemchangedLines ignores the check changes made here.
    m_bFilling = true;
    m_listLines.SetExtendedStyle(m_listLines.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    m_listLines.DeleteAllItems();
    CRect rc;
    m_listLines.GetClientRect(&rc);
    m_listLines.InsertColumn(0, LangString(10018), LVCFMT_CENTER, rc.Width() - 5);
    for (int i = 0; i < m_nLines; ++i)
        m_listLines.InsertItem(i, m_strLineName[i]);
    // The extra last row, at index m_nLines, is the "all" row.
    m_listLines.InsertItem(m_nLines, LangString(10019));
    m_bFilling = false;
}

void CDlgSearchFile::ApplyCheckStates()
{
    m_bFilling = true;
    bool all = true;
    for (int i = 0; i < m_nLines; ++i) {
        m_listLines.SetCheck(i, m_nLineState[i] == 1);
        // With no lines, all stays true, so the "all" row starts checked.
        all = all && m_nLineState[i] == 1;
    }
    m_listLines.SetCheck(m_nLines, all);
    m_bAll = all ? TRUE : FALSE;
    m_bFilling = false;
}

void CDlgSearchFile::ReadCheckStates()
{
    for (int i = 0; i < m_nLines; ++i)
        m_nLineState[i] = m_listLines.GetCheck(i) ? 1 : 0;
}

void CDlgSearchFile::UpdateIONames()
{
    UpdateData(TRUE);
    BuildFolderPath();
    // The recorder's own input names are not known before the search: the rows keep the defaults.
    for (int i = 0; i < m_nLines && i < 16; ++i) {
        CString text;
        text.Format(L"I/O_%d", i + 1);
        m_listLines.SetItemText(i, 0, text);
    }
}

void CDlgSearchFile::OnSelchangeDisk()
{
    LoadFolders();
    UpdateIONames();
}

void CDlgSearchFile::OnSelchangeFolder() { UpdateIONames(); }

void CDlgSearchFile::OnItemchangedLines(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    if (m_bFilling) return;
    const auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    // Only changes to the state image, which is the checkbox, go on. Selection and focus changes
    // stop here.
    if ((nm->uChanged & LVIF_STATE) == 0 || ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
    m_bFilling = true;
    // Toggling the "all" row checks or clears every line. The m_bAll comparison stops the echo
    // notifications that these SetCheck calls raise.
    if (nm->iItem == m_nLines) {
        const BOOL checked = m_listLines.GetCheck(m_nLines);
        if (checked && !m_bAll) {
            for (int i = 0; i < m_nLines; ++i)
                m_listLines.SetCheck(i, TRUE);
            m_bAll = TRUE;
        } else if (!checked && m_bAll) {
            for (int i = 0; i < m_nLines; ++i)
                m_listLines.SetCheck(i, FALSE);
            m_bAll = FALSE;
        }
    } else if (nm->iItem >= 0 && !m_listLines.GetCheck(nm->iItem) && m_listLines.GetCheck(m_nLines)) {
        m_bAll = FALSE;
        m_listLines.SetCheck(m_nLines, FALSE);
    }
    m_bFilling = false;
}

void CDlgSearchFile::OnOK()
{
    if (!UpdateData(TRUE)) return;
    m_strDisk.Trim();
    if (m_strDisk.IsEmpty()) {
        AfxMessageBox(LangString(11108), MB_OK);
        return;
    }
    m_strDisk = NormalizeDisk(m_strDisk);
    // The disk must exist as a directory.
    const DWORD attr = GetFileAttributesW(m_strDisk);
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        AfxMessageBox(LangString(11108), MB_OK);
        return;
    }
    BuildFolderPath();
    // The search is of one day folder: without one there is nothing to search.
    if (m_strPath.IsEmpty()) {
        AfxMessageBox(LangString(12150), MB_OK);
        return;
    }
    // The boxes hold times only: the day is the chosen folder's.
    CString folder;
    // The selection is valid here, because BuildFolderPath left a path only when the selection was
    // 0 or more.
    m_cmbFolder.GetLBText(m_cmbFolder.GetCurSel(), folder);
    // The folder name has already passed IsDayFolderName, so these positions hold the year, month
    // and day.
    const int y = _wtoi(folder.Left(4)), m = _wtoi(folder.Mid(5, 2)), d = _wtoi(folder.Mid(8, 2));
    m_timeStart = COleDateTime(y, m, d, m_timeStart.GetHour(), m_timeStart.GetMinute(), m_timeStart.GetSecond());
    m_timeEnd = COleDateTime(y, m, d, m_timeEnd.GetHour(), m_timeEnd.GetMinute(), m_timeEnd.GetSecond());
    // A start equal to the end is allowed.
    if (m_timeStart > m_timeEnd) {
        AfxMessageBox(LangString(11092), MB_OK);
        return;
    }
    // The line states are read only when every check has passed.
    ReadCheckStates();
    EndDialog(IDOK);
}

BOOL CSearchDialogRunner::Run(CWnd* pParent, SYSTEMTIME& start, SYSTEMTIME& end, CString& path, int* pStates,
                              int nCount)
{
    CDlgSearchFile dlg(pParent);
    // When the parent does not have this interface, the line names stay empty.
    dlg.m_pOwner = dynamic_cast<IKorvaneMainWindow*>(pParent);
    dlg.m_timeStart = COleDateTime(start);
    dlg.m_timeEnd = COleDateTime(end);
    // The count is capped at kMaxLines, the same limit SetTypes applies.
    const int count = std::min(nCount, static_cast<int>(CDlgSearchFile::kMaxLines));
    CString names[CDlgSearchFile::kMaxLines];
    for (int i = 0; i < count; ++i) {
        if (dlg.m_pOwner != nullptr) names[i] = dlg.m_pOwner->GetLineName(i);
    }
    dlg.SetTypes(names, pStates, count);
    // The optional hook can adjust the dialog before it is shown.
    if (m_fnPrepare) m_fnPrepare(dlg);
    if (dlg.DoModal() != IDOK) return FALSE;
    SYSTEMTIME st{};
    // If a conversion fails, the caller's original time is left unchanged.
    if (dlg.m_timeStart.GetAsSystemTime(st)) start = st;
    if (dlg.m_timeEnd.GetAsSystemTime(st)) end = st;
    path = dlg.m_strPath;
    // Only the first count states are copied back, and none when pStates is null.
    for (int i = 0; i < count && pStates != nullptr; ++i)
        pStates[i] = dlg.m_nLineState[i];
    return TRUE;
}

CSearchDialogRunner* GetSearchDialogRunner()
{
    // A single runner is shared by every caller.
    static CSearchDialogRunner runner;
    return &runner;
}
