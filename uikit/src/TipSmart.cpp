// Button tooltips.

#include "TipSmart.h"

CTipSmart::~CTipSmart()
{
    // The tooltip window is destroyed only if one was created.
    if (m_tooltip.GetSafeHwnd() != nullptr) {
        m_tooltip.DestroyWindow();
    }
}

void CTipSmart::AttachDialog(CWnd* pDialog)
{
    // The dialog is remembered even when it has no window yet; in that case no tooltip is made and
    // nothing is registered.
    m_pDialog = pDialog;
    if (pDialog == nullptr || pDialog->GetSafeHwnd() == nullptr) {
        return;
    }
    if (m_tooltip.GetSafeHwnd() == nullptr) {
        // Created only once, so repeated calls reuse it and register each button again.
        m_tooltip.Create(pDialog, FALSE);
    }
    m_tooltip.SetDirection(0);
    m_tooltip.SetBehaviour(1);
    // Only direct children are walked, and each button's tip is its own caption.
    for (CWnd* child = pDialog->GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        // Only windows with a button object of the program or the layer; plain windows have none.
        if (child->IsKindOf(RUNTIME_CLASS(CButton))) {
            CString text;
            child->GetWindowText(text);
            m_tooltip.AddTool(child, text);
        }
    }
}

void CTipSmart::AddTool(CWnd* pWnd, LPCTSTR lpszText)
{
    // Explicit text wins. Null text falls back to the window's caption and is skipped when the
    // window has no handle.
    if (lpszText != nullptr) {
        m_tooltip.AddTool(pWnd, lpszText);
        return;
    }
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) {
        CString text;
        pWnd->GetWindowText(text);
        m_tooltip.AddTool(pWnd, text);
    }
}

// Mouse messages must be passed here for the tooltip to track the pointer and show.
void CTipSmart::RelayEvent(MSG* pMsg) { m_tooltip.RelayEvent(pMsg); }
