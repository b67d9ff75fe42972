// The print page.
#include "DlgGetPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "CommonFunc.h"
#include "DlgPrintNotes.h"
#include "ImgBase.h"
#include "Language.h"
#include "OutputNames.h"
#include "Setting.h"
#include "UserFolders.h"
#include "Utils.h"
#include "WindowMessages.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui/CommDlg.h"

namespace {

void RegisterPageTemplate()
{
    static const bool done = [] {
        using D = CDlgGetPicture;
        DLGTEMPLATEDEF t;
        t.nID = D::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 300;
        t.cy = 360;
        t.controls = {
            {L"STATIC", D::IDC_LABEL_SPEED, L"Vehicie speed:", 150, 22, 90, 10, SS_LEFT},
            {L"STATIC", D::IDC_LABEL_DRIVER, L"Driver:", 8, 22, 90, 10, SS_LEFT},
            {L"STATIC", D::IDC_MAP_HOST, L"", 8, 140, 284, 190, SS_LEFT},
            {L"STATIC", D::IDC_LABEL_WARNING, L"注意:打印时请勿使其他页面覆盖地图！", 8, 340, 180, 10, SS_LEFT},
            {L"BUTTON", D::IDC_BTN_CENTER, L"车辆居中", 236, 338, 56, 14, WS_TABSTOP},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

CString FieldText(const char* p, size_t n) { return CString(winbase::DecodeRecordingText(p, strnlen(p, n)).c_str()); }

CSize WindowSize(CWnd* pWnd)
{
    CRect rc;
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) pWnd->GetWindowRect(&rc);
    return rc.Size();
}

// Where the hint goes inside `room` (left of the button, its top and bottom those of the button):
// as wide as the room, as high as its text wrapped to that width (at least `minHeight`), ending at
// the room's bottom when that is more than the room's height.
CRect HintRect(CWnd* pLabel, const CRect& room, int minHeight)
{
    CRect out(room.left, room.top, std::max(room.left, room.right), room.top + minHeight);
    if (pLabel == nullptr || pLabel->GetSafeHwnd() == nullptr || out.Width() <= 0) return out;
    CString text;
    pLabel->GetWindowText(text);
    CClientDC dc(pLabel);
    CFont* font = pLabel->GetFont();
    HGDIOBJ old = font != nullptr ? dc.SelectObject(static_cast<HGDIOBJ>(font->m_hObject)) : nullptr;
    CRect calc(0, 0, out.Width(), 0);
    dc.DrawText(text, &calc, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
    if (old != nullptr) dc.SelectObject(old);
    const int height = std::max(minHeight, calc.Height());
    out.top = std::min(room.top, room.bottom - height);
    out.bottom = out.top + height;
    return out;
}

// A control's own text as a person reads it.
CString WindowText(CWnd* pWnd)
{
    CString text;
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) pWnd->GetWindowText(text);
    return text;
}

// An image file drawn stretched into a rectangle of the device; nothing for a file that is not an image.
void DrawImageFile(CDC* pDC, const CString& path, const CRect& rc)
{
    if (path.IsEmpty() || rc.IsRectEmpty()) return;
    std::unique_ptr<CImgBase> img(CreateImage(1));
    if (img && img->LoadFile(path)) img->DrawToRect(pDC->GetSafeHdc(), rc);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgGetPicture, CDlgPopupBase)
    ON_WM_TIMER()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
    ON_BN_CLICKED(CDlgGetPicture::IDC_BTN_CENTER, &CDlgGetPicture::OnBtnCenter)
    ON_MESSAGE(WM_SNAPSHOT_CLICK, &CDlgGetPicture::OnSnapshotClick)
END_MESSAGE_MAP()

CDlgGetPicture::CDlgGetPicture(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterPageTemplate(); }

CDlgGetPicture::~CDlgGetPicture()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CDlgGetPicture::AddPictures(const std::vector<CString>& bases)
{
    m_vecSnapshots.insert(m_vecSnapshots.end(), bases.begin(), bases.end());
}

int CDlgGetPicture::ShownSnapshots() const { return std::min(static_cast<int>(m_vecSnapshots.size()), kCells); }

void CDlgGetPicture::GridOf(int n, int& rows, int& cols)
{
    if (n <= 0) {
        rows = cols = 0;
    } else if (n <= 2) {
        rows = 1;
        cols = n;
    } else if (n <= 4) {
        rows = cols = 2;
    } else if (n <= 6) {
        rows = 2;
        cols = 3;
    } else {
        rows = cols = 3;
    }
}

std::vector<CRect> CDlgGetPicture::GridCells(const CRect& area, int rows, int cols, int gap)
{
    std::vector<CRect> cells;
    if (rows <= 0 || cols <= 0) return cells;
    const int cw = area.Width() / cols;
    const int ch = area.Height() / rows;
    if (cw <= 0 || ch <= 0) return cells;
    for (int r = 0; r < rows; ++r) {
        const int top = area.top + r * ch + (r > 0 ? gap : 0);
        const int bottom = r == rows - 1 ? area.bottom : area.top + (r + 1) * ch;
        for (int c = 0; c < cols; ++c) {
            const int left = area.left + c * cw + (c > 0 ? gap : 0);
            const int right = c == cols - 1 ? area.right : area.left + (c + 1) * cw;
            cells.emplace_back(left, top, right, bottom);
        }
    }
    return cells;
}

CString CDlgGetPicture::DefaultSaveName(const CString& plate, const SYSTEMTIME& now, int nNumber)
{
    CString name;
    if (!plate.IsEmpty()) {
        // The plate comes from the recording: made safe as a part of a file name.
        const std::wstring safe = SafeNamePart(plate.GetString(), kMaxFileNameBytes - 32);
        name.Format(L"%s_%04d%02d%02d_%02d%02d%02d_%d", safe.c_str(), now.wYear, now.wMonth, now.wDay, now.wHour,
                    now.wMinute, now.wSecond, nNumber);
    } else {
        name.Format(L"%04d-%02d-%02d %02d-%02d-%02d_%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                    now.wSecond, nNumber);
    }
    return name;
}

BOOL CDlgGetPicture::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    int mapType = 0;
    int zoom = 16;
    CString address, lon, lat;
    CSetting::GetInstance()->GetMapConfig(&mapType, address, lon, lat, &zoom);
    if (m_strLongitude.IsEmpty()) m_strLongitude = lon;
    if (m_strLatitude.IsEmpty()) m_strLatitude = lat;
    CWnd* host = GetDlgItem(IDC_MAP_HOST);
    if (host != nullptr) m_Map.Init(mapType, host->GetSafeHwnd(), m_strLongitude, m_strLatitude, 16);
    SetTimer(kMapTimer, 500, nullptr);

    SetTitle(LangString(11105));
    SetDlgItemText(IDC_BTN_CENTER, LangString(11109));
    SetDlgItemText(IDC_LABEL_WARNING, LangString(11110));
    SetDlgItemText(IDC_LABEL_SPEED, LangString(11112) + L" " + m_strSpeed);
    SetDlgItemText(IDC_LABEL_DRIVER, LangString(11111) + L" " + FieldText(m_TerminalInfo.szInfo[3], 20));

    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr);
    m_wndPrint.Create(cls, L"", WS_CHILD, CRect(0, 0, 1, 1), this, IDC_PRINT_WND);
    m_wndPrint.SetPageDrawer(
        [this](int nPage, CDC* pDC, const CRect& rc, double sx, double sy) { DrawPrintPage(nPage, pDC, rc, sx, sy); });

    const int shown = ShownSnapshots();
    for (int i = 0; i < kCells; ++i) {
        m_pCells[i] = new CWndImg();
        m_pCells[i]->Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_CELL_FIRST + i);
        m_pCells[i]->SetIndex(i);
        m_pCells[i]->SetClickNotify(m_hWnd, WM_SNAPSHOT_CLICK);
        m_pCells[i]->SetDblClkNotify(m_hWnd, WM_SNAPSHOT_CLICK);
        if (i < shown) {
            m_pCells[i]->SetImage(m_vecSnapshots[i] + L".bmp");
        } else {
            m_pCells[i]->ShowWindow(SW_HIDE);
        }
    }

    // Owned by the page: above it and never blocked by its modal loop, which blocks the page's owner.
    m_pNotes = new CDlgPrintNotes(this);
    if (!m_pNotes->Create(CDlgPrintNotes::IDD, this)) {
        delete m_pNotes;
        m_pNotes = nullptr;
    } else {
        // Shown once the page is on screen: a window manager keeps an owned window above its owner
        // only when the owner was there first.
        SetTimer(kNotesTimer, 0, nullptr);
        m_pNotes->SetPage(this);
        m_nSelected = 0;
        if (!m_vecSnapshots.empty()) m_pNotes->SetPicture(m_vecSnapshots[0] + L".bmp");
    }
    PlaceWindows();
    Layout();
    return TRUE;
}

void CDlgGetPicture::PlaceWindows()
{
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const CRect desk(work);
    CRect rc;
    GetWindowRect(&rc);
    const int w = std::min(rc.Width(), desk.Width() / 2);
    // On a low screen the pages keep their buttons and hint in sight.
    const int h = std::min(rc.Height(), desk.Height());
    const int x = desk.left + (desk.Width() - 2 * w) / 2;
    const int y = desk.top + (desk.Height() - h) / 2;
    MoveWindow(x, y, w, h, TRUE);
    if (m_pNotes != nullptr) {
        m_pNotes->MoveWindow(x + w, y, w, h, TRUE);
        m_pNotes->SetPositioned();
    }
    m_bPositioned = TRUE;
}

void CDlgGetPicture::OnSizeContent(UINT, int, int) { Layout(); }

void CDlgGetPicture::Layout()
{
    CWnd* driver = GetDlgItem(IDC_LABEL_DRIVER);
    CWnd* speed = GetDlgItem(IDC_LABEL_SPEED);
    CWnd* center = GetDlgItem(IDC_BTN_CENTER);
    CWnd* warning = GetDlgItem(IDC_LABEL_WARNING);
    CWnd* host = GetDlgItem(IDC_MAP_HOST);
    if (driver == nullptr || speed == nullptr || center == nullptr || warning == nullptr || host == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    const CSize driverSize = WindowSize(driver);
    const CSize speedSize = WindowSize(speed);
    const CSize centerSize = WindowSize(center);
    const CSize warningSize = WindowSize(warning);
    driver->MoveWindow(rc.left + 10, rc.top + 30, driverSize.cx, driverSize.cy, TRUE);
    speed->MoveWindow(rc.left + rc.Width() / 2, rc.top + 30, speedSize.cx, speedSize.cy, TRUE);
    const int buttonTop = rc.bottom - 30;
    const int centerLeft = rc.right - 10 - centerSize.cx;
    center->MoveWindow(centerLeft, buttonTop, centerSize.cx, centerSize.cy, TRUE);
    // The hint takes the room left of the button, and as many lines as its text needs there (the
    // template's size fits neither every language nor every page width); its last line is level
    // with the button's bottom.
    const CRect hint = HintRect(warning, CRect(rc.left + 10, buttonTop, centerLeft - 10, buttonTop + centerSize.cy),
                                warningSize.cy);
    warning->MoveWindow(&hint, TRUE);
    m_rcHint = hint;

    int rows = 0, cols = 0;
    GridOf(ShownSnapshots(), rows, cols);
    CRect area(rc.left + 10, rc.top + 30 + driverSize.cy + 10, rc.right - 10, 0);
    const int cw = cols > 0 ? area.Width() / cols : 0;
    area.bottom = area.top + (cols > 0 ? cols * static_cast<int>(std::trunc(cw * 120.0 / 352)) : 0);
    m_rcSnapshots = area;
    const std::vector<CRect> cells = GridCells(area, rows, cols, 2);
    for (int i = 0; i < kCells; ++i) {
        if (m_pCells[i] == nullptr || m_pCells[i]->GetSafeHwnd() == nullptr) continue;
        if (i < ShownSnapshots() && i < static_cast<int>(cells.size())) {
            m_pCells[i]->MoveWindow(cells[i], TRUE);
            m_pCells[i]->ShowWindow(SW_SHOW);
        } else {
            m_pCells[i]->ShowWindow(SW_HIDE);
        }
    }
    const int mapTop = area.bottom + 10;
    const int mapBottom = std::max(mapTop, std::min(buttonTop, hint.top) - 8);
    host->MoveWindow(rc.left + 10, mapTop, rc.Width() - 20, mapBottom - mapTop, TRUE);
    m_Map.MoveWnd();
}

LRESULT CDlgGetPicture::OnNcHitTest(CPoint point)
{
    // Placed beside its notes popup, the page stays where it is.
    if (m_bPositioned) return HTCLIENT;
    return CDlgPopupBase::OnNcHitTest(point);
}

void CDlgGetPicture::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kNotesTimer) {
        KillTimer(kNotesTimer);
        if (m_pNotes != nullptr && m_pNotes->GetSafeHwnd() != nullptr) m_pNotes->ShowWindow(SW_SHOW);
        return;
    }
    if (nIDEvent != kMapTimer) {
        CDlgPopupBase::OnTimer(nIDEvent);
        return;
    }
    if (!m_Map.IsLoadComplete()) return;
    m_Map.UpdateVehicleInfo(0, L" ", m_strLongitude, m_strLatitude, m_strSpeed, L"", m_nHeading);
    m_Map.SetCenter(m_strLongitude, m_strLatitude);
    KillTimer(kMapTimer);
}

void CDlgGetPicture::OnBtnCenter()
{
    if (!m_strLongitude.IsEmpty() && !m_strLatitude.IsEmpty()) m_Map.SetCenter(m_strLongitude, m_strLatitude);
}

LRESULT CDlgGetPicture::OnSnapshotClick(WPARAM wParam, LPARAM)
{
    SelectSnapshot(static_cast<int>(wParam));
    return 0;
}

void CDlgGetPicture::SelectSnapshot(int nIndex)
{
    if (nIndex < 0 || nIndex >= ShownSnapshots()) return;
    m_nSelected = nIndex;
    if (m_pNotes != nullptr) m_pNotes->SetPicture(m_vecSnapshots[nIndex] + L".bmp");
}

// ---- Save As ----

void CDlgGetPicture::SaveSnapshotAs()
{
    if (m_nSelected < 0 || m_nSelected >= ShownSnapshots()) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const CString name = DefaultSaveName(FieldText(m_TerminalInfo.szInfo[2], 20), now, m_nSelected + 1);
    CFileDialog dlg(FALSE, L"*.jpg", name, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                    L"JPG File (*.jpg)|*.jpg|BMP File(*.bmp)|*.bmp||", this);
    dlg.GetOFN().nFilterIndex = 1;
    // The user's pictures folder, as for a snapshot; without it the dialog opens wherever the last file
    // dialog was, which may be the program's own folder.
    const CString folder = DefaultOutputFolder("PICTURES");
    if (!folder.IsEmpty()) CreateDirTree(folder.GetString());
    dlg.GetOFN().lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.GetString();
    if (dlg.DoModal() != IDOK) return;
    CString target = dlg.GetPathName();
    CString ext = dlg.GetFileExt();
    ext.MakeLower();
    const CString base = m_vecSnapshots[m_nSelected];
    bool renamed = false;
    if (ext != L"jpg" && ext != L"bmp") {
        // Another extension: saved in the format of the chosen filter, under a name that says so.
        ext = dlg.GetOFN().nFilterIndex == 2 ? L"bmp" : L"jpg";
        target += L"." + ext;
        renamed = true;
        if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) {
            CString ask = LangString(12072);
            ask.Replace(L"%s", target);
            if (AfxMessageBox(ask, MB_YESNO) != IDYES) return;
        }
    }
    const CString source = base + (ext == L"jpg" ? L".jpg" : L".bmp");
    if (!CopyFileW(source, target, FALSE)) {
        CString text = LangString(12071);
        text.Replace(L"%s", target);
        AfxMessageBox(text, MB_OK);
        return;
    }
    if (renamed) {
        CString text = LangString(12070);
        text.Replace(L"%s", target);
        AfxMessageBox(text, MB_OK);
    }
}

// ---- printing ----

void CDlgGetPicture::PrintPages()
{
    if (m_pNotes != nullptr) m_pNotes->CollectNotes();
    const CString path = GetTempFilePath(L"korvane", L".bmp");
    CWnd* host = GetDlgItem(IDC_MAP_HOST);
    // The previous picture goes only when a new one was written: a failed capture prints the old one.
    if (!path.IsEmpty() && host != nullptr && CPrintWnd::CaptureWindow(host->GetSafeHwnd(), path.GetString())) {
        if (!m_strMapPicture.IsEmpty()) DeleteFileW(m_strMapPicture);
        m_strMapPicture = path;
    }
    m_wndPrint.Print();
}

void CDlgGetPicture::DrawPrintPage(int nPage, CDC* pDC, const CRect& rcPage, double sx, double sy)
{
    if (pDC == nullptr) return;
    if (nPage == 1) {
        DrawPage1(pDC, rcPage, sx, sy);
    } else if (m_pNotes != nullptr) {
        m_pNotes->DrawNotesPage(pDC, rcPage, sx, sy);
    }
}

void CDlgGetPicture::DrawPage1(CDC* pDC, const CRect& rcPage, double sx, double sy)
{
    int y = static_cast<int>(60 * sy);
    const int m = static_cast<int>(78 * sx);
    const int g = static_cast<int>(10 * sy);
    CDlgPrintNotes::DrawTitle(pDC, rcPage, LangString(11105), y, sy);
    y += 2 * g;
    // The two lines print in the job's font, which the print window selects for the page.
    const CString driver = WindowText(GetDlgItem(IDC_LABEL_DRIVER));
    const CString speed = WindowText(GetDlgItem(IDC_LABEL_SPEED));
    pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(m, y, driver, driver.GetLength());
    pDC->TextOut(rcPage.Width() / 2, y, speed, speed.GetLength());
    y = static_cast<int>(std::trunc(sy * WindowSize(GetDlgItem(IDC_LABEL_DRIVER)).cy + y)) + g;

    const int shown = ShownSnapshots();
    int rows = 0, cols = 0;
    GridOf(shown, rows, cols);
    CRect area(rcPage.left + m, y, rcPage.right - m, y);
    if (cols > 0) area.bottom = y + rows * static_cast<int>(std::trunc(area.Width() / cols * 240.0 / 352));
    // The layer's printer context works in device pixels, so pictures go to the same device
    // rectangles as the text (no division by the scale).
    const std::vector<CRect> cells = GridCells(area, rows, cols, static_cast<int>(std::trunc(2 * sx)));
    for (size_t i = 0; i < cells.size(); ++i) {
        if (static_cast<int>(i) < shown) {
            DrawImageFile(pDC, m_vecSnapshots[i] + L".bmp", cells[i]);
        } else {
            pDC->FillSolidRect(cells[i], RGB(0, 0, 0));
        }
    }
    y = area.bottom + g;
    const int mapHeight = static_cast<int>(sy * WindowSize(GetDlgItem(IDC_MAP_HOST)).cy);
    DrawImageFile(pDC, m_strMapPicture, CRect(area.left, y, area.right, y + mapHeight));
}

// ---- closing ----

void CDlgGetPicture::OnDestroy()
{
    KillTimer(kMapTimer);
    KillTimer(kNotesTimer);
    m_Map.FreeMap();
    if (m_pNotes != nullptr) {
        if (m_pNotes->GetSafeHwnd() != nullptr) m_pNotes->DestroyWindow();
        delete m_pNotes;
        m_pNotes = nullptr;
    }
    for (CWndImg*& cell : m_pCells) {
        if (cell != nullptr && cell->GetSafeHwnd() != nullptr) cell->DestroyWindow();
        delete cell;
        cell = nullptr;
    }
    if (m_wndPrint.GetSafeHwnd() != nullptr) m_wndPrint.DestroyWindow();
    // Every snapshot the grid made for the page goes, shown or not.
    for (const CString& base : m_vecSnapshots) {
        DeleteFileW(base + L".bmp");
        DeleteFileW(base + L".jpg");
    }
    if (!m_strMapPicture.IsEmpty()) DeleteFileW(m_strMapPicture);
    m_strMapPicture.Empty();
    CDlgPopupBase::OnDestroy();
}
