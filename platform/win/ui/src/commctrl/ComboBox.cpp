// Combo boxes on QComboBox: a drop-down list or an editable box, items with item data. CBN_SELCHANGE
// goes to the parent when the user picks an item, not when the program sets the selection.

#include <QComboBox>
#include <QLineEdit>

#include "commctrl/ControlSupport.h"
#include <win/ui/CommCtrl.h>

using namespace win::ui;

namespace {

// A Qt combo box that answers CB_* messages through m_controlDefault and reports user actions to
// the parent through CommandToParent.
class ComboWidget : public WndWidget<QComboBox> {
public:
    explicit ComboWidget(QWidget* parent, DWORD style) : WndWidget<QComboBox>(parent)
    {
        WindowCore* core = Core();
        core->m_bPlain = false;
        // The low two style bits pick the type. CBS_DROPDOWN and CBS_SIMPLE get an editable line,
        // and any other value gives a list-only box.
        const DWORD type = style & 0x3;
        setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        // Pressing Enter in the edit line never adds the typed text as an item, so items change
        // only through the messages below.
        setInsertPolicy(QComboBox::NoInsert);
        setMaxVisibleItems(20);
        connect(this, QOverload<int>::of(&QComboBox::activated), this,
                [this](int) { CommandToParent(Core(), CBN_SELCHANGE); });
        if (isEditable()) {
            // textEdited fires only for typing, so text set through m_setText raises no
            // CBN_EDITCHANGE.
            connect(lineEdit(), &QLineEdit::textEdited, this, [this]() { CommandToParent(Core(), CBN_EDITCHANGE); });
        }
        // On a list-only box, setting the window text is ignored.
        core->m_setText = [this](const QString& t) {
            if (isEditable()) {
                setEditText(t);
            }
        };
        // A list-only box with no selection reports empty text, even though items exist.
        core->m_getText = [this]() {
            return isEditable() ? currentText() : (currentIndex() >= 0 ? currentText() : QString());
        };
        core->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
    }

    // MakeCombo sets this from CBS_SORT after construction. When it is true, Insert ignores the
    // requested index.
    bool m_sorted = false;

private:
    // Sorted boxes place the new item after every case-insensitively equal or smaller item, so "b"
    // into ["A","B","c"] lands at 2. Unsorted boxes append for any negative index and return
    // CB_ERR past the end. Each new item starts with item data 0.
    int Insert(int index, const QString& text)
    {
        if (m_sorted) {
            index = 0;
            while (index < count() && QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0) {
                ++index;
            }
        } else if (index < 0 || index > count()) {
            if (index > count()) {
                return CB_ERR;
            }
            index = count();
        }
        // An inserted item never becomes the selection of a drop-down list by itself.
        const QSignalBlocker block(this);
        // QComboBox selects the first item inserted into an empty list-only box, so a box with no
        // selection is put back to none. Blocked signals keep either step from notifying.
        const int cur = currentIndex();
        insertItem(index, text, QVariant::fromValue<qulonglong>(0));
        if (cur < 0) {
            setCurrentIndex(-1);
        }
        return index;
    }

    // Starts just after startAfter and wraps, checking every item once. With n=3 and startAfter=1
    // it checks 2, 0, 1. A start of -1 or one out of range begins at item 0. Matching ignores case
    // and is a prefix match unless exact is set.
    int Find(int startAfter, const QString& text, bool exact) const
    {
        const int n = count();
        if (n == 0) {
            return CB_ERR;
        }
        const int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
        for (int k = 1; k <= n; ++k) {
            const int i = (start + k) % n;
            const QString t = itemText(i);
            const bool hit =
                exact ? QString::compare(t, text, Qt::CaseInsensitive) == 0 : t.startsWith(text, Qt::CaseInsensitive);
            if (hit) {
                return i;
            }
        }
        return CB_ERR;
    }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        // wParam and lParam are reread per message: wParam is an index, and lParam is a string
        // pointer, item data, or an output buffer.
        const int index = static_cast<int>(wParam);
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        switch (message) {
        case CB_ADDSTRING:
            *pResult = Insert(-1, ToQ(text));
            return true;
        case CB_INSERTSTRING:
            *pResult = Insert(index, ToQ(text));
            return true;
        // On success the result is the number of items that remain.
        case CB_DELETESTRING:
            if (index < 0 || index >= count()) {
                *pResult = CB_ERR;
            } else {
                const QSignalBlocker block(this);
                removeItem(index);
                *pResult = count();
            }
            return true;
        case CB_RESETCONTENT: {
            const QSignalBlocker block(this);
            clear();
            *pResult = CB_OKAY;
            return true;
        }
        case CB_GETCOUNT:
            *pResult = count();
            return true;
        case CB_GETCURSEL:
            *pResult = currentIndex() >= 0 ? currentIndex() : CB_ERR;
            return true;
        // Any out-of-range index, such as -1, clears the selection and still returns CB_ERR. No
        // notification is sent either way.
        case CB_SETCURSEL: {
            const QSignalBlocker block(this);
            if (index < 0 || index >= count()) {
                setCurrentIndex(-1);
                *pResult = CB_ERR;
            } else {
                setCurrentIndex(index);
                *pResult = index;
            }
            return true;
        }
        // Item data is stored as qulonglong, so a pointer-sized value comes back unchanged.
        case CB_GETITEMDATA:
            *pResult = (index < 0 || index >= count()) ? CB_ERR : static_cast<LRESULT>(itemData(index).toULongLong());
            return true;
        case CB_SETITEMDATA:
            if (index < 0 || index >= count()) {
                *pResult = CB_ERR;
            } else {
                setItemData(index, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
                *pResult = CB_OKAY;
            }
            return true;
        // Counts wchar_t units of the same string CB_GETLBTEXT copies, without the terminator.
        case CB_GETLBTEXTLEN:
            *pResult =
                (index < 0 || index >= count()) ? CB_ERR : static_cast<LRESULT>(itemText(index).toStdWString().size());
            return true;
        // No buffer size is passed, so the caller must supply room for the CB_GETLBTEXTLEN length
        // plus one.
        case CB_GETLBTEXT: {
            if (index < 0 || index >= count() || lParam == 0) {
                *pResult = CB_ERR;
                return true;
            }
            const std::wstring t = itemText(index).toStdWString();
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            std::copy(t.begin(), t.end(), out);
            out[t.size()] = L'\0';
            *pResult = static_cast<LRESULT>(t.size());
            return true;
        }
        case CB_FINDSTRING:
            *pResult = Find(index, ToQ(text), false);
            return true;
        case CB_FINDSTRINGEXACT:
            *pResult = Find(index, ToQ(text), true);
            return true;
        // Uses prefix matching and selects without sending CBN_SELCHANGE. The result is the found
        // index or CB_ERR.
        case CB_SELECTSTRING: {
            const int i = Find(index, ToQ(text), false);
            if (i >= 0) {
                const QSignalBlocker block(this);
                setCurrentIndex(i);
            }
            *pResult = i;
            return true;
        }
        case CB_SHOWDROPDOWN:
            if (wParam != 0) {
                showPopup();
            } else {
                hidePopup();
            }
            *pResult = TRUE;
            return true;
        // 0 means the default of 32767. List-only boxes ignore the limit but still return TRUE.
        case CB_LIMITTEXT:
            if (isEditable()) {
                lineEdit()->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
            }
            *pResult = TRUE;
            return true;
        // Messages not handled here go to the window's default handling.
        default:
            return false;
        }
    }
};

// Both the registered factory and CComboBox::CreateWidget build through here, so CBS_SORT is
// honoured either way.
QWidget* MakeCombo(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* w = new ComboWidget(parent, static_cast<DWORD>(cs.style));
    w->m_sorted = (static_cast<DWORD>(cs.style) & CBS_SORT) != 0;
    return w;
}

}  // namespace

void win::ui::RegisterComboBoxFactories() { RegisterWidgetFactory(L"COMBOBOX", &MakeCombo); }

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

QWidget* CComboBox::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return MakeCombo(cs, pParent); }

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

namespace {
// Every wrapper goes through SendMessage, so it reaches OnMessage exactly as a raw message would.
LRESULT Msg(const CComboBox* p, UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessage(p->m_hWnd, m, w, l); }
}  // namespace

int CComboBox::AddString(LPCTSTR s)
{
    return static_cast<int>(Msg(this, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)));
}
int CComboBox::InsertString(int i, LPCTSTR s)
{
    return static_cast<int>(Msg(this, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
}
int CComboBox::DeleteString(UINT i) { return static_cast<int>(Msg(this, CB_DELETESTRING, i)); }
void CComboBox::ResetContent() { Msg(this, CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(Msg(this, CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(Msg(this, CB_GETCURSEL)); }
int CComboBox::SetCurSel(int n) { return static_cast<int>(Msg(this, CB_SETCURSEL, static_cast<WPARAM>(n))); }
DWORD_PTR CComboBox::GetItemData(int i) const
{
    return static_cast<DWORD_PTR>(Msg(this, CB_GETITEMDATA, static_cast<WPARAM>(i)));
}
int CComboBox::SetItemData(int i, DWORD_PTR d)
{
    return static_cast<int>(Msg(this, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
}
int CComboBox::GetLBText(int i, LPTSTR s) const
{
    return static_cast<int>(Msg(this, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
}
// Asks for the length first and allocates one more character for the terminator. An invalid index
// gives an empty string.
void CComboBox::GetLBText(int i, CString& r) const
{
    const int n = GetLBTextLen(i);
    if (n < 0) {
        r.Empty();
        return;
    }
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    GetLBText(i, buf.data());
    r = buf.c_str();
}
int CComboBox::GetLBTextLen(int i) const
{
    return static_cast<int>(Msg(this, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)));
}
int CComboBox::FindString(int a, LPCTSTR s) const
{
    return static_cast<int>(Msg(this, CB_FINDSTRING, static_cast<WPARAM>(a), reinterpret_cast<LPARAM>(s)));
}
int CComboBox::FindStringExact(int a, LPCTSTR s) const
{
    return static_cast<int>(Msg(this, CB_FINDSTRINGEXACT, static_cast<WPARAM>(a), reinterpret_cast<LPARAM>(s)));
}
int CComboBox::SelectString(int a, LPCTSTR s)
{
    return static_cast<int>(Msg(this, CB_SELECTSTRING, static_cast<WPARAM>(a), reinterpret_cast<LPARAM>(s)));
}
void CComboBox::ShowDropDown(BOOL b) { Msg(this, CB_SHOWDROPDOWN, static_cast<WPARAM>(b)); }
