// Dialogs from templates in code, the modal loop, the dialog keyboard and data exchange.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>
#include <mutex>

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"
#include <win/ui/App.h>
#include <win/ui/Dialog.h>
#include <win/ui/QtBridge.h>
#include <win/ui/Shell.h>

using namespace win::ui;

namespace {

std::mutex g_templateMutex;
// Templates are keyed by id; registering the same id again replaces the earlier one.
std::map<UINT, DLGTEMPLATEDEF>& Templates()
{
    static std::map<UINT, DLGTEMPLATEDEF> templates;
    return templates;
}

// Dialog base units of a font: average width of the Latin letters and the character height.
QSize BaseUnits(HFONT hFont)
{
    // An unknown font handle falls back to the default GUI font.
    GdiObj* f = LookupGdi(hFont, GdiKind::Font);
    QFontMetrics fm(f != nullptr ? QFontOf(f) : DefaultGuiFont());
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The advance of the 52 letters divided by 26 is twice the average width; +1 then /2 rounds
    // it. Example: 364 / 26 = 14, (14 + 1) / 2 = 7.
    return QSize((letters / 26 + 1) / 2, fm.height());
}

// Four horizontal units per base width, eight vertical units per base height. With base 7 x 16, x
// = 10 gives 70 / 4 = 17 and y = 8 gives 16. Right and bottom come from x + cx, so rectangles that
// touch in dialog units also touch in pixels.
RECT DuToPixels(const QSize& base, int x, int y, int cx, int cy)
{
    auto px = [&](int v) { return v * base.width() / 4; };
    auto py = [&](int v) { return v * base.height() / 8; };
    return RECT{px(x), py(y), px(x + cx), py(y + cy)};
}

// Only wrapped (not plain) QAbstractButton widgets with a push, default push or owner-draw type
// count; check boxes and radio buttons do not.
bool IsPushButton(CWnd* p)
{
    if (p == nullptr) return false;
    WindowCore* core = WindowCore::FromHwnd(p->m_hWnd);
    if (core == nullptr || core->m_bPlain) return false;
    const UINT type = core->m_dwStyle & BS_TYPEMASK;
    return core->m_pWidget->inherits("QAbstractButton") &&
           (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW);
}

// Direct children in sibling order that have WS_TABSTOP and are visible and enabled; this order is
// the Tab cycle.
std::vector<CWnd*> TabStops(const CWnd* dlg)
{
    std::vector<CWnd*> stops;
    for (CWnd* c = dlg->GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
        if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowVisible() && c->IsWindowEnabled()) {
            stops.push_back(c);
        }
    }
    return stops;
}

// The dialog control that holds (or contains) the focus.
CWnd* FocusedControl(const CWnd* dlg)
{
    // Climbs from the focus window to the dialog's direct child. If the focus is outside the
    // dialog, the result is nullptr.
    CWnd* f = CWnd::GetFocus();
    while (f != nullptr && f->GetParent() != dlg) {
        f = f->GetParent();
    }
    return f;
}

// Decided by the Qt class of the window's widget.
bool IsEdit(CWnd* p)
{
    WindowCore* core = p != nullptr ? WindowCore::FromHwnd(p->m_hWnd) : nullptr;
    return core != nullptr && core->m_pWidget->inherits("QLineEdit");
}

bool IsMultiLineEdit(CWnd* p)
{
    WindowCore* core = p != nullptr ? WindowCore::FromHwnd(p->m_hWnd) : nullptr;
    return core != nullptr && core->m_pWidget->inherits("QPlainTextEdit");
}

}  // namespace

// The template is copied, so the caller's object need not outlive the call.
void RegisterDialogTemplate(const DLGTEMPLATEDEF& tmpl)
{
    std::lock_guard lock(g_templateMutex);
    Templates()[tmpl.nID] = tmpl;
}

// Points into the map; re-registering the same id overwrites what it points at.
const DLGTEMPLATEDEF* FindDialogTemplate(UINT nID)
{
    std::lock_guard lock(g_templateMutex);
    auto it = Templates().find(nID);
    return it == Templates().end() ? nullptr : &it->second;
}

// Converts in place, from dialog units to pixels in the window's font. Returns FALSE for an
// unknown window or a null rectangle.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    WindowCore* core = WindowCore::FromHwnd(hDlg);
    if (core == nullptr || lpRect == nullptr) return FALSE;
    const QSize base = BaseUnits(core->m_hFont);
    *lpRect = DuToPixels(base, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    return TRUE;
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOKCommand)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Default ends in DefWindowProc's WM_CLOSE case, which turns the close into the Cancel command.
void CDialog::OnClose() { Default(); }

BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd, bool bModal)
{
    const DLGTEMPLATEDEF* t = FindDialogTemplate(m_nIDTemplate);
    // Fails if the template is unknown or the dialog window already exists.
    if (t == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    LOGFONT lf{};
    // Points to pixels at 96 dpi, rounded: 9 pt gives -(864 + 36) / 72 = -12. The negative value
    // asks for a character height.
    lf.lfHeight = -(t->nPointSize * 96 + 36) / 72;
    lf.lfWeight = FW_NORMAL;
    // lf is zero-filled and at most LF_FACESIZE - 1 characters are copied, so the face name stays
    // terminated.
    if (t->lpszFontFace != nullptr) wcsncpy(lf.lfFaceName, t->lpszFontFace, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirect(&lf);
    const QSize base = BaseUnits(font);
    const RECT r = DuToPixels(base, t->x, t->y, t->cx, t->cy);
    const bool child = (t->dwStyle & WS_CHILD) != 0;
    int x = r.left, y = r.top;
    if (!child && pParentWnd != nullptr) {
        // A popup's template position is relative to its owner's client area.
        POINT origin{0, 0};
        pParentWnd->ClientToScreen(&origin);
        x += origin.x;
        y += origin.y;
    }
    // Created hidden, so controls, font, centring and OnInitDialog all run before the first show.
    const DWORD style = t->dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
    // Templates that name no class get the standard dialog class name.
    const LPCTSTR cls = t->lpszClassName != nullptr ? t->lpszClassName : L"#32770";
    if (!CreateEx(t->dwExStyle, cls, t->lpszCaption, style, x, y, r.right - r.left, r.bottom - r.top,
                  pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr, 0)) {
        // The font belongs to the dialog only once the window exists; on failure it is deleted
        // here.
        DeleteObject(font);
        return FALSE;
    }
    // Frees a font left from an earlier creation of this object.
    if (m_hFont != nullptr) DeleteObject(m_hFont);
    m_hFont = font;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const DLGCONTROL& c : t->controls) {
        const RECT cr = DuToPixels(base, c.x, c.y, c.cx, c.cy);
        std::unique_ptr<CWnd> ctl;
        const std::wstring cls = c.lpszClass != nullptr ? c.lpszClass : L"";
        // Class names match case-insensitively; other classes get a plain CWnd.
        const QString upper = QString::fromStdWString(cls).toUpper();
        if (upper == QLatin1String("BUTTON"))
            ctl = std::make_unique<CButton>();
        else if (upper == QLatin1String("STATIC"))
            ctl = std::make_unique<CStatic>();
        else if (upper == QLatin1String("EDIT"))
            ctl = std::make_unique<CEdit>();
        else
            ctl = std::make_unique<CWnd>();
        // WS_CHILD is forced and the template id becomes the control id. A control that fails to
        // create is skipped and owned by no one.
        if (!ctl->CreateEx(c.dwExStyle, c.lpszClass, c.lpszText, c.dwStyle | WS_CHILD, cr.left, cr.top,
                           cr.right - cr.left, cr.bottom - cr.top, m_hWnd, static_cast<UINT>(c.nID))) {
            continue;
        }
        ctl->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        WindowCore* core = WindowCore::FromHwnd(ctl->m_hWnd);
        CWnd* raw = ctl.get();
        // The WindowCore takes ownership of the wrapper, so the wrapper lives as long as its
        // window.
        core->m_pOwnedWnd = std::move(ctl);
        (void)raw;
    }
    // A top-level dialog is centred if DS_CENTER is set or its template position is 0,0.
    if (!child && ((t->dwStyle & DS_CENTER) || (t->x == 0 && t->y == 0))) {
        CenterWindow(pParentWnd);
    }
    // OnInitDialog may end or destroy the dialog, hence the IsWindow check.
    HandleInitDialog();
    if (!::IsWindow(m_hWnd)) {
        return FALSE;
    }
    // A modeless dialog shows itself only if the template asks for WS_VISIBLE and it did not end
    // during init; a modal dialog is shown by DoModal.
    if ((t->dwStyle & WS_VISIBLE) && !bModal && !m_bEnded) {
        ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CDialog::HandleInitDialog()
{
    // A FALSE return leaves the focus where OnInitDialog put it.
    if (OnInitDialog()) {
        // TRUE: the first control of the tab order gets the focus.
        std::vector<CWnd*> stops = TabStops(this);
        if (!stops.empty()) {
            GotoDlgCtrl(stops.front());
        }
    }
}

BOOL CDialog::OnInitDialog()
{
    // Loads member values into the controls.
    UpdateData(FALSE);
    return TRUE;
}

// Resets the modal flags so the same object can be reused as a modeless dialog.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = false;
    m_bEnded = false;
    return CreateFromTemplate(pParentWnd, false);
}

namespace {
// The modal dialogs running now, innermost last.
std::vector<CDialog*> g_runningModals;
}  // namespace

// Returns the EndDialog result, or -1 if creation failed.
INT_PTR CDialog::DoModal()
{
    // Without a parent the owner is the innermost running modal dialog, else the main window, so a
    // dialog opened from a dialog blocks the one under it. A dialog already ended is no owner: its
    // loop only waits for the ones opened over it to return.
    CWnd* owner = m_pParentWnd;
    if (owner == nullptr) {
        const auto running = std::find_if(g_runningModals.rbegin(), g_runningModals.rend(),
                                          [](const CDialog* d) { return !d->m_bEnded; });
        owner = running != g_runningModals.rend() ? *running : AfxGetMainWnd();
    }
    // An owner whose window is gone is dropped.
    if (owner != nullptr && owner->GetSafeHwnd() == nullptr) {
        owner = nullptr;
    }
    if (owner != nullptr) {
        // If the parent is a child control, its top-level window becomes the owner.
        owner = owner->GetTopLevelParent();
    }
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    if (!CreateFromTemplate(owner, true)) {
        m_bModal = false;
        return -1;
    }
    // The owner takes no input while the dialog runs, but keeps its normal (not greyed) look.
    WindowCore* ownerCore = owner != nullptr ? WindowCore::FromHwnd(owner->m_hWnd) : nullptr;
    QPointer<QWidget> ownerWidget = ownerCore != nullptr ? ownerCore->m_pWidget : nullptr;
    if (ownerCore != nullptr) {
        // A counter, so several dialogs over one owner stack up; ReleaseModalOwner takes back
        // exactly one.
        ownerCore->m_nModalDisable++;
        m_hModalOwner = owner->m_hWnd;
    }
    QWidget* w = GetWidget();
    // If OnInitDialog already called EndDialog, the dialog is never shown and goes straight to
    // teardown.
    if (!m_bEnded && w != nullptr) {
        // The modal loop takes the pointer: a capture held by any window would keep it from the dialog.
        ::ReleaseCapture();
        // As a modal dialog disables only its owner: the owner and the windows it owns take no input,
        // other top-level windows (one the dialog opened itself, without an owner) still do.
        w->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
        ShowWindow(SW_SHOW);
        SetForegroundWindow();
        // Showing and activating can process events that end the dialog.
        if (!m_bEnded) {
            QEventLoop loop;
            m_pLoop = &loop;
            // Listed only while its loop runs, so AfxEndModalLoops and an ownerless nested DoModal
            // can find it.
            g_runningModals.push_back(this);
            loop.exec(QEventLoop::DialogExec);
            std::erase(g_runningModals, this);
            m_pLoop = nullptr;
        }
    }
    // Does nothing if EndDialog already released the owner.
    ReleaseModalOwner();
    if (m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    // The owner may have been destroyed during the loop; the QPointer is then null.
    if (ownerWidget && ownerWidget->isVisible()) {
        ownerWidget->activateWindow();
    }
    m_bModal = false;
    return m_nModalResult;
}

// Ends every modal state, from the outside in: popup menus first, then Qt dialogs, then this
// code's dialogs with IDCANCEL.
void AfxEndModalLoops()
{
    // A popup menu runs above any dialog; closing one may leave its parent menu active (bounded, as a
    // popup that refuses to close must not hang the program's end).
    for (int i = 0; i < 16; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        popup->close();
    }
    // Qt's own dialogs in their exec(): message boxes, file and print dialogs.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal() ||
            WindowCore::FromWidget(dialog) != nullptr)
            continue;
        QAbstractButton* answer = nullptr;
        // A message box gets its first negative answer button clicked, so its exec returns that
        // answer; other dialogs are rejected.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            for (QMessageBox::StandardButton b :
                 {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close}) {
                answer = box->button(b);
                if (answer != nullptr) break;
            }
        }
        if (answer != nullptr) {
            answer->click();
        } else {
            dialog->reject();
        }
    }
    // Innermost first. Each exit only marks its own loop, and an outer DoModal returns after the
    // loops nested in it return.
    for (auto it = g_runningModals.rbegin(); it != g_runningModals.rend(); ++it)
        (*it)->EndDialog(IDCANCEL);
}

void CDialog::ReleaseModalOwner()
{
    // Clearing the handle makes a second call do nothing.
    if (m_hModalOwner == nullptr) return;
    if (WindowCore* c = WindowCore::FromHwnd(m_hModalOwner)) c->m_nModalDisable--;
    m_hModalOwner = nullptr;
}

// Stores the result and marks the dialog ended. A running loop is told to exit; a modeless dialog
// is only hidden, not destroyed.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = true;
    if (m_pLoop != nullptr) {
        static_cast<QEventLoop*>(m_pLoop)->exit(nResult);
        // Gone from the screen and its owner free at once: a dialog opened over this one keeps the
        // loop from returning until it returns itself, and an ended dialog must not stay meanwhile.
        if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
        ReleaseModalOwner();
    } else if (!m_bModal && m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);
    }
}

void CDialog::OnOK()
{
    // If validation fails the dialog stays open; Fail has already focused the offending control.
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// Returns FALSE only when DoDataExchange throws CUserException; other exceptions pass on.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl == nullptr) return;
    pWndCtrl->SetFocus();
    // An edit control also gets all its text selected.
    if (IsEdit(pWndCtrl)) {
        pWndCtrl->SendMessage(EM_SETSEL, 0, -1);
    }
}

void CDialog::NextDlgCtrl() const
{
    std::vector<CWnd*> stops = TabStops(this);
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), FocusedControl(this));
    // Wraps from the last stop to the first; focus on no stop goes to the first.
    CWnd* next = (it == stops.end() || it + 1 == stops.end()) ? stops.front() : *(it + 1);
    const_cast<CDialog*>(this)->GotoDlgCtrl(next);
}

void CDialog::PrevDlgCtrl() const
{
    std::vector<CWnd*> stops = TabStops(this);
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), FocusedControl(this));
    // Wraps from the first stop to the last; focus on no stop goes to the last.
    CWnd* prev = (it == stops.end() || it == stops.begin()) ? stops.back() : *(it - 1);
    const_cast<CDialog*>(this)->GotoDlgCtrl(prev);
}

// Goes through messages, so a subclass's DM_SETDEFID and DM_GETDEFID handlers take part.
void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(const_cast<CDialog*>(this)->SendMessage(DM_GETDEFID)); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Only key-down messages; all others return FALSE and are dispatched as usual.
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    // Only messages aimed at this dialog or one of its controls.
    CWnd* target = CWnd::FromHandle(pMsg->hwnd);
    if (target != this && !IsChild(target)) return FALSE;
    return IsDialogMessage(pMsg);
}

BOOL CDialog::IsDialogMessage(MSG* pMsg)
{
    CWnd* focus = FocusedControl(this);
    // Asks the focused control which keys it wants; with no focused control the code is 0 and the
    // dialog handles every key.
    const UINT code = focus != nullptr ? static_cast<UINT>(focus->SendMessage(WM_GETDLGCODE, pMsg->wParam, 0)) : 0;
    switch (pMsg->wParam) {
    case VK_TAB: {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
        if (GetKeyState(VK_SHIFT) < 0)
            PrevDlgCtrl();
        else
            NextDlgCtrl();
        return TRUE;
    }
    case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) return FALSE;
        // A multi-line edit with ES_WANTRETURN keeps Enter for itself.
        if (IsMultiLineEdit(focus) && (focus->GetStyle() & ES_WANTRETURN)) return FALSE;
        // Enter on a push button clicks that button; on a disabled one the key is swallowed.
        if (IsPushButton(focus)) {
            if (focus->IsWindowEnabled()) {
                SendMessage(WM_COMMAND, MAKEWPARAM(focus->GetDlgCtrlID(), BN_CLICKED),
                            reinterpret_cast<LPARAM>(focus->m_hWnd));
            }
            return TRUE;
        }
        const DWORD def = GetDefID();
        // The id is used only if the high word carries the marker DM_GETDEFID puts there;
        // otherwise IDOK.
        const UINT id = HIWORD(def) == 0x534B ? LOWORD(def) : static_cast<UINT>(IDOK);
        CWnd* button = GetDlgItem(static_cast<int>(id));
        // With no such button the command is still sent, so IDOK reaches OnOK through the message
        // map; a disabled button only swallows the key.
        if (button == nullptr || button->IsWindowEnabled()) {
            SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button != nullptr ? button->m_hWnd : nullptr));
        }
        return TRUE;
    }
    case VK_ESCAPE: {
        if (code & DLGC_WANTALLKEYS) return FALSE;
        CWnd* cancel = GetDlgItem(IDCANCEL);
        // Escape sends IDCANCEL even when there is no Cancel button.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel != nullptr ? cancel->m_hWnd : nullptr));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: {
        // Closing a dialog is its Cancel command.
        CWnd* cancel = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel != nullptr ? cancel->m_hWnd : nullptr));
        return 0;
    }
    case WM_ERASEBKGND: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // WM_CTLCOLORDLG lets the dialog choose a brush; null means the button-face colour. Only
        // the clip box is filled.
        auto brush = reinterpret_cast<HBRUSH>(SendMessage(WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(m_hWnd)));
        if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT rc{};
        GetClipBox(hdc, &rc);
        FillRect(hdc, &rc, brush);
        return TRUE;
    }
    case DM_GETDEFID: {
        // The default push button, marked with the "has a default id" word in the high half.
        for (CWnd* c = GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
            WindowCore* core = WindowCore::FromHwnd(c->m_hWnd);
            if (core != nullptr && !core->m_bPlain && IsPushButton(c) &&
                (core->m_dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                // The first default push button in sibling order wins; with none, IDOK is
                // reported.
                return MAKELRESULT(c->GetDlgCtrlID(), 0x534B);
            }
        }
        return MAKELRESULT(IDOK, 0x534B);
    }
    case DM_SETDEFID: {
        for (CWnd* c = GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
            if (!IsPushButton(c)) continue;
            const UINT type = c->GetStyle() & BS_TYPEMASK;
            // wParam is the new default id. Only push buttons change style, and each one is
            // redrawn.
            if (c->GetDlgCtrlID() == static_cast<int>(wParam) && type == BS_PUSHBUTTON) {
                c->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            } else if (c->GetDlgCtrlID() != static_cast<int>(wParam) && type == BS_DEFPUSHBUTTON) {
                c->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            }
        }
        return TRUE;
    }
    case WM_GETDLGCODE:
        // The dialog window itself asks for no keys.
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---- data exchange ----
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    // The id and edit flag are kept for Fail and DDV_MaxChars. A missing control gives a null
    // HWND.
    m_idLastControl = static_cast<UINT>(nIDC);
    m_bEditLastControl = FALSE;
    CWnd* p = m_pDlgWnd->GetDlgItem(nIDC);
    return p != nullptr ? p->m_hWnd : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail()
{
    // When loading, Fail only throws; when saving, it first focuses the last prepared control and
    // selects the text of an edit.
    if (!m_bSaveAndValidate) {
        throw CUserException{};
    }
    if (CWnd* ctl = m_pDlgWnd->GetDlgItem(static_cast<int>(m_idLastControl))) {
        ctl->SetFocus();
        if (m_bEditLastControl) {
            ctl->SendMessage(EM_SETSEL, 0, -1);
        }
    }
    throw CUserException{};
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Only the first exchange subclasses the window; later calls see m_hWnd set and return. A
    // missing control or a failed subclass ends in Fail.
    if (rControl.m_hWnd != nullptr) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (h == nullptr || !rControl.SubclassWindow(h)) {
        pDX->Fail();
    }
}

namespace {

CString ControlText(HWND h)
{
    CString s;
    // Empty if the handle has no wrapper.
    if (CWnd* p = CWnd::FromHandle(h)) p->GetWindowText(s);
    return s;
}

// Whole-text integer parse: optional blanks, sign and digits; nothing else.
bool ParseInteger(const CString& text, long long& out)
{
    QString s = QString::fromWCharArray(text.GetString()).trimmed();
    bool ok = false;
    // trimmed drops outer blanks and base-10 toLongLong rejects any other character: " 42 " gives
    // 42, while "4x" and "" fail.
    out = s.toLongLong(&ok, 10);
    return ok;
}

[[noreturn]] void FailWith(CDataExchange* pDX, const CString& message)
{
    // Shows the message, then Fail throws, so control never returns here.
    AfxMessageBox(message.GetString(), MB_ICONEXCLAMATION);
    pDX->Fail();
}

}  // namespace

static void IntegerExchange(CDataExchange* pDX, int nIDC, long long& value, long long lo, long long hi, bool positive)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        // Range is checked in long long before narrowing: "-1" parses but is below 0 for UINT, so
        // the "positive integer" message appears.
        if (!ParseInteger(ControlText(h), v) || v < lo || v > hi) {
            FailWith(pDX, positive ? L"Please enter a positive integer." : L"Please enter an integer.");
        }
        value = v;
    } else if (CWnd* p = CWnd::FromHandle(h)) {
        CString s;
        // The load direction writes the value as plain decimal.
        s.Format(L"%lld", value);
        p->SetWindowText(s);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    long long v = value;
    IntegerExchange(pDX, nIDC, v, INT32_MIN, INT32_MAX, false);
    value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    long long v = value;
    // long uses the 32-bit range too, even where long is wider.
    IntegerExchange(pDX, nIDC, v, INT32_MIN, INT32_MAX, false);
    value = static_cast<long>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    long long v = value;
    IntegerExchange(pDX, nIDC, v, 0, UINT32_MAX, true);
    value = static_cast<UINT>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Text is taken without checks; limits belong to DDV_MaxChars.
        value = ControlText(h);
    } else if (CWnd* p = CWnd::FromHandle(h)) {
        p->SetWindowText(value);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // The check state is stored as BM_GETCHECK returns it.
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(std::clamp(value, 0, 2)), 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CWnd* first = CWnd::FromHandle(h);
    if (first == nullptr) return;
    // When saving, -1 means no button in the group is checked.
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (CWnd* c = first; c != nullptr; c = c->GetWindow(GW_HWNDNEXT), ++index) {
        // The group runs from the named control through its next siblings up to the next WS_GROUP.
        // With three radios and the second checked, the result is 1; loading -1 unchecks them all.
        if (c != first && (c->GetStyle() & WS_GROUP)) break;
        if (pDX->m_bSaveAndValidate) {
            if (c->SendMessage(BM_GETCHECK) == BST_CHECKED) value = index;
        } else {
            c->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars) {
            CString message;
            message.Format(L"Enter no more than %d characters.", nChars);
            FailWith(pDX, message);
        }
    } else if (pDX->m_idLastControl != 0 && pDX->m_bEditLastControl) {
        pDX->m_pDlgWnd->SendDlgItemMessage(static_cast<int>(pDX->m_idLastControl), EM_LIMITTEXT,
                                           static_cast<WPARAM>(nChars), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Checked only when saving; loading never fails.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        CString message;
        message.Format(L"Enter an integer between %d and %d.", minVal, maxVal);
        FailWith(pDX, message);
    }
}
