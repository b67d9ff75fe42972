#pragma once
// The print page's companion popup: the chosen snapshot, the notes typed for page 2, and the Print
// and Save As buttons. It draws page 2 of the printout.

#include <vector>

#include <win/afxwin.h>

#include "DialogBase.h"
#include "WndImg.h"

class CDlgGetPicture;

class CDlgPrintNotes : public CDlgPopupBase {
public:
    enum { IDD = 139, IDC_EDIT_NOTES = 1075, IDC_BTN_PRINT = 1076, IDC_BTN_SAVEAS = 1192, IDC_PICTURE = 101 };

    explicit CDlgPrintNotes(CWnd* pParent = nullptr);
    ~CDlgPrintNotes() override;

    void SetPage(CDlgGetPicture* pPage) { m_pPage = pPage; }
    // Shows the image and keeps its path (the path is kept even when the image cannot be shown).
    void SetPicture(LPCTSTR lpszPath);
    const CString& GetPicturePath() const { return m_strPicture; }
    // The editor's lines, read into the note lines (done when printing starts).
    void CollectNotes();
    const std::vector<CString>& GetNoteLines() const { return m_vecNotes; }
    CRichEditCtrl& GetEditor() { return m_editNotes; }
    CWndImg& GetPictureWnd() { return m_wndPicture; }
    // Page 2: title, the chosen snapshot and the note lines.
    void DrawNotesPage(CDC* pDC, const CRect& rcPage, double sx, double sy);
    // The title routine: "Arial" 80 (at the scale 6.25 of a 600-dpi printer, in proportion at
    // others), centred in the page at y; y moves past the text.
    static void DrawTitle(CDC* pDC, const CRect& rcPage, const CString& text, int& y, double sy);
    void SetPositioned() { m_bPositioned = TRUE; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnSizeContent(UINT nType, int cx, int cy) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBtnPrint();
    afx_msg void OnBtnSaveAs();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();

    CButton m_btnPrint;
    CRichEditCtrl m_editNotes;
    std::vector<CString> m_vecNotes;
    CDlgGetPicture* m_pPage = nullptr;
    BOOL m_bPositioned = FALSE;
    CWndImg m_wndPicture;
    CString m_strPicture;
    CButton m_btnSaveAs;
};
