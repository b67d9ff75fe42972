// Alarm-type filter: bit 0 is the generic alarm and always part of the result; bits 1..31 are the
// typed alarms named by language texts 40001..40031.

#include "DlgAlarmType.h"

#include "Language.h"
#include "Setting.h"
#include "WindowMessages.h"

BEGIN_MESSAGE_MAP(CDlgAlarmType, CDlgPopupBase)
    ON_MESSAGE(WM_TREE_CHECK, &CDlgAlarmType::OnTreeCheck)
END_MESSAGE_MAP()

void CDlgAlarmType::RegisterTemplate()
{
    // This flag makes the template register once per process, however many dialogs are
    // constructed.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_POPUP | DS_SETFONT;
    t.cx = 150;
    t.cy = 210;
    t.controls = {
        {L"SysTreeView32", IDC_TREE, L"", 8, 26, 134, 154,
         WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
        {L"BUTTON", IDOK, L"OK", 50, 188, 50, 15, WS_TABSTOP | BS_OWNERDRAW},
    };
    RegisterDialogTemplate(t);
}

// The template is registered in the constructor, ahead of any DoModal call.
CDlgAlarmType::CDlgAlarmType(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterTemplate(); }

void CDlgAlarmType::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_TREE, m_tree);
}

HTREEITEM CDlgAlarmType::AddItem(HTREEITEM hParent, const CString& text, DWORD_PTR data, BOOL bCheckable)
{
    HTREEITEM h = m_tree.InsertItem(text, hParent, TVI_LAST);
    if (h == nullptr) return nullptr;
    m_tree.SetItemData(h, data);
    UINT image = 0;
    // A checkable item gets picture 3 (tick) when its data shares a bit with m_nMask, and picture
    // 1 (empty box) otherwise. Other items get 0, the blank picture. The root's data is 0, so it
    // always starts with an empty box.
    if (bCheckable) image = (static_cast<DWORD>(data) & static_cast<DWORD>(m_nMask)) != 0 ? 3 : 1;
    m_tree.SetCheckState(h, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK, TRUE);
    return h;
}

BOOL CDlgAlarmType::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(LangString(10018));
    m_btnOK.SetImages(nullptr, nullptr);
    m_btnOK.SetText(LangString(10001));

    // The state pictures: blank, empty box, greyed tick, tick; white is transparent.
    const CString strip = CSetting::GetInstance()->GetThemePath() + L"tree/check_state.bmp";
    if (m_images.Create(strip, 13, 32, RGB(255, 255, 255))) m_tree.SetImageList(&m_images, TVSIL_STATE);
    // The tree reports check changes with WM_TREE_CHECK, which the message map routes to
    // OnTreeCheck.
    m_tree.m_nCheckMsg = WM_TREE_CHECK;

    HTREEITEM root = AddItem(TVI_ROOT, LangString(10018), 0, TRUE);
    AddItem(root, LangString(40000), 1, FALSE);  // the generic alarm (10160 is a suffix)
    // Bit i goes with text 40000 + i, and an empty text leaves bit i with no item. For i = 31 the
    // data is 0x80000000, which becomes the sign bit of the int mask in OnOK.
    for (int i = 1; i <= 31; ++i) {
        const CString name = LangString(40000 + i);
        if (!name.IsEmpty()) AddItem(root, name, static_cast<DWORD_PTR>(1u << i), TRUE);
    }
    m_tree.Expand(root, TVE_EXPAND);
    return TRUE;
}

LRESULT CDlgAlarmType::OnTreeCheck(WPARAM wParam, LPARAM)
{
    HTREEITEM h = reinterpret_cast<HTREEITEM>(wParam);
    // wParam carries the toggled item; selecting it moves the highlight to the box just clicked.
    if (h != nullptr) m_tree.SelectItem(h);
    return 0;
}

void CDlgAlarmType::OnOK()
{
    // Bit 0 is set from the start, because the generic item has no box.
    int mask = 1;
    bool partial = false;
    if (HTREEITEM root = m_tree.GetRootItem()) {
        // Only the root's direct children are read. A greyed tick (picture 2) counts as neither
        // ticked nor empty.
        for (HTREEITEM h = m_tree.GetChildItem(root); h != nullptr; h = m_tree.GetNextSiblingItem(h)) {
            const UINT image = m_tree.GetStateImage(h);
            if (image == 3) {
                mask |= static_cast<int>(m_tree.GetItemData(h));
            } else if (image == 1) {
                partial = true;
            }
        }
    }
    // With no empty box, the result is -1, meaning every bit. For example, items 2 and 8 ticked
    // with item 4 empty give 1|2|8 = 11.
    m_nMask = partial ? mask : -1;
    EndDialog(IDOK);
}
