// The File page: the calendar of recording days, the search criteria, the thumbnail pages or the
// file list, and the channel-record strip; it turns the criteria's notices into the main window's
// searches and list rebuilds.
#pragma once

#include "DlgFileList.h"
#include "DlgFileType.h"
#include "DlgPreview.h"
#include "MainViews.h"
#include "WndCalendar.h"
#include "WndChannelRecord.h"
#include "win/afxwin.h"

class CDlgPanelFile : public CDialog {
public:
    enum { IDD = 158, IDC_CALENDAR = 401, IDC_STRIP = 402 };

    explicit CDlgPanelFile(CWnd* pParent = nullptr);
    ~CDlgPanelFile() override;

    void ShowListPage(int nIndex);
    void EnableQuery(BOOL bEnable);
    CString GetQueryPath() const;

    CDlgFileList& GetFileList() { return m_fileList; }
    CWndCalendar& GetCalendar() { return m_calendar; }
    CWndChannelRecord& GetStrip() { return m_strip; }
    CDlgPreview* GetPreview() const { return m_pPreview; }
    CDlgFileType* GetCriteria() const { return m_pFileType; }
    // The page's views for the main window.
    MainViews GetViews();

    static void RegisterTemplate();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnFileTypeNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDatePicked(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void Layout();

    CDlgFileList m_fileList;
    CWndCalendar m_calendar;
    CWndChannelRecord m_strip;
    CDlgPreview* m_pPreview = nullptr;
    CDlgFileType* m_pFileType = nullptr;
};
