// The process-wide language table: texts fetched by numeric id from the [STRING] section of the
// current language file, cached once found. Safe to call from any thread.
#pragma once

#include <map>

#include "ThreadBase.h"
#include "win/cstring.h"
#include "win/types.h"

class CLanguage {
public:
    static CLanguage* GetInstance();
    static void DestroyInstance();

    CLanguage() = default;
    virtual ~CLanguage() = default;
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // TRUE when path differs from the current file (exact comparison) and can be opened; the cache
    // is then emptied. Otherwise nothing changes.
    BOOL SetFile(const CString& path);
    // TRUE with the text of id; FALSE (out unchanged) when the file has no text or an empty one.
    BOOL LookupString(int id, CString& out);
    // The text of id, or an empty text.
    CString GetString(int id);

    CString GetFile();

    // Texts are read into a buffer of this many characters, so at most one less is kept.
    static constexpr int kTextBufferSize = 259;

private:
    CMutexLock m_lock;
    CString m_strFile;
    std::map<int, CString> m_mapCache;
};

// Shorthand used across the program.
inline CString LangString(int id) { return CLanguage::GetInstance()->GetString(id); }
