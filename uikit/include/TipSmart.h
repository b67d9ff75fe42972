#pragma once
// Tooltips for every button of a dialog in one call, showing each button's own text, plus tips the
// owner adds for other windows. Owns one tooltip window.

#include <win/afxwin.h>
#include <win/ui/Kits.h>

class CTipSmart {
public:
    CTipSmart() = default;
    virtual ~CTipSmart();
    CTipSmart(const CTipSmart&) = delete;
    CTipSmart& operator=(const CTipSmart&) = delete;

    // Makes the tooltip over the dialog and adds a tool for each button child (CButton or derived)
    // with its current text. Call once the buttons have their texts.
    void AttachDialog(CWnd* pDialog);
    // A tool for the window; without a text, the window's current text.
    void AddTool(CWnd* pWnd, LPCTSTR lpszText = nullptr);
    // The owner passes every message here from its PreTranslateMessage.
    void RelayEvent(MSG* pMsg);

    CPPToolTip& GetToolTip() { return m_tooltip; }
    CWnd* GetDialog() const { return m_pDialog; }

private:
    CPPToolTip m_tooltip;
    CWnd* m_pDialog = nullptr;
};
