#pragma once
// The theme store: which style is active (UIStyle.ini in the program folder), the style folder
// (program folder + "Theme/" + FOLDER + "/") and the colours of its color_config.ini, read once when
// the store is built. A change of either file takes effect at the next start.

#include <string>

#include <win/afxwin.h>

#include "StaticObject.h"

class CPathManager : public CStaticObject<CPathManager> {
public:
    // Reads the theme of the running program's folder.
    CPathManager();
    // Reads the theme of another program folder (with or without a trailing '/').
    explicit CPathManager(const wchar_t* programDir);
    ~CPathManager() override;

    CString m_strStyleDir;
    int m_nUIStyle = 0;
    COLORREF m_dwRGBWndPopoTitle[3] = {};
    COLORREF m_dwRGBWndPopoBottom[2] = {};
    COLORREF m_dwRGBDlgPopupBase = 0;
    COLORREF m_dwRGBDlgPopupBaseBK = 0;
    COLORREF m_dwRGBDlgPopupBaseCtrlBK = 0;
    COLORREF m_dwRGBDlgPopupBaseCtrlText = 0;
    int m_nFlatDesign = 1;
    COLORREF m_dwRGBListItemBK[2] = {};
    COLORREF m_dwRGBListHeadCtrlBK[2] = {};
    COLORREF m_dwRGBListItemBKFocus[2] = {};
    COLORREF m_dwRGBBtnNormalText = 0;
    COLORREF m_dwRGBBtnOverText = 0;
    COLORREF m_dwRGBCheckState = 0;
    COLORREF m_dwRGBTextColor = 0;
    COLORREF m_dwRGBGroupText = 0;
    COLORREF m_dwRGBBorder = 0;
    COLORREF m_dwRGBGroupBK = 0;
    int m_dwBroderStyle = 1;

    BOOL IsFlatDesign() const { return m_nFlatDesign != 0 ? TRUE : FALSE; }
    COLORREF GetTitleTextColor() const { return m_dwRGBWndPopoTitle[2]; }
    // Vertical gradient from title colour 0 at the top to title colour 1 at the bottom.
    void DrawTitleGradient(HDC hDC, const RECT& rect) const;
    // The rectangle in the frame colour, its inside (one pixel in) in the background colour.
    void DrawDlgBackground(HDC hDC, const RECT& rect) const;
    // Solid brush of m_dwRGBDlgPopupBaseCtrlBK, kept by the store (made on first use).
    HBRUSH GetCtrlBkBrush();

private:
    void Load(const std::wstring& programDir);
    COLORREF ReadColor(const wchar_t* key, COLORREF def) const;
    CString m_strColorFile;
    CBrush m_brushCtrlBK;
};

// A copy of the current store's style folder (ends with '/').
CString GetStyleDir();
// The current theme store: the latest one built that still exists, else the program's own, read on
// the first call.
CPathManager* GetPathManager();

// One colour value of color_config.ini: "r,g,b", each a decimal (fractions truncated toward zero),
// missing parts 0, further parts ignored, each number reduced to its low byte. Out-of-range values
// (for example "1e30") are reduced without overflow.
COLORREF ParseThemeColor(const wchar_t* text);
