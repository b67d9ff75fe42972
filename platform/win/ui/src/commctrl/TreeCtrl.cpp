// Trees: items with text, data, state (state image index in bits 12-15), expansion, the caret
// selection, hit testing, state and normal image lists, and custom draw through NM_CUSTOMDRAW.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "gdi/GdiInternal.h"
#include "commctrl/ControlSupport.h"
#include "commctrl/ScrolledRows.h"
#include <win/ui/CommCtrl.h>

namespace win::ui {

namespace {
// A Qt widget stands in for a Win32 tree-view control, and CTreeCtrl methods drive it either by
// sending TVM_ messages or by reaching the widget directly through Tree(). Nodes are owned by the
// m_nodes map and linked by raw parent and child pointers under a sentinel m_root, and each handle
// given out is simply a node's id cast to HTREEITEM. The on-screen row list is rebuilt from the
// tree on demand by walking expanded nodes, and geometry, hit testing, painting and keyboard moves
// all index into that list. Selection is only the m_caret pointer: TVIS_SELECTED is never stored
// in a node and is added whenever state is read. Selection, click, key and custom-draw events are
// reported to the parent through NotifyToParent.
constexpr int kIndent = 19;
constexpr int kButton = 16;
}  // namespace

// Holds the tree model and draws it as rows; the scrolling base uses RowCount and RowHeight, and
// this class calls Relayout after every structural or state change so row count and scroll range
// follow the tree.
class TreeWidget : public ScrolledRowsWidget {
public:
    // One tree item. parent and children are non-owning pointers, since ownership sits in m_nodes.
    // state holds every flag except TVIS_SELECTED, which comes from m_caret.
    struct Node {
        // Key in m_nodes and value of the item's HTREEITEM; it is 0 only for m_root, so H maps the
        // root to a null handle.
        uintptr_t id = 0;
        Node* parent = nullptr;
        std::vector<Node*> children;
        QString text;
        LPARAM data = 0;
        UINT state = 0;
        int image = 0;
        int selImage = 0;
        // A count above zero makes the item count as having children even while the children list
        // is empty, so its button is drawn and hit tested.
        int cChildren = 0;  // declared children (TVIF_CHILDREN) for items filled later
    };

    // Installs OnMessage as the core's default handler, so TVM_ messages sent to the control's
    // window reach this widget.
    TreeWidget(QWidget* parent, DWORD style) : ScrolledRowsWidget(parent, style)
    {
        m_root.id = 0;
        Core()->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
    }

    // Sentinel parent of top-level items. It is never in m_nodes, so Find never returns it;
    // ParentOf maps null and TVI_ROOT to it.
    Node m_root;
    // Owns every node. Erasing an entry frees the node, so RemoveTree unlinks a node from its
    // parent before erasing it.
    std::map<uintptr_t, std::unique_ptr<Node>> m_nodes;
    // Ids only count up and are never reused, so the handle of a deleted item stays unknown to
    // Find instead of naming a newer item.
    uintptr_t m_nextId = 1;
    // Current selection, or null when nothing is selected; it is reset to null when its node is
    // removed.
    Node* m_caret = nullptr;
    // Not owned here. SetImageList swaps these pointers and hands the old one back to the caller.
    CImageList* m_pNormal = nullptr;
    CImageList* m_pState = nullptr;
    // CLR_NONE means use defaults: a white background, and COLOR_WINDOWTEXT for text in
    // paintEvent.
    COLORREF m_crBk = CLR_NONE;
    COLORREF m_crText = CLR_NONE;

    // Turns a node into its handle; both a null node and the root give a null handle.
    static HTREEITEM H(const Node* n)
    {
        return n != nullptr && n->id != 0 ? reinterpret_cast<HTREEITEM>(n->id) : nullptr;
    }

    // Looks a handle up among live nodes; null and the handles of removed items give null.
    Node* Find(HTREEITEM h) const
    {
        auto it = m_nodes.find(reinterpret_cast<uintptr_t>(h));
        return it == m_nodes.end() ? nullptr : it->second.get();
    }
    // Resolves an insertion parent: null and TVI_ROOT mean the top level, and any other handle
    // that Find does not know gives null, which makes Insert fail.
    Node* ParentOf(HTREEITEM h)
    {
        if (h == nullptr || h == TVI_ROOT) return &m_root;
        return Find(h);
    }

    // Row height is the font height plus 3, raised to the state image height plus 2 when that is
    // larger. For example, font height 13 with 16-pixel state images gives max(16, 18) = 18;
    // normal image size is not counted.
    int ItemHeight() const { return std::max(fontMetrics().height() + 3, StateSize().cy + 2); }
    // Zero size when no state list is attached, so Geometry and ItemHeight reserve no room for it.
    SIZE StateSize() const { return m_pState != nullptr ? ImageListSize(m_pState->GetSafeHandle()) : SIZE{0, 0}; }
    SIZE NormalSize() const { return m_pNormal != nullptr ? ImageListSize(m_pNormal->GetSafeHandle()) : SIZE{0, 0}; }

    // ---- structure ----
    HTREEITEM Insert(const TVINSERTSTRUCT& ins)
    {
        Node* parent = ParentOf(ins.hParent);
        if (parent == nullptr) return nullptr;
        auto node = std::make_unique<Node>();
        node->id = m_nextId;
        m_nextId += 1;
        node->parent = parent;
        const TVITEM& it = ins.item;
        // The callback marker is stored as empty text instead of being converted.
        if (it.mask & TVIF_TEXT) node->text = it.pszText == LPSTR_TEXTCALLBACK ? QString() : ToQ(it.pszText);
        if (it.mask & TVIF_PARAM) node->data = it.lParam;
        // Only bits named in stateMask are taken, and TVIS_SELECTED is dropped, so inserting an
        // item never changes the selection.
        if (it.mask & TVIF_STATE) node->state = it.state & it.stateMask & ~TVIS_SELECTED;
        if (it.mask & TVIF_IMAGE) node->image = it.iImage;
        if (it.mask & TVIF_SELECTEDIMAGE) node->selImage = it.iSelectedImage;
        if (it.mask & TVIF_CHILDREN) node->cChildren = it.cChildren;
        auto& list = parent->children;
        // The end is the default, which covers TVI_LAST, null, and an hInsertAfter that is not
        // among this parent's children.
        auto pos = list.end();
        if (ins.hInsertAfter == TVI_FIRST) {
            pos = list.begin();
        } else if (ins.hInsertAfter == TVI_SORT) {
            // Inserts before the first sibling whose text compares greater, ignoring case, so
            // equal texts keep insertion order. For example, inserting 'b' among 'A','B','c' lands
            // before 'c'.
            pos = std::find_if(list.begin(), list.end(),
                               [&](Node* n) { return QString::compare(n->text, node->text, Qt::CaseInsensitive) > 0; });
        } else if (ins.hInsertAfter != TVI_LAST && ins.hInsertAfter != nullptr) {
            // An unknown hInsertAfter makes Find return null, which is not in the list, so the
            // item goes last.
            auto after = std::find(list.begin(), list.end(), Find(ins.hInsertAfter));
            pos = after == list.end() ? list.end() : after + 1;
        }
        // The raw pointer is taken before node is moved into m_nodes, because the move leaves node
        // empty.
        Node* raw = node.get();
        list.insert(pos, raw);
        m_nodes.emplace(raw->id, std::move(node));
        Relayout();
        return H(raw);
    }

    // Removes descendants depth first, then unlinks n from its parent and frees it. The loop runs
    // over a copy because removing each child also erases it from n->children.
    void RemoveTree(Node* n)
    {
        for (Node* c : std::vector<Node*>(n->children))
            RemoveTree(c);
        // The caret is dropped without TVN_SELCHANGING or TVN_SELCHANGED, so the parent is not
        // told that the selection vanished.
        if (m_caret == n) m_caret = nullptr;
        if (n->parent != nullptr) {
            auto& l = n->parent->children;
            l.erase(std::remove(l.begin(), l.end(), n), l.end());
        }
        // Erasing destroys the node, so n must not be touched after this line.
        m_nodes.erase(n->id);
    }

    // Null and TVI_ROOT clear every top-level subtree and succeed even on an empty tree; an
    // unknown handle returns false and skips Relayout.
    bool Remove(HTREEITEM h)
    {
        if (h == TVI_ROOT || h == nullptr) {
            for (Node* c : std::vector<Node*>(m_root.children))
                RemoveTree(c);
        } else if (Node* n = Find(h)) {
            RemoveTree(n);
        } else {
            return false;
        }
        Relayout();
        return true;
    }

    // ---- visible rows ----
    bool Expanded(const Node* n) const { return n == &m_root || (n->state & TVIS_EXPANDED) != 0; }
    // Pre-order walk: each child is listed, then its descendants only if it is expanded, which
    // gives the on-screen order. Top-level items get level 0.
    void Collect(const Node* n, int level, std::vector<std::pair<Node*, int>>& out) const
    {
        for (Node* c : n->children) {
            out.emplace_back(c, level);
            if (Expanded(c)) Collect(c, level + 1, out);
        }
    }
    // Rebuilt on every call, so each call walks the whole expanded tree; callers that need it more
    // than once keep the result.
    std::vector<std::pair<Node*, int>> Rows() const
    {
        std::vector<std::pair<Node*, int>> rows;
        Collect(&m_root, 0, rows);
        return rows;
    }
    // Returns -1 for null and for any node under a collapsed ancestor, since such nodes have no
    // row.
    int RowOf(const Node* n) const
    {
        const auto rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].first == n) return static_cast<int>(i);
        }
        return -1;
    }
    // Depth below the root, 0 for top-level items, matching the level that Collect records.
    int Level(const Node* n) const
    {
        int l = 0;
        for (const Node* p = n->parent; p != nullptr && p != &m_root; p = p->parent)
            ++l;
        return l;
    }
    int RowCount() const override { return static_cast<int>(Rows().size()); }
    int RowHeight() const override { return ItemHeight(); }

    // Layout of one row: where the button, the state icon, the icon and the label are.
    struct RowGeom {
        QRect row, button, stateIcon, icon, label;
    };
    // Lays a row out left to right from x = 2 + level*kIndent, plus kIndent with TVS_LINESATROOT.
    // The button sits in the indent slot just left of x, followed by the state icon, the normal
    // icon and a label 6 px wider than the text. For example, level 1 with lines at root gives x =
    // 40 and a 9 px button starting at 40 - 19 + 5 = 26.
    RowGeom Geometry(const Node* n, int row) const
    {
        RowGeom g;
        const int h = ItemHeight();
        const int y = RowTopY(row);
        g.row = QRect(0, y, width(), h);
        int x = 2 + Level(n) * kIndent;
        if (Style() & TVS_LINESATROOT) x += kIndent;
        // For a top-level item without TVS_LINESATROOT, x is 2, so the button starts at -12 and
        // lies left of the widget.
        if (Style() & TVS_HASBUTTONS) g.button = QRect(x - kIndent + (kIndent - 9) / 2, y + (h - 9) / 2, 9, 9);
        const SIZE ss = StateSize();
        // State icon space is reserved only when a state list exists and the item's state image
        // index is non-zero.
        if (m_pState != nullptr && (n->state & TVIS_STATEIMAGEMASK) != 0) {
            g.stateIcon = QRect(x, y + (h - ss.cy) / 2, ss.cx, ss.cy);
            x += ss.cx;
        }
        const SIZE ns = NormalSize();
        // Once a normal list is set, every item gets an icon slot, whatever its image index.
        if (m_pNormal != nullptr) {
            g.icon = QRect(x, y + (h - ns.cy) / 2, ns.cx, ns.cy);
            x += ns.cx;
        }
        const int tw = fontMetrics().horizontalAdvance(n->text) + 6;
        g.label = QRect(x + 1, y, tw, h);
        return g;
    }

    // Checks the parts in this order: state icon, icon, label, then the button grown by 3 px on
    // each side (only for items with children), then anything right of the label, and otherwise
    // the indent. Points outside the rows or the widget width give TVHT_NOWHERE.
    Node* HitTest(const QPoint& p, UINT* flags) const
    {
        UINT f = TVHT_NOWHERE;
        Node* hit = nullptr;
        const int row = RowAtY(p.y());
        const auto rows = Rows();
        if (row >= 0 && row < static_cast<int>(rows.size()) && p.x() >= 0 && p.x() < width()) {
            hit = rows[static_cast<size_t>(row)].first;
            const RowGeom g = Geometry(hit, row);
            const bool hasKids = !hit->children.empty() || hit->cChildren > 0;
            if (g.stateIcon.contains(p))
                f = TVHT_ONITEMSTATEICON;
            else if (g.icon.contains(p))
                f = TVHT_ONITEMICON;
            else if (g.label.contains(p))
                f = TVHT_ONITEMLABEL;
            else if (hasKids && !g.button.isNull() && g.button.adjusted(-3, -3, 3, 3).contains(p))
                f = TVHT_ONITEMBUTTON;
            else if (p.x() >= g.label.right())
                f = TVHT_ONITEMRIGHT;
            else
                f = TVHT_ONITEMINDENT;
        }
        if (flags != nullptr) *flags = f;
        // TVHT_ONITEM covers the icon, label and state icon, so every in-row flag returns the node
        // and only TVHT_NOWHERE gives null.
        return (f & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT)) ? hit : nullptr;
    }

    // ---- state ----
    bool SetItem(const TVITEM& it)
    {
        Node* n = Find(it.hItem);
        if (n == nullptr) return false;
        if (it.mask & TVIF_TEXT) n->text = it.pszText == LPSTR_TEXTCALLBACK ? QString() : ToQ(it.pszText);
        if (it.mask & TVIF_PARAM) n->data = it.lParam;
        if (it.mask & TVIF_IMAGE) n->image = it.iImage;
        if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
        if (it.mask & TVIF_CHILDREN) n->cChildren = it.cChildren;
        if (it.mask & TVIF_STATE) {
            const UINT mask = it.stateMask & ~TVIS_SELECTED;  // selection goes through Select
            // Only masked bits change. For example, stateMask TVIS_EXPANDED with state 0 collapses
            // the item and leaves the state image bits alone; this path does not go through
            // Expand.
            n->state = (n->state & ~mask) | (it.state & mask);
            // Setting TVIS_SELECTED selects without TVN_SELCHANGING or TVN_SELCHANGED; clearing it
            // does nothing.
            if ((it.stateMask & TVIS_SELECTED) && (it.state & TVIS_SELECTED)) Select(n, false);
        }
        Relayout();
        return true;
    }

    bool GetItem(TVITEM* it) const
    {
        Node* n = Find(it->hItem);
        if (n == nullptr) return false;
        // Text is cut to cchTextMax-1 characters plus a terminator. For example, cchTextMax 4 with
        // 'Apple' gives 'App'.
        if (it->mask & TVIF_TEXT && it->pszText != nullptr && it->cchTextMax > 0) {
            const std::wstring t = n->text.toStdWString();
            const size_t k = std::min(t.size(), static_cast<size_t>(it->cchTextMax - 1));
            std::copy_n(t.data(), k, it->pszText);
            it->pszText[k] = L'\0';
        }
        if (it->mask & TVIF_PARAM) it->lParam = n->data;
        // TVIS_SELECTED is added for the caret node, and then the result is limited to stateMask.
        if (it->mask & TVIF_STATE) it->state = (n->state | (n == m_caret ? TVIS_SELECTED : 0)) & it->stateMask;
        if (it->mask & TVIF_IMAGE) it->iImage = n->image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selImage;
        // An item with real children reports 1; otherwise the declared count is returned as
        // stored.
        if (it->mask & TVIF_CHILDREN) it->cChildren = !n->children.empty() ? 1 : n->cChildren;
        return true;
    }

    // Builds the TVITEM used in notifications; a null node gives an all-zero item with a null
    // hItem.
    TVITEM Describe(Node* n) const
    {
        TVITEM it{};
        if (n == nullptr) return it;
        it.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        it.hItem = H(n);
        it.lParam = n->data;
        it.state = n->state | (n == m_caret ? TVIS_SELECTED : 0);
        it.stateMask = 0xFFFFFFFFu;
        return it;
    }

    // Returns true at once when n is already the caret, sending nothing. With notify, a non-zero
    // TVN_SELCHANGING answer vetoes the change and returns false. Otherwise it moves the caret,
    // expands the ancestors, relayouts, scrolls the item into view and sends TVN_SELCHANGED. A
    // null n clears the selection.
    bool Select(Node* n, bool notify = true)
    {
        if (n == m_caret) return true;
        if (notify) {
            NMTREEVIEW nm{};
            nm.itemOld = Describe(m_caret);
            nm.itemNew = Describe(n);
            if (NotifyToParent(Core(), &nm.hdr, TVN_SELCHANGING) != 0) return false;
        }
        Node* old = m_caret;
        m_caret = n;
        // Expanding the ancestors before Relayout makes the new caret a visible row, so
        // EnsureVisible can find its row index.
        if (n != nullptr) {
            for (Node* p = n->parent; p != nullptr && p != &m_root; p = p->parent)
                p->state |= TVIS_EXPANDED;
        }
        Relayout();
        EnsureVisible(n);
        if (notify) {
            NMTREEVIEW nm{};
            nm.itemOld = Describe(old);
            nm.itemNew = Describe(n);
            NotifyToParent(Core(), &nm.hdr, TVN_SELCHANGED);
        }
        return true;
    }

    // Only the low two bits of code choose the action and higher flags are ignored. A zero action
    // returns false and changes nothing.
    bool Expand(Node* n, UINT code)
    {
        if (n == nullptr) return false;
        const bool was = (n->state & TVIS_EXPANDED) != 0;
        bool now = was;
        switch (code & 0x3) {
        case TVE_EXPAND:
            now = true;
            break;
        case TVE_COLLAPSE:
            now = false;
            break;
        case TVE_TOGGLE:
            now = !was;
            break;
        default:
            return false;
        }
        if (now)
            n->state |= TVIS_EXPANDED;
        else
            n->state &= ~TVIS_EXPANDED;
        // The walk includes m_root, and when n is an ancestor of the caret the caret moves to n
        // with notifications. If the parent vetoes, the caret stays where it was.
        if (!now && m_caret != nullptr) {
            // The caret does not stay hidden inside a collapsed item.
            for (Node* p = m_caret->parent; p != nullptr; p = p->parent) {
                if (p == n) {
                    Select(n);
                    break;
                }
            }
        }
        Relayout();
        return true;
    }

    // Answers TVM_GETNEXTITEM. An unknown handle makes the sibling, parent and visible-neighbour
    // queries return null.
    HTREEITEM Next(HTREEITEM h, UINT code) const
    {
        Node* n = Find(h);
        auto sibling = [&](int d) -> Node* {
            if (n == nullptr) return nullptr;
            // Every node Find returns has a parent, which is m_root for top-level items, so this
            // dereference has a target.
            const auto& l = n->parent->children;
            const auto it = std::find(l.begin(), l.end(), n);
            const auto idx = (it - l.begin()) + d;
            return idx >= 0 && idx < static_cast<long>(l.size()) ? l[static_cast<size_t>(idx)] : nullptr;
        };
        switch (code) {
        case TVGN_ROOT:
            return m_root.children.empty() ? nullptr : H(m_root.children.front());
        case TVGN_CARET:
            return H(m_caret);
        case TVGN_NEXT:
            return H(sibling(1));
        case TVGN_PREVIOUS:
            return H(sibling(-1));
        case TVGN_PARENT:
            // Top-level items report no parent, because m_root has no handle.
            return n != nullptr && n->parent != &m_root ? H(n->parent) : nullptr;
        case TVGN_CHILD: {
            // Null or TVI_ROOT asks for the first top-level item.
            const Node* p = (h == nullptr || h == TVI_ROOT) ? &m_root : n;
            return p != nullptr && !p->children.empty() ? H(p->children.front()) : nullptr;
        }
        case TVGN_FIRSTVISIBLE: {
            const auto rows = Rows();
            // m_top is the first row shown; on an empty tree it is past the end, so the result is
            // null.
            return m_top < static_cast<int>(rows.size()) ? H(rows[static_cast<size_t>(m_top)].first) : nullptr;
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            const auto rows = Rows();
            // Hidden and unknown items have no row, so they have no visible neighbour.
            const int r = RowOf(n);
            if (r < 0) return nullptr;
            const int k = r + (code == TVGN_NEXTVISIBLE ? 1 : -1);
            return k >= 0 && k < static_cast<int>(rows.size()) ? H(rows[static_cast<size_t>(k)].first) : nullptr;
        }
        default:
            return nullptr;
        }
    }

    // Expands every collapsed ancestor so the item gets a row, then scrolls to that row.
    void EnsureVisible(Node* n)
    {
        if (n == nullptr) return;
        for (Node* p = n->parent; p != nullptr && p != &m_root; p = p->parent)
            p->state |= TVIS_EXPANDED;
        ScrollToRow(RowOf(n));
    }

    // Swaps state image 1 and 2, turns any other non-zero index into 2, and leaves 0 (no check
    // box) alone. For example, state bits 0x1000 become 0x2000. No notification is sent.
    void ToggleCheckBox(Node* n)
    {
        const UINT img = (n->state & TVIS_STATEIMAGEMASK) >> 12;
        if (img == 0) return;
        n->state = (n->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(img == 2 ? 1 : 2);
        update();
    }

protected:
    // Sends one NM_CUSTOMDRAW stage carrying the current colours, copies back any colours the
    // parent changed, and returns the parent's CDRF_ flags. The rectangle is passed with exclusive
    // right and bottom edges.
    LRESULT CustomDraw(HDC hdc, DWORD stage, const QRect& rc, Node* n, UINT itemState, COLORREF* text, COLORREF* back,
                       int level)
    {
        NMTVCUSTOMDRAW cd{};
        cd.nmcd.dwDrawStage = stage;
        cd.nmcd.hdc = hdc;
        cd.nmcd.rc = RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
        cd.nmcd.dwItemSpec = reinterpret_cast<uintptr_t>(H(n));
        cd.nmcd.uItemState = itemState;
        cd.nmcd.lItemlParam = n != nullptr ? n->data : 0;
        cd.clrText = text != nullptr ? *text : 0;
        cd.clrTextBk = back != nullptr ? *back : 0;
        cd.iLevel = level;
        const LRESULT r = NotifyToParent(Core(), &cd.nmcd.hdr, NM_CUSTOMDRAW);
        if (text != nullptr) *text = cd.clrText;
        if (back != nullptr) *back = cd.clrTextBk;
        return r;
    }

    // Fills the background, sends CDDS_PREPAINT, then draws the rows from m_top. Per-item stages
    // are sent only if the prepaint answer asked for them, and the final postpaint only if it was
    // requested.
    void paintEvent(QPaintEvent* e) override
    {
        HDC hdc = BeginPaintDc(this, e->rect());
        Dc* dc = LookupDc(hdc);
        const QColor bk = m_crBk == CLR_NONE ? QColor(Qt::white) : ToQColor(m_crBk);
        if (QPainter* p = PreparePainter(dc)) p->fillRect(rect(), bk);
        const LRESULT pre = CustomDraw(hdc, CDDS_PREPAINT, rect(), nullptr, 0, nullptr, nullptr, 0);
        const auto rows = Rows();
        // Goes up to one row past the visible count so a partly shown last row is drawn, clamped
        // to the last row; on an empty tree last is -1 and nothing is drawn.
        const int last = std::min(static_cast<int>(rows.size()) - 1, m_top + VisibleRows());
        for (int r = m_top; r <= last; ++r) {
            Node* n = rows[static_cast<size_t>(r)].first;
            const RowGeom g = Geometry(n, r);
            const bool sel = n == m_caret;
            UINT itemState = 0;
            if (sel) itemState |= CDIS_SELECTED;
            if (sel && hasFocus()) itemState |= CDIS_FOCUS;
            // Starts from the default colours, then applies selection colours: highlight colours
            // when focused, or button face colours with TVS_SHOWSELALWAYS when not.
            COLORREF text = m_crText == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : m_crText;
            COLORREF back = m_crBk == CLR_NONE ? 0xFFFFFF : m_crBk;
            if (sel && (hasFocus() || (Style() & TVS_SHOWSELALWAYS))) {
                text = hasFocus() ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
                back = hasFocus() ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
            }
            LRESULT item = CDRF_DODEFAULT;
            if (pre & CDRF_NOTIFYITEMDRAW) {
                item = CustomDraw(hdc, CDDS_ITEMPREPAINT, g.row, n, itemState, &text, &back,
                                  rows[static_cast<size_t>(r)].second);
            }
            // CDRF_SKIPDEFAULT leaves the whole row to the parent, but the item postpaint is still
            // sent when asked for.
            if (!(item & CDRF_SKIPDEFAULT)) {
                QPainter* p = PreparePainter(dc);
                p->setFont(font());
                const bool hasKids = !n->children.empty() || n->cChildren > 0;
                if (hasKids && !g.button.isNull()) {
                    p->setPen(QColor(0x80, 0x80, 0x80));
                    p->fillRect(g.button, Qt::white);
                    p->drawRect(g.button.adjusted(0, 0, -1, -1));
                    p->setPen(Qt::black);
                    const QPoint c = g.button.center();
                    p->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
                    // The horizontal stroke is always drawn, and the vertical one is added for a
                    // collapsed item, making a plus sign.
                    if (!(n->state & TVIS_EXPANDED)) p->drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
                }
                const UINT img = (n->state & TVIS_STATEIMAGEMASK) >> 12;
                if (!g.stateIcon.isNull() && m_pState != nullptr) {
                    // After drawing through hdc, later Qt drawing uses a freshly prepared painter,
                    // which is why p is reassigned.
                    DrawImageListImage(m_pState->GetSafeHandle(), static_cast<int>(img), hdc, g.stateIcon.left(),
                                       g.stateIcon.top());
                    p = PreparePainter(dc);
                }
                if (!g.icon.isNull() && m_pNormal != nullptr) {
                    // The caret node always uses selImage, whether or not the tree has focus.
                    DrawImageListImage(m_pNormal->GetSafeHandle(), sel ? n->selImage : n->image, hdc, g.icon.left(),
                                       g.icon.top());
                    p = PreparePainter(dc);
                }
                p->setFont(font());
                // Only a shown selection gets a filled label background, so a custom-draw
                // background colour has no visible effect on other rows.
                if (sel && (hasFocus() || (Style() & TVS_SHOWSELALWAYS))) p->fillRect(g.label, ToQColor(back));
                p->setPen(ToQColor(text));
                p->drawText(g.label.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, n->text);
            }
            if (item & CDRF_NOTIFYPOSTPAINT) {
                CustomDraw(hdc, CDDS_ITEMPOSTPAINT, g.row, n, itemState, &text, &back,
                           rows[static_cast<size_t>(r)].second);
            }
        }
        if (pre & CDRF_NOTIFYPOSTPAINT) CustomDraw(hdc, CDDS_POSTPAINT, rect(), nullptr, 0, nullptr, nullptr, 0);
        FreeDc(dc);
    }

    // Takes focus, hit tests, and records the node and flags for the release. A left press on the
    // button toggles expansion, and one on the label or icon selects; presses on the indent or
    // right of the label change nothing.
    void mousePressEvent(QMouseEvent* e) override
    {
        setFocus(Qt::MouseFocusReason);
        UINT flags = 0;
        Node* n = HitTest(e->pos(), &flags);
        m_pressFlags = flags;
        m_pressNode = n;
        if (e->button() != Qt::LeftButton || n == nullptr) return;
        if (flags & TVHT_ONITEMBUTTON) {
            Expand(n, TVE_TOGGLE);
        } else if (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) {
            Select(n);
        }
    }

    // Sends NM_CLICK with an empty header. A check box toggles only when the press and the release
    // both landed on the same item's state icon and the style has TVS_CHECKBOXES.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        NMHDR hdr{};
        if (e->button() == Qt::LeftButton) {
            UINT flags = 0;
            Node* n = HitTest(e->pos(), &flags);
            const LRESULT veto = NotifyToParent(Core(), &hdr, NM_CLICK);
            // A non-zero answer stops the tree's own check-box handling of the click.
            if (veto == 0 && (Style() & TVS_CHECKBOXES) && n != nullptr && n == m_pressNode &&
                (flags & TVHT_ONITEMSTATEICON) && (m_pressFlags & TVHT_ONITEMSTATEICON)) {
                ToggleCheckBox(n);
            }
        } else if (e->button() == Qt::RightButton) {
            NotifyToParent(Core(), &hdr, NM_RCLICK);
        }
        m_pressNode = nullptr;
    }

    // When NM_DBLCLK gets a zero answer, a double click on the label or icon toggles expansion;
    // the first press has already selected the item.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) return;
        UINT flags = 0;
        Node* n = HitTest(e->pos(), &flags);
        NMHDR hdr{};
        if (NotifyToParent(Core(), &hdr, NM_DBLCLK) == 0 && n != nullptr &&
            (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) {
            Expand(n, TVE_TOGGLE);
        }
    }

    // TVN_KEYDOWN is sent for every key and its answer is ignored. With no caret (r = -1), both Up
    // and Down select the first row. Left collapses an expanded item or goes to its parent, and
    // Right expands or moves to the first child. Other keys go to the base class.
    void keyPressEvent(QKeyEvent* e) override
    {
        NMTVKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(VirtualKeyFromQt(e->key()));
        NotifyToParent(Core(), &kd.hdr, TVN_KEYDOWN);
        const auto rows = Rows();
        const int r = RowOf(m_caret);
        switch (e->key()) {
        case Qt::Key_Up:
            if (r > 0)
                Select(rows[static_cast<size_t>(r - 1)].first);
            else if (r < 0 && !rows.empty())
                Select(rows.front().first);
            break;
        case Qt::Key_Down:
            if (r + 1 < static_cast<int>(rows.size())) Select(rows[static_cast<size_t>(r + 1)].first);
            break;
        case Qt::Key_Left:
            if (m_caret != nullptr) {
                // An expanded item with no real children counts as a leaf here, so Left moves to
                // its parent.
                if ((m_caret->state & TVIS_EXPANDED) && !m_caret->children.empty())
                    Expand(m_caret, TVE_COLLAPSE);
                else if (m_caret->parent != &m_root)
                    Select(m_caret->parent);
            }
            break;
        case Qt::Key_Right:
            // Items that only declare children through cChildren cannot be expanded with Right.
            if (m_caret != nullptr && !m_caret->children.empty()) {
                if (!(m_caret->state & TVIS_EXPANDED))
                    Expand(m_caret, TVE_EXPAND);
                else
                    Select(m_caret->children.front());
            }
            break;
        case Qt::Key_Space:
            if ((Style() & TVS_CHECKBOXES) && m_caret != nullptr) ToggleCheckBox(m_caret);
            break;
        default:
            ScrolledRowsWidget::keyPressEvent(e);
            break;
        }
    }

private:
    // Returns true with *pResult set for the messages it handles, and false to pass all others on.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        switch (message) {
        case TVM_INSERTITEM: {
            const auto* ins = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
            *pResult = ins != nullptr ? reinterpret_cast<LRESULT>(Insert(*ins)) : 0;
            return true;
        }
        case TVM_SETITEM: {
            const auto* it = reinterpret_cast<const TVITEM*>(lParam);
            *pResult = it != nullptr && SetItem(*it) ? TRUE : FALSE;
            return true;
        }
        case TVM_GETITEM: {
            auto* it = reinterpret_cast<TVITEM*>(lParam);
            *pResult = it != nullptr && GetItem(it) ? TRUE : FALSE;
            return true;
        }
        case TVM_SELECTITEM: {
            auto* h = reinterpret_cast<HTREEITEM>(lParam);
            Node* n = Find(h);
            // A null handle with TVGN_CARET clears the selection, while an unknown non-null handle
            // fails.
            if (h != nullptr && n == nullptr) {
                *pResult = FALSE;
            } else if (wParam == TVGN_CARET) {
                *pResult = Select(n) ? TRUE : FALSE;
            } else if (wParam == TVGN_FIRSTVISIBLE && n != nullptr) {
                // Ancestors are expanded first so RowOf finds a row, and then that row becomes the
                // top row directly.
                EnsureVisible(n);
                m_top = RowOf(n);
                Relayout();
                *pResult = TRUE;
            } else {
                *pResult = FALSE;
            }
            return true;
        }
        case TVM_GETNEXTITEM:
            *pResult = reinterpret_cast<LRESULT>(Next(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
            return true;
        case TVM_EXPAND:
            *pResult = Expand(Find(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam)) ? TRUE : FALSE;
            return true;
        case TVM_HITTEST: {
            auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
            if (info == nullptr) {
                *pResult = 0;
                return true;
            }
            // flags is always written, and the item is null for TVHT_NOWHERE.
            info->hItem = H(HitTest(QPoint(info->pt.x, info->pt.y), &info->flags));
            *pResult = reinterpret_cast<LRESULT>(info->hItem);
            return true;
        }
        case TVM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lParam);
            if (rc == nullptr) {
                *pResult = FALSE;
                return true;
            }
            HTREEITEM h = nullptr;
            std::memcpy(&h, rc, sizeof(h));  // the item handle comes in the rectangle
            Node* n = Find(h);
            // Items under a collapsed parent have no row, so the request fails.
            const int r = n != nullptr ? RowOf(n) : -1;
            if (r < 0) {
                *pResult = FALSE;
                return true;
            }
            const RowGeom g = Geometry(n, r);
            // A non-zero wParam asks for the label rectangle only; zero gives the full row across
            // the widget.
            const QRect q = wParam != 0 ? g.label : g.row;
            *rc = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
            *pResult = TRUE;
            return true;
        }
        // Asks the dialog manager to pass arrow keys and characters through to the tree.
        case WM_GETDLGCODE:
            *pResult = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return true;
        default:
            return false;
        }
    }

    Node* m_pressNode = nullptr;
    UINT m_pressFlags = 0;
};

namespace {
QWidget* MakeTree(const CREATESTRUCT& cs, QWidget* parent)
{
    return new TreeWidget(parent, static_cast<DWORD>(cs.style));
}

}  // namespace

// Registers MakeTree under SysTreeView32, the same class name that CTreeCtrl::Create passes to
// CWnd::Create.
void RegisterTreeCtrlFactories() { RegisterWidgetFactory(L"SysTreeView32", &MakeTree); }

}  // namespace win::ui

using win::ui::TreeWidget;

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

QWidget* CTreeCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return win::ui::MakeTree(cs, pParent); }

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"SysTreeView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

// Null when no widget is attached, which the wrappers that bypass messages check before use.
TreeWidget* CTreeCtrl::Tree() const { return win::ui::WidgetOf<TreeWidget>(this); }

namespace {
LRESULT Msg(const CTreeCtrl* p, UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessage(p->m_hWnd, m, w, l); }
}  // namespace

// Fills in text only, so all other item fields are zero.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCT ins{};
    ins.hParent = hParent;
    ins.hInsertAfter = hInsertAfter;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPTSTR>(lpszItem);
    return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* pInsert)
{
    return reinterpret_cast<HTREEITEM>(Msg(this, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pInsert)));
}

// Calls Remove directly, so a null handle deletes every item, the same as DeleteAllItems.
BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) { return Tree() != nullptr && Tree()->Remove(hItem) ? TRUE : FALSE; }
BOOL CTreeCtrl::DeleteAllItems() { return Tree() != nullptr && Tree()->Remove(TVI_ROOT) ? TRUE : FALSE; }
// Counts all items, including those under collapsed parents.
UINT CTreeCtrl::GetCount() const { return Tree() != nullptr ? static_cast<UINT>(Tree()->m_nodes.size()) : 0; }

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    TreeWidget* t = Tree();
    TreeWidget::Node* n = t != nullptr ? t->Find(hItem) : nullptr;
    return n != nullptr ? CString(n->text.toStdWString().c_str()) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem)
{
    TVITEM it{};
    it.mask = TVIF_TEXT;
    it.hItem = hItem;
    it.pszText = const_cast<LPTSTR>(lpszItem);
    return SetItem(&it);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = hItem;
    // Returns 0 both for an unknown item and for stored data of 0.
    return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = hItem;
    it.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&it);
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    TVITEM it{};
    it.mask = TVIF_STATE;
    it.hItem = hItem;
    it.stateMask = nStateMask;
    // TVIS_SELECTED shows up only for the caret item.
    return GetItem(&it) ? it.state & nStateMask : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
{
    TVITEM it{};
    it.mask = TVIF_STATE;
    it.hItem = hItem;
    // Passing TVIS_SELECTED in both nState and nStateMask selects without any notification.
    it.state = nState;
    it.stateMask = nStateMask;
    return SetItem(&it);
}

BOOL CTreeCtrl::GetItem(TVITEM* pItem) const
{
    return static_cast<BOOL>(Msg(this, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
}
BOOL CTreeCtrl::SetItem(TVITEM* pItem)
{
    return static_cast<BOOL>(Msg(this, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
}
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    return static_cast<BOOL>(Msg(this, TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    TVITEM it{};
    it.mask = TVIF_CHILDREN;
    it.hItem = hItem;
    // True for an item with real children or with a non-zero declared count.
    return GetItem(&it) && it.cChildren != 0 ? TRUE : FALSE;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const
{
    return reinterpret_cast<HTREEITEM>(Msg(this, TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
}

BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode)
{
    return static_cast<BOOL>(Msg(this, TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
}

// Wraps the point in TVHITTESTINFO and copies the flags back out for the caller.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO info{};
    info.pt = pt;
    HTREEITEM h = HitTest(&info);
    if (pFlags != nullptr) *pFlags = info.flags;
    return h;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const
{
    return reinterpret_cast<HTREEITEM>(Msg(this, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
}

// The handle is written into the start of the rectangle, as TVM_GETITEMRECT reads it. On success
// the rectangle is replaced with client coordinates; on failure it still holds the handle bytes.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    if (lpRect == nullptr) return FALSE;
    std::memcpy(lpRect, &hItem, sizeof(hItem));
    return static_cast<BOOL>(
        Msg(this, TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), reinterpret_cast<LPARAM>(lpRect)));
}

// Any type other than TVSIL_STATE selects the normal list. Relayout refreshes the row height,
// which depends on the state list, and the previous pointer is returned.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    TreeWidget* t = Tree();
    if (t == nullptr) return nullptr;
    CImageList*& slot = nImageListType == TVSIL_STATE ? t->m_pState : t->m_pNormal;
    CImageList* old = std::exchange(slot, pImageList);
    t->Relayout();
    return old;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const
{
    TreeWidget* t = Tree();
    if (t == nullptr) return nullptr;
    return nImageListType == TVSIL_STATE ? t->m_pState : t->m_pNormal;
}

// Reaches the widget directly, and an unknown handle returns FALSE.
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem)
{
    TreeWidget* t = Tree();
    TreeWidget::Node* n = t != nullptr ? t->Find(hItem) : nullptr;
    if (n == nullptr) return FALSE;
    t->EnsureVisible(n);
    return TRUE;
}

// CLR_NONE brings back the default colours that paintEvent uses.
BOOL CTreeCtrl::SetBkColor(COLORREF clr) { return win::ui::SetWidgetColour(Tree(), &win::ui::TreeWidget::m_crBk, clr); }

BOOL CTreeCtrl::SetTextColor(COLORREF clr)
{
    return win::ui::SetWidgetColour(Tree(), &win::ui::TreeWidget::m_crText, clr);
}

// The same height that RowHeight reports to the scrolling base.
int CTreeCtrl::GetItemHeight() const { return Tree() != nullptr ? Tree()->ItemHeight() : 0; }
