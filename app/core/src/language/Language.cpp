// The language table.
#include "Language.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwchar>
#include <mutex>

#include "win/files.h"
#include "win/profile.h"
#include "win/text.h"

namespace {
// Guards only the creation and destruction of the single instance. m_lock separately guards the
// file and the cache.
std::mutex g_instanceLock;
CLanguage* g_pInstance = nullptr;

// Only a regular file: a named pipe put in its place would hold the start-up waiting for a writer.
bool CanOpenForReading(const CString& path)
{
    std::string narrow = winbase::WideToUtf8(path.str());
    // The file is opened only as a check and is closed again at once.
    int fd = winbase::OpenRegularFile(narrow.c_str());
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
}  // namespace

CLanguage* CLanguage::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (g_pInstance == nullptr) g_pInstance = new CLanguage();
    return g_pInstance;
}

// After this call, the next GetInstance builds a fresh instance with no file set.
void CLanguage::DestroyInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_pInstance;
    g_pInstance = nullptr;
}

BOOL CLanguage::SetFile(const CString& path)
{
    CAutoLock lock(&m_lock);
    // The same path, or one that cannot be opened, returns FALSE and keeps the current file and
    // its cache.
    if (path == m_strFile || !CanOpenForReading(path)) return FALSE;
    m_strFile = path;
    // Cached texts came from the old file, so they are dropped.
    m_mapCache.clear();
    return TRUE;
}

CString CLanguage::GetFile()
{
    CAutoLock lock(&m_lock);
    return m_strFile;
}

BOOL CLanguage::LookupString(int id, CString& out)
{
    CAutoLock lock(&m_lock);
    if (!m_mapCache.empty()) {
        auto it = m_mapCache.find(id);
        if (it != m_mapCache.end()) {
            out = it->second;
            return TRUE;
        }
    }
    // With no file set, a text missing from the cache returns FALSE and leaves out unchanged.
    if (m_strFile.IsEmpty()) return FALSE;
    wchar_t key[16];
    swprintf(key, 16, L"%d", id);
    wchar_t buffer[kTextBufferSize] = {};
    // Reads section STRING with the id in decimal as its key, for example 10330 becomes "10330". n
    // is the number of characters read.
    DWORD n = GetPrivateProfileStringW(L"STRING", key, L"", buffer, kTextBufferSize, m_strFile);
    if (n == 0) return FALSE;  // missing and empty texts are read again next time
    CString text(buffer, static_cast<int>(n));
    m_mapCache[id] = text;
    out = text;
    return TRUE;
}

CString CLanguage::GetString(int id)
{
    // Gives an empty string when the text cannot be found.
    CString text;
    LookupString(id, text);
    return text;
}
