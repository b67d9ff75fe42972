// The program's main window until the full main dialog exists: borderless, maximised, grey, class
// "Korvane". It takes second-start requests (shows itself and logs them), the keyboard table's
// commands and device changes, and closes on Esc or close after the question 11113.
#pragma once

#include <vector>

#include "KorvaneApp.h"
#include "win/afxwin.h"

class CKorvaneInterimWnd : public CDialog, public IKorvaneMainWindow {
public:
    enum { IDD = 9170 };
    CKorvaneInterimWnd();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    BOOL IsFullScreen() const override { return FALSE; }
    void OnEscape() override { OnCancel(); }
    void ToggleFullScreen() override {}
    HWND GetVideoGridHwnd() const override { return m_hWnd; }
    BOOL IsVideoPageVisible() const override { return FALSE; }

    // What arrived, for the log and for tests.
    const std::vector<WPARAM>& GetCommands() const { return m_vecCommands; }
    const std::vector<CString>& GetRequests() const { return m_vecRequests; }
    int GetDeviceChanges() const { return m_nDeviceChanges; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg LRESULT OnOpenFromInstance(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyData);
    afx_msg LRESULT OnCtrlBarCommand(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
    DECLARE_MESSAGE_MAP()

private:
    void ShowSelf();
    std::vector<WPARAM> m_vecCommands;
    std::vector<CString> m_vecRequests;
    int m_nDeviceChanges = 0;
};
