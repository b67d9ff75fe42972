#pragma once
// Private helpers of the common controls: talking to the parent window and reaching the widget of a
// control object.

#include <QString>
#include <QWidget>

#include "window/WindowCore.h"
#include <win/ui/QtBridge.h>
#include <win/ui/Wnd.h>

namespace win::ui {

inline QString ToQ(LPCTSTR s) { return s != nullptr ? QString::fromWCharArray(s) : QString(); }

// The nearest ancestor that is a window of the layer.
inline HWND ParentWindowOf(QWidget* w)
{
    QWidget* p = w->parentWidget();
    while (p != nullptr && WindowCore::FromWidget(p) == nullptr) {
        p = p->parentWidget();
    }
    return p != nullptr ? HwndFromWidget(p) : nullptr;
}

// WM_COMMAND with a notification code to the parent.
inline void CommandToParent(WindowCore* core, UINT code)
{
    if (!core->m_bCreated || core->m_hWnd == nullptr) {
        return;
    }
    if (HWND parent = ParentWindowOf(core->m_pWidget)) {
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(core->m_nID), static_cast<WORD>(code)),
                      reinterpret_cast<LPARAM>(core->m_hWnd));
    }
}

// WM_NOTIFY to the parent (the control sees it first through reflection); returns the answer.
inline LRESULT NotifyToParent(WindowCore* core, NMHDR* hdr, UINT code)
{
    hdr->hwndFrom = core->m_hWnd;
    hdr->idFrom = static_cast<uintptr_t>(core->m_nID);
    hdr->code = code;
    if (!core->m_bCreated || core->m_hWnd == nullptr) {
        return 0;
    }
    HWND parent = ParentWindowOf(core->m_pWidget);
    if (parent == nullptr) {
        return 0;
    }
    return ::SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(core->m_nID), reinterpret_cast<LPARAM>(hdr));
}

// The widget of a control object as its concrete class (nullptr before creation).
template <typename W> W* WidgetOf(const CWnd* pWnd)
{
    return pWnd != nullptr ? dynamic_cast<W*>(WidgetFromHwnd(pWnd->m_hWnd)) : nullptr;
}

// Each control family's widget factories, registered by RegisterControlClasses when the first control
// is made (never while static objects are built).
void RegisterComboBoxFactories();
void RegisterListCtrlFactories();
void RegisterSimpleControlFactories();
void RegisterTreeCtrlFactories();

// Sets one colour member of a control's widget and repaints it; FALSE when the control has none.
template <typename W> BOOL SetWidgetColour(W* w, COLORREF W::*member, COLORREF cr)
{
    if (w == nullptr) return FALSE;
    w->*member = cr;
    w->update();
    return TRUE;
}

}  // namespace win::ui
