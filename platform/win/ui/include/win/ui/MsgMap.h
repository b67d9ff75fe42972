/*
 * Together these macros build one static table per class and link it to its base class's table.
 * DECLARE_MESSAGE_MAP goes in the class, and BEGIN_MESSAGE_MAP / END_MESSAGE_MAP go in one source
 * file with the entry macros between them. The virtual GetMessageMap hands out the table of the
 * object's most-derived class, and that table's pfnGetBaseMap leads on to the base class's table.
 * Each entry records the message, code and id range to match, plus a thunk that casts the window
 * to the derived class and calls the handler. The entry macros depend on the ThisClass alias that
 * BEGIN_MESSAGE_MAP opens, so they compile only between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP.
 */
#pragma once
// Message maps: a per-class table from message (and for WM_COMMAND / WM_NOTIFY, code and control id)
// to a handler named after the message. Each entry holds a small thunk that unpacks wParam/lParam into
// the handler's arguments, so handlers keep the familiar signatures (OnSize(UINT, int, int), ...).
//
//   // in the class:            DECLARE_MESSAGE_MAP()
//   // in the .cpp:             BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//                                   ON_WM_PAINT()
//                                   ON_BN_CLICKED(IDC_GO, &CMyWnd::OnGo)
//                               END_MESSAGE_MAP()

#include <win/ui/UiTypes.h>

class CWnd;
class CDC;

// Returns TRUE when the handler took the message; *pResult is the message's answer.
using AFX_PMSG_THUNK = BOOL (*)(CWnd* pWnd, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

// For plain messages nCode, nID and nLastID are all 0. Command and notify entries carry an id
// range (ON_CONTROL puts the same id in both ends). Reflection entries use 0..0xFFFFFFFF so that
// any control id falls inside.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;    // notification code for WM_COMMAND / WM_NOTIFY and their reflections
    UINT nID;      // first control id
    UINT nLastID;  // last control id (0 for messages that carry none)
    AFX_PMSG_THUNK pfn;
};

// lpEntries points at the first entry of an array ended by an all-zero entry whose pfn is nullptr.
// The base map is reached through a function rather than a pointer to the map, so the base's
// function-local static map is built on that call instead of depending on the order of static
// initialisation across source files.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// This leaves the access level at protected, so class members written right after it are protected
// until another access specifier. The override compiles only when a base class declares a virtual
// GetMessageMap.
#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

// GetMessageMap returns this class's own table, so a call through a base pointer gets the
// most-derived map. ThisClass and TheBaseClass exist only inside GetThisMessageMap. The thunks use
// ThisClass for their cast and their member-pointer types, and END_MESSAGE_MAP uses TheBaseClass.
// The macro ends inside the open brace of the entry array.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        using TheBaseClass [[maybe_unused]] = baseClass;                                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// The zero entry ends the array. The map links to baseClass::GetThisMessageMap, so the base must
// declare that function where theClass can reach it; the protected one from DECLARE_MESSAGE_MAP
// qualifies.
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, 0, nullptr                                                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};                      \
    return &messageMap;                                                                                                \
    }

// Thunk helpers: P is the window as the derived class, W/L the message parameters, R the result.
#define AFX_THUNK(body)                                                                                                \
    [](CWnd* pWnd_, WPARAM W, LPARAM L, LRESULT* R) -> BOOL {                                                          \
        ThisClass* P = static_cast<ThisClass*>(pWnd_);                                                                 \
        (void)P;                                                                                                       \
        (void)W;                                                                                                       \
        (void)L;                                                                                                       \
        (void)R;                                                                                                       \
        body;                                                                                                          \
        return TRUE;                                                                                                   \
    }
// Every thunk returns TRUE, so an entry that matches always claims the message. A handler whose
// body does not assign *R leaves the result as the caller set it.
#define AFX_MSG_ENTRY(msg, body) {msg, 0, 0, 0, AFX_THUNK(body)},
// GET_X_LPARAM and GET_Y_LPARAM sign-extend the 16-bit halves, so a point left of or above the
// client area survives. For example, x = -3 arrives as 0xFFFD; LOWORD would give 65533, while
// GET_X_LPARAM gives -3.
#define AFX_PT_ARG CPoint(GET_X_LPARAM(L), GET_Y_LPARAM(L))

// OnCreate's return value becomes the message's answer, and lParam is handed over as the creation
// structure.
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, *R = P->OnCreate(reinterpret_cast<LPCREATESTRUCT>(L)))
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, P->OnDestroy())
// Width and height come from LOWORD/HIWORD, which are unsigned. This suits sizes but not
// positions; compare ON_WM_MOVE.
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, P->OnSize(static_cast<UINT>(W), LOWORD(L), HIWORD(L)))
// Positions can be negative, so the signed GET_X/GET_Y forms are used here.
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, P->OnMove(GET_X_LPARAM(L), GET_Y_LPARAM(L)))
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, P->OnPaint())
// The HDC in wParam is wrapped through CDC::FromHandle, and the BOOL answer becomes the result.
#define ON_WM_ERASEBKGND() AFX_MSG_ENTRY(WM_ERASEBKGND, *R = P->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(W))))
#define ON_WM_SHOWWINDOW() AFX_MSG_ENTRY(WM_SHOWWINDOW, P->OnShowWindow(static_cast<BOOL>(W), static_cast<UINT>(L)))
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, P->OnTimer(static_cast<UINT_PTR>(W)))
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, P->OnClose())
#define ON_WM_MOUSEMOVE() AFX_MSG_ENTRY(WM_MOUSEMOVE, P->OnMouseMove(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_LBUTTONDOWN() AFX_MSG_ENTRY(WM_LBUTTONDOWN, P->OnLButtonDown(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_LBUTTONUP() AFX_MSG_ENTRY(WM_LBUTTONUP, P->OnLButtonUp(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_LBUTTONDBLCLK() AFX_MSG_ENTRY(WM_LBUTTONDBLCLK, P->OnLButtonDblClk(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_RBUTTONDOWN() AFX_MSG_ENTRY(WM_RBUTTONDOWN, P->OnRButtonDown(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_RBUTTONUP() AFX_MSG_ENTRY(WM_RBUTTONUP, P->OnRButtonUp(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_RBUTTONDBLCLK() AFX_MSG_ENTRY(WM_RBUTTONDBLCLK, P->OnRButtonDblClk(static_cast<UINT>(W), AFX_PT_ARG))
// Key state comes from LOWORD(wParam) and the signed wheel delta from the high word of wParam; the
// point comes from lParam.
#define ON_WM_MOUSEWHEEL()                                                                                             \
    AFX_MSG_ENTRY(WM_MOUSEWHEEL, *R = P->OnMouseWheel(LOWORD(W), GET_WHEEL_DELTA_WPARAM(W), AFX_PT_ARG))
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, P->OnMouseLeave())
// For key and char messages, the repeat count is LOWORD(lParam) and the remaining flags are
// HIWORD(lParam).
#define ON_WM_KEYDOWN() AFX_MSG_ENTRY(WM_KEYDOWN, P->OnKeyDown(static_cast<UINT>(W), LOWORD(L), HIWORD(L)))
#define ON_WM_KEYUP() AFX_MSG_ENTRY(WM_KEYUP, P->OnKeyUp(static_cast<UINT>(W), LOWORD(L), HIWORD(L)))
#define ON_WM_CHAR() AFX_MSG_ENTRY(WM_CHAR, P->OnChar(static_cast<UINT>(W), LOWORD(L), HIWORD(L)))
// The hit-test code comes from LOWORD(lParam) and the triggering mouse message from
// HIWORD(lParam). The handler's BOOL becomes the answer.
#define ON_WM_SETCURSOR()                                                                                              \
    AFX_MSG_ENTRY(WM_SETCURSOR, *R = P->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(W)), LOWORD(L), HIWORD(L)))
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY(WM_NCHITTEST, *R = P->OnNcHitTest(AFX_PT_ARG))
// The third argument is not unpacked from wParam/lParam. CWnd::CtlColorKind computes it from the
// receiving window. The returned brush handle becomes the answer.
#define ON_WM_CTLCOLOR()                                                                                               \
    {WM_CTLCOLOR, 0, 0, 0,                                                                                             \
     AFX_THUNK(*R = reinterpret_cast<LRESULT>(P->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(W)),                 \
                                                            CWnd::FromHandle(reinterpret_cast<HWND>(L)),               \
                                                            CWnd::CtlColorKind(pWnd_))))},
// The reflected form calls the control's own CtlColor with the DC and the kind only, with no child
// window argument.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                                           \
     AFX_THUNK(*R = reinterpret_cast<LRESULT>(                                                                         \
                   P->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(W)), CWnd::CtlColorKind(pWnd_))))},
// The control id comes from wParam, and the draw structure from lParam.
#define ON_WM_DRAWITEM()                                                                                               \
    AFX_MSG_ENTRY(WM_DRAWITEM, P->OnDrawItem(static_cast<int>(W), reinterpret_cast<LPDRAWITEMSTRUCT>(L)))
// The activation state is in LOWORD(wParam) and the minimized flag in HIWORD(wParam). lParam is
// the other window's handle.
#define ON_WM_ACTIVATE()                                                                                               \
    AFX_MSG_ENTRY(WM_ACTIVATE, P->OnActivate(LOWORD(W), CWnd::FromHandle(reinterpret_cast<HWND>(L)), HIWORD(W)))
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, P->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(W))))
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY(WM_KILLFOCUS, P->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(W))))
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, P->OnEnable(static_cast<BOOL>(W)))
#define ON_WM_GETMINMAXINFO() AFX_MSG_ENTRY(WM_GETMINMAXINFO, P->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(L)))
// The window handle in lParam is the one that takes the capture.
#define ON_WM_CAPTURECHANGED()                                                                                         \
    AFX_MSG_ENTRY(WM_CAPTURECHANGED, P->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(L))))
// lParam is passed through unconverted.
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, P->OnSysCommand(static_cast<UINT>(W), L))

// The handler's return value is widened to LRESULT as the answer.
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, *R = static_cast<LRESULT>(P->OnGetDlgCode()))
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, P->OnSysColorChange())
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY(WM_CANCELMODE, P->OnCancelMode())
#define ON_WM_QUERYDRAGICON() AFX_MSG_ENTRY(WM_QUERYDRAGICON, *R = reinterpret_cast<LRESULT>(P->OnQueryDragIcon()))
#define ON_WM_MBUTTONDOWN() AFX_MSG_ENTRY(WM_MBUTTONDOWN, P->OnMButtonDown(static_cast<UINT>(W), AFX_PT_ARG))
#define ON_WM_MBUTTONUP() AFX_MSG_ENTRY(WM_MBUTTONUP, P->OnMButtonUp(static_cast<UINT>(W), AFX_PT_ARG))

// Any message, custom ones (WM_USER + n) included: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    AFX_MSG_ENTRY(message, *R = (P->*(static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(memberFxn)))(W, L))

// Commands and control notifications (WM_COMMAND): code in HIWORD(wParam), id in LOWORD(wParam).
#define ON_CONTROL(code, id, memberFxn)                                                                                \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),                                \
     AFX_THUNK((P->*(static_cast<void (ThisClass::*)()>(memberFxn)))())},
// The handler receives LOWORD(wParam), the id that actually sent the command, so one function can
// serve the whole range. The static_cast to a member pointer of the exact signature makes a
// handler with a different signature fail to compile, while a handler declared in a base class
// still converts.
#define ON_CONTROL_RANGE(code, idFirst, idLast, memberFxn)                                                             \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(idFirst), static_cast<UINT>(idLast),                       \
     AFX_THUNK((P->*(static_cast<void (ThisClass::*)(UINT)>(memberFxn)))(LOWORD(W)))},
// This matches WM_COMMAND entries whose notification code, HIWORD(wParam), is 0.
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) ON_CONTROL_RANGE(0, idFirst, idLast, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// WM_NOTIFY: void fn(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn)                                                                                 \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),                                 \
     AFX_THUNK(                                                                                                        \
         (P->*(static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn)))(reinterpret_cast<NMHDR*>(L), R))},
// The id passed to the handler is read from the NMHDR's idFrom rather than from wParam, so lParam
// must point at a valid NMHDR.
#define ON_NOTIFY_RANGE(code, idFirst, idLast, memberFxn)                                                              \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(idFirst), static_cast<UINT>(idLast),                        \
     AFX_THUNK((P->*(static_cast<void (ThisClass::*)(UINT, NMHDR*, LRESULT*)>(memberFxn)))(                            \
         static_cast<UINT>(reinterpret_cast<NMHDR*>(L)->idFrom), reinterpret_cast<NMHDR*>(L), R))},

// Reflection: a control handles its own notification before (or instead of) its parent.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                            \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0xFFFFFFFFu,                                            \
     AFX_THUNK((P->*(static_cast<void (ThisClass::*)()>(memberFxn)))())},
// The 0..0xFFFFFFFF range matches whatever id the control has, since a reflected notification
// always concerns the control itself.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                             \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0xFFFFFFFFu,                                             \
     AFX_THUNK(                                                                                                        \
         (P->*(static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn)))(reinterpret_cast<NMHDR*>(L), R))},
