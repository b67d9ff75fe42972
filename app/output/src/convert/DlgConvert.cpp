// The conversion dialog: channel list, range, naming rule and container; the input check; one MP4
// or one AVI per channel in turn; progress, stop and the outcome of the last run.

#include "DlgConvert.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <win/files.h>
#include <win/text.h>
#include <win/ui/Shell.h>

#include "CommonFunc.h"
#include "Language.h"
#include "MainWindow.h"
#include "OutputChoice.h"
#include "OutputFailure.h"
#include "OutputNames.h"
#include "SearchTypes.h"
#include "Setting.h"
#include "WindowMessages.h"

namespace {

void RegisterConvertTemplate()
{
    // The template is registered once per process, the first time a dialog is constructed, through
    // a static initialised by a lambda.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgConvert::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 330;
        t.cy = 282;
        using D = CDlgConvert;
        const DWORD ro = ES_READONLY | ES_AUTOHSCROLL | WS_BORDER;
        t.controls = {
            {L"STATIC", D::IDC_LABEL_FILES, L"选择文件", 8, 24, 120, 10, SS_LEFT},
            {L"SysListView32", D::IDC_LIST_CHANNELS, L"", 8, 36, 314, 70,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL},
            {L"STATIC", D::IDC_LABEL_TIME, L"文件时间", 8, 114, 60, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_SPAN, L"", 70, 112, 252, 13, ro},
            {L"STATIC", D::IDC_LABEL_RANGE, L"转换范围", 8, 132, 60, 10, SS_LEFT},
            {L"SysDateTimePick32", D::IDC_TIME_START, L"", 70, 130, 112, 13, WS_TABSTOP | DTS_UPDOWN},
            {L"STATIC", D::IDC_LABEL_TO, L"至", 186, 132, 16, 10, SS_CENTER},
            {L"SysDateTimePick32", D::IDC_TIME_END, L"", 206, 130, 116, 13, WS_TABSTOP | DTS_UPDOWN},
            {L"STATIC", D::IDC_LABEL_NAME, L"导出文件名", 8, 150, 60, 10, SS_LEFT},
            {L"COMBOBOX", D::IDC_COMBO_NAME, L"", 70, 148, 130, 13, WS_TABSTOP | CBS_DROPDOWNLIST},
            {L"STATIC", D::IDC_LABEL_AUDIO, L"选择音频", 8, 168, 60, 10, SS_LEFT},
            {L"COMBOBOX", D::IDC_COMBO_AUDIO, L"", 70, 166, 130, 13, WS_TABSTOP | CBS_DROPDOWNLIST},
            {L"BUTTON", D::IDC_CHECK_MP4, L"", 8, 185, 12, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
            {L"STATIC", D::IDC_LABEL_MP4, L"转换成MP4格式（需要进行H264解码，然后再进行MP4编码，转换速度较慢)", 22, 185,
             300, 10, SS_LEFT},
            {L"STATIC", D::IDC_LABEL_FOLDER, L"输出目录", 8, 204, 60, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_FOLDER, L"", 70, 202, 180, 13, ro},
            {L"BUTTON", D::IDC_BTN_CHANGE, L"更改", 254, 202, 32, 13, WS_TABSTOP},
            {L"BUTTON", D::IDC_BTN_OPEN_FOLDER, L"打开", 290, 202, 32, 13, WS_TABSTOP},
            {L"STATIC", D::IDC_LABEL_TARGET, L"目标文件", 8, 222, 60, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_TARGET, L"", 70, 220, 216, 13, ro},
            {L"BUTTON", D::IDC_BTN_SHOW_TARGET, L"打开", 290, 220, 32, 13, WS_TABSTOP},
            {L"STATIC", D::IDC_LABEL_PROGRESS, L"转换进度", 8, 240, 60, 10, SS_LEFT},
            {L"msctls_progress32", D::IDC_PROGRESS, L"", 70, 240, 252, 10, WS_BORDER},
            {L"BUTTON", D::IDC_BTN_START, L"开始转换", 125, 258, 80, 16, WS_TABSTOP},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// Record paths are fixed UTF-8 fields that may lack a terminator, so strnlen stops at 260 bytes.
CString RecordPath(const char* p) { return Utf8ToCString(std::string(p, strnlen(p, 260)).c_str()); }

}  // namespace

BOOL ShowConvertDlg(CDlgConvert*& pSlot, CWnd* pParent, int nCmdShow, BOOL bCenter)
{
    // One dialog per slot: when the slot already holds one, TRUE is returned without creating or
    // showing anything.
    if (pSlot != nullptr) return TRUE;
    auto* dlg = new CDlgConvert(pParent);
    // A failed Create deletes the object, so the slot stays null and a later call can try again.
    if (!dlg->Create(CDlgConvert::IDD, pParent)) {
        delete dlg;
        return FALSE;
    }
    pSlot = dlg;
    dlg->ShowWindow(nCmdShow);
    if (bCenter) dlg->CenterWindow();
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDlgConvert, CDlgPopupBase)
    ON_BN_CLICKED(CDlgConvert::IDC_BTN_START, &CDlgConvert::OnBtnStart)
    ON_BN_CLICKED(CDlgConvert::IDC_BTN_CHANGE, &CDlgConvert::OnBtnChange)
    ON_BN_CLICKED(CDlgConvert::IDC_BTN_OPEN_FOLDER, &CDlgConvert::OnBtnOpenFolder)
    ON_BN_CLICKED(CDlgConvert::IDC_BTN_SHOW_TARGET, &CDlgConvert::OnBtnShowTarget)
    ON_NOTIFY(NM_DBLCLK, CDlgConvert::IDC_LIST_CHANNELS, &CDlgConvert::OnDblclkChannels)
    ON_NOTIFY(LVN_ITEMCHANGED, CDlgConvert::IDC_LIST_CHANNELS, &CDlgConvert::OnItemchangedChannels)
    ON_MESSAGE(WM_CONVERT_PROGRESS, &CDlgConvert::OnConvertProgress)
    ON_WM_DESTROY()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgConvert::CDlgConvert(CWnd* pParent) : CDlgPopupBase(IDD, pParent)
{
    RegisterConvertTemplate();
    // Both range times start at the current time until a group is loaded.
    m_timeStart = COleDateTime::GetCurrentTime();
    m_timeEnd = m_timeStart;
    // -1 marks an empty pending slot, as TakeCheckedRows does.
    std::fill(std::begin(m_nPendingRows), std::end(m_nPendingRows), -1);
}

CDlgConvert::~CDlgConvert() = default;

void CDlgConvert::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TIME_END, m_timeEndCtrl);
    DDX_Control(pDX, IDC_TIME_START, m_timeStartCtrl);
    DDX_Control(pDX, IDC_COMBO_AUDIO, m_cmbAudio);
    DDX_Control(pDX, IDC_LIST_CHANNELS, m_listChannels);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_COMBO_NAME, m_cmbName);
    DDX_DateTimeCtrl(pDX, IDC_TIME_START, m_timeStart);
    DDX_DateTimeCtrl(pDX, IDC_TIME_END, m_timeEnd);
}

BOOL CDlgConvert::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    m_listChannels.SetExtendedStyle(m_listChannels.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES |
                                    LVS_EX_FULLROWSELECT);
    m_listChannels.InsertColumn(0, LangString(10004), LVCFMT_LEFT, 60);
    m_listChannels.InsertColumn(1, LangString(10023), LVCFMT_LEFT, 80);
    m_listChannels.InsertColumn(2, LangString(11087), LVCFMT_LEFT, 360);
    m_timeStartCtrl.SetFormat(L"yyyy-MM-dd HH:mm:ss");
    m_timeEndCtrl.SetFormat(L"yyyy-MM-dd HH:mm:ss");
    SetDlgItemText(IDC_EDIT_FOLDER, CSetting::GetInstance()->GetPath(FALSE));
    m_progress.SetRange(0, 100);
    static const struct {
        int id;
        int text;
    } kTexts[] = {{IDC_LABEL_FILES, 11051},     {IDC_LABEL_TIME, 11086},   {IDC_LABEL_RANGE, 11089},
                  {IDC_LABEL_TO, 11093},        {IDC_LABEL_NAME, 10106},   {IDC_LABEL_AUDIO, 11091},
                  {IDC_LABEL_MP4, 11090},       {IDC_LABEL_FOLDER, 11054}, {IDC_BTN_CHANGE, 11057},
                  {IDC_BTN_OPEN_FOLDER, 11058}, {IDC_LABEL_TARGET, 11061}, {IDC_BTN_SHOW_TARGET, 11058},
                  {IDC_LABEL_PROGRESS, 11055},  {IDC_BTN_START, 11059}};
    for (const auto& t : kTexts)
        SetDlgItemText(t.id, LangString(t.text));
    m_cmbName.AddString(LangString(10104));
    m_cmbName.AddString(LangString(10105));
    m_cmbName.SetCurSel(0);
    SetTitle(LangString(11004));
    UpdateData(FALSE);
    return TRUE;
}

void CDlgConvert::OnShowWindow(BOOL bShow, UINT)
{
    // The other conversion dialog may have changed the folder meanwhile.
    if (bShow) SetDlgItemText(IDC_EDIT_FOLDER, CSetting::GetInstance()->GetPath(FALSE));
}

void CDlgConvert::SetPluginName(const char* name)
{
    std::memset(m_szPluginName, 0, sizeof(m_szPluginName));
    // At most 47 bytes are copied, and the memset leaves the rest zero, so the name always ends in
    // a terminator.
    if (name != nullptr) std::strncpy(m_szPluginName, name, sizeof(m_szPluginName) - 1);
}

std::string CDlgConvert::PluginName() const
{
    // A name set on the dialog wins. Otherwise the main window is asked if it implements the
    // interface, else the name is empty.
    if (m_szPluginName[0] != 0) return std::string(m_szPluginName, strnlen(m_szPluginName, 48));
    char name[48] = {};
    if (const auto* main = dynamic_cast<const IKorvaneMainWindow*>(AfxGetMainWnd())) main->GetPluginName(name);
    return std::string(name, strnlen(name, 48));
}

void CDlgConvert::LoadGroup(const _tagRecGroup* pGroup, const _tagTerminalInfo* pTerminal)
{
    // A group cannot be swapped in during a conversion; the call is ignored.
    if (pGroup == nullptr || IsConverting()) return;
    // A fresh load cancels any unload that UnloadGroup queued during a run.
    m_bUnloadAfterRun = FALSE;
    // The target shown is the last conversion's of the recording held; another has none yet.
    if (!(MakeGroupKey(*pGroup) == MakeGroupKey(m_Group))) SetDlgItemText(IDC_EDIT_TARGET, L"");
    // m_bLoading makes OnItemchangedChannels ignore the check changes made while rows are filled
    // in, so RebuildAudio does not run once per row.
    m_bLoading = TRUE;
    m_Group = *pGroup;
    m_Terminal = pTerminal != nullptr ? *pTerminal : _tagTerminalInfo{};
    m_listChannels.DeleteAllItems();
    m_cmbAudio.ResetContent();
    // At most 16 channels are listed, even when nCount says more.
    const int n = std::clamp(static_cast<int>(m_Group.nCount), 0, 16);
    for (int i = 0; i < n; ++i) {
        CString text;
        text.Format(L" %d", m_Group.nChannel[i] + 1);
        m_listChannels.InsertItem(i, text);
        m_listChannels.SetItemText(i, 1, L"");
        m_listChannels.SetItemText(i, 2, RecordPath(m_Group.szFile[i]).Left(259));
        m_listChannels.SetCheck(i, TRUE);
        text.Format(L"%s %d", LangString(10004).GetString(), m_Group.nChannel[i] + 1);
        const int item = m_cmbAudio.AddString(text);
        // The item data holds the channel number, so RebuildAudio can keep the same channel
        // selected after it refills the list.
        m_cmbAudio.SetItemData(item, static_cast<DWORD_PTR>(m_Group.nChannel[i]));
    }
    m_cmbAudio.SetCurSel(0);
    m_llGroupStart = SystemTimeToTime64(m_Group.stStart, FALSE);
    // nDuration is in milliseconds and the end falls on a whole second. Example: 90500 ms gives
    // end = start + 90.
    m_llGroupEnd = m_llGroupStart + std::max(m_Group.nDuration, 0) / 1000;
    const SYSTEMTIME s = m_Group.stStart;
    const SYSTEMTIME e = Time64ToSystemTime(m_llGroupEnd, FALSE);
    CString span;
    // Only the start carries the date; the end shows its time alone.
    span.Format(L"%04d-%02d-%02d %02d:%02d:%02d - %02d:%02d:%02d", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute,
                s.wSecond, e.wHour, e.wMinute, e.wSecond);
    SetDlgItemText(IDC_EDIT_SPAN, span);
    const SYSTEMTIME start = Time64ToSystemTime(m_llGroupStart, FALSE);
    m_timeStartCtrl.SetTime(&start);
    m_timeEndCtrl.SetTime(&e);
    // UpdateData(TRUE) pulls the times just set on the controls into m_timeStart and m_timeEnd.
    UpdateData(TRUE);
    m_progress.SetPos(0);
    m_bLoading = FALSE;
}

void CDlgConvert::UnloadGroup()
{
    if (GetSafeHwnd() == nullptr) return;
    // During a conversion the unload is only flagged; AfterRun carries it out once the run ends.
    if (IsConverting()) {
        m_bUnloadAfterRun = TRUE;
        return;
    }
    m_bUnloadAfterRun = FALSE;
    m_bLoading = TRUE;
    m_Group = _tagRecGroup{};
    m_Terminal = _tagTerminalInfo{};
    m_llGroupStart = m_llGroupEnd = 0;
    m_listChannels.DeleteAllItems();
    m_cmbAudio.ResetContent();
    SetDlgItemText(IDC_EDIT_SPAN, L"");
    SetDlgItemText(IDC_EDIT_TARGET, L"");
    m_strTargetPath.Empty();
    m_timeStart = COleDateTime::GetCurrentTime();
    m_timeEnd = m_timeStart;
    UpdateData(FALSE);
    m_progress.SetPos(0);
    m_bLoading = FALSE;
}

void CDlgConvert::SetRange(int nStartSeconds, int nEndSeconds)
{
    const int length = std::max(m_Group.nDuration, 0) / 1000;
    int64_t start = m_llGroupStart;
    // A start outside 0..length-1 keeps the group start, and an end below 0 or past the length
    // becomes the length. Example: with length 90, SetRange(30, -1) selects seconds 30 to 90.
    if (nStartSeconds >= 0 && nStartSeconds < length) start += nStartSeconds;
    if (nEndSeconds < 0 || nEndSeconds > length) nEndSeconds = length;
    const SYSTEMTIME st = Time64ToSystemTime(start, FALSE);
    const SYSTEMTIME en = Time64ToSystemTime(m_llGroupStart + nEndSeconds, FALSE);
    m_timeStartCtrl.SetTime(&st);
    m_timeEndCtrl.SetTime(&en);
    UpdateData(TRUE);
}

void CDlgConvert::Start(BOOL bAsk)
{
    // m_bAsk decides whether the end-of-run messages and the close question appear. It stays in
    // force for later runs started from the button.
    m_bAsk = bAsk;
    OnBtnStart();
}

void CDlgConvert::OnBtnStart()
{
    // The same button stops a running conversion and ends the run as stopped.
    if (IsConverting()) {
        StopConvert();
        m_eOutcome = kOutcomeStopped;
        AfterRun();
        return;
    }
    // The per-run tallies are reset before the input is checked, so a failed check leaves none
    // from an earlier run.
    m_eOutcome = kOutcomeRunning;
    m_nWritten = 0;
    m_strLastWritten.Empty();
    m_vecNothingChannels.clear();
    m_vecKept.clear();
    if (!CheckInput()) {
        m_eOutcome = kOutcomeFailed;
        return;
    }
    // MP4 puts every checked channel into one conversion. AVI runs one conversion per channel,
    // chained through NextChannel.
    if (IsDlgButtonChecked(IDC_CHECK_MP4) == BST_CHECKED) {
        StartAllChannels();
    } else {
        NextChannel();
    }
}

BOOL CDlgConvert::CheckInput()
{
    if (!UpdateData(TRUE)) return FALSE;
    // This fills m_nPendingRows, which the AVI path later consumes one row at a time.
    if (TakeCheckedRows(m_listChannels, m_nPendingRows) == 0) {
        AfxMessageBox(LangString(11088), MB_OK);
        m_listChannels.SetFocus();
        return FALSE;
    }
    SYSTEMTIME st{}, en{};
    const bool valid = m_timeStart.GetAsSystemTime(st) && m_timeEnd.GetAsSystemTime(en);
    // This also rejects a range whose times cannot be converted.
    if (!valid ||
        !IsSpanWritable(SystemTimeToTime64(st, FALSE), SystemTimeToTime64(en, FALSE), m_llGroupStart, m_llGroupEnd)) {
        AfxMessageBox(LangString(11092), MB_OK);
        m_timeStartCtrl.SetFocus();
        return FALSE;
    }
    return TRUE;
}

void CDlgConvert::StartAllChannels()
{
    const int sel = m_cmbAudio.GetCurSel();
    // The audio channel is the selected entry's channel number, or -1 when nothing is selected.
    const int audioChannel = sel >= 0 ? static_cast<int>(m_cmbAudio.GetItemData(sel)) : -1;
    int chosen = 0;
    // All 16 slots are passed; GroupOfRows skips the -1 ones.
    const _tagRecGroup g = GroupWithRowsFirst(m_Group, m_nPendingRows, 16, chosen);
    int audio = 0;
    // audio becomes the index, within the chosen front of g, whose channel matches. It stays 0
    // when none matches.
    for (int k = 0; k < chosen; ++k) {
        if (g.nChannel[k] == audioChannel) audio = k;
    }
    // The pending rows follow the same order as g's front, so BeginConvert can map each converter
    // index back to its list row for the size column.
    BeginConvert(g, chosen, m_nPendingRows, 1, audio);
}

void CDlgConvert::NextChannel()
{
    int row = -1;
    // The first pending slot is taken and cleared, so each checked row is converted once, in list
    // order.
    for (int& slot : m_nPendingRows) {
        if (slot >= 0) {
            row = slot;
            slot = -1;
            break;
        }
    }
    // With no pending row left, the run ends.
    if (row < 0 || row >= m_Group.nCount) {
        EndRun();
        return;
    }
    // The channel's file with the others after it: its span is a span of the group's timeline.
    int chosen = 0;
    const _tagRecGroup g = GroupWithRowsFirst(m_Group, &row, 1, chosen);
    m_nCurrentRow = row;
    // Only the first channel is output, as AVI (nMp4 0). Its size goes to m_nCurrentRow.
    BeginConvert(g, chosen, nullptr, 0, 0);
}

void CDlgConvert::EndRun()
{
    // Any close question still open is withdrawn, since the run is over.
    m_closeQuestion.Withdraw();
    if (m_nWritten == 0) {
        // Not one picture of the chosen channels in the span: there is no file to show, and the
        // bar shows no work done.
        m_eOutcome = kOutcomeFailed;
        m_progress.SetPos(0);
        if (m_bAsk) AfxMessageBox(LangString(12220), MB_OK);
    } else {
        m_eOutcome = kOutcomeDone;
        if (m_bAsk) {
            CString head = LangString(11082);
            // The message adds the channels whose conversion wrote nothing.
            if (!m_vecNothingChannels.empty()) head += L"\n" + NumbersLine(12221, m_vecNothingChannels);
            ShowOutputFinished(head, FolderOfPath(m_strLastWritten));
        }
    }
    AfterRun();
}

void CDlgConvert::AfterRun()
{
    if (m_bUnloadAfterRun) UnloadGroup();
}

void CDlgConvert::BeginConvert(const _tagRecGroup& group, int nChosen, const int* pRows, int nMp4, int nAudio)
{
    // Messages of an earlier conversion still queued carry the old generation and are dropped.
    m_nGeneration.fetch_add(1);
    const std::string plugin = PluginName();
    char name[48] = {};
    // The name is cut to 47 bytes, and the zeroed buffer keeps it terminated.
    std::memcpy(name, plugin.data(), std::min(plugin.size(), sizeof(name) - 1));
    int widths[16] = {}, heights[16] = {};
    const int result = m_Convertor.OpenConvert(name, &group, group.nChannel, nChosen, nMp4, nAudio, widths, heights);
    for (int i = 0; i < nChosen; ++i) {
        // Channels the engine reported no size for keep their column text.
        if (widths[i] == 0 || heights[i] == 0) continue;
        const int row = pRows != nullptr ? pRows[i] : m_nCurrentRow;
        if (row < 0 || row >= m_listChannels.GetItemCount()) continue;
        CString size;
        size.Format(L"%d X %d", widths[i], heights[i]);
        m_listChannels.SetItemText(row, 1, size);
    }
    if (!m_Convertor.IsOpen()) {
        m_eOutcome = kOutcomeFailed;
        m_closeQuestion.Withdraw();
        // When the open needs a password, no failure message is shown here.
        if (result != AVPLAY_NEED_PASSWORD) AfxMessageBox(LangString(11081), MB_OK);
        AfterRun();
        return;
    }
    SYSTEMTIME st{}, en{};
    m_timeStart.GetAsSystemTime(st);
    m_timeEnd.GetAsSystemTime(en);
    const int64_t start = SystemTimeToTime64(st, FALSE);
    const int64_t end = SystemTimeToTime64(en, FALSE);
    // Both values are seconds from the group start. Example: a group starting at 10:00:00 and a
    // range of 10:00:30 to 10:01:00 give offset 30 and span 30.
    m_nStartOffset = static_cast<int>(start - m_llGroupStart);
    m_nSpan = static_cast<int>(end - m_llGroupStart) - m_nStartOffset;

    m_strSourceName = RecordPath(group.szFile[0]);
    // When the range starts after the group, the group's start time in the source name becomes the
    // range's start, so naming rule 0 reflects the part converted. Example: "..._100000.avi" with
    // a start of 10:00:30 becomes "..._100030.avi".
    if (m_nStartOffset > 0) {
        const SYSTEMTIME& gs = m_Group.stStart;
        m_strSourceName = CString(ReplaceStartTime(std::wstring(m_strSourceName.GetString()), gs.wHour, gs.wMinute,
                                                   gs.wSecond, st.wHour, st.wMinute, st.wSecond)
                                      .c_str());
    }
    // The window handle and throttle state are reset before the callback is installed. The last
    // post time is set far in the past so the first report is posted at once, and half of
    // INT64_MIN keeps now minus it from overflowing.
    m_hNotify.store(m_hWnd);
    m_bProgressQueued.store(false);
    m_llProgressPostedMs.store(INT64_MIN / 2);
    m_Convertor.SetConvertCallBack(this, &CDlgConvert::ConvertCallBack);

    const CString folder = CSetting::GetInstance()->GetPath(TRUE);
    const CString outName = BuildOutputName(group.nChannel[0]);
    // The name is this conversion's until it ends, and the finished file never replaces another
    // job's file that took the name meanwhile.
    m_strTargetPath = CString(
        m_reservation
            .Reserve(std::wstring(folder.GetString()), std::wstring(outName.GetString()), nMp4 ? L".mp4" : L".avi")
            .c_str());
    // A negative frame-gap setting becomes 0, and the no-replace flag is always added.
    const int option = std::max(CSetting::GetInstance()->GetTowFrameDifTime(), 0) | VEXOR_CONVERT_NO_REPLACE;
    const int startMs = m_nStartOffset * 1000;
    int endMs = static_cast<int>(end - m_llGroupStart) * 1000;
    // When the end falls on the group's last whole second, the full millisecond duration is used
    // so the tail is included. Example: a duration of 90500 ms with an end offset of 90 gives
    // endMs 90500.
    if (endMs / 1000 == m_Group.nDuration / 1000) endMs = m_Group.nDuration;
    // errno is cleared so a value left by an earlier call is not read as StartConvert's reason.
    errno = 0;
    if (!m_Convertor.StartConvert(startMs, endMs, m_strTargetPath, option)) {
        Fail(FailureReason(errno, folder));
        return;
    }
    // The button now reads as stop, and the inputs stay disabled until StopConvert.
    SetDlgItemText(IDC_BTN_START, LangString(11060));
    SetDlgItemText(IDC_EDIT_TARGET, m_strTargetPath);
    EnableInputs(FALSE);
}

CString CDlgConvert::BuildOutputName(int nChannel) const
{
    // The rule comes from the combo: 0 is the source name's stem, 1 is plate plus time, and
    // anything else gives an empty name. Without the combo window, rule 0 is used.
    const int rule = m_cmbName.GetSafeHwnd() != nullptr ? m_cmbName.GetCurSel() : 0;
    if (rule == 0) return CString(SourceNameStem(std::wstring(m_strSourceName.GetString())).c_str());
    if (rule != 1) return CString();
    const std::wstring plate = winbase::DecodeRecordingText(m_Terminal.szInfo[2], sizeof(m_Terminal.szInfo[2]));
    SYSTEMTIME now{};
    // Rule 1 uses the current local time rather than the recording's, and channel numbers are
    // 1-based.
    GetLocalTime(&now);
    return CString(
        PlateTimeName(plate, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, nChannel + 1)
            .c_str());
}

void CALLBACK CDlgConvert::ConvertCallBack(int nState, int nMs, void* pUser)
{
    auto* self = static_cast<CDlgConvert*>(pUser);
    if (self == nullptr) return;
    // The engine reports every half second of the span, hundreds of times a second in a stream copy,
    // from the thread that copies: a post for each would cost the copy its time and the window a
    // repaint of the bar per post. So a report is posted only when the last one is at least
    // kProgressPeriodMs old and no longer waits in the queue; the others are passed over.
    if (nState == 0) {
        // Only progress reports (state 0) go through the throttle; final and failure states are
        // always posted.
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (now - self->m_llProgressPostedMs.load() < kProgressPeriodMs) return;
        // exchange sets the queued flag and returns its old value, so at most one progress message
        // waits at a time. OnConvertProgress clears the flag.
        if (self->m_bProgressQueued.exchange(true)) return;
        self->m_llProgressPostedMs.store(now);
    }
    if (!::PostMessage(self->m_hNotify.load(), WM_CONVERT_PROGRESS, PackProgress(self->m_nGeneration.load(), nState),
                       static_cast<LPARAM>(nMs)) &&
        nState == 0) {
        // A failed post clears the flag again; otherwise no progress would ever be posted after
        // it.
        self->m_bProgressQueued.store(false);
    }
}

LRESULT CDlgConvert::OnConvertProgress(WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive after a stop, or that carry an earlier generation, are ignored.
    if (!IsConverting() || ProgressGeneration(wParam) != m_nGeneration.load()) return 0;
    const int state = ProgressState(wParam);
    if (state == -1) {
        // The engine gives the system's reason with the failure, when it was the system's.
        const int error = static_cast<int>(lParam);
        // Without an engine errno, the folder's present state supplies the reason.
        Fail(error != 0 ? error : FolderFailureReason(FolderOfPath(m_strTargetPath)));
        return 0;
    }
    // Any state other than done, nothing or failure is progress. Its lParam is the engine's
    // position in milliseconds on the group's timeline.
    if (state != 1 && state != AVPLAY_CONVERT_NOTHING) {
        m_bProgressQueued.store(false);
        // A span of no length has no way to go.
        if (m_nSpan > 0) {
            // Example: offset 30 s, span 60 s and lParam 60000 give (60000 - 30000) / 60000 * 100
            // = 50.
            const double pos = (static_cast<double>(lParam) - m_nStartOffset * 1000.0) / (m_nSpan * 1000.0) * 100.0;
            m_progress.SetPos(std::clamp(static_cast<int>(pos), 0, 100));
        }
        return 0;
    }
    m_progress.SetPos(100);
    // The conversion is stopped before the next one is chained, which also releases the reserved
    // name.
    StopConvert();
    if (state == 1) {
        ++m_nWritten;
        m_strLastWritten = m_strTargetPath;
        m_vecKept.push_back(m_strTargetPath);
    } else {
        // The engine wrote nothing: the target box goes back to the last file written.
        SetDlgItemText(IDC_EDIT_TARGET, m_strLastWritten);
        // Only in per-channel (AVI) mode is the current channel the one that wrote nothing. The
        // number is recorded 1-based.
        if (m_nCurrentRow >= 0 && m_nCurrentRow < m_Group.nCount && IsDlgButtonChecked(IDC_CHECK_MP4) != BST_CHECKED)
            m_vecNothingChannels.push_back(m_Group.nChannel[m_nCurrentRow] + 1);
    }
    // AVI mode chains the next pending row. MP4 was a single conversion, so the run ends.
    if (IsDlgButtonChecked(IDC_CHECK_MP4) != BST_CHECKED) {
        NextChannel();
    } else {
        EndRun();
    }
    return 0;
}

void CDlgConvert::StopConvert()
{
    // The order is: stop the engine, restore the button and inputs, close, then release the name
    // so other jobs may choose it.
    m_Convertor.StopConvert();
    SetDlgItemText(IDC_BTN_START, LangString(11059));
    EnableInputs(TRUE);
    m_Convertor.CloseConvert();
    m_reservation.Release();
}

void CDlgConvert::Fail(int error)
{
    StopConvert();
    m_progress.SetPos(0);
    SetDlgItemText(IDC_EDIT_TARGET, L"");
    // The pending rows are cleared so no further channel starts after the failure.
    std::fill(std::begin(m_nPendingRows), std::end(m_nPendingRows), -1);
    // Nothing to remove: the engine puts its output in place only when finished, and whatever
    // stands at the name now is somebody else's.
    m_eOutcome = kOutcomeFailed;
    m_closeQuestion.Withdraw();
    // The files of the channels done before are whole and stay.
    AfxMessageBox(OutputFailureText(error, CSetting::GetInstance()->GetPath(FALSE), m_vecKept), MB_OK);
    AfterRun();
}

void CDlgConvert::EnableInputs(BOOL bEnable)
{
    // The channel list and the start button stay enabled; the start button now stops the run.
    for (int id : {IDC_BTN_CHANGE, IDC_TIME_START, IDC_TIME_END, IDC_COMBO_AUDIO, IDC_COMBO_NAME, IDC_CHECK_MP4}) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
    }
}

void CDlgConvert::OnItemchangedChannels(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // Only changes to the check-box state image rebuild the audio list; plain selection changes do
    // not.
    if (m_bLoading || nm == nullptr || ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
    RebuildAudio();
}

void CDlgConvert::RebuildAudio()
{
    const int sel = m_cmbAudio.GetCurSel();
    // The selected channel is kept while it stays checked; otherwise the first entry is selected.
    // With nothing checked, the selection is -1.
    const int keep = sel >= 0 ? static_cast<int>(m_cmbAudio.GetItemData(sel)) : -1;
    m_cmbAudio.ResetContent();
    int select = 0;
    for (int i = 0; i < m_listChannels.GetItemCount() && i < m_Group.nCount; ++i) {
        if (!m_listChannels.GetCheck(i)) continue;
        CString text;
        text.Format(L"%s %d", LangString(10004).GetString(), m_Group.nChannel[i] + 1);
        const int item = m_cmbAudio.AddString(text);
        m_cmbAudio.SetItemData(item, static_cast<DWORD_PTR>(m_Group.nChannel[i]));
        if (m_Group.nChannel[i] == keep) select = item;
    }
    m_cmbAudio.SetCurSel(m_cmbAudio.GetCount() > 0 ? select : -1);
}

void CDlgConvert::OnBtnOpenFolder()
{
    ShowInFileManager(UsableOutputFolder(CSetting::GetInstance()->GetPath(FALSE)), FALSE);
}

void CDlgConvert::OnBtnChange()
{
    const CString chosen = BrowseOutputFolder(CSetting::GetInstance()->GetPath(FALSE), m_hWnd);
    // An empty result means the folder is unchanged, so nothing is stored.
    if (chosen.IsEmpty()) return;
    SetDlgItemText(IDC_EDIT_FOLDER, chosen);
    // The folder goes into the shared setting, which the other conversion dialog reads when it is
    // shown.
    CSetting::GetInstance()->SetPath(chosen);
}

void CDlgConvert::OnBtnShowTarget() { ShowTargetInFileManager(*this, IDC_EDIT_TARGET); }

void CDlgConvert::OnDblclkChannels(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    const int row = m_listChannels.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    const CString file = m_listChannels.GetItemText(row, 2);
    // Only a file that exists on disk is shown.
    if (!file.IsEmpty() && PathFileExistsW(file)) ShowInFileManager(file, TRUE);
}

void CDlgConvert::OnCancel()
{
    // With messages off, closing just hides the dialog and leaves the conversion running.
    if (IsConverting() && m_bAsk) {
        if (m_closeQuestion.Ask(LangString(11084), MB_OKCANCEL) != IDOK) return;
        StopConvert();
        m_eOutcome = kOutcomeStopped;
        AfterRun();
    }
    ShowWindow(SW_HIDE);
}

BOOL CDlgConvert::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // Enter is swallowed so it neither starts nor closes anything. Escape hides the dialog
        // without the stop question.
        if (pMsg->wParam == VK_RETURN) return TRUE;
        if (pMsg->wParam == VK_ESCAPE) {
            ShowWindow(SW_HIDE);
            return TRUE;
        }
    }
    return CDlgPopupBase::PreTranslateMessage(pMsg);
}

void CDlgConvert::OnDestroy()
{
    CDlgPopupBase::OnDestroy();
    // The engine is stopped and closed on destroy, whatever state the run is in.
    m_Convertor.StopConvert();
    m_Convertor.CloseConvert();
}
