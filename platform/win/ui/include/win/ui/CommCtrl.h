/*
 * Declares the layer's common controls: their Win32 message, style, flag and notification values,
 * the structs that carry item data and notifications, and MFC-style wrapper classes. Each wrapper
 * derives from CWnd, is made by Create with a style, rectangle, parent and ID, and supplies its Qt
 * widget through a CreateWidget override. Notifications reach the parent as structs that begin
 * with NMHDR, directly or through NMCUSTOMDRAW, so a handler reads the header first and then casts
 * to the struct its code names. Image lists are handles into the layer's table, read through the
 * win::ui functions.
 */
#pragma once
// The common controls: image lists, combo boxes, report lists, trees, date/time pickers, progress bars
// and the rich-edit text box. Window classes "COMBOBOX", "SysListView32", "SysTreeView32",
// "SysDateTimePick32", "msctls_progress32" and "RICHEDIT"/"RichEdit20W", so dialog templates can name
// them. Values of messages, styles and notification codes are the well-known ones.

#include <memory>

#include <win/cstring.h>
#include <win/ui/Controls.h>
#include <win/ui/Gdi.h>
#include <win/ui/Wnd.h>

// ---- notification codes shared by the controls (negative numbers as UINT) ----
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
// Casting a negative number gives the wrapped UINT (-3 becomes 0xFFFFFFFD), so these codes compare
// equal to a UINT code field.
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_RDBLCLK = static_cast<UINT>(-6);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
inline constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
// NM_CUSTOMDRAW carries an NMCUSTOMDRAW or a struct that begins with one, and the reply is a CDRF_
// value.
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

// ---- custom draw ----
inline constexpr DWORD CDDS_PREPAINT = 0x1;
inline constexpr DWORD CDDS_POSTPAINT = 0x2;
// CDDS_ITEM is a flag set on top of the stage bits, so an item stage is item | stage;
// CDDS_ITEMPREPAINT is 0x10001.
inline constexpr DWORD CDDS_ITEM = 0x10000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
// Replies are bit flags and can be combined: CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT is 0x12, and 0
// asks for default drawing.
inline constexpr LRESULT CDRF_DODEFAULT = 0x0;
inline constexpr LRESULT CDRF_NEWFONT = 0x2;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
// Item-state bits of uItemState, which can be combined.
inline constexpr UINT CDIS_SELECTED = 0x1;
inline constexpr UINT CDIS_GRAYED = 0x2;
inline constexpr UINT CDIS_DISABLED = 0x4;
inline constexpr UINT CDIS_CHECKED = 0x8;
inline constexpr UINT CDIS_FOCUS = 0x10;

// The header comes first, so a pointer to an NMHDR with code NM_CUSTOMDRAW can be cast to this
// struct. dwItemSpec is uintptr_t so it can hold an index or a handle; lItemlParam is the item's
// application value.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    uintptr_t dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;

// ---- image lists ----
inline constexpr UINT ILC_MASK = 0x1;
// ILC_COLOR24 and ILC_COLOR32 are the bit depths themselves (0x18 = 24, 0x20 = 32), and ILC_MASK
// is a separate bit.
inline constexpr UINT ILC_COLOR = 0x0;
inline constexpr UINT ILC_COLOR24 = 0x18;
inline constexpr UINT ILC_COLOR32 = 0x20;
inline constexpr UINT ILD_NORMAL = 0x0;
inline constexpr UINT ILD_TRANSPARENT = 0x1;
// A COLORREF colour keeps its top byte zero, so CLR_NONE (all bits set) and CLR_DEFAULT (top byte
// 0xFF) never equal a real colour.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// An image-list handle is a number from the layer's table, like a window handle: a deleted list's
// handle finds nothing.
struct HIMAGELIST__;
// A type that is never defined, so a handle can be passed and compared but not dereferenced.
typedef HIMAGELIST__* HIMAGELIST;

// Copying is deleted, so no copy of a CImageList can share its m_hImageList.
class CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A strip of cx-wide images from a BMP file; pixels of crMask become transparent.
    BOOL Create(LPCTSTR lpszBmpFile, int cx, int nGrow, COLORREF crMask);
    // Adds every cx-wide image of the bitmap; returns the index of the first, -1 on failure.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    // The HBITMAP form of Add, for a bitmap that has no CBitmap wrapper.
    int Add(HBITMAP hbmImage, COLORREF crMask);
    int GetImageCount() const;
    BOOL GetImageSize(SIZE* pSize) const;
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    BOOL DeleteImageList();
    // nullptr until a Create succeeds.
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    // Lets a CImageList be passed wherever an HIMAGELIST is taken.
    operator HIMAGELIST() const { return m_hImageList; }

    HIMAGELIST m_hImageList = nullptr;
};

namespace win::ui {
// Draws image i of a list with the painter (platform code). A stale list draws nothing, counts 0
// and measures 0 x 0.
void DrawImageListImage(HIMAGELIST hList, int i, HDC hdc, int x, int y);
int ImageListCount(HIMAGELIST hList);
SIZE ImageListSize(HIMAGELIST hList);
}  // namespace win::ui

// ---- combo boxes ----
inline constexpr DWORD CBS_SIMPLE = 0x1;
// The low two bits choose the kind and are values, not flags. CBS_DROPDOWNLIST carries
// CBS_SIMPLE's bit as well, so test (style & 0x3) == CBS_DROPDOWNLIST.
inline constexpr DWORD CBS_DROPDOWN = 0x2;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x40;
inline constexpr DWORD CBS_SORT = 0x100;
inline constexpr DWORD CBS_HASSTRINGS = 0x200;
inline constexpr UINT CB_GETEDITSEL = 0x140;
inline constexpr UINT CB_LIMITTEXT = 0x141;
inline constexpr UINT CB_ADDSTRING = 0x143;
inline constexpr UINT CB_DELETESTRING = 0x144;
inline constexpr UINT CB_GETCOUNT = 0x146;
inline constexpr UINT CB_GETCURSEL = 0x147;
inline constexpr UINT CB_GETLBTEXT = 0x148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x149;
inline constexpr UINT CB_INSERTSTRING = 0x14A;
inline constexpr UINT CB_RESETCONTENT = 0x14B;
inline constexpr UINT CB_FINDSTRING = 0x14C;
inline constexpr UINT CB_SELECTSTRING = 0x14D;
inline constexpr UINT CB_SETCURSEL = 0x14E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x14F;
inline constexpr UINT CB_GETITEMDATA = 0x150;
inline constexpr UINT CB_SETITEMDATA = 0x151;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x158;
// CB_ERR is -1, the failure value in the int results.
inline constexpr int CB_OKAY = 0;
inline constexpr int CB_ERR = -1;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DBLCLK = 2;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;

// Each macro is ON_CONTROL with the matching CBN_ code, so the handler runs for that notification
// from control id.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCTSTR lpszString);
    int InsertString(int nIndex, LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    // This form takes no buffer size, so the caller sizes lpszText from GetLBTextLen plus room for
    // the terminator; the CString form needs no size.
    int GetLBText(int nIndex, LPTSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    int FindString(int nStartAfter, LPCTSTR lpszString) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCTSTR lpszString);
    void ShowDropDown(BOOL bShowIt = TRUE);

protected:
    // Builds the Qt widget for cs as a child of pParent.
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) override;
};

// ---- report lists ----
inline constexpr DWORD LVS_ICON = 0x0;
// View values sit in the low two bits under LVS_TYPEMASK, so compare (style & LVS_TYPEMASK) ==
// LVS_REPORT.
inline constexpr DWORD LVS_REPORT = 0x1;
inline constexpr DWORD LVS_SMALLICON = 0x2;
inline constexpr DWORD LVS_LIST = 0x3;
inline constexpr DWORD LVS_TYPEMASK = 0x3;
inline constexpr DWORD LVS_SINGLESEL = 0x4;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
inline constexpr DWORD LVS_OWNERDATA = 0x1000;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// Extended styles are a separate word used by SetExtendedStyle. Their values overlap the LVS_ ones
// (LVS_EX_GRIDLINES and LVS_REPORT are both 0x1), so they do not belong in dwStyle.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x4;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
// LVIF_ bits in LVITEM.mask say which fields count.
inline constexpr UINT LVIF_TEXT = 0x1;
inline constexpr UINT LVIF_IMAGE = 0x2;
inline constexpr UINT LVIF_PARAM = 0x4;
inline constexpr UINT LVIF_STATE = 0x8;
// LVIS_ state bits; the state-image index occupies bits 12-15 under LVIS_STATEIMAGEMASK.
inline constexpr UINT LVIS_FOCUSED = 0x1;
inline constexpr UINT LVIS_SELECTED = 0x2;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
// nFlags values for GetNextItem.
inline constexpr UINT LVNI_ALL = 0x0;
inline constexpr UINT LVNI_FOCUSED = 0x1;
inline constexpr UINT LVNI_SELECTED = 0x2;
// Column alignment, for InsertColumn's nFormat and for LVCOLUMN.fmt.
inline constexpr int LVCFMT_LEFT = 0x0;
inline constexpr int LVCFMT_RIGHT = 0x1;
inline constexpr int LVCFMT_CENTER = 0x2;
// LVCF_ bits in LVCOLUMN.mask.
inline constexpr UINT LVCF_FMT = 0x1;
inline constexpr UINT LVCF_WIDTH = 0x2;
inline constexpr UINT LVCF_TEXT = 0x4;
inline constexpr UINT LVCF_SUBITEM = 0x8;
// nCode values for GetItemRect: the whole item, the icon or the label.
inline constexpr UINT LVIR_BOUNDS = 0;
inline constexpr UINT LVIR_ICON = 1;
inline constexpr UINT LVIR_LABEL = 2;
inline constexpr UINT LVHT_NOWHERE = 0x1;
inline constexpr UINT LVHT_ONITEMICON = 0x2;
inline constexpr UINT LVHT_ONITEMLABEL = 0x4;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x8;
// LVHT_ONITEM is ICON | LABEL | STATEICON, 0x2 | 0x4 | 0x8 = 0xE, so (flags & LVHT_ONITEM) != 0
// means a hit on any part of an item.
inline constexpr UINT LVHT_ONITEM = 0xE;
// LVN_ notification codes, wrapped to UINT like NM_CLICK.
inline constexpr UINT LVN_ITEMCHANGING = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
inline constexpr UINT LVN_KEYDOWN = static_cast<UINT>(-155);
inline constexpr UINT LVN_GETDISPINFO = static_cast<UINT>(-177);
// Puts a state-image index in bits 12-15: INDEXTOSTATEIMAGEMASK(2) is 0x2000. Pass it to
// SetItemState with LVIS_STATEIMAGEMASK as nMask.
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)
// A pointer whose value is -1: a marker that must be compared by value and never read through.
#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPTSTR>(static_cast<intptr_t>(-1)))

// mask says which fields hold data. pszText with cchTextMax is the text buffer, or
// LPSTR_TEXTCALLBACK.
struct LVITEM {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPTSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
// Column description whose valid fields are named by LVCF_ bits; cx is the width.
struct LVCOLUMN {
    UINT mask;
    int fmt;
    int cx;
    LPTSTR pszText;
    int cchTextMax;
    int iSubItem;
};
// uChanged holds the LVIF_ bits of what changed; uOldState and uNewState are the LVIS_ states
// before and after.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;
// Has the same leading fields as NMLISTVIEW with uKeyFlags added at the end, so every field up to
// lParam sits at the same offset.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
// item names the row and sub-item whose data is asked for, and its mask says what to fill.
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};
// Starts with NMCUSTOMDRAW and adds the text colours and the sub-item.
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iSubItem;
};
// pt is the point tested; flags take LVHT_ values, and iItem and iSubItem are the row and column.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
};

namespace win::ui {
// Forward declarations, so List and Tree can return these widgets without their headers.
class ListWidget;
class TreeWidget;
}  // namespace win::ui

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const;
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    int GetColumnCount() const;
    // lpszItem may be LPSTR_TEXTCALLBACK: the text is asked from the parent with LVN_GETDISPINFO.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(const LVITEM* pItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    // Owner-data lists: the item count; every text comes from LVN_GETDISPINFO.
    BOOL SetItemCount(int nItems);
    // dwFlags is ignored, so this is the same as SetItemCount.
    BOOL SetItemCountEx(int nItems, DWORD dwFlags = 0)
    {
        (void)dwFlags;
        return SetItemCount(nItems);
    }
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    BOOL GetCheck(int nItem) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    int GetNextItem(int nItem, int nFlags) const;
    int GetSelectedCount() const;
    int GetSelectionMark() const;
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    // The rectangle is written to ref rather than to an LPRECT.
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    // pFlags may be null when the LVHT_ flags are not wanted.
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* pInfo) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL SetBkColor(COLORREF cr);
    BOOL SetTextColor(COLORREF cr);
    BOOL SetTextBkColor(COLORREF cr);
    COLORREF GetBkColor() const;
    COLORREF GetTextColor() const;
    COLORREF GetTextBkColor() const;
    int GetTopIndex() const;
    int GetCountPerPage() const;

    win::ui::ListWidget* List() const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) override;
};

// ---- trees ----
struct TREEITEM__;
using HTREEITEM = TREEITEM__*;
// Marker handles: small negative integers cast to pointers, never real items, each with its own
// value (ROOT -0x10000, FIRST -0xFFFF, LAST -0xFFFE, SORT -0xFFFD).
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFD)))
// TVS_ style bits for Create's dwStyle.
inline constexpr DWORD TVS_HASBUTTONS = 0x1;
inline constexpr DWORD TVS_HASLINES = 0x2;
inline constexpr DWORD TVS_LINESATROOT = 0x4;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x20;
inline constexpr DWORD TVS_CHECKBOXES = 0x100;
inline constexpr DWORD TVS_FULLROWSELECT = 0x1000;
// TVIF_ bits in TVITEM.mask; TVIF_HANDLE marks hItem as the item meant.
inline constexpr UINT TVIF_TEXT = 0x1;
inline constexpr UINT TVIF_IMAGE = 0x2;
inline constexpr UINT TVIF_PARAM = 0x4;
inline constexpr UINT TVIF_STATE = 0x8;
inline constexpr UINT TVIF_HANDLE = 0x10;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x20;
inline constexpr UINT TVIF_CHILDREN = 0x40;
// TVIS_ state bits; TVIS_STATEIMAGEMASK holds the state-image index the same way
// LVIS_STATEIMAGEMASK does.
inline constexpr UINT TVIS_SELECTED = 0x2;
inline constexpr UINT TVIS_BOLD = 0x10;
inline constexpr UINT TVIS_EXPANDED = 0x20;
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
// nCode values for GetNextItem. ROOT, FIRSTVISIBLE and CARET need no item, so the wrappers below
// pass nullptr for them.
inline constexpr UINT TVGN_ROOT = 0x0;
inline constexpr UINT TVGN_NEXT = 0x1;
inline constexpr UINT TVGN_PREVIOUS = 0x2;
inline constexpr UINT TVGN_PARENT = 0x3;
inline constexpr UINT TVGN_CHILD = 0x4;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x5;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x6;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x7;
inline constexpr UINT TVGN_DROPHILITE = 0x8;
inline constexpr UINT TVGN_CARET = 0x9;
// TVE_TOGGLE is COLLAPSE | EXPAND, 0x1 | 0x2 = 0x3.
inline constexpr UINT TVE_COLLAPSE = 0x1;
inline constexpr UINT TVE_EXPAND = 0x2;
inline constexpr UINT TVE_TOGGLE = 0x3;
inline constexpr UINT TVHT_NOWHERE = 0x1;
inline constexpr UINT TVHT_ONITEMICON = 0x2;
inline constexpr UINT TVHT_ONITEMLABEL = 0x4;
inline constexpr UINT TVHT_ONITEMINDENT = 0x8;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x10;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x20;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x40;
// 0x2 | 0x4 | 0x40 = 0x46 covers the icon, the label and the state icon; the indent, the button
// and the area to the right are left out.
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
// nImageListType values for SetImageList and GetImageList: the item images or the state images.
inline constexpr int TVSIL_NORMAL = 0;
inline constexpr int TVSIL_STATE = 2;
// Tree messages are TV_FIRST plus an offset, so TVM_INSERTITEM is 0x1100 + 50 = 0x1132.
inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;
inline constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
inline constexpr UINT TVM_HITTEST = TV_FIRST + 17;
inline constexpr UINT TVM_INSERTITEM = TV_FIRST + 50;
inline constexpr UINT TVM_GETITEM = TV_FIRST + 62;
inline constexpr UINT TVM_SETITEM = TV_FIRST + 63;
// TVN_ codes, wrapped to UINT.
inline constexpr UINT TVN_SELCHANGING = static_cast<UINT>(-450);
inline constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-451);
inline constexpr UINT TVN_KEYDOWN = static_cast<UINT>(-412);
inline constexpr UINT TVN_ITEMEXPANDED = static_cast<UINT>(-455);

// iSelectedImage is the image used for a selected item, and cChildren tells whether the item has
// children.
struct TVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPTSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using LPTVITEM = TVITEM*;
// hParent is TVI_ROOT for a top-level item; hInsertAfter is a sibling item or one of TVI_FIRST,
// TVI_LAST and TVI_SORT.
struct TVINSERTSTRUCT {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TVITEM item;
};
// pt is the point tested; flags take TVHT_ values, and hItem is the item hit.
struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
// itemOld and itemNew describe the item before and after the change the notification reports.
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEW = NMTREEVIEW*;
// wVKey is the virtual-key code of the key.
struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using LPNMTVKEYDOWN = NMTVKEYDOWN*;
// iLevel is the item's depth in the tree.
struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iLevel;
};
using LPNMTVCUSTOMDRAW = NMTVCUSTOMDRAW*;

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // With the defaults, the item goes last among the top-level items.
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(const TVINSERTSTRUCT* pInsert);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    UINT GetCount() const;
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL GetItem(TVITEM* pItem) const;
    BOOL SetItem(TVITEM* pItem);
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    // Each navigation helper is GetNextItem with a fixed TVGN_ code.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
    BOOL Select(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
    // pFlags may be null when the TVHT_ flags are not wanted.
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;
    // bTextOnly: the rectangle of the label; otherwise the whole row.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;
    BOOL EnsureVisible(HTREEITEM hItem);
    BOOL SetBkColor(COLORREF clr);
    BOOL SetTextColor(COLORREF clr);
    int GetItemHeight() const;

    win::ui::TreeWidget* Tree() const;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) override;
};

// ---- date and time pickers ----
inline constexpr DWORD DTS_UPDOWN = 0x1;
// DTS_TIMEFORMAT is 0x9 and includes DTS_UPDOWN's 0x1, so a time picker also tests as up-down.
// DTS_SHORTDATEFORMAT is 0, the value with no format bit set.
inline constexpr DWORD DTS_SHOWNONE = 0x2;
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x4;
inline constexpr DWORD DTS_TIMEFORMAT = 0x9;
inline constexpr DWORD DTS_RIGHTALIGN = 0x20;
// GetTime results; GDT_ERROR is 0xFFFFFFFF.
inline constexpr DWORD GDT_ERROR = static_cast<DWORD>(-1);
inline constexpr DWORD GDT_VALID = 0;
inline constexpr DWORD GDT_NONE = 1;
inline constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(-759);
// dwFlags is a GDT_ value, and st holds the time when it is GDT_VALID.
struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
};

class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // GDT_VALID with the value, GDT_NONE when a DTS_SHOWNONE picker is unchecked.
    DWORD GetTime(LPSYSTEMTIME pTimeDest) const;
    // nullptr clears a DTS_SHOWNONE picker; an invalid date is refused.
    BOOL SetTime(const SYSTEMTIME* pTimeNew);
    // Display format in the picker's pattern letters (yyyy, MM, dd, HH, mm, ss, tt).
    BOOL SetFormat(LPCTSTR pstrFormat);

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) override;
};

// ---- progress bars ----
inline constexpr UINT PBM_SETRANGE = 0x401;
// PBM_SETRANGE takes 16-bit bounds, while PBM_SETRANGE32 takes int bounds.
inline constexpr UINT PBM_SETPOS = 0x402;
inline constexpr UINT PBM_DELTAPOS = 0x403;
inline constexpr UINT PBM_SETSTEP = 0x404;
inline constexpr UINT PBM_STEPIT = 0x405;
inline constexpr UINT PBM_SETRANGE32 = 0x406;
inline constexpr UINT PBM_GETPOS = 0x408;
inline constexpr UINT PBM_SETBARCOLOR = 0x409;

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The short bounds widen to int and take SetRange32's path, so both setters share one range.
    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    // Returns the previous position; positions are clamped to the range.
    int SetPos(int nPos);
    int GetPos() const;
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();
    COLORREF SetBarColor(COLORREF clrBar);

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) override;
};

// ---- rich edit (a multi-line text box) ----
inline constexpr UINT EM_GETLINE = 0x00C4;
// Edit messages for a line's text, the index where a line starts, and a line's length.
inline constexpr UINT EM_LINEINDEX = 0x00BB;
inline constexpr UINT EM_LINELENGTH = 0x00C1;

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Lines are the text's lines as separated by line breaks; an empty box has one line.
    int GetLineCount() const;
    // Copies line nIndex (without its line break), at most nMaxLength - 1 characters, and terminates
    // the text; returns the number of characters copied (0 for a line that does not exist).
    int GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const;
    CString GetLineText(int nIndex) const;
    int LineLength(int nLine = -1) const;
    void SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void LimitText(long nChars = 0);

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) override;
};
