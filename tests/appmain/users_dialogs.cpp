// The user store and its dialogs, driven as the administrator drives them; the store file is read
// back after each change.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DlgUserInfo.h"
#include "DlgUserMgr.h"
#include "UserMgr.h"
#include "config_driver.h"
#include "win/files.h"
#include "win/registry.h"

namespace {

// Reads a whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// stat and content checks below then tell apart.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test gets a fresh directory under /tmp with XDG_CONFIG_HOME pointed into it, so the store
// the code under test writes is root/config/player/registry; TearDown puts the variable back and
// deletes the tree.
class UsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing six X characters in place, so the template must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/korvane-users-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        // Whether the variable existed is kept apart from its value, so TearDown can unset it
        // instead of leaving it set to an empty string.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (hadOld) oldConfig = old;
        // The third argument 1 overwrites any value inherited from the caller, so the store never
        // lands in a real configuration folder.
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        // The file the registry calls persist to under the redirected config folder; the tests
        // read it back directly to check permissions and that no password appears in it.
        store = root + "/config/player/registry";
        UseLanguage("english");
    }
    void TearDown() override
    {
        if (hadOld)
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The error_code overload keeps remove_all from throwing during TearDown when part of the
        // tree is already gone.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The hash the store holds for a user (read through the registry calls, as another tool would).
    std::wstring StoredValue(const wchar_t* key, const wchar_t* name)
    {
        HKEY h = nullptr;
        std::wstring out;
        // A missing key gives an empty string, which the delete checks rely on to show a value was
        // removed.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
        wchar_t buf[256] = {};
        // One wchar_t is held back from the size so the zero-initialised buffer always ends in a
        // terminator, whatever the query writes.
        DWORD size = sizeof(buf) - sizeof(wchar_t);
        if (RegQueryValueExW(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS) {
            // The returned byte count is converted to characters and only that many are kept.
            out.assign(buf, size / sizeof(wchar_t));
        }
        RegCloseKey(h);
        return out;
    }
    // Column 0 of every row in display order, so the tests can check both the content and the
    // sorting of the list.
    std::vector<std::wstring> ListRows(CDlgUserMgr* dlg)
    {
        std::vector<std::wstring> rows;
        for (int i = 0; i < dlg->m_list.GetItemCount(); ++i)
            rows.push_back(dlg->m_list.GetItemText(i, 0).str());
        return rows;
    }
    // Fills the user dialog and presses OK.
    static void Fill(CDlgUserInfo* d, const QString& name, const QString& pw, const QString& confirm)
    {
        if (!name.isNull()) TypeInto(d, CDlgUserInfo::IDC_EDIT_NAME, name);
        TypeInto(d, CDlgUserInfo::IDC_EDIT_PASSWORD, pw);
        if (!confirm.isNull()) TypeInto(d, CDlgUserInfo::IDC_EDIT_CONFIRM, confirm);
        ClickItem(d, IDOK);
    }

    std::string root, store, oldConfig;
    bool hadOld = false;
};

TEST_F(UsersTest, FirstUseSetsTheAdministratorPasswordThenOnlyTheRightOneOpensTheList)
{
    {
        CUserMgr users;
        BoxCatcher boxes;
        DialogScript script;
        bool sawList = false;
        // The expected sequence is the set-password prompt with a mismatched confirmation, the
        // resulting message, the same prompt filled correctly, then the empty user list.
        script
            .On<CDlgUserInfo>("set-password mode",
                              [&](CDlgUserInfo* d) {
                                  EXPECT_EQ(CDlgUserInfo::MODE_SET_ADMIN, d->GetMode());
                                  EXPECT_FALSE(ItemWidget(d, CDlgUserInfo::IDC_EDIT_NAME)->isEnabled());
                                  Shot(d, "users_set_admin_en.png");
                                  // The confirmation differs in its last letter, so the message
                                  // with ID 20107 must follow and the prompt must come back for a
                                  // second try.
                                  Fill(d, QString(), "first-Pass", "first-Pasz");  // mismatch
                              })
            .Do("mismatch reported", [&] { EXPECT_EQ(LangString(20107).str(), boxes.Last()); })
            .On<CDlgUserInfo>("confirm", [&](CDlgUserInfo* d) { Fill(d, QString(), "first-Pass", "first-Pass"); })
            .On<CDlgUserMgr>("the list", [&](CDlgUserMgr* d) {
                sawList = true;
                EXPECT_TRUE(ListRows(d).empty());
                // The cancel is posted to the list's queue so the list closes and
                // RunUserManagement can return to the checks below.
                d->PostMessage(WM_COMMAND, IDCANCEL, 0);
            });
        script.Start();
        RunUserManagement(nullptr);
        EXPECT_TRUE(script.Finished()) << script.Stuck();
        EXPECT_TRUE(sawList);
        // After the first run the manager that set the password counts its current user as the
        // administrator.
        EXPECT_TRUE(users.IsAdmin(users.GetCurrentUser()));
    }
    // The administrator's hash, never the password, in a private file.
    const std::wstring hash = StoredValue(L"Software\\KORVANE\\Admin", L"admin");
    // rfind with position 0 can only match at the start, so this checks the stored value begins
    // with the argon2id prefix; on failure the value is printed as UTF-8.
    EXPECT_EQ(0u, hash.rfind(L"$argon2id$", 0)) << winbase::WideToUtf8(hash);
    EXPECT_EQ(std::string::npos, ReadAll(store).find("first-Pass"));
    struct stat st {};
    ASSERT_EQ(0, stat(store.c_str(), &st));
    // Masking with 07777 drops the file-type bits, so the permission bits must be exactly 0600,
    // owner read and write only.
    EXPECT_EQ(0600u, st.st_mode & 07777);

    // The next run: a wrong password gets a message and changes nothing; the right one opens the list.
    CUserMgr users;
    // A new manager starts with no current user even though an administrator hash is stored, which
    // is why the log-in prompt is expected.
    EXPECT_TRUE(users.GetCurrentUser().IsEmpty());
    BoxCatcher boxes;
    DialogScript script;
    bool sawList = false;
    script
        .On<CDlgUserInfo>("log-in mode",
                          [&](CDlgUserInfo* d) {
                              EXPECT_EQ(CDlgUserInfo::MODE_LOGIN, d->GetMode());
                              EXPECT_FALSE(ItemWidget(d, CDlgUserInfo::IDC_EDIT_CONFIRM)->isVisible());
                              Shot(d, "users_login_en.png");
                              Fill(d, QString(), "wrong", QString());
                          })
        .Do("wrong password reported",
            [&] {
                EXPECT_EQ(LangString(12042).str(), boxes.Last());
                EXPECT_TRUE(users.GetCurrentUser().IsEmpty());
            })
        .On<CDlgUserInfo>("right password", [&](CDlgUserInfo* d) { Fill(d, QString(), "first-Pass", QString()); })
        .On<CDlgUserMgr>("the list", [&](CDlgUserMgr* d) {
            sawList = true;
            d->PostMessage(WM_COMMAND, IDCANCEL, 0);
        });
    script.Start();
    RunUserManagement(nullptr);
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    EXPECT_TRUE(sawList);
    // The stored hash is identical to the one written on the first run, so logging in, whether
    // refused or accepted, does not rewrite it.
    EXPECT_EQ(hash, StoredValue(L"Software\\KORVANE\\Admin", L"admin"));
}

TEST_F(UsersTest, AddModifyDeleteAsTheStoreFileShowsThem)
{
    CUserMgr users;
    ASSERT_TRUE(users.SetAdminPassword(L"root-pw"));
    BoxCatcher boxes;
    CDlgUserMgr dlg;
    DialogScript script;
    // Queues two steps: OK on the list, which is its Add button, then filling the user dialog; the
    // strings are captured by value because the step runs after this lambda has returned.
    auto add = [&](const std::string& what, QString name, QString pw, QString confirm) {
        script.On<CDlgUserMgr>("Add for " + what, [](CDlgUserMgr* d) { ClickItem(d, IDOK); })
            .On<CDlgUserInfo>(what, [=](CDlgUserInfo* d) { Fill(d, name, pw, confirm); });
    };
    auto expectBox = [&](const std::string& what, int id) {
        // id is copied into the step for the same reason; boxes is captured by reference because
        // it outlives the whole script.
        script.Do(what, [&boxes, id] { EXPECT_EQ(LangString(id).str(), boxes.Last()); });
    };
    // A refused add leaves the user dialog open, so this step cancels it to get back to the list
    // before the next add.
    auto cancelInfo = [&] { script.On<CDlgUserInfo>("cancel", [](CDlgUserInfo* d) { ClickItem(d, IDCANCEL); }); };
    script.On<CDlgUserMgr>("Add, its screen", [](CDlgUserMgr* d) { ClickItem(d, IDOK); })
        .On<CDlgUserInfo>("add screen", [](CDlgUserInfo* d) {
            Shot(d, "users_add_en.png");
            // All three fields are empty but not null, so each is typed empty and the message with
            // ID 20100 is expected.
            Fill(d, "", "", "");
        });
    expectBox("20100", 20100);
    // No list step comes between the messages, so the mismatch and then the valid entry for bob
    // are typed into the same still-open dialog.
    script.On<CDlgUserInfo>("mismatch", [](CDlgUserInfo* d) { Fill(d, "bob", "pw-bob-1", "pw-bob-2"); });
    expectBox("20107", 20107);
    script.On<CDlgUserInfo>("bob", [](CDlgUserInfo* d) { Fill(d, "bob", "pw-bob-1", "pw-bob-1"); });
    expectBox("20109", 20109);
    // The name admin is refused with message 12044, and the dialog stays open, hence cancelInfo.
    add("admin refused", "admin", "x", "x");
    expectBox("12044", 12044);
    cancelInfo();
    // A second bob is refused with message 12043 even with a different password, and the first
    // bob's entry is kept.
    add("bob again", "bob", "other", "other");
    expectBox("12043", 12043);
    cancelInfo();
    add("Alice", "Alice", "pw-alice", "pw-alice");
    script.On<CDlgUserMgr>("sorted, upper case first", [&](CDlgUserMgr* d) {
        EXPECT_EQ((std::vector<std::wstring>{L"Alice", L"bob"}), ListRows(d));
        Shot(d, "users_list_en.png");
        // Row 1 is bob; the selection is checked before Modify so the modify dialog is known to
        // open for bob.
        ClickListRow(d->m_list, 1);
        EXPECT_EQ(1, d->m_list.GetNextItem(-1, LVNI_SELECTED));
        ClickItem(d, CDlgUserMgr::IDC_BTN_MODIFY);
    });
    script.On<CDlgUserInfo>("modify bob", [&](CDlgUserInfo* d) {
        EXPECT_EQ(CDlgUserInfo::MODE_MODIFY, d->GetMode());
        EXPECT_EQ(L"bob", d->GetUserName().str());
        EXPECT_FALSE(ItemWidget(d, CDlgUserInfo::IDC_EDIT_NAME)->isEnabled());
        Shot(d, "users_modify_en.png");
        Fill(d, QString(), "pw-bob-NEW", "pw-bob-NEW");
    });
    script.On<CDlgUserMgr>("delete Alice", [&](CDlgUserMgr* d) {
        // Reading bob's hash from the store while the list is still open shows the modify was
        // written at once: the new password verifies and the old one does not.
        const std::wstring bobHash = StoredValue(L"Software\\KORVANE", L"bob");
        EXPECT_TRUE(CUserMgr::VerifyPassword(bobHash.c_str(), L"pw-bob-NEW"));
        EXPECT_FALSE(CUserMgr::VerifyPassword(bobHash.c_str(), L"pw-bob-1"));
        ClickListRow(d->m_list, 0);
        // The queued IDCANCEL answers the next box, the delete confirmation 20114, so Alice stays;
        // the second Delete finds the queue empty and the delete goes through, as the rows that
        // follow show.
        boxes.answers.push_back(IDCANCEL);  // first thought better of it
        ClickItem(d, CDlgUserMgr::IDC_BTN_DELETE);
        EXPECT_EQ(LangString(20114).str(), boxes.Last());
        EXPECT_EQ(2, d->m_list.GetItemCount());
        ClickItem(d, CDlgUserMgr::IDC_BTN_DELETE);
        EXPECT_EQ((std::vector<std::wstring>{L"bob"}), ListRows(d));
        EXPECT_TRUE(StoredValue(L"Software\\KORVANE", L"Alice").empty());
        // The last user: an empty list with nothing selected; Delete then asks for a selection.
        ClickListRow(d->m_list, 0);
        ClickItem(d, CDlgUserMgr::IDC_BTN_DELETE);
        EXPECT_EQ(0, d->m_list.GetItemCount());
        EXPECT_EQ(-1, d->m_list.GetNextItem(-1, LVNI_SELECTED));
        // With the list empty and nothing selected, Delete only shows message 20108.
        ClickItem(d, CDlgUserMgr::IDC_BTN_DELETE);
        EXPECT_EQ(LangString(20108).str(), boxes.Last());
        PressKey(d, 0, Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    // After the dialog closes the store holds none of the typed passwords in plain text, not even
    // the refused one for the duplicate bob.
    const std::string file = ReadAll(store);
    for (const char* secret : {"pw-bob", "pw-alice", "root-pw", "other"}) {
        EXPECT_EQ(std::string::npos, file.find(secret)) << secret;
    }
    // The administrator password was set and still the map is empty, so GetUsers lists ordinary
    // users only, and both of them were deleted.
    std::map<CString, CString> left;
    users.GetUsers(left);
    EXPECT_TRUE(left.empty());
}

// Installed as the registry's rename function, it reports failure on every call, so no save can
// replace the store file.
int FailingRename(const char*, const char*) { return -1; }

TEST_F(UsersTest, AFailedWriteKeepsTheDialogAndTheStore)
{
    CUserMgr users;
    ASSERT_TRUE(users.SetAdminPassword(L"root-pw"));
    ASSERT_TRUE(users.SetUser(L"carol", L"pw-carol"));
    // A snapshot taken before any failing write; the store must equal it byte for byte at the end.
    const std::string before = ReadAll(store);
    BoxCatcher boxes;
    CDlgUserMgr dlg;
    DialogScript script;
    // The previous function is kept and restored right after DoModal, before the remaining checks
    // run.
    winbase::RegistryRenameFn previous = winbase::SetRegistryRenameForTest(&FailingRename);
    script.On<CDlgUserMgr>("add", [](CDlgUserMgr* d) { ClickItem(d, IDOK); })
        .On<CDlgUserInfo>("dave", [](CDlgUserInfo* d) { Fill(d, "dave", "pw-dave", "pw-dave"); })
        .On<CDlgUserInfo>("still open with what was typed",
                          [&](CDlgUserInfo* d) {
                              // After the failed write the user dialog is still shown with the
                              // typed name, so this step is a second On<CDlgUserInfo> and not a
                              // list step.
                              EXPECT_NE(std::wstring::npos, boxes.Last().find(L"could not be written"));
                              CString name;
                              d->GetDlgItemText(CDlgUserInfo::IDC_EDIT_NAME, name);
                              EXPECT_EQ(L"dave", name.str());
                              ClickItem(d, IDCANCEL);
                          })
        .On<CDlgUserMgr>("delete fails", [&](CDlgUserMgr* d) {
            ClickListRow(d->m_list, 0);
            ClickItem(d, CDlgUserMgr::IDC_BTN_DELETE);
            EXPECT_NE(std::wstring::npos, boxes.Last().find(L"could not be written"));
            // A failed delete leaves carol in the list as well as in the file.
            EXPECT_EQ((std::vector<std::wstring>{L"carol"}), ListRows(d));
            PressKey(d, 0, Qt::Key_Escape);
        });
    script.Start();
    dlg.DoModal();
    winbase::SetRegistryRenameForTest(previous);
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    EXPECT_EQ(before, ReadAll(store));
}

TEST_F(UsersTest, ADamagedStoreIsShownReadOnlyAndNeverOverwritten)
{
    std::filesystem::create_directories(root + "/config/player");
    // The last value's quoted text has no closing quote, so parsing this store fails.
    const std::string damaged = "KORVANE-REGISTRY 1\nkey \"Software\\\\KORVANE\"\nvalue \"eve\" 1 sz \"unterminated\n";
    {
        // The temporary stream closes at the end of the block, so the bytes are on disk before
        // CUserMgr reads the store.
        std::ofstream(store, std::ios::binary) << damaged;
    }
    CUserMgr users;
    // The store is read when the manager is constructed, so it is already known to be unreadable
    // here.
    EXPECT_FALSE(users.IsStoreReadable());
    BoxCatcher boxes;
    DialogScript script;
    script.On<CDlgUserMgr>("read-only list", [&](CDlgUserMgr* d) {
        EXPECT_NE(std::wstring::npos, boxes.Last().find(L"cannot be read")) << winbase::WideToUtf8(boxes.Last());
        for (int id : {IDOK, int(CDlgUserMgr::IDC_BTN_DELETE), int(CDlgUserMgr::IDC_BTN_MODIFY)}) {
            EXPECT_FALSE(ItemWidget(d, id)->isEnabled()) << id;
        }
        // Return triggers the default Add button, but because the button is disabled no user
        // dialog appears.
        PressKey(d, 0, Qt::Key_Return);  // Enter is Add: nothing opens
        EXPECT_EQ(nullptr, FindShown<CDlgUserInfo>());
        PressKey(d, 0, Qt::Key_Escape);
    });
    script.Start();
    RunUserManagement(nullptr);
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    // Direct calls on the manager are refused too, and the check below shows the damaged bytes
    // were kept as they were.
    EXPECT_FALSE(users.SetUser(L"mallory", L"x"));
    EXPECT_FALSE(users.SetAdminPassword(L"x"));
    EXPECT_EQ(damaged, ReadAll(store));
}

// Another program leaves a store too large to be one (here a well-formed one just past the limit):
// it is never read, the list says so and names the file, and no change writes over it, also from a
// user store loaded while it was small.
TEST_F(UsersTest, AStoreTooLargeIsNamedAndNeverOverwritten)
{
    // This manager loads the store while it is still small; it must refuse every write after the
    // file grows past the limit.
    CUserMgr early;
    ASSERT_TRUE(early.SetUser(L"carol", L"pw-carol"));
    std::string big = "KORVANE-REGISTRY 1\nkey \"Software\\\\KORVANE\"\nvalue \"blob\" 3 hex ";
    // The zeros are rounded down to an even count so the hex run stays whole bytes; e.g. with a
    // 60-byte header and an odd limit L, L-61 zeros give L-1 bytes, and the three bytes of "00\n"
    // make L+2, just over the limit.
    big.append((winbase::kMaxWholeFileBytes - big.size()) & ~size_t{1}, '0');
    big += "00\n";
    {
        std::ofstream(store, std::ios::binary) << big;
    }
    EXPECT_FALSE(early.SetUser(L"dave", L"pw-dave"));
    EXPECT_FALSE(early.DeleteUser(L"carol"));
    EXPECT_FALSE(early.SetAdminPassword(L"x"));
    // The comparison is done with == inside EXPECT_TRUE so a failure does not print two strings of
    // this size.
    EXPECT_TRUE(big == ReadAll(store));

    CUserMgr users;
    EXPECT_FALSE(users.IsStoreReadable());
    // The store error tells a file that is too large apart from a damaged one.
    EXPECT_EQ(ERROR_FILE_TOO_LARGE, users.GetStoreError());
    BoxCatcher boxes;
    DialogScript script;
    script.On<CDlgUserMgr>("read-only list", [&](CDlgUserMgr* d) {
        const std::string box = winbase::WideToUtf8(boxes.Last());
        EXPECT_NE(std::string::npos, box.find("too large")) << box;
        // The message must name the store's full path as well as the reason.
        EXPECT_NE(std::string::npos, box.find(store)) << box;
        EXPECT_TRUE(ListRows(d).empty());
        for (int id : {IDOK, int(CDlgUserMgr::IDC_BTN_DELETE), int(CDlgUserMgr::IDC_BTN_MODIFY)}) {
            EXPECT_FALSE(ItemWidget(d, id)->isEnabled()) << id;
        }
        PressKey(d, 0, Qt::Key_Escape);
    });
    script.Start();
    RunUserManagement(nullptr);
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    EXPECT_FALSE(users.SetUser(L"mallory", L"x"));
    EXPECT_TRUE(big == ReadAll(store));
}

TEST_F(UsersTest, AValueNotAHashIsListedButNeverAccepted)
{
    // Written by another tool: a plain text and a terminating zero in the data.
    HKEY h = nullptr;
    // The key path ends in a backslash; the listing below finds the value written here all the
    // same.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KORVANE\\", 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &h, nullptr));
    // Twelve characters: "secret", an embedded zero, "tail" and the terminator, all counted by
    // sizeof and stored as the value's data.
    const wchar_t plain[] = L"secret\0tail";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(h, L"old", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain), sizeof(plain)));
    RegCloseKey(h);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KORVANE\\Admin", 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &h, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(h, L"admin", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain), sizeof(plain)));
    RegCloseKey(h);
    CUserMgr users;
    std::map<CString, CString> list;
    users.GetUsers(list);
    // Only the "old" value is listed; the admin value under the Admin subkey is not one of the
    // users.
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(L"secret", list.begin()->second.str());  // the text before the zero
    EXPECT_FALSE(CUserMgr::VerifyPassword(list.begin()->second, L"secret"));
    // A value exists, so an administrator password counts as set, but LoginAdmin refuses the plain
    // text and no user becomes current.
    EXPECT_TRUE(users.HasAdminPassword());
    EXPECT_FALSE(users.LoginAdmin(L"secret"));
    EXPECT_TRUE(users.GetCurrentUser().IsEmpty());
}

TEST_F(UsersTest, ChineseScreens)
{
    UseLanguage("chinese");
    CUserMgr users;
    ASSERT_TRUE(users.SetUser(L"张三", L"pw"));
    ASSERT_TRUE(users.SetUser(L"driver01", L"pw"));
    // Each of the four modes is opened on its own dialog, shot and cancelled, and DoModal must
    // return IDCANCEL.
    for (int mode :
         {CDlgUserInfo::MODE_SET_ADMIN, CDlgUserInfo::MODE_LOGIN, CDlgUserInfo::MODE_ADD, CDlgUserInfo::MODE_MODIFY}) {
        CDlgUserInfo info;
        info.SetMode(mode);
        // Modify mode shows an existing user, so a name is set before DoModal.
        if (mode == CDlgUserInfo::MODE_MODIFY) info.SetUserName(L"张三");
        DialogScript script;
        script.On<CDlgUserInfo>("shot", [mode](CDlgUserInfo* d) {
            Shot(d, "users_info_mode" + std::to_string(mode) + "_zh.png");
            ClickItem(d, IDCANCEL);
        });
        script.Start();
        EXPECT_EQ(IDCANCEL, info.DoModal());
        EXPECT_TRUE(script.Finished()) << script.Stuck();
    }
    CDlgUserMgr dlg;
    DialogScript script;
    script.On<CDlgUserMgr>("shot", [&](CDlgUserMgr* d) {
        // The ASCII name is listed before the Chinese one.
        EXPECT_EQ((std::vector<std::wstring>{L"driver01", L"张三"}), ListRows(d));
        Shot(d, "users_list_zh.png");
        PressKey(d, 0, Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
    EXPECT_TRUE(script.Finished()) << script.Stuck();
}

}  // namespace
