// The about box: the program icon, its version and one line of text. A distributor may show its own
// version through ver.ini ([FILE] VERSION) beside the program.
#pragma once

#include "CxButton.h"
#include "DialogBase.h"

class CAboutDlg : public CDlgPopupBase {
public:
    enum { IDD = 176, IDC_ICON = 1200, IDC_STATIC_VERSION = 1201, IDC_STATIC_TEXT = 1202 };
    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;
    void OnDrawContent(HDC hDC) override;
    // ver.ini's text, or the program's own version when that is missing or empty.
    static CString GetVersionText();
    // The version the program was built as.
    static CString GetBuildVersion();

    CCxTextButton m_btnOK;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    HICON m_hIcon = nullptr;
};
