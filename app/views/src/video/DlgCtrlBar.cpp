// The control bar: skinned buttons, play-time texts, sliders and clip marks.

#include "DlgCtrlBar.h"

#include <algorithm>
#include <cmath>

#include "CommonFunc.h"
#include "DlgVideo.h"
#include "Language.h"
#include "Setting.h"
#include "VideoMainLink.h"
#include "WindowMessages.h"
#include "MemDCEx.h"

namespace {

// The skin of one button: its control id, the image names for the normal and active states, and a
// tooltip text id.
struct ButtonSkin {
    UINT nId;
    const wchar_t* normal;
    const wchar_t* active;
    int nTip;  // 0: no tooltip
};

// Normal and active images in Theme/play_ctrl_bar/, tooltip text ids.
constexpr ButtonSkin kSkins[] = {
    {1115, L"play.jpg", L"play_sel.jpg", 10006},
    {1116, L"stop.jpg", L"stop_sel.jpg", 10008},
    {1145, L"slow.jpg", L"slow_sel.jpg", 10011},
    {1144, L"fast.jpg", L"fast_sel.jpg", 10012},
    {1149, L"prior_section.jpg", L"prior_section_sel.jpg", 10009},
    {1148, L"next_section.jpg", L"next_section_sel.jpg", 10010},
    {1119, L"capture.jpg", L"capture_sel.jpg", 10618},
    {1118, L"avi.jpg", L"avi_sel.jpg", 10619},
    {1126, L"gps.jpg", L"gps_sel.jpg", 11005},
    {1120, L"report.JPG", L"report_sel.jpg", 10633},
    {1122, L"wnd_1.jpg", L"wnd_1_sel.jpg", 10609},
    {1123, L"wnd_4.jpg", L"wnd_4_sel.jpg", 10610},
    {1124, L"wnd_9.jpg", L"wnd_9_sel.jpg", 10611},
    {1117, L"fullscreen.jpg", L"fullscreen_sel.jpg", 10620},
    {1192, L"magnify.jpg", L"magnify_sel.jpg", 10041},
    {1193, L"shrink.jpg", L"shrink_sel.jpg", 10042},
    {1194, L"avitime.jpg", L"avitime_sel.jpg", 11069},
    {1125, L"sound.jpg", L"sound.jpg", 10014},
    {1146, L"next_frame.jpg", L"next_frame_sel.jpg", 0},
    {1147, L"prior_frame.jpg", L"prior_frame_sel.jpg", 0},
    {1150, L"start_record.jpg", L"start_record_sel.jpg", 0},
    {1151, L"stop_record.jpg", L"stop_record_sel.jpg", 0},
};

// Laid out in this order; the print button only when shown.
constexpr UINT kRowOrder[] = {1115, 1116, 1145, 1144, 1149, 1148, 1119, 1118, 1126,
                              1120, 1122, 1123, 1124, 1117, 1192, 1193, 1194};
// These controls exist in the template but are not in kRowOrder. OnInitDialog shrinks them to 4x4
// at the origin and hides them.
constexpr UINT kHiddenIds[] = {1146, 1147, 1150, 1151, IDC_CTRLBAR_HIDDEN};

constexpr COLORREF kTextColor = RGB(50, 50, 255);
constexpr int kClockGap = 4;  // pixels kept clear between the texts of the time row
constexpr int kButtonSize = 30;

// Builds the dialog template in code, with one owner-draw BUTTON per kButtonIds entry plus the
// hidden static. The function-local static makes the registration run once per process. The
// positions here are only placeholders, which OnInitDialog and Layout replace.
void RegisterCtrlBarTemplate()
{
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = IDD_DLG_CTRLBAR;
        t.dwStyle = WS_CHILD | DS_SETFONT;
        t.cx = 500;
        t.cy = 45;
        for (int i = 0; i < CDlgCtrlBar::kButtonCount; ++i) {
            t.controls.push_back({L"BUTTON", static_cast<int>(CDlgCtrlBar::kButtonIds[i]), L"", 2 + i * 20, 20, 18, 18,
                                  WS_VISIBLE | BS_OWNERDRAW});
        }
        t.controls.push_back({L"STATIC", static_cast<int>(IDC_CTRLBAR_HIDDEN), L"", 0, 0, 2, 2, 0});
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

// True for a zero-size or inverted RECT, including an all-zero RECT. Unset marks and separators
// are all-zero and are skipped through this.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Index i here is the index of m_btn[i], and GetButton maps an id back to it. The on-screen order
// comes from kRowOrder instead.
const UINT CDlgCtrlBar::kButtonIds[kButtonCount] = {1151, 1150, 1145, 1149, 1147, 1148, 1146, 1144, 1116, 1125, 1120,
                                                    1115, 1122, 1123, 1124, 1117, 1119, 1118, 1126, 1192, 1193, 1194};

// Every button click in the two id ranges goes to OnButtonRange.
BEGIN_MESSAGE_MAP(CDlgCtrlBar, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_CONTROL_RANGE(BN_CLICKED, 1115, 1151, &CDlgCtrlBar::OnButtonRange)
    ON_CONTROL_RANGE(BN_CLICKED, 1192, 1195, &CDlgCtrlBar::OnButtonRange)
END_MESSAGE_MAP()

CDlgCtrlBar::CDlgCtrlBar()
{
    // The template must be registered before Create looks up IDD_DLG_CTRLBAR.
    RegisterCtrlBarTemplate();
    m_nIDTemplate = IDD_DLG_CTRLBAR;
    SetNoRecordingTexts();
    m_strRate = L"1X";
}

CDlgCtrlBar::~CDlgCtrlBar() = default;

BOOL CDlgCtrlBar::CreateBar(CWnd* pParent) { return Create(IDD_DLG_CTRLBAR, pParent); }

void CDlgCtrlBar::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Subclassing each button runs its PreSubclassWindow, which forces the owner-draw style.
    for (int i = 0; i < kButtonCount; ++i)
        DDX_Control(pDX, static_cast<int>(kButtonIds[i]), m_btn[i]);
}

CCxNivraButton* CDlgCtrlBar::GetButton(UINT nId)
{
    for (int i = 0; i < kButtonCount; ++i) {
        if (kButtonIds[i] == nId) return &m_btn[i];
    }
    return nullptr;
}

CString CDlgCtrlBar::ImagePath(const wchar_t* name) const
{
    return CSetting::GetInstance()->GetThemePath() + L"play_ctrl_bar/" + name;
}

void CDlgCtrlBar::SetButtonImages(UINT nId, const wchar_t* normal, const wchar_t* active)
{
    if (CCxNivraButton* b = GetButton(nId)) b->SetImages(ImagePath(normal), ImagePath(active));
}

BOOL CDlgCtrlBar::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(L"这是CDlgCtrlBar!");
    const CRect none(0, 0, 0, 0);
    // The sliders start with an empty rectangle, and Layout sizes them. Layout returns early until
    // m_sliderPos exists, so the sliders must be created before Layout runs.
    m_sliderPos.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, none, this, IDC_POSITION_SLIDER);
    m_sliderVolume.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, none, this, IDC_VOLUME_SLIDER);
    m_sliderPos.SetTrackBitmaps(ImagePath(L"progress.bmp"), ImagePath(L"progress_sel.bmp"));
    m_sliderPos.SetThumbBitmap(ImagePath(L"progress_thumb.bmp"));
    m_sliderVolume.SetTrackBitmaps(ImagePath(L"slider_sound.bmp"), ImagePath(L"slider_sound_sel.bmp"));
    m_sliderVolume.SetThumbBitmap(ImagePath(L"slider_sound_thumb.bmp"));
    m_bmpBackLeft.Attach(LoadBmpFile(ImagePath(L"ctrl_bk_left.bmp")));
    m_bmpBackMid.Attach(LoadBmpFile(ImagePath(L"ctrl_bk_mid.bmp")));
    m_bmpBackRight.Attach(LoadBmpFile(ImagePath(L"ctrl_bk_right.bmp")));
    m_font.Attach(CreateSysFont(14, 400));
    for (CStaticProgress* s : {&m_sliderPos, &m_sliderVolume}) {
        s->SetCursorId(IDC_HAND_CURSOR);
        s->SetRange(0, 100);
    }
    for (const ButtonSkin& skin : kSkins)
        SetButtonImages(skin.nId, skin.normal, skin.active);

    m_tip.Create(this);
    for (const ButtonSkin& skin : kSkins) {
        // Only skins with a nonzero text id get a tooltip. The slider's tip starts empty, and
        // ShowTimeAt fills it.
        if (skin.nTip != 0) m_tip.AddTool(GetButton(skin.nId), LangString(skin.nTip));
    }
    m_tip.AddTool(&m_sliderPos, L"");

    // The print button (1120) is laid out only when the alarm-type setting is nonzero. Layout
    // skips it otherwise, so the following buttons close up.
    m_bPrintShown = CSetting::GetInstance()->GetShowAlarmType() != 0;
    Layout();
    if (CCxNivraButton* print = GetButton(1120); print != nullptr && !m_bPrintShown) print->ShowWindow(SW_HIDE);
    for (UINT id : kHiddenIds) {
        if (CWnd* w = GetDlgItem(static_cast<int>(id))) {
            w->MoveWindow(0, 0, 4, 4, FALSE);
            w->ShowWindow(SW_HIDE);
        }
    }
    return TRUE;
}

BOOL CDlgCtrlBar::PreTranslateMessage(MSG* pMsg)
{
    // Passes mouse messages from WM_MOUSEMOVE through WM_MBUTTONDBLCLK to the tooltip control,
    // which needs them to show tips over the child controls.
    if (pMsg != nullptr && pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK && m_tip.GetSafeHwnd())
        m_tip.RelayEvent(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

// Lays out every part of the bar from the client width. For a width of 600, the text row spans x
// 40..476, the position slider starts at x 10 and is 476 wide, the sound button (1125) sits at
// 10+476+16 = 502, and the volume slider at 600-77 = 523.
void CDlgCtrlBar::Layout()
{
    if (GetSafeHwnd() == nullptr || m_sliderPos.GetSafeHwnd() == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    m_rcBar = rc;
    const int width = rc.right - rc.left;
    m_rcText = {40, rc.top + 2, width - 124, rc.top + 14};
    m_rcRate = {10, rc.top + 2, 40, rc.top + 14};
    m_sliderPos.MoveWindow(rc.left + 10, rc.top + 18, width - 124, 7, TRUE);
    if (CCxNivraButton* sound = GetButton(1125))
        sound->MoveWindow(rc.left + 10 + width - 124 + 16, rc.top + 15, 15, 14);
    m_sliderVolume.MoveWindow(rc.right - 77, rc.top + 17, 61, 9, TRUE);

    // The mark rectangles depend on the slider width, so they are recomputed after the slider
    // moves.
    UpdateABMarks();
    for (_tagCtrlBarMark& m : m_vecMarks) {
        m.rcStart = MarkerRect(m.nStart);
        m.rcEnd = MarkerRect(m.nEnd);
    }

    // The buttons are 30 pixels wide with 2 pixels between them, and a separator gap of 7 pixels
    // follows the 6th placed button. For example, the 6th button sits at 6+5*32 = 166 and ends at
    // 196. The separator then spans 198..201, and the next button starts at 203.
    const int y = rc.bottom - 37;
    int x = 6;
    int placed = 0;
    int sep = 0;
    // The second separator follows the 9th placed button when the print button is shown, and the
    // 8th otherwise.
    const int secondGapAfter = m_bPrintShown ? 9 : 8;
    m_rcSeparator[0] = m_rcSeparator[1] = RECT{};
    for (UINT id : kRowOrder) {
        if (id == 1120 && !m_bPrintShown) continue;
        if (CCxNivraButton* b = GetButton(id)) b->MoveWindow(x, y, kButtonSize, kButtonSize, TRUE);
        ++placed;
        x += kButtonSize;
        // sep < 2 keeps the writes inside the two m_rcSeparator slots.
        if ((placed == 6 || placed == secondGapAfter) && sep < 2) {
            m_rcSeparator[sep++] = {x + 2, y, x + 5, y + kButtonSize};
            x += 7;
        } else {
            x += 2;
        }
    }
    Invalidate(FALSE);
}

void CDlgCtrlBar::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    Layout();
}

// The slider maximum is divided by 1000 to get the length, and the minimum is not used. For
// example, a range of 0..600000 gives a length of 600. Second 300 on a slider 476 wide then maps
// to x = 0.5*476+7 = 245, giving a rectangle of 245..252 by 25..32. A value of -1, or a maximum
// under 1000 (such as 0..100), gives an empty RECT.
RECT CDlgCtrlBar::MarkerRect(int nSecond) const
{
    if (nSecond == -1 || m_sliderPos.GetSafeHwnd() == nullptr) return RECT{};
    int nMin = 0;
    int nMax = 0;
    m_sliderPos.GetRange(nMin, nMax);
    const int len = nMax / 1000;
    if (len <= 0) return RECT{};
    CRect rc;
    m_sliderPos.GetClientRect(&rc);
    const int x = static_cast<int>(static_cast<double>(nSecond) / len * rc.Width() + 7);
    return RECT{x, 25, x + 7, 32};
}

// nStep is a power-of-two exponent. For example, 2 gives "4X" and -3 gives "-8X". The cap of 30
// keeps the shift within an int.
CString CDlgCtrlBar::RateText(int nStep)
{
    CString s;
    if (nStep == 0) {
        s = L"1X";
    } else if (nStep > 0) {
        s.Format(L"%dX", 1 << std::min(nStep, 30));
    } else {
        s.Format(L"-%dX", 1 << std::min(-nStep, 30));
    }
    return s;
}

void CDlgCtrlBar::RepaintRect(const RECT& rc)
{
    if (GetSafeHwnd() != nullptr && !EmptyRect(rc)) InvalidateRect(&rc, FALSE);
}

// The band spans y 24..33 across the whole width, which covers every marker rectangle at y 25..32.
void CDlgCtrlBar::RepaintMarkBand()
{
    if (GetSafeHwnd() == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    const RECT band{rc.left, 24, rc.right, 33};
    InvalidateRect(&band, FALSE);
}

void CDlgCtrlBar::OnButtonRange(UINT nId) { OnCommandButton(nId); }

void CDlgCtrlBar::OnCommandButton(UINT nId)
{
    // Posts the control id as wParam, so the notify window handles the click later. Without a
    // target window the click is dropped.
    if (m_hNotify != nullptr) ::PostMessage(m_hNotify, WM_CTRLBAR_COMMAND, nId, 0);
}

void CDlgCtrlBar::ShowPlayButton(BOOL bPlay)
{
    m_bPlayShown = bPlay;
    CCxNivraButton* b = GetButton(1115);
    if (b == nullptr) return;
    if (bPlay) {
        b->SetImages(ImagePath(L"play.jpg"), ImagePath(L"play_sel.jpg"));
    } else {
        b->SetImages(ImagePath(L"pause.jpg"), ImagePath(L"pause_sel.jpg"));
    }
    // The tooltip follows the image: the play text when the play image is shown, and the pause
    // text otherwise.
    if (m_tip.GetSafeHwnd() != nullptr) m_tip.UpdateTipText(LangString(bPlay ? 10006 : 10007), b);
}

void CDlgCtrlBar::ShowSoundButton(BOOL bOn)
{
    m_bSoundOn = bOn;
    const wchar_t* name = bOn ? L"sound.jpg" : L"sound_x.jpg";
    SetButtonImages(1125, name, name);
}

void CDlgCtrlBar::SetFileInfo(const _tagRecFileInfo* pInfo, int nLengthSeconds)
{
    if (pInfo == nullptr) return;
    m_nLength = nLengthSeconds;
    // Day-of-week and milliseconds are zeroed before the conversion. The range text is the start
    // text followed by "--HH:MM:SS" for m_llStart plus the length; a length of 3600 from 08:00:00
    // gives "--09:00:00".
    SYSTEMTIME st = pInfo->stStart;
    st.wDayOfWeek = 0;
    st.wMilliseconds = 0;
    m_llStart = SystemTimeToTime64(st, FALSE);
    const CString start = FormatDateTime(Time64ToSystemTime(m_llStart, FALSE));
    const SYSTEMTIME end = Time64ToSystemTime(m_llStart + m_nLength, FALSE);
    CString tail;
    tail.Format(L"--%02d:%02d:%02d", end.wHour, end.wMinute, end.wSecond);
    m_strRange = start + tail;
    m_strClock = start;
    RepaintRect(m_rcText);
    Invalidate(FALSE);
}

void CDlgCtrlBar::SetNoRecordingTexts()
{
    m_nLength = 0;
    m_llStart = 0;
    m_strPosition = L"00:00/00:00";
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // With no recording, the range runs from now to "--23:59:59", and the clock text is empty.
    m_strRange = FormatDateTime(now) + L"--23:59:59";
    m_strClock.Empty();
}

void CDlgCtrlBar::ShowNoRecording()
{
    SetNoRecordingTexts();
    // A range of 0..100 makes MarkerRect return empty rectangles, so RefreshMarks clears every
    // mark from the band.
    m_sliderPos.SetRange(0, 100);
    m_sliderPos.SetPos(0);
    ShowPlayButton(TRUE);
    // The marks follow the slider's length, which no recording gives now.
    RefreshMarks();
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CDlgCtrlBar::SetPlayTime(int nSeconds)
{
    // Negative values are clamped to 0 for the position text, but the clock below adds nSeconds as
    // given.
    m_strPosition.Format(L"%s/%s", FormatTimeSpan(static_cast<unsigned>(std::max(nSeconds, 0))).GetString(),
                         FormatTimeSpan(static_cast<unsigned>(std::max(m_nLength, 0))).GetString());
    m_strClock = FormatDateTime(Time64ToSystemTime(m_llStart + nSeconds, FALSE));
    if (GetSafeHwnd() != nullptr) {
        CRect rc;
        GetClientRect(&rc);
        const RECT row{rc.left, m_rcText.top, rc.right, m_rcText.bottom};
        // The whole width of the row is invalidated because the clock is centred across the bar,
        // outside m_rcText.
        InvalidateRect(&row, FALSE);
    }
}

void CDlgCtrlBar::ShowTimeAt(int x)
{
    CString text;
    CRect rc;
    if (m_sliderPos.GetSafeHwnd() != nullptr) m_sliderPos.GetClientRect(&rc);
    if (m_pGrid != nullptr && m_pGrid->IsOpen() && rc.Width() > 0) {
        _tagRecFileInfo info{};
        m_pGrid->GetFileInfo(&info);
        SYSTEMTIME st = info.stStart;
        st.wDayOfWeek = 0;
        st.wMilliseconds = 0;
        // Maps the slider pixel x into the recording. nDuration is divided by 1000 here to get the
        // offset added to the start. For example, a duration of 600000, a width of 476 and x = 238
        // give 300. With no open grid or a zero-width slider, the tip is set empty.
        const int64_t offset = static_cast<int64_t>(static_cast<double>(info.nDuration) * x / rc.Width() / 1000.0);
        text = FormatDateTime(Time64ToSystemTime(SystemTimeToTime64(st, FALSE) + offset, FALSE));
    }
    if (m_tip.GetSafeHwnd() != nullptr) m_tip.UpdateTipText(text, &m_sliderPos);
}

void CDlgCtrlBar::UpdateRateText()
{
    m_strRate = RateText(m_pGrid != nullptr ? m_pGrid->GetPlayer().GetPlayRate() : 0);
    RepaintRect(m_rcRate);
}

// The old rectangles are invalidated before the new ones are computed, so a moved or cleared mark
// (-1 from the grid) is erased from its old place.
void CDlgCtrlBar::UpdateABMarks()
{
    int nStart = -1;
    int nEnd = -1;
    if (m_pGrid != nullptr) m_pGrid->GetABMarks(nStart, nEnd);
    RepaintRect(m_rcClipStart);
    RepaintRect(m_rcClipEnd);
    m_rcClipStart = MarkerRect(nStart);
    m_rcClipEnd = MarkerRect(nEnd);
    RepaintRect(m_rcClipStart);
    RepaintRect(m_rcClipEnd);
}

void CDlgCtrlBar::AddMark(int nStart, int nEnd)
{
    _tagCtrlBarMark m;
    m.nStart = nStart;
    m.nEnd = nEnd;
    // The group id ties the mark to the recording open now, which IsMarkShown compares against.
    if (m_pGrid != nullptr) m.strGroup = m_pGrid->GetOpenGroupId();
    // The mark's own seconds: the grid's clip may already be reset (or pending) by now.
    m.rcStart = MarkerRect(nStart);
    m.rcEnd = MarkerRect(nEnd);
    m_vecMarks.push_back(m);
    RepaintRect(m.rcStart);
    RepaintRect(m.rcEnd);
}

void CDlgCtrlBar::RemoveMark(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vecMarks.size())) return;
    // A copy is taken before the erase, so the area the mark covered can still be repainted.
    const _tagCtrlBarMark m = m_vecMarks[nIndex];
    m_vecMarks.erase(m_vecMarks.begin() + nIndex);
    RepaintRect(m.rcStart);
    RepaintRect(m.rcEnd);
}

void CDlgCtrlBar::ClearMarks()
{
    m_vecMarks.clear();
    RepaintMarkBand();
}

BOOL CDlgCtrlBar::IsMarkShown(const _tagCtrlBarMark& mark) const
{
    // A bar without a grid has no recording to compare with.
    if (m_pGrid == nullptr) return TRUE;
    // A mark shows only while its non-empty group id matches the grid's open group. A mark added
    // without a grid has an empty id and is never shown once a grid is set.
    return !mark.strGroup.empty() && mark.strGroup == m_pGrid->GetOpenGroupId();
}

void CDlgCtrlBar::RefreshMarks()
{
    // The slider may have another length now.
    for (_tagCtrlBarMark& m : m_vecMarks) {
        m.rcStart = MarkerRect(m.nStart);
        m.rcEnd = MarkerRect(m.nEnd);
    }
    UpdateABMarks();
    RepaintMarkBand();
}

// OnPaint fills every pixel through the memory DC, so skipping the erase avoids painting the bar
// twice.
BOOL CDlgCtrlBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgCtrlBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx mem(&dc, &rc);
    FillSolidRect(mem.m_hDC, rc, RGB(255, 255, 255));
    const int w = rc.Width();
    // The background is a left cap and a right cap, each 5 pixels wide, with the middle bitmap
    // drawn between them only when the bar is wider than 10 pixels.
    DrawBitmap(mem.m_hDC, m_bmpBackLeft, RECT{0, 0, std::min(5, w), rc.Height()});
    DrawBitmap(mem.m_hDC, m_bmpBackRight, RECT{std::max(w - 5, 0), 0, w, rc.Height()});
    if (w > 10) DrawBitmap(mem.m_hDC, m_bmpBackMid, RECT{5, 0, w - 5, rc.Height()});

    HGDIOBJ oldFont = ::SelectObject(mem.m_hDC, m_font.m_hObject);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(kTextColor);
    // On a narrow bar the texts of the row would run into each other: there the range text first
    // drops its end (the start plus the length the position text shows), and only on a bar too
    // narrow even for that its date; the clock (centred across the bar) drops its date or is left out.
    const int positionLeft = m_rcText.right - mem.GetTextExtent(m_strPosition).cx;
    auto fitsRow = [&](const CString& text) {
        return m_rcText.left + mem.GetTextExtent(text).cx + kClockGap <= positionLeft;
    };
    CString range = m_strRange;
    // The range is first cut to the text before "--". If even that doesn't fit, only the part
    // after its first blank is kept. Without a blank, the cut start is kept.
    if (!fitsRow(range)) {
        const int dashes = range.Find(L"--");
        const CString start = dashes >= 0 ? range.Left(dashes) : range;
        const int blank = range.Find(L' ');
        range = fitsRow(start) || blank < 0 ? start : range.Mid(blank + 1);
    }
    RECT text = m_rcText;
    mem.DrawText(m_strPosition, &text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    text = m_rcText;
    mem.DrawText(range, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    CString shortClock = m_strClock;
    // The short clock keeps the part from the first blank onward, behind seven leading blanks.
    if (const int blank = shortClock.Find(L' '); blank >= 0) shortClock = CString(L"       ") + shortClock.Mid(blank);
    const int rangeRight = m_rcText.left + mem.GetTextExtent(range).cx;
    const int centre = (rc.left + rc.right) / 2;
    auto fits = [&](const CString& text) {
        const int width = mem.GetTextExtent(text).cx;
        // Adding the width of the leading blanks moves the test to the visible left edge, so the
        // padding doesn't count as overlap.
        const int left = centre - width / 2 + mem.GetTextExtent(text.SpanIncluding(L" ")).cx;
        return left >= rangeRight + kClockGap && centre + (width + 1) / 2 <= positionLeft - kClockGap;
    };
    const CString* clock = nullptr;
    // The full clock is tried only while the main window is maximized. Otherwise the short clock
    // is tried, and if neither fits no clock is drawn.
    if (videolink::IsMaximized() && fits(m_strClock)) {
        clock = &m_strClock;
    } else if (fits(shortClock)) {
        clock = &shortClock;
    }
    if (clock != nullptr) {
        RECT row{rc.left, m_rcText.top, rc.right, m_rcText.bottom};
        mem.DrawText(*clock, &row, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    RECT rate = m_rcRate;
    mem.DrawText(m_strRate, &rate, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(mem.m_hDC, oldFont);

    auto mark = [&](const RECT& r, COLORREF clr) {
        if (!EmptyRect(r)) FillRoundRect(mem.m_hDC, r.left, r.top, r.right, r.bottom, 5, 5, clr);
    };
    // Start marks are green and end marks red, drawn as rectangles with 5-pixel rounded corners.
    mark(m_rcClipStart, RGB(0, 255, 0));
    mark(m_rcClipEnd, RGB(255, 0, 0));
    for (const _tagCtrlBarMark& m : m_vecMarks) {
        if (!IsMarkShown(m)) continue;
        mark(m.rcStart, RGB(0, 255, 0));
        mark(m.rcEnd, RGB(255, 0, 0));
    }
    // The separator image is loaded on the first paint. OnDestroy releases it, so a later paint
    // would load it again.
    if (!m_pSeparator) {
        m_pSeparator.reset(CreateImage(1));
        if (m_pSeparator) m_pSeparator->LoadFile(ImagePath(L"ctrl_separator.jpg"));
    }
    if (m_pSeparator && m_pSeparator->IsValid()) {
        for (const RECT& r : m_rcSeparator) {
            if (!EmptyRect(r)) m_pSeparator->DrawToRect(mem.m_hDC, r);
        }
    }
}

void CDlgCtrlBar::OnDestroy()
{
    m_pSeparator.reset();
    // The bitmaps and font attached in OnInitDialog are deleted here, before the sliders and the
    // dialog itself are destroyed.
    for (CGdiObject* o : std::initializer_list<CGdiObject*>{&m_bmpBackLeft, &m_bmpBackMid, &m_bmpBackRight, &m_font}) {
        o->DeleteObject();
    }
    if (m_sliderPos.GetSafeHwnd() != nullptr) m_sliderPos.DestroyWindow();
    if (m_sliderVolume.GetSafeHwnd() != nullptr) m_sliderVolume.DestroyWindow();
    CDialog::OnDestroy();
}
