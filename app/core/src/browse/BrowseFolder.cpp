#include "BrowseFolder.h"

#include "Language.h"

CString CBrowseFolder::Browse(const wchar_t* pszInitPath, HWND hOwner)
{
    if (pszInitPath != nullptr) m_strInitPath = pszInitPath;
    // The desktop's dialog shows the selected folder itself, so no status text is kept up here.
    m_strPath = AfxBrowseForFolder(hOwner, LangString(10101), m_strInitPath);
    return m_strPath;
}
