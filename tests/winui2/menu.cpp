// Menus from tables and built in code; popup menus driven with synthetic keys deliver their command.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <win/ui/Menu.h>

#include "Support.h"

namespace {

// Resource number under which RegisterTestMenu stores the table and LoadMenu finds it; the number
// 424242 below is never registered, so loading it fails.
constexpr UINT IDR_TEST_MENU = 9001;
// Distinct command numbers, so the command a popup delivers names exactly one item of the table.
constexpr UINT ID_OPEN = 32771, ID_SAVE = 32772, ID_DISABLED = 32773, ID_EXPORT_TXT = 32774, ID_EXPORT_KML = 32775;

// Builds a bar with one "File" popup of five items in this order: Open, a separator, a grayed
// item, Save, and an "Export" popup holding TXT and KML. Both tests that load IDR_TEST_MENU call
// it first, so each passes whichever runs first.
void RegisterTestMenu()
{
    RegisterMenuTemplate(IDR_TEST_MENU,
                         {{MF_POPUP,
                           0,
                           L"&File",
                           {{MF_STRING, ID_OPEN, L"&Open\tCtrl+O", {}},
                            {MF_SEPARATOR, 0, nullptr, {}},
                            {MF_GRAYED, ID_DISABLED, L"Disabled", {}},
                            {MF_STRING, ID_SAVE, L"&Save", {}},
                            {MF_POPUP,
                             0,
                             L"Export",
                             {{MF_STRING, ID_EXPORT_TXT, L"TXT", {}}, {MF_STRING, ID_EXPORT_KML, L"KML", {}}}}}}});
}

// Presses the keys in the popup menu once it is open (the menu runs its own loop).
void PressInPopup(std::vector<int> keys)
{
    // Heap-allocated and polled every 10 ms because TrackPopupMenu blocks in the menu's own loop
    // until it closes; keys can only reach the menu from inside that loop, so this must be armed
    // before tracking starts.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, keys]() {
        QWidget* popup = QApplication::activePopupWidget();
        // Until the popup is shown, keep polling; keys sent earlier would reach no menu.
        if (popup == nullptr || !popup->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        for (int key : keys) {
            // Looked up again for each key, since a key may open a submenu or close the menu and
            // change which popup is active.
            QWidget* target = QApplication::activePopupWidget();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
        }
    });
    timer->start();
}

TEST(Winui2Menu, TableMenuStructureAndEdits)
{
    RegisterTestMenu();
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_TEST_MENU));
    // An unregistered number fails instead of giving an empty menu.
    EXPECT_FALSE(CMenu().LoadMenu(424242));
    ASSERT_EQ(bar.GetMenuItemCount(), 1);
    CMenu* file = bar.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemCount(), 5);
    EXPECT_EQ(file->GetMenuItemID(0), ID_OPEN);
    EXPECT_EQ(file->GetMenuItemID(1), 0u);           // separator
    EXPECT_EQ(file->GetMenuItemID(4), 0xFFFFFFFFu);  // submenu
    // A position past the end answers 0, the same as a separator.
    EXPECT_EQ(file->GetMenuItemID(9), 0u);
    EXPECT_EQ(bar.GetSubMenu(3), nullptr);

    // Check marks by command, found in submenus too; the answer is the previous state.
    EXPECT_EQ(bar.CheckMenuItem(ID_EXPORT_KML, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(bar.CheckMenuItem(ID_EXPORT_KML, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // MF_BYCOMMAND is zero, so this is a lookup by command as well; a command found nowhere
    // answers 0xFFFFFFFF instead of a previous state.
    EXPECT_EQ(bar.CheckMenuItem(12345, MF_CHECKED), 0xFFFFFFFFu);
    // The grayed flag from the table is kept in the item's state bits.
    EXPECT_NE(file->GetMenuState(ID_DISABLED, MF_BYCOMMAND) & MF_GRAYED, 0u);

    CString text;
    file->GetMenuString(0, text, MF_BYPOSITION);
    // The text comes back whole, with the mnemonic marker and the tab-separated accelerator.
    EXPECT_STREQ(text.GetString(), L"&Open\tCtrl+O");

    // Removing a submenu leaves it alive for whoever holds its handle; deleting destroys it.
    HMENU exportMenu = ::GetSubMenu(*file, 4);
    ASSERT_TRUE(file->RemoveMenu(4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(exportMenu));
    EXPECT_EQ(file->GetMenuItemCount(), 4);
    // The kept handle goes back in as position 4, so the following DeleteMenu destroys it, unlike
    // RemoveMenu.
    ASSERT_TRUE(file->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(exportMenu), L"Export again"));
    ASSERT_TRUE(file->DeleteMenu(4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(exportMenu));
    EXPECT_TRUE(file->RemoveMenu(ID_SAVE, MF_BYCOMMAND));
    // The item is already gone, so the second removal fails.
    EXPECT_FALSE(file->RemoveMenu(ID_SAVE, MF_BYCOMMAND));
    EXPECT_TRUE(file->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(file->AppendMenu(MF_STRING, 777, L"Appended"));
    // Four items, then the separator and this one make six; the last, at position 5, carries 777.
    EXPECT_EQ(file->GetMenuItemID(file->GetMenuItemCount() - 1), 777u);

    HMENU h = bar.m_hMenu;
    EXPECT_EQ(bar.GetSafeHmenu(), h);
    EXPECT_EQ(bar.GetSubMenu(42), nullptr);
    bar.DestroyMenu();
    EXPECT_FALSE(IsMenu(h));
    // Once destroyed, the handle no longer maps to any CMenu object.
    EXPECT_EQ(CMenu::FromHandle(h), nullptr);
}

// Without TPM_RETURNCMD the choice is not returned but sent to the owner as a command, which
// CNotifySink records in m_commands.
TEST(Winui2Menu, TrackedPopupPostsTheChosenCommandToItsOwner)
{
    RegisterTestMenu();
    CNotifySink owner;
    ASSERT_TRUE(owner.CreateSink());
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_TEST_MENU));
    CMenu* file = bar.GetSubMenu(0);
    ASSERT_NE(file, nullptr);

    // Down moves past the separator and the disabled item: Open, then Save.
    PressInPopup({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_TRUE(file->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 20, 20, &owner));
    // The command may arrive after TrackPopupMenu returns, so events are pumped until one is
    // recorded.
    ASSERT_TRUE(PumpUntil([&] { return !owner.m_commands.empty(); }));
    ASSERT_EQ(owner.m_commands.size(), 1u);
    EXPECT_EQ(owner.m_commands[0].second, ID_SAVE);
    EXPECT_EQ(owner.m_commands[0].first, 0u);
}

TEST(Winui2Menu, ReturnCmdGivesTheCommandAndEscapeGivesZero)
{
    CNotifySink owner;
    ASSERT_TRUE(owner.CreateSink());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 10, L"Ten");
    popup.AppendMenu(MF_STRING, 20, L"Twenty");
    popup.CheckMenuItem(20, MF_CHECKED);

    PressInPopup({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 20);
    PressInPopup({Qt::Key_Escape});
    // Escape closes the menu without a choice, which TPM_RETURNCMD reports as 0.
    EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 0);
    // Lets anything queued arrive before checking that TPM_RETURNCMD returned the commands rather
    // than also sending them to the owner.
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.m_commands.empty());
}

}  // namespace
