// The process-wide user store: user names and their password hashes in the registry store
// (HKEY_LOCAL_MACHINE "Software\KORVANE\", one REG_SZ value per user named by the user name), and
// the administrator "admin", whose hash has a key of its own ("Software\KORVANE\Admin", value
// "admin"). Passwords are never stored: each value holds libsodium's argon2id hash string.
//
// Loading only reads. A store that cannot be read leaves the list empty and read-only.
#pragma once

#include <map>

#include "StaticObject.h"
#include "ThreadBase.h"
#include "win/cstring.h"
#include "win/registry.h"
#include "win/types.h"

class CWnd;

class CUserMgr : public CStaticObject<CUserMgr> {
public:
    CUserMgr();
    ~CUserMgr() override;

    // The current store: the latest one built that still exists, else the program's own, read on
    // the first call.
    static CUserMgr* GetInstance();

    // Stores the user with a hash of the password (new or changed). FALSE when the store refused it.
    BOOL SetUser(const CString& name, const CString& password);
    BOOL DeleteUser(const CString& name);
    // Names (character-code order) to what the store holds for them.
    void GetUsers(std::map<CString, CString>& users);
    BOOL HasUser(const CString& name);
    CString GetCurrentUser();
    BOOL IsAdmin(const CString& name) const;
    BOOL IsCurrentUser(const CString& name);

    // FALSE when the store exists but could not be read at loading: the list is then read-only.
    BOOL IsStoreReadable() const { return m_bReadable; }
    // Why the store could not be opened at loading (ERROR_FILE_TOO_LARGE: refused unread for its
    // size); ERROR_SUCCESS when it could.
    LSTATUS GetStoreError() const { return m_lStoreError; }
    // The administrator: whether a hash is stored, setting it, and the log-in that makes "admin"
    // the current user for this run. A stored value that is not a hash never matches.
    BOOL HasAdminPassword();
    BOOL SetAdminPassword(const CString& password);
    BOOL LoginAdmin(const CString& password);

    // TRUE when hash is an argon2id hash string of password.
    static BOOL VerifyPassword(const CString& hash, const CString& password);
    static CString HashPassword(const CString& password);

private:
    void Load();

    CMutexLock m_lock;
    std::map<CString, CString> m_mapUsers;
    CString m_strAdmin;
    CString m_strCurrentUser;
    BOOL m_bReadable = TRUE;
    LSTATUS m_lStoreError = ERROR_SUCCESS;
};

// The user-management entry of the title-bar menu: the administrator logs in (or sets the first
// password), then the user list opens.
void RunUserManagement(CWnd* pParent);
