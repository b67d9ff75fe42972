#pragma once
// The process-wide shared fonts: a normal and a large font made from the system's icon-title font.
// The fonts need the running Qt application, so they are made on first use.

#include <win/afxwin.h>

#include "StaticObject.h"

class CGlobalFont : public CStaticObject<CGlobalFont> {
public:
    CGlobalFont() = default;
    ~CGlobalFont() override;

    // Title-bar captions, popup texts, skinned-button captions, calendars: Tahoma, 11 pixels.
    HFONT GetNormalFont();
    // The main window's title bar: 18 pixels, bold.
    HFONT GetLargeFont();

    // The current instance: the latest one built that still exists, else the program's own.
    static CGlobalFont* GetInstance();
    // The fonts of the current instance.
    static HFONT Normal();
    static HFONT Large();

private:
    void Make();
    CFont m_fontNormal;
    CFont m_fontLarge;
};
