// The remembered recording password of the settings object. The file is a secret: it lives in the
// user's own settings folder, is written atomically with mode 0600, and its length field is checked.
#include <cstring>

#include "LogFile.h"
#include "Setting.h"
#include "win/text.h"

void CSetting::SavePasswordFile()
{
    std::vector<unsigned char> bytes;
    std::string path;
    {
        std::lock_guard<std::mutex> guard(m_lockPassword);
        if (m_szAuthzFile.empty()) m_szAuthzFile = winbase::WideToUtf8(GetUserConfigDir().str()) + "authz.dat";
        path = m_szAuthzFile;
        bytes = authz::Serialize(m_bPassword, m_szPassword);
    }
    if (!authz::WriteFileAtomic(path, bytes)) {
        WRITE_LOG(L"Settings: writing the password file %S failed", path.c_str());
    }
}

void CSetting::LoadPasswordFile()
{
    std::string path = winbase::WideToUtf8(GetUserConfigDir().str()) + "authz.dat";
    {
        std::lock_guard<std::mutex> guard(m_lockPassword);
        m_szAuthzFile = path;
    }
    std::vector<unsigned char> bytes;
    if (!authz::ReadFileBytes(path, authz::kFileSize, &bytes)) return;
    authz::Entry entry{};
    if (!authz::Parse(bytes.data(), bytes.size(), &entry)) return;
    {
        std::lock_guard<std::mutex> guard(m_lockPassword);
        m_bPassword = true;
        m_szPassword = entry;
    }
    BuildPasswordList();
}

void CSetting::BuildPasswordList()
{
    std::lock_guard<std::mutex> guard(m_lockPassword);
    m_vecPasswords.clear();
    if (m_bPassword) m_vecPasswords.push_back(m_szPassword);
}

void CSetting::AddPassword(const char entry[40], BOOL bFlag)
{
    (void)bFlag;  // only ordered two internal steps; nothing visible depends on it
    {
        std::lock_guard<std::mutex> guard(m_lockPassword);
        m_szPassword.fill(0);
        if (entry != nullptr) {
            // At most kMaxLength bytes, so the entry always ends in NUL bytes.
            size_t n = strnlen(entry, authz::kEntrySize);
            if (n > authz::kMaxLength) n = authz::kMaxLength;
            std::memcpy(m_szPassword.data(), entry, n);
        }
        m_bPassword = true;
        m_vecPasswords.assign(1, m_szPassword);
    }
    SavePasswordFile();
}

void CSetting::ClearPasswords()
{
    {
        std::lock_guard<std::mutex> guard(m_lockPassword);
        m_bPassword = false;
        m_szPassword.fill(0);
    }
    SavePasswordFile();
    BuildPasswordList();
}

std::vector<authz::Entry> CSetting::GetPasswordList() const
{
    std::lock_guard<std::mutex> guard(m_lockPassword);
    return m_vecPasswords;
}

BOOL CSetting::HasPassword() const
{
    std::lock_guard<std::mutex> guard(m_lockPassword);
    return m_bPassword ? TRUE : FALSE;
}

std::string CSetting::GetAuthzFile() const
{
    std::lock_guard<std::mutex> guard(m_lockPassword);
    return m_szAuthzFile;
}
