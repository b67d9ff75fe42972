#pragma once
// Common dialogs: the save/open file dialog, the folder browser and the print dialog with its printer
// device context. Each dialog asks through a chooser that a program or a test may replace; the
// default choosers show Qt dialogs. Rules applied after the choice (default extension, overwrite
// question) do not depend on the chooser.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <win/cstring.h>
#include <win/ui/Gdi.h>
#include <win/ui/Wnd.h>

// ---- file dialogs ----
inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_EXPLORER = 0x80000;

struct OPENFILENAME {
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrInitialDir = nullptr;
    LPCTSTR lpstrDefExt = nullptr;
    // 1-based: the filter shown first (0 = the first); after DoModal, the filter the user chose.
    DWORD nFilterIndex = 0;
};

// What a file chooser is asked to show.
struct FileDialogRequest {
    HWND hOwner = nullptr;
    bool bOpen = false;
    std::wstring title;
    std::wstring initialDir;
    std::wstring proposedName;
    // Filter entries as (label, patterns separated by ';').
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    std::wstring defaultExt;  // without a leading "*." or "."
    // 1-based filter shown first; a chooser that lets the user pick another filter sets it here.
    int nFilterIndex = 1;
};
// Returns true with the chosen path (and the chosen filter in request.nFilterIndex), false when the
// user cancelled.
using FileDialogChooser = std::function<bool(FileDialogRequest& request, std::wstring& chosen)>;
// Replaces the chooser (an empty function restores the Qt dialog); returns the previous one.
FileDialogChooser AfxSetFileDialogChooser(FileDialogChooser chooser);

// Splits "Label|*.a;*.b|Label 2|*.c||" into its entries.
std::vector<std::pair<std::wstring, std::wstring>> ParseFileFilter(LPCTSTR lpszFilter);
// The chosen name with the default extension appended when its file name has none.
std::wstring ApplyDefaultExtension(const std::wstring& path, const std::wstring& defaultExt);
// The extension a filter gives a name without one: that of its first pattern when the pattern is
// "*.ext" with a plain extension, else empty.
std::wstring FilterExtension(const std::wstring& patterns);

class CFileDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    // IDOK with the chosen path and filter, IDCANCEL. A save dialog with a default extension appends
    // the chosen filter's extension (or, for a filter of no one extension, the default one) to a
    // name without one and, with OFN_OVERWRITEPROMPT, asks before replacing a file that exists (No
    // shows the dialog again).
    virtual INT_PTR DoModal();
    OPENFILENAME& GetOFN() { return m_ofn; }
    const OPENFILENAME& GetOFN() const { return m_ofn; }
    CString GetPathName() const { return m_strPath; }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    OPENFILENAME m_ofn;

private:
    BOOL m_bOpen;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strTitle;
    CWnd* m_pParentWnd;
    CString m_strPath;
};

// ---- folder browser ----
using FolderChooser =
    std::function<bool(HWND hOwner, const std::wstring& title, const std::wstring& startFolder, std::wstring& chosen)>;
FolderChooser AfxSetFolderChooser(FolderChooser chooser);
// Shows the folder browser at lpszStartFolder (the default place when it does not exist). Returns the
// chosen folder without a trailing separator ("/" for the root), or an empty string on cancel.
CString AfxBrowseForFolder(HWND hOwner, LPCTSTR lpszTitle, LPCTSTR lpszStartFolder);

// ---- printing ----
inline constexpr DWORD PD_ALLPAGES = 0x0;
inline constexpr DWORD PD_SELECTION = 0x1;
inline constexpr DWORD PD_PAGENUMS = 0x2;
inline constexpr DWORD PD_NOSELECTION = 0x4;
inline constexpr DWORD PD_NOPAGENUMS = 0x8;
inline constexpr DWORD PD_PRINTSETUP = 0x40;
inline constexpr DWORD PD_RETURNDC = 0x100;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x100000;
inline constexpr DWORD PD_USEDEVMODECOPIES = 0x40000;

// Where a print job goes: a printer by name, or a PDF file.
struct PrintJobSetup {
    bool bToFile = false;
    std::wstring printerName;
    std::wstring outputFile;
    int nCopies = 1;
    int nResolution = 600;  // dots per inch of a PDF file
};
// Returns false when the user cancelled. The default asks Qt's print dialog, or, when no printer is
// installed, the file chooser for a PDF file.
using PrintDialogHandler = std::function<bool(HWND hOwner, PrintJobSetup& setup)>;
PrintDialogHandler AfxSetPrintDialogHandler(PrintDialogHandler handler);

// A device context that prints: its GetDeviceCaps answers the page size in device pixels (HORZRES,
// VERTRES) and the device's dots per inch. Free it with DeleteDC.
HDC CreatePrinterDC(const PrintJobSetup& setup);

struct DOCINFO {
    int cbSize = sizeof(DOCINFO);
    LPCTSTR lpszDocName = nullptr;
    LPCTSTR lpszOutput = nullptr;
    LPCTSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};
inline constexpr int SP_ERROR = -1;
// Positive on success, SP_ERROR (or 0) on failure, as the system's printing calls answer.
int StartDoc(HDC hdc, const DOCINFO* lpdi);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
// Ends the document without finishing it; a PDF file being written is removed.
int AbortDoc(HDC hdc);

class CPrintDialog {
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                          PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    virtual ~CPrintDialog() = default;
    virtual INT_PTR DoModal();
    // The printer DC of the choice (made by DoModal); the caller frees it with DeleteDC.
    HDC GetPrinterDC() const { return m_hDC; }
    CString GetDeviceName() const;
    const PrintJobSetup& GetSetup() const { return m_setup; }

    DWORD m_dwFlags;

private:
    CWnd* m_pParentWnd;
    PrintJobSetup m_setup;
    HDC m_hDC = nullptr;
};
