#pragma once
// Private: the per-window state behind a handle and the widget template that turns Qt events into
// messages.

#include <QEvent>
#include <QPointer>
#include <QSize>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <win/ui/Wnd.h>

class QTimer;

namespace win::ui {

class WindowCore {
public:
    explicit WindowCore(QWidget* pWidget);
    ~WindowCore();

    static WindowCore* FromWidget(const QWidget* pWidget);
    static WindowCore* FromHwnd(HWND hWnd);

    // Called from the widget's event(): turns the event into messages. Returns the event() result.
    bool HandleEvent(QEvent* e);
    // Default processing of the message being dispatched from a Qt event: hands the event to the
    // widget's own Qt handling once. Returns false when the message did not come from that event.
    bool RunDefaultForCurrentEvent(UINT message, LRESULT* pResult);

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    void ReportSize();
    void ReportMove();
    void Destroy();
    void NotifyWidgetGone();
    void SetText(const QString& text);
    QString GetText() const;
    // Default processing shared by all windows and the control's own (BM_GETCHECK, ...).
    bool DefaultMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void StyleChanged(DWORD oldStyle);

    QWidget* m_pWidget;
    HWND m_hWnd = nullptr;
    CWnd* m_pWnd = nullptr;
    std::unique_ptr<CWnd> m_pOwnedWnd;  // layer-made object for controls of templates and wrappers
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    UINT m_nClassStyle = CS_DBLCLKS;
    int m_nID = 0;
    bool m_bPlain = true;     // a plain window (no Qt control behind it)
    bool m_bCreated = false;  // WM_CREATE has run
    bool m_bDestroying = false;
    bool m_bTrackLeave = false;
    bool m_selfMaximized = false;  // maximised by the layer itself (no window manager)
    bool m_bPlacesItself = false;  // no window manager: the layer's word on maximised holds
    QRect m_normalGeometry;        // its place before, for a restore
    bool m_bDeferKey = false;      // a control's key press waits for WM_CHAR
    HFONT m_hFont = nullptr;
    HRGN m_hRgn = nullptr;  // window region, owned by the window
    HCURSOR m_hClassCursor = nullptr;
    std::wstring m_className;
    bool m_bCursorSet = false;  // SetCursor ran during this WM_SETCURSOR
    int m_nModalDisable = 0;    // owner of a running modal dialog: reported disabled
    bool m_bHasBackground = false;
    COLORREF m_crBackground = 0;  // class background erased by WM_ERASEBKGND
    QString m_text;
    // Hooks of controls: text kept by the Qt control, their own default messages, style changes.
    std::function<void(const QString&)> m_setText;
    std::function<QString()> m_getText;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> m_controlDefault;
    std::function<void(DWORD)> m_styleChanged;
    std::map<UINT_PTR, QTimer*> m_timers;
    QSize m_lastSize{-1, -1};
    QPoint m_lastPos{INT32_MIN, INT32_MIN};
    std::function<bool(QEvent*)> m_baseEvent;

    // The Qt event being turned into a message, for default processing.
    QEvent* m_pCurrentEvent = nullptr;
    UINT m_nCurrentMsg = 0;
    bool m_bDefaultDone = false;

private:
    bool HandleMouse(QEvent* e);
    bool HandleKey(QEvent* e);
    void Dispatch(QEvent* e, UINT message, WPARAM wParam, LPARAM lParam);
};

// Mixed into every widget of the layer so that a QWidget* leads back to its WindowCore.
class CoreHolder {
public:
    virtual ~CoreHolder() = default;
    virtual WindowCore* Core() = 0;
};

template <typename Base> class WndWidget : public Base, public CoreHolder {
public:
    template <typename... Args> explicit WndWidget(Args&&... args) : Base(std::forward<Args>(args)...), m_core(this)
    {
        m_core.m_baseEvent = [this](QEvent* e) { return Base::event(e); };
        // Windows report every move over a window, buttons held or not.
        this->setMouseTracking(true);
    }
    ~WndWidget() override { m_core.NotifyWidgetGone(); }
    WindowCore* Core() override { return &m_core; }

protected:
    bool event(QEvent* e) override { return m_core.HandleEvent(e); }

private:
    WindowCore m_core;
};

// Window class registry: class names made by AfxRegisterWndClass / AfxRegisterClass.
struct WndClassInfo {
    UINT style = CS_DBLCLKS;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};
WndClassInfo ClassInfoOf(LPCTSTR lpszClassName);
void RegisterClassInfo(LPCTSTR lpszClassName, const WndClassInfo& info);
bool IsClassRegistered(LPCTSTR lpszClassName);

// The widget maker for a window class name ("BUTTON", "STATIC", "EDIT", ...); nullptr for plain
// windows. Controls register theirs.
using WidgetFactory = QWidget* (*)(const CREATESTRUCT& cs, QWidget* pParent);
void RegisterWidgetFactory(const wchar_t* lpszClassName, WidgetFactory factory);
WidgetFactory FindWidgetFactory(LPCTSTR lpszClassName);

// Handle table.
HWND RegisterWidget(QWidget* pWidget, CWnd* pWnd);
void UnregisterHandle(HWND hWnd);
void SetHandleWnd(HWND hWnd, CWnd* pWnd);

// Mouse and keyboard helpers.
const std::optional<QPoint>& LastMousePos();
void SetLastMousePos(const QPoint& global);
// The window answering WM_SETCURSOR for a mouse move (SetCursor sets its cursor).
extern QWidget* g_cursorTarget;
// The widget holding the mouse (SetCapture).
extern QPointer<QWidget> g_capture;
// Releases the capture when a widget inside w (or w itself) holds it: a hidden, disabled, inactive
// or blocked window must not keep the pointer, or every other window loses the mouse.
void ReleaseCaptureWithin(const QWidget* w);
// Maximise and restore of top-level windows; without a window manager the window takes the
// screen's available area itself.
bool WindowManagerRunning();
void ShowMaximizedWindow(QWidget* w);
void ShowNormalWindow(QWidget* w);
// Whether a top-level window is maximised now, also where no window manager keeps the state.
bool IsWindowMaximized(QWidget* w);
// The nearest window of the layer at or above a widget.
QWidget* OwnWindowOf(QWidget* w);
UINT KeyFlagsNow();
UINT VirtualKeyFromQt(int key);
MSG MakeMsg(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The application's and the window chain's PreTranslateMessage; TRUE when the message was eaten.
BOOL PreTranslateInput(MSG* pMsg);

}  // namespace win::ui
