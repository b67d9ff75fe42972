// The status-window field setup.
#include "DlgStautsWndSetup.h"

#include "Language.h"
#include "Setting.h"
#include "StatusFields.h"
#include "WindowMessages.h"

namespace {

void RegisterSetupTemplate()
{
    // The static's initializer runs once per process, so only the first dialog constructed
    // registers the template and later ones reuse it. The language also makes that first run
    // thread-safe.
    static const bool done = [] {
        // The layout is in dialog units: a bordered, checkable-looking tree at 8,24 sized 144 by
        // 160, above an owner-drawn OK button, registered under IDD, the id the constructor hands
        // to the base class.
        DLGTEMPLATEDEF t;
        t.nID = CDlgStautsWndSetup::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 160;
        t.cy = 210;
        t.controls = {
            {L"SysTreeView32", CDlgStautsWndSetup::IDC_TREE, L"", 8, 24, 144, 160,
             WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
            {L"BUTTON", IDOK, L"OK", 56, 190, 48, 14, WS_TABSTOP | BS_OWNERDRAW},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgStautsWndSetup, CDlgPopupBase)
    ON_MESSAGE(WM_TREE_CHECK, &CDlgStautsWndSetup::OnTreeCheck)
END_MESSAGE_MAP()

CDlgStautsWndSetup::CDlgStautsWndSetup(CWnd* pParent) : CDlgPopupBase(IDD, pParent) { RegisterSetupTemplate(); }

void CDlgStautsWndSetup::DoDataExchange(CDataExchange* pDX)
{
    CDlgPopupBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_TREE, m_tree);
}

// Example: a group row G whose fields A and B have checkBox set and whose field C has not returns
// {A, B}. A plain field, which no row names as its group, returns just its own id. So does a group
// none of whose fields has a check box.
std::vector<int> CDlgStautsWndSetup::AffectedIds(int id)
{
    // A group row stands for the fields of its own that the user may hide.
    std::vector<int> ids;
    for (const StatusField& field : kStatusFields) {
        if (field.group == id && field.checkBox) ids.push_back(field.id);
    }
    if (ids.empty()) ids.push_back(id);
    return ids;
}

// Searches only two levels, the roots and their direct children, which is the shape OnInitDialog
// builds. Returns nullptr when no row carries id as its item data.
HTREEITEM CDlgStautsWndSetup::FindItem(int id) const
{
    for (HTREEITEM g = m_tree.GetRootItem(); g != nullptr; g = m_tree.GetNextSiblingItem(g)) {
        if (static_cast<int>(m_tree.GetItemData(g)) == id) return g;
        for (HTREEITEM c = m_tree.GetChildItem(g); c != nullptr; c = m_tree.GetNextSiblingItem(c)) {
            if (static_cast<int>(m_tree.GetItemData(c)) == id) return c;
        }
    }
    return nullptr;
}

BOOL CDlgStautsWndSetup::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(LangString(10330));
    m_btnOK.SetImages(nullptr, nullptr, nullptr, nullptr);
    m_btnOK.SetWindowText(LangString(10001));
    CSetting* s = CSetting::GetInstance();
    // State images are 13 pixels wide, and white is the mask colour. As used below, image 1 is an
    // unticked box, 3 a ticked one and 2 a partly ticked group.
    m_images.Create(s->GetThemePath() + L"tree/check_state.bmp", 13, 0, RGB(255, 255, 255));
    m_tree.SetImageList(&m_images, TVSIL_STATE);
    // The image list and the check message are set before any row is inserted, so every row gets
    // its state image as it is built.
    m_tree.m_nCheckMsg = WM_TREE_CHECK;
    // Building the tree shows the set as it is; it changes and announces nothing.
    m_bBuilding = true;
    HTREEITEM group = nullptr;
    int ticked = 0, boxes = 0;
    // Sets the finished group's box from its counts: all boxes ticked gives 3, none gives 1, and
    // some gives 2. For example, 2 shown of 3 gives 2. A group with no boxes has 0 == 0 and so
    // shows 3.
    auto closeGroup = [&] {
        if (group == nullptr) return;
        const UINT image = ticked == boxes ? 3 : (ticked == 0 ? 1 : 2);
        m_tree.SetItemState(group, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
        m_tree.Expand(group, TVE_EXPAND);
    };
    // A row with group 0 starts a new root, and every other row hangs under the latest root. The
    // table must therefore list each group row before its fields.
    for (const StatusField& row : kStatusFields) {
        if (row.group == 0) {
            closeGroup();
            group = m_tree.InsertItem(StatusFieldText(row), TVI_ROOT, TVI_LAST);
            m_tree.SetItemData(group, static_cast<DWORD_PTR>(row.id));
            ticked = boxes = 0;
            continue;
        }
        HTREEITEM item = m_tree.InsertItem(StatusFieldText(row), group, TVI_LAST);
        m_tree.SetItemData(item, static_cast<DWORD_PTR>(row.id));
        if (row.checkBox) {
            // IsShield marks a hidden field, so a ticked box means the field is shown.
            const bool shown = !s->IsShield(row.id);
            m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(shown ? 3 : 1), TVIS_STATEIMAGEMASK);
            ++boxes;
            ticked += shown ? 1 : 0;
        }
    }
    // The last group has no following group row to close it, so it is closed here.
    closeGroup();
    m_bBuilding = false;
    return TRUE;
}

// lParam is the row's new state image. 3 shows the affected fields, 1 hides them, and any other
// value changes nothing. Checks fired while the tree is being built are ignored.
LRESULT CDlgStautsWndSetup::OnTreeCheck(WPARAM wParam, LPARAM lParam)
{
    auto item = reinterpret_cast<HTREEITEM>(wParam);
    if (item == nullptr || m_bBuilding) return 0;
    m_tree.SelectItem(item);
    const int id = static_cast<int>(m_tree.GetItemData(item));
    CSetting* s = CSetting::GetInstance();
    // The snapshot lets the set be written only when a check really changed it, for example not
    // when a group is ticked whose fields were all shown already.
    const std::set<int> before = s->GetShieldSet();
    for (int field : AffectedIds(id)) {
        if (lParam == 3)
            s->RemoveShield(field);
        else if (lParam == 1)
            s->AddShield(field);
    }
    // Written at once, so a crash does not lose the choice.
    if (s->GetShieldSet() != before) s->SaveShield();
    // The main window rebuilds the status window: the top-level window of whoever made this dialog.
    CWnd* pTarget = m_pParentWnd != nullptr ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    // Falls back to the direct parent when no top-level window was found. The dialog never sends
    // the notice to itself.
    if (pTarget == nullptr) pTarget = m_pParentWnd;
    if (pTarget != nullptr && pTarget != this) pTarget->SendMessage(WM_STATUSSETUP_CHANGED, 0, 0);
    return 0;
}

// OK only hides the dialog, so it stays alive with its tree as it was. Every check has already
// been stored by OnTreeCheck.
void CDlgStautsWndSetup::OnOK() { ShowWindow(SW_HIDE); }
