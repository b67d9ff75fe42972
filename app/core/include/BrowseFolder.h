// The folder picker: the desktop's folder dialog titled with text 10101, started on a given folder.
#pragma once

#include "win/afxwin.h"

class CBrowseFolder {
public:
    CBrowseFolder() = default;
    virtual ~CBrowseFolder() = default;

    // Shows the dialog; a given initial path becomes the start folder (the default place when it
    // does not exist). Returns the chosen folder, empty on cancel; the result is kept in m_strPath.
    CString Browse(const wchar_t* pszInitPath = nullptr, HWND hOwner = nullptr);

    CString m_strPath;
    CString m_strInitPath;
};
