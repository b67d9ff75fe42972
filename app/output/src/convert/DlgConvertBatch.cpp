// The batch conversion list: tasks and their rows, the queue run from timer 1, the context menu and
// the control bar's marks.

#include "DlgConvertBatch.h"

#include <algorithm>
#include <cstring>

#include <win/text.h>

#include "CommonFunc.h"
#include "DlgConvert.h"
#include "ClipMarks.h"
#include "Language.h"
#include "OutputChoice.h"
#include "Setting.h"

namespace {

void RegisterBatchTemplate()
{
    // The lambda runs once per process, so the dialog template is registered only on the first
    // construction of the dialog, however many batch dialogs are built later.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgConvertBatch::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 400;
        t.cy = 248;
        using D = CDlgConvertBatch;
        t.controls = {
            {L"BUTTON", D::IDC_GROUP, L"", 4, 20, 392, 180, BS_GROUPBOX},
            {L"SysListView32", D::IDC_LIST_TASKS, L"", 8, 28, 384, 168,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS},
            {L"STATIC", D::IDC_LABEL_FOLDER, L"输出目录", 8, 206, 60, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_FOLDER, L"", 70, 204, 322, 13, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER},
            {L"BUTTON", D::IDC_BTN_START, L"开始转换", 110, 224, 80, 16, WS_TABSTOP},
            {L"BUTTON", D::IDC_BTN_WINDOW, L"转换窗口", 210, 224, 80, 16, WS_TABSTOP},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

CString TimeText(const SYSTEMTIME& st)
{
    CString s;
    s.Format(L"%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    return s;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgConvertBatch, CDlgPopupBase)
    ON_BN_CLICKED(CDlgConvertBatch::IDC_BTN_START, &CDlgConvertBatch::OnBtnStart)
    ON_BN_CLICKED(CDlgConvertBatch::IDC_BTN_WINDOW, &CDlgConvertBatch::OnBtnWindow)
    ON_WM_TIMER()
    ON_NOTIFY(NM_CLICK, CDlgConvertBatch::IDC_LIST_TASKS, &CDlgConvertBatch::OnClickTasks)
    ON_NOTIFY(NM_DBLCLK, CDlgConvertBatch::IDC_LIST_TASKS, &CDlgConvertBatch::OnDblclkTasks)
    ON_NOTIFY(NM_RCLICK, CDlgConvertBatch::IDC_LIST_TASKS, &CDlgConvertBatch::OnRclickTasks)
    ON_NOTIFY(LVN_GETDISPINFO, CDlgConvertBatch::IDC_LIST_TASKS, &CDlgConvertBatch::OnGetdispinfoTasks)
    ON_COMMAND(CDlgConvertBatch::ID_CHECK_ALL, &CDlgConvertBatch::OnCheckAll)
    ON_COMMAND(CDlgConvertBatch::ID_CHECK_INVERT, &CDlgConvertBatch::OnCheckInvert)
    ON_COMMAND(CDlgConvertBatch::ID_DELETE_CHECKED, &CDlgConvertBatch::OnDeleteChecked)
    ON_COMMAND(CDlgConvertBatch::ID_DELETE_UNCHECKED, &CDlgConvertBatch::OnDeleteUnchecked)
    ON_COMMAND(CDlgConvertBatch::ID_DELETE_SELECTED, &CDlgConvertBatch::OnDeleteSelected)
    ON_WM_DESTROY()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgConvertBatch::CDlgConvertBatch(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterBatchTemplate(); }

// OnDestroy deletes the conversion dialog and sets the pointer to null, so after a normal window
// teardown this delete does nothing.
CDlgConvertBatch::~CDlgConvertBatch() { delete m_pConvertDlg; }

void CDlgConvertBatch::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST_TASKS, m_listTasks);
}

BOOL CDlgConvertBatch::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    // The checkbox style is what the queue reads: Start queues exactly the checked rows, and a
    // finished task has its box cleared.
    m_listTasks.SetExtendedStyle(m_listTasks.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES |
                                 LVS_EX_FULLROWSELECT);
    m_listTasks.InsertColumn(0, L"#", LVCFMT_LEFT, 40);
    // The state column's own caption (the text the table names is the speed caption).
    m_listTasks.InsertColumn(1, LangString(12064), LVCFMT_LEFT, 80);
    m_listTasks.InsertColumn(2, LangString(11066), LVCFMT_CENTER, 80);
    m_listTasks.InsertColumn(3, LangString(11102), LVCFMT_LEFT, 80);
    m_listTasks.InsertColumn(4, LangString(11103), LVCFMT_LEFT, 80);
    m_listTasks.InsertColumn(5, LangString(11087), LVCFMT_LEFT, 360);
    SetTitle(LangString(11067));
    SetDlgItemText(IDC_GROUP, L"");
    SetDlgItemText(IDC_BTN_START, LangString(11059));
    SetDlgItemText(IDC_BTN_WINDOW, LangString(10619));
    SetDlgItemText(IDC_LABEL_FOLDER, LangString(11054));
    SetDlgItemText(IDC_EDIT_FOLDER, CSetting::GetInstance()->GetPath(FALSE));
    // Hidden from the start: the conversion window is reached by a double click on a row.
    if (CWnd* w = GetDlgItem(IDC_BTN_WINDOW)) w->ShowWindow(SW_HIDE);
    // The conversion dialog is made hidden up front and reused for every task; m_pConvertDlg is
    // tested afterwards because the call may leave it null.
    ShowConvertDlg(m_pConvertDlg, this, SW_HIDE, TRUE);
    // A plugin name given before the dialog existed was only stored, so it is handed on here.
    if (m_pConvertDlg != nullptr && !m_strPlugin.empty()) m_pConvertDlg->SetPluginName(m_strPlugin.c_str());
    return TRUE;
}

void CDlgConvertBatch::SetPluginName(const char* name)
{
    // At most 48 chars are copied and the source need not be terminated; the copy is kept so
    // OnInitDialog can pass it on if the conversion dialog does not exist yet.
    m_strPlugin = name != nullptr ? std::string(name, strnlen(name, 48)) : std::string();
    if (m_pConvertDlg != nullptr) m_pConvertDlg->SetPluginName(m_strPlugin.c_str());
}

void CDlgConvertBatch::AddTask(const _tagRecGroup* pGroup, int nStart, int nEnd)
{
    if (pGroup == nullptr) return;
    // New tasks always start idle; the vector index is the list row index and the control bar mark
    // index, and every add and remove keeps the three in step.
    m_vecTasks.push_back(_tagConvertTask{*pGroup, nStart, nEnd, kIdle});
    if (m_listTasks.GetSafeHwnd() != nullptr) {
        const int row = m_listTasks.GetItemCount();
        // Text cells are callbacks, so nothing is stored in the control; OnGetdispinfoTasks fills
        // each cell from RowText whenever it is drawn.
        m_listTasks.InsertItem(row, LPSTR_TEXTCALLBACK);
        for (int col = 1; col <= 5; ++col)
            m_listTasks.SetItemText(row, col, LPSTR_TEXTCALLBACK);
        // A new row is checked, so the next Start queues it.
        m_listTasks.SetCheck(row, TRUE);
    }
    if (m_pCtrlBar != nullptr) m_pCtrlBar->AddMark(nStart, nEnd);
}

void CDlgConvertBatch::ClearTasks()
{
    m_vecTasks.clear();
    if (m_listTasks.GetSafeHwnd() != nullptr) m_listTasks.DeleteAllItems();
    if (m_pCtrlBar != nullptr) m_pCtrlBar->ClearMarks();
    // Its conversion window showed a task that is gone.
    if (m_pConvertDlg != nullptr) m_pConvertDlg->UnloadGroup();
}

CString CDlgConvertBatch::RowText(int nRow, int nColumn) const
{
    if (nRow < 0 || nRow >= GetTaskCount()) return CString();
    const _tagConvertTask& t = m_vecTasks[static_cast<size_t>(nRow)];
    // Offsets are compared with the duration in whole seconds. With nDuration 90500 ms the length
    // is 90, so nStart 95 falls back to 0 and column 3 shows the group's start time, while nEnd 90
    // is still accepted, as the end test uses <=.
    const int length = std::max(t.group.nDuration, 0) / 1000;
    const int64_t start = SystemTimeToTime64(t.group.stStart, FALSE);
    CString s;
    switch (nColumn) {
    case 0:
        s.Format(L"%d", nRow + 1);
        break;
    case 1: {
        // Index 0 is never read: state 0 and anything outside 1..5 leave the cell empty.
        static const int kStateText[] = {0, 11071, 11072, 11073, 12065, 12062};
        if (t.nState > 0 && t.nState < 6) s = LangString(kStateText[t.nState]);
        break;
    }
    case 2:
        s.Format(L"%d", t.group.nCount);
        break;
    case 3:
        s = TimeText(Time64ToSystemTime(start + (t.nStart >= 0 && t.nStart < length ? t.nStart : 0), FALSE));
        break;
    case 4:
        s = TimeText(Time64ToSystemTime(start + (t.nEnd >= 0 && t.nEnd <= length ? t.nEnd : 0), FALSE));
        break;
    case 5:
        // Only the group's first file name is shown, read up to 260 bytes and converted from
        // UTF-8.
        s = Utf8ToCString(std::string(t.group.szFile[0], strnlen(t.group.szFile[0], 260)).c_str());
        break;
    default:
        break;
    }
    return s;
}

void CDlgConvertBatch::OnGetdispinfoTasks(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    auto* di = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
    LVITEM& item = di->item;
    // Requests without a text buffer, or for rows past the task vector, are left untouched.
    if ((item.mask & LVIF_TEXT) == 0 || item.iItem < 0 || item.iItem >= GetTaskCount() || item.pszText == nullptr ||
        item.cchTextMax <= 0)
        return;
    const CString text = RowText(item.iItem, item.iSubItem);
    // The copy is capped by both 255 and the buffer. For a 300-char path with cchTextMax 260, n is
    // 255 and the terminator goes at index 255.
    const int n = std::min({text.GetLength(), 255, item.cchTextMax - 1});
    std::wmemcpy(item.pszText, text.GetString(), static_cast<size_t>(n));
    item.pszText[n] = 0;
}

void CDlgConvertBatch::OnShowWindow(BOOL bShow, UINT)
{
    // The folder may have been changed in a conversion dialog meanwhile.
    if (bShow) SetDlgItemText(IDC_EDIT_FOLDER, CSetting::GetInstance()->GetPath(FALSE));
}

void CDlgConvertBatch::RedrawRow(int nIndex) { m_listTasks.RedrawItems(nIndex, nIndex); }

void CDlgConvertBatch::OnBtnStart()
{
    if (m_pConvertDlg == nullptr || m_pConvertDlg->GetSafeHwnd() == nullptr) return;
    // A second press while running only stops the queue. The timer is left running, so the current
    // conversion finishes and OnTimer, seeing m_bRunning false, calls EndRun, which re-enables the
    // button kept disabled until then.
    if (m_bRunning) {
        m_bRunning = FALSE;
        if (CWnd* b = GetDlgItem(IDC_BTN_START)) {
            b->EnableWindow(FALSE);
            b->SetWindowText(LangString(11059));
        }
        return;
    }
    m_nCurrent = 0;
    const int rows = std::min(GetTaskCount(), m_listTasks.GetItemCount());
    // Checked rows become queued; unchecked rows that were queued, converting or stopped go back
    // to idle, while done and failed rows keep their state.
    for (int i = 0; i < rows; ++i) {
        _tagConvertTask& t = m_vecTasks[static_cast<size_t>(i)];
        if (m_listTasks.GetCheck(i)) {
            t.nState = kQueued;
        } else if (t.nState == kQueued || t.nState == kConverting || t.nState == kStopped) {
            t.nState = kIdle;
        }
    }
    m_listTasks.RedrawItems(0, rows - 1);
    int first = -1;
    for (int i = 0; i < rows && first < 0; ++i) {
        if (m_vecTasks[static_cast<size_t>(i)].nState == kQueued) first = i;
    }
    // With nothing checked no run starts and the button keeps its start caption.
    if (first < 0) {
        AfxMessageBox(LangString(11088), MB_OK);
        return;
    }
    // Failed rows are collected per run and reported by EndRun.
    m_vecFailedRows.clear();
    SetDlgItemText(IDC_EDIT_FOLDER, CSetting::GetInstance()->GetPath(FALSE));
    SetDlgItemText(IDC_BTN_START, LangString(11060));
    m_bRunning = TRUE;
    m_nCurrent = first;
    StartTask(first);
    // The queue advances only from OnTimer, which polls until the conversion dialog stops
    // converting.
    SetTimer(kTimerQueue, kQueueMs);
}

void CDlgConvertBatch::LoadTask(int nIndex)
{
    const _tagConvertTask& t = m_vecTasks[static_cast<size_t>(nIndex)];
    // Each task is loaded with an empty terminal info.
    const _tagTerminalInfo none{};
    m_pConvertDlg->LoadGroup(&t.group, &none);
    m_pConvertDlg->SetRange(t.nStart, t.nEnd);
}

void CDlgConvertBatch::StartTask(int nIndex)
{
    _tagConvertTask& t = m_vecTasks[static_cast<size_t>(nIndex)];
    // Only a queued task is started; it is marked converting before the load so its row shows the
    // new state at once.
    if (t.nState != kQueued) return;
    t.nState = kConverting;
    RedrawRow(nIndex);
    LoadTask(nIndex);
    m_pConvertDlg->Start(FALSE);
}

void CDlgConvertBatch::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimerQueue || m_pConvertDlg == nullptr) return;
    // While a conversion is busy the timer stays armed and this tick is skipped.
    if (m_pConvertDlg->IsConverting()) return;
    // The timer is killed before anything else and re-armed only when a next task starts, so a
    // finished run leaves no timer behind.
    KillTimer(kTimerQueue);
    if (m_nCurrent >= 0 && m_nCurrent < GetTaskCount()) {
        // Unchecking the finished row keeps a later Start from queuing it again.
        m_listTasks.SetCheck(m_nCurrent, FALSE);
        _tagConvertTask& t = m_vecTasks[static_cast<size_t>(m_nCurrent)];
        if (t.nState == kConverting) {
            // A conversion that could not open, start or finish is no done task.
            if (m_pConvertDlg->GetLastOutcome() == CDlgConvert::kOutcomeFailed) {
                t.nState = kFailed;
                // Stored 1-based, matching the numbers shown in column 0.
                m_vecFailedRows.push_back(m_nCurrent + 1);
            } else {
                t.nState = kDone;
            }
            RedrawRow(m_nCurrent);
        }
    }
    int index = m_listTasks.GetItemCount();
    if (m_bRunning) {
        index = m_nCurrent;
        // The current row is no longer queued, so the search moves past it. With rows 0 done, 1
        // idle and 2 queued, the next task is row 2.
        while (index < GetTaskCount() && m_vecTasks[static_cast<size_t>(index)].nState != kQueued)
            ++index;
        if (index < GetTaskCount()) {
            m_nCurrent = index;
            StartTask(index);
            SetTimer(kTimerQueue, kQueueMs);
        }
    }
    // When stopped, index is the row count directly; when running with no queued row left, the
    // search ends at the task count. Either way the run ends here.
    if (index == m_listTasks.GetItemCount()) EndRun();
}

void CDlgConvertBatch::EndRun()
{
    // A close question still open from OnCancel is withdrawn, since the run it asked about is
    // over.
    m_closeQuestion.Withdraw();
    for (int i = 0; i < GetTaskCount(); ++i) {
        if (m_vecTasks[static_cast<size_t>(i)].nState == kQueued) {
            // Rows still queued when the run ends, such as after Stop, are shown as stopped; Start
            // later turns them back to idle or queued.
            m_vecTasks[static_cast<size_t>(i)].nState = kStopped;
            RedrawRow(i);
        }
    }
    m_bRunning = FALSE;
    if (CWnd* b = GetDlgItem(IDC_BTN_START)) {
        b->SetWindowText(LangString(11059));
        b->EnableWindow(TRUE);
    }
    CString text = LangString(11082);
    if (!m_vecFailedRows.empty()) text += L"\n" + NumbersLine(12063, m_vecFailedRows);
    const CString target = m_pConvertDlg != nullptr ? m_pConvertDlg->GetTargetPath() : CString();
    // The finished message points at the folder of the last target path, or at the configured
    // output folder when there is none.
    ShowOutputFinished(text, target.IsEmpty() ? CSetting::GetInstance()->GetPath(FALSE) : FolderOfPath(target));
}

void CDlgConvertBatch::OnClickTasks(NMHDR*, LRESULT* pResult) { *pResult = m_bRunning ? 1 : 0; }

void CDlgConvertBatch::OnDblclkTasks(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    if (nm == nullptr || nm->iItem < 0 || nm->iItem >= GetTaskCount()) return;
    if (m_pConvertDlg == nullptr || m_pConvertDlg->GetSafeHwnd() == nullptr) return;
    // While running, the conversion window is left on the task being converted and only brought
    // into view.
    if (!m_bRunning) LoadTask(nm->iItem);
    m_pConvertDlg->ShowWindow(SW_SHOW);
}

void CDlgConvertBatch::OnRclickTasks(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    CMenu menu;
    CMenu own;
    // The first submenu of IDR_MENU is used when it loads, else an empty popup; either way it is
    // emptied and rebuilt so only this list's commands appear.
    CMenu* sub = menu.LoadMenu(IDR_MENU) ? menu.GetSubMenu(0) : nullptr;
    if (sub == nullptr) {
        if (!own.CreatePopupMenu()) return;
        sub = &own;
    }
    while (sub->GetMenuItemCount() > 0)
        sub->DeleteMenu(0, MF_BYPOSITION);
    sub->AppendMenu(MF_STRING, ID_CHECK_ALL, LangString(11062));
    sub->AppendMenu(MF_STRING, ID_CHECK_INVERT, LangString(11063));
    sub->AppendMenu(MF_SEPARATOR);
    // Deleting the selection is offered only when some row is selected.
    if (m_listTasks.GetSelectedCount() > 0) sub->AppendMenu(MF_STRING, ID_DELETE_SELECTED, LangString(10039));
    sub->AppendMenu(MF_STRING, ID_DELETE_CHECKED, LangString(11064));
    sub->AppendMenu(MF_STRING, ID_DELETE_UNCHECKED, LangString(11065));
    POINT pt{};
    GetCursorPos(&pt);
    // This dialog owns the menu, so the chosen command reaches the ON_COMMAND handlers above.
    sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

void CDlgConvertBatch::OnCheckAll()
{
    if (m_bRunning) return;
    for (int i = 0; i < m_listTasks.GetItemCount(); ++i)
        m_listTasks.SetCheck(i, TRUE);
}

void CDlgConvertBatch::OnCheckInvert()
{
    if (m_bRunning) return;
    for (int i = 0; i < m_listTasks.GetItemCount(); ++i)
        m_listTasks.SetCheck(i, !m_listTasks.GetCheck(i));
}

void CDlgConvertBatch::RemoveRow(int nIndex)
{
    // Removes the task, its list row and its control bar mark at the same index, so the three stay
    // aligned.
    if (nIndex < 0 || nIndex >= GetTaskCount()) return;
    m_vecTasks.erase(m_vecTasks.begin() + nIndex);
    m_listTasks.DeleteItem(nIndex);
    if (m_pCtrlBar != nullptr) m_pCtrlBar->RemoveMark(nIndex);
}

void CDlgConvertBatch::OnDeleteChecked()
{
    if (m_bRunning) return;
    // Walking from the last row down keeps unvisited indices valid. With rows 1 and 3 checked,
    // removing 3 first leaves row 1 where it was.
    for (int i = m_listTasks.GetItemCount() - 1; i >= 0; --i) {
        if (m_listTasks.GetCheck(i)) RemoveRow(i);
    }
}

void CDlgConvertBatch::OnDeleteUnchecked()
{
    if (m_bRunning) return;
    for (int i = m_listTasks.GetItemCount() - 1; i >= 0; --i) {
        if (!m_listTasks.GetCheck(i)) RemoveRow(i);
    }
}

void CDlgConvertBatch::OnDeleteSelected()
{
    if (m_bRunning) return;
    // Selected rows are gathered first because each removal would change what GetNextItem returns;
    // they are then removed from the highest index down.
    std::vector<int> selected;
    for (int i = m_listTasks.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_listTasks.GetNextItem(i, LVNI_SELECTED))
        selected.push_back(i);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        RemoveRow(*it);
}

void CDlgConvertBatch::OnBtnWindow()
{
    if (m_pConvertDlg == nullptr || m_pConvertDlg->GetSafeHwnd() == nullptr) return;
    m_pConvertDlg->ShowWindow(m_pConvertDlg->IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

// Cancel only hides the dialog, so its tasks survive. During a run the user must confirm, and OK
// stops the queue as the Stop button does; the current conversion still finishes and the timer
// ends the run.
void CDlgConvertBatch::OnCancel()
{
    if (m_bRunning) {
        if (m_closeQuestion.Ask(LangString(11084), MB_OKCANCEL) != IDOK) return;
        OnBtnStart();
    }
    ShowWindow(SW_HIDE);
}

void CDlgConvertBatch::OnDestroy()
{
    // The timer is killed first so no tick runs while the conversion dialog is torn down below.
    KillTimer(kTimerQueue);
    CDlgPopupBase::OnDestroy();
    if (m_pConvertDlg != nullptr) {
        if (m_pConvertDlg->GetSafeHwnd() != nullptr) m_pConvertDlg->DestroyWindow();
        delete m_pConvertDlg;
        m_pConvertDlg = nullptr;
    }
}
