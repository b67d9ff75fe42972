// The settings dialog: language, pane layout, speed unit, map, video overlays and playback. OK writes
// everything back; a language or map-type change restarts the program, because both are applied
// only at start-up.
#pragma once

#include <vector>

#include "CxButton.h"
#include "DialogBase.h"
#include "RecGroupEx.h"

class CConfigDlg : public CDlgPopupBase {
public:
    enum {
        IDD = 131,
        IDC_CHECK_TRACK = 1014,
        IDC_CHECK_FIXGPS = 1015,
        IDC_COMBO_LANG = 1017,
        IDC_LABEL_LANG = 1018,
        IDC_GROUP_SYSTEM = 1019,
        IDC_GROUP_MAP = 1020,
        IDC_CHECK_HIDEMAP = 1021,
        IDC_CHECK_WATERMARK = 1022,
        IDC_GROUP_VIDEO = 1023,
        IDC_GROUP_HIDDEN = 1024,
        IDC_CHECK_IOALARM = 1025,
        IDC_CHECK_HIDECURVE = 1026,
        IDC_CHECK_ACC = 1027,
        IDC_CHECK_DRIVER = 1028,
        IDC_CHECK_PLATE = 1029,
        IDC_CHECK_SHOWBAR = 1030,
        IDC_EDIT_OSD_LEFT = 1041,
        IDC_EDIT_OSD_TOP = 1042,
        IDC_EDIT_ACC_LEFT = 1043,
        IDC_LABEL_OSD_TOP = 1044,
        IDC_LABEL_OSD_LEFT = 1045,
        IDC_UNIT_1 = 1046,
        IDC_UNIT_2 = 1047,
        IDC_EDIT_ACC_TOP = 1050,
        IDC_LABEL_ACC_TOP = 1051,
        IDC_UNIT_3 = 1052,
        IDC_UNIT_4 = 1053,
        IDC_LABEL_ACC_LEFT = 1054,
        IDC_EDIT_DRIVER_LEFT = 1055,
        IDC_EDIT_DRIVER_TOP = 1056,
        IDC_LABEL_DRIVER_TOP = 1057,
        IDC_UNIT_5 = 1058,
        IDC_UNIT_6 = 1059,
        IDC_LABEL_DRIVER_LEFT = 1060,
        IDC_EDIT_PLATE_LEFT = 1061,
        IDC_EDIT_PLATE_TOP = 1062,
        IDC_LABEL_PLATE_TOP = 1063,
        IDC_UNIT_7 = 1064,
        IDC_UNIT_8 = 1065,
        IDC_LABEL_PLATE_LEFT = 1066,
        IDC_BTN_CLEAR_PASSWORD = 1097,
        IDC_COMBO_SPLIT = 1104,
        IDC_LABEL_SPLIT = 1106,
        IDC_LABEL_OSD_POS = 1107,
        IDC_COMBO_OSD_POS = 1108,
        IDC_LABEL_ACC_POS = 1109,
        IDC_COMBO_ACC_POS = 1110,
        IDC_COMBO_DRIVER_POS = 1111,
        IDC_LABEL_DRIVER_POS = 1112,
        IDC_LABEL_MAPTYPE = 1113,
        IDC_COMBO_MAPTYPE = 1114,
        IDC_COMBO_PLATE_POS = 1115,
        IDC_LABEL_PLATE_POS = 1116,
        IDC_COMBO_RATE = 1117,
        IDC_LABEL_SPEEDUNIT = 1122,
        IDC_BTN_FILE_RELATION = 1189,
        IDC_CHECK_LOOP = 1205,
        IDC_LABEL_RATE = 1206,
        IDC_LABEL_RATE2 = 1207,
        IDC_CHECK_MULTI = 1208,
        IDC_CHECK_DXVA2 = 1214,
        IDC_COMBO_SPEEDUNIT = 1261,
    };

    explicit CConfigDlg(CWnd* pParent = nullptr);

    // The recordings listed in the main window, for the file-association page (the main window's
    // list when none is set).
    void SetGroups(const std::vector<_tagRecGroupEx>* pGroups) { m_pGroups = pGroups; }
    // The video grid the pane layout applies to (the main window's grid when none is set).
    void SetVideoGrid(HWND hGrid) { m_hVideoGrid = hGrid; }

    BOOL OnInitDialog() override;
    void OnOK() override;

    CComboBox m_cmbMapType, m_cmbSpeedUnit, m_cmbOsdPos, m_cmbAccPos, m_cmbDriverPos, m_cmbPlatePos;
    CComboBox m_cmbSplit, m_cmbLang, m_cmbRate;
    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;

    // Dialog data.
    int m_nFixGps = 0, m_nTrackGps = 0, m_nHideMap = 0, m_nWatermark = 0, m_nHideCurve = 0, m_nShowBar = 0;
    int m_nLoop = 0, m_nDxva2 = 0, m_nIoAlarm = 0, m_nAcc = 0, m_nDriver = 0, m_nLicenseNum = 0, m_nMulti = 0;
    // The eight offsets as typed (OSD, ignition, driver, plate; left then top).
    CString m_strOffset[8];
    int m_nLangSel = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnClearPassword();
    afx_msg void OnFileRelation();
    afx_msg void OnSelchangeSplit();
    DECLARE_MESSAGE_MAP()

private:
    HWND VideoGrid() const;
    const std::vector<_tagRecGroupEx>* Groups() const;
    // FALSE (message shown, field focused) when an offset is empty or out of its range.
    BOOL CheckOffsets(int values[8]);

    const std::vector<_tagRecGroupEx>* m_pGroups = nullptr;
    HWND m_hVideoGrid = nullptr;
};
