// The theme store: UIStyle.ini chooses the style folder, its color_config.ini the colours.

#include "PathManager.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>

#include <win/profile.h>

#include "DrawFuncs.h"
#include "Utils.h"

namespace {

// One number of a colour: the leading decimal of the text as a floating-point conversion reads it,
// truncated toward zero, reduced to its low byte. Values far outside the integer range ("1e30"),
// infinities and NaN are reduced in floating point, so no conversion overflows.
int ColorComponent(const std::wstring& token)
{
    const wchar_t* s = token.c_str();
    while (*s == L' ' || *s == L'\t') {
        ++s;
    }
    // The conversion the files were written for knows no hexadecimal, infinity or NaN texts: such a
    // text reads as the digits before them, or 0.
    std::wstring text(s);
    // Cutting at these letters means "0x1F" reads as 0 and "12inf" reads as 12. "e" is kept, so
    // "1e3" reads as 1000, which becomes 232.
    const size_t x = text.find_first_of(L"xXiInN");
    if (x != std::wstring::npos) {
        text.resize(x);
    }
    wchar_t* end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    // No digits at all, or an overflow such as "1e999" that yields infinity, gives 0.
    if (end == text.c_str() || !std::isfinite(v)) {
        return 0;
    }
    // For example, "-1.7" truncates to -1, fmod keeps -1, and adding 256 gives 255. "300" gives
    // 44.
    v = std::trunc(v);
    v = std::fmod(v, 256.0);  // exact for any finite double; keeps the sign
    if (v < 0) {
        v += 256.0;
    }
    return static_cast<int>(v) & 0xFF;
}

std::wstring WithSlash(const wchar_t* dir)
{
    // A null or empty directory stays empty; any other directory gains a '/' unless it already
    // ends in a slash or backslash.
    std::wstring d = dir != nullptr ? dir : L"";
    if (!d.empty() && d.back() != L'/' && d.back() != L'\\') {
        d += L'/';
    }
    return d;
}

}  // namespace

// Reads up to three comma-separated parts as red, green and blue. Missing parts stay 0 and
// anything after a third comma is ignored: "10,20" gives RGB(10,20,0), "1,2,3,4" gives RGB(1,2,3),
// and null gives black.
COLORREF ParseThemeColor(const wchar_t* text)
{
    int c[3] = {0, 0, 0};
    if (text != nullptr) {
        std::wstring all(text);
        size_t start = 0;
        for (int i = 0; i < 3; ++i) {
            const size_t comma = all.find(L',', start);
            c[i] = ColorComponent(all.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
            if (comma == std::wstring::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return RGB(c[0], c[1], c[2]);
}

CPathManager::CPathManager() { Load(GetAppPath()); }

CPathManager::CPathManager(const wchar_t* programDir) { Load(WithSlash(programDir)); }

CPathManager::~CPathManager() = default;

COLORREF CPathManager::ReadColor(const wchar_t* key, COLORREF def) const
{
    wchar_t defText[64];
    std::swprintf(defText, 64, L"%d,%d,%d", GetRValue(def), GetGValue(def), GetBValue(def));
    wchar_t buf[260] = {};
    // The default is turned into "r,g,b" text, so a missing key parses through the same path and
    // comes back as def. Longer values are cut to fit the buffer.
    GetPrivateProfileStringW(L"COLOR", key, defText, buf, 259, m_strColorFile.GetString());
    return ParseThemeColor(buf);
}

void CPathManager::Load(const std::wstring& programDir)
{
    const std::wstring styleIni = programDir + L"UIStyle.ini";
    // A missing UI_STYLE gives 0 and so section STYLE0. A missing FOLDER gives "Default"; style 2
    // with FOLDER=Blue yields programDir + "Theme/Blue/".
    m_nUIStyle = static_cast<int>(GetPrivateProfileIntW(L"CONFIG", L"UI_STYLE", 0, styleIni.c_str()));
    wchar_t section[32];
    std::swprintf(section, 32, L"STYLE%d", m_nUIStyle);
    wchar_t folder[260] = {};
    GetPrivateProfileStringW(section, L"FOLDER", L"Default", folder, 259, styleIni.c_str());
    m_strStyleDir = CString(programDir) + L"Theme/" + folder + L"/";
    m_strColorFile = m_strStyleDir + L"color_config.ini";

    // Style 2 changes two defaults and skips the list colours, which then keep whatever values
    // they already held.
    const bool style2 = m_nUIStyle == 2;
    m_dwRGBWndPopoTitle[0] = ReadColor(L"m_dwRGBWndPopoTitle[0]", style2 ? RGB(133, 181, 227) : RGB(180, 180, 180));
    m_dwRGBWndPopoTitle[1] = ReadColor(L"m_dwRGBWndPopoTitle[1]", RGB(255, 255, 255));
    m_dwRGBWndPopoTitle[2] = ReadColor(L"m_dwRGBWndPopoTitle[2]", RGB(60, 60, 60));
    m_dwRGBWndPopoBottom[0] = ReadColor(L"m_dwRGBWndPopoBottom[0]", RGB(255, 255, 255));
    m_dwRGBWndPopoBottom[1] = ReadColor(L"m_dwRGBWndPopoBottom[1]", RGB(180, 180, 180));
    // Read as a colour: the default 1 becomes "1,0,0" and a value "2" yields 2. A value such as
    // "2,1" would add 256, because green sits in the second byte.
    m_nFlatDesign = static_cast<int>(ReadColor(L"m_nFlatDesign", 1));
    m_dwRGBDlgPopupBase = ReadColor(L"m_dwRGBDlgPopupBase", style2 ? RGB(15, 76, 139) : RGB(127, 127, 127));
    m_dwRGBDlgPopupBaseBK = ReadColor(L"m_dwRGBDlgPopupBaseBK", RGB(255, 255, 255));
    m_dwRGBDlgPopupBaseCtrlBK = ReadColor(L"m_dwRGBDlgPopupBaseCtrlBK", RGB(255, 255, 255));
    m_dwRGBDlgPopupBaseCtrlText = ReadColor(L"m_dwRGBDlgPopupBaseCtrlText", RGB(0, 0, 0));
    if (!style2) {
        m_dwRGBListItemBK[0] = ReadColor(L"m_dwRGBListItemBK[0]", RGB(255, 255, 255));
        m_dwRGBListItemBK[1] = ReadColor(L"m_dwRGBListItemBK[1]", RGB(255, 255, 255));
        m_dwRGBListHeadCtrlBK[0] = ReadColor(L"m_dwRGBListHeadCtrlBK[0]", RGB(255, 255, 255));
        m_dwRGBListHeadCtrlBK[1] = ReadColor(L"m_dwRGBListHeadCtrlBK[1]", RGB(255, 255, 255));
        m_dwRGBListItemBKFocus[0] = ReadColor(L"m_dwRGBListItemBKFocus[0]", RGB(255, 255, 255));
        m_dwRGBListItemBKFocus[1] = ReadColor(L"m_dwRGBListItemBKFocus[1]", RGB(255, 255, 255));
    }
    m_dwRGBBtnNormalText = ReadColor(L"m_dwRGBBtnNormalText", RGB(0, 0, 0));
    m_dwRGBBtnOverText = ReadColor(L"m_dwRGBBtnOverText", RGB(0, 0, 0));
    m_dwRGBCheckState = ReadColor(L"m_dwRGBCheckState", RGB(0, 170, 170));
    m_dwRGBTextColor = ReadColor(L"m_dwRGBTextColor", RGB(0, 0, 0));
    m_dwRGBGroupText = ReadColor(L"m_dwRGBGroupText", GetSysColor(COLOR_BTNTEXT));
    m_dwRGBBorder = ReadColor(L"m_dwRGBBorder", RGB(255, 255, 255));
    m_dwRGBGroupBK = ReadColor(L"m_dwRGBGroupBK", GetSysColor(COLOR_BTNFACE));
    // A plain integer key in the COLOR section, default 1, unlike the colour-parsed m_nFlatDesign.
    m_dwBroderStyle =
        static_cast<int>(GetPrivateProfileIntW(L"COLOR", L"m_dwBroderStyle", 1, m_strColorFile.GetString()));
}

HBRUSH CPathManager::GetCtrlBkBrush()
{
    // Made on first use: the store is built before the application object exists.
    if (m_brushCtrlBK.m_hObject == nullptr) {
        // The brush takes its colour once, so later changes to m_dwRGBDlgPopupBaseCtrlBK do not
        // recolour it.
        m_brushCtrlBK.CreateSolidBrush(m_dwRGBDlgPopupBaseCtrlBK);
    }
    return static_cast<HBRUSH>(m_brushCtrlBK.m_hObject);
}

void CPathManager::DrawTitleGradient(HDC hDC, const RECT& rect) const
{
    // The gradient runs from the first title colour to the second.
    GradientFillRect(hDC, rect, m_dwRGBWndPopoTitle[0], m_dwRGBWndPopoTitle[1]);
}

void CPathManager::DrawDlgBackground(HDC hDC, const RECT& rect) const
{
    FillRectColor(hDC, rect, m_dwRGBDlgPopupBase);
    // This leaves a one-pixel frame in m_dwRGBDlgPopupBase around an inside filled with the
    // background colour.
    const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    FillRectColor(hDC, inner, m_dwRGBDlgPopupBaseBK);
}

CString GetStyleDir()
{
    const CPathManager* p = GetPathManager();
    // Gives an empty string when GetPathManager returns null.
    return p != nullptr ? p->m_strStyleDir : CString();
}
