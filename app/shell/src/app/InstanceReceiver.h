// The hidden window that holds the program's published class from early in the start-up. Requests
// of later starts arrive here and wait until the main window is shown; then they go to it.
#pragma once

#include <vector>

#include "win/afxwin.h"

class CKorvaneApp;

class CInstanceReceiver : public CWnd {
public:
    explicit CInstanceReceiver(CKorvaneApp* pApp) : m_pApp(pApp) {}
    BOOL CreateHidden();
    size_t GetQueued() const { return m_vecQueue.size(); }

protected:
    afx_msg LRESULT OnOpenFromInstance(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyData);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnFlush(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Request {
        bool bOpen = false;
        std::vector<BYTE> bytes;
    };
    // The main window once it is shown, else nullptr.
    static CWnd* ShownMainWindow();
    void Deliver(const Request& request, CWnd* pMain);
    void Flush();

    CKorvaneApp* m_pApp;
    std::vector<Request> m_vecQueue;
    bool m_bShownTold = false;
};
