// Report lists: columns, items with sub-items, check boxes, selection, text callbacks and owner data,
// painted with the layer's GDI and reporting to the parent with WM_NOTIFY.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <vector>

#include "gdi/GdiInternal.h"
#include "commctrl/ControlSupport.h"
#include "commctrl/ScrolledRows.h"
#include <win/ui/CommCtrl.h>

namespace win::ui {

namespace {
// Side of the check box in pixels. It also sets the minimum row height.
constexpr int kCheckBox = 13;
// State image index 1 means unchecked and 2 means checked, held in the LVIS_STATEIMAGEMASK bits.
// GetCheck shifts by 12 to read the index back.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);
}  // namespace

// The widget holds the list's whole model. CListCtrl reaches it through List() and edits its
// fields directly.
class ListWidget : public ScrolledRowsWidget {
public:
    struct Column {
        QString text;
        int fmt = LVCFMT_LEFT;
        int width = 0;
    };
    struct Item {
        std::vector<QString> texts;  // sub-item texts, index = column
        std::vector<bool> callback;  // text asked from the parent
        // The item's lParam, sent back in notifications.
        LPARAM data = 0;
        UINT state = 0;
    };

    ListWidget(QWidget* parent, DWORD style) : ScrolledRowsWidget(parent, style)
    {
        // Routes the core's default handling here, so WM_GETDLGCODE is answered by OnMessage.
        Core()->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
    }

    // ---- model ----
    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    std::map<int, UINT> m_ownerStates;  // owner data: states of items by index
    // With LVS_OWNERDATA no items are stored: the count is set by SetItemCount, and texts are
    // always asked with LVN_GETDISPINFO.
    int m_ownerCount = 0;
    DWORD m_exStyle = 0;
    COLORREF m_crBk = 0xFFFFFF;
    COLORREF m_crText = 0x000000;
    // CLR_NONE skips the per-row fill in paintEvent.
    COLORREF m_crTextBk = 0xFFFFFF;
    // Index of the item most recently selected, or -1. Insert and Remove shift it along with the
    // items.
    int m_selectionMark = -1;

    bool OwnerData() const { return (Style() & LVS_OWNERDATA) != 0; }
    int Count() const { return OwnerData() ? m_ownerCount : static_cast<int>(m_items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    int RowCount() const override { return Count(); }
    // Example: a 13-pixel font gives max(17, 17) = 17, and a 16-pixel font gives 20.
    int RowHeight() const override { return std::max(fontMetrics().height() + 4, kCheckBox + 4); }
    int HeaderHeight() const override { return (Style() & LVS_NOCOLUMNHEADER) ? 0 : RowHeight() + 2; }

    // Out-of-range indexes, and owner-data items never changed, read as 0.
    UINT State(int i) const
    {
        if (!Valid(i)) return 0;
        if (OwnerData()) {
            auto it = m_ownerStates.find(i);
            return it == m_ownerStates.end() ? 0 : it->second;
        }
        return m_items[static_cast<size_t>(i)].state;
    }

    // Changes the state bits of one item and tells the parent; returns false for a bad index.
    bool ChangeState(int i, UINT state, UINT mask)
    {
        if (!Valid(i)) return false;
        const UINT old = State(i);
        const UINT now = (old & ~mask) | (state & mask);
        // An unchanged state does not repaint or notify, so LVN_ITEMCHANGED reports only real
        // changes.
        if (now == old) return true;
        if (OwnerData()) {
            m_ownerStates[i] = now;
        } else {
            m_items[static_cast<size_t>(i)].state = now;
        }
        // The mark moves only when an item becomes selected, not when one is deselected.
        if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) {
            m_selectionMark = i;
        }
        UpdateRow(i);
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.iSubItem = 0;
        nm.uNewState = now;
        nm.uOldState = old;
        nm.uChanged = LVIF_STATE;
        nm.lParam = OwnerData() ? 0 : m_items[static_cast<size_t>(i)].data;
        // Sent after the new state is stored, so a parent that reads the state back sees it.
        NotifyToParent(Core(), &nm.hdr, LVN_ITEMCHANGED);
        return true;
    }

    // Selecting with mask -1 on all items (the class library's "every item" index).
    void ChangeAll(UINT state, UINT mask)
    {
        // Each item changes and notifies separately.
        for (int i = 0; i < Count(); ++i) {
            ChangeState(i, state, mask);
        }
    }

    // Clears selection and focus on every other item, then selects and focuses i. An invalid i
    // leaves nothing selected.
    void SelectOnly(int i)
    {
        for (int k = 0; k < Count(); ++k) {
            if (k != i && (State(k) & (LVIS_SELECTED | LVIS_FOCUSED))) {
                ChangeState(k, 0, LVIS_SELECTED | LVIS_FOCUSED);
            }
        }
        if (Valid(i)) {
            ChangeState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }

    QString Text(int i, int sub) const
    {
        if (!Valid(i) || sub < 0) return QString();
        // Texts come from storage unless the list is owner data or that sub-item was set with
        // LPSTR_TEXTCALLBACK.
        bool ask = OwnerData();
        if (!ask) {
            const Item& it = m_items[static_cast<size_t>(i)];
            if (sub < static_cast<int>(it.callback.size()) && it.callback[static_cast<size_t>(sub)]) {
                ask = true;
            } else {
                return sub < static_cast<int>(it.texts.size()) ? it.texts[static_cast<size_t>(sub)] : QString();
            }
        }
        std::vector<wchar_t> buffer(1024, L'\0');
        NMLVDISPINFO di{};
        di.item.mask = LVIF_TEXT;
        di.item.iItem = i;
        di.item.iSubItem = sub;
        di.item.pszText = buffer.data();
        di.item.cchTextMax = static_cast<int>(buffer.size());
        di.item.lParam = OwnerData() ? 0 : m_items[static_cast<size_t>(i)].data;
        NotifyToParent(const_cast<ListWidget*>(this)->Core(), &di.hdr, LVN_GETDISPINFO);
        // A parent that leaves pszText null, or at the callback marker, gives an empty text.
        if (di.item.pszText == nullptr || di.item.pszText == LPSTR_TEXTCALLBACK) return QString();
        // The parent may point pszText at its own text instead of filling the buffer.
        if (di.item.pszText == buffer.data()) {
            // Forces a terminator in the last slot, so a parent that fills all 1024 characters
            // gives at most 1023.
            buffer.back() = L'\0';
        }
        return QString::fromWCharArray(di.item.pszText);
    }

    void SetText(int i, int sub, LPCTSTR text)
    {
        // Callers check that i is valid. Both vectors grow together, so texts and callback always
        // have the same length. Example: setting sub-item 3 on an item with one text grows both to
        // 4, and entries 1 and 2 read as empty.
        Item& it = m_items[static_cast<size_t>(i)];
        const size_t n = static_cast<size_t>(sub) + 1;
        if (it.texts.size() < n) {
            it.texts.resize(n);
            it.callback.resize(n, false);
        }
        const bool cb = text == LPSTR_TEXTCALLBACK;
        it.callback[static_cast<size_t>(sub)] = cb;
        it.texts[static_cast<size_t>(sub)] = cb ? QString() : ToQ(text);
        UpdateRow(i);
    }

    int Insert(int index, LPCTSTR text, LPARAM data, UINT state, bool hasParam)
    {
        // Owner-data lists refuse inserts. The index is clamped, so -5 inserts at 0 and any index
        // past the end appends.
        if (OwnerData()) return -1;
        index = std::clamp(index, 0, static_cast<int>(m_items.size()));
        Item it;
        it.data = hasParam ? data : 0;
        it.state = state;
        // With check boxes on, an item given no state image starts unchecked.
        if ((m_exStyle & LVS_EX_CHECKBOXES) && (it.state & LVIS_STATEIMAGEMASK) == 0) {
            it.state |= kUnchecked;
        }
        m_items.insert(m_items.begin() + index, it);
        SetText(index, 0, text);
        // A mark at or after the insert point moves down with its item.
        if (m_selectionMark >= index) ++m_selectionMark;
        Relayout();
        return index;
    }

    bool Remove(int index)
    {
        if (OwnerData() || !Valid(index)) return false;
        m_items.erase(m_items.begin() + index);
        // Removing the marked item clears the mark.
        if (m_selectionMark == index)
            m_selectionMark = -1;
        else if (m_selectionMark > index)
            --m_selectionMark;
        Relayout();
        return true;
    }

    int NextItem(int start, UINT flags) const
    {
        // Searches strictly after start, so -1 begins at item 0. Only LVNI_SELECTED and
        // LVNI_FOCUSED filter; other flags match the next item.
        for (int i = start + 1; i < Count(); ++i) {
            const UINT s = State(i);
            if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
            return i;
        }
        return -1;
    }

    // ---- geometry ----
    int ColumnLeft(int col) const
    {
        // Sum of the widths before col; a col past the end sums them all. Example: widths 100, 50
        // and 80 give ColumnLeft(2) = 150 and ColumnLeft(3) = 230, the right edge.
        int x = 0;
        for (int c = 0; c < col && c < static_cast<int>(m_columns.size()); ++c)
            x += m_columns[static_cast<size_t>(c)].width;
        return x;
    }
    QRect RowRect(int i) const
    {
        const int y = RowTopY(i);
        int w = ColumnLeft(static_cast<int>(m_columns.size()));
        // At least 1 wide, so a list with no columns still has non-empty row rectangles.
        return QRect(0, y, std::max(w, 1), RowHeight());
    }
    QRect CellRect(int i, int col) const
    {
        const QRect r = RowRect(i);
        // A column past the end has zero width.
        const int w = col < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(col)].width : 0;
        return QRect(ColumnLeft(col), r.top(), w, r.height());
    }
    QRect CheckRect(int i) const
    {
        const QRect r = RowRect(i);
        // Example: in a 17-pixel row the box starts 3 pixels in from the left and (17 - 13) / 2 =
        // 2 pixels down.
        return QRect(r.left() + 3, r.top() + (r.height() - kCheckBox) / 2, kCheckBox, kCheckBox);
    }
    QRect LabelRect(int i) const
    {
        QRect r = CellRect(i, 0);
        // With check boxes the label starts 13 + 6 = 19 pixels into column 0.
        if (m_exStyle & LVS_EX_CHECKBOXES) r.setLeft(r.left() + kCheckBox + 6);
        return r;
    }

    int HitTest(const QPoint& p, UINT* flags, int* sub = nullptr) const
    {
        // Both outputs are reset first, so every -1 return reports LVHT_NOWHERE.
        if (flags) *flags = LVHT_NOWHERE;
        if (sub) *sub = -1;
        const int i = RowAtY(p.y());
        if (i < 0) return -1;
        if (!Valid(i) || p.x() < 0) return -1;
        const int right = ColumnLeft(static_cast<int>(m_columns.size()));
        if (p.x() >= right) return -1;
        int col = 0;
        // Picks the last column whose left edge is at or before x. Example: with widths 100 and
        // 50, x = 120 gives column 1.
        while (col + 1 < static_cast<int>(m_columns.size()) && p.x() >= ColumnLeft(col + 1))
            ++col;
        if (sub) *sub = col;
        UINT f = 0;
        // The box lies inside column 0, so it is tested before the label.
        if ((m_exStyle & LVS_EX_CHECKBOXES) && CheckRect(i).contains(p)) {
            f = LVHT_ONITEMSTATEICON;
        } else if (col == 0 || (m_exStyle & LVS_EX_FULLROWSELECT)) {
            f = LVHT_ONITEMLABEL;
        } else {
            // Sub-items of a list without full-row select are not part of the item.
            if (flags) *flags = LVHT_NOWHERE;
            return -1;
        }
        if (flags) *flags = f;
        return i;
    }

    void UpdateRow(int i)
    {
        // Only rows from m_top through m_top + VisibleRows() are repainted. The widget's width is
        // added, so the area right of the columns is covered too.
        if (i >= m_top && i <= m_top + VisibleRows()) update(RowRect(i).adjusted(0, 0, width(), 0));
    }

    void EnsureVisible(int i)
    {
        if (!Valid(i)) return;
        ScrollToRow(i);
    }

    void ToggleCheck(int i)
    {
        const UINT img = State(i) & LVIS_STATEIMAGEMASK;
        // Checked becomes unchecked; any other state image becomes checked.
        ChangeState(i, img == kChecked ? kUnchecked : kChecked, LVIS_STATEIMAGEMASK);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        HDC hdc = BeginPaintDc(this, e->rect());
        Dc* dc = LookupDc(hdc);
        QPainter* p = PreparePainter(dc);
        p->setFont(font());
        p->fillRect(rect(), ToQColor(m_crBk));
        // Selection shows when focused or with LVS_SHOWSELALWAYS. Without focus it is drawn in
        // button colours instead of highlight colours.
        const bool showSel = hasFocus() || (Style() & LVS_SHOWSELALWAYS);
        const bool fullRow = (m_exStyle & LVS_EX_FULLROWSELECT) != 0;
        const int right = ColumnLeft(static_cast<int>(m_columns.size()));
        // Header.
        if (HeaderHeight() > 0) {
            for (size_t c = 0; c < m_columns.size(); ++c) {
                const QRect hr(ColumnLeft(static_cast<int>(c)), 0, m_columns[c].width, HeaderHeight());
                if (hr.width() <= 0) continue;  // zero-width columns are hidden
                p->fillRect(hr, ToQColor(GetSysColor(COLOR_BTNFACE)));
                p->setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
                p->drawLine(hr.right(), hr.top(), hr.right(), hr.bottom());
                p->drawLine(hr.left(), hr.bottom(), hr.right(), hr.bottom());
                p->setPen(ToQColor(GetSysColor(COLOR_BTNTEXT)));
                const QRect text = hr.adjusted(4, 0, -4, 0);
                p->drawText(text, Align(m_columns[c].fmt) | Qt::AlignVCenter,
                            p->fontMetrics().elidedText(m_columns[c].text, Qt::ElideRight, text.width()));
            }
        }
        // Rows scrolled up under the header are clipped so they cannot paint over it.
        p->setClipRect(QRect(0, HeaderHeight(), width(), height() - HeaderHeight()));
        // The last row to paint is bounded by the count, so an empty list paints no rows.
        const int last = std::min(Count() - 1, m_top + VisibleRows());
        for (int i = m_top; i <= last; ++i) {
            const UINT state = State(i);
            const bool sel = (state & LVIS_SELECTED) && showSel;
            const QColor selBack =
                hasFocus() ? ToQColor(GetSysColor(COLOR_HIGHLIGHT)) : ToQColor(GetSysColor(COLOR_BTNFACE));
            const QColor selText =
                hasFocus() ? ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)) : ToQColor(GetSysColor(COLOR_BTNTEXT));
            if (m_crTextBk != CLR_NONE) {
                p->fillRect(RowRect(i).adjusted(0, 0, 0, 0), ToQColor(m_crTextBk));
            }
            for (size_t c = 0; c < m_columns.size(); ++c) {
                // Column 0 uses the label rectangle so its text starts after the check box.
                QRect cell = c == 0 ? LabelRect(i) : CellRect(i, static_cast<int>(c));
                if (cell.width() <= 0) continue;
                // Without full-row select, only column 0 of a selected item is highlighted.
                const bool hl = sel && (fullRow || c == 0);
                if (hl) p->fillRect(cell, selBack);
                p->setPen(hl ? selText : ToQColor(m_crText));
                // As the system's list does: a text too long for its column ends in an ellipsis.
                const QRect text = cell.adjusted(4, 0, -4, 0);
                p->drawText(text, Align(m_columns[c].fmt) | Qt::AlignVCenter,
                            p->fontMetrics().elidedText(Text(i, static_cast<int>(c)), Qt::ElideRight, text.width()));
            }
            if (m_exStyle & LVS_EX_CHECKBOXES) {
                const QRect cb = CheckRect(i);
                p->fillRect(cb, Qt::white);
                p->setPen(QColor(0x33, 0x33, 0x33));
                p->drawRect(cb.adjusted(0, 0, -1, -1));
                // Checked is a filled black square inside the box.
                if ((state & LVIS_STATEIMAGEMASK) == kChecked) {
                    p->fillRect(cb.adjusted(3, 3, -3, -3), Qt::black);
                }
            }
        }
        if (m_exStyle & LVS_EX_GRIDLINES) {
            p->setPen(ToQColor(GetSysColor(COLOR_BTNFACE)));
            const int bottom = HeaderHeight() + (last - m_top + 1) * RowHeight();
            // Horizontal lines continue down to the widget's bottom, past the last item.
            for (int y = HeaderHeight() + RowHeight() - 1; y <= std::max(bottom, height()); y += RowHeight()) {
                p->drawLine(0, y, right, y);
            }
            for (size_t c = 1; c <= m_columns.size(); ++c) {
                const int x = ColumnLeft(static_cast<int>(c)) - 1;
                p->drawLine(x, HeaderHeight(), x, height());
            }
        }
        // Releases the DC taken by BeginPaintDc.
        FreeDc(dc);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        setFocus(Qt::MouseFocusReason);
        UINT flags = 0;
        const int i = HitTest(e->pos(), &flags);
        m_pressItem = i;
        m_pressFlags = flags;
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
            // Ctrl counts only in multi-selection lists.
            const bool ctrl = (e->modifiers() & Qt::ControlModifier) && !(Style() & LVS_SINGLESEL);
            if (i < 0) {
                // A left click on empty space deselects everything unless Ctrl is held.
                if (e->button() == Qt::LeftButton && !ctrl) ChangeAll(0, LVIS_SELECTED);
            } else if (flags & LVHT_ONITEMSTATEICON) {
                // A click on the check box leaves the selection as it is.
            } else if (ctrl && e->button() == Qt::LeftButton) {
                ChangeState(i, (State(i) & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
            } else if (!(State(i) & LVIS_SELECTED) || e->button() == Qt::LeftButton) {
                SelectOnly(i);
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        UINT flags = 0;
        int sub = -1;
        const int i = HitTest(e->pos(), &flags, &sub);
        NMITEMACTIVATE nm{};
        nm.iItem = i;
        nm.iSubItem = std::max(sub, 0);
        nm.ptAction = POINT{e->pos().x(), e->pos().y()};
        nm.uKeyFlags = 0;
        if (e->button() == Qt::LeftButton) {
            // NM_CLICK goes out for every left release, including on empty space with iItem -1.
            const LRESULT veto = NotifyToParent(Core(), &nm.hdr, NM_CLICK);
            // A non-zero answer to the click stops the list's own handling of it (the check box).
            if (veto == 0 && i >= 0 && i == m_pressItem && (flags & LVHT_ONITEMSTATEICON) &&
                (m_pressFlags & LVHT_ONITEMSTATEICON)) {
                // A toggle needs both the press and the release on the same item's box.
                ToggleCheck(i);
            }
        } else if (e->button() == Qt::RightButton) {
            NotifyToParent(Core(), &nm.hdr, NM_RCLICK);
        }
        m_pressItem = -1;
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) {
            return;
        }
        int sub = -1;
        UINT flags = 0;
        const int i = HitTest(e->pos(), &flags, &sub);
        // The second press of a double click selects as a single press does.
        if (i >= 0 && !(flags & LVHT_ONITEMSTATEICON)) SelectOnly(i);
        NMITEMACTIVATE nm{};
        nm.iItem = i;
        nm.iSubItem = std::max(sub, 0);
        nm.ptAction = POINT{e->pos().x(), e->pos().y()};
        NotifyToParent(Core(), &nm.hdr, NM_DBLCLK);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // With no focused item focus is -1, so Down and Up both go to item 0. In an empty list
        // Valid fails and nothing changes.
        int focus = NextItem(-1, LVNI_FOCUSED);
        switch (e->key()) {
        case Qt::Key_Up:
            focus = std::max(0, focus - 1);
            break;
        case Qt::Key_Down:
            focus = std::min(Count() - 1, focus + 1);
            break;
        case Qt::Key_Home:
            focus = 0;
            break;
        case Qt::Key_End:
            focus = Count() - 1;
            break;
        case Qt::Key_Space:
            // Space toggles the focused item's box and leaves the selection unchanged.
            if ((m_exStyle & LVS_EX_CHECKBOXES) && Valid(focus)) ToggleCheck(focus);
            return;
        default:
            ScrolledRowsWidget::keyPressEvent(e);
            return;
        }
        if (Valid(focus)) {
            SelectOnly(focus);
            EnsureVisible(focus);
        }
    }

private:
    static Qt::Alignment Align(int fmt)
    {
        // Only the low two bits of the format choose the alignment.
        switch (fmt & 0x3) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
        }
    }

    bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT* pResult)
    {
        if (message == WM_GETDLGCODE) {
            *pResult = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return true;
        }
        return false;
    }

    // Item and hit flags of the last press, checked on release so a check toggles only when the
    // press and release match.
    int m_pressItem = -1;
    UINT m_pressFlags = 0;
};

namespace {
QWidget* MakeList(const CREATESTRUCT& cs, QWidget* parent)
{
    return new ListWidget(parent, static_cast<DWORD>(cs.style));
}

}  // namespace

// Registered under the class name that Create passes to CWnd::Create.
void RegisterListCtrlFactories() { RegisterWidgetFactory(L"SysListView32", &MakeList); }

}  // namespace win::ui

using win::ui::ListWidget;

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

QWidget* CListCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return win::ui::MakeList(cs, pParent); }

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"SysListView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

// nullptr before the window exists, or when its widget is not a ListWidget.
ListWidget* CListCtrl::List() const { return win::ui::WidgetOf<ListWidget>(this); }

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    ListWidget* w = List();
    if (w == nullptr) return 0;
    const DWORD old = std::exchange(w->m_exStyle, dwNewStyle);
    // Turning check boxes on gives stored items that have no state image the unchecked image.
    // Owner-data states are not touched.
    if ((dwNewStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        for (auto& it : w->m_items) {
            if ((it.state & LVIS_STATEIMAGEMASK) == 0) it.state |= win::ui::kUnchecked;
        }
    }
    w->Relayout();
    return old;
}
DWORD CListCtrl::GetExtendedStyle() const { return List() != nullptr ? List()->m_exStyle : 0; }

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int)
{
    ListWidget* w = List();
    if (w == nullptr || nCol < 0) return -1;
    // A column index past the end appends.
    nCol = std::min(nCol, static_cast<int>(w->m_columns.size()));
    ListWidget::Column c;
    c.text = win::ui::ToQ(lpszColumnHeading);
    c.fmt = nFormat;
    // A negative width sizes the column to its heading plus 16 pixels.
    c.width = nWidth >= 0 ? nWidth : w->fontMetrics().horizontalAdvance(c.text) + 16;
    w->m_columns.insert(w->m_columns.begin() + nCol, c);
    for (auto& it : w->m_items) {
        // Sub-item texts follow their columns; column 0 keeps the item text.
        if (nCol > 0 && static_cast<int>(it.texts.size()) > nCol) {
            // Only items that already have an entry at that position shift. Shorter vectors read
            // missing entries as empty anyway.
            it.texts.insert(it.texts.begin() + nCol, QString());
            it.callback.insert(it.callback.begin() + nCol, false);
        }
    }
    w->Relayout();
    return nCol;
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    ListWidget* w = List();
    if (w == nullptr || nCol < 0 || nCol >= static_cast<int>(w->m_columns.size())) return FALSE;
    w->m_columns.erase(w->m_columns.begin() + nCol);
    for (auto& it : w->m_items) {
        // Only items holding an entry at nCol lose one.
        if (static_cast<int>(it.texts.size()) > nCol) {
            it.texts.erase(it.texts.begin() + nCol);
            it.callback.erase(it.callback.begin() + nCol);
        }
    }
    w->Relayout();
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    ListWidget* w = List();
    if (w == nullptr || nCol < 0 || nCol >= static_cast<int>(w->m_columns.size())) return 0;
    return w->m_columns[static_cast<size_t>(nCol)].width;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    ListWidget* w = List();
    if (w == nullptr || nCol < 0 || nCol >= static_cast<int>(w->m_columns.size()) || cx < 0) return FALSE;
    w->m_columns[static_cast<size_t>(nCol)].width = cx;
    w->Relayout();
    return TRUE;
}

int CListCtrl::GetColumnCount() const { return List() != nullptr ? static_cast<int>(List()->m_columns.size()) : 0; }

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    ListWidget* w = List();
    return w != nullptr ? w->Insert(nItem, lpszItem, 0, 0, false) : -1;
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    ListWidget* w = List();
    if (w == nullptr || pItem == nullptr) return -1;
    // State bits outside stateMask are dropped; without LVIF_STATE the state is 0.
    const UINT state = (pItem->mask & LVIF_STATE) ? (pItem->state & pItem->stateMask) : 0;
    // Without LVIF_TEXT the item text is empty. lParam is kept only with LVIF_PARAM.
    return w->Insert(pItem->iItem, (pItem->mask & LVIF_TEXT) ? pItem->pszText : L"", pItem->lParam, state,
                     (pItem->mask & LVIF_PARAM) != 0);
}

BOOL CListCtrl::DeleteItem(int nItem) { return List() != nullptr && List()->Remove(nItem) ? TRUE : FALSE; }

BOOL CListCtrl::DeleteAllItems()
{
    ListWidget* w = List();
    if (w == nullptr) return FALSE;
    w->m_items.clear();
    w->m_ownerStates.clear();
    w->m_ownerCount = 0;
    w->m_selectionMark = -1;
    // Scrolls back to the top, since the old top row no longer exists.
    w->m_top = 0;
    w->Relayout();
    return TRUE;
}

int CListCtrl::GetItemCount() const { return List() != nullptr ? List()->Count() : 0; }

BOOL CListCtrl::SetItemCount(int nItems)
{
    ListWidget* w = List();
    if (w == nullptr || nItems < 0) return FALSE;
    // Only owner-data lists change; for others the call returns TRUE and does nothing. Stored
    // states past the new count are dropped. Example: shrinking from 10 to 5 drops a state kept
    // for item 7.
    if (w->OwnerData()) {
        w->m_ownerCount = nItems;
        for (auto it = w->m_ownerStates.begin(); it != w->m_ownerStates.end();) {
            it = it->first >= nItems ? w->m_ownerStates.erase(it) : std::next(it);
        }
        w->Relayout();
    }
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    ListWidget* w = List();
    // Owner-data lists keep no texts, so setting one fails.
    if (w == nullptr || w->OwnerData() || !w->Valid(nItem) || nSubItem < 0) return FALSE;
    w->SetText(nItem, nSubItem, lpszText);
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    ListWidget* w = List();
    if (w == nullptr) return CString();
    return CString(w->Text(nItem, nSubItem).toStdWString().c_str());
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    ListWidget* w = List();
    if (w == nullptr || w->OwnerData() || !w->Valid(nItem)) return FALSE;
    w->m_items[static_cast<size_t>(nItem)].data = static_cast<LPARAM>(dwData);
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    ListWidget* w = List();
    if (w == nullptr || w->OwnerData() || !w->Valid(nItem)) return 0;
    return static_cast<DWORD_PTR>(w->m_items[static_cast<size_t>(nItem)].data);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    ListWidget* w = List();
    if (w == nullptr) return FALSE;
    // -1 applies the change to every item.
    if (nItem == -1) {
        w->ChangeAll(nState, nMask);
        return TRUE;
    }
    // In single-selection lists every other item is deselected first, each with its own
    // notification.
    if ((nState & nMask & LVIS_SELECTED) && (w->Style() & LVS_SINGLESEL)) {
        for (int k = 0; k < w->Count(); ++k) {
            if (k != nItem) w->ChangeState(k, 0, LVIS_SELECTED);
        }
    }
    return w->ChangeState(nItem, nState, nMask) ? TRUE : FALSE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    return List() != nullptr ? List()->State(nItem) & nMask : 0;
}

BOOL CListCtrl::GetCheck(int nItem) const
{
    // The state image index sits at bit 12; index 2 means checked.
    return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck)
{
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    return List() != nullptr ? List()->NextItem(nItem, static_cast<UINT>(nFlags)) : -1;
}

int CListCtrl::GetSelectedCount() const
{
    int n = 0;
    // Each step scans only from the previous hit onward, so the whole count is one pass over the
    // items.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        ++n;
    return n;
}

int CListCtrl::GetSelectionMark() const { return List() != nullptr ? List()->m_selectionMark : -1; }

namespace {
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    ListWidget* w = List();
    if (w == nullptr || lpRect == nullptr || !w->Valid(nItem)) return FALSE;
    switch (nCode) {
    case LVIR_LABEL:
        *lpRect = ToRect(w->LabelRect(nItem));
        break;
    case LVIR_ICON:
        *lpRect = ToRect(w->CheckRect(nItem));
        break;
    default:
        *lpRect = ToRect(w->RowRect(nItem));
        break;
    }
    return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int, CRect& ref) const
{
    ListWidget* w = List();
    if (w == nullptr || !w->Valid(iItem) || iSubItem < 0 || iSubItem >= static_cast<int>(w->m_columns.size()))
        return FALSE;
    // Sub-item 0 reports the whole row, not just column 0.
    ref = CRect(ToRect(iSubItem == 0 ? w->RowRect(iItem) : w->CellRect(iItem, iSubItem)));
    return TRUE;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    ListWidget* w = List();
    return w != nullptr ? w->HitTest(QPoint(pt.x, pt.y), pFlags) : -1;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* pInfo) const
{
    ListWidget* w = List();
    if (w == nullptr || pInfo == nullptr) return -1;
    // The item index is stored in the structure and also returned.
    pInfo->iItem = w->HitTest(QPoint(pInfo->pt.x, pInfo->pt.y), &pInfo->flags, &pInfo->iSubItem);
    return pInfo->iItem;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL)
{
    ListWidget* w = List();
    if (w == nullptr || !w->Valid(nItem)) return FALSE;
    w->EnsureVisible(nItem);
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int nFirst, int nLast)
{
    ListWidget* w = List();
    if (w == nullptr || nFirst > nLast) return FALSE;
    // The range is clamped to existing items; the rows are then repainted.
    for (int i = std::max(nFirst, 0); i <= nLast && i < w->Count(); ++i)
        w->UpdateRow(i);
    return TRUE;
}

// FALSE before the window exists.
BOOL CListCtrl::SetBkColor(COLORREF cr) { return win::ui::SetWidgetColour(List(), &win::ui::ListWidget::m_crBk, cr); }
BOOL CListCtrl::SetTextColor(COLORREF cr)
{
    return win::ui::SetWidgetColour(List(), &win::ui::ListWidget::m_crText, cr);
}
BOOL CListCtrl::SetTextBkColor(COLORREF cr)
{
    return win::ui::SetWidgetColour(List(), &win::ui::ListWidget::m_crTextBk, cr);
}
COLORREF CListCtrl::GetBkColor() const { return List() != nullptr ? List()->m_crBk : 0; }
COLORREF CListCtrl::GetTextColor() const { return List() != nullptr ? List()->m_crText : 0; }
COLORREF CListCtrl::GetTextBkColor() const { return List() != nullptr ? List()->m_crTextBk : 0; }
int CListCtrl::GetTopIndex() const { return List() != nullptr ? List()->m_top : 0; }
// Rows that fit below the header, as computed by the scrolling base widget.
int CListCtrl::GetCountPerPage() const { return List() != nullptr ? List()->VisibleRows() : 0; }
