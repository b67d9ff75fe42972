// The recording password prompt. The typed password is only a candidate: the dialog hands it back
// (GetEntry) and the engine wrapper decides whether it reaches the remembered password, after the
// engine accepted it. The save choice is written back to the settings on OK.
#pragma once

#include <array>

#include "CxButton.h"
#include "DialogBase.h"

class CDlgPassword : public CDlgPopupBase {
public:
    enum {
        IDD = 146,
        IDC_EDIT_PASSWORD = 1098,
        IDC_CHECK_SAVE = 1099,
        IDC_STATIC_MESSAGE = 1102,
        IDC_STATIC_LABEL = 1103,
    };
    // A stored password is in the Chinese narrow code page (two bytes for a double-byte character),
    // at most this many bytes, in a zeroed entry of 40.
    static constexpr int kMaxPasswordBytes = 36;
    static constexpr int kEntryBytes = 40;

    explicit CDlgPassword(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // After IDOK: the typed password as a 40-byte entry (zero padded, at most 36 bytes used).
    const std::array<char, kEntryBytes>& GetEntry() const { return m_entry; }
    BOOL GetSave() const { return m_bSave; }

    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;
    CString m_strPassword;
    BOOL m_bSave = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::array<char, kEntryBytes> m_entry{};
};
