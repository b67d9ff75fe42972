// The Video page: the video grid, the map frame, the picker with its show/hide button and the curve
// dialog, laid out by the view settings. Keys pressed on the page go to the main window's key
// handling, except those typed into text boxes.
#pragma once

#include <vector>

#include "CxNivraButton.h"
#include "DlgCurve.h"
#include "DlgVideo.h"
#include "MainViews.h"
#include "Picker.h"
#include "RecGroupEx.h"
#include "WndFrame.h"
#include "win/afxwin.h"

class CDlgPanelVideo : public CDialog, public IVideoPageView {
public:
    enum { IDD = 157, IDC_FRAME = 403, IDC_PICKER = 404, IDC_PICKER_BTN = 406, kMaxPickerItems = 200 };

    explicit CDlgPanelVideo(CWnd* pParent = nullptr);
    ~CDlgPanelVideo() override;

    // IVideoPageView
    void SetGroupList(std::vector<_tagRecGroupEx>* pGroups) override { m_pGroups = pGroups; }
    void RefreshPicker() override;
    void FillPicker() override;
    void SetFullScreen(BOOL bFullScreen) override;
    void RefreshMapFrame(BOOL bShowMap) override;
    // The grid, its control bar and output dialogs, and the curves as at start.
    void PutAtRest() override;

    void InitPicker();
    void ShowPicker(BOOL bShow);
    BOOL IsFullScreen() const { return m_bFullScreen; }
    void ExitFullScreen();
    void ApplyViewSettings();
    void RecalcLayout();

    CDlgVideo& GetVideo() { return m_video; }
    CDlgCurve& GetCurve() { return m_curve; }
    CWndFrame& GetFrame() { return m_frame; }
    CWndPickerManager& GetPicker() { return m_picker; }
    CCxNivraButton& GetPickerButton() { return m_btnPicker; }
    BOOL IsPickerShown() const { return m_bShowPicker; }
    const CRect& GetPickerRect() const { return m_rcPicker; }

    static void RegisterTemplate();

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnPickerButton();
    afx_msg LRESULT OnPickerRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void SetPickerButtonImages();

    CDlgVideo m_video;
    CDlgCurve m_curve;
    CWndFrame m_frame;
    CWndPickerManager m_picker;
    BOOL m_bFullScreen = FALSE;
    CRect m_rcPicker;
    std::vector<_tagRecGroupEx>* m_pGroups = nullptr;
    BOOL m_bShowPicker = TRUE;
    CCxNivraButton m_btnPicker;
};
