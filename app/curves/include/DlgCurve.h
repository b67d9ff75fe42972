// The curve panel of the video page: the curve tree on the left and one of four curve windows on the
// right (speed, inputs, G-sensor, template curves). The main window reaches the curve windows as
// members to feed them.
#pragma once

#include "CxNivraButton.h"
#include "WndCurveTemplate.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"
#include "WndTree.h"
#include "win/afxwin.h"

class CDlgCurve : public CDialog {
public:
    enum { IDD = 161 };
    static constexpr UINT IDC_BTN_SPEED = 1132;
    static constexpr UINT IDC_BTN_IO = 1133;
    static constexpr UINT IDC_BTN_ACC = 1135;
    static constexpr UINT IDC_SPEED = 201;
    static constexpr UINT IDC_IO = 202;
    static constexpr UINT IDC_SENSOR = 203;
    static constexpr UINT IDC_TEMPLATE = 204;
    static constexpr UINT IDC_TREE = 205;

    explicit CDlgCurve(CWnd* pParent = nullptr);
    ~CDlgCurve() override;

    static void RegisterTemplate();
    void ShowPage(int page);
    int GetPage() const { return m_nPage; }
    // Every curve window without the recording it was fed, as at start.
    void ClearRecording();

    CCxNivraButton m_btnAcc;
    CCxNivraButton m_btnSpeed;
    CCxNivraButton m_btnIO;
    CWndSpeedCurve m_wndSpeed;
    CWndIO m_wndIO;
    CWndSensor m_wndSensor;
    CWndTree m_wndTree;
    CWndCurveTemplate m_wndTemplate;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // The panel has no OK or Cancel: Enter and Esc must not close it.
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg void OnBtnSpeed();
    afx_msg void OnBtnIO();
    afx_msg void OnBtnAcc();
    DECLARE_MESSAGE_MAP()

private:
    CWndCurveBase* PageWindow(int page);
    int m_nPage = 0;
};
