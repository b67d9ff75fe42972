// The program's window messages: one table of values and what wParam / lParam carry. Messages are
// posted unless a line says "sent".
//
// Heap records: a record posted with a message belongs to the receiver once the post succeeds (the
// handler takes it with AdoptMessageRecord); when the post fails, or the window is gone before the
// message is delivered, the record is freed for the poster. PostMessageRecords does both.
//
// Generations: thread ids are reused, so messages from workers carry a generation number instead.
// Each producer counts its runs with a CMsgGeneration; the receiver drops a message whose
// generation is not the current one.
//   search generation (the current search):  WM_SEARCH_FINISHED, WM_GROUPS_READY, WM_ALARMTYPES_READY
//   list generation (the current shown list): WM_LIST_LOADED, WM_FILEPANEL_REFRESH, WM_PICKER_FILL
//   open generation (CAVPlayer::GetGeneration): WM_PLAY_END
// In all of them wParam is the generation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "RecRecords.h"
#include "win/afxwin.h"

// ---- the table ----
// wParam: year << 16 | month; lParam: day. A different day was picked in the calendar.
inline constexpr UINT WM_CALENDAR_PICK = WM_USER + 101;
// Configured in the thumbnail tile; wParam: image index.
inline constexpr UINT WM_PREVIEWIMG_CLICK = WM_USER + 500;
inline constexpr UINT WM_PREVIEWIMG_DBLCLK = WM_USER + 501;
inline constexpr UINT WM_PREVIEWIMG_RCLICK = WM_USER + 502;
// Configured in the picker slider; wParam: control id, lParam: position.
inline constexpr UINT WM_SLIDER_SET = WM_USER + 2012;
inline constexpr UINT WM_SLIDER_TRACK = WM_USER + 2013;
// Configured in the picker; wParam: item index (scroll position for WM_PICKER_SCROLL).
inline constexpr UINT WM_PICKER_SELECT = WM_USER + 2014;
inline constexpr UINT WM_PICKER_SCROLL = WM_USER + 2015;
inline constexpr UINT WM_PICKER_ACTIVATE = WM_USER + 2016;
// From the engine's conversion callback and the export's end callback (their threads).
// wParam: state, 1 finished; lParam: position in milliseconds (0 from the export).
inline constexpr UINT WM_CONVERT_PROGRESS = WM_USER + 4096;
// From the engine's end callback. wParam: the player's open generation; lParam 0.
inline constexpr UINT WM_PLAY_END = WM_USER + 4101;
// From the information-frame callback, heap records: wParam a new _tagGpsInfo (valid fixes only),
// _tagIOInfo, _tagSensorInfo (scale not 0); lParam a new int64_t time in microseconds.
inline constexpr UINT WM_GPSINFO = WM_USER + 4102;
inline constexpr UINT WM_IOINFO = WM_USER + 4103;
inline constexpr UINT WM_SENSORINFO = WM_USER + 4104;
// From the engine (AVPLAY_SetMsgInitDraw): wParam the channel whose first picture was drawn.
inline constexpr UINT WM_INIT_DRAW = WM_USER + 4115;
// Control-bar buttons and the application's keys to the video grid; wParam: command id.
inline constexpr UINT WM_CTRLBAR_COMMAND = WM_USER + 4128;
// wParam: 1113 File page, 1114 Video page.
inline constexpr UINT WM_PAGE_SWITCH = WM_USER + 4129;
// wParam: 1000 select, 1001 open, 1034 menu; lParam: tile index.
inline constexpr UINT WM_PREVIEW_CELL = WM_USER + 4130;
// wParam: 1020 click, 1021 double click; lParam: item index.
inline constexpr UINT WM_FILELIST_NOTIFY = WM_USER + 4131;
// wParam: 1022 view change (lParam 1177 list, 1176 thumbnails), 1023 disk changed (sent),
// 1024 / 1025 filter changed.
inline constexpr UINT WM_FILETYPE_NOTIFY = WM_USER + 4132;
// wParam 1026: the calendar's selected day changed.
inline constexpr UINT WM_DATE_PICKED = WM_USER + 4133;
// wParam: 1027 search the chosen path; 1032 rebuild the list (lParam 0, or group index + 1 to
// remove first).
inline constexpr UINT WM_START_QUERY = WM_USER + 4134;
// Sent; wParam 1002, lParam: group index.
inline constexpr UINT WM_PREVIEW_PLAY = WM_USER + 4136;
// Configured in the picker manager; wParam: group index, lParam: the item's second integer.
inline constexpr UINT WM_PICKER_PLAY = WM_USER + 4138;
// From the search thread or the day filter; wParam: search generation.
inline constexpr UINT WM_GROUPS_READY = WM_USER + 4139;
inline constexpr UINT WM_ALARMTYPES_READY = WM_USER + 4141;
// A page or the list finished loading; wParam: list generation.
inline constexpr UINT WM_LIST_LOADED = WM_USER + 4142;
// wParam: 1033 play group (lParam group index), 1034 seek (lParam absolute time in seconds).
inline constexpr UINT WM_VIDEO_SEEK = WM_USER + 4143;
// From the list-loading thread: repaint; wParam: list generation.
inline constexpr UINT WM_FILEPANEL_REFRESH = WM_USER + 4145;
inline constexpr UINT WM_PICKER_REFRESH = WM_USER + 4146;
// After a folder search; wParam: search generation.
inline constexpr UINT WM_SEARCH_FINISHED = WM_USER + 4147;
// Sent: a view setting changed.
inline constexpr UINT WM_VIEW_CHANGED = WM_USER + 4148;
inline constexpr UINT WM_PANELFILE_LOADED = WM_USER + 4149;
// From the list-loading thread; wParam: list generation.
inline constexpr UINT WM_PICKER_FILL = WM_USER + 4150;
// wParam: group index.
inline constexpr UINT WM_GROUP_MENU = WM_USER + 4153;
// wParam: pane-menu command id (32789 + pane / 32800 + pane); lParam: group index.
inline constexpr UINT WM_DELETE_CHANNEL = WM_USER + 4160;
inline constexpr UINT WM_SAVE_CHANNEL = WM_USER + 4161;
// From a second start of the program: wParam 0, show the window. A request to open something comes
// as WM_COPYDATA whose dwData is this value and whose bytes ReadOpenRequest unpacks.
inline constexpr UINT WM_OPENFROMINSTANCE = WM_USER + 4162;
// Sent, configured in the check-box tree; wParam: tree item, lParam: new state image 1 or 3.
inline constexpr UINT WM_TREE_CHECK = WM_USER + 4163;
// Sent by the status-window setup.
inline constexpr UINT WM_STATUSSETUP_CHANGED = WM_USER + 4164;
// From the bitmap slider; wParam: control id (507 position, 502 volume).
inline constexpr UINT WM_PROGRESS_RELEASE = WM_USER + 8001;  // lParam: position
inline constexpr UINT WM_PROGRESS_DRAG = WM_USER + 8002;     // sent; lParam: position
inline constexpr UINT WM_PROGRESS_PRESS = WM_USER + 8004;    // lParam 0
inline constexpr UINT WM_PROGRESS_HOVER = WM_USER + 8005;    // lParam: x low 16 bits, y high 16 bits
// Configured in the print page's snapshot cells; wParam: cell index.
inline constexpr UINT WM_SNAPSHOT_CLICK = WM_USER + 8192;

static_assert(WM_CALENDAR_PICK == 0x465);
static_assert(WM_PREVIEWIMG_CLICK == 0x5F4 && WM_PREVIEWIMG_DBLCLK == 0x5F5 && WM_PREVIEWIMG_RCLICK == 0x5F6);
static_assert(WM_SLIDER_SET == 0xBDC && WM_SLIDER_TRACK == 0xBDD);
static_assert(WM_PICKER_SELECT == 0xBDE && WM_PICKER_SCROLL == 0xBDF && WM_PICKER_ACTIVATE == 0xBE0);
static_assert(WM_CONVERT_PROGRESS == 0x1400);
static_assert(WM_PLAY_END == 0x1405);
static_assert(WM_GPSINFO == 0x1406 && WM_IOINFO == 0x1407 && WM_SENSORINFO == 0x1408);
static_assert(WM_INIT_DRAW == 0x1413);
static_assert(WM_CTRLBAR_COMMAND == 0x1420 && WM_PAGE_SWITCH == 0x1421 && WM_PREVIEW_CELL == 0x1422);
static_assert(WM_FILELIST_NOTIFY == 0x1423 && WM_FILETYPE_NOTIFY == 0x1424 && WM_DATE_PICKED == 0x1425);
static_assert(WM_START_QUERY == 0x1426 && WM_PREVIEW_PLAY == 0x1428 && WM_PICKER_PLAY == 0x142A);
static_assert(WM_GROUPS_READY == 0x142B && WM_ALARMTYPES_READY == 0x142D && WM_LIST_LOADED == 0x142E);
static_assert(WM_VIDEO_SEEK == 0x142F && WM_FILEPANEL_REFRESH == 0x1431 && WM_PICKER_REFRESH == 0x1432);
static_assert(WM_SEARCH_FINISHED == 0x1433 && WM_VIEW_CHANGED == 0x1434 && WM_PANELFILE_LOADED == 0x1435);
static_assert(WM_PICKER_FILL == 0x1436 && WM_GROUP_MENU == 0x1439);
static_assert(WM_DELETE_CHANNEL == 0x1440 && WM_SAVE_CHANNEL == 0x1441 && WM_OPENFROMINSTANCE == 0x1442);
static_assert(WM_TREE_CHECK == 0x1443 && WM_STATUSSETUP_CHANGED == 0x1444);
static_assert(WM_PROGRESS_RELEASE == 0x2341 && WM_PROGRESS_DRAG == 0x2342);
static_assert(WM_PROGRESS_PRESS == 0x2344 && WM_PROGRESS_HOVER == 0x2345);
static_assert(WM_SNAPSHOT_CLICK == 0x2400);

// ---- generations ----
// A run counter shared by a producer (worker, player) and its receiver. Next() starts a run and
// returns its number (never 0); the receiver keeps the message when IsCurrent(wParam).
class CMsgGeneration {
public:
    DWORD Next() noexcept
    {
        DWORD n = m_nGen.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (n == 0) n = m_nGen.fetch_add(1, std::memory_order_acq_rel) + 1;  // skip 0 on wrap
        return n;
    }
    DWORD Current() const noexcept { return m_nGen.load(std::memory_order_acquire); }
    bool IsCurrent(WPARAM wParam) const noexcept { return wParam == static_cast<WPARAM>(Current()); }

private:
    std::atomic<DWORD> m_nGen{0};
};

// ---- heap records ----
// Posts message with the two records as wParam and lParam (either may be null). On success the
// receiver owns them; when the post fails, or the window is destroyed before the message arrives,
// both are freed here. Safe from any thread.
template <typename W, typename L>
BOOL PostMessageRecords(HWND hWnd, UINT message, std::unique_ptr<W> pW, std::unique_ptr<L> pL)
{
    W* w = pW.get();
    L* l = pL.get();
    const BOOL ok =
        win::ui::PostMessageOwning(hWnd, message, reinterpret_cast<WPARAM>(w), reinterpret_cast<LPARAM>(l), [w, l]() {
            delete w;
            delete l;
        });
    // Either way the records now belong to the message (or are already freed).
    (void)pW.release();
    (void)pL.release();
    return ok;
}

// The handler's side: takes over a record that came with a message.
template <typename T> std::unique_ptr<T> AdoptMessageRecord(uintptr_t value)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(value));
}

// Posts one information block with its time (WM_GPSINFO, WM_IOINFO, WM_SENSORINFO).
template <typename Block> BOOL PostInfoBlock(HWND hWnd, UINT message, const Block& block, int64_t timeUs)
{
    return PostMessageRecords(hWnd, message, std::make_unique<Block>(block), std::make_unique<int64_t>(timeUs));
}
