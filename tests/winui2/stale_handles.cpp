// Menus, image lists and dropped-file handles are table numbers like window handles: once their
// object is gone every call on them answers an error, and no number names an object of another kind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <win/ui/CommCtrl.h>
#include <win/ui/Gdi.h>
#include <win/ui/Menu.h>
#include <win/ui/Shell.h>

#include "Support.h"

namespace {

// A name printed when the check fails, and a check that returns true when the call gave its error
// answer.
struct ErrorCase {
    const char* call;
    std::function<bool()> answersError;
};

// EXPECT rather than ASSERT, so every case is tried and each failing one is reported by name.
void ExpectErrors(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases) {
        EXPECT_TRUE(c.answersError()) << c.call;
    }
}

constexpr UINT ID_ITEM = 41001;
constexpr UINT ID_IN_SUB = 41002;

TEST(Winui2StaleHandles, DestroyedMenuAnswersErrorsAndItsNumberIsNotReused)
{
    // The submenu is attached as item 1 and then destroyed along with its parent, as the second
    // IsMenu check below shows.
    const HMENU menu = ::CreatePopupMenu();
    const HMENU sub = ::CreatePopupMenu();
    ASSERT_TRUE(::AppendMenu(sub, MF_STRING, ID_IN_SUB, L"In sub"));
    ASSERT_TRUE(::AppendMenu(menu, MF_STRING, ID_ITEM, L"Item"));
    ASSERT_TRUE(::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Sub"));
    ASSERT_EQ(::GetMenuItemCount(menu), 2);
    ASSERT_EQ(::GetSubMenu(menu, 1), sub);
    ASSERT_TRUE(::DestroyMenu(menu));

    // TrackPopupMenu needs an owner window, and its handle also serves as a number of the wrong
    // kind.
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    // A live menu, used to show that appending the dead submenu to it fails.
    const HMENU fresh = ::CreatePopupMenu();
    CMenu attach;
    ExpectErrors({
        {"IsMenu", [&] { return !::IsMenu(menu); }},
        {"IsMenu of the submenu destroyed with it", [&] { return !::IsMenu(sub); }},
        {"GetMenuItemCount", [&] { return ::GetMenuItemCount(menu) == -1; }},
        {"GetSubMenu", [&] { return ::GetSubMenu(menu, 1) == nullptr; }},
        {"AppendMenu", [&] { return !::AppendMenu(menu, MF_STRING, ID_ITEM, L"Again"); }},
        {"AppendMenu of it as a popup",
         [&] { return !::AppendMenu(fresh, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"S"); }},
        {"TrackPopupMenu", [&] { return !::TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.m_hWnd, nullptr); }},
        {"DestroyMenu again", [&] { return !::DestroyMenu(menu); }},
        {"CMenu::FromHandle", [&] { return CMenu::FromHandle(menu) == nullptr; }},
        {"CMenu::Attach", [&] { return !attach.Attach(sub); }},
        {"a window handle taken for a menu", [&] { return !::IsMenu(reinterpret_cast<HMENU>(owner.m_hWnd)); }},
    });
    // The refused append left the live menu empty.
    EXPECT_EQ(::GetMenuItemCount(fresh), 0);

    // Many menus made afterwards never get the old numbers.
    std::vector<HMENU> later;
    // Two hundred new menus, and none reuses a destroyed number, so a stale handle cannot reach a
    // later menu.
    for (int i = 0; i < 200; ++i) {
        later.push_back(::CreatePopupMenu());
        EXPECT_NE(later.back(), menu);
        EXPECT_NE(later.back(), sub);
    }
    for (HMENU h : later) {
        EXPECT_TRUE(::DestroyMenu(h));
    }
    EXPECT_TRUE(::DestroyMenu(fresh));
}

TEST(Winui2StaleHandles, ItemOfADestroyedSubmenuIsNotFoundThroughItsParent)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    const HMENU sub = ::CreatePopupMenu();
    ASSERT_TRUE(::AppendMenu(sub, MF_STRING, ID_IN_SUB, L"In sub"));
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Sub"));
    // A popup item's state is MF_POPUP with its submenu's item count in bits 8 to 15; one item
    // gives 1 << 8.
    EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION), MF_POPUP | (1u << 8));
    // A lookup by command reaches into the submenu; the answer is the previous state.
    EXPECT_EQ(menu.CheckMenuItem(ID_IN_SUB, MF_CHECKED), MF_UNCHECKED);

    // The parent still lists the popup item, but what was under it is gone.
    ASSERT_TRUE(::DestroyMenu(sub));
    // After the submenu is destroyed the count bits drop to zero and only MF_POPUP is left.
    EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION), MF_POPUP);
    // The command is no longer found through the parent, so both calls answer 0xFFFFFFFF.
    EXPECT_EQ(menu.CheckMenuItem(ID_IN_SUB, MF_CHECKED), 0xFFFFFFFFu);
    EXPECT_EQ(menu.GetMenuState(ID_IN_SUB, MF_BYCOMMAND), 0xFFFFFFFFu);
    // The raw call and the wrapper both give null for the dead submenu.
    EXPECT_EQ(::GetSubMenu(menu.GetSafeHmenu(), 0), nullptr);
    EXPECT_EQ(menu.GetSubMenu(0), nullptr);
}

TEST(Winui2StaleHandles, DeletedImageListAnswersErrorsAndDrawsNothing)
{
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap strip;
    // A 32×16 strip filled blue becomes two 16×16 images when added, which is why the count is 2.
    ASSERT_TRUE(strip.CreateCompatibleBitmap(&mem, 32, 16));
    CBitmap* old = mem.SelectObject(&strip);
    mem.FillSolidRect(0, 0, 32, 16, RGB(0, 0, 200));
    mem.SelectObject(old);

    CImageList list;
    ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32, 0, 0));
    // Add answers the index of the first image it added.
    ASSERT_EQ(list.Add(&strip, CLR_NONE), 0);
    ASSERT_EQ(list.GetImageCount(), 2);
    // The raw handle is kept before deletion, so it can be used once it is stale.
    const HIMAGELIST stale = list.GetSafeHandle();
    ASSERT_TRUE(list.DeleteImageList());

    CBitmap target;
    // A white target, so any image drawn into it would show at the centre pixel.
    ASSERT_TRUE(target.CreateCompatibleBitmap(&mem, 16, 16));
    old = mem.SelectObject(&target);
    mem.FillSolidRect(0, 0, 16, 16, RGB(255, 255, 255));

    // A second object holding the old handle, as a control that kept it would.
    CImageList holder;
    // Holds the stale handle directly, without going through Create.
    holder.m_hImageList = stale;
    const HMENU menu = ::CreatePopupMenu();
    ExpectErrors({
        {"ImageListCount", [&] { return win::ui::ImageListCount(stale) == 0; }},
        {"ImageListSize",
         [&] {
             SIZE s = win::ui::ImageListSize(stale);
             return s.cx == 0 && s.cy == 0;
         }},
        {"GetImageCount", [&] { return holder.GetImageCount() == 0; }},
        {"GetImageSize",
         [&] {
             // Seeded with 7, to show that the failing call leaves the output untouched.
             SIZE s{7, 7};
             return !holder.GetImageSize(&s) && s.cx == 7;
         }},
        {"Draw", [&] { return !holder.Draw(&mem, 0, CPoint(0, 0), ILD_NORMAL); }},
        {"DeleteImageList again", [&] { return !holder.DeleteImageList(); }},
        {"a menu handle taken for an image list",
         [&] { return win::ui::ImageListCount(reinterpret_cast<HIMAGELIST>(menu)) == 0; }},
    });
    // Drawing through the stale handle leaves the white pixel unchanged.
    win::ui::DrawImageListImage(stale, 0, mem.GetSafeHdc(), 0, 0);
    EXPECT_EQ(mem.GetPixel(8, 8), RGB(255, 255, 255));
    mem.SelectObject(old);
    ::DestroyMenu(menu);
}

// Keeps the drop handle after the message has been handled, to test what a stale handle answers.
class CKeepDropWnd : public CWnd {
public:
    HDROP m_kept = nullptr;
    UINT m_countInside = 0;

protected:
    afx_msg void OnDropFiles(HDROP hDrop)
    {
        // Keeps the handle past the message without finishing it.
        m_kept = hDrop;
        // Index 0xFFFFFFFF asks for the number of files instead of a name.
        m_countInside = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeepDropWnd, CWnd)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

TEST(Winui2StaleHandles, DropHandleKeptPastItsMessageAnswersNothing)
{
    CKeepDropWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"drop", WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    // Delivers the two paths and the point as a drop message, which OnDropFiles records.
    win::ui::DeliverDroppedFiles(wnd.m_hWnd, {L"/tmp/a.h264", L"/tmp/b.h264"}, POINT{3, 4});
    ASSERT_EQ(wnd.m_countInside, 2u);
    // The handle from the finished message, now stale.
    const HDROP stale = wnd.m_kept;
    ASSERT_NE(stale, nullptr);

    // Both outputs are pre-filled, so a failing call can be shown to leave them untouched.
    wchar_t name[32] = L"untouched";
    POINT pt{-1, -1};
    ExpectErrors({
        {"DragQueryFile count", [&] { return DragQueryFile(stale, 0xFFFFFFFF, nullptr, 0) == 0; }},
        {"DragQueryFile name",
         [&] { return DragQueryFile(stale, 0, name, 32) == 0 && std::wstring(name) == L"untouched"; }},
        {"DragQueryPoint", [&] { return !DragQueryPoint(stale, &pt) && pt.x == -1; }},
        {"a window handle taken for a drop",
         [&] { return DragQueryFile(reinterpret_cast<HDROP>(wnd.m_hWnd), 0xFFFFFFFF, nullptr, 0) == 0; }},
    });
    DragFinish(stale);  // finishing twice is harmless

    // The next drop gets a new number; the old one still finds nothing.
    win::ui::DeliverDroppedFiles(wnd.m_hWnd, {L"/tmp/c.h264"}, POINT{0, 0});
    // The new drop reached the handler, which recorded a count of 1.
    EXPECT_EQ(wnd.m_countInside, 1u);
    EXPECT_NE(wnd.m_kept, stale);
    // Even after a newer drop, the old number finds no files.
    EXPECT_EQ(DragQueryFile(stale, 0xFFFFFFFF, nullptr, 0), 0u);
}

}  // namespace
