// The user store on the registry store, with argon2id password hashes.
#include "UserMgr.h"

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogFile.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

constexpr const wchar_t* kUsersKey = L"Software\\KORVANE\\";
constexpr const wchar_t* kAdminKey = L"Software\\KORVANE\\Admin";
constexpr const wchar_t* kAdminName = L"admin";

// A REG_SZ value's text: up to its first zero character or the end of the data.
CString TextOf(const std::vector<BYTE>& data, DWORD size)
{
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos) text.resize(zero);
    return CString(text);
}

LSTATUS WriteText(const wchar_t* keyPath, const CString& name, const CString& text)
{
    HKEY hKey = nullptr;
    LSTATUS s = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                &hKey, nullptr);
    if (s != ERROR_SUCCESS) return s;
    s = RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCTSTR>(text)),
                       static_cast<DWORD>(text.GetLength() * sizeof(wchar_t)));
    RegCloseKey(hKey);
    return s;
}

// The stored text of one value; FALSE when the key or value is missing or unreadable.
BOOL ReadText(const wchar_t* keyPath, const wchar_t* name, CString& out, LSTATUS* pStatus = nullptr)
{
    HKEY hKey = nullptr;
    LSTATUS s = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &hKey);
    if (s == ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        s = RegQueryValueExW(hKey, name, nullptr, &type, nullptr, &size);
        if (s == ERROR_SUCCESS) {
            std::vector<BYTE> data(size + sizeof(wchar_t));
            s = RegQueryValueExW(hKey, name, nullptr, &type, data.data(), &size);
            if (s == ERROR_SUCCESS) out = TextOf(data, size);
        }
        RegCloseKey(hKey);
    }
    if (pStatus) *pStatus = s;
    return s == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

CUserMgr::CUserMgr() : m_strAdmin(kAdminName)
{
    if (sodium_init() < 0) WRITE_LOG(L"Users: the hashing library did not start");
    Load();
}

CUserMgr::~CUserMgr() = default;

void CUserMgr::Load()
{
    CAutoLock guard(&m_lock);
    m_mapUsers.clear();
    m_bReadable = TRUE;
    m_lStoreError = ERROR_SUCCESS;
    HKEY hKey = nullptr;
    LSTATUS s = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsersKey, 0, KEY_READ, &hKey);
    if (s == ERROR_FILE_NOT_FOUND) return;
    if (s != ERROR_SUCCESS) {
        m_bReadable = FALSE;
        m_lStoreError = s;
        WRITE_LOG(L"Users: the user store %S cannot be read (error %d)", winbase::RegistryStorePath().c_str(),
                  static_cast<int>(s));
        return;
    }
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        m_bReadable = FALSE;
        RegCloseKey(hKey);
        return;
    }
    std::vector<wchar_t> name(maxName + 1);
    std::vector<BYTE> data(maxData + sizeof(wchar_t));
    for (DWORD i = 0;; ++i) {
        DWORD cchName = static_cast<DWORD>(name.size());
        DWORD cbData = static_cast<DWORD>(data.size());
        DWORD type = 0;
        s = RegEnumValueW(hKey, i, name.data(), &cchName, nullptr, &type, data.data(), &cbData);
        if (s == ERROR_NO_MORE_ITEMS) break;
        if (s != ERROR_SUCCESS) {
            m_bReadable = FALSE;  // changed under us: show what we have, change nothing
            break;
        }
        m_mapUsers.emplace(CString(std::wstring(name.data(), cchName)), TextOf(data, cbData));
    }
    RegCloseKey(hKey);
}

CString CUserMgr::HashPassword(const CString& password)
{
    const std::string utf8 = winbase::WideToUtf8(password.str());
    char hash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(hash, utf8.data(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return CString();
    }
    return Utf8ToCString(hash);
}

BOOL CUserMgr::VerifyPassword(const CString& hash, const CString& password)
{
    const std::string h = winbase::WideToUtf8(hash.str());
    if (h.compare(0, 10, "$argon2id$") != 0 || h.size() >= crypto_pwhash_STRBYTES) return FALSE;
    const std::string utf8 = winbase::WideToUtf8(password.str());
    return crypto_pwhash_str_verify(h.c_str(), utf8.data(), utf8.size()) == 0 ? TRUE : FALSE;
}

BOOL CUserMgr::SetUser(const CString& name, const CString& password)
{
    if (name.IsEmpty() || !m_bReadable) return FALSE;
    CString hash = HashPassword(password);
    if (hash.IsEmpty()) return FALSE;
    LSTATUS s = WriteText(kUsersKey, name, hash);
    if (s != ERROR_SUCCESS) {
        WRITE_LOG(L"Users: storing a user failed (error %d)", static_cast<int>(s));
        return FALSE;
    }
    m_mapUsers[name] = hash;
    return TRUE;
}

BOOL CUserMgr::DeleteUser(const CString& name)
{
    if (!m_bReadable) return FALSE;
    HKEY hKey = nullptr;
    LSTATUS s = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsersKey, 0, KEY_ALL_ACCESS, &hKey);
    if (s == ERROR_SUCCESS) {
        s = RegDeleteValueW(hKey, name);
        RegCloseKey(hKey);
    }
    if (s != ERROR_SUCCESS) {
        WRITE_LOG(L"Users: deleting a user failed (error %d)", static_cast<int>(s));
        return FALSE;
    }
    m_mapUsers.erase(name);
    return TRUE;
}

void CUserMgr::GetUsers(std::map<CString, CString>& users) { users = m_mapUsers; }

BOOL CUserMgr::HasUser(const CString& name) { return m_mapUsers.count(name) != 0 ? TRUE : FALSE; }

CString CUserMgr::GetCurrentUser() { return m_strCurrentUser; }

BOOL CUserMgr::IsAdmin(const CString& name) const { return name == m_strAdmin ? TRUE : FALSE; }

BOOL CUserMgr::IsCurrentUser(const CString& name) { return name == m_strCurrentUser ? TRUE : FALSE; }

BOOL CUserMgr::HasAdminPassword()
{
    CString hash;
    return ReadText(kAdminKey, kAdminName, hash);
}

BOOL CUserMgr::SetAdminPassword(const CString& password)
{
    if (password.IsEmpty() || !m_bReadable) return FALSE;
    CString hash = HashPassword(password);
    if (hash.IsEmpty() || WriteText(kAdminKey, kAdminName, hash) != ERROR_SUCCESS) return FALSE;
    m_strCurrentUser = m_strAdmin;
    return TRUE;
}

BOOL CUserMgr::LoginAdmin(const CString& password)
{
    CString hash;
    if (!ReadText(kAdminKey, kAdminName, hash) || !VerifyPassword(hash, password)) return FALSE;
    m_strCurrentUser = m_strAdmin;
    return TRUE;
}

CUserMgr* CUserMgr::GetInstance()
{
    if (CUserMgr* current = CStaticObject<CUserMgr>::GetInstance()) return current;
    // The program's own store, made on first use: it reads the registry store, which is not there
    // while static objects are still being built.
    static CUserMgr s_store;
    return &s_store;
}
