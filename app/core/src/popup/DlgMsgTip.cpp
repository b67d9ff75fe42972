// The message popup. Its width follows the longest line in display units (a wide East Asian
// character counts two, as in the narrow code pages of the recorders' systems), its height the line
// count; when the text wraps into more lines than counted, the popup grows so that no line is cut.
#include "DlgMsgTip.h"

#include <algorithm>

#include "DrawFuncs.h"
#include "GlobalFont.h"
#include "Language.h"
#include "PathManager.h"

namespace {

// The longest line is capped at 100 units. Longer lines are counted as several wrapped lines.
constexpr int kMinLongest = 30;
constexpr int kMaxLongest = 100;
// The height is computed from 3 to 50 counted lines, whatever the text holds.
constexpr int kMinLines = 3;
constexpr int kMaxLines = 50;

// The static local registers the template once. The three buttons share one row, and LayoutButtons
// repositions them later.
void RegisterMsgTipTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgMsgTip::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 187;
        t.cy = 96;
        t.controls = {
            {L"BUTTON", IDOK, L"OK", 20, 74, 44, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", IDCANCEL, L"Cancel", 120, 74, 44, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", CDlgMsgTip::IDC_BTN_NO, L"NO", 70, 74, 44, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// Characters that take two columns in East Asian text.
bool IsWide(wchar_t c)
{
    const auto u = static_cast<unsigned long>(c);
    // These ranges cover Hangul Jamo, CJK symbols and ideographs, kana, Yi, Hangul syllables,
    // compatibility and full-width forms.
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) ||
           (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
}

// The question whose AfxMessageBox call is opening its popup now (the UI thread's only).
CMsgQuestion* g_pAsking = nullptr;

}  // namespace

CMsgQuestion::~CMsgQuestion()
{
    // A box still linked to this question is unlinked, so it never writes through a dead pointer.
    // A pending claim is also cleared.
    if (m_pBox != nullptr) m_pBox->m_pQuestion = nullptr;
    if (g_pAsking == this) g_pAsking = nullptr;
}

int CMsgQuestion::Ask(LPCTSTR lpszText, UINT nType)
{
    m_bAsking = TRUE;
    m_bWithdrawn = FALSE;
    // The question is published just before the box opens, and CDlgMsgTip's constructor claims it
    // and links itself.
    g_pAsking = this;
    const int answer = AfxMessageBox(lpszText, nType);
    // The global is cleared only if no box took it, and the box link ends with the call.
    if (g_pAsking == this) g_pAsking = nullptr;
    m_bAsking = FALSE;
    m_pBox = nullptr;
    // After Withdraw the answer is IDCANCEL, whatever button closed the box.
    return m_bWithdrawn ? IDCANCEL : answer;
}

void CMsgQuestion::Withdraw()
{
    // Does nothing outside Ask. Inside it, the answer becomes IDCANCEL even if no box has linked
    // yet.
    if (!m_bAsking) return;
    m_bWithdrawn = TRUE;
    if (m_pBox != nullptr && m_pBox->GetSafeHwnd() != nullptr) m_pBox->EndDialog(IDCANCEL);
}

BEGIN_MESSAGE_MAP(CDlgMsgTip, CDlgPopupBase)
    ON_BN_CLICKED(CDlgMsgTip::IDC_BTN_NO, &CDlgMsgTip::OnBtnNo)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgMsgTip::CDlgMsgTip(UINT nType, CWnd* pParent) : CDlgPopupBase(IDD, pParent), m_nType(nType & MB_TYPEMASK)
{
    RegisterMsgTipTemplate();
    // The pending question is taken and the global cleared, so only this box, and no later one,
    // links to it.
    m_pQuestion = g_pAsking;
    g_pAsking = nullptr;
    if (m_pQuestion != nullptr) m_pQuestion->m_pBox = this;
    m_pIcon = CreateImage(1);
    if (m_pIcon != nullptr) m_pIcon->LoadFile(GetStyleDir() + L"msg_tip.png");
}

CDlgMsgTip::~CDlgMsgTip()
{
    if (m_pQuestion != nullptr && m_pQuestion->m_pBox == this) m_pQuestion->m_pBox = nullptr;
    delete m_pIcon;
    m_pIcon = nullptr;
}

void CDlgMsgTip::SetMsgText(LPCTSTR lpszMessage, LPCTSTR lpszCaption)
{
    m_strMessage = lpszMessage != nullptr ? lpszMessage : L"";
    m_strCaption = lpszCaption != nullptr ? lpszCaption : L"";
    const std::wstring text = m_strMessage.str();
    int lines = 0;
    size_t start = 0;
    // The loop runs while start can equal the length, so empty text counts as one line and a
    // trailing newline as one more empty line.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        size_t stop = end;
        // A CR before the LF is not counted as a character.
        if (stop > start && text[stop - 1] == L'\r') --stop;
        int units = 0;
        for (size_t i = start; i < stop; ++i)
            units += IsWide(text[i]) ? 2 : 1;
        // A line within the cap counts once. A longer one counts as ceil(units/100) lines: 250
        // units give (250+99)/100 = 3 lines, and the width is pinned at 100.
        if (units <= kMaxLongest) {
            m_nLongestLine = std::max(m_nLongestLine, units);
            lines += 1;
        } else {
            lines += (units + kMaxLongest - 1) / kMaxLongest;
            m_nLongestLine = kMaxLongest;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    m_nLineCount = std::clamp(lines, kMinLines, kMaxLines);
    m_szPopup = SIZE{m_nLongestLine * 6 + 120, m_nLineCount * 13 + 135};
}

void CDlgMsgTip::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_BTN_NO, m_btnNo);
}

// The text box leaves 100 pixels on the left for the icon, 75 on top for the title, and 60 at the
// bottom for the buttons.
RECT CDlgMsgTip::TextRect(const RECT& rc) { return RECT{rc.left + 100, rc.top + 75, rc.right - 20, rc.bottom - 60}; }

BOOL CDlgMsgTip::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    for (CCxTextButton* b : {&m_btnOK, &m_btnCancel, &m_btnNo}) {
        b->ShowWindow(SW_HIDE);
        b->SetImages(nullptr, nullptr, nullptr, nullptr);
    }
    SetTitle(m_strCaption);
    // Without SetMsgText the size is still computed from the current counts.
    if (m_szPopup.cx == 0) m_szPopup = SIZE{m_nLongestLine * 6 + 120, m_nLineCount * 13 + 135};
    // The counted lines are a guess from the characters; the font decides how the text wraps.
    if (!m_strMessage.IsEmpty()) {
        CClientDC dc(this);
        HGDIOBJ old = ::SelectObject(dc.m_hDC, static_cast<HGDIOBJ>(CGlobalFont::Normal()));
        RECT rcText = TextRect(RECT{0, 0, m_szPopup.cx, m_szPopup.cy});
        // The text is measured with the same font and wrapping flags OnDrawContent uses. If it
        // needs 120 pixels and the box has 100, the popup grows by 20.
        RECT rcNeed = rcText;
        ::DrawText(dc.m_hDC, m_strMessage, -1, &rcNeed,
                   DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
        ::SelectObject(dc.m_hDC, old);
        const int need = rcNeed.bottom - rcNeed.top;
        const int have = rcText.bottom - rcText.top;
        if (need > have) m_szPopup.cy += need - have;
    }
    // Resizing comes before LayoutButtons because the buttons are placed from the new client
    // rectangle.
    MoveWindow(0, 0, m_szPopup.cx, m_szPopup.cy);
    CenterWindow();
    LayoutButtons();
    return TRUE;
}

void CDlgMsgTip::LayoutButtons()
{
    CRect rc;
    GetClientRect(&rc);
    // The OK button is always shown and is labelled Yes for the yes/no types. No and Cancel appear
    // only when the type has them.
    m_btnOK.ShowWindow(SW_SHOW);
    switch (m_nType) {
    case MB_OKCANCEL:
        m_btnOK.SetText(LangString(10001));
        m_btnCancel.SetText(LangString(10003));
        ArrangeBottomButtons(this, 2, &m_btnOK, &m_btnCancel);
        m_btnCancel.ShowWindow(SW_SHOW);
        break;
    case MB_YESNO:
        m_btnOK.SetText(LangString(11117));
        m_btnNo.SetText(LangString(11118));
        ArrangeBottomButtons(this, 2, &m_btnOK, &m_btnNo);
        m_btnNo.ShowWindow(SW_SHOW);
        break;
    case MB_YESNOCANCEL:
        m_btnOK.SetText(LangString(11117));
        m_btnCancel.SetText(LangString(10003));
        m_btnNo.SetText(LangString(11118));
        ArrangeBottomButtons(this, 3, &m_btnOK, &m_btnNo, &m_btnCancel);
        m_btnCancel.ShowWindow(SW_SHOW);
        m_btnNo.ShowWindow(SW_SHOW);
        break;
    default: {
        m_btnOK.SetText(LangString(10001));
        CRect rcBtn;
        m_btnOK.GetWindowRect(&rcBtn);
        // In the single-button case, OK is centred horizontally, 12 pixels above the bottom edge.
        MoveCtrlTo(rc.left + rc.Width() / 2 - rcBtn.Width() / 2, rc.bottom - rcBtn.Height() - 12, &m_btnOK);
        break;
    }
    }
    // Focus goes to OK/Yes, so a key press answers with the first button.
    m_btnOK.SetFocus();
}

void CDlgMsgTip::OnDrawContent(HDC hDC)
{
    CRect rc;
    GetClientRect(&rc);
    if (m_pIcon != nullptr && m_pIcon->IsValid()) {
        m_pIcon->DrawAt(hDC, rc.left + 50, rc.top + 70);
    }
    if (!m_strMessage.IsEmpty()) {
        HGDIOBJ old = ::SelectObject(hDC, static_cast<HGDIOBJ>(CGlobalFont::Normal()));
        ::SetBkMode(hDC, TRANSPARENT);
        ::SetTextColor(hDC, RGB(60, 60, 60));
        RECT rcText = TextRect(rc);
        ::DrawText(hDC, m_strMessage, -1, &rcText,
                   DT_WORDBREAK | DT_VCENTER | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
        ::SelectObject(hDC, old);
    }
}

BOOL CDlgMsgTip::PreTranslateMessage(MSG* pMsg)
{
    // Enter and Space are taken before any control sees them, and they always answer OK or Yes,
    // whichever button has focus.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_SPACE)) {
        OnOK();
        return TRUE;
    }
    return CDlgPopupBase::PreTranslateMessage(pMsg);
}

void CDlgMsgTip::OnOK()
{
    UpdateData(TRUE);
    // The yes/no types report IDYES from the first button, and the others report IDOK.
    EndDialog(m_nType == MB_YESNOCANCEL || m_nType == MB_YESNO ? IDYES : IDOK);
}

// A question without Cancel is answered No when the box is closed.
void CDlgMsgTip::OnCancel() { EndDialog(m_nType == MB_OK ? IDOK : m_nType == MB_YESNO ? IDNO : IDCANCEL); }

// Only the yes/no types show this button.
void CDlgMsgTip::OnBtnNo() { EndDialog(IDNO); }

void CDlgMsgTip::OnDestroy()
{
    CDlgPopupBase::OnDestroy();
    // The pointer is cleared after deletion, so the destructor's delete runs on null and does
    // nothing.
    delete m_pIcon;
    m_pIcon = nullptr;
}
