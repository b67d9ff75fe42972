// The GPS and sensor data export dialog.
#include "GPSExport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

#include "Language.h"
#include "MainWindow.h"
#include "OutputChoice.h"
#include "OutputFailure.h"
#include "OutputNames.h"
#include "SearchTypes.h"
#include "Setting.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui/Shell.h"

namespace {

struct FormatEntry {
    const wchar_t* text;
    int kind;
};
// OnInitDialog adds these entries to the combo in this order, so the combo's selection, stored as
// m_nFormat, is an index into this table. The fourth entry is listed only when HasExcelDriver() is
// true.
constexpr FormatEntry kFormats[] = {
    {L"TXT----GPS", GPSEXPORT_KIND_GPS_TXT},
    {L"TXT----SENSOR", GPSEXPORT_KIND_SENSOR_TXT},
    {L"KML----GPS", GPSEXPORT_KIND_KML},
    {L"EXCEL----GPS,SENSOR", GPSEXPORT_KIND_NONE},
};

void RegisterExportTemplate()
{
    // The static local's initializer runs once per process, so every constructor can call this but
    // only the first call registers the template. C++ makes that first run thread-safe.
    static const bool done = [] {
        using D = CGPSExport;
        DLGTEMPLATEDEF t;
        t.nID = D::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 320;
        t.cy = 262;
        const DWORD ro = WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
        const DWORD picker = WS_TABSTOP | DTS_UPDOWN;
        // Coordinates are dialog units inside the 320 by 262 template. The read-only edit boxes
        // only display values that the code sets.
        t.controls = {
            {L"STATIC", D::IDC_LABEL_FILE, L"选择文件", 8, 24, 120, 10, SS_LEFT},
            {L"SysListView32", D::IDC_LIST, L"", 8, 36, 304, 78,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
            {L"STATIC", D::IDC_LABEL_TIME, L"文件时间", 8, 123, 62, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_SPAN, L"", 72, 121, 240, 13, ro},
            {L"STATIC", D::IDC_LABEL_RANGE, L"导出范围", 8, 141, 62, 10, SS_LEFT},
            {L"SysDateTimePick32", D::IDC_TIME_START, L"", 72, 139, 108, 13, picker},
            {L"STATIC", D::IDC_LABEL_TO, L"至", 180, 141, 16, 10, SS_CENTER},
            {L"SysDateTimePick32", D::IDC_TIME_END, L"", 196, 139, 108, 13, picker},
            {L"STATIC", D::IDC_LABEL_FORMAT, L"导出格式", 8, 159, 62, 10, SS_LEFT},
            {L"COMBOBOX", D::IDC_COMBO_FORMAT, L"", 72, 157, 108, 13, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
            {L"BUTTON", D::IDC_CHECK_ONEFILE, L"", 8, 175, 10, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
            {L"STATIC", D::IDC_LABEL_ONEFILE, L"GPS数据全部保存到一个文件", 20, 175, 290, 10, SS_LEFT},
            {L"STATIC", D::IDC_LABEL_FOLDER, L"输出目录", 8, 193, 62, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_FOLDER, L"", 72, 191, 168, 13, ro},
            {L"BUTTON", D::IDC_BTN_CHANGE, L"更改", 244, 191, 32, 13, WS_TABSTOP},
            {L"BUTTON", D::IDC_BTN_OPEN_FOLDER, L"打开", 280, 191, 32, 13, WS_TABSTOP},
            {L"STATIC", D::IDC_LABEL_TARGET, L"目标文件", 8, 209, 62, 10, SS_LEFT},
            {L"EDIT", D::IDC_EDIT_TARGET, L"", 72, 207, 204, 13, ro},
            {L"BUTTON", D::IDC_BTN_SHOW_TARGET, L"打开", 280, 207, 32, 13, WS_TABSTOP},
            {L"STATIC", D::IDC_LABEL_PROGRESS, L"转换进度", 8, 226, 62, 10, SS_LEFT},
            {L"msctls_progress32", D::IDC_PROGRESS, L"", 72, 226, 240, 10, WS_BORDER},
            {L"BUTTON", D::IDC_BTN_START, L"开始转换", 232, 242, 80, 14, WS_TABSTOP},
        };
        // Registered under t.nID, the same IDD that the constructor passes to the base class and
        // that CreateGpsExportDlg passes to Create.
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// A narrow path of a record (at most 260 bytes, maybe without terminator).
std::string RecordPath(const char* p) { return std::string(p, strnlen(p, 260)); }

// The recording file's own name (after the last "/" or "\"), "1" when there is none.
std::wstring RecordingFileName(const char* path)
{
    // RecordPath stops at the first NUL or at 260 bytes. Example: "D:\rec\ch1.dat" gives
    // "ch1.dat", while "ch1.dat" (no separator) and "D:\rec\" (nothing after the separator) both
    // give "1".
    const std::string p = RecordPath(path);
    const size_t cut = p.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? std::string() : p.substr(cut + 1);
    if (cut == std::string::npos || name.empty()) return L"1";
    return winbase::DecodeRecordingText(name.data(), name.size());
}

// folder + "/" + name with exactly one "/" between them.
std::wstring JoinPath(std::wstring folder, const std::wstring& name)
{
    // Trailing separators of either kind are stripped first, so "D:/out\" and "D:/out" both give
    // "D:/out/name". An empty folder gives "/name".
    while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    return folder + L'/' + name;
}

// End message of a run: its generation above the low byte, the library's result in it.
LPARAM PackEnd(DWORD generation, int result)
{
    // Example: generation 5 and result 3 give (5 << 8) | 3 = 1283. Only the result's low 8 bits
    // are kept, so OnConvertProgress reads back a value from 0 to 255.
    return static_cast<LPARAM>((static_cast<uint64_t>(generation) << 8) | static_cast<uint8_t>(result));
}

}  // namespace

BEGIN_MESSAGE_MAP(CGPSExport, CDlgPopupBase)
    ON_BN_CLICKED(CGPSExport::IDC_BTN_START, &CGPSExport::OnBtnStart)
    ON_BN_CLICKED(CGPSExport::IDC_BTN_CHANGE, &CGPSExport::OnBtnChange)
    ON_BN_CLICKED(CGPSExport::IDC_BTN_OPEN_FOLDER, &CGPSExport::OnBtnOpenFolder)
    ON_BN_CLICKED(CGPSExport::IDC_BTN_SHOW_TARGET, &CGPSExport::OnBtnShowTarget)
    ON_NOTIFY(NM_DBLCLK, CGPSExport::IDC_LIST, &CGPSExport::OnDblclkList)
    ON_MESSAGE(WM_CONVERT_PROGRESS, &CGPSExport::OnConvertProgress)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CGPSExport::CGPSExport(CWnd* pParent)
    : CDlgPopupBase(IDD, pParent), m_timeStart(COleDateTime::GetCurrentTime()),
      m_timeEnd(COleDateTime::GetCurrentTime())
{
    RegisterExportTemplate();
    // -1 marks an empty slot. ExportNextChannel skips such slots and ends the run once every slot
    // is -1.
    std::fill(std::begin(m_nPending), std::end(m_nPending), -1);
}

CGPSExport::~CGPSExport()
{
    // Nothing may call back into a dialog that is gone.
    StopExport();
}

long long CGPSExport::RoundSeconds(const COleDateTime& a, const COleDateTime& b)
{
    // COleDateTime holds days as a double, so this difference is in days.
    double days = a.m_dt - b.m_dt;
    // Adding half a second away from zero before the cast truncates rounds to the nearest second.
    // A difference of 1.6 s becomes 2.1 s and then 2, and -1.6 s becomes -2.1 s and then -2.
    days += days < 0 ? -0.5 / 86400 : 0.5 / 86400;
    return static_cast<long long>(days * 86400);
}

void CGPSExport::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TIME_END, m_timeEndCtrl);
    DDX_Control(pDX, IDC_TIME_START, m_timeStartCtrl);
    DDX_Control(pDX, IDC_COMBO_FORMAT, m_cmbFormat);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    // These move the pickers' values into m_timeStart and m_timeEnd on UpdateData(TRUE) and back
    // on UpdateData(FALSE). LoadGroup, UnloadGroup and CheckInput rely on this.
    DDX_DateTimeCtrl(pDX, IDC_TIME_START, m_timeStart);
    DDX_DateTimeCtrl(pDX, IDC_TIME_END, m_timeEnd);
}

BOOL CGPSExport::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    // Saved for EndCallBack, which posts the end-of-run message to this handle. OnDestroy clears
    // it.
    m_hNotify.store(m_hWnd);
    const int formats = HasExcelDriver() ? 4 : 3;
    for (int i = 0; i < formats; ++i)
        m_cmbFormat.AddString(kFormats[i].text);
    m_cmbFormat.SetCurSel(0);
    // One file for all checked channels is the default, and OnBtnStart reads this box.
    CheckDlgButton(IDC_CHECK_ONEFILE, BST_CHECKED);
    // The row check boxes choose which channels to export; TakeCheckedRows reads them in
    // CheckInput.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, LangString(10004), LVCFMT_LEFT, 60);
    m_list.InsertColumn(1, LangString(11087), LVCFMT_LEFT, 450);
    // The box and the folder buttons use GetGpsPath(FALSE), while BeginExport writes under
    // GetGpsPath(TRUE).
    SetDlgItemText(IDC_EDIT_FOLDER, CSetting::GetInstance()->GetGpsPath(FALSE));
    m_progress.SetRange(0, 100);
    m_timeStartCtrl.SetFormat(L"yyyy-MM-dd HH:mm:ss");
    m_timeEndCtrl.SetFormat(L"yyyy-MM-dd HH:mm:ss");
    // Pairs each control with its number in the language table. The folder-open and target-open
    // buttons share one text.
    static const struct {
        int id;
        int text;
    } kTexts[] = {{IDC_LABEL_FILE, 11051},   {IDC_LABEL_TIME, 11086},      {IDC_LABEL_RANGE, 11089},
                  {IDC_LABEL_TO, 11093},     {IDC_LABEL_FORMAT, 11006},    {IDC_LABEL_ONEFILE, 11007},
                  {IDC_LABEL_FOLDER, 11054}, {IDC_BTN_CHANGE, 11057},      {IDC_BTN_OPEN_FOLDER, 11058},
                  {IDC_LABEL_TARGET, 11061}, {IDC_BTN_SHOW_TARGET, 11058}, {IDC_LABEL_PROGRESS, 11008},
                  {IDC_BTN_START, 11009}};
    for (const auto& t : kTexts)
        SetDlgItemText(t.id, LangString(t.text));
    SetTitle(LangString(11005));
    return TRUE;
}

void CGPSExport::LoadGroup(const _tagRecGroup* pGroup, const char* pszPluginName)
{
    // Refused while exporting, because later channels of a per-channel run are built from m_group
    // and m_groupStart. Also refused before the window exists, because the list and boxes are
    // filled here.
    if (pGroup == nullptr || IsExporting() || m_hWnd == nullptr) return;
    // Loading replaces any unload that is still waiting for AfterRun.
    m_bUnloadAfterRun = FALSE;
    // The target shown is the last export's of the recording held; another recording has none yet.
    if (!(MakeGroupKey(*pGroup) == MakeGroupKey(m_group))) SetDlgItemText(IDC_EDIT_TARGET, L"");
    m_group = *pGroup;
    // The buffer is zeroed first and at most size-1 bytes are copied, so the name is always
    // terminated. A null name leaves it empty.
    std::memset(m_szPluginName, 0, sizeof(m_szPluginName));
    if (pszPluginName != nullptr) std::strncpy(m_szPluginName, pszPluginName, sizeof(m_szPluginName) - 1);
    m_list.DeleteAllItems();
    // At most 16 rows, the size of m_nPending; a negative count gives no rows.
    const int count = std::clamp(m_group.nCount, 0, 16);
    for (int i = 0; i < count; ++i) {
        CString channel;
        // Channels are shown counting from 1, so channel 0 appears as " 1".
        channel.Format(L" %d", m_group.nChannel[i] + 1);
        const int row = m_list.InsertItem(i, channel);
        const std::string path = RecordPath(m_group.szFile[i]);
        // Column 1 holds the decoded file path, which OnDblclkList opens.
        m_list.SetItemText(row, 1, CString(winbase::DecodeRecordingText(path.data(), path.size())));
        m_list.SetCheck(row, TRUE);
    }
    m_groupStart = COleDateTime(m_group.stStart);
    m_groupEnd = m_groupStart;
    // nDuration is in milliseconds, and the integer division drops the fraction first. Example:
    // 90500 ms moves the end 90 s after the start.
    m_groupEnd.m_dt += static_cast<double>(m_group.nDuration / 1000) / 86400.0;
    CString span;
    // Shows the start's full date and time but only the end's time of day. Example: a group
    // starting at 10:00:00 and lasting 90 s ends its text with "10:00:00 - 10:01:30".
    span.Format(L"%04d-%02d-%02d %02d:%02d:%02d - %02d:%02d:%02d", m_groupStart.GetYear(), m_groupStart.GetMonth(),
                m_groupStart.GetDay(), m_groupStart.GetHour(), m_groupStart.GetMinute(), m_groupStart.GetSecond(),
                m_groupEnd.GetHour(), m_groupEnd.GetMinute(), m_groupEnd.GetSecond());
    SetDlgItemText(IDC_EDIT_SPAN, span);
    // The export range starts as the whole recording; UpdateData(FALSE) puts it into the pickers.
    m_timeStart = m_groupStart;
    m_timeEnd = m_groupEnd;
    UpdateData(FALSE);
    m_progress.SetPos(0);
}

void CGPSExport::UnloadGroup()
{
    if (m_hWnd == nullptr) return;
    // During an export the unload waits; AfterRun performs it once the run has stopped or ended.
    if (IsExporting()) {
        m_bUnloadAfterRun = TRUE;
        return;
    }
    m_bUnloadAfterRun = FALSE;
    m_group = _tagRecGroup{};
    m_groupStart = COleDateTime();
    m_groupEnd = m_groupStart;
    m_list.DeleteAllItems();
    SetDlgItemText(IDC_EDIT_SPAN, L"");
    SetDlgItemText(IDC_EDIT_TARGET, L"");
    m_strTarget.Empty();
    m_timeStart = COleDateTime::GetCurrentTime();
    m_timeEnd = m_timeStart;
    UpdateData(FALSE);
    m_progress.SetPos(0);
}

BOOL CGPSExport::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // Swallowing Enter keeps the dialog's default Enter handling from ever running.
        if (pMsg->wParam == VK_RETURN) return TRUE;
        if (pMsg->wParam == VK_ESCAPE) {
            // Hidden at once; a running export goes on.
            ShowWindow(SW_HIDE);
            return TRUE;
        }
    }
    return CDlgPopupBase::PreTranslateMessage(pMsg);
}

void CGPSExport::OnCancel()
{
    if (IsExporting()) {
        // Stopping needs confirmation. On anything but OK the dialog stays shown and the export
        // goes on.
        if (m_closeQuestion.Ask(LangString(11084), MB_OKCANCEL) != IDOK) return;
        StopExport();
        // AfterRun carries out an unload that was deferred during the run.
        AfterRun();
    }
    ShowWindow(SW_HIDE);
}

// ---- starting ----

void CGPSExport::OnBtnStart()
{
    // While a run is active the start button acts as a stop button; BeginExport retitles it and
    // StopExport restores it.
    if (IsExporting()) {
        StopExport();
        AfterRun();
        return;
    }
    if (!CheckInput()) return;
    // The tallies that EndRun and FailExport read are reset for each run: files written, their
    // folder, channels with nothing to write, and the paths kept.
    m_nWritten = 0;
    m_strWrittenFolder.Empty();
    m_vecNothingChannels.clear();
    m_vecKept.clear();
    m_bOneFile = IsDlgButtonChecked(IDC_CHECK_ONEFILE) == BST_CHECKED ? TRUE : FALSE;
    // In one-file mode all checked rows go into one export, whose end message ends the run.
    // Otherwise rows export one at a time, and each end message starts the next.
    if (m_bOneFile) {
        ExportAllChecked();
    } else {
        ExportNextChannel();
    }
}

BOOL CGPSExport::CheckInput()
{
    if (!UpdateData(TRUE)) return FALSE;
    // TakeCheckedRows fills m_nPending with the checked rows and returns how many there are. None
    // checked means no run.
    if (TakeCheckedRows(m_list, m_nPending) == 0) {
        AfxMessageBox(LangString(11088), MB_OK);
        m_list.SetFocus();
        return FALSE;
    }
    // Times are given as whole seconds after the chosen start: 0, the chosen end, the recording's
    // start and the recording's end. Example: a recording from 10:00:00 to 10:01:30 with a range
    // of 10:00:30 to 10:01:00 gives 0, 30, -30 and 60.
    if (m_timeStart.GetStatus() != COleDateTime::valid || m_timeEnd.GetStatus() != COleDateTime::valid ||
        !IsSpanWritable(0, RoundSeconds(m_timeEnd, m_timeStart), RoundSeconds(m_groupStart, m_timeStart),
                        RoundSeconds(m_groupEnd, m_timeStart))) {
        // The pending rows are dropped, since no run follows.
        std::fill(std::begin(m_nPending), std::end(m_nPending), -1);
        AfxMessageBox(LangString(11092), MB_OK);
        m_timeStartCtrl.SetFocus();
        return FALSE;
    }
    return TRUE;
}

_tagRecGroup CGPSExport::RowGroup(int nRow) const
{
    // The row's file with the others after it, which place it on the group's timeline.
    int chosen = 0;
    return GroupWithRowsFirst(m_group, &nRow, 1, chosen);
}

void CGPSExport::ExportAllChecked()
{
    int chosen = 0;
    // All pending rows go into one group. m_nPending is emptied at once, so the end message of
    // this single export ends the run.
    const _tagRecGroup g = GroupWithRowsFirst(m_group, m_nPending, 16, chosen);
    std::fill(std::begin(m_nPending), std::end(m_nPending), -1);
    BeginExport(g);
}

void CGPSExport::ExportNextChannel()
{
    // Slots are taken in array order. Each is set to -1 before BeginExport, so a failed or
    // finished export never starts the same row again.
    for (int& row : m_nPending) {
        if (row == -1) continue;
        const int take = row;
        row = -1;
        BeginExport(RowGroup(take));
        return;
    }
    // No slot is left, so the chain that OnConvertProgress drives by calling back here is over.
    EndRun();
}

void CGPSExport::EndRun()
{
    m_closeQuestion.Withdraw();
    // EndRun is reached only after exports that ended in GPSEXPORT_OK or GPSEXPORT_NOTHING, since
    // failures go through FailExport. A count of zero therefore means no export had anything to
    // write.
    if (m_nWritten == 0) {
        m_progress.SetPos(0);
        AfxMessageBox(LangString(12220), MB_OK);
    } else {
        CString head = LangString(11082);
        // In per-channel mode, the channels that had nothing to write are listed under the success
        // text.
        if (!m_vecNothingChannels.empty()) head += L"\n" + NumbersLine(12221, m_vecNothingChannels);
        ShowOutputFinished(head, m_strWrittenFolder);
    }
    AfterRun();
}

void CGPSExport::AfterRun()
{
    // Set by UnloadGroup when it was called in the middle of a run.
    if (m_bUnloadAfterRun) UnloadGroup();
}

std::string CGPSExport::PluginName() const
{
    // Zeroed so that a main window which fills in nothing leaves name[0] as NUL, and the stored
    // name is used instead.
    char name[48] = {};
    if (auto* main = dynamic_cast<IKorvaneMainWindow*>(AfxGetMainWnd())) main->GetPluginName(name);
    if (name[0] == '\0') std::memcpy(name, m_szPluginName, sizeof(name));
    // strnlen bounds the copy when neither source terminated the buffer.
    return std::string(name, strnlen(name, sizeof(name)));
}

BOOL CGPSExport::BeginExport(const _tagRecGroup& group)
{
    const std::string plugin = PluginName();
    GPSEXPORT_HANDLE h = nullptr;
    const int opened = GpsDataExport_OpenFile(plugin.c_str(), &group, group.nChannel, group.nCount, &h);
    // Without a handle the run ends, and the pending rows are dropped so nothing follows. Only a
    // GPSEXPORT_NO_FILE result passes without a message.
    if (h == nullptr) {
        std::fill(std::begin(m_nPending), std::end(m_nPending), -1);
        if (opened != GPSEXPORT_NO_FILE) AfxMessageBox(LangString(11081), MB_OK);
        AfterRun();
        return FALSE;
    }
    m_hExport = h;
    // The channel of the group's first file, counted from 1; in per-channel mode this is the row
    // being exported.
    m_nExportChannel = group.nChannel[0] + 1;
    // Offsets are seconds after the recording's start. Example: a recording at 10:00:00 with a
    // range of 10:01:30 to 10:03:00 gives offset 90, end 180 and span 90, then Start(h, 90000,
    // 180000) in milliseconds.
    m_nStartOffset = static_cast<int>(RoundSeconds(m_timeStart, m_groupStart));
    const int endSeconds = static_cast<int>(RoundSeconds(m_timeEnd, m_groupStart));
    m_nSpan = endSeconds - m_nStartOffset;

    const CString folder = CSetting::GetInstance()->GetGpsPath(TRUE);
    const std::wstring name = RecordingFileName(group.szFile[0]);
    // When nothing is selected (-1), the first format is used.
    m_nFormat = std::max(0, m_cmbFormat.GetCurSel());
    m_bMadeTarget = FALSE;
    // A zero inode means none was recorded, and RemoveOwnTarget then deletes without an identity
    // check.
    m_llTargetDev = m_llTargetIno = 0;
    std::wstring target;
    if (m_nFormat != kFormatExcel) {
        // The library derives its own unique output name from this one.
        target = JoinPath(folder.GetString(), name);
        const std::string narrow = winbase::WideToUtf8(target);
        // errno is cleared before the call and read straight after it, before any other call can
        // change it.
        errno = 0;
        const int refused = GpsDataExport_ExportFile(h, kFormats[m_nFormat].kind, narrow.c_str());
        const int error = errno;
        char path[260] = {};
        GpsDataExport_GetFilePath(h, path, sizeof(path));
        if (refused != GPSEXPORT_OK) {
            m_strTarget.Empty();
            // A joined path of 260 bytes or more cannot fit the path buffer, so ENAMETOOLONG is
            // reported whatever errno holds.
            FailExport(FailureReason(narrow.size() >= sizeof(path) ? ENAMETOOLONG : error, folder));
            return FALSE;
        }
        // m_strTarget and the target box show the name the library chose, not the one passed in.
        target = winbase::Utf8ToWide(path);
        // The file the library made under the name it chose, if it makes one before writing.
        struct stat st {};
        // Device and inode let RemoveOwnTarget later delete only this same file.
        m_bMadeTarget = ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
        m_llTargetDev = st.st_dev;
        m_llTargetIno = st.st_ino;
    } else {
        // The name is reserved under the folder with ".xls"; StopExport releases the reservation.
        target = m_reservation.Reserve(folder.GetString(), name, L".xls");
    }
    m_strTarget = target.c_str();
    if (m_nFormat == kFormatExcel) {
        errno = 0;
        // Stored atomically because RowCallBack reads the pointer while rows arrive and writes
        // each row into this workbook.
        m_pDatabase.store(CreateExcelDatabase(m_strTarget));
        if (m_pDatabase.load() == nullptr) {
            FailExport(FailureReason(errno, folder));
            return FALSE;
        }
        // From here the workbook counts as this run's own file, which RemoveOwnTarget may delete.
        m_bMadeTarget = TRUE;
    }
    // Taking a fresh generation before the callbacks are set lets OnConvertProgress ignore an end
    // message from an earlier run.
    m_dwRunGeneration.store(m_generation.Next());
    // Both callbacks receive this dialog as the user pointer. StopExport, called from OnDestroy
    // and the destructor, ends them before the dialog goes.
    GpsDataExport_SetBFrameCallBack(h, this, &CGPSExport::RowCallBack);
    GpsDataExport_SetEndCallBack(h, this, &CGPSExport::EndCallBack);
    errno = 0;
    if (GpsDataExport_Start(h, m_nStartOffset * 1000, endSeconds * 1000) != GPSEXPORT_OK) {
        FailExport(FailureReason(errno, folder));
        return FALSE;
    }
    // From now on the start button stops the run, and the inputs that shape it stay locked until
    // StopExport.
    SetDlgItemText(IDC_BTN_START, LangString(11010));
    SetDlgItemText(IDC_EDIT_TARGET, m_strTarget);
    EnableInputs(FALSE);
    return TRUE;
}

void CGPSExport::EnableInputs(BOOL bEnable)
{
    // The file list, the folder-open button and the target-open button stay usable during a run.
    for (int id : {IDC_BTN_CHANGE, IDC_TIME_START, IDC_TIME_END, IDC_COMBO_FORMAT, IDC_CHECK_ONEFILE}) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
    }
}

// ---- ending ----

BOOL CGPSExport::StopExport()
{
    // Returns TRUE when no workbook was open; otherwise it returns the result of closing the
    // workbook, which OnConvertProgress treats as whether the workbook was written.
    BOOL written = TRUE;
    if (m_hExport != nullptr) {
        // After Stop returns no callback comes: the workbook may be closed.
        GpsDataExport_Stop(m_hExport);
        GpsDataExport_CloseFile(m_hExport);
        m_hExport = nullptr;
    }
    // exchange hands the pointer out once, so calling StopExport again from OnDestroy and then the
    // destructor never closes the workbook twice.
    if (CExcelDatabase* db = m_pDatabase.exchange(nullptr)) written = CloseExcelDatabase(db);
    m_reservation.Release();
    // The destructor may run after the window is gone, when the controls can no longer be touched.
    if (m_hWnd != nullptr) {
        SetDlgItemText(IDC_BTN_START, LangString(11009));
        EnableInputs(TRUE);
    }
    return written;
}

void CGPSExport::FailExport(int error)
{
    // Stopping first closes the workbook before RemoveOwnTarget deletes it. The rows still pending
    // are dropped, so no further channel starts.
    StopExport();
    std::fill(std::begin(m_nPending), std::end(m_nPending), -1);
    RemoveOwnTarget();
    SetDlgItemText(IDC_EDIT_TARGET, L"");
    m_progress.SetPos(0);
    m_closeQuestion.Withdraw();
    // The files of the channels done before are whole and stay.
    AfxMessageBox(OutputFailureText(error, CSetting::GetInstance()->GetGpsPath(FALSE), m_vecKept), MB_OK);
    AfterRun();
}

void CGPSExport::RemoveOwnTarget()
{
    // Only a file this run made goes; a name it chose but never wrote may be another job's by now.
    if (m_bMadeTarget && !m_strTarget.IsEmpty()) {
        struct stat st {};
        const std::string path = winbase::WideToUtf8(m_strTarget.GetString());
        // With no inode recorded, as for a workbook, the file is deleted without a check.
        // Otherwise lstat must find the same device and inode, so a file replaced since then is
        // kept.
        const bool same = m_llTargetIno == 0 ||
                          (::lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == m_llTargetDev &&
                           static_cast<uint64_t>(st.st_ino) == m_llTargetIno);
        if (same) DeleteFileW(m_strTarget);
    }
    m_bMadeTarget = FALSE;
    // Cleared whether or not anything was deleted, so a second call does nothing.
    m_strTarget.Empty();
}

void CALLBACK CGPSExport::RowCallBack(int, _tagBFrame* pFrame, int, uint32_t dwTimeLow, uint32_t dwTimeHigh,
                                      void* pUser)
{
    auto* self = static_cast<CGPSExport*>(pUser);
    if (CExcelDatabase* db = self->m_pDatabase.load()) {
        // The time arrives as two 32-bit halves; high 1 and low 5 give 4294967301. Only the
        // workbook format opens a database, so for other formats this callback writes nothing.
        WriteExcelRow(db, pFrame, (static_cast<uint64_t>(dwTimeHigh) << 32) | dwTimeLow);
    }
}

void CALLBACK CGPSExport::EndCallBack(int nResult, void* pUser)
{
    // Posting hands the end to the dialog's own message loop. wParam 1 marks an end message, and
    // the packed generation lets a stale one be recognised.
    auto* self = static_cast<CGPSExport*>(pUser);
    ::PostMessage(self->m_hNotify.load(), WM_CONVERT_PROGRESS, 1, PackEnd(self->m_dwRunGeneration.load(), nResult));
}

LRESULT CGPSExport::OnConvertProgress(WPARAM wParam, LPARAM lParam)
{
    if (!IsExporting()) return 0;
    // Any other wParam is progress, with lParam holding the position in milliseconds from the
    // recording's start. Example: offset 90 s, span 90 s and lParam 135000 give (135000 - 90000) /
    // 90000 * 100 = 50%.
    if (wParam != 1) {
        // A zero span would divide by zero, so the bar is left unchanged.
        if (m_nSpan > 0) {
            const double pos = (static_cast<double>(lParam) - m_nStartOffset * 1000.0) / (m_nSpan * 1000.0) * 100.0;
            m_progress.SetPos(static_cast<int>(std::clamp(pos, 0.0, 100.0)));
        }
        return 0;
    }
    const auto packed = static_cast<uint64_t>(lParam);
    // An end message with another run's generation belongs to a run already stopped and is
    // ignored.
    if (static_cast<DWORD>(packed >> 8) != m_dwRunGeneration.load()) return 0;
    const int result = static_cast<int>(packed & 0xFF);
    m_progress.SetPos(100);
    // Read while the file that failed is still there: a disk it filled is full until it goes.
    const CString folder = FolderOfPath(m_strTarget);
    const int shown = FolderFailureReason(folder);
    // Cleared so that errno after StopExport reflects only the closing of the workbook.
    errno = 0;
    const BOOL written = StopExport();
    if (result == GPSEXPORT_NOTHING) {
        // The library wrote nothing; a workbook made for the rows goes, and the target box empties.
        RemoveOwnTarget();
        SetDlgItemText(IDC_EDIT_TARGET, L"");
        // In one-file mode there is no single channel to name.
        if (!m_bOneFile) m_vecNothingChannels.push_back(m_nExportChannel);
    } else if (result != GPSEXPORT_OK || !written) {
        // A reason read from the folder comes first. Otherwise errno is used only when closing the
        // workbook failed, and 0 is passed when the library reported the failure.
        FailExport(shown != 0 ? shown : FailureReason(written ? 0 : errno, folder));
        return 0;
    } else {
        // Counted for EndRun. The path is kept so that a later failure's message can name the
        // files that stay.
        ++m_nWritten;
        m_strWrittenFolder = FolderOfPath(m_strTarget);
        m_vecKept.push_back(m_strTarget);
    }
    // In one-file mode this was the only export. In per-channel mode the next pending row starts,
    // or EndRun runs when none are left.
    if (m_bOneFile) {
        EndRun();
    } else {
        ExportNextChannel();
    }
    return 0;
}

void CGPSExport::OnDestroy()
{
    CDlgPopupBase::OnDestroy();
    // Stopping here ends the callbacks before the window goes, and the notify handle is cleared
    // afterwards.
    StopExport();
    m_hNotify.store(nullptr);
}

// ---- folder and file buttons ----

void CGPSExport::OnBtnOpenFolder()
{
    ShowInFileManager(UsableOutputFolder(CSetting::GetInstance()->GetGpsPath(FALSE)), FALSE);
}

void CGPSExport::OnBtnChange()
{
    const CString chosen = BrowseOutputFolder(CSetting::GetInstance()->GetGpsPath(FALSE), m_hWnd);
    // An empty result means the browse was cancelled, and both the setting and the box are left
    // unchanged.
    if (chosen.IsEmpty()) return;
    SetDlgItemText(IDC_EDIT_FOLDER, chosen);
    // Saved in the settings, so later runs write into this folder through GetGpsPath.
    CSetting::GetInstance()->SetGpsPath(chosen);
}

void CGPSExport::OnBtnShowTarget() { ShowTargetInFileManager(*this, IDC_EDIT_TARGET); }

void CGPSExport::OnDblclkList(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    // Opens the selected row's file path from column 1 in the file manager; with no row selected,
    // nothing happens.
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    const CString file = m_list.GetItemText(row, 1);
    if (!file.IsEmpty()) ShowInFileManager(file, TRUE);
}

// ---- creation by the video grid ----

CGPSExport* CreateGpsExportDlg(CWnd* pParent)
{
    // Creates a modeless dialog, kept hidden. If Create fails the object is freed and null is
    // returned.
    auto* dlg = new CGPSExport(pParent);
    if (!dlg->Create(CGPSExport::IDD, pParent)) {
        delete dlg;
        return nullptr;
    }
    dlg->ShowWindow(SW_HIDE);
    dlg->CenterWindow();
    return dlg;
}

void DestroyGpsExportDlg(CGPSExport*& pDlg)
{
    if (pDlg == nullptr) return;
    // Destroying the window runs OnDestroy, which stops a running export, before delete runs the
    // destructor. The caller's pointer is then set to null.
    if (pDlg->GetSafeHwnd() != nullptr) pDlg->DestroyWindow();
    delete pDlg;
    pDlg = nullptr;
}
