// The file-association dialogs: the start-up offer to associate every recording type, and the
// settings page where each extension is ticked on its own. A failed write is reported with the
// extensions it concerns; the others are still written.
#pragma once

#include <vector>

#include "CxButton.h"
#include "DialogBase.h"
#include "RecGroupEx.h"

class CDlgRelation : public CDlgPopupBase {
public:
    enum { IDD = 145, IDC_STATIC_TEXT = 1031, IDC_CHECK_AUTO = 1035 };
    explicit CDlgRelation(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnCheckAuto();
    DECLARE_MESSAGE_MAP()
};

// Installs the start-up offer as the settings' association prompt.
void InstallRelationPrompt();

class CDlgFileRelation : public CDlgPopupBase {
public:
    enum { IDD = 169, IDC_LIST = 1188 };
    explicit CDlgFileRelation(CWnd* pParent = nullptr);

    // The recordings listed in the main window; each new extension among them adds a row.
    void SetGroups(const std::vector<_tagRecGroupEx>* pGroups) { m_pGroups = pGroups; }
    const std::vector<CString>& GetExtensions() const { return m_vecExt; }

    BOOL OnInitDialog() override;
    void OnOK() override;

    CListCtrl m_list;
    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    const std::vector<_tagRecGroupEx>* m_pGroups = nullptr;
    std::vector<CString> m_vecExt;
};

// Associates (bSet) or releases each extension; returns the ones that failed, joined by ", ".
CString ApplyRelations(const std::vector<CString>& exts, const std::vector<BOOL>& sets);
