#pragma once
// Dialogs made from templates defined in code, modal (a nested loop) or modeless, with the dialog
// keyboard (Tab, Enter, Esc) and data exchange (UpdateData / DoDataExchange).

#include <vector>

#include <win/cstring.h>
#include <win/ui/Controls.h>
#include <win/ui/Wnd.h>

// One control of a dialog template. Geometry is in dialog units of the template's font.
struct DLGCONTROL {
    LPCTSTR lpszClass;  // "BUTTON", "STATIC", "EDIT", or a class name of the program
    int nID;
    LPCTSTR lpszText;
    int x, y, cx, cy;
    DWORD dwStyle;  // WS_CHILD is implied
    DWORD dwExStyle = 0;
};

struct DLGTEMPLATEDEF {
    UINT nID = 0;
    DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    LPCTSTR lpszCaption = L"";
    LPCTSTR lpszFontFace = L"MS Shell Dlg";
    int nPointSize = 9;
    std::vector<DLGCONTROL> controls;
    DWORD dwExStyle = 0;
    // Window class of the dialog (FindWindow finds it by it); nullptr: the standard dialog class.
    LPCTSTR lpszClassName = nullptr;
};

// Templates are registered once at start-up (or by tests) under their id.
void RegisterDialogTemplate(const DLGTEMPLATEDEF& tmpl);
const DLGTEMPLATEDEF* FindDialogTemplate(UINT nID);
// Dialog units to pixels for a dialog's font (the base units: average character width / 4 and
// character height / 8).
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    virtual INT_PTR DoModal();
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL IsModal() const { return m_bModal; }
    int GetModalResult() const { return m_nModalResult; }
    void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

    UINT m_nIDHelp = 0;
    LPCTSTR m_lpszTemplateName = nullptr;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL CreateFromTemplate(CWnd* pParentWnd, bool bModal);
    // Handles the dialog keyboard for messages aimed at this dialog or its controls.
    BOOL IsDialogMessage(MSG* pMsg);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }
    void HandleInitDialog();
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nModalResult = -1;
    HFONT m_hFont = nullptr;
    void* m_pLoop = nullptr;       // the running modal loop
    HWND m_hModalOwner = nullptr;  // the window the running modal loop keeps from input
    void ReleaseModalOwner();
};

// ---- data exchange ----
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Leaves UpdateData with FALSE after the focus went back to the offending control.
    [[noreturn]] void Fail();
};

struct CUserException {};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Integers: a text that is not an integer shows "Please enter an integer." and fails.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Texts longer than nChars fail on save; on load the edit box is limited to nChars.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
