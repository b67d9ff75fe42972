// Search criteria and disk panel of the File page.

#include "DlgFileType.h"

#include <algorithm>

#include "CommonFunc.h"
#include "DlgAlarmType.h"
#include "Language.h"
#include "Setting.h"
#include "Utils.h"
#include "WindowMessages.h"
#include "win/ui/Shell.h"

namespace {
// This is the height in pixels of every button row and label.
constexpr int kRowH = 22;
// The narrowest disk button and the narrowest folder button, in pixels.
constexpr int kDiskMinW = 40;
constexpr int kFolderW = 90;
constexpr COLORREF kLabelText = 0xFF6900;
}  // namespace

BEGIN_MESSAGE_MAP(CDlgFileType, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_BTN_LIST, &CDlgFileType::OnViewList)
    ON_BN_CLICKED(IDC_BTN_PREVIEW, &CDlgFileType::OnViewPreview)
    ON_BN_CLICKED(IDC_QUERY, &CDlgFileType::OnQuery)
    ON_BN_CLICKED(IDC_ALARM_TYPE, &CDlgFileType::OnAlarmType)
    ON_CONTROL_RANGE(BN_CLICKED, 201, 299, &CDlgFileType::OnDisk)
    ON_CONTROL_RANGE(BN_CLICKED, 301, 399, &CDlgFileType::OnType)
    ON_CONTROL_RANGE(BN_CLICKED, 401, 499, &CDlgFileType::OnSegment)
    ON_MESSAGE(WM_USER + 4144, &CDlgFileType::OnNothing)
END_MESSAGE_MAP()

void CDlgFileType::RegisterTemplate()
{
    // The template is registered once per process, before the first Create.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_CHILD | DS_SETFONT;
    t.cx = 400;
    t.cy = 60;
    // Coordinates are in dialog units. RecalcLayout later places the labels and view buttons
    // again, in pixels.
    t.controls = {
        {L"BUTTON", IDC_BTN_LIST, L"\u6587\u4ef6\u5217\u8868", 300, 40, 40, 14, WS_TABSTOP},
        {L"BUTTON", IDC_BTN_PREVIEW, L"\u56fe\u7247\u9884\u89c8", 250, 40, 40, 14, WS_TABSTOP},
        {L"STATIC", IDC_LABEL_SEGMENT, L"", 5, 20, 40, 10, SS_LEFT},
        {L"STATIC", IDC_LABEL_DISK, L"", 5, 5, 40, 10, SS_LEFT},
        {L"STATIC", IDC_LABEL_TYPE, L"", 5, 35, 40, 10, SS_LEFT},
    };
    RegisterDialogTemplate(t);
}

CDlgFileType::CDlgFileType(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterTemplate();
    // This seeds the debounce time. StartDeviceTimer overwrites it before OnTimer ever compares
    // against it.
    m_dwDeviceTick = GetTickCount();
}

CDlgFileType::~CDlgFileType()
{
    // Destroying the window here runs OnDestroy, which frees the buttons created with new.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

CString CDlgFileType::DiskButtonText(const CString& root)
{
    std::wstring path = root.GetString();
    // Trailing '/' characters are dropped, but one character is always kept, so '///' becomes '/'.
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    if (path.empty() || path == L"/") return CString(L"/");
    const size_t slash = path.find_last_of(L'/');
    // The text after the last '/' becomes the label: '/media/usb/' gives 'usb'. A path with no
    // '/', such as 'C:\\', is returned whole.
    return CString(slash == std::wstring::npos ? path.c_str() : path.substr(slash + 1).c_str());
}

CWnd* CDlgFileType::GetTypeButton(int index) const
{
    // This returns null for an index outside the list, and for every index when BuildTypeList did
    // not run.
    if (index < 0 || index >= static_cast<int>(m_vecType.size())) return nullptr;
    return m_vecType[static_cast<size_t>(index)].pButton;
}

// ---- criteria ----

int CDlgFileType::GetHourMask() const
{
    // Bit 0 stands for the 'all' segment; while it is set there is no hour filter (-1).
    if ((m_nSegMask & 1) != 0) return -1;
    int mask = 0;
    for (int k = 1; k <= 12; ++k) {
        // Segment k covers hours 2k-2 and 2k-1, so it sets those two bits. For example, k = 1
        // gives 0x3 and k = 12 gives 3 << 22.
        if ((m_nSegMask & (1 << k)) != 0) mask |= 3 << (2 * k - 2);
    }
    // When no segment is chosen, the result is also treated as no filter.
    return mask == 0 ? -1 : mask;
}

int CDlgFileType::GetAlarmFilter() const
{
    // The first ticked box decides the result: the first box gives -1 (no filter), the second
    // gives 0, and the alarm box gives the alarm-type mask. With none ticked, the result is also
    // -1.
    if (m_bTypeState[0]) return -1;
    if (m_bTypeState[1]) return 0;
    if (m_bTypeState[2]) return m_nAlarmTypeMask;
    return -1;
}

BOOL CDlgFileType::IsAlarmOnly() const { return m_bTypeState[2] && !m_bTypeState[0] && !m_bTypeState[1]; }

FileTypeCriteria CDlgFileType::GetCriteria() const
{
    FileTypeCriteria c;
    c.strDiskPath = m_strDiskPath;
    c.nHourMask = GetHourMask();
    c.nAlarmFilter = GetAlarmFilter();
    c.bAlarmOnly = IsAlarmOnly();
    return c;
}

// ---- start-up ----

BOOL CDlgFileType::OnInitDialog()
{
    CDialog::OnInitDialog();
    // SubclassDlgItem binds the template controls to the members. RecalcLayout tests m_lblDisk's
    // window to tell whether this has happened.
    m_btnList.SubclassDlgItem(IDC_BTN_LIST, this);
    m_btnPreview.SubclassDlgItem(IDC_BTN_PREVIEW, this);
    m_lblSegment.SubclassDlgItem(IDC_LABEL_SEGMENT, this);
    m_lblDisk.SubclassDlgItem(IDC_LABEL_DISK, this);
    m_lblType.SubclassDlgItem(IDC_LABEL_TYPE, this);
    m_font.Attach(CreateSysFont(14, FW_NORMAL));
    m_tip.AttachDialog(this);
    // The order matters here. The disk and type lists must be filled before InitControls builds
    // buttons from them, and SelectDisk needs those buttons to exist.
    LoadDiskList();
    if (CSetting::GetInstance()->GetShowAlarmType()) BuildTypeList();
    InitControls();
    SelectDisk(0);
    RecalcLayout();
    return TRUE;
}

void CDlgFileType::LoadDiskList() { m_vecDiskPath = GetLocalDrives(); }

void CDlgFileType::BuildTypeList()
{
    m_vecType.clear();
    const struct {
        int textId;
        int value;
    } types[3] = {{11160, -1}, {10161, 0}, {40000, 1}};
    CClientDC dc(this);
    // The panel font is selected so the measured widths match the font the check boxes get. Each
    // width adds 22 pixels beyond the text.
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(m_font.m_hObject));
    for (const auto& t : types) {
        TypeRecord r;
        r.nValue = t.value;
        r.strCaption = LangString(t.textId);
        r.nWidth = GetStringExtent(dc.m_hDC, r.strCaption) + 22;
        m_vecType.push_back(r);
    }
    dc.SelectObject(old);
}

void CDlgFileType::InitControls()
{
    BuildDiskButtons();
    if (CSetting::GetInstance()->GetShowAlarmType()) {
        BuildTypeButtons();
    } else {
        m_lblType.ShowWindow(SW_HIDE);
    }
    BuildSegmentButtons();
    m_lblSegment.SetWindowText(LangString(11184));
    m_lblDisk.SetWindowText(LangString(11182));
    m_lblType.SetWindowText(LangString(12151));
    m_lblSegment.SetFont(&m_font);
    m_lblDisk.SetFont(&m_font);
    m_lblType.SetFont(&m_font);

    const CString dir = CSetting::GetInstance()->GetThemePath() + L"panel_file/";
    // The query button is created with new and freed in OnDestroy; RecalcLayout sets its place.
    m_pBtnQuery = new CCxNivraButton;
    m_pBtnQuery->Create(LangString(11120), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 80, 38), this, IDC_QUERY);
    m_pBtnQuery->SetImages(dir + L"btn_query.jpg", dir + L"btn_query_sel.jpg");
    m_pBtnQuery->SetTextColors(0, 0xFA2828);
    m_pBtnQuery->SetText(LangString(11120));

    // The list and preview buttons stay hidden, although RecalcLayout still positions them.
    m_btnList.ShowWindow(SW_HIDE);
    m_btnPreview.ShowWindow(SW_HIDE);
}

void CDlgFileType::DestroyDiskButtons()
{
    for (CCxNivraButton*& b : m_vecDiskBtn) {
        // Each tool is removed before its window is deleted, so the tooltip keeps no tool for a
        // destroyed window.
        m_tip.GetToolTip().RemoveTool(b);
        SafeDeleteWnd(b);
    }
    m_vecDiskBtn.clear();
    m_vecDiskWidth.clear();
}

void CDlgFileType::BuildDiskButtons()
{
    // When the setting hides disks, the count is 0, which leaves only the folder button.
    const size_t count = CSetting::GetShowDisk() ? m_vecDiskPath.size() : 0;
    DestroyDiskButtons();
    const CString dir = CSetting::GetInstance()->GetThemePath() + L"panel_file/";
    CClientDC dc(this);
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(m_font.m_hObject));
    // The loop makes count + 1 buttons: one per disk, then the folder button last, at index count.
    for (size_t i = 0; i <= count; ++i) {
        const bool folder = i == count;
        auto* b = new CCxNivraButton;
        const UINT id =
            folder ? static_cast<UINT>(IDC_DISK_FOLDER) : static_cast<UINT>(IDC_DISK_FIRST) + static_cast<UINT>(i);
        const DWORD style = WS_CHILD | WS_VISIBLE | (folder ? WS_BORDER : 0);
        b->Create(L"", style, CRect(0, 0, kDiskMinW, kRowH), this, id);
        CString text = folder ? LangString(10101) : DiskButtonText(m_vecDiskPath[i]);
        // A name's '&' is a character, not the mark of an access key.
        CString shown = text;
        // For example, a drive named 'A&B' is shown as 'A&&B', which displays a single '&'.
        if (!folder) shown.Replace(L"&", L"&&");
        b->SetText(shown);
        b->SetImages(dir + L"btn_normal.jpg", dir + (folder ? L"btn_sel_large.jpg" : L"btn_sel.jpg"));
        b->SetTextColors(0, 0xFFFFFF);
        // The folder button as wide as its text in the language shown.
        int width = std::max(kFolderW, GetStringExtent(dc.m_hDC, text) + 16);
        if (!folder) {
            // A mount point names more than a drive letter: as wide as its name, the path as its tip.
            width = std::max(kDiskMinW, GetStringExtent(dc.m_hDC, text) + 12);
            m_tip.AddTool(b, CPPToolTip::PlainText(m_vecDiskPath[i]));
        }
        m_vecDiskBtn.push_back(b);
        m_vecDiskWidth.push_back(width);
    }
    dc.SelectObject(old);
    // This counts every rebuild, including the first.
    ++m_nDiskRebuilds;
}

void CDlgFileType::BuildTypeButtons()
{
    for (size_t i = 0; i < m_vecType.size(); ++i) {
        TypeRecord& r = m_vecType[i];
        // BS_CHECKBOX does not tick itself when clicked, so SetTypeCheck sets each check from
        // m_bTypeState.
        r.pButton = new CButton;
        r.pButton->Create(r.strCaption, WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(0, 0, r.nWidth, kRowH), this,
                          IDC_TYPE_FIRST + static_cast<UINT>(i));
        r.pButton->SetFont(&m_font);
    }
    const CString dir = CSetting::GetInstance()->GetThemePath() + L"panel_file/";
    m_pBtnAlarmType = new CCxNivraButton;
    m_pBtnAlarmType->Create(L"", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 80, kRowH), this, IDC_ALARM_TYPE);
    m_pBtnAlarmType->SetText(LangString(10018));
    m_pBtnAlarmType->SetImages(dir + L"btn_normal.jpg", dir + L"btn_sel_large.jpg");
    m_pBtnAlarmType->SetTextColors(0, 0xFFFFFF);
    // This flips all boxes to the opposite of the first box's current state.
    ToggleAllTypes();
}

void CDlgFileType::BuildSegmentButtons()
{
    const CString dir = CSetting::GetInstance()->GetThemePath() + L"panel_file/";
    for (int k = 0; k <= 12; ++k) {
        auto* b = new CButtonSTEX;
        // Segment k has ID 400 + k, which OnSegment turns back into the bit index; k = 0 is the
        // 'all' button.
        const UINT id = k == 0 ? static_cast<UINT>(IDC_SEG_ALL) : 400u + static_cast<UINT>(k);
        b->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id);
        b->SetBitmapFiles(dir + L"btn_hover.bmp", dir + L"btn_normal.bmp", dir + L"btn_sel.bmp",
                          dir + L"btn_normal.bmp");
        CString text;
        if (k == 0) {
            text = LangString(11160);
        } else {
            // The caption for k = 12 is '22-24', while its tip reads 22:00:00-23:59:59.
            text.Format(L"%d-%d", 2 * k - 2, 2 * k);
            CString tip;
            tip.Format(L"%02d:00:00-%02d:59:59", 2 * k - 2, 2 * k - 1);
            m_tip.AddTool(b, tip);
        }
        b->SetCaption(text, 0, 0, 0, 0, 40, 22, 0, 0);
        m_vecSegBtn.push_back(b);
    }
    ToggleAllSegments();
}

// ---- disks ----

void CDlgFileType::SelectDisk(int index)
{
    // Selecting the current index again is ignored, which is why RefreshDisks resets m_nCurDisk to
    // -1 first.
    if (index == m_nCurDisk || index < 0 || index >= static_cast<int>(m_vecDiskBtn.size())) return;
    // The old index can be past the end after a rebuild shrinks the list, so it is range-checked
    // before deselecting.
    if (m_nCurDisk >= 0 && m_nCurDisk < static_cast<int>(m_vecDiskBtn.size())) {
        m_vecDiskBtn[static_cast<size_t>(m_nCurDisk)]->SetSelected(FALSE);
    }
    m_nCurDisk = index;
    m_vecDiskBtn[static_cast<size_t>(index)]->SetSelected(TRUE);
    // The folder button has no path: the previous disk's stays.
    if (index < static_cast<int>(m_vecDiskPath.size()) && CSetting::GetShowDisk()) {
        m_strDiskPath = m_vecDiskPath[static_cast<size_t>(index)];
    }
}

void CDlgFileType::NotifyDiskChanged()
{
    if (m_strDiskPath.IsEmpty()) return;
    // The message is sent, not posted, so the parent handles the change before OnDisk returns.
    // Nothing is sent while no path is known.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_FILETYPE_NOTIFY, 1023, 0);
}

void CDlgFileType::OnDisk(UINT nID)
{
    if (nID == IDC_DISK_FOLDER) {
        // The folder button is always the last one. The picker is then requested by posting
        // ID_CMD_FILE_OPEN to the main window.
        SelectDisk(static_cast<int>(m_vecDiskBtn.size()) - 1);
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_CMD_FILE_OPEN, 0);
        return;
    }
    const int index = static_cast<int>(nID) - IDC_DISK_FIRST;
    // The last button is the folder, so disk indices stop one short of the button count.
    if (index < 0 || index >= static_cast<int>(m_vecDiskBtn.size()) - 1) return;
    const int old = m_nCurDisk;
    SelectDisk(index);
    if (old != index) NotifyDiskChanged();
}

BOOL CDlgFileType::OnDeviceChange(UINT nEventType, DWORD_PTR dwData)
{
    // Events without data are declined by returning 0.
    if (dwData == 0) return 0;
    const wchar_t* what = L"other device event";
    if (nEventType == DBT_DEVICEARRIVAL) {
        what = L"DBT_DEVICEARRIVAL";
    } else if (nEventType == DBT_DEVICEREMOVECOMPLETE) {
        what = L"DBT_DEVICEREMOVECOMPLETE";
    }
    TraceDebug(L"CDlgFileType::OnDeviceChange %s", what);
    // Only arrival and removal start a disk rescan; other events are just traced.
    if (nEventType == DBT_DEVICEARRIVAL || nEventType == DBT_DEVICEREMOVECOMPLETE) StartDeviceTimer();
    return TRUE;
}

void CDlgFileType::StartDeviceTimer()
{
    // Each event restarts the wait, because SetTimer with an ID that is already running replaces
    // that timer.
    m_dwDeviceTick = Now();
    m_bDeviceTimer = TRUE;
    SetTimer(TIMER_DEVICE, 1000);
}

void CDlgFileType::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_DEVICE) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // A tick already queued when the timer was killed does nothing.
    if (!m_bDeviceTimer) return;
    // Unsigned difference: right across the tick counter's wrap.
    if (static_cast<DWORD>(Now() - m_dwDeviceTick) < 3000) return;
    // For example, with events at 0 ms and 2000 ms, the ticks at 3000 and 4000 ms see 1000 and
    // 2000 ms elapsed. The tick at 5000 ms sees 3000 ms, so the disks are reloaded only once.
    KillTimer(TIMER_DEVICE);
    m_bDeviceTimer = FALSE;
    RefreshDisks();
}

void CDlgFileType::RefreshDisks()
{
    LoadDiskList();
    BuildDiskButtons();
    // The new buttons start unselected, and -1 lets SelectDisk(0) mark the first one and take its
    // path. No change notification is sent from here.
    m_nCurDisk = -1;
    SelectDisk(0);
    RecalcLayout();
}

// ---- types ----

void CDlgFileType::SetTypeCheck(int index, BOOL bCheck)
{
    if (index < 0 || index >= static_cast<int>(m_vecType.size())) return;
    // The state array is written only for indices within m_vecType.
    m_bTypeState[index] = bCheck != FALSE;
    if (CButton* b = m_vecType[static_cast<size_t>(index)].pButton) b->SetCheck(bCheck ? BST_CHECKED : BST_UNCHECKED);
    // The alarm-type button is shown only while the alarm box (index 2) is ticked.
    if (index == 2 && m_pBtnAlarmType != nullptr) m_pBtnAlarmType->ShowWindow(bCheck ? SW_SHOW : SW_HIDE);
}

void CDlgFileType::ToggleAllTypes()
{
    const BOOL on = !m_bTypeState[0];
    for (size_t i = 0; i < m_vecType.size(); ++i)
        SetTypeCheck(static_cast<int>(i), on);
}

void CDlgFileType::UpdateAllType()
{
    bool all = true;
    for (size_t i = 1; i < m_vecType.size(); ++i) {
        CButton* b = m_vecType[i].pButton;
        // Hidden boxes are skipped, so they cannot keep the first box unticked.
        if (b != nullptr && b->IsWindowVisible() && !m_bTypeState[i]) all = false;
    }
    SetTypeCheck(0, all);
}

void CDlgFileType::OnType(UINT nID)
{
    const int index = static_cast<int>(nID) - IDC_TYPE_FIRST;
    if (index < 0 || index >= static_cast<int>(m_vecType.size())) return;
    if (index == 0) {
        ToggleAllTypes();
        return;
    }
    // Ticking a box may complete the set and tick the first box. Unticking a box while the first
    // is ticked unticks only the first. For example, with all three ticked, clicking index 1 turns
    // off 1 and 0 while 2 stays ticked.
    SetTypeCheck(index, !m_bTypeState[index]);
    if (m_bTypeState[index]) {
        UpdateAllType();
    } else if (m_bTypeState[0]) {
        SetTypeCheck(0, FALSE);
    }
}

void CDlgFileType::OnAlarmType()
{
    CDlgAlarmType dlg(this);
    dlg.SetMask(m_nAlarmTypeMask);
    // Cancel keeps the old mask. OK stores the dialog's result, which is -1 when no alarm box was
    // left empty.
    if (dlg.DoModal() == IDOK) m_nAlarmTypeMask = dlg.GetMask();
}

// ---- segments ----

void CDlgFileType::ToggleAllSegments()
{
    // The 'all' bit decides the outcome: if it is set, every bit is cleared; if it is clear, the
    // mask becomes -1. Every segment button follows the result.
    const bool on = (m_nSegMask & 1) == 0;
    m_nSegMask = on ? -1 : 0;
    for (CButtonSTEX* b : m_vecSegBtn)
        b->SetSelected(on);
}

void CDlgFileType::UpdateAllSegment()
{
    // Any visible segment with a clear bit clears the 'all' bit. If none is clear, the mask
    // becomes -1 again, which also sets bit 0 and all unused high bits. For example, ticking the
    // last of twelve segments turns the mask to -1.
    if (m_nSegMask != -1) {
        bool found = false;
        for (int k = 1; k <= 12 && k < static_cast<int>(m_vecSegBtn.size()); ++k) {
            if (m_vecSegBtn[static_cast<size_t>(k)]->IsWindowVisible() && (m_nSegMask & (1 << k)) == 0) {
                m_nSegMask &= ~1;
                found = true;
                break;
            }
        }
        if (!found) m_nSegMask = -1;
    }
    if (!m_vecSegBtn.empty()) m_vecSegBtn[0]->SetSelected(m_nSegMask == -1);
}

void CDlgFileType::OnSegment(UINT nID)
{
    if (nID == IDC_SEG_ALL) {
        ToggleAllSegments();
        return;
    }
    const int k = static_cast<int>(nID) - 400;
    // IDs outside 401..412, or past the buttons created, are ignored.
    if (k < 1 || k > 12 || k >= static_cast<int>(m_vecSegBtn.size())) return;
    m_nSegMask ^= 1 << k;
    m_vecSegBtn[static_cast<size_t>(k)]->SetSelected((m_nSegMask & (1 << k)) != 0);
    UpdateAllSegment();
}

// ---- other commands ----

void CDlgFileType::OnQuery()
{
    // The criteria controls are disabled before the query is posted; only EnableControls(TRUE)
    // turns them on again.
    EnableControls(FALSE);
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_START_QUERY, 1032, 0);
}

void CDlgFileType::OnViewList()
{
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_FILETYPE_NOTIFY, 1022, IDC_BTN_LIST);
}

void CDlgFileType::OnViewPreview()
{
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_FILETYPE_NOTIFY, 1022, IDC_BTN_PREVIEW);
}

LRESULT CDlgFileType::OnNothing(WPARAM, LPARAM) { return 0; }

void CDlgFileType::EnableControls(BOOL bEnable)
{
    for (CCxNivraButton* b : m_vecDiskBtn)
        b->EnableWindow(bEnable);
    for (TypeRecord& r : m_vecType) {
        if (r.pButton != nullptr) r.pButton->EnableWindow(bEnable);
    }
    for (CButtonSTEX* b : m_vecSegBtn)
        b->EnableWindow(bEnable);
    if (m_pBtnQuery != nullptr) m_pBtnQuery->EnableWindow(bEnable);
    if (m_pBtnAlarmType != nullptr) m_pBtnAlarmType->EnableWindow(bEnable);
}

// The map is not read; only the layout is redone.
void CDlgFileType::UpdateAlarmTypes(const std::map<int, CString>*) { RecalcLayout(); }

// ---- layout and painting ----

void CDlgFileType::RecalcLayout()
{
    // WM_SIZE can arrive before OnInitDialog subclasses the labels, so nothing is placed until
    // then.
    if (m_lblDisk.GetSafeHwnd() == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    // T is the client top, which GetClientRect always returns as 0.
    const int W = rc.Width(), H = rc.Height(), T = rc.top;

    m_lblDisk.MoveWindow(10, 10, 80, kRowH);
    int x = 94;
    for (size_t i = 0; i < m_vecDiskBtn.size(); ++i) {
        const int w = i < m_vecDiskWidth.size() ? m_vecDiskWidth[i] : kDiskMinW;
        m_vecDiskBtn[i]->MoveWindow(x, 10, w, kRowH);
        x += w + 4;
    }

    m_lblSegment.MoveWindow(10, 36, 80, kRowH);
    x = 94;
    int top = 36, bottom = 58;
    // The rows end before the query button at the right.
    const int segRight = W - 104;
    for (CButtonSTEX* b : m_vecSegBtn) {
        // A row is full when the next 40-pixel button would pass segRight, but each row takes at
        // least one button. With W = 600, segRight is 496: nine buttons (x = 94..446) fit, and the
        // tenth wraps to top 62.
        if (x + 40 > segRight && x > 94) {
            top = bottom + 4;
            bottom = top + kRowH;
            x = 94;
        }
        b->MoveWindow(x, top, 40, bottom - top);
        x += 44;
    }

    // The type row sits under the last segment row, so it moves down when the segments wrap.
    m_lblType.MoveWindow(10, bottom + 4, 80, kRowH);
    x = 94;
    int right = x;
    for (TypeRecord& r : m_vecType) {
        if (r.pButton != nullptr) r.pButton->MoveWindow(x, bottom + 4, r.nWidth, kRowH);
        // right advances even for records without a button, so the alarm-type button follows the
        // last width.
        right = x + r.nWidth;
        x = right + 4;
    }
    if (m_pBtnAlarmType != nullptr) m_pBtnAlarmType->MoveWindow(right + 4, bottom + 4, 80, kRowH);

    m_btnList.MoveWindow(W - 90, H - 64, 70, kRowH);
    m_btnPreview.MoveWindow(W - 164, H - 64, 70, kRowH);
    if (m_pBtnQuery != nullptr) m_pBtnQuery->MoveWindow(W - 100, T + 20, 80, 38);
    m_nPanelHeight = T + 62;
    // When the client area is under 61 pixels high, a zero-size WM_SIZE is posted to the parent
    // instead of repainting.
    if (H - T < T + 61) {
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_SIZE, 0, 0);
    } else {
        Invalidate();
    }
}

void CDlgFileType::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CDlgFileType::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    DrawPanelFrame(dc.m_hDC, rc);
}

HBRUSH CDlgFileType::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    const bool checkBox =
        pWnd != nullptr && pWnd->GetDlgCtrlID() >= IDC_TYPE_FIRST && pWnd->GetDlgCtrlID() <= IDC_TYPE_LAST;
    if (nCtlColor == CTLCOLOR_STATIC || checkBox) {
        pDC->SetBkMode(TRANSPARENT);
        const int id = pWnd != nullptr ? pWnd->GetDlgCtrlID() : 0;
        if (id == IDC_LABEL_DISK || id == IDC_LABEL_SEGMENT || id == IDC_LABEL_TYPE) pDC->SetTextColor(kLabelText);
        // Stock brushes are shared and must not be deleted. Transparent mode lets the labels and
        // type boxes draw over the white brush.
        return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    }
    if (nCtlColor == CTLCOLOR_DLG) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlgFileType::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip sees every message first, so it can track the mouse over its tools.
    m_tip.RelayEvent(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

void CDlgFileType::OnDestroy()
{
    // The timer's flag is cleared too, so a WM_TIMER still queued returns early instead of
    // rebuilding buttons on a dying window.
    KillTimer(TIMER_DEVICE);
    m_bDeviceTimer = FALSE;
    DestroyDiskButtons();
    for (TypeRecord& r : m_vecType)
        SafeDeleteWnd(r.pButton);
    m_vecType.clear();
    for (CButtonSTEX*& b : m_vecSegBtn) {
        m_tip.GetToolTip().RemoveTool(b);
        SafeDeleteWnd(b);
    }
    m_vecSegBtn.clear();
    m_font.DeleteObject();
    SafeDeleteWnd(m_pBtnAlarmType);
    SafeDeleteWnd(m_pBtnQuery);
    CDialog::OnDestroy();
}
