// The interim main window: the program's title on grey inside a darker frame.
#include "KorvaneInterimWnd.h"

#include "CommonFunc.h"
#include "GlobalFont.h"
#include "Language.h"
#include "LogFile.h"
#include "WindowMessages.h"

namespace {

// Registers the dialog template once per process. The function-local static's initializer runs
// only on the first call, so each constructor can call this without registering the template a
// second time.
void RegisterInterimTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CKorvaneInterimWnd::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 400;
        t.cy = 260;
        t.lpszClassName = L"Korvane";
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

} // namespace

// Apart from painting and closing, the handlers log what arrives and store it in member lists or a
// counter.
BEGIN_MESSAGE_MAP(CKorvaneInterimWnd, CDialog)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_OPENFROMINSTANCE, &CKorvaneInterimWnd::OnOpenFromInstance)
    ON_WM_COPYDATA()
    ON_MESSAGE(WM_CTRLBAR_COMMAND, &CKorvaneInterimWnd::OnCtrlBarCommand)
    ON_WM_DEVICECHANGE()
END_MESSAGE_MAP()

CKorvaneInterimWnd::CKorvaneInterimWnd() : CDialog(IDD, nullptr) { RegisterInterimTemplate(); }

// OnPaint draws the window text, so the title set here from text 10005 is what appears on screen.
BOOL CKorvaneInterimWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(LangString(10005));
    ShowWindow(SW_MAXIMIZE);
    return TRUE;
}

// Paints three layers in order: dark grey over the whole client area, a light grey rectangle inset
// 8 pixels with a mid-grey frame, and the title centred inside it. A 1000×700 area gives an inner
// rectangle from (8,8) to (992,692).
void CKorvaneInterimWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    FillSolidRect(dc.m_hDC, rc, RGB(96, 96, 96));
    CRect inner(rc.left + 8, rc.top + 8, rc.right - 8, rc.bottom - 8);
    FillSolidRect(dc.m_hDC, inner, RGB(220, 220, 220));
    DrawRectFrame(dc.m_hDC, inner.left, inner.top, inner.right, inner.bottom, RGB(127, 127, 127));
    CString title;
    GetWindowText(title);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, static_cast<HGDIOBJ>(CGlobalFont::Large()));
    ::SetBkMode(dc.m_hDC, TRANSPARENT);
    ::SetTextColor(dc.m_hDC, RGB(60, 60, 60));
    RECT text = inner;
    ::DrawText(dc.m_hDC, title, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc.m_hDC, old);
}

// Only OK on the question (text 11113) ends the dialog; Cancel keeps the window open.
void CKorvaneInterimWnd::OnCancel()
{
    if (AfxMessageBox(LangString(11113), MB_OKCANCEL) == IDOK) EndDialog(IDCANCEL);
}

void CKorvaneInterimWnd::OnClose() { OnCancel(); }

void CKorvaneInterimWnd::ShowSelf()
{
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
}

LRESULT CKorvaneInterimWnd::OnOpenFromInstance(WPARAM, LPARAM)
{
    WRITE_LOG(L"show request");
    m_vecRequests.push_back(CString(L"show"));
    ShowSelf();
    return 0;
}

// A request that cannot be read returns FALSE and is not stored. Otherwise it is kept as "type:
// path", so 2 and /media/a.avi give "2: /media/a.avi".
BOOL CKorvaneInterimWnd::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyData)
{
    int type = 0;
    CString path;
    if (!ReadOpenRequest(pCopyData, &type, path)) return FALSE;
    WRITE_LOG(L"open request %d: %s", type, path.GetString());
    CString line;
    line.Format(L"%d: %s", type, path.GetString());
    m_vecRequests.push_back(line);
    ShowSelf();
    return TRUE;
}

LRESULT CKorvaneInterimWnd::OnCtrlBarCommand(WPARAM wParam, LPARAM)
{
    WRITE_LOG(L"command %d", static_cast<int>(wParam));
    m_vecCommands.push_back(wParam);
    return 0;
}

// A null dwData logs an empty root. Every event, whatever its type, adds one to m_nDeviceChanges.
BOOL CKorvaneInterimWnd::OnDeviceChange(UINT nEventType, DWORD_PTR dwData)
{
    const auto* vol = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(dwData);
    WRITE_LOG(L"device change %u: %s", nEventType, vol != nullptr ? vol->dbcv_root : L"");
    ++m_nDeviceChanges;
    return TRUE;
}
