// The file dialog and the folder browser. The rules after the choice (default extension, overwrite
// question) are applied here, whichever chooser made the choice.

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

#include "commctrl/ControlSupport.h"
#include <win/ui/App.h>
#include <win/ui/CommDlg.h>

using namespace win::ui;

namespace {

// Guards only the two chooser slots. Callers copy a chooser out under the lock and call it after
// releasing the lock, so a chooser may itself call AfxSetFileDialogChooser without deadlocking.
std::mutex g_chooserMutex;
// An empty chooser means the Qt dialogs below are used.
FileDialogChooser g_fileChooser;
FolderChooser g_folderChooser;

// Example: {"Images", "*.png;*.jpg"} becomes "Images (*.png *.jpg)", the form QFileDialog parses
// as a name filter.
QString NameFilterOf(const std::pair<std::wstring, std::wstring>& f)
{
    QString patterns = QString::fromStdWString(f.second);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "*.*" means every file, also names without a dot.
    patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    return QString::fromStdWString(f.first) + QStringLiteral(" (") + patterns + QStringLiteral(")");
}

// Returns false on cancel. On success it reports the path, and through r.nFilterIndex the 1-based
// filter the user ended on.
bool QtFileChooser(FileDialogRequest& r, std::wstring& chosen)
{
    QFileDialog dlg(WidgetFromHwnd(r.hOwner), QString::fromStdWString(r.title));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // The layer asks about overwriting itself, after the default extension is on the name.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setAcceptMode(r.bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(r.bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& f : r.filters)
        filters << NameFilterOf(f);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        if (r.nFilterIndex >= 1 && r.nFilterIndex <= filters.size()) dlg.selectNameFilter(filters[r.nFilterIndex - 1]);
    }
    if (!r.initialDir.empty()) dlg.setDirectory(QString::fromStdWString(r.initialDir));
    if (!r.proposedName.empty()) dlg.selectFile(QString::fromStdWString(r.proposedName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    chosen = dlg.selectedFiles().front().toStdWString();
    // The dialog's filters are exactly these built strings, so matching by text finds the index.
    // No match (-1) leaves the index as it was shown.
    const int picked = filters.indexOf(dlg.selectedNameFilter());
    if (picked >= 0) r.nFilterIndex = picked + 1;
    return true;
}

bool QtFolderChooser(HWND hOwner, const std::wstring& title, const std::wstring& start, std::wstring& chosen)
{
    // Without a folder to start on, the user's home rather than the process's current folder.
    const QString from = start.empty() ? QDir::homePath() : QString::fromStdWString(start);
    const QString dir = QFileDialog::getExistingDirectory(WidgetFromHwnd(hOwner), QString::fromStdWString(title), from,
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // getExistingDirectory returns an empty string on cancel.
    if (dir.isEmpty()) return false;
    chosen = dir.toStdWString();
    return true;
}

// Example: "*.jpg", ".jpg" and "..jpg" all give "jpg".
std::wstring NormalizeExt(const CString& ext)
{
    std::wstring e = ext.GetString();
    // "*.jpg", ".jpg" and "jpg" all mean the extension jpg.
    while (!e.empty() && (e.front() == L'*' || e.front() == L'.'))
        e.erase(e.begin());
    return e;
}

}  // namespace

// Returns the previous chooser so a caller can put it back. An empty function restores the Qt
// dialog.
FileDialogChooser AfxSetFileDialogChooser(FileDialogChooser chooser)
{
    std::lock_guard lock(g_chooserMutex);
    return std::exchange(g_fileChooser, std::move(chooser));
}

FolderChooser AfxSetFolderChooser(FolderChooser chooser)
{
    std::lock_guard lock(g_chooserMutex);
    return std::exchange(g_folderChooser, std::move(chooser));
}

// Example: "Text (*.txt)|*.txt|All (*.*)|*.*||" splits into "Text (*.txt)", "*.txt", "All (*.*)",
// "*.*" and one empty part. Pairing then yields two entries, and the unpaired empty part is
// dropped. Any unpaired trailing part is dropped the same way.
std::vector<std::pair<std::wstring, std::wstring>> ParseFileFilter(LPCTSTR lpszFilter)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    if (lpszFilter == nullptr) return out;
    std::vector<std::wstring> parts;
    std::wstring cur;
    for (const wchar_t* p = lpszFilter; *p != L'\0'; ++p) {
        if (*p == L'|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) break;  // the closing "||"
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

// Examples with "txt": "/tmp/report" becomes "/tmp/report.txt", "/tmp/report." becomes
// "/tmp/report.txt", and "/tmp/report.pdf" is unchanged. "/tmp/.bashrc" has its only dot at
// position 0, so it counts as having no extension and becomes "/tmp/.bashrc.txt". A path ending in
// a separator is unchanged.
std::wstring ApplyDefaultExtension(const std::wstring& path, const std::wstring& defaultExt)
{
    if (defaultExt.empty() || path.empty()) return path;
    const size_t slash = path.find_last_of(L"/\\");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    const size_t dot = name.rfind(L'.');
    // A name with an extension keeps it, whatever it is; a trailing dot counts as none.
    if (dot != std::wstring::npos && dot + 1 < name.size() && dot != 0) return path;
    std::wstring base = path;
    // Without this, "report." would become "report..txt".
    if (!base.empty() && base.back() == L'.') base.pop_back();
    return base + L"." + defaultExt;
}

// Only the first pattern before ';' counts. "*.png;*.jpg" gives "png". "*.*", "*.tar.gz", anything
// shorter than three characters, or anything not starting "*." gives empty.
std::wstring FilterExtension(const std::wstring& patterns)
{
    const std::wstring first = patterns.substr(0, patterns.find(L';'));
    if (first.size() < 3 || first.compare(0, 2, L"*.") != 0) return std::wstring();
    const std::wstring ext = first.substr(2);
    // "*.*", "*.jp*" or "*.tar.gz"-like patterns name no single extension to append.
    if (ext.find_first_of(L"*?./\\ ") != std::wstring::npos) return std::wstring();
    return ext;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpen(bOpenFileDialog), m_strDefExt(lpszDefExt != nullptr ? lpszDefExt : L""),
      m_strFileName(lpszFileName != nullptr ? lpszFileName : L""),
      m_strFilter(lpszFilter != nullptr ? lpszFilter : L""), m_pParentWnd(pParentWnd)
{
    // Of the trailing arguments only the flags are kept. lpstrDefExt is cleared so that DoModal
    // uses the constructor's extension unless a caller sets m_ofn.lpstrDefExt afterwards.
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = nullptr;
}

INT_PTR CFileDialog::DoModal()
{
    FileDialogRequest r;
    r.hOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    r.bOpen = m_bOpen != FALSE;
    r.title = m_ofn.lpstrTitle != nullptr ? m_ofn.lpstrTitle : L"";
    r.initialDir = m_ofn.lpstrInitialDir != nullptr ? m_ofn.lpstrInitialDir : L"";
    r.filters = ParseFileFilter(m_strFilter.GetString());
    r.defaultExt = m_ofn.lpstrDefExt != nullptr ? NormalizeExt(CString(m_ofn.lpstrDefExt)) : NormalizeExt(m_strDefExt);
    r.proposedName = m_strFileName.GetString();
    const int filterCount = static_cast<int>(r.filters.size());
    // 0, an index past the last filter, or no filters at all gives 1.
    r.nFilterIndex = m_ofn.nFilterIndex >= 1 && static_cast<int>(m_ofn.nFilterIndex) <= filterCount
                         ? static_cast<int>(m_ofn.nFilterIndex)
                         : 1;
    FileDialogChooser chooser;
    {
        std::lock_guard lock(g_chooserMutex);
        chooser = g_fileChooser;
    }
    if (!chooser) chooser = &QtFileChooser;
    // Each round reuses r, so the user's filter and any proposed name carry into the next showing
    // of the chooser.
    for (;;) {
        std::wstring chosen;
        const int shownFilter = r.nFilterIndex;
        if (!chooser(r, chosen) || chosen.empty()) {
            return IDCANCEL;
        }
        // A chooser that reports no valid filter leaves the one it was shown.
        if (r.nFilterIndex < 1 || r.nFilterIndex > std::max(filterCount, 1)) r.nFilterIndex = shownFilter;
        if (!r.bOpen) {
            // As the system's dialog does: a name without an extension takes the chosen filter's.
            std::wstring ext = r.defaultExt;
            // The filter's extension replaces the default only when a default exists, so a dialog
            // without one never appends an extension. Example: with default "txt" and "data"
            // chosen, the "*.csv" filter gives "data.csv", while "*.*" gives "data.txt".
            if (!ext.empty() && filterCount > 0) {
                const std::wstring filterExt = FilterExtension(r.filters[r.nFilterIndex - 1].second);
                if (!filterExt.empty()) ext = filterExt;
            }
            chosen = ApplyDefaultExtension(chosen, ext);
            // The existence check looks at the final name, after the extension is added.
            if ((m_ofn.Flags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(QString::fromStdWString(chosen))) {
                // Qt's own question, so it speaks the language of the rest of the dialog.
                const std::wstring text =
                    QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                        .arg(QFileInfo(QString::fromStdWString(chosen)).fileName())
                        .toStdWString();
                if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) {
                    // As the system's dialog does: back to the choice, proposing the same name.
                    r.proposedName = chosen;
                    continue;
                }
            }
        } else if ((m_ofn.Flags & OFN_FILEMUSTEXIST) && !QFileInfo::exists(QString::fromStdWString(chosen))) {
            // On open with OFN_FILEMUSTEXIST, a missing file shows the chooser again without a
            // message.
            continue;
        }
        m_strPath = chosen.c_str();
        // With no filters the reported index is 0.
        m_ofn.nFilterIndex = filterCount > 0 ? static_cast<DWORD>(r.nFilterIndex) : 0;
        return IDOK;
    }
}

// ReverseFind gives -1 when there is no separator, so Mid(0) returns the whole path.
CString CFileDialog::GetFileName() const
{
    const int slash = std::max(m_strPath.ReverseFind(L'/'), m_strPath.ReverseFind(L'\\'));
    return m_strPath.Mid(slash + 1);
}

// "archive.tar.gz" gives "gz", and a name without a dot gives an empty string.
CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// "archive.tar.gz" gives "archive.tar", and ".bashrc" gives an empty title because its dot is at
// position 0.
CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    const int slash = std::max(m_strPath.ReverseFind(L'/'), m_strPath.ReverseFind(L'\\'));
    // A path without any separator gives an empty folder.
    return slash < 0 ? CString() : m_strPath.Left(slash);
}

CString AfxBrowseForFolder(HWND hOwner, LPCTSTR lpszTitle, LPCTSTR lpszStartFolder)
{
    FolderChooser chooser;
    {
        std::lock_guard lock(g_chooserMutex);
        chooser = g_folderChooser;
    }
    if (!chooser) chooser = &QtFolderChooser;
    std::wstring start;
    // A start that is not an existing folder is dropped, so the chooser picks its own start; the
    // Qt one uses the home folder.
    if (lpszStartFolder != nullptr && *lpszStartFolder != L'\0' &&
        QFileInfo(QString::fromWCharArray(lpszStartFolder)).isDir()) {
        start = lpszStartFolder;
    }
    std::wstring chosen;
    if (!chooser(hOwner, lpszTitle != nullptr ? lpszTitle : L"", start, chosen) || chosen.empty()) {
        return CString();
    }
    // Trailing separators go, but a size above 1 keeps a lone "/". For example, "/home/user/"
    // becomes "/home/user".
    while (chosen.size() > 1 && (chosen.back() == L'/' || chosen.back() == L'\\'))
        chosen.pop_back();
    return CString(chosen.c_str());
}
