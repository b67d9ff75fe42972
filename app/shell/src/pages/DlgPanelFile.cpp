// The File page: children, layout, painting and the criteria's notices.

#include "DlgPanelFile.h"

#include <algorithm>

#include "CommonFunc.h"
#include "PageTabLine.h"
#include "Setting.h"
#include "WindowMessages.h"

// The File page's dialog creates its children (file list, preview pane, calendar, criteria panel
// and curve strip), lays them out on each resize, and paints the page background and the tab line.
// Notices from the criteria panel arrive as WM_FILETYPE_NOTIFY. They either switch between the
// preview and the list, which share one rectangle, or post WM_START_QUERY to the main window. The
// list's loaded notice is passed on to the parent. The preview and criteria panels are heap
// objects owned here; they exist only between CreateChildren and OnDestroy, so Layout and the
// query accessors test them for null.
BEGIN_MESSAGE_MAP(CDlgPanelFile, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_FILETYPE_NOTIFY, &CDlgPanelFile::OnFileTypeNotify)
    ON_MESSAGE(WM_LIST_LOADED, &CDlgPanelFile::OnListLoaded)
    ON_MESSAGE(WM_FILEPANEL_REFRESH, &CDlgPanelFile::OnRefresh)
    ON_MESSAGE(WM_DATE_PICKED, &CDlgPanelFile::OnDatePicked)
END_MESSAGE_MAP()

void CDlgPanelFile::RegisterTemplate()
{
    // The template is registered once per process, however many pages are constructed.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_CHILD | DS_SETFONT;
    t.cx = 187;
    t.cy = 94;
    RegisterDialogTemplate(t);
}

CDlgPanelFile::CDlgPanelFile(CWnd* pParent) : CDialog(IDD, pParent) { RegisterTemplate(); }

CDlgPanelFile::~CDlgPanelFile()
{
    // Destroying the window first runs OnDestroy, which deletes and nulls both panels, so the
    // deletes below then act on null pointers, which is a no-op.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    delete m_pPreview;
    delete m_pFileType;
}

BOOL CDlgPanelFile::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Children are created after the base initialisation so that this dialog's window exists to
    // parent them.
    CreateChildren();
    return TRUE;
}

void CDlgPanelFile::CreateChildren()
{
    m_fileList.CreatePage(this);
    m_pPreview = new CDlgPreview(this);
    m_pPreview->Create(CDlgPreview::IDD, this);
    m_pPreview->ShowWindow(SW_SHOW);
    // The calendar is 172 pixels wide, the same column width that Layout reserves left of the
    // other children.
    m_calendar.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 172, 400), this, IDC_CALENDAR);
    m_pFileType = new CDlgFileType(this);
    m_pFileType->Create(CDlgFileType::IDD, this);
    m_pFileType->ShowWindow(SW_SHOW);
    // The strip is created even when the setting hides it; Layout shows or hides it.
    m_strip.CreateCurve(this, IDC_STRIP, TRUE);
    // The thumbnail pages are the first view.
    ShowListPage(0);
}

MainViews CDlgPanelFile::GetViews()
{
    // The pointers stay owned by this page; preview and criteria are null before CreateChildren
    // and after OnDestroy.
    MainViews v;
    v.pCalendar = &m_calendar;
    v.pCriteria = m_pFileType;
    v.pPreview = m_pPreview;
    v.pStrip = &m_strip;
    return v;
}

void CDlgPanelFile::ShowListPage(int nIndex)
{
    // Index 0 shows the preview and 1 shows the list; any other index hides both.
    if (m_pPreview != nullptr) m_pPreview->ShowWindow(nIndex == 0 ? SW_SHOW : SW_HIDE);
    m_fileList.ShowWindow(nIndex == 1 ? SW_SHOW : SW_HIDE);
}

void CDlgPanelFile::EnableQuery(BOOL bEnable)
{
    if (m_pFileType != nullptr) m_pFileType->EnableControls(bEnable);
}

// Gives an empty string while the criteria panel does not exist.
CString CDlgPanelFile::GetQueryPath() const { return m_pFileType != nullptr ? m_pFileType->GetDiskPath() : CString(); }

LRESULT CDlgPanelFile::OnFileTypeNotify(WPARAM wParam, LPARAM lParam)
{
    CWnd* main = AfxGetMainWnd();
    // For 1022, lParam names the criteria button pressed. The other codes are forwarded as
    // WM_START_QUERY codes, posted so that this handler returns before the query starts.
    switch (wParam) {
    case 1022:
        if (lParam == CDlgFileType::IDC_BTN_LIST) ShowListPage(1);
        if (lParam == CDlgFileType::IDC_BTN_PREVIEW) ShowListPage(0);
        break;
    case 1023:
        if (main != nullptr) main->PostMessage(WM_START_QUERY, 1027, 0);
        break;
    case 1024:
    case 1025:
        if (main != nullptr) main->PostMessage(WM_START_QUERY, 1032, 0);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CDlgPanelFile::OnListLoaded(WPARAM, LPARAM)
{
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_PANELFILE_LOADED);
    return 0;
}

LRESULT CDlgPanelFile::OnRefresh(WPARAM, LPARAM)
{
    // UpdateWindow paints at once instead of waiting for the next paint cycle.
    Invalidate();
    UpdateWindow();
    return 0;
}

// Date picks are accepted and ignored.
LRESULT CDlgPanelFile::OnDatePicked(WPARAM, LPARAM) { return 0; }

void CDlgPanelFile::Layout()
{
    // WM_SIZE can arrive before OnInitDialog has created the children; layout is skipped until
    // they exist.
    if (m_fileList.GetSafeHwnd() == nullptr || m_pFileType == nullptr || m_pPreview == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CSetting* s = CSetting::GetInstance();
    const int left = rc.left + 3, top = rc.top + 5, right = rc.right - 3, bottom = rc.bottom - 4;
    const int H = rc.Height();
    // The strip is 20% of the client height. For example, H=500 gives strip=100, a calendar 389
    // tall, and a list ending 2 pixels above the strip.
    const int strip = static_cast<int>(H * 0.2);
    // The criteria panel's own height is used, with a floor of 80, or 114 when the alarm type is
    // shown. For example, a panel of 90 gives 90, or 114 with the alarm type shown.
    const int g = std::max(m_pFileType->GetPanelHeight(), s->GetShowAlarmType() ? 114 : 80);
    int listBottom = bottom;
    if (s->GetShowTimeChannel()) {
        m_calendar.MoveWindow(left, top, 172, H - strip - 11);
        listBottom = bottom - strip - 2;
        m_strip.MoveWindow(left, bottom - strip, right - left, strip);
        m_strip.ShowWindow(SW_SHOW);
    } else {
        m_calendar.MoveWindow(left, top, 172, bottom - top);
        m_strip.ShowWindow(SW_HIDE);
    }
    m_pFileType->MoveWindow(left + 172, top, right - (left + 172), g);
    // Preview and list get the same rectangle under the criteria panel; ShowListPage decides which
    // one is visible.
    m_pPreview->MoveWindow(left + 172, top + g, right - (left + 172), listBottom - (top + g));
    m_fileList.MoveWindow(left + 172, top + g, right - (left + 172), listBottom - (top + g));
    Invalidate();
}

void CDlgPanelFile::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    Layout();
}

void CDlgPanelFile::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    DrawPageBackground(dc.m_hDC, rc);
    pagetabs::DrawTabLine(dc, *this, rc, CDlgTop::IDC_TAB_FILE);
}

void CDlgPanelFile::OnDestroy()
{
    // Each panel is deleted and nulled here so that the destructor and Layout see it as gone.
    if (m_pPreview != nullptr) {
        m_pPreview->DestroyWindow();
        delete m_pPreview;
        m_pPreview = nullptr;
    }
    if (m_pFileType != nullptr) {
        m_pFileType->DestroyWindow();
        delete m_pFileType;
        m_pFileType = nullptr;
    }
    m_fileList.DestroyWindow();
    m_calendar.DestroyWindow();
    m_strip.DestroyWindow();
    CDialog::OnDestroy();
}
