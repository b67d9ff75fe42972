// The print page's notes popup.
#include "DlgPrintNotes.h"

#include <cmath>
#include <memory>

#include "DlgGetPicture.h"
#include "ImgBase.h"
#include "Language.h"

namespace {

// Runs the registration lambda once per process; every constructor calls this, so the template
// exists before any dialog is created from IDD. The button captions set here are replaced in
// OnInitDialog.
void RegisterNotesTemplate()
{
    static const bool done = [] {
        using D = CDlgPrintNotes;
        DLGTEMPLATEDEF t;
        t.nID = D::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 300;
        t.cy = 360;
        t.controls = {
            {L"RichEdit20W", D::IDC_EDIT_NOTES, L"", 8, 160, 284, 160,
             WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN},
            {L"BUTTON", D::IDC_BTN_PRINT, L"打印", 244, 338, 48, 14, WS_TABSTOP},
            {L"BUTTON", D::IDC_BTN_SAVEAS, L"另存为", 180, 338, 48, 14, WS_TABSTOP},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// The fixed text heights of the printout are device pixels of a 600-dpi printer under a 96-dpi
// screen (a scale of 6.25); at any other scale they follow it, so the page keeps its look.
int PrintedHeight(int height, double sy) { return static_cast<int>(std::trunc(height * sy / 6.25)); }

// A positive height is the font's cell height in the target DC's units. The caller owns the
// returned font, selects it, and must restore the old font before DeleteObject.
HFONT MakeArial(int height)
{
    return ::CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial");
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPrintNotes, CDlgPopupBase)
    ON_BN_CLICKED(CDlgPrintNotes::IDC_BTN_PRINT, &CDlgPrintNotes::OnBtnPrint)
    ON_BN_CLICKED(CDlgPrintNotes::IDC_BTN_SAVEAS, &CDlgPrintNotes::OnBtnSaveAs)
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDlgPrintNotes::CDlgPrintNotes(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterNotesTemplate(); }

// The popup may still be open when its object goes away, so its window is destroyed here.
CDlgPrintNotes::~CDlgPrintNotes()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CDlgPrintNotes::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BTN_PRINT, m_btnPrint);
    DDX_Control(pDX, IDC_EDIT_NOTES, m_editNotes);
    DDX_Control(pDX, IDC_BTN_SAVEAS, m_btnSaveAs);
}

BOOL CDlgPrintNotes::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr);
    // The picture window is not in the template, so it is created here before Layout; Layout
    // returns early until all four child windows exist.
    m_wndPicture.Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_PICTURE);
    SetTitle(LangString(11106));
    m_btnPrint.SetWindowText(LangString(12073));
    m_btnSaveAs.SetWindowText(LangString(12074));
    Layout();
    return TRUE;
}

// The path is kept even before the picture window exists, because DrawNotesPage loads the picture
// from m_strPicture rather than from the window. A null path is stored as empty, which also skips
// the picture when printing.
void CDlgPrintNotes::SetPicture(LPCTSTR lpszPath)
{
    m_strPicture = lpszPath != nullptr ? lpszPath : L"";
    if (m_wndPicture.GetSafeHwnd() == nullptr) return;
    if (!m_wndPicture.SetImage(lpszPath)) m_wndPicture.ClearImage();
}

void CDlgPrintNotes::OnSizeContent(UINT, int, int) { Layout(); }

void CDlgPrintNotes::Layout()
{
    if (m_wndPicture.GetSafeHwnd() == nullptr || m_btnPrint.GetSafeHwnd() == nullptr ||
        m_btnSaveAs.GetSafeHwnd() == nullptr || m_editNotes.GetSafeHwnd() == nullptr) {
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width() - 20;
    // Keeps a 352:240 aspect. For example, a client width of 372 gives w = 352 and h = 240, so the
    // editor starts at 30 + 240 + 30 = 300.
    const int h = w * 240 / 352;
    m_wndPicture.MoveWindow(rc.left + 10, rc.top + 30, w, h, TRUE);
    CRect button;
    m_btnPrint.GetWindowRect(&button);
    const int bx = rc.right - 10 - button.Width();
    const int by = rc.bottom - 30;
    m_btnPrint.MoveWindow(bx, by, button.Width(), button.Height(), TRUE);
    // Save-as uses the print button's size and sits 30 pixels to its left. The editor's height is
    // clamped at 0 when the buttons would overlap it.
    m_btnSaveAs.MoveWindow(bx - 30 - button.Width(), by, button.Width(), button.Height(), TRUE);
    const int editTop = rc.top + 30 + h + 30;
    m_editNotes.MoveWindow(rc.left + 10, editTop, w, std::max(0, by - 10 - editTop), TRUE);
}

BOOL CDlgPrintNotes::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // Enter in the editor makes a new line; elsewhere in the popup it does nothing.
        if (pMsg->wParam == VK_RETURN && pMsg->hwnd == m_hWnd) return TRUE;
        if (pMsg->wParam == VK_ESCAPE) {
            // Escape does not close the popup directly; OnCancel asks the owning page to cancel
            // instead.
            OnCancel();
            return TRUE;
        }
    }
    return CDlgPopupBase::PreTranslateMessage(pMsg);
}

void CDlgPrintNotes::OnCancel()
{
    // The popup belongs to the page: closing it closes the page.
    if (m_pPage != nullptr && m_pPage->GetSafeHwnd() != nullptr) m_pPage->PostMessage(WM_COMMAND, IDCANCEL, 0);
}

LRESULT CDlgPrintNotes::OnNcHitTest(CPoint point)
{
    // Placed beside the page, the popup stays where it is.
    if (m_bPositioned) return HTCLIENT;
    return CDlgPopupBase::OnNcHitTest(point);
}

void CDlgPrintNotes::OnBtnPrint()
{
    if (m_pPage != nullptr) m_pPage->PrintPages();
}

void CDlgPrintNotes::OnBtnSaveAs()
{
    if (m_pPage != nullptr) m_pPage->SaveSnapshotAs();
}

// Rebuilt before printing, because DrawNotesPage prints m_vecNotes. An empty rich edit reports one
// line, so it yields one empty note. Lines longer than the buffer are cut off.
void CDlgPrintNotes::CollectNotes()
{
    m_vecNotes.clear();
    if (m_editNotes.GetSafeHwnd() == nullptr) return;
    const int lines = m_editNotes.GetLineCount();
    for (int i = 0; i < lines; ++i) {
        // Zeroed on every pass, so a shorter line leaves no text from the line before it.
        wchar_t buffer[259] = {};
        m_editNotes.GetLine(i, buffer, 259);
        m_vecNotes.emplace_back(buffer);
    }
}

// Centres the text horizontally at y, then advances y by the text's height so the caller can
// continue below it.
void CDlgPrintNotes::DrawTitle(CDC* pDC, const CRect& rcPage, const CString& text, int& y, double sy)
{
    HDC hdc = pDC->GetSafeHdc();
    HFONT font = MakeArial(PrintedHeight(80, sy));
    HGDIOBJ old = ::SelectObject(hdc, font);
    SIZE size{};
    ::GetTextExtentPoint32(hdc, text, text.GetLength(), &size);
    ::SetBkMode(hdc, TRANSPARENT);
    ::TextOut(hdc, rcPage.left + rcPage.Width() / 2 - size.cx / 2, y, text, text.GetLength());
    y += size.cy;
    ::SelectObject(hdc, old);
    ::DeleteObject(font);
}

// Margins scale with the printer. With sx = sy = 6.25, the side margin m is 487, the title starts
// 375 below the page top and the gap g is 62.
void CDlgPrintNotes::DrawNotesPage(CDC* pDC, const CRect& rcPage, double sx, double sy)
{
    const int m = static_cast<int>(78 * sx);
    int y = rcPage.top + static_cast<int>(60 * sy);
    const int g = static_cast<int>(10 * sy);
    DrawTitle(pDC, rcPage, LangString(11106), y, sy);
    y += 2 * g;

    CRect pictureWnd;
    m_wndPicture.GetClientRect(&pictureWnd);
    const int left = rcPage.left + m;
    const int right = rcPage.right - m;
    int bottom = y;
    // The picture keeps the on-screen window's aspect. For example, a 3520-wide span with a
    // 352×240 window gives a picture 2400 high. A zero-width window leaves bottom at y, so nothing
    // is drawn.
    if (pictureWnd.Width() > 0) bottom = y + (right - left) * pictureWnd.Height() / pictureWnd.Width();
    if (!m_strPicture.IsEmpty() && bottom > y) {
        // Device rectangles, like the text: the layer's printer context works in device pixels.
        std::unique_ptr<CImgBase> img(CreateImage(1));
        // If the file fails to load, the picture's space is still left empty on the page. The
        // unique_ptr frees the image either way.
        if (img && img->LoadFile(m_strPicture)) img->DrawToRect(pDC->GetSafeHdc(), CRect(left, y, right, bottom));
    }
    y = bottom + g;

    HDC hdc = pDC->GetSafeHdc();
    HFONT font = MakeArial(PrintedHeight(50, sy));
    HGDIOBJ old = ::SelectObject(hdc, font);
    ::SetBkMode(hdc, TRANSPARENT);
    // With sy = 6.25, each note line advances 150 device pixels.
    const int step = static_cast<int>(std::trunc(24 * sy));
    for (const CString& line : m_vecNotes) {
        ::TextOut(hdc, m, y, line, line.GetLength());
        y += step;
    }
    ::SelectObject(hdc, old);
    ::DeleteObject(font);
}
