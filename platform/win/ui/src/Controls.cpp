// Buttons, statics and edit boxes: Qt widgets that paint with the layer's GDI and talk to their
// parent with WM_COMMAND, WM_CTLCOLOR and WM_DRAWITEM.

#include <QAbstractButton>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"
#include "commctrl/ControlSupport.h"
#include <win/ui/Controls.h>
#include <win/ui/QtBridge.h>

using namespace win::ui;

namespace {

// A null pointer gives an empty QString, so EM_REPLACESEL with a null lParam inserts nothing.
QString ToQ(LPCTSTR s) { return s != nullptr ? QString::fromWCharArray(s) : QString(); }

// Climbs the Qt parent chain past widgets that have no WindowCore and returns the HWND of the
// first ancestor that has one, or null when no ancestor has one.
HWND ParentHwnd(QWidget* w)
{
    QWidget* p = w->parentWidget();
    while (p != nullptr && WindowCore::FromWidget(p) == nullptr) {
        p = p->parentWidget();
    }
    return p != nullptr ? HwndFromWidget(p) : nullptr;
}

// Sends WM_COMMAND to the nearest parent window: the control ID (cut to 16 bits) in the low word,
// the notification code in the high word, and the control's own HWND in lParam.
void NotifyParent(WindowCore* core, UINT code)
{
    // Nothing is sent before m_bCreated is set or while m_hWnd is null, so text set while the
    // control is being built raises no EN_CHANGE.
    if (!core->m_bCreated || core->m_hWnd == nullptr) {
        return;
    }
    HWND parent = ParentHwnd(core->m_pWidget);
    if (parent != nullptr) {
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(core->m_nID), static_cast<WORD>(code)),
                      reinterpret_cast<LPARAM>(core->m_hWnd));
    }
}

// Asks the parent for the colours of a control (WM_CTLCOLOR*); returns the brush to fill with.
HBRUSH AskColours(WindowCore* core, HDC hdc, UINT message)
{
    HWND parent = ParentHwnd(core->m_pWidget);
    HBRUSH brush = nullptr;
    // The parent is asked only when it maps back to a window object; its reply to WM_CTLCOLOR* is
    // the brush, and a zero reply means it left the colours alone.
    if (parent != nullptr && WndFromHwnd(parent) != nullptr) {
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(core->m_hWnd)));
    }
    if (brush == nullptr) {
        // The second argument is the message's offset from WM_CTLCOLORMSGBOX; with the Win32
        // numbering WM_CTLCOLOREDIT gives 1 and WM_CTLCOLORSTATIC gives 6.
        brush = DefaultCtlColor(hdc, message - WM_CTLCOLORMSGBOX);
    }
    return brush;
}

// Uses the window's own font if one was set, otherwise the stock GUI font, so measuring (as in the
// group box) and drawing use the same font.
void SelectWindowFont(WindowCore* core, HDC hdc)
{
    if (core->m_hFont != nullptr) {
        ::SelectObject(hdc, core->m_hFont);
    } else {
        ::SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    }
}

// ---- buttons ----
class ButtonWidget : public WndWidget<QAbstractButton> {
public:
    // Connects the widget to its WindowCore: text get and set go through the Qt button text,
    // button messages reach OnMessage first, and a style change reruns ApplyStyle.
    explicit ButtonWidget(QWidget* parent) : WndWidget<QAbstractButton>(parent)
    {
        WindowCore* core = Core();
        core->m_bPlain = false;
        setFocusPolicy(Qt::StrongFocus);
        // Qt emits clicked on a release inside hitButton; OnClicked then updates the check state
        // and tells the parent.
        connect(this, &QAbstractButton::clicked, this, [this]() { OnClicked(); });
        // paintEvent draws the label itself, so a new text needs an explicit repaint.
        core->m_setText = [this](const QString& t) {
            setText(t);
            update();
        };
        core->m_getText = [this]() { return text(); };
        core->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
        core->m_styleChanged = [this](DWORD) { ApplyStyle(); };
        // With WA_Hover, Qt repaints the button when the pointer enters or leaves it.
        setAttribute(Qt::WA_Hover, true);
    }

    // Group boxes take no keyboard focus; every other type takes focus by tab and click.
    void ApplyStyle()
    {
        const UINT type = Core()->m_dwStyle & BS_TYPEMASK;
        setFocusPolicy(type == BS_GROUPBOX ? Qt::NoFocus : Qt::StrongFocus);
        update();
    }

    // Core() is not const, hence the cast; the type is the BS_TYPEMASK part of the stored style.
    UINT Type() const { return const_cast<ButtonWidget*>(this)->Core()->m_dwStyle & BS_TYPEMASK; }
    // The check state lives here, not in Qt's checkable state: BST_UNCHECKED, BST_CHECKED or
    // BST_INDETERMINATE, read by BM_GETCHECK and drawn by paintEvent.
    int m_check = BST_UNCHECKED;

protected:
    // The whole widget counts as the button, so a click on the text of a check box or radio button
    // hits it too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    // Paints through the GDI layer into a DC from BeginPaintDc. The style type picks one of four
    // drawings, and the DC is freed at the end on every path.
    void paintEvent(QPaintEvent* e) override
    {
        WindowCore* core = Core();
        HDC hdc = BeginPaintDc(this, e->rect());
        SelectWindowFont(core, hdc);
        const RECT rc{0, 0, width(), height()};
        const UINT type = Type();
        const QString label = text();
        const std::wstring wlabel = label.toStdWString();
        // Owner-draw buttons paint nothing themselves: the parent gets WM_DRAWITEM with this DC,
        // the full rectangle and the pressed, disabled and focus flags.
        if (type == BS_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_BUTTON;
            dis.CtlID = static_cast<UINT>(core->m_nID);
            dis.itemAction = ODA_DRAWENTIRE;
            if (isDown()) dis.itemState |= ODS_SELECTED;
            if (!isEnabled()) dis.itemState |= ODS_DISABLED;
            if (hasFocus()) dis.itemState |= ODS_FOCUS;
            dis.hwndItem = core->m_hWnd;
            dis.hDC = hdc;
            dis.rcItem = rc;
            HWND parent = ParentHwnd(this);
            if (parent != nullptr) {
                ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(core->m_nID), reinterpret_cast<LPARAM>(&dis));
            }
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                   type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            // Check boxes and radio buttons take their background from the parent as statics do.
            HBRUSH brush = AskColours(core, hdc, WM_CTLCOLORSTATIC);
            FillRect(hdc, &rc, brush);
            const int box = 13;
            // The 13-pixel box is centred vertically; for a height of 20, top is 3 and the box
            // covers rows 3 to 15.
            const int top = (height() - box) / 2;
            // Brushes made here are deleted right after their single use, so a paint leaves no GDI
            // objects behind.
            HBRUSH white = CreateSolidBrush(isEnabled() ? 0xFFFFFF : GetSysColor(COLOR_BTNFACE));
            RECT rb{0, top, box, top + box};
            FillRect(hdc, &rb, white);
            DeleteObject(white);
            HBRUSH frame = CreateSolidBrush(0x333333);
            FrameRect(hdc, &rb, frame);
            DeleteObject(frame);
            if (m_check != BST_UNCHECKED) {
                // An indeterminate state draws a grey mark, a checked one a black mark, each a 7
                // by 7 square inset 3 pixels in the box.
                HBRUSH mark = CreateSolidBrush(m_check == BST_INDETERMINATE ? 0x808080 : 0x000000);
                RECT rm{3, top + 3, box - 3, top + box - 3};
                FillRect(hdc, &rm, mark);
                DeleteObject(mark);
            }
            if (!isEnabled()) ::SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            // The label starts 4 pixels right of the box, at x = 17.
            RECT rt{box + 4, 0, width(), height()};
            DrawText(hdc, wlabel.c_str(), static_cast<int>(wlabel.size()), &rt, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        } else if (type == BS_GROUPBOX) {
            // Only the label's backdrop is filled; the rest of a group box is left as painted
            // beneath it.
            HBRUSH brush = AskColours(core, hdc, WM_CTLCOLORSTATIC);
            SIZE ext{};
            GetTextExtentPoint32(hdc, wlabel.c_str(), static_cast<int>(wlabel.size()), &ext);
            // The frame starts at half the text height, so its top line runs through the middle of
            // the label.
            const int mid = ext.cy / 2;
            HBRUSH line = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
            RECT rf{0, mid, width(), height()};
            FrameRect(hdc, &rf, line);
            DeleteObject(line);
            if (!label.isEmpty()) {
                // The label's backdrop covers x 8 to 8 + width + 4 and hides the frame line there;
                // for text 40 by 16, the frame top is at y 8 and the gap spans x 8 to 52, with the
                // text at x 10.
                RECT rt{8, 0, 8 + ext.cx + 4, ext.cy};
                FillRect(hdc, &rt, brush);
                RECT rtext{10, 0, width(), ext.cy};
                DrawText(hdc, wlabel.c_str(), static_cast<int>(wlabel.size()), &rtext, DT_SINGLELINE | DT_LEFT);
            }
        } else {
            // Push button: raised face, sunken while pressed, a dark frame for the default button.
            const bool pressed = isDown();
            const bool isDefault = type == BS_DEFPUSHBUTTON;
            HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
            FillRect(hdc, &rc, face);
            CRect r(rc);
            CDC* dc = CDC::FromHandle(hdc);
            // The default button gets an extra black outer frame, and everything inside moves in
            // one pixel.
            if (isDefault) {
                dc->Draw3dRect(&r, 0x000000, 0x000000);
                r.DeflateRect(1, 1);
            }
            // Pressed: one flat shadow frame. Otherwise two frames, light on top and left and dark
            // on bottom and right, give the raised look.
            if (pressed) {
                dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
            } else {
                dc->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
                r.DeflateRect(1, 1);
                dc->Draw3dRect(&r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
            }
            ::SetBkMode(hdc, TRANSPARENT);
            ::SetTextColor(hdc, GetSysColor(isEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            RECT rt = rc;
            // The label moves one pixel right and down while the button is pressed, matching the
            // sunken face.
            if (pressed) {
                OffsetRectBy(rt, 1, 1);
            }
            DrawText(hdc, wlabel.c_str(), static_cast<int>(wlabel.size()), &rt, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        // This release pairs with BeginPaintDc at the top; no branch returns early, so it always
        // runs.
        FreeDc(LookupDc(hdc));
    }

private:
    static void OffsetRectBy(RECT& r, int dx, int dy)
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }

    // Automatic check boxes flip between checked and unchecked; an indeterminate box also goes to
    // checked. Automatic three-state boxes cycle 0, 1, 2, 0. Other types keep their state until
    // BM_SETCHECK.
    void OnClicked()
    {
        switch (Type()) {
        case BS_AUTOCHECKBOX:
            m_check = m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            break;
        case BS_AUTO3STATE:
            m_check = (m_check + 1) % 3;
            break;
        case BS_AUTORADIOBUTTON:
            CheckRadio();
            break;
        default:
            break;
        }
        update();
        // The parent hears BN_CLICKED only after the state changed, so a BM_GETCHECK in its
        // handler sees the new state.
        NotifyParent(Core(), BN_CLICKED);
    }

    // Siblings are scanned in the parent's children() order, and every button with WS_GROUP starts
    // a new group. With A (WS_GROUP), B, C, D (WS_GROUP), E, clicking B gives the group A, B, C
    // and stops at D. Clicking E clears the list at D, so the group is D, E.
    void CheckRadio()
    {
        m_check = BST_CHECKED;
        // Other automatic radio buttons of the same group (up to the next WS_GROUP) are cleared.
        QWidget* parent = parentWidget();
        if (parent == nullptr) return;
        std::vector<ButtonWidget*> group;
        bool inGroup = false;
        for (QObject* o : parent->children()) {
            auto* b = dynamic_cast<ButtonWidget*>(o);
            // Children that are not buttons are skipped and neither end nor start a group.
            if (b == nullptr) continue;
            if (b->Core()->m_dwStyle & WS_GROUP) {
                if (inGroup) break;
                group.clear();
            }
            group.push_back(b);
            if (b == this) inGroup = true;
        }
        for (ButtonWidget* b : group) {
            // Only automatic radio buttons are cleared; other buttons in the group keep their
            // state.
            if (b != this && b->Type() == BS_AUTORADIOBUTTON && b->m_check != BST_UNCHECKED) {
                b->m_check = BST_UNCHECKED;
                b->update();
            }
        }
    }

    // Returns true with *pResult set when it handled the message; false leaves the message to the
    // default handling.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* pResult)
    {
        switch (message) {
        case BM_GETCHECK:
            *pResult = m_check;
            return true;
        case BM_SETCHECK:
            // The value is stored as given, without a range check.
            m_check = static_cast<int>(wParam);
            update();
            *pResult = 0;
            return true;
        case BM_GETSTATE:
            *pResult = static_cast<LRESULT>(m_check) | (isDown() ? static_cast<LRESULT>(BST_PUSHED) : 0) |
                       (hasFocus() ? static_cast<LRESULT>(BST_FOCUS) : 0);
            return true;
        case BM_SETSTATE:
            // This changes only the drawn pressed look; no click and no notification follow.
            setDown(wParam != 0);
            update();
            *pResult = 0;
            return true;
        case BM_CLICK:
            // click() emits clicked, so BM_CLICK goes through OnClicked and sends BN_CLICKED like
            // a real click; a disabled button ignores it.
            if (isEnabled()) click();
            *pResult = 0;
            return true;
        case BM_SETSTYLE: {
            WindowCore* core = Core();
            // Only the low 16 bits (the button style) are replaced and the window style bits above
            // are kept; for style 0x50010001 and wParam 0, the result is 0x50010000. The redraw
            // flag in lParam is not read, and ApplyStyle always repaints.
            core->m_dwStyle = (core->m_dwStyle & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
            ApplyStyle();
            *pResult = 0;
            return true;
        }
        case WM_NCHITTEST:
            // A group box is transparent to the mouse, so the window under it gets the pointer;
            // every other type takes the default answer.
            if (Type() == BS_GROUPBOX) {
                *pResult = HTTRANSPARENT;
                return true;
            }
            return false;
        default:
            return false;
        }
    }
};

// ---- statics ----
class StaticWidget : public WndWidget<QWidget> {
public:
    // A plain QWidget has no text, so the static keeps its own in m_text, and its messages reach
    // OnMessage first.
    explicit StaticWidget(QWidget* parent) : WndWidget<QWidget>(parent)
    {
        WindowCore* core = Core();
        core->m_bPlain = false;
        setFocusPolicy(Qt::NoFocus);
        core->m_setText = [this](const QString& t) {
            m_text = t;
            update();
        };
        core->m_getText = [this]() { return m_text; };
        core->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
    }

    QString m_text;
    // Image handles set by STM_SETIMAGE and STM_SETICON; the widget only draws them and never
    // frees them, and each set returns the previous handle to the caller.
    HBITMAP m_hBitmap = nullptr;
    HICON m_hIcon = nullptr;

protected:
    bool event(QEvent* e) override
    {
        // Notify statics report clicks to their parent.
        WindowCore* core = Core();
        const bool notify = (core->m_dwStyle & SS_NOTIFY) != 0;
        // Clicks are reported only with SS_NOTIFY, after creation and while a window object is
        // attached; the base handler runs first and its result is kept.
        if (notify && core->m_bCreated && core->m_pWnd != nullptr) {
            // A release counts as a click only for the left button and inside the widget.
            if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
                rect().contains(static_cast<QMouseEvent*>(e)->pos())) {
                bool r = WndWidget<QWidget>::event(e);
                NotifyParent(core, STN_CLICKED);
                return r;
            }
            if (e->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                bool r = WndWidget<QWidget>::event(e);
                NotifyParent(core, STN_DBLCLK);
                return r;
            }
        }
        return WndWidget<QWidget>::event(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        WindowCore* core = Core();
        HDC hdc = BeginPaintDc(this, e->rect());
        SelectWindowFont(core, hdc);
        const RECT rc{0, 0, width(), height()};
        // The parent is asked for colours on every paint, whatever the type.
        HBRUSH brush = AskColours(core, hdc, WM_CTLCOLORSTATIC);
        const DWORD style = core->m_dwStyle;
        const DWORD type = style & SS_TYPEMASK;
        // Bitmap statics are the only type whose background is not painted here: the icon branch
        // fills before drawing.
        if (type != SS_BITMAP && type != SS_ICON) {
            FillRect(hdc, &rc, brush);
        }
        if (type == SS_BITMAP) {
            // A handle the GDI layer doesn't know as a bitmap draws nothing. With SS_CENTERIMAGE,
            // a 64 by 32 bitmap in a 100 by 40 static goes to (18, 4).
            if (GdiObj* bmp = LookupGdi(m_hBitmap, GdiKind::Bitmap)) {
                QPainter* p = PreparePainter(LookupDc(hdc));
                QPoint at(0, 0);
                if (style & SS_CENTERIMAGE) {
                    at = QPoint((width() - bmp->image.width()) / 2, (height() - bmp->image.height()) / 2);
                }
                p->drawImage(at, bmp->image);
            }
        } else if (type == SS_ICON) {
            FillRect(hdc, &rc, brush);
            if (m_hIcon != nullptr) {
                DrawIconEx(hdc, 0, 0, m_hIcon, 0, 0, 0, nullptr, DI_NORMAL);
            }
        } else if (type == SS_BLACKRECT) {
            FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        } else if (type == SS_WHITERECT) {
            FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        } else if (type != SS_OWNERDRAW) {
            // Tabs are always expanded. SS_CENTER and SS_RIGHT wrap words, SS_LEFTNOWORDWRAP
            // doesn't, and all other text types draw left with word wrap.
            UINT format = DT_EXPANDTABS;
            switch (type) {
            case SS_CENTER:
                format |= DT_CENTER | DT_WORDBREAK;
                break;
            case SS_RIGHT:
                format |= DT_RIGHT | DT_WORDBREAK;
                break;
            case SS_LEFTNOWORDWRAP:
                format |= DT_LEFT;
                break;
            default:
                format |= DT_LEFT | DT_WORDBREAK;
                break;
            }
            // SS_CENTERIMAGE makes the text one line, centred vertically, and turns word wrap off.
            if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
            if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
            if (!isEnabled()) ::SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            const std::wstring text = m_text.toStdWString();
            RECT rt = rc;
            DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &rt, format);
        }
        // Owner-draw statics get only the background fill here.
        FreeDc(LookupDc(hdc));
    }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        switch (message) {
        case WM_NCHITTEST:
            // Without SS_NOTIFY a static is transparent to the mouse: the window under it gets it.
            *pResult = (Core()->m_dwStyle & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
            return true;
        case STM_SETIMAGE:
            // Only IMAGE_BITMAP goes into the bitmap slot; any other image type is stored as the
            // icon.
            if (wParam == IMAGE_BITMAP) {
                *pResult = reinterpret_cast<LRESULT>(std::exchange(m_hBitmap, reinterpret_cast<HBITMAP>(lParam)));
            } else {
                *pResult = reinterpret_cast<LRESULT>(std::exchange(m_hIcon, reinterpret_cast<HICON>(lParam)));
            }
            update();
            return true;
        case STM_GETIMAGE:
            *pResult =
                wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(m_hBitmap) : reinterpret_cast<LRESULT>(m_hIcon);
            return true;
        // Unlike STM_SETIMAGE, the icon handle arrives in wParam.
        case STM_SETICON:
            *pResult = reinterpret_cast<LRESULT>(std::exchange(m_hIcon, reinterpret_cast<HICON>(wParam)));
            update();
            return true;
        case STM_GETICON:
            *pResult = reinterpret_cast<LRESULT>(m_hIcon);
            return true;
        default:
            return false;
        }
    }
};

// ---- edits ----
void ApplyEditColours(WindowCore* core, QWidget* w, bool readOnly)
{
    // Colours are fetched with a scratch DC that belongs to no window. Read-only and disabled
    // edits ask with WM_CTLCOLORSTATIC, others with WM_CTLCOLOREDIT.
    HDC hdc = NewScratchDc(nullptr);
    const UINT message = (readOnly || !w->isEnabled()) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = AskColours(core, hdc, message);
    Dc* dc = LookupDc(hdc);
    QPalette pal = w->palette();
    // The text colour is whatever the parent left in the DC; the background comes from the
    // returned brush only if the GDI layer knows it as a brush, otherwise the palette's Base
    // colour stays.
    QColor text = ToQColor(dc->text);
    QColor base = pal.color(QPalette::Base);
    if (GdiObj* b = LookupGdi(brush, GdiKind::Brush)) {
        base = ToQColor(b->color);
    }
    FreeDc(dc);
    // This runs on every paint, so the palette is touched only when a colour actually changed.
    if (pal.color(QPalette::Text) != text || pal.color(QPalette::Base) != base) {
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::Base, base);
        w->setPalette(pal);
    }
}

// Returns false so the focus message still goes on to the default handling after EN_SETFOCUS or
// EN_KILLFOCUS is sent.
bool EditFocusNotice(WindowCore* core, UINT message)
{
    if (message == WM_SETFOCUS) NotifyParent(core, EN_SETFOCUS);
    if (message == WM_KILLFOCUS) NotifyParent(core, EN_KILLFOCUS);
    return false;
}

class LineEditWidget : public WndWidget<QLineEdit> {
public:
    // Qt emits textChanged for typing and for setText alike, so the parent gets EN_CHANGE for both
    // once the control exists.
    explicit LineEditWidget(QWidget* parent) : WndWidget<QLineEdit>(parent)
    {
        WindowCore* core = Core();
        core->m_bPlain = false;
        setFocusPolicy(Qt::StrongFocus);
        core->m_setText = [this](const QString& t) { setText(t); };
        core->m_getText = [this]() { return text(); };
        core->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
        core->m_styleChanged = [this](DWORD) { ApplyStyle(); };
        connect(this, &QLineEdit::textChanged, this, [this]() { NotifyParent(Core(), EN_CHANGE); });
    }

    // Applies the edit styles to the QLineEdit. ES_NUMBER installs one digits-only validator,
    // deleted again when the style goes away. ES_RIGHT wins over ES_CENTER when both are set, and
    // either border style gives a frame.
    void ApplyStyle()
    {
        const DWORD style = Core()->m_dwStyle;
        setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        setReadOnly((style & ES_READONLY) != 0);
        if (style & ES_NUMBER) {
            if (validator() == nullptr)
                setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
        } else if (validator() != nullptr) {
            delete validator();
            setValidator(nullptr);
        }
        Qt::Alignment align = Qt::AlignLeft;
        if (style & ES_CENTER) align = Qt::AlignHCenter;
        if (style & ES_RIGHT) align = Qt::AlignRight;
        setAlignment(align | Qt::AlignVCenter);
        setFrame((style & WS_BORDER) != 0 || (Core()->m_dwExStyle & 0x200) != 0);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Colours are asked for again before each paint, so a parent's change to its WM_CTLCOLOR*
        // answer shows on the next repaint.
        ApplyEditColours(Core(), this, isReadOnly());
        QLineEdit::paintEvent(e);
    }

private:
    // Edit messages for the single-line widget: true with *pResult set means handled.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        switch (message) {
        case EM_LIMITTEXT:
            // Zero or anything above 32767 gives 32767; 100000 becomes 32767.
            setMaxLength(wParam == 0 ? 32767 : static_cast<int>(std::min<WPARAM>(wParam, 32767)));
            *pResult = 0;
            return true;
        case EM_GETLIMITTEXT:
            *pResult = maxLength();
            return true;
        case EM_SETSEL: {
            const int len = text().size();
            int start = static_cast<int>(wParam);
            int end = static_cast<int>(lParam);
            // A negative start removes the selection. A negative or too large end means the end of
            // the text: for "hello", (2, -1) selects 2 to 5, and (4, 1) gives length -3, a
            // selection from 4 back to 1.
            if (start < 0) {
                deselect();
            } else {
                if (end < 0 || end > len) end = len;
                start = std::min(start, len);
                setSelection(start, end - start);
            }
            *pResult = 0;
            return true;
        }
        case EM_GETSEL: {
            // Without a selection, start and end are both the cursor position.
            int start = hasSelectedText() ? selectionStart() : cursorPosition();
            int end = start + selectedText().size();
            if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            *pResult = MAKELRESULT(start, end);
            return true;
        }
        case EM_REPLACESEL:
            // insert replaces the selected text, so a null or empty text just deletes the
            // selection.
            insert(ToQ(reinterpret_cast<LPCTSTR>(lParam)));
            *pResult = 0;
            return true;
        case EM_SETREADONLY: {
            WindowCore* core = Core();
            // The style bit is updated too, so a later ApplyStyle keeps the read-only state.
            core->m_dwStyle =
                wParam ? (core->m_dwStyle | ES_READONLY) : (core->m_dwStyle & ~static_cast<DWORD>(ES_READONLY));
            ApplyStyle();
            *pResult = TRUE;
            return true;
        }
        case EM_SETPASSWORDCHAR:
            // Any nonzero character switches to Qt's password echo, and the character itself is
            // not used. ES_PASSWORD is not changed, so the next ApplyStyle sets the echo mode from
            // the style again.
            setEchoMode(wParam != 0 ? QLineEdit::Password : QLineEdit::Normal);
            *pResult = 0;
            return true;
        case EM_GETLINECOUNT:
            *pResult = 1;
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return EditFocusNotice(Core(), message);
        default:
            return false;
        }
    }
};

class TextEditWidget : public WndWidget<QPlainTextEdit> {
public:
    // Multi-line text is stored with LF line ends: setText turns "a\r\nb" into "a\nb" (3
    // characters), and getText gives back "a\r\nb". Each change first trims the text to the limit
    // and then sends EN_CHANGE.
    explicit TextEditWidget(QWidget* parent) : WndWidget<QPlainTextEdit>(parent)
    {
        WindowCore* core = Core();
        core->m_bPlain = false;
        setFocusPolicy(Qt::StrongFocus);
        core->m_setText = [this](const QString& t) {
            QString plain = t;
            plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            setPlainText(plain);
        };
        // The text of a multi-line edit has CR LF line ends.
        core->m_getText = [this]() { return toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")); };
        core->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
        core->m_styleChanged = [this](DWORD) { ApplyStyle(); };
        connect(this, &QPlainTextEdit::textChanged, this, [this]() {
            EnforceLimit();
            NotifyParent(Core(), EN_CHANGE);
        });
    }

    // ES_AUTOHSCROLL turns wrapping off; scroll bars appear as needed only with WS_VSCROLL or
    // WS_HSCROLL, and never without them.
    void ApplyStyle()
    {
        const DWORD style = Core()->m_dwStyle;
        setReadOnly((style & ES_READONLY) != 0);
        setFrameShape((style & WS_BORDER) != 0 || (Core()->m_dwExStyle & 0x200) != 0 ? QFrame::StyledPanel
                                                                                     : QFrame::NoFrame);
        setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

    // Counted in characters of the LF form, so each line break counts as one character.
    int m_limit = 32767;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ApplyEditColours(Core(), this, isReadOnly());
        QPlainTextEdit::paintEvent(e);
    }

private:
    // With a limit of 5, pasting "abcdefgh" leaves "abcde". The blocker keeps setPlainText from
    // emitting textChanged again, so this neither runs twice nor sends a second EN_CHANGE, and the
    // cursor moves to the end because setPlainText resets it.
    void EnforceLimit()
    {
        const QString t = toPlainText();
        if (t.size() > m_limit) {
            QSignalBlocker block(this);
            setPlainText(t.left(m_limit));
            moveCursor(QTextCursor::End);
        }
    }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        switch (message) {
        case EM_LIMITTEXT:
            // Zero gives 32767, other values are capped at 0x7FFFFFFE, and text already longer is
            // cut at once.
            m_limit = wParam == 0 ? 32767 : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
            EnforceLimit();
            *pResult = 0;
            return true;
        case EM_GETLIMITTEXT:
            *pResult = m_limit;
            return true;
        case EM_REPLACESEL:
            // The text is inserted as given: CR LF pairs are not converted here as they are in
            // setText.
            insertPlainText(ToQ(reinterpret_cast<LPCTSTR>(lParam)));
            *pResult = 0;
            return true;
        case EM_SETREADONLY: {
            WindowCore* core = Core();
            core->m_dwStyle =
                wParam ? (core->m_dwStyle | ES_READONLY) : (core->m_dwStyle & ~static_cast<DWORD>(ES_READONLY));
            ApplyStyle();
            *pResult = TRUE;
            return true;
        }
        case EM_GETLINECOUNT:
            *pResult = std::max(1, document()->blockCount());
            return true;
        case EM_SETSEL: {
            QTextCursor c = textCursor();
            // Positions count LF line ends: in "a\r\nb", 'b' is at 2 here but at 3 in the CR LF
            // text.
            const int len = toPlainText().size();
            int start = static_cast<int>(wParam);
            int end = static_cast<int>(lParam);
            if (start < 0) {
                c.clearSelection();
            } else {
                if (end < 0 || end > len) end = len;
                c.setPosition(std::min(start, len));
                // The anchor stays at start, so an end before the start selects backwards.
                c.setPosition(end, QTextCursor::KeepAnchor);
            }
            setTextCursor(c);
            *pResult = 0;
            return true;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return EditFocusNotice(Core(), message);
        default:
            return false;
        }
    }
};

// The style is stored before ApplyStyle so the focus policy matches the button type from the
// start.
QWidget* MakeButton(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* b = new ButtonWidget(parent);
    b->Core()->m_dwStyle = static_cast<DWORD>(cs.style);
    b->ApplyStyle();
    return b;
}

// The create structure is not read here; paintEvent and the handlers read the style from the
// WindowCore.
QWidget* MakeStatic(const CREATESTRUCT&, QWidget* parent) { return new StaticWidget(parent); }

QWidget* MakeEdit(const CREATESTRUCT& cs, QWidget* parent)
{
    // ES_MULTILINE chooses the QPlainTextEdit widget, otherwise a QLineEdit. Both style words are
    // stored before ApplyStyle because it reads both.
    if (cs.style & ES_MULTILINE) {
        auto* e = new TextEditWidget(parent);
        e->Core()->m_dwStyle = static_cast<DWORD>(cs.style);
        e->Core()->m_dwExStyle = cs.dwExStyle;
        e->ApplyStyle();
        return e;
    }
    auto* e = new LineEditWidget(parent);
    e->Core()->m_dwStyle = static_cast<DWORD>(cs.style);
    e->Core()->m_dwExStyle = cs.dwExStyle;
    e->ApplyStyle();
    return e;
}

}  // namespace

namespace win::ui {

// Maps the window class names to their widget factories; CreateControlWidget looks them up by
// name.
void RegisterControlClasses()
{
    RegisterWidgetFactory(L"BUTTON", &MakeButton);
    RegisterWidgetFactory(L"STATIC", &MakeStatic);
    RegisterWidgetFactory(L"EDIT", &MakeEdit);
    RegisterComboBoxFactories();
    RegisterListCtrlFactories();
    RegisterSimpleControlFactories();
    RegisterTreeCtrlFactories();
}

QWidget* CreateControlWidget(const CREATESTRUCT& cs, QWidget* pParent)
{
    // An unregistered class name gives null.
    if (WidgetFactory f = FindWidgetFactory(cs.lpszClass)) {
        return f(cs, pParent);
    }
    return nullptr;
}

}  // namespace win::ui

// ---- class library wrappers ----
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)

QWidget* CButton::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent)
{
    // The class name is set on a copy, so the caller's structure is left untouched.
    CREATESTRUCT c = cs;
    c.lpszClass = L"BUTTON";
    return MakeButton(c, pParent);
}
QWidget* CStatic::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return MakeStatic(cs, pParent); }
QWidget* CEdit::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return MakeEdit(cs, pParent); }

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
// SendMessage is not const, hence the cast.
int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
UINT CButton::GetState() const { return static_cast<UINT>(const_cast<CButton*>(this)->SendMessage(BM_GETSTATE)); }
void CButton::SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight)); }
// The same low 16 bits that BM_SETSTYLE replaces.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFFu; }
// bRedraw travels as lParam, which the button's handler does not read; it always repaints.
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// WM_DRAWITEM is handed to DrawItem and answered TRUE, and any other message goes to the base
// class.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult != nullptr) *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap)
{
    // Returns the bitmap handle the static held before.
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}
HBITMAP CStatic::GetBitmap() const
{
    return reinterpret_cast<HBITMAP>(const_cast<CStatic*>(this)->SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
}
HICON CStatic::SetIcon(HICON hIcon)
{
    // Returns the icon handle the static held before.
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}
HICON CStatic::GetIcon() const
{
    return reinterpret_cast<HICON>(const_cast<CStatic*>(this)->SendMessage(STM_GETICON, 0, 0));
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}
// Zero selects the default limit of 32767.
void CEdit::SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(const_cast<CEdit*>(this)->SendMessage(EM_GETLIMITTEXT)); }
// The third argument is not used.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
}
void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD s = 0, e = 0;
    // The positions are read through the pointers rather than the packed result, so values above
    // 65535 come back whole.
    const_cast<CEdit*>(this)->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    nStartChar = static_cast<int>(s);
    nEndChar = static_cast<int>(e);
}
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL)
{
    // The undo flag is not used.
    SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(lpszNewText));
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    // Both edit handlers answer TRUE.
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
}
void CEdit::SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch)); }
// A single-line edit always answers 1.
int CEdit::GetLineCount() const { return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT)); }
