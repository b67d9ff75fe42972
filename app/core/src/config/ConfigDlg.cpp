// The settings dialog.
#include "ConfigDlg.h"

#include "DlgRelation.h"
#include "Language.h"
#include "MainWindow.h"
#include "Setting.h"
#include "WindowMessages.h"
#include "vexor/AvPlayApi.h"

namespace {

using C = CConfigDlg;

// One overlay row: its check box, position label and combo, offset labels, edits and unit labels.
struct OverlayRow {
    // textId holds the caption string number of the row's check box, the same numbers that
    // OnInitDialog puts on those boxes.
    int check, posLabel, posCombo, leftLabel, leftEdit, leftUnit, topLabel, topEdit, topUnit, textId;
};
// The row order is fixed: OSD, acc, driver, plate. Row r owns m_strOffset[2r] (left) and
// m_strOffset[2r+1] (top), the same slots as the constructor's offsets and OnOK's v[], so all
// three lists must change together.
constexpr OverlayRow kRows[4] = {
    {C::IDC_CHECK_IOALARM, C::IDC_LABEL_OSD_POS, C::IDC_COMBO_OSD_POS, C::IDC_LABEL_OSD_LEFT, C::IDC_EDIT_OSD_LEFT,
     C::IDC_UNIT_1, C::IDC_LABEL_OSD_TOP, C::IDC_EDIT_OSD_TOP, C::IDC_UNIT_2, 10626},
    {C::IDC_CHECK_ACC, C::IDC_LABEL_ACC_POS, C::IDC_COMBO_ACC_POS, C::IDC_LABEL_ACC_LEFT, C::IDC_EDIT_ACC_LEFT,
     C::IDC_UNIT_3, C::IDC_LABEL_ACC_TOP, C::IDC_EDIT_ACC_TOP, C::IDC_UNIT_4, 10640},
    {C::IDC_CHECK_DRIVER, C::IDC_LABEL_DRIVER_POS, C::IDC_COMBO_DRIVER_POS, C::IDC_LABEL_DRIVER_LEFT,
     C::IDC_EDIT_DRIVER_LEFT, C::IDC_UNIT_5, C::IDC_LABEL_DRIVER_TOP, C::IDC_EDIT_DRIVER_TOP, C::IDC_UNIT_6, 10641},
    {C::IDC_CHECK_PLATE, C::IDC_LABEL_PLATE_POS, C::IDC_COMBO_PLATE_POS, C::IDC_LABEL_PLATE_LEFT,
     C::IDC_EDIT_PLATE_LEFT, C::IDC_UNIT_7, C::IDC_LABEL_PLATE_TOP, C::IDC_EDIT_PLATE_TOP, C::IDC_UNIT_8, 10649},
};

constexpr DWORD kCombo = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
// ES_NUMBER limits typing to digits; ParseOffset checks the text again on OK.
constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL;

// The static initializer registers this template once per process; coordinates are in dialog
// units. The fixed controls come first, then the four overlay rows are appended inside the video
// group.
void RegisterConfigTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = C::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 340;
        t.cy = 304;
        t.controls = {
            {L"BUTTON", C::IDC_GROUP_SYSTEM, L"", 8, 24, 160, 100, BS_GROUPBOX},
            {L"STATIC", C::IDC_LABEL_LANG, L"", 14, 38, 50, 10, SS_LEFT},
            {L"COMBOBOX", C::IDC_COMBO_LANG, L"", 66, 36, 96, 13, kCombo},
            {L"STATIC", C::IDC_LABEL_SPLIT, L"", 14, 54, 50, 10, SS_LEFT},
            {L"COMBOBOX", C::IDC_COMBO_SPLIT, L"", 66, 52, 96, 13, kCombo},
            {L"STATIC", C::IDC_LABEL_SPEEDUNIT, L"", 14, 70, 50, 10, SS_LEFT},
            {L"COMBOBOX", C::IDC_COMBO_SPEEDUNIT, L"", 66, 68, 96, 13, kCombo},
            {L"BUTTON", C::IDC_BTN_CLEAR_PASSWORD, L"", 14, 88, 72, 14, WS_TABSTOP},
            {L"BUTTON", C::IDC_BTN_FILE_RELATION, L"", 90, 88, 72, 14, WS_TABSTOP},
            {L"BUTTON", C::IDC_CHECK_MULTI, L"", 14, 106, 10, 10, kCheck},
            {L"BUTTON", C::IDC_GROUP_HIDDEN, L"", 30, 106, 10, 10, BS_GROUPBOX},
            {L"BUTTON", C::IDC_GROUP_MAP, L"", 176, 24, 156, 100, BS_GROUPBOX},
            {L"STATIC", C::IDC_LABEL_MAPTYPE, L"", 182, 38, 46, 10, SS_LEFT},
            {L"COMBOBOX", C::IDC_COMBO_MAPTYPE, L"", 230, 36, 96, 13, kCombo},
            {L"BUTTON", C::IDC_CHECK_FIXGPS, L"", 182, 54, 144, 10, kCheck},
            {L"BUTTON", C::IDC_CHECK_TRACK, L"", 182, 68, 144, 10, kCheck},
            {L"BUTTON", C::IDC_CHECK_HIDEMAP, L"", 182, 82, 144, 10, kCheck},
            {L"BUTTON", C::IDC_CHECK_HIDECURVE, L"", 182, 96, 144, 10, kCheck},
            {L"BUTTON", C::IDC_GROUP_VIDEO, L"", 8, 128, 324, 148, BS_GROUPBOX},
            {L"BUTTON", C::IDC_CHECK_WATERMARK, L"", 14, 142, 100, 10, kCheck},
            {L"BUTTON", C::IDC_CHECK_SHOWBAR, L"", 118, 142, 100, 10, kCheck},
            {L"BUTTON", C::IDC_CHECK_LOOP, L"", 222, 142, 100, 10, kCheck},
            {L"BUTTON", C::IDC_CHECK_DXVA2, L"", 14, 158, 100, 10, kCheck},
            {L"STATIC", C::IDC_LABEL_RATE, L"", 118, 159, 78, 10, SS_LEFT},
            {L"COMBOBOX", C::IDC_COMBO_RATE, L"", 198, 156, 36, 13, kCombo},
            {L"STATIC", C::IDC_LABEL_RATE2, L"", 238, 159, 88, 10, SS_LEFT},
            {L"BUTTON", IDOK, L"OK", 206, 284, 56, 14, WS_TABSTOP | BS_OWNERDRAW},
            {L"BUTTON", IDCANCEL, L"Cancel", 270, 284, 56, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        for (int r = 0; r < 4; ++r) {
            const OverlayRow& row = kRows[r];
            // Rows start at 176 and lie 24 units apart, so row 3 sits at 248 with its edits at
            // 258, clear of the OK and Cancel buttons at 284.
            const int y = 176 + r * 24;
            t.controls.push_back({L"BUTTON", row.check, L"", 14, y, 100, 10, kCheck});
            t.controls.push_back({L"STATIC", row.posLabel, L"", 14, y + 12, 28, 10, SS_LEFT});
            t.controls.push_back({L"COMBOBOX", row.posCombo, L"", 44, y + 10, 50, 13, kCombo});
            t.controls.push_back({L"STATIC", row.leftLabel, L"", 100, y + 12, 44, 10, SS_RIGHT});
            t.controls.push_back({L"EDIT", row.leftEdit, L"", 146, y + 10, 30, 12, kEdit});
            t.controls.push_back({L"STATIC", row.leftUnit, L"", 178, y + 12, 26, 10, SS_LEFT});
            t.controls.push_back({L"STATIC", row.topLabel, L"", 206, y + 12, 44, 10, SS_RIGHT});
            t.controls.push_back({L"EDIT", row.topEdit, L"", 252, y + 10, 30, 12, kEdit});
            t.controls.push_back({L"STATIC", row.topUnit, L"", 284, y + 12, 26, 10, SS_LEFT});
        }
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

CString IntText(int v)
{
    CString s;
    s.Format(L"%d", v);
    return s;
}

// A whole number made of digits only; FALSE for an empty text or one too long to be an offset.
BOOL ParseOffset(const CString& text, int* value)
{
    CString t = text;
    t.Trim();
    // The text is trimmed first, so " 12 " parses as 12. At most six digits keeps the value at
    // 999999 or less, well within int. A sign, a dot or any other character fails, and on failure
    // *value is left as it was.
    if (t.IsEmpty() || t.GetLength() > 6) return FALSE;
    int v = 0;
    for (int i = 0; i < t.GetLength(); ++i) {
        const wchar_t c = t[i];
        if (c < L'0' || c > L'9') return FALSE;
        v = v * 10 + (c - L'0');
    }
    *value = v;
    return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CConfigDlg, CDlgPopupBase)
    ON_BN_CLICKED(CConfigDlg::IDC_BTN_CLEAR_PASSWORD, &CConfigDlg::OnClearPassword)
    ON_BN_CLICKED(CConfigDlg::IDC_BTN_FILE_RELATION, &CConfigDlg::OnFileRelation)
    ON_CBN_SELCHANGE(CConfigDlg::IDC_COMBO_SPLIT, &CConfigDlg::OnSelchangeSplit)
END_MESSAGE_MAP()

CConfigDlg::CConfigDlg(CWnd* pParent) : CDlgPopupBase(IDD, pParent)
{
    // The template is registered first so that it exists by the time the dialog window is created.
    RegisterConfigTemplate();
    CSetting* s = CSetting::GetInstance();
    m_nFixGps = s->m_nFixGps;
    m_nTrackGps = s->m_nTrackGps;
    // The settings store show flags while these boxes ask to hide, so map and curve are inverted.
    // The other flags are squeezed to 0 or 1 because a check box holds only those.
    m_nHideMap = s->GetShowMap() == 0 ? 1 : 0;
    m_nWatermark = s->m_nWatermark;
    m_nHideCurve = s->GetShowCurve() == 0 ? 1 : 0;
    m_nShowBar = s->GetShowBar() != 0 ? 1 : 0;
    m_nLoop = s->GetLoop() != 0 ? 1 : 0;
    m_nDxva2 = s->m_nDxva2 != 0 ? 1 : 0;
    m_nIoAlarm = s->m_nIoAlarm != 0 ? 1 : 0;
    m_nAcc = s->m_nAcc != 0 ? 1 : 0;
    m_nDriver = s->m_nDriver != 0 ? 1 : 0;
    m_nLicenseNum = s->m_nLicenseNum != 0 ? 1 : 0;
    m_nMulti = CSetting::GetMulti();
    // Same order as kRows: left then top for each row.
    const int offsets[8] = {s->m_nOsdLeft,       s->m_nOsdTop,       s->m_nAccOsdLeft,        s->m_nAccOsdTop,
                            s->m_nDriverOsdLeft, s->m_nDriverOsdTop, s->m_nLicenseNumOsdLeft, s->m_nLicenseNumOsdTop};
    for (int i = 0; i < 8; ++i)
        m_strOffset[i] = IntText(offsets[i]);
}

void CConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMBO_MAPTYPE, m_cmbMapType);
    DDX_Control(pDX, IDC_COMBO_SPEEDUNIT, m_cmbSpeedUnit);
    DDX_Control(pDX, IDC_COMBO_OSD_POS, m_cmbOsdPos);
    DDX_Control(pDX, IDC_COMBO_ACC_POS, m_cmbAccPos);
    DDX_Control(pDX, IDC_COMBO_DRIVER_POS, m_cmbDriverPos);
    DDX_Control(pDX, IDC_COMBO_PLATE_POS, m_cmbPlatePos);
    DDX_Control(pDX, IDC_COMBO_SPLIT, m_cmbSplit);
    DDX_Control(pDX, IDC_COMBO_LANG, m_cmbLang);
    DDX_Control(pDX, IDC_COMBO_RATE, m_cmbRate);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Check(pDX, IDC_CHECK_FIXGPS, m_nFixGps);
    DDX_Check(pDX, IDC_CHECK_TRACK, m_nTrackGps);
    DDX_Check(pDX, IDC_CHECK_HIDEMAP, m_nHideMap);
    DDX_Check(pDX, IDC_CHECK_WATERMARK, m_nWatermark);
    DDX_Check(pDX, IDC_CHECK_HIDECURVE, m_nHideCurve);
    DDX_Check(pDX, IDC_CHECK_SHOWBAR, m_nShowBar);
    DDX_Check(pDX, IDC_CHECK_LOOP, m_nLoop);
    DDX_Check(pDX, IDC_CHECK_DXVA2, m_nDxva2);
    DDX_Check(pDX, IDC_CHECK_IOALARM, m_nIoAlarm);
    DDX_Check(pDX, IDC_CHECK_ACC, m_nAcc);
    DDX_Check(pDX, IDC_CHECK_DRIVER, m_nDriver);
    DDX_Check(pDX, IDC_CHECK_PLATE, m_nLicenseNum);
    DDX_Check(pDX, IDC_CHECK_MULTI, m_nMulti);
    // The offsets travel as text so that OnOK can reject bad input with its own message and
    // limits.
    for (int r = 0; r < 4; ++r) {
        DDX_Text(pDX, kRows[r].leftEdit, m_strOffset[2 * r]);
        DDX_Text(pDX, kRows[r].topEdit, m_strOffset[2 * r + 1]);
    }
}

BOOL CConfigDlg::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CSetting* s = CSetting::GetInstance();
    SetTitle(LangString(10602));
    SetDlgItemText(IDC_GROUP_SYSTEM, LangString(10613));
    SetDlgItemText(IDC_GROUP_MAP, LangString(10612));
    SetDlgItemText(IDC_GROUP_VIDEO, LangString(10616));
    SetDlgItemText(IDC_GROUP_HIDDEN, LangString(10632));
    SetDlgItemText(IDC_LABEL_LANG, LangString(10604));
    SetDlgItemText(IDC_LABEL_SPLIT, LangString(10636));
    SetDlgItemText(IDC_BTN_CLEAR_PASSWORD, LangString(10635));
    SetDlgItemText(IDC_BTN_FILE_RELATION, LangString(10632));
    SetDlgItemText(IDC_LABEL_SPEEDUNIT, LangString(11187));
    SetDlgItemText(IDC_LABEL_MAPTYPE, LangString(10642));
    SetDlgItemText(IDC_CHECK_FIXGPS, LangString(10607));
    SetDlgItemText(IDC_CHECK_TRACK, LangString(10608));
    SetDlgItemText(IDC_CHECK_HIDEMAP, LangString(10662));
    SetDlgItemText(IDC_CHECK_WATERMARK, LangString(10617));
    SetDlgItemText(IDC_CHECK_HIDECURVE, LangString(10663));
    SetDlgItemText(IDC_CHECK_SHOWBAR, LangString(10664));
    SetDlgItemText(IDC_CHECK_LOOP, LangString(10665));
    SetDlgItemText(IDC_CHECK_DXVA2, LangString(10671));
    SetDlgItemText(IDC_LABEL_RATE, LangString(10666));
    SetDlgItemText(IDC_LABEL_RATE2, LangString(10667));
    const CString posText = LangString(10037), leftText = LangString(10624), topText = LangString(10625);
    const CString unitText = LangString(10627);
    const CString checkText[4] = {LangString(10626), LangString(10640), LangString(10641), LangString(10649)};
    CComboBox* posCombos[4] = {&m_cmbOsdPos, &m_cmbAccPos, &m_cmbDriverPos, &m_cmbPlatePos};
    const int positions[4] = {s->m_nOsdPos, s->m_nAccOsdPos, s->m_nDriverOsdPos, s->m_nLicenseNumOsdPos};
    for (int r = 0; r < 4; ++r) {
        SetDlgItemText(kRows[r].check, checkText[r]);
        SetDlgItemText(kRows[r].posLabel, posText);
        SetDlgItemText(kRows[r].leftLabel, leftText);
        SetDlgItemText(kRows[r].topLabel, topText);
        SetDlgItemText(kRows[r].leftUnit, unitText);
        SetDlgItemText(kRows[r].topUnit, unitText);
        posCombos[r]->ResetContent();
        posCombos[r]->AddString(LangString(10035));
        posCombos[r]->AddString(LangString(10036));
        // The stored position is the item index, 0 or 1, in the order the two strings are added.
        posCombos[r]->SetCurSel(positions[r]);
    }
    // The instance setting cannot be changed here; it only travels through the dialog.
    for (int id : {int(IDC_CHECK_MULTI), int(IDC_GROUP_HIDDEN)}) {
        // Though hidden, these controls still take part in the data exchange, so m_nMulti goes
        // back unchanged through SetMulti in OnOK.
        if (CWnd* p = GetDlgItem(id)) p->ShowWindow(SW_HIDE);
    }
    m_btnOK.SetImages(nullptr, nullptr, nullptr, nullptr);
    m_btnCancel.SetImages(nullptr, nullptr, nullptr, nullptr);
    m_btnOK.SetWindowText(LangString(10001));
    m_btnCancel.SetWindowText(LangString(10003));

    // m_nLangSel is read after the combo is filled. It is the baseline OnOK compares against to
    // tell whether the language changed.
    s->FillLanguageCombo(&m_cmbLang);
    m_cmbSplit.ResetContent();
    m_cmbSplit.AddString(LangString(10609));
    m_cmbSplit.AddString(LangString(10610));
    m_cmbSplit.AddString(LangString(10611));
    // WNDNUM 1, 2 or 3 maps to item 0, 1 or 2; the speed unit below is 1-based in the same way.
    m_cmbSplit.SetCurSel(s->m_nWndNum - 1);
    m_nLangSel = m_cmbLang.GetCurSel();

    m_cmbSpeedUnit.ResetContent();
    m_cmbSpeedUnit.AddString(LangString(11186));
    m_cmbSpeedUnit.AddString(LangString(11188));
    m_cmbSpeedUnit.AddString(LangString(11189));
    m_cmbSpeedUnit.SetCurSel(s->GetSpeedUnit() - 1);

    m_cmbMapType.ResetContent();
    // Each item keeps its map type value as item data, so the selection is found and saved by
    // value, not by position. A stored type that matches no item leaves nothing selected.
    for (int i = 0; i < s->GetMapTypeCount(); ++i) {
        const int item = m_cmbMapType.AddString(s->GetMapTypeCaption(i, m_nLangSel));
        m_cmbMapType.SetItemData(item, static_cast<DWORD_PTR>(s->GetMapTypeValue(i)));
    }
    for (int i = 0; i < m_cmbMapType.GetCount(); ++i) {
        if (static_cast<int>(m_cmbMapType.GetItemData(i)) == s->m_nMapType) {
            m_cmbMapType.SetCurSel(i);
            break;
        }
    }
    // The button is enabled only while a password exists.
    if (CWnd* p = GetDlgItem(IDC_BTN_CLEAR_PASSWORD)) p->EnableWindow(s->HasPassword());

    // The item data is the index 0 to 6, which is also what the settings store; a stored value out
    // of range shows 1X.
    static const wchar_t* const kRates[7] = {L"1X", L"2X", L"4X", L"8X", L"16X", L"32X", L"64X"};
    m_cmbRate.ResetContent();
    for (int i = 0; i < 7; ++i)
        m_cmbRate.SetItemData(m_cmbRate.AddString(kRates[i]), static_cast<DWORD_PTR>(i));
    const int rate = s->GetMinPlayRate();
    m_cmbRate.SetCurSel(rate < 0 || rate > 6 ? 0 : rate);
    // Pushes the check and offset fields into the controls. It comes last so the combos are
    // already filled.
    UpdateData(FALSE);
    return TRUE;
}

// Takes effect at once, not on OK, so Cancel does not bring the passwords back.
void CConfigDlg::OnClearPassword()
{
    CSetting::GetInstance()->ClearPasswords();
    if (CWnd* p = GetDlgItem(IDC_BTN_CLEAR_PASSWORD)) p->EnableWindow(FALSE);
}

// A list set on the dialog wins. Otherwise the main window is asked, if it implements
// IKorvaneMainWindow; otherwise the result is null.
const std::vector<_tagRecGroupEx>* CConfigDlg::Groups() const
{
    if (m_pGroups != nullptr) return m_pGroups;
    if (auto* pMain = dynamic_cast<IKorvaneMainWindow*>(AfxGetMainWnd())) return pMain->GetShownGroups();
    return nullptr;
}

// Looks in the same order of sources as Groups.
HWND CConfigDlg::VideoGrid() const
{
    if (m_hVideoGrid != nullptr) return m_hVideoGrid;
    if (auto* pMain = dynamic_cast<IKorvaneMainWindow*>(AfxGetMainWnd())) return pMain->GetVideoGridHwnd();
    return nullptr;
}

// Hands over the groups, which may be null, so that the extensions of the shown files can be
// listed.
void CConfigDlg::OnFileRelation()
{
    CDlgFileRelation dlg(this);
    dlg.SetGroups(Groups());
    dlg.DoModal();
}

// The split is applied at once, not on OK. Item 2, for example, sends command 1124 to the grid.
// Without a grid, both the stored setting and the cached member are set to 3 directly.
void CConfigDlg::OnSelchangeSplit()
{
    const int sel = m_cmbSplit.GetCurSel();
    if (sel < 0 || sel > 2) return;
    // The grid's own layout commands (1122, 1123, 1124) store [VIDEO] WNDNUM too.
    if (HWND grid = VideoGrid()) {
        ::SendMessage(grid, WM_CTRLBAR_COMMAND, static_cast<WPARAM>(1122 + sel), 0);
    } else {
        CSetting::GetInstance()->SetWndNum(sel + 1);
        CSetting::GetInstance()->m_nWndNum = sel + 1;
    }
}

// Stops at the first bad field: values before it are already filled, the message shows the limit
// in place of %d, and focus moves to that field. Index 5, for example, is the driver row's top
// offset, checked against 576.
BOOL CConfigDlg::CheckOffsets(int values[8])
{
    // In the order of the rows: left 0..720, top 0..576.
    for (int i = 0; i < 8; ++i) {
        const bool left = (i % 2) == 0;
        const int limit = left ? 720 : 576;
        if (!ParseOffset(m_strOffset[i], &values[i]) || values[i] > limit) {
            CString text = LangString(left ? 10628 : 10629);
            text.Replace(L"%d", IntText(limit));
            AfxMessageBox(text, MB_OK);
            const int id = left ? kRows[i / 2].leftEdit : kRows[i / 2].topEdit;
            if (CWnd* p = GetDlgItem(id)) GotoDlgCtrl(p);
            return FALSE;
        }
    }
    return TRUE;
}

void CConfigDlg::OnOK()
{
    // Copies the checks and offset texts from the controls; if that fails the dialog stays open.
    if (!UpdateData(TRUE)) return;
    int v[8] = {};
    if (!CheckOffsets(v)) return;
    CSetting* s = CSetting::GetInstance();
    // Every setter below that fails to write raises the shared failure count, so a single
    // comparison afterwards covers them all.
    const unsigned failuresBefore = CSetting::GetWriteFailureCount();
    s->SetWatermark(m_nWatermark);
    s->SetIoAlarm(m_nIoAlarm);
    s->SetOsd(v[0], v[1], m_cmbOsdPos.GetCurSel());
    s->SetAcc(m_nAcc);
    s->SetAccOsd(v[2], v[3], m_cmbAccPos.GetCurSel());
    s->SetDriver(m_nDriver);
    s->SetDriverOsd(v[4], v[5], m_cmbDriverPos.GetCurSel());
    s->SetLicenseNum(m_nLicenseNum);
    s->SetLicenseNumOsd(v[6], v[7], m_cmbPlatePos.GetCurSel());
    s->SetShowMap(m_nHideMap ? 0 : 1);
    s->SetShowCurve(m_nHideCurve ? 0 : 1);
    s->SetShowBar(m_nShowBar);
    s->SetLoop(m_nLoop);
    // With no rate selected, index 0 (1X) is stored.
    s->SetMinPlayRate(m_cmbRate.GetCurSel() < 0 ? 0 : m_cmbRate.GetCurSel());
    CSetting::SetMulti(m_nMulti);
    s->SetSpeedUnit(m_cmbSpeedUnit.GetCurSel() + 1);
    s->SetDxva2(m_nDxva2);
    // Besides storing the setting, this switches the player's decoding mode at once.
    AVPLAY_SetDxva2Mode(m_nDxva2);

    // Without a selection (the stored type is none of MapType.ini's) the stored type is kept.
    const int oldType = s->m_nMapType;
    const int sel = m_cmbMapType.GetCurSel();
    const int newType = sel >= 0 ? static_cast<int>(m_cmbMapType.GetItemData(sel)) : oldType;
    // The track and fix flags are saved together with the map type.
    s->SetMapType(newType, m_nTrackGps, m_nFixGps);
    const int langSel = m_cmbLang.GetCurSel();
    const bool langChanged = langSel >= 0 && langSel != m_nLangSel;
    // The settings number languages from 1, the combo from 0.
    if (langChanged) s->SetLang(langSel + 1);

    if (CSetting::GetWriteFailureCount() != failuresBefore) {
        // Nothing restarts on settings that did not reach the file; the entries stay for another try.
        CString text = LangString(12047);
        // The message names the settings file in place of %s. The dialog stays open and nothing is
        // restarted.
        text.Replace(L"%s", CSetting::GetIniPath());
        AfxMessageBox(text, MB_OK);
        return;
    }
    // A new language or map type needs a restart. m_bRestart is set and WM_CLOSE is posted rather
    // than sent, so the main window closes only after this dialog has ended.
    if (langChanged || newType != oldType) {
        AfxMessageBox(LangString(10606), MB_OK);
        s->m_bRestart = 1;
        if (CWnd* pMain = AfxGetMainWnd()) pMain->PostMessage(WM_CLOSE, 0, 0);
    }
    EndDialog(IDOK);
}
