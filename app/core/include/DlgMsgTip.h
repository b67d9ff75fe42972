// The message popup: every message box of the program. An icon, the text and one to three skinned
// buttons (MB_OK, MB_OKCANCEL, MB_YESNOCANCEL); the popup sizes itself from the text.
#pragma once

#include "CxButton.h"
#include "DialogBase.h"
#include "ImgBase.h"

class CDlgMsgTip;

// A question about something that can end while it is asked (a running task), asked as any message
// is. Withdraw closes it as its Cancel would once its reason has gone, so it neither stays on the
// screen nor lies under the message that the task ended.
class CMsgQuestion {
public:
    CMsgQuestion() = default;
    ~CMsgQuestion();
    CMsgQuestion(const CMsgQuestion&) = delete;
    CMsgQuestion& operator=(const CMsgQuestion&) = delete;

    // AfxMessageBox's answer; IDCANCEL when the question was withdrawn meanwhile.
    int Ask(LPCTSTR lpszText, UINT nType);
    // Closes the question when it is being asked; nothing otherwise.
    void Withdraw();
    BOOL IsAsking() const { return m_bAsking; }

private:
    friend class CDlgMsgTip;
    CDlgMsgTip* m_pBox = nullptr;  // the popup showing it, while it shows
    BOOL m_bAsking = FALSE;
    BOOL m_bWithdrawn = FALSE;
};

class CDlgMsgTip : public CDlgPopupBase {
public:
    enum { IDD = 177, IDC_BTN_NO = 7 };

    explicit CDlgMsgTip(UINT nType = MB_OK, CWnd* pParent = nullptr);
    ~CDlgMsgTip() override;

    // Measures the message and keeps both texts; call once before DoModal.
    void SetMsgText(LPCTSTR lpszMessage, LPCTSTR lpszCaption);

    // Width units of the longest line (one per narrow character, two per wide one), 30 to 100.
    int GetLongestLine() const { return m_nLongestLine; }
    // Display lines, 3 to 50.
    int GetLineCount() const { return m_nLineCount; }
    UINT GetType() const { return m_nType; }
    const CString& GetMessage() const { return m_strMessage; }
    // The popup's size from the measures: width longest x 6 + 120, height lines x 13 + 135, taller
    // when the wrapped text needs more lines than counted.
    SIZE GetPopupSize() const { return m_szPopup; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDrawContent(HDC hDC) override;

    CCxTextButton m_btnCancel;
    CCxTextButton m_btnOK;
    CCxTextButton m_btnNo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBtnNo();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LayoutButtons();
    // Text rectangle inside a client rectangle.
    static RECT TextRect(const RECT& rcClient);

    UINT m_nType;
    friend class CMsgQuestion;
    CMsgQuestion* m_pQuestion = nullptr;  // the question this popup asks, if one is
    CImgBase* m_pIcon = nullptr;
    CString m_strCaption;
    CString m_strMessage;
    int m_nLongestLine = 30;
    int m_nLineCount = 3;
    SIZE m_szPopup{};
    bool m_bButtonsPlaced = false;
};
