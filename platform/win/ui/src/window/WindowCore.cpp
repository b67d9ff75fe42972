// Qt events become window messages here.

#include "window/WindowCore.h"
#include "gdi/GdiInternal.h"
#include <win/ui/Controls.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cwctype>
#include <mutex>
#include <string>

#include <win/time.h>
#include <win/ui/QtBridge.h>

namespace win::ui {

namespace {

// The move loop of a window answered HTCAPTION: the system's own move where the platform offers
// one, otherwise the window follows the cursor until the button is released.
struct CaptionDrag {
    // Widget whose mouse events drive the drag; when a transparent child forwards the press,
    // HandleMouse moves this to the child, because the child receives the rest of the press.
    QPointer<QWidget> source;
    // The top-level window being moved; a null pointer here means no manual drag is in progress.
    QPointer<QWidget> top;
    // Global cursor position at the press; each move applies the cursor's offset from it to
    // startPos.
    QPoint startCursor;
    QPoint startPos;
};
// One drag for the whole program; the button release resets it to an empty CaptionDrag.
CaptionDrag g_drag;

// Guards both the class map and the factory map below.
std::mutex g_classMutex;
// Keys are upper-cased names, so lookups ignore case: "Button" and "BUTTON" reach the same entry.
// The map is a function-local static, built on first use.
std::map<std::wstring, WndClassInfo>& Classes()
{
    static std::map<std::wstring, WndClassInfo> classes;
    return classes;
}
std::map<std::wstring, WidgetFactory>& Factories()
{
    static std::map<std::wstring, WidgetFactory> factories;
    return factories;
}
// A null name becomes the empty string. It is then upper-cased in place one wchar_t at a time.
std::wstring UpperName(LPCTSTR lpsz)
{
    std::wstring s = lpsz != nullptr ? lpsz : L"";
    for (auto& c : s) {
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
    return s;
}

// Each coordinate is cut to 16 bits: x = -5 becomes 0xFFFB in the low word, which a receiver
// reading the word as signed gets back as -5.
LPARAM PackPoint(const QPoint& p) { return MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())); }

}  // namespace

// An unknown name yields a default-constructed WndClassInfo. The entry is returned by value, so
// the caller holds no reference into the map once the lock is gone.
WndClassInfo ClassInfoOf(LPCTSTR lpszClassName)
{
    std::lock_guard lock(g_classMutex);
    auto it = Classes().find(UpperName(lpszClassName));
    return it == Classes().end() ? WndClassInfo{} : it->second;
}

// Registering a name again replaces the earlier information.
void RegisterClassInfo(LPCTSTR lpszClassName, const WndClassInfo& info)
{
    std::lock_guard lock(g_classMutex);
    Classes()[UpperName(lpszClassName)] = info;
}

bool IsClassRegistered(LPCTSTR lpszClassName)
{
    std::lock_guard lock(g_classMutex);
    return Classes().count(UpperName(lpszClassName)) != 0;
}

// As with classes, a later factory for the same name replaces the earlier one.
void RegisterWidgetFactory(const wchar_t* lpszClassName, WidgetFactory factory)
{
    std::lock_guard lock(g_classMutex);
    Factories()[UpperName(lpszClassName)] = factory;
}

// Returns nullptr for a null name or one without a factory.
WidgetFactory FindWidgetFactory(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr) {
        return nullptr;
    }
    // The built-in controls' factories are registered on first use, outside the lock they take.
    static std::once_flag builtIn;
    std::call_once(builtIn, [] { RegisterControlClasses(); });
    std::lock_guard lock(g_classMutex);
    auto it = Factories().find(UpperName(lpszClassName));
    return it == Factories().end() ? nullptr : it->second;
}

// Turns Qt's button and modifier state into the MK_ bits of a mouse message's wParam: left button
// with Shift gives MK_LBUTTON | MK_SHIFT. Alt has no bit here.
static UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (mods & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

// Same bits, read from the application's current state rather than from an event.
UINT KeyFlagsNow() { return KeyFlags(QApplication::mouseButtons(), QApplication::keyboardModifiers()); }

UINT VirtualKeyFromQt(int key)
{
    // Letters and digits map to their ASCII codes, as Windows virtual keys do: Qt::Key_C gives
    // 'C', and Qt::Key_F3 gives VK_F1 + 2.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Key_Backtab; it is still VK_TAB, with the Shift left in the modifiers.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        // Any other key keeps the low 16 bits of Qt's code.
        return static_cast<UINT>(key & 0xFFFF);
    }
}

// Builds a MSG the way the system queue would, stamping the time and the current cursor position,
// for PreTranslateInput.
MSG MakeMsg(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    POINT pt{};
    ::GetCursorPos(&pt);
    msg.pt = pt;
    return msg;
}

WindowCore::WindowCore(QWidget* pWidget) : m_pWidget(pWidget) {}

WindowCore::~WindowCore() = default;

// Only widgets that are CoreHolders carry a core; any other widget, or null, gives nullptr. The
// const_cast is needed because Core() is reached through a non-const holder.
WindowCore* WindowCore::FromWidget(const QWidget* pWidget)
{
    auto* holder = dynamic_cast<CoreHolder*>(const_cast<QWidget*>(pWidget));
    return holder != nullptr ? holder->Core() : nullptr;
}

WindowCore* WindowCore::FromHwnd(HWND hWnd) { return FromWidget(WidgetFromHwnd(hWnd)); }

// Calls the window procedure directly and synchronously. The result is 0 while no CWnd is
// attached, that is, before attachment or after Destroy.
LRESULT WindowCore::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pWnd == nullptr) {
        return 0;
    }
    return m_pWnd->WindowProc(message, wParam, lParam);
}

// Records which Qt event and message are being handled, so that RunDefaultForCurrentEvent can run
// Qt's own handler for that event. The previous values are restored afterwards, so a handler that
// causes a nested dispatch leaves the outer one intact.
void WindowCore::Dispatch(QEvent* e, UINT message, WPARAM wParam, LPARAM lParam)
{
    QEvent* savedEvent = m_pCurrentEvent;
    UINT savedMsg = m_nCurrentMsg;
    bool savedDone = m_bDefaultDone;
    m_pCurrentEvent = e;
    m_nCurrentMsg = message;
    m_bDefaultDone = false;
    // Goes null if Send deletes the widget.
    QPointer<QWidget> alive(m_pWidget);
    Send(message, wParam, lParam);
    if (alive.isNull()) {
        // The handler destroyed the window; this object is gone with it.
        return;
    }
    m_pCurrentEvent = savedEvent;
    m_nCurrentMsg = savedMsg;
    m_bDefaultDone = savedDone;
}

// Runs Qt's base handler as the default of the message now being dispatched. It returns false when
// there is no event, when the message is a different one sent from inside the handler, or when the
// default has already run once in this dispatch.
bool WindowCore::RunDefaultForCurrentEvent(UINT message, LRESULT* pResult)
{
    if (m_pCurrentEvent == nullptr || message != m_nCurrentMsg || m_bDefaultDone) {
        return false;
    }
    // WM_CLOSE's default is DestroyWindow, and a plain window paints nothing of its own: those take
    // the generic default instead of Qt's.
    if (message == WM_CLOSE || (message == WM_PAINT && m_bPlain) || (message == WM_KEYDOWN && m_bDeferKey)) {
        return false;
    }
    m_bDefaultDone = true;
    // The event is accepted first, so that an ignore() by the base handler can be seen afterwards.
    m_pCurrentEvent->accept();
    bool accepted = m_baseEvent(m_pCurrentEvent);
    if (message == WM_MOUSEWHEEL && !m_pCurrentEvent->isAccepted()) {
        // The control did not want the turn: the generic default hands it to the parent.
        m_pCurrentEvent->accept();
        return false;
    }
    *pResult = accepted ? 0 : 1;
    return true;
}

// Sends WM_SIZE only after creation and only when the size differs from the last one reported, so
// Resize and Show together report it once. A size of 640x480 packs as low word 640, high word 480.
void WindowCore::ReportSize()
{
    QSize size = m_pWidget->size();
    if (size == m_lastSize || !m_bCreated) {
        return;
    }
    m_lastSize = size;
    WPARAM type = SIZE_RESTORED;
    // Only a top-level window can report SIZE_MINIMIZED or SIZE_MAXIMIZED; a child always reports
    // SIZE_RESTORED.
    if (m_pWidget->isWindow()) {
        if (m_pWidget->isMinimized()) {
            type = SIZE_MINIMIZED;
        } else if (IsWindowMaximized(m_pWidget)) {
            type = SIZE_MAXIMIZED;
        }
    }
    Send(WM_SIZE, type, MAKELPARAM(static_cast<WORD>(size.width()), static_cast<WORD>(size.height())));
}

void WindowCore::ReportMove()
{
    // A top-level window reports its client area's screen position; a child reports its position
    // within its parent.
    QPoint pos = m_pWidget->isWindow() ? m_pWidget->geometry().topLeft() : m_pWidget->pos();
    if (pos == m_lastPos || !m_bCreated) {
        return;
    }
    m_lastPos = pos;
    Send(WM_MOVE, 0, PackPoint(pos));
}

void WindowCore::NotifyWidgetGone()
{
    // The widget is being deleted by Qt (e.g. with a parent that is not one of ours): the window
    // ends here, so the object learns it as it would from DestroyWindow.
    if (!m_bDestroying && m_hWnd != nullptr) {
        Destroy();
    }
}

// m_bDestroying makes a second call, including one made from inside WM_DESTROY, return at once.
// Timers are deleted first so none fires into a dying window.
void WindowCore::Destroy()
{
    if (m_bDestroying) {
        return;
    }
    m_bDestroying = true;
    for (auto& [id, timer] : m_timers) {
        delete timer;
    }
    m_timers.clear();
    if (m_bCreated) {
        Send(WM_DESTROY, 0, 0);
    }
    // Children learn of it after their parent, as on Windows.
    const auto children = m_pWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (WindowCore* c = FromWidget(child)) {
            c->Destroy();
        }
    }
    // The handle and CWnd are kept in locals so the core's own fields can be cleared before
    // PostNcDestroy runs.
    HWND h = m_hWnd;
    CWnd* pWnd = m_pWnd;
    UnregisterHandle(h);
    m_hWnd = nullptr;
    m_pWnd = nullptr;
    if (pWnd != nullptr) {
        pWnd->m_hWnd = nullptr;
        pWnd->PostNcDestroy();
    }
    // Releases the CWnd object the core owns, after PostNcDestroy has run.
    m_pOwnedWnd.reset();
}

namespace {
// The global position of the most recent mouse event in any window. It stays empty until the first
// event.
std::optional<QPoint> g_lastMousePos;
}

// The widget whose WM_SETCURSOR is being sent; HandleMouse sets it only around that Send.
QWidget* g_cursorTarget = nullptr;

// Buttons of the last mouse event, which GetKeyState uses on the offscreen platform.
Qt::MouseButtons g_lastButtons;

const std::optional<QPoint>& LastMousePos() { return g_lastMousePos; }
void SetLastMousePos(const QPoint& global) { g_lastMousePos = global; }

// Order of steps: record state, continue a caption drag, choose the message, hit-test,
// pretranslate, ask for the cursor, then dispatch. Any step that consumes the event returns before
// the later ones.
bool WindowCore::HandleMouse(QEvent* e)
{
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint local = me->pos();
    const QPoint global = me->globalPos();
    g_lastMousePos = global;
    g_lastButtons = me->buttons();

    // A caption drag in progress: the window follows the cursor.
    if (g_drag.source == m_pWidget && g_drag.top) {
        if (e->type() == QEvent::MouseMove) {
            g_drag.top->move(g_drag.startPos + (global - g_drag.startCursor));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            // The release applies the final offset and then ends the drag.
            g_drag.top->move(g_drag.startPos + (global - g_drag.startCursor));
            g_drag = CaptionDrag{};
            return true;
        }
    }

    const bool isPress = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    UINT message = WM_MOUSEMOVE;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A double click becomes a DBLCLK message only for a class with CS_DBLCLKS; otherwise it
        // arrives as a second button-down.
        const bool dbl = e->type() == QEvent::MouseButtonDblClick && (m_nClassStyle & CS_DBLCLKS) != 0;
        // Buttons other than left, right and middle go to Qt's handler untranslated.
        if (me->button() == Qt::LeftButton)
            message = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        else if (me->button() == Qt::RightButton)
            message = dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        else if (me->button() == Qt::MiddleButton)
            message = dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
        else
            return m_baseEvent(e);
        break;
    }
    case QEvent::MouseButtonRelease:
        // The release maps the same three buttons to their up messages; other buttons go to Qt
        // untranslated.
        if (me->button() == Qt::LeftButton)
            message = WM_LBUTTONUP;
        else if (me->button() == Qt::RightButton)
            message = WM_RBUTTONUP;
        else if (me->button() == Qt::MiddleButton)
            message = WM_MBUTTONUP;
        else
            return m_baseEvent(e);
        break;
    default:
        message = WM_MOUSEMOVE;
        break;
    }

    // Hit test (skipped while this window holds the capture): a transparent window hands the mouse
    // to the window under it (its parent); a caption answer to a press moves the top-level window.
    if (QWidget::mouseGrabber() != m_pWidget) {
        // WM_NCHITTEST takes screen coordinates, as on Windows.
        LRESULT hit = Send(WM_NCHITTEST, 0, PackPoint(global));
        // The hit-test handler destroyed the window.
        if (m_hWnd == nullptr) {
            return true;
        }
        if (hit == HTTRANSPARENT && m_pWidget->parentWidget() != nullptr) {
            QWidget* parent = m_pWidget->parentWidget();
            // The event is rebuilt with the position mapped into the parent: in a child at
            // (10,20), local (5,5) becomes (15,25).
            QMouseEvent forwarded(me->type(), m_pWidget->mapToParent(local), me->windowPos(), global, me->button(),
                                  me->buttons(), me->modifiers());
            QCoreApplication::sendEvent(parent, &forwarded);
            if (g_drag.source == parent) {
                // Qt keeps sending this press's moves and release here; let them drive the drag.
                g_drag.source = m_pWidget;
            }
            return true;
        }
        // Only a left-button press on the caption starts a move.
        if (isPress && hit == HTCAPTION && me->button() == Qt::LeftButton) {
            QWidget* top = m_pWidget->window();
            QWindow* handle = top->windowHandle();
            // startSystemMove hands the move to the platform. When there is no native window, or
            // the platform refuses, the manual drag is recorded instead.
            if (handle == nullptr || !handle->startSystemMove()) {
                g_drag.source = m_pWidget;
                g_drag.top = top;
                g_drag.startCursor = global;
                g_drag.startPos = top->pos();
            }
            // The press is consumed either way, and the window procedure never sees it.
            return true;
        }
    }

    const UINT flags = KeyFlags(me->buttons(), me->modifiers());
    // Only events from the platform are pretranslated. Synthesized ones, such as the press
    // forwarded to a parent above, are not.
    if (e->spontaneous()) {
        MSG msg = MakeMsg(m_hWnd, message, flags, PackPoint(local));
        if (PreTranslateInput(&msg)) {
            return true;
        }
    }
    if (message == WM_MOUSEMOVE) {
        // The cursor shape is asked for on every move over the window.
        QWidget* savedTarget = std::exchange(g_cursorTarget, m_pWidget);
        Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        g_cursorTarget = savedTarget;
        // The WM_SETCURSOR handler may have destroyed the window.
        if (m_pWidget == nullptr || m_hWnd == nullptr) {
            return true;
        }
    }
    Dispatch(e, message, flags, PackPoint(local));
    // A capture lasts as long as the press that asked for it: with the last button up the pointer
    // goes back to whatever window it is over, whether or not the holder let it go.
    if (e->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton && g_capture) {
        ::ReleaseCapture();
    }
    // Mouse messages go to one window only: Qt must not hand an unhandled press to the parent.
    e->accept();
    return true;
}

namespace {
Qt::KeyboardModifiers g_keyModifiers;
}

// Sends the key message, then WM_CHAR for its text; a printable key in a control goes through a
// deferred path.
bool WindowCore::HandleKey(QEvent* e)
{
    auto* ke = static_cast<QKeyEvent*>(e);
    // Saved for GetKeyState, which combines it with the application's modifiers.
    g_keyModifiers = ke->modifiers();
    const UINT vk = VirtualKeyFromQt(ke->key());
    const bool down = e->type() == QEvent::KeyPress;
    // Repeat count 1 in the low word. For auto-repeat, 0x4000 in the high word sets bit 30, giving
    // 0x40000001, meaning "the key was already down".
    const LPARAM lParam = MAKELPARAM(1, ke->isAutoRepeat() ? 0x4000 : 0);
    const UINT message = down ? WM_KEYDOWN : WM_KEYUP;
    QWidget* focus = QApplication::focusWidget();
    // Only the focused widget, or a top-level window when nothing has focus, pretranslates the
    // key.
    if (focus == m_pWidget || (focus == nullptr && m_pWidget->isWindow())) {
        MSG msg = MakeMsg(m_hWnd, message, vk, lParam);
        if (PreTranslateInput(&msg)) {
            return true;
        }
    }
    QPointer<QWidget> alive(m_pWidget);
    const QString text = down ? ke->text() : QString();
    // Printable means the first character is not a control character (below 0x20, or DEL) and
    // neither Ctrl nor Alt is held. Releases have empty text, so only a press can be printable.
    const bool printable = !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F &&
                           !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!m_bPlain && printable) {
        // A control inserts characters on WM_CHAR, so a handler of WM_CHAR can filter them: the
        // control's own processing of this key waits for the WM_CHAR default.
        m_bDeferKey = true;
        // Printable implies a press, so this is always WM_KEYDOWN.
        Dispatch(e, WM_KEYDOWN, vk, lParam);
        m_bDeferKey = false;
        if (alive && m_pWnd != nullptr) {
            // WM_CHAR carries the same Qt event, so its default runs the control's key handling. A
            // handler that swallows WM_CHAR keeps the character from being inserted.
            Dispatch(e, WM_CHAR, text[0].unicode(), lParam);
        }
        e->accept();
        return true;
    }
    Dispatch(e, message, vk, lParam);
    e->accept();
    // A plain window gets one WM_CHAR per character of the text: printable characters plus CR,
    // backspace and Escape. Enter gives "\r", which is WM_CHAR 13. The loop stops if a handler
    // destroys the window.
    if (down && m_bPlain && alive && m_pWnd != nullptr) {
        for (QChar ch : text) {
            if (ch.unicode() >= 0x20 || ch.unicode() == '\r' || ch.unicode() == '\b' || ch.unicode() == 0x1B) {
                Send(WM_CHAR, ch.unicode(), lParam);
                if (!alive || m_pWnd == nullptr) {
                    break;
                }
            }
        }
    }
    return true;
}

bool WindowCore::HandleEvent(QEvent* e)
{
    // Before creation, during destruction, or with no CWnd attached, every event gets Qt's
    // handling only.
    if (m_pWnd == nullptr || m_bDestroying || !m_bCreated) {
        return m_baseEvent(e);
    }
    switch (e->type()) {
    case QEvent::Paint:
        Dispatch(e, WM_PAINT, 0, 0);
        return true;
    case QEvent::Resize: {
        // The base handler runs first, then WM_SIZE reports the widget's size as it stands.
        bool r = m_baseEvent(e);
        ReportSize();
        return r;
    }
    case QEvent::Move: {
        bool r = m_baseEvent(e);
        ReportMove();
        return r;
    }
    case QEvent::Show: {
        // Showing reports any size or position not yet sent; unchanged values send nothing.
        bool r = m_baseEvent(e);
        ReportSize();
        ReportMove();
        return r;
    }
    case QEvent::Hide: {
        // Hiding, disabling, being blocked by a modal window and deactivation all release a mouse
        // capture held inside this widget.
        ReleaseCaptureWithin(m_pWidget);
        return m_baseEvent(e);
    }
    case QEvent::EnabledChange: {
        if (!m_pWidget->isEnabled()) {
            ReleaseCaptureWithin(m_pWidget);
        }
        return m_baseEvent(e);
    }
    case QEvent::WindowBlocked: {
        // A modal window opened over this one: the pointer must reach it.
        ReleaseCaptureWithin(m_pWidget);
        return m_baseEvent(e);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return HandleMouse(e);
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const QPoint global = we->globalPosition().toPoint();
        // The vertical angle delta, in the same 120-per-notch units Windows uses. One notch
        // towards the user is -120, which becomes 0xFF88 in the high word.
        const short delta = static_cast<short>(we->angleDelta().y());
        const UINT flags = KeyFlags(we->buttons(), we->modifiers());
        Dispatch(e, WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)), PackPoint(global));
        e->accept();
        return true;
    }
    case QEvent::Leave:
        // WM_MOUSELEAVE is sent once and the request cleared; another leave is reported only after
        // it is requested again.
        if (m_bTrackLeave) {
            m_bTrackLeave = false;
            Dispatch(e, WM_MOUSELEAVE, 0, 0);
            return true;
        }
        return m_baseEvent(e);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return HandleKey(e);
    case QEvent::Close:
        // Qt must not close the widget on its own. WM_CLOSE never takes Qt's default, so the
        // window closes only if its handler, or the generic default, destroys it.
        e->ignore();
        Dispatch(e, WM_CLOSE, 0, 0);
        return true;
    case QEvent::FocusIn: {
        bool r = m_baseEvent(e);
        Send(WM_SETFOCUS, 0, 0);
        return r;
    }
    case QEvent::FocusOut: {
        bool r = m_baseEvent(e);
        QWidget* next = QApplication::focusWidget();
        // wParam is the handle of the window receiving focus, or null when that widget has no core
        // or nothing has focus.
        HWND hNext = next != nullptr && FromWidget(next) != nullptr ? FromWidget(next)->m_hWnd : nullptr;
        Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(hNext), 0);
        return r;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        // Only a top-level window releases capture when it loses activation.
        if (e->type() == QEvent::WindowDeactivate && m_pWidget->isWindow()) {
            ReleaseCaptureWithin(m_pWidget);
        }
        bool r = m_baseEvent(e);
        if (m_pWidget->isWindow()) {
            // Children get no WM_ACTIVATE; lParam is always 0.
            Send(WM_ACTIVATE, e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
        }
        return r;
    }
    default:
        return m_baseEvent(e);
    }
}

}  // namespace win::ui

namespace win::ui {

// The text is always kept in m_text. A control's own setter takes it when one is set; otherwise a
// top-level window shows it as its title.
void WindowCore::SetText(const QString& text)
{
    m_text = text;
    if (m_setText) {
        m_setText(text);
    } else if (m_pWidget->isWindow()) {
        m_pWidget->setWindowTitle(text);
    }
}

// A control's own getter wins over the stored text.
QString WindowCore::GetText() const { return m_getText ? m_getText() : m_text; }

void WindowCore::StyleChanged(DWORD oldStyle)
{
    if (m_styleChanged) {
        m_styleChanged(oldStyle);
    }
    // WS_CAPTION has two bits; the window keeps the system frame only when both are set.
    if (m_pWidget->isWindow() && ((oldStyle ^ m_dwStyle) & WS_CAPTION) != 0) {
        // A top-level window with or without the system's caption and frame.
        const bool visible = !m_pWidget->isHidden();
        m_pWidget->setWindowFlag(Qt::FramelessWindowHint, (m_dwStyle & WS_CAPTION) != WS_CAPTION);
        // Changing a window flag hides the widget in Qt, so a window that was visible is shown
        // again.
        if (visible) {
            m_pWidget->show();
        }
    }
    m_pWidget->update();
}

// The control's own default runs first; a false result means neither it nor the generic code below
// handled the message.
bool WindowCore::DefaultMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_controlDefault && m_controlDefault(message, wParam, lParam, pResult)) {
        return true;
    }
    switch (message) {
    case WM_SETFONT: {
        // The handle is stored even if it names no known font; only a known font is applied to the
        // widget. A nonzero lParam asks for a redraw.
        m_hFont = reinterpret_cast<HFONT>(wParam);
        if (GdiObj* f = LookupGdi(m_hFont, GdiKind::Font)) {
            m_pWidget->setFont(QFontOf(f));
        }
        if (lParam != 0) {
            m_pWidget->update();
        }
        *pResult = 0;
        return true;
    }
    case WM_GETFONT:
        *pResult = reinterpret_cast<LRESULT>(m_hFont);
        return true;
    case WM_GETTEXTLENGTH:
        *pResult = static_cast<LRESULT>(GetText().toStdWString().size());
        return true;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        const int max = static_cast<int>(wParam);
        if (buffer == nullptr || max <= 0) {
            *pResult = 0;
            return true;
        }
        const std::wstring text = GetText().toStdWString();
        // The text is cut to leave room for the terminator: with max 5, "Hello world" copies
        // "Hell" and returns 4.
        const int n = std::min(static_cast<int>(text.size()), max - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = L'\0';
        *pResult = n;
        return true;
    }
    case WM_ERASEBKGND: {
        // With no background colour set, nothing is painted and 0 reports that the background was
        // not erased.
        if (!m_bHasBackground) {
            *pResult = 0;
            return true;
        }
        RECT rc{};
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // Only the DC's clip box is filled, with a brush created and deleted for this call.
        GetClipBox(hdc, &rc);
        HBRUSH brush = CreateSolidBrush(m_crBackground);
        FillRect(hdc, &rc, brush);
        DeleteObject(brush);
        *pResult = 1;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace win::ui

SHORT GetKeyState(int nVirtKey)
{
    // A modifier counts as down if either the last key event or the application's current state
    // says so.
    const Qt::KeyboardModifiers mods = win::ui::g_keyModifiers | QApplication::keyboardModifiers();
    // Without a real pointer (the offscreen platform) the buttons are those of the last mouse event.
    const Qt::MouseButtons buttons = QGuiApplication::platformName() == QLatin1String("offscreen")
                                         ? win::ui::g_lastButtons
                                         : QApplication::mouseButtons();
    bool down = false;
    switch (nVirtKey) {
    case VK_SHIFT:
        down = (mods & Qt::ShiftModifier) != 0;
        break;
    case VK_CONTROL:
        down = (mods & Qt::ControlModifier) != 0;
        break;
    case VK_MENU:
        down = (mods & Qt::AltModifier) != 0;
        break;
    case VK_LBUTTON:
        down = (buttons & Qt::LeftButton) != 0;
        break;
    case VK_RBUTTON:
        down = (buttons & Qt::RightButton) != 0;
        break;
    default:
        break;
    }
    // A key that is down gets the high bit, making the SHORT negative. The toggle bit is never
    // set, and keys other than the five above always read 0.
    return down ? static_cast<SHORT>(0x8000) : 0;
}

// Answers from the same state as GetKeyState.
SHORT GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }
