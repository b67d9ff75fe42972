#pragma once
// Stand-ins for the small UI kits the program uses: a tooltip control that renders simple HTML
// (CPPToolTip), an animated picture control (CPictureEx) and a drop-shadow object (CWndShadow).

#include <memory>
#include <vector>

#include <win/cstring.h>
#include <win/ui/Controls.h>
#include <win/ui/Wnd.h>

// ---- tooltip ----
inline constexpr int PPTOOLTIP_LEFT_BOTTOM = 0;      // the tip's top-left corner below the cursor
inline constexpr int PPTOOLTIP_LEFT_TOP = 1;         // the tip above the cursor
inline constexpr int PPTOOLTIP_MULTIPLE_SHOW = 0x1;  // a tip hidden by a click shows again without leaving the tool
inline constexpr UINT TTDT_AUTOPOP = 2;
inline constexpr UINT TTDT_INITIAL = 3;

class CPPToolTip : public CWnd {
public:
    CPPToolTip();
    ~CPPToolTip() override;

    // Makes the (hidden) tip window over the parent's top-level window.
    BOOL Create(CWnd* pParentWnd, BOOL bBalloon = TRUE);
    // A tool for a window; without a text (nullptr) the window's current text is the tip. The text may
    // hold simple HTML (<b>, <i>, <u>, <br>, <font color=...>).
    void AddTool(CWnd* pWnd, LPCTSTR lpszText = nullptr);
    // A tip text that shows exactly the given text (a file or mount point name), never markup.
    static CString PlainText(LPCTSTR lpszText);
    void RemoveTool(CWnd* pWnd);
    void RemoveAllTools();
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd);
    int GetToolCount() const;
    BOOL HasTool(CWnd* pWnd) const;
    CString GetToolText(CWnd* pWnd) const;

    void SetDirection(int nDirection) { m_nDirection = nDirection; }
    int GetDirection() const { return m_nDirection; }
    void SetBehaviour(int nBehaviour) { m_nBehaviour = nBehaviour; }
    int GetBehaviour() const { return m_nBehaviour; }
    // TTDT_INITIAL: delay before a tip shows; TTDT_AUTOPOP: how long it stays (milliseconds).
    void SetDelayTime(UINT nType, UINT nTime);

    // The owner passes every message here (from PreTranslateMessage) so the tip follows the mouse.
    void RelayEvent(MSG* pMsg);
    BOOL IsTipShown() const;
    CString GetShownText() const;
    HWND GetShownTool() const;
    void HideTooltip();

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    int m_nDirection = PPTOOLTIP_LEFT_BOTTOM;
    int m_nBehaviour = 0;
    void Show();
};

// ---- animated picture ----
class CPictureEx : public CStatic {
public:
    CPictureEx();
    ~CPictureEx() override;

    // Loads a GIF (animated or not) or another picture file; replaces what was loaded.
    BOOL Load(LPCTSTR lpszFileName);
    BOOL Load(const BYTE* pData, size_t nSize);
    void UnLoad();
    // Starts showing the picture (and its animation); TRUE when something is loaded.
    BOOL Draw();
    // Stops the animation; the current frame stays.
    void Stop();
    BOOL IsPlaying() const;
    BOOL IsAnimatedGIF() const;
    int GetFrameCount() const;
    SIZE GetSize() const;
    void SetBkColor(COLORREF clr);
    COLORREF GetBkColor() const { return m_crBackground; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    COLORREF m_crBackground = 0xFFFFFF;
};

// ---- drop shadow ----
// Attaches to a window and draws nothing: the desktop's compositor draws window shadows itself.
class CWndShadow {
public:
    BOOL Create(HWND hParentWnd)
    {
        m_hParent = hParentWnd;
        return hParentWnd != nullptr ? TRUE : FALSE;
    }
    HWND GetParentHwnd() const { return m_hParent; }
    BOOL SetSize(int) { return TRUE; }
    BOOL SetSharpness(unsigned int) { return TRUE; }
    BOOL SetDarkness(unsigned int) { return TRUE; }
    BOOL SetPosition(int, int) { return TRUE; }
    BOOL SetColor(COLORREF) { return TRUE; }

private:
    HWND m_hParent = nullptr;
};
