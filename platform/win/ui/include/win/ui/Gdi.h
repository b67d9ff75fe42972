/*
 * Declares drawing through handles (HDC, HPEN, HBRUSH, HFONT, HBITMAP, HRGN, HCURSOR, HICON), as
 * free functions and as class wrappers whose inline members pass the held handle on to those
 * functions. To draw, create objects with the Create* calls, choose them into a device context
 * with SelectObject, call the drawing and text functions, then free them with DeleteObject and
 * DeleteDC. CGdiObject and its subclasses each hold one handle in m_hObject and convert to the
 * matching handle type, so a wrapper can be passed wherever a handle is expected. CDC does the
 * same with m_hDC. CPaintDC serves paint handling and CClientDC every other time a window needs a
 * DC.
 */
#pragma once
// GDI on QPainter: device contexts, pens, brushes, fonts, bitmaps and regions with the Windows pixel
// rules (right and bottom edges exclusive, LineTo leaves out its end point, RoundRect takes ellipse
// diameters). Colours are COLORREF 0x00BBGGRR.

#include <win/cstring.h>
#include <win/types.h>
#include <win/ui/UiTypes.h>

// Forward declarations: CPaintDC and CClientDC take a CWnd*, and CFont::CreatePointFont takes a
// CDC* before CDC is defined.
class CWnd;
class CDC;

// ---- constants ----
inline constexpr int PS_SOLID = 0;
// Pen styles for CreatePen and CPen; PS_SOLID, the 0 style, is the one just above.
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
inline constexpr UINT BS_SOLID = 0;
// BS_NULL and BS_HOLLOW have the same value 1, so a brush style can be tested against either name.
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = 1;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;
// Indexes for GetStockObject and CGdiObject::CreateStockObject. NULL_BRUSH and HOLLOW_BRUSH both
// name index 5.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;
// Background modes for SetBkMode.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Raster operations for the dwRop argument of BitBlt and StretchBlt.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
// Modes for SetStretchBltMode.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
// DrawText format bits, combined with |. DT_TOP and DT_LEFT are 0, so they apply whenever no other
// alignment bit is set. For example, DT_CENTER | DT_VCENTER | DT_SINGLELINE gives 0x25.
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_EXPANDTABS = 0x40;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
// Option bits for ExtTextOut.
inline constexpr UINT ETO_OPAQUE = 0x2;
inline constexpr UINT ETO_CLIPPED = 0x4;
// SetTextAlign values share bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24)
// contains TA_BOTTOM (8). A test like (align & TA_RIGHT) is therefore also true for centred text
// (6 & 2 = 2). Mask with TA_CENTER and compare for equality instead.
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
// Weights for LOGFONT::lfWeight and the cWeight argument of CreateFont.
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_HEAVY = 900;
// Values for LOGFONT::lfCharSet and the iCharSet argument of CreateFont.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
// Values for LOGFONT::lfQuality.
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FF_DONTCARE = 0;
inline constexpr BYTE FF_SWISS = 0x20;
// Indexes for GetDeviceCaps. For the printer DC of CreatePrinterDC, HORZRES and VERTRES give the
// page in device pixels and LOGPIXELSX/LOGPIXELSY give its dots per inch.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
// Kinds of region, with RGN_ERROR as 0 for failure, followed by the combine modes taken by
// CombineRgn and CRgn::CombineRgn.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_ERROR = 0;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
// Modes for the ulMode argument of GradientFill.
inline constexpr UINT GRADIENT_FILL_RECT_H = 0;
inline constexpr UINT GRADIENT_FILL_RECT_V = 1;
// Image kinds and load flags for LoadImage. LR_LOADFROMFILE makes the name a file path.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0;
inline constexpr UINT LR_LOADFROMFILE = 0x10;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_DEFAULTSIZE = 0x40;
// All 32 bits set. A COLORREF in the 0x00BBGGRR form always has a zero high byte, so this value
// never equals a real colour.
#define CLR_INVALID 0xFFFFFFFFu

// System colours (GetSysColor) and metrics (GetSystemMetrics).
inline constexpr int COLOR_SCROLLBAR = 0;
// Indexes for GetSysColor and GetSysColorBrush. Several names are aliases of one index:
// COLOR_BTNFACE and COLOR_3DFACE are both 15, and COLOR_BTNHIGHLIGHT, COLOR_3DHILIGHT and
// COLOR_3DHIGHLIGHT are all 20.
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = 20;
inline constexpr int COLOR_3DHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
// Indexes for GetSystemMetrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;
// Actions for SystemParametersInfo.
inline constexpr UINT SPI_GETWORKAREA = 0x30;
inline constexpr UINT SPI_GETICONTITLELOGFONT = 0x1F;
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x29;

// The size of LOGFONT::lfFaceName in WCHARs, including any terminating zero.
#define LF_FACESIZE 32
// The fields have no initializers, so a local LOGFONT is indeterminate unless it is
// value-initialized: write LOGFONT lf{} to start from all zeros.
struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONT = LOGFONT*;

// The pen width is carried in a POINT.
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
// lbHatch is a uintptr_t, so it can hold a pointer-sized value as well as a small index.
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    uintptr_t lbHatch;
};

// Filled by GetObject, for example through CBitmap::GetBitmap. For a 32-bit bitmap, pixel (x, y)
// sits at byte offset y * bmWidthBytes + 4 * x from bmBits: with bmWidthBytes 40, pixel (3, 2) is
// at 80 + 12 = 92. The pixel order 0x00RRGGBB is the reverse of COLORREF's, so pure red is
// 0x00FF0000 here but 0x000000FF as a COLORREF.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;  // top-down rows of 32-bit 0x00RRGGBB pixels for 32-bit bitmaps
};

// Filled by GetTextMetrics for the font selected into the DC. All sizes are LONG pixels.
struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

using COLOR16 = unsigned short;
// One corner of a GradientFill. Each channel is a 16-bit COLOR16, wider than a COLORREF's 8-bit
// channels.
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
// Indexes into the TRIVERTEX array passed to GradientFill. For the GRADIENT_FILL_RECT modes, pMesh
// points at nMesh of these.
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};

// ---- handle functions ----
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
// Each Create* call returns a new handle that belongs to the caller until DeleteObject frees it,
// or until a CGdiObject takes it over through Attach.
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
HFONT CreateFontIndirect(const LOGFONT* lplf);
HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
// CreateCompatibleBitmap takes its format from the DC passed in. CreateBitmap takes its format
// from the plane and bit counts.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// Region corners follow the edge rule of this file: the right and bottom edges are outside the
// region.
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* lprect);
HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
BOOL PtInRegion(HRGN hrgn, int x, int y);
int GetRgnBox(HRGN hrgn, LPRECT lprc);
// Takes one of the stock indexes declared above, WHITE_BRUSH through DC_PEN.
HGDIOBJ GetStockObject(int i);
BOOL DeleteObject(HGDIOBJ ho);
// c is the size of the buffer pv points to, as CFont::GetLogFont passes sizeof(LOGFONT) and
// CBitmap::GetBitmap passes sizeof(BITMAP).
int GetObject(HANDLE h, int c, void* pv);
// Returns the object that was selected before, so the caller can select it back before freeing its
// own object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Loads a BMP file (LR_LOADFROMFILE) as a device-independent bitmap, or a cursor/icon file.
HANDLE LoadImage(HINSTANCE hInst, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad);

// A DC from CreateCompatibleDC is freed with DeleteDC. A DC from GetDC is given back with
// ReleaseDC for the same window.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// The setters return the previous value, so a caller can save it and restore it after drawing.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
int SetStretchBltMode(HDC hdc, int mode);
// lppt, when given, receives the previous origin. CDC::SetWindowOrg and CDC::SetViewportOrg return
// that origin as a CPoint.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// LineTo draws from the current position and leaves out its end point. Lines drawn one after
// another therefore do not paint the shared joints twice.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
// r is unsigned. CDC::AngleArc casts its int radius to DWORD, so callers pass a radius of zero or
// more.
BOOL AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT StartAngle, FLOAT SweepAngle);
// The edges follow the exclusive rule: Rectangle(hdc, 0, 0, 10, 5) covers x 0 to 9 and y 0 to 4.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// width and height are the diameters of the corner ellipse: RoundRect(hdc, 0, 0, 100, 50, 20, 20)
// rounds each corner with a radius of 10.
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Both take a brush rather than using the one selected in the DC.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
// c counts characters of lpString. The CString overloads of CDC pass GetLength().
BOOL TextOut(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// ExtTextOut takes its count as UINT. lpDx, when given, holds per-character advances.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx);
// With DT_CALCRECT, DrawText measures the text into lprc instead of drawing it.
int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* lptm);
// hdcSrc may be null. CDC::BitBlt and CDC::StretchBlt pass nullptr when pSrcDC is null, which is
// only meaningful for raster operations that read no source, such as PATCOPY, BLACKNESS and
// WHITENESS.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
BOOL GradientFill(HDC hdc, TRIVERTEX* pVertex, ULONG nVertex, void* pMesh, ULONG nMesh, ULONG ulMode);
// The clip calls return one of the region kinds above.
int GetClipBox(HDC hdc, LPRECT lprect);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int SelectClipRgn(HDC hdc, HRGN hrgn);
int GetDeviceCaps(HDC hdc, int index);
// SaveDC returns the number that RestoreDC takes to go back to that saved state.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC);

// GetSysColor and GetSysColorBrush take the COLOR_ indexes; GetSystemMetrics takes the SM_
// indexes.
COLORREF GetSysColor(int nIndex);
HBRUSH GetSysColorBrush(int nIndex);
int GetSystemMetrics(int nIndex);
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);

// ---- cursors ----
#define IDC_ARROW (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32512)))
// Each IDC_ value is an integer id cast to a pointer, not a string, so it may be compared as a
// pointer but must never be read as text.
#define IDC_IBEAM (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32513)))
#define IDC_WAIT (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32514)))
#define IDC_CROSS (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32515)))
#define IDC_SIZEWE (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32644)))
#define IDC_SIZENS (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32645)))
#define IDC_SIZEALL (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32646)))
#define IDC_NO (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32648)))
#define IDC_HAND (reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(32649)))
// lpCursorName is one of the IDC_ ids above.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
// Loads a cursor file (.cur or any image Qt reads); nullptr when it cannot be read.
HCURSOR LoadCursorFromFile(LPCTSTR lpFileName);
// Sets the cursor of the window being asked WM_SETCURSOR (or the window under the cursor).
HCURSOR SetCursor(HCURSOR hCursor);
// Frees a cursor made by LoadCursorFromFile.
BOOL DestroyCursor(HCURSOR hCursor);

// Wide-character names of the same functions (text is always wide in this build).
inline BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR s, UINT c, const INT* dx)
{
    return ExtTextOut(hdc, x, y, options, lprect, s, c, dx);
}
inline BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR s, int c) { return TextOut(hdc, x, y, s, c); }
inline int DrawTextW(HDC hdc, LPCWSTR s, int c, LPRECT r, UINT f) { return DrawText(hdc, s, c, r, f); }
inline BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, SIZE* sz) { return GetTextExtentPoint32(hdc, s, c, sz); }
// The name passes through unchanged, since LPCTSTR and LPCWSTR are the same wide type in this
// build.
inline HANDLE LoadImageW(HINSTANCE h, LPCWSTR name, UINT type, int cx, int cy, UINT f)
{
    return LoadImage(h, name, type, cx, cy, f);
}
inline int GetObjectW(HANDLE h, int c, void* pv) { return GetObject(h, c, pv); }
inline BOOL SystemParametersInfoW(UINT a, UINT p, void* pv, UINT f) { return SystemParametersInfo(a, p, pv, f); }
inline HFONT CreateFontIndirectW(const LOGFONT* lf) { return CreateFontIndirect(lf); }
inline HCURSOR LoadCursorW(HINSTANCE h, LPCWSTR name) { return LoadCursor(h, name); }
using LOGFONTW = LOGFONT;

// Icons share the cursor objects: IDI_ names give the system's, files are read by LoadImage.
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
// Flag for the diFlags argument of DrawIconEx.
inline constexpr UINT DI_NORMAL = 3;
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw,
                UINT diFlags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon);

// ---- class library objects ----
class CGdiObject {
public:
    // Wraps one GDI handle in m_hObject. Copying is deleted, so no copy of a wrapper can share its
    // handle. The destructor is virtual, so a subclass object can be destroyed through a
    // CGdiObject pointer.
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // The implicit conversion lets a wrapper be passed straight to the free functions that take
    // HGDIOBJ.
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    // Attach takes over a handle. Detach gives the handle back to the caller, who then frees it.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int nCount, void* lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }
    // nIndex is one of the stock object indexes, such as BLACK_PEN or NULL_BRUSH.
    BOOL CreateStockObject(int nIndex);
    static CGdiObject* FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // The BOOL result of CreatePen is discarded here; check GetSafeHandle() to see whether a pen
    // was made.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    // A static_cast with no check of the kind of handle held: it yields whatever m_hObject
    // contains, cast to HPEN.
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // explicit, so a COLORREF never turns into a temporary CBrush by implicit conversion.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);
    // Makes an owned solid brush from the colour GetSysColor gives at the moment of the call.
    // Later changes to that system colour do not reach the brush.
    BOOL CreateSysColorBrush(int nIndex) { return CreateSolidBrush(GetSysColor(nIndex)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
    // Fills a LOGFONT by calling GetObject with sizeof(LOGFONT).
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    // Fills a BITMAP by calling GetObject with sizeof(BITMAP).
    int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    CSize GetBitmapDimension() const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
    // This region receives the result of combining pRgn1 and pRgn2 with one of the RGN_ modes. The
    // return value is a region kind.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    BOOL PtInRegion(POINT pt) const { return PtInRegion(pt.x, pt.y); }
    int GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN h);
};

// Wraps a device context in m_hDC. Every inline drawing and attribute call uses m_hDC, not
// m_hAttribDC. Copying is deleted, so a DC is never shared by copying a wrapper.
class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    // The implicit conversion lets a CDC be passed to the free functions that take HDC.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const;
    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();

    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    // Each SelectObject overload returns the object selected before, so it can be selected back
    // when drawing is done.
    CGdiObject* SelectStockObject(int nIndex);
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // The raw-handle overload forwards to ::SelectObject unchanged and returns the previous
    // handle.
    HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    int SetStretchBltMode(int nMode) { return ::SetStretchBltMode(m_hDC, nMode); }
    // Returns the previous origin.
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT pt) { return SetWindowOrg(pt.x, pt.y); }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
    CPoint OffsetViewportOrg(int nWidth, int nHeight);

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
    BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
    BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    BOOL AngleArc(int x, int y, int nRadius, float fStartAngle, float fSweepAngle)
    {
        return ::AngleArc(m_hDC, x, y, static_cast<DWORD>(nRadius), fStartAngle, fSweepAngle);
    }
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    // The rectangle overloads read through their pointer, so lpRect must not be null. The right
    // and bottom edges stay exclusive as in ::Rectangle.
    BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
    {
        return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
    }
    BOOL RoundRect(LPCRECT lpRect, POINT point)
    {
        // point.x and point.y are the corner ellipse's width and height, as in ::RoundRect.
        return RoundRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, point.x, point.y);
    }
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT lpRect) { return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
    // Fills with a colour; like the class library's, it leaves that colour as the background colour.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }

    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount) { return ::TextOut(m_hDC, x, y, lpszString, nCount); }
    // Uses the string's length, so the text drawn is exactly GetLength() characters.
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str.GetString(), str.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths)
    {
        return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths)
    {
        // ExtTextOut's count is UINT, so the int length from GetLength() is cast.
        return ExtTextOut(x, y, nOptions, lpRect, str.GetString(), static_cast<UINT>(str.GetLength()), lpDxWidths);
    }
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
    {
        return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
    }
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
    {
        return DrawText(str.GetString(), str.GetLength(), lpRect, nFormat);
    }
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str.GetString(), str.GetLength()); }
    BOOL GetTextMetrics(TEXTMETRIC* lpMetrics) const { return ::GetTextMetrics(m_hDC, lpMetrics); }

    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
    {
        // A null pSrcDC becomes a null source DC, which only works for raster operations that read
        // no source.
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop)
    {
        return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                            nSrcWidth, nSrcHeight, dwRop);
    }
    BOOL GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode)
    {
        return ::GradientFill(m_hDC, pVertices, nVertices, pMesh, nMeshElements, dwMode);
    }
    int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
    int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int SelectClipRgn(CRgn* pRgn)
    {
        // A null pRgn passes a null region handle, which in GDI removes the clip region.
        return ::SelectClipRgn(m_hDC, pRgn != nullptr ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
    }
    // nIndex is one of the device-capability indexes, such as HORZRES or LOGPIXELSX.
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }

protected:
    // Starts false for every CDC. It is protected, so only CDC and its subclasses can set it.
    bool m_bOwnsDC = false;
};

// The DC of a WM_PAINT: only valid inside the window's paint handling. It asks the window to erase
// its background (WM_ERASEBKGND) as BeginPaint does.
class CPaintDC : public CDC {
public:
    // Takes the window whose paint handling is under way. The DC is only valid until the
    // destructor runs.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    // Holds the paint data: hdc, whether the background is to be erased, and the rectangle to
    // repaint. The {} initializer zeroes it before the constructor fills it.
    struct PAINTSTRUCT {
        HDC hdc;
        BOOL fErase;
        RECT rcPaint;
    } m_ps{};

protected:
    // The window this DC paints.
    HWND m_hWnd = nullptr;
};

// A DC for a window outside WM_PAINT. Qt widgets can only be painted during their paint events, so
// this DC draws into a scratch image of the window's size: right for measuring text and making
// compatible DCs and bitmaps. Releasing it repaints the window (WM_PAINT shows the current state);
// as a blit source it gives the window's rendered pixels.
class CClientDC : public CDC {
public:
    // Takes the window the scratch image is sized to.
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    // The window this DC stands for; it is repainted when the DC is released.
    HWND m_hWnd = nullptr;
};
using CWindowDC = CClientDC;

namespace win::ui {
// The brush and colours of the default WM_CTLCOLOR handling.
HBRUSH DefaultCtlColor(HDC hdc, UINT nCtlColor);
}  // namespace win::ui
