// Thumbnail pages: eight tiles a page, page buttons, and the page loader that makes the missing
// thumbnails off the UI thread.

#include "DlgPreview.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AVPlayer.h"
#include "CommonFunc.h"
#include "Language.h"
#include "Setting.h"
#include "Utils.h"
#include "win/files.h"
#include "win/text.h"

namespace {
// Converts through a zero-filled 1024-byte stack buffer, and the std::string is built from that
// buffer up to its first zero byte.
std::string Narrow(const CString& s)
{
    char buffer[1024] = {};
    WideToMulti(s.GetString(), buffer, sizeof(buffer));
    return buffer;
}
// Does the reverse of Narrow through a zero-filled buffer of 1024 wide characters.
CString Wide(const char* s)
{
    wchar_t buffer[1024] = {};
    MultiToWide(s, buffer, 1024);
    return CString(buffer);
}
}  // namespace

BEGIN_MESSAGE_MAP(CDlgPreview, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_FIRST, &CDlgPreview::OnFirst)
    ON_BN_CLICKED(IDC_PREV, &CDlgPreview::OnPrev)
    ON_BN_CLICKED(IDC_NEXT, &CDlgPreview::OnNext)
    ON_BN_CLICKED(IDC_LAST, &CDlgPreview::OnLast)
    ON_BN_CLICKED(IDC_GO, &CDlgPreview::OnGo)
    ON_MESSAGE(WM_PREVIEW_CELL, &CDlgPreview::OnPreviewCell)
    ON_MESSAGE(WM_PREVIEW_THUMB, &CDlgPreview::OnThumb)
    ON_MESSAGE(WM_LIST_LOADED, &CDlgPreview::OnListLoaded)
    ON_MESSAGE(WM_HELP, &CDlgPreview::OnHelpMsg)
END_MESSAGE_MAP()

void CDlgPreview::RegisterTemplate()
{
    // Every constructor calls this function, but the static flag means the template is registered
    // only once per process.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_CHILD | DS_SETFONT;
    t.cx = 400;
    t.cy = 200;
    // Every control starts at 0,0 with a size of 10x10, and OnSize later moves each one to its
    // real place in the page bar.
    t.controls = {
        {L"BUTTON", IDC_PREV, L"<", 0, 0, 10, 10, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", IDC_NEXT, L">", 0, 0, 10, 10, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", IDC_LAST, L">|", 0, 0, 10, 10, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", IDC_GO, L"", 0, 0, 10, 10, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", IDC_FIRST, L"|<", 0, 0, 10, 10, WS_TABSTOP | BS_OWNERDRAW},
        {L"EDIT", IDC_PAGE, L"1", 0, 0, 10, 10, WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_CENTER},
        {L"STATIC", IDC_PAGES_LABEL, L"", 0, 0, 10, 10, SS_RIGHT},
        {L"STATIC", IDC_PAGES, L"", 0, 0, 10, 10, SS_LEFT},
        {L"STATIC", IDC_GROUPS_LABEL, L"", 0, 0, 10, 10, SS_RIGHT},
        {L"STATIC", IDC_GROUPS, L"", 0, 0, 10, 10, SS_LEFT},
    };
    RegisterDialogTemplate(t);
}

// Registers the template in the constructor, so IDD is known before the dialog window is created
// from it.
CDlgPreview::CDlgPreview(CWnd* pParent) : CDialog(IDD, pParent) { RegisterTemplate(); }

CDlgPreview::~CDlgPreview()
{
    // The stop flag makes the worker leave its loop at the next check, and the join makes sure no
    // thread still uses this object once it is gone.
    m_bStop = true;
    if (m_worker.joinable()) m_worker.join();
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CDlgPreview::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREV, m_btnPrev);
    DDX_Control(pDX, IDC_NEXT, m_btnNext);
    DDX_Control(pDX, IDC_LAST, m_btnLast);
    DDX_Control(pDX, IDC_GO, m_btnGo);
    DDX_Control(pDX, IDC_FIRST, m_btnFirst);
}

void CDlgPreview::SetPluginName(const char* name)
{
    // The name is zero-filled and copied to at most one byte less than the buffer, so it always
    // ends in a zero. A null name leaves it empty but still counts as set.
    memset(m_szPlugin, 0, sizeof(m_szPlugin));
    if (name != nullptr) strncpy(m_szPlugin, name, sizeof(m_szPlugin) - 1);
    m_bPluginSet = true;
}

std::function<std::string()>& CDlgPreview::PluginNameSource()
{
    // This is a function-local static, so every preview dialog shares the same source.
    static std::function<std::string()> source;
    return source;
}

void CDlgPreview::SetPluginNameSource(std::function<std::string()> source) { PluginNameSource() = std::move(source); }

std::string CDlgPreview::PluginName() const
{
    // A name set with SetPluginName wins. Otherwise the shared source is asked, and with no source
    // the name is empty.
    if (m_bPluginSet) return std::string(m_szPlugin);
    return PluginNameSource() ? PluginNameSource()() : std::string();
}

BOOL CDlgPreview::OnInitDialog()
{
    CDialog::OnInitDialog();
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr);
    const CString empty = CSetting::GetInstance()->GetThemePath() + L"video_bk_small.bmp";
    for (int i = 0; i < kTiles; ++i) {
        m_tiles[i].SetTileIndex(i);
        // Each tile gets control id 802 plus its index. The tile index set just above is what the
        // tile sends back as lParam of WM_PREVIEW_CELL.
        m_tiles[i].Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 802 + static_cast<UINT>(i));
        m_tiles[i].SetImage(empty);
        // m_arrange is given every tile, so OnSize can lay them out when the layout info allows
        // it.
        m_arrange.AddWindow(&m_tiles[i]);
    }
    m_tiles[m_nSelTile].SetSelected(TRUE);

    const CString dir = CSetting::GetInstance()->GetThemePath() + L"panel_file/";
    struct {
        CCxNivraButton* b;
        const wchar_t* text;
        int textId;
        int tipId;
    } const buttons[] = {{&m_btnFirst, L"|<", 0, 11170},
                         {&m_btnPrev, L"<", 0, 11172},
                         {&m_btnNext, L">", 0, 11173},
                         {&m_btnLast, L">|", 0, 11171},
                         {&m_btnGo, nullptr, 11177, 11174}};
    m_tooltip.Create(this, FALSE);
    m_tooltip.SetBehaviour(0 | PPTOOLTIP_MULTIPLE_SHOW);
    for (const auto& b : buttons) {
        // A textId of 0 means the literal text is used. Only the Go button takes its caption from
        // the language table.
        b.b->SetText(b.text != nullptr ? CString(b.text) : LangString(b.textId));
        b.b->SetImages(dir + L"btn_normal.jpg", dir + L"btn_sel_small.jpg");
        b.b->SetTextColors(0xFF0000, 0xFF0000);
        m_tooltip.AddTool(b.b, LangString(b.tipId));
    }
    SetDlgItemText(IDC_GROUPS_LABEL, LangString(11175));
    SetDlgItemText(IDC_PAGES_LABEL, LangString(11176));
    PushPage();
    return TRUE;
}

BOOL CDlgPreview::PreTranslateMessage(MSG* pMsg)
{
    // Tooltips only see mouse messages that are relayed to them, so each message passes through
    // here first.
    if (m_tooltip.GetSafeHwnd() != nullptr) m_tooltip.RelayEvent(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

// Returning TRUE marks WM_HELP as handled, so it goes no further.
LRESULT CDlgPreview::OnHelpMsg(WPARAM, LPARAM) { return TRUE; }

// ---- pages ----

void CDlgPreview::ShowCounts()
{
    CString text;
    text.Format(L"%d", m_nPageCount);
    SetDlgItemText(IDC_PAGES, text);
    // With no list yet, the group count shows 0.
    text.Format(L"%d", m_pGroups != nullptr ? static_cast<int>(m_pGroups->size()) : 0);
    SetDlgItemText(IDC_GROUPS, text);
}

void CDlgPreview::PushPage()
{
    CString text;
    text.Format(L"%d", m_nPage);
    SetDlgItemText(IDC_PAGE, text);
}

void CDlgPreview::EnablePageButtons(BOOL bEnable)
{
    for (CCxNivraButton* b : {&m_btnPrev, &m_btnNext, &m_btnLast, &m_btnGo, &m_btnFirst}) {
        // Buttons whose window does not exist yet are skipped, because SetGroups and StopLoad may
        // run before the dialog is created.
        if (b->GetSafeHwnd() != nullptr) b->EnableWindow(bEnable);
    }
}

void CDlgPreview::ResetTiles()
{
    const CString empty = CSetting::GetInstance()->GetThemePath() + L"video_bk_small.bmp";
    for (int i = 0; i < kPerPage; ++i) {
        m_tiles[i].SetImage(empty);
        // A group index of -1 makes a double click on the tile play nothing (see OnPreviewCell)
        // until a thumbnail arrives.
        m_tiles[i].SetGroupIndex(-1);
        m_tiles[i].SetGroup(nullptr);
    }
}

void CDlgPreview::SetGroups(std::vector<_tagRecGroupEx>* pGroups)
{
    // A null list is ignored and the previous list stays in place.
    if (pGroups == nullptr) return;
    // Any running worker is ended before the list pointer changes.
    StopLoad();
    m_pGroups = pGroups;
    // Pages are rounded up. For example, 17 groups give (17+7)/8 = 3 pages, 16 give 2, and 0 give
    // 0.
    m_nPageCount = (static_cast<int>(pGroups->size()) + 7) / 8;
    // An empty list has no page to be on: the box shows 0 of 0.
    m_nPage = m_nPageCount > 0 ? 1 : 0;
    ShowCounts();
    PushPage();
    // Page 1 loads at once; the page buttons wait for it, so two loads never share the tiles.
    EnablePageButtons(FALSE);
    ResetTiles();
    StartLoad();
}

void CDlgPreview::ShowPage(int nPage)
{
    // A page outside 1..m_nPageCount leaves everything unchanged. Callers update the page box
    // themselves through PushPage.
    if (nPage < 1 || nPage > m_nPageCount) return;
    EnablePageButtons(FALSE);
    m_nPage = nPage;
    ResetTiles();
    StartLoad();
}

void CDlgPreview::ShowPreviewID(int nGroupIndex)
{
    // An index beyond the list would leave the page number on a page that does not exist.
    if (m_pGroups == nullptr || nGroupIndex < 0 || nGroupIndex >= static_cast<int>(m_pGroups->size())) return;
    // Groups map to pages by whole pages, so indices 0..kPerPage-1 are page 1 and index kPerPage
    // starts page 2.
    const int page = nGroupIndex / kPerPage + 1;
    // When the group is already on the page shown, nothing is reloaded.
    if (page == m_nPage) return;
    // A load in progress stops after the group in hand (its late results are dropped).
    m_nPage = page;
    PushPage();
    ShowPage(page);
}

void CDlgPreview::GoTo(int nPage)
{
    // The current page and any page out of range are ignored, so a press of First on page 1 does
    // nothing.
    if (nPage == m_nPage || nPage < 1 || nPage > m_nPageCount) return;
    m_nPage = nPage;
    PushPage();
    ShowPage(nPage);
}

void CDlgPreview::OnFirst() { GoTo(1); }
// Both neighbours are clamped. Prev on page 1 becomes GoTo(1), and Next on the last page asks for
// the same page; GoTo drops both.
void CDlgPreview::OnPrev() { GoTo(std::max(1, m_nPage - 1)); }
void CDlgPreview::OnNext() { GoTo(std::min(m_nPageCount, m_nPage + 1)); }
// With no pages this is GoTo(0), which the range check rejects.
void CDlgPreview::OnLast() { GoTo(m_nPageCount); }

void CDlgPreview::OnGo()
{
    CString text;
    GetDlgItemText(IDC_PAGE, text);
    // Text that is not a number gives 0, which the clamp below raises to 1.
    int page = _wtoi(text.GetString());
    // With no pages the box is simply rewritten to show the current page, which is 0.
    if (m_nPageCount == 0) {
        PushPage();
        return;
    }
    // The typed page is clamped into range. For example, 99 with 5 pages becomes 5, and the box is
    // rewritten to show 5.
    if (page > m_nPageCount) page = m_nPageCount;
    if (page < 1) page = 1;
    const int before = m_nPage;
    m_nPage = page;
    PushPage();
    if (page != before) ShowPage(page);
}

// ---- the loader ----

void CDlgPreview::StopLoad()
{
    {
        // After the flag, under the post lock: the worker posts nothing more.
        m_bStop = true;
        // Taking and releasing the lock waits out any post the worker has in progress. Because the
        // worker checks the flag again under this same lock, nothing is posted after this block.
        std::lock_guard<std::mutex> guard(m_postLock);
    }
    if (m_worker.joinable()) m_worker.join();
    // The flag is cleared so the next worker can run.
    m_bStop = false;
    // The page buttons come back only when there is a window and a list. StartLoad disables them
    // again right away.
    if (GetSafeHwnd() != nullptr && m_pGroups != nullptr) EnablePageButtons(TRUE);
}

void CDlgPreview::StartLoad()
{
    StopLoad();
    EnablePageButtons(FALSE);
    // Each load gets a new generation. Thumbnails or completion messages posted by an earlier
    // worker before it stopped are then dropped by OnThumb and OnListLoaded.
    const DWORD gen = m_loadGen.Next();
    std::vector<Job> jobs;
    if (m_pGroups != nullptr && !m_pGroups->empty() && m_nPage >= 1) {
        const int n = static_cast<int>(m_pGroups->size());
        const int first = kPerPage * (m_nPage - 1);
        // With eight a page, page 3 of 20 groups gives first 16 and last min(23, 19) = 19, so only
        // tiles 0 to 3 are filled.
        const int last = std::min(kPerPage * m_nPage - 1, n - 1);
        for (int j = first; j <= last; ++j) {
            const int t = j - first;
            const _tagRecGroupEx& g = (*m_pGroups)[static_cast<size_t>(j)];
            // The group is set before the image, so the tile's text shows while its thumbnail is
            // still loading.
            m_tiles[t].SetGroup(&g);
            if (g.szPicPath[0] != 0) {
                // Made on an earlier visit: no recording is opened again.
                m_tiles[t].SetImage(Wide(g.szPicPath));
                m_tiles[t].SetGroupIndex(j);
                continue;
            }
            // The tile's picture window handle goes along with the job, because that is the window
            // the player opens the recording into.
            jobs.push_back(Job{t, j, g, m_tiles[t].GetImageHwnd()});
        }
    }
    // The worker starts even when there are no jobs, so WM_LIST_LOADED still arrives to re-enable
    // the buttons. The plugin name is read here on the UI thread.
    m_worker = std::thread(&CDlgPreview::Work, this, std::move(jobs), gen, PluginName());
}

void CDlgPreview::Work(std::vector<Job> jobs, DWORD nGeneration, std::string plugin)
{
    // The handle is taken once. Results reach the dialog only by posting to it.
    const HWND self = m_hWnd;
    for (const Job& job : jobs) {
        // The stop flag is checked before each recording, so a stop takes effect after the group
        // in hand.
        if (m_bStop) break;
        auto thumb = std::make_unique<PreviewThumb>();
        thumb->nGeneration = nGeneration;
        thumb->nTile = job.nTile;
        thumb->nIndex = job.nIndex;
        thumb->key = MakeGroupKey(job.group);
        {
            // Off the UI thread the player never prompts: a recording that wants a password fails.
            CAVPlayer player;
            // The plugin name is cut to 47 characters to fit the 48-byte buffer.
            char name[48] = {};
            strncpy(name, plugin.c_str(), sizeof(name) - 1);
            player.SetPluginName(name);
            HWND wnd = job.hPicture;
            ++m_nOpens;
            // Only a zero return from OpenFile leads to a capture. Any other result leaves the
            // path empty.
            if (player.OpenFile(&job.group.group, job.group.group.nChannel, &wnd, 1, 0) == 0) {
                player.PlayFirstFrame();
                const CString path = GetTempFilePath(L"preview", L".bmp");
                // A capture that wrote no file leaves no path: the next visit tries again.
                if (player.CapturePicture(0, path, 0) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
                    thumb->strPath = Narrow(path);
                }
                player.CloseFile();
            }
        }
        // Checking the flag again under the lock pairs with StopLoad: once StopLoad has taken the
        // lock, the stop is seen here before anything is posted.
        std::lock_guard<std::mutex> guard(m_postLock);
        if (m_bStop) break;
        // The thumb record travels with the message, and OnThumb takes it back with
        // AdoptMessageRecord.
        PostMessageRecords(self, WM_PREVIEW_THUMB, std::unique_ptr<int>(), std::move(thumb));
    }
    std::lock_guard<std::mutex> guard(m_postLock);
    // The completion message carries the generation in wParam and is skipped after a stop.
    if (!m_bStop) ::PostMessage(self, WM_LIST_LOADED, nGeneration, 0);
}

LRESULT CDlgPreview::OnThumb(WPARAM, LPARAM lParam)
{
    std::unique_ptr<PreviewThumb> thumb = AdoptMessageRecord<PreviewThumb>(static_cast<uintptr_t>(lParam));
    // A record from an earlier generation, or one that arrives with no list, is dropped here.
    if (!thumb || !m_loadGen.IsCurrent(thumb->nGeneration) || m_pGroups == nullptr) return 0;
    if (thumb->nTile < 0 || thumb->nTile >= kPerPage) return 0;
    // The list entry by identity: the position is only a hint.
    int index = -1;
    const int n = static_cast<int>(m_pGroups->size());
    if (thumb->nIndex >= 0 && thumb->nIndex < n &&
        MakeGroupKey((*m_pGroups)[static_cast<size_t>(thumb->nIndex)]) == thumb->key) {
        index = thumb->nIndex;
    } else {
        // The first entry whose key matches wins.
        for (int i = 0; i < n && index < 0; ++i) {
            if (MakeGroupKey((*m_pGroups)[static_cast<size_t>(i)]) == thumb->key) index = i;
        }
    }
    // When no entry matches, or the capture failed, the tile keeps its background image and a
    // group index of -1.
    if (index < 0 || thumb->strPath.empty()) return 0;
    _tagRecGroupEx& g = (*m_pGroups)[static_cast<size_t>(index)];
    // The path is stored in the list entry, so StartLoad shows it directly on the next visit to
    // this page.
    memset(g.szPicPath, 0, sizeof(g.szPicPath));
    strncpy(g.szPicPath, thumb->strPath.c_str(), sizeof(g.szPicPath) - 1);
    CWndPreview& tile = m_tiles[thumb->nTile];
    tile.SetImage(Wide(g.szPicPath));
    tile.SetGroupIndex(index);
    tile.SetGroup(&g);
    return 0;
}

LRESULT CDlgPreview::OnListLoaded(WPARAM wParam, LPARAM)
{
    // A completion from an earlier load is ignored, and the current worker keeps running.
    if (!m_loadGen.IsCurrent(wParam)) return 0;
    // The worker has already made its last post, so this join waits only for it to return.
    if (m_worker.joinable()) m_worker.join();
    EnablePageButtons(TRUE);
    // The parent is told that the page has finished loading, with both parameters zero.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_LIST_LOADED, 0, 0);
    return 0;
}

// ---- tiles ----

void CDlgPreview::SelectTile(int nTile)
{
    // Selecting the same tile again, or an index out of range, changes nothing.
    if (nTile == m_nSelTile || nTile < 0 || nTile >= kTiles) return;
    m_tiles[m_nSelTile].SetSelected(FALSE);
    m_tiles[nTile].SetSelected(TRUE);
    m_nSelTile = nTile;
}

LRESULT CDlgPreview::OnPreviewCell(WPARAM wParam, LPARAM lParam)
{
    const int tile = static_cast<int>(lParam);
    if (tile < 0 || tile >= kTiles) return 0;
    CWnd* main = AfxGetMainWnd();
    switch (wParam) {
    // A single click only selects the tile.
    case 1000:
        SelectTile(tile);
        break;
    case 1001: {
        SelectTile(tile);
        const int group = m_tiles[tile].GetGroupIndex();
        // Only a tile that holds a loaded group starts playback.
        if (group >= 0 && main != nullptr) {
            // The page switch is posted and queued, while the play request is sent and handled at
            // once, so play runs before the switch is processed.
            main->PostMessage(WM_PAGE_SWITCH, 1114, 0);
            main->SendMessage(WM_PREVIEW_PLAY, 1002, group);
        }
        break;
    }
    case 1034:
        // A right click passes on the tile's group index even when that index is -1.
        if (main != nullptr) main->PostMessage(WM_GROUP_MENU, static_cast<WPARAM>(m_tiles[tile].GetGroupIndex()), 0);
        break;
    default:
        break;
    }
    return 0;
}

// ---- layout and painting ----

void CDlgPreview::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // Nothing is laid out before the tiles exist or while the size is zero.
    if (m_tiles[0].GetSafeHwnd() == nullptr || cx <= 0 || cy <= 0) return;
    const int L = 0, T = 0, R = cx, B = cy;
    // The tiles leave 20 px on each side and 40 px at the bottom for the page bar.
    const CRect area(L + 20, T, R - 20, B - 40);
    if (CArrangeWindow::GetLayoutInfo(40) != 0) {
        m_arrange.Arrange(&area, 40, SW_SHOW, TRUE, TRUE, 4, 2);
    } else {
        // For example, cx 840 and cy 440 give an area of 800x400 and tiles of 200x200, so tile 5
        // goes to (220, 200). Tiles past kPerPage are hidden.
        const int w = area.Width() / 4, h = area.Height() / 2;
        for (int i = 0; i < kTiles; ++i) {
            if (i < kPerPage) {
                m_tiles[i].MoveWindow(area.left + (i % 4) * w, area.top + (i / 4) * h, w, h);
                m_tiles[i].ShowWindow(SW_SHOW);
            } else {
                m_tiles[i].ShowWindow(SW_HIDE);
            }
        }
    }
    m_rcPageBar.SetRect(L, B - 40, R, B);
    const int y = B - 36;
    const struct {
        int id, x;
    } bar[] = {{IDC_GO, R - 56},    {IDC_PAGE, R - 84},  {IDC_LAST, R - 112},
               {IDC_NEXT, R - 140}, {IDC_PREV, R - 168}, {IDC_FIRST, R - 196}};
    for (const auto& b : bar) {
        if (CWnd* w = GetDlgItem(b.id)) w->MoveWindow(b.x, y, 26, 22);
    }
    const struct {
        int id, x;
    } counts[] = {{IDC_PAGES, R - 248}, {IDC_PAGES_LABEL, R - 300}, {IDC_GROUPS, R - 352}, {IDC_GROUPS_LABEL, R - 404}};
    for (const auto& c : counts) {
        if (CWnd* w = GetDlgItem(c.id)) w->MoveWindow(c.x, B - 32, 50, 18);
    }
    Invalidate();
}

void CDlgPreview::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    DrawPanelFrame(dc.m_hDC, rc);
}

HBRUSH CDlgPreview::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == CTLCOLOR_STATIC) {
        // Statics draw their text without a background, over the white that OnPaint fills.
        pDC->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    }
    if (nCtlColor == CTLCOLOR_DLG) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CDlgPreview::OnDestroy()
{
    // This uses the same stop handshake as StopLoad, but the flag stays set, so the worker cannot
    // post to a window that is going away.
    m_bStop = true;
    {
        std::lock_guard<std::mutex> guard(m_postLock);
    }
    if (m_worker.joinable()) m_worker.join();
    CDialog::OnDestroy();
}
