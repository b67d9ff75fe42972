// The search criteria at the top of the File page: a button per local disk and one for another
// folder, the file types (all, normal, alarm) with the alarm-type filter, twelve two-hour segments
// with an all-segments toggle, and the query button. The main window reads the criteria through the
// getters, on the UI thread; a search takes a copy (GetCriteria) when it starts.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "ButtonSTEX.h"
#include "CxNivraButton.h"
#include "MainViews.h"
#include "TipSmart.h"
#include "win/afxwin.h"

// What one search or list rebuild filters by, copied on the UI thread.
struct FileTypeCriteria {
    CString strDiskPath;
    int nHourMask = -1;     // bit h: start hour h; -1 no hour filter
    int nAlarmFilter = -1;  // -1 any, 0 without alarm, else alarm bits
    BOOL bAlarmOnly = FALSE;
};

class CDlgFileType : public CDialog, public ISearchCriteriaView {
public:
    enum {
        IDD = 163,
        IDC_BTN_LIST = 1177,
        IDC_BTN_PREVIEW = 1176,
        IDC_LABEL_SEGMENT = 1158,
        IDC_LABEL_DISK = 1156,
        IDC_LABEL_TYPE = 1157,
        IDC_DISK_FIRST = 201,
        IDC_DISK_FOLDER = 299,
        IDC_TYPE_FIRST = 301,
        IDC_TYPE_LAST = 399,
        IDC_SEG_FIRST = 401,
        IDC_SEG_ALL = 499,
        IDC_QUERY = 501,
        IDC_ALARM_TYPE = 502,
        TIMER_DEVICE = 2012,
        ID_CMD_FILE_OPEN = 57601,
    };

    explicit CDlgFileType(CWnd* pParent = nullptr);
    ~CDlgFileType() override;

    CString GetDiskPath() const { return m_strDiskPath; }
    int GetHourMask() const override;
    int GetAlarmFilter() const override;
    BOOL IsAlarmOnly() const override;
    FileTypeCriteria GetCriteria() const;
    int GetPanelHeight() const { return m_nPanelHeight; }
    void EnableControls(BOOL bEnable);
    BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData) override;
    void UpdateAlarmTypes(const std::map<int, CString>* pTypes) override;
    // The File page's names for these two.
    void EnableQuery(BOOL bEnable) override { EnableControls(bEnable); }
    CString GetQueryPath() const override { return GetDiskPath(); }
    void MarkFolderChosen() override { SelectDisk(static_cast<int>(m_vecDiskBtn.size()) - 1); }
    void SelectDisk(int index);
    void SetTypeCheck(int index, BOOL bCheck);

    // State the panel shows.
    int GetSegMask() const { return m_nSegMask; }
    int GetAlarmTypeMask() const { return m_nAlarmTypeMask; }
    void SetAlarmTypeMask(int mask) { m_nAlarmTypeMask = mask; }
    BOOL GetTypeState(int index) const { return index >= 0 && index < 64 && m_bTypeState[index]; }
    int GetCurDisk() const { return m_nCurDisk; }
    const std::vector<CString>& GetDiskPaths() const { return m_vecDiskPath; }
    const std::vector<CCxNivraButton*>& GetDiskButtons() const { return m_vecDiskBtn; }
    const std::vector<CButtonSTEX*>& GetSegmentButtons() const { return m_vecSegBtn; }
    CCxNivraButton* GetQueryButton() const { return m_pBtnQuery; }
    CCxNivraButton* GetAlarmTypeButton() const { return m_pBtnAlarmType; }
    CWnd* GetTypeButton(int index) const;
    CTipSmart& GetTips() { return m_tip; }
    int GetDiskRebuildCount() const { return m_nDiskRebuilds; }
    // A clock for the device settle time (tests); GetTickCount by default.
    void SetTickSource(std::function<DWORD()> source) { m_tickSource = std::move(source); }
    // The text a disk button shows for a root: its last name, "/" for the root itself.
    static CString DiskButtonText(const CString& root);

    static void RegisterTemplate();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnViewList();
    afx_msg void OnViewPreview();
    afx_msg void OnQuery();
    afx_msg void OnAlarmType();
    afx_msg void OnDisk(UINT nID);
    afx_msg void OnType(UINT nID);
    afx_msg void OnSegment(UINT nID);
    afx_msg LRESULT OnNothing(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct TypeRecord {
        CButton* pButton = nullptr;
        int nValue = 0;
        CString strCaption;
        int nWidth = 0;
    };
    void LoadDiskList();
    void BuildTypeList();
    void InitControls();
    void BuildDiskButtons();
    void DestroyDiskButtons();
    void BuildTypeButtons();
    void BuildSegmentButtons();
    void ToggleAllTypes();
    void UpdateAllType();
    void ToggleAllSegments();
    void UpdateAllSegment();
    void NotifyDiskChanged();
    void StartDeviceTimer();
    void RefreshDisks();
    void RecalcLayout();
    DWORD Now() const { return m_tickSource ? m_tickSource() : GetTickCount(); }

    CButton m_btnList;
    CButton m_btnPreview;
    CStatic m_lblSegment;
    CStatic m_lblDisk;
    CStatic m_lblType;
    std::vector<CCxNivraButton*> m_vecDiskBtn;
    std::vector<int> m_vecDiskWidth;
    std::vector<CButtonSTEX*> m_vecSegBtn;
    CCxNivraButton* m_pBtnQuery = nullptr;
    CCxNivraButton* m_pBtnAlarmType = nullptr;
    std::vector<CString> m_vecDiskPath;
    std::vector<TypeRecord> m_vecType;
    bool m_bTypeState[64] = {};
    int m_nSegMask = 0;
    int m_nAlarmTypeMask = -1;
    int m_nCurDisk = -1;
    CString m_strDiskPath;
    int m_nPanelHeight = 0;
    CFont m_font;
    DWORD m_dwDeviceTick = 0;
    BOOL m_bDeviceTimer = FALSE;
    CTipSmart m_tip;
    int m_nDiskRebuilds = 0;
    std::function<DWORD()> m_tickSource;
};
