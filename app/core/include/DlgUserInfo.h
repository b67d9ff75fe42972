// One user's name and password: adding and modifying users, and the administrator's log-in and
// first password. OK stores (or checks) before the dialog closes with IDOK.
#pragma once

#include "CxButton.h"
#include "DialogBase.h"

class CDlgUserInfo : public CDlgPopupBase {
public:
    enum {
        IDD = 182,
        IDC_LABEL_NAME = 1241,
        IDC_LABEL_PASSWORD = 1242,
        IDC_LABEL_CONFIRM = 1243,
        IDC_EDIT_NAME = 1244,
        IDC_EDIT_PASSWORD = 1245,
        IDC_EDIT_CONFIRM = 1246,
    };
    enum Mode {
        MODE_ADD = 0,
        MODE_MODIFY = 1,
        MODE_LOGIN = 2,      // "admin" fixed, the password only
        MODE_SET_ADMIN = 3,  // "admin" fixed, the first administrator password and its confirmation
    };
    static constexpr int kMaxChars = 16;

    explicit CDlgUserInfo(CWnd* pParent = nullptr);

    void SetMode(int nMode) { m_nMode = nMode; }
    int GetMode() const { return m_nMode; }
    void SetUserName(const CString& name) { m_strUserName = name; }
    CString GetUserName() const { return m_strUserName; }
    CString GetPassword() const { return m_strPassword; }

    BOOL OnInitDialog() override;
    void OnOK() override;

    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;
    CString m_strPassword;
    CString m_strConfirm;
    CString m_strUserName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    int m_nMode = MODE_ADD;
};
