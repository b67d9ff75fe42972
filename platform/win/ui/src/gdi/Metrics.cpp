// System colours, metrics and parameters, and the default control colours.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace win::ui {

HBRUSH DefaultCtlColor(HDC hdc, UINT nCtlColor)
{
    // Edit and list box requests get the window background; every other kind gets the button face.
    // The text colour is always window text. With a null hdc, only the brush is returned.
    const bool editLike = nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX;
    const int back = editLike ? COLOR_WINDOW : COLOR_BTNFACE;
    if (hdc != nullptr) {
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(back));
    }
    // The brush is a shared cached one marked stock, so the caller must not expect DeleteObject to
    // free it.
    return GetSysColorBrush(back);
}

}  // namespace win::ui

using namespace win::ui;

// ---- system colours and metrics ----
COLORREF GetSysColor(int nIndex)
{
    // The colours are a fixed table and are not read from the running system. Unknown indices
    // return 0.
    switch (nIndex) {
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
        return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION:
        return RGB(153, 180, 209);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
        return RGB(100, 100, 100);
    case COLOR_WINDOWTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    case COLOR_HOTLIGHT:
        return RGB(0, 102, 204);
    default:
        return 0;
    }
}

HBRUSH GetSysColorBrush(int nIndex)
{
    // There is one brush per index from 0 to 31, made on first request and kept for the life of
    // the process. The mutex lets concurrent first calls make only one brush per index. It is
    // separate from the object table's lock, which LookupGdi takes inside it.
    static std::mutex mutex;
    static HBRUSH brushes[32] = {};
    // Indices outside 0 to 31 return nullptr without consulting GetSysColor.
    if (nIndex < 0 || nIndex >= 32) return nullptr;
    std::lock_guard lock(mutex);
    if (brushes[nIndex] == nullptr) {
        brushes[nIndex] = CreateSolidBrush(GetSysColor(nIndex));
        LookupGdi(brushes[nIndex])->stock = true;  // shared: DeleteObject leaves it alone
    }
    return brushes[nIndex];
}

int GetSystemMetrics(int nIndex)
{
    QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen, the screen, available and virtual rectangles all fall back to the
    // same fixed rectangle.
    const QRect screen = s != nullptr ? s->geometry() : QRect(0, 0, 1024, 768);
    const QRect avail = s != nullptr ? s->availableGeometry() : screen;
    const QRect virt = s != nullptr ? s->virtualGeometry() : screen;
    switch (nIndex) {
    case SM_CXSCREEN:
        return screen.width();
    case SM_CYSCREEN:
        return screen.height();
    case SM_CXFULLSCREEN:
        return avail.width();
    case SM_CYFULLSCREEN:
        // The full-screen height subtracts the same 23 that SM_CYCAPTION returns. The maximized
        // sizes below add 16 to each available dimension.
        return avail.height() - 23;
    case SM_CXMAXIMIZED:
        return avail.width() + 16;
    case SM_CYMAXIMIZED:
        return avail.height() + 16;
    case SM_CXVIRTUALSCREEN:
        return virt.width();
    case SM_CYVIRTUALSCREEN:
        return virt.height();
    case SM_CMONITORS:
        // Counting screens needs a running application. Without one, the answer is 1.
        return QGuiApplication::instance() != nullptr ? static_cast<int>(QGuiApplication::screens().size()) : 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 20;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    // Any index not listed, including ones Windows defines, returns 0.
    default:
        return 0;
    }
}

BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT)
{
    // Every supported action writes through pvParam, so a null pointer fails for all of them, as
    // do unsupported actions.
    if (pvParam == nullptr) return FALSE;
    switch (uiAction) {
    case SPI_GETICONTITLELOGFONT: {
        // A uiParam of 0 means no size was given. A nonzero size must be able to hold a LOGFONT,
        // so uiParam 10 fails.
        if (uiParam != 0 && uiParam < sizeof(LOGFONT)) return FALSE;
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        // toWCharArray writes no terminator. The face is cut to LF_FACESIZE-1 characters inside a
        // zero-initialised LOGFONT, so the last character stays 0.
        SystemFaceName().left(LF_FACESIZE - 1).toWCharArray(lf.lfFaceName);
        *static_cast<LOGFONT*>(pvParam) = lf;
        return TRUE;
    }
    case SPI_GETWORKAREA: {
        QScreen* s = QGuiApplication::primaryScreen();
        QRect a = s != nullptr ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        *static_cast<RECT*>(pvParam) = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
        return TRUE;
    }
    default:
        return FALSE;
    }
}
