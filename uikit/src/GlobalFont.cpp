// The shared fonts, made from the system's icon-title font on first use.

#include "GlobalFont.h"

#include <cwchar>

CGlobalFont::~CGlobalFont() = default;

// Both fonts start from the system icon-title font with the charset, height and face replaced. The
// normal font is 11 units tall; the large one is 18 units with weight 700, bold.
void CGlobalFont::Make()
{
    LOGFONT lf{};
    SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
    lf.lfCharSet = 0;
    lf.lfHeight = -11;
    // At most LF_FACESIZE - 1 characters are copied and the last element is set to 0, so the name
    // is always terminated.
    std::wcsncpy(lf.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    m_fontNormal.CreateFontIndirect(&lf);
    lf.lfHeight = -18;
    lf.lfWeight = 700;
    m_fontLarge.CreateFontIndirect(&lf);
}

HFONT CGlobalFont::GetNormalFont()
{
    // The fonts are made on first request.
    if (m_fontNormal.m_hObject == nullptr) {
        Make();
    }
    return m_fontNormal;
}

HFONT CGlobalFont::GetLargeFont()
{
    if (m_fontLarge.m_hObject == nullptr) {
        Make();
    }
    return m_fontLarge;
}

HFONT CGlobalFont::Normal()
{
    // With no instance, both accessors return null.
    CGlobalFont* p = GetInstance();
    return p != nullptr ? p->GetNormalFont() : nullptr;
}

HFONT CGlobalFont::Large()
{
    CGlobalFont* p = GetInstance();
    return p != nullptr ? p->GetLargeFont() : nullptr;
}
