// File associations on the desktop's own terms (freedesktop.org): a desktop entry for the program,
// a MIME package for the recording extensions that have no MIME type of their own, and the default
// application per MIME type in mimeapps.list. "Associated" means the default application of the
// extension's MIME type is our entry and the entry runs our program.
// An installed program (cmake --install, the Debian package) brings its menu entry and the recording
// types: the association only names that entry in mimeapps.list and never writes over or hides it.
// A program run from anywhere else (the build folder) writes an entry of its own, under its own name,
// kept out of the menu.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win/cstring.h"
#include "win/types.h"

// Where associations are kept. The XDG store is the real one; tests point it at temporary folders.
class CFileAssocBackend {
public:
    virtual ~CFileAssocBackend() = default;
    // The MIME type files with this extension (".avi", lower case) have; empty when none is known.
    virtual std::wstring MimeTypeOf(const std::wstring& ext) = 0;
    // Gives the extension a MIME type of our own when it has none; returns that type (empty on failure).
    virtual std::wstring EnsureMimeType(const std::wstring& ext, const std::wstring& description) = 0;
    // Our own MIME type of the extension is dropped again (only one we defined ourselves).
    virtual bool RemoveOwnMimeType(const std::wstring& ext) = 0;
    // The first default application (desktop file name) of a MIME type; empty when none.
    virtual std::wstring GetDefaultApp(const std::wstring& mimeType) = 0;
    // Makes app the default of the MIME type (empty app: no default). False when it could not be written.
    virtual bool SetDefaultApp(const std::wstring& mimeType, const std::wstring& app) = 0;
    // The menu entry installed with the program at exePath, as the desktop finds it: its file name,
    // and the MIME types it lists itself or that mimeapps.list adds to it. Empty when the program
    // runs from elsewhere.
    virtual std::wstring InstalledEntry(const std::wstring& exePath, std::wstring* mimeTypes) = 0;
    // Adds the MIME type to the types an entry opens (mimeapps.list), or takes it away again.
    virtual bool SetAddedAssociation(const std::wstring& mimeType, const std::wstring& app, bool add) = 0;
    // The entry a program run from elsewhere writes: its file name, its command, the MIME types it lists.
    virtual std::wstring DesktopFileName() = 0;
    virtual bool ReadDesktopEntry(std::wstring* exec, std::wstring* mimeTypes) = 0;
    virtual bool WriteDesktopEntry(const std::wstring& exec, const std::wstring& mimeTypes) = 0;
    // The default that was there before ours, kept so that removal can restore it.
    virtual bool SavePreviousDefault(const std::wstring& mimeType, const std::wstring& app) = 0;
    virtual bool TakePreviousDefault(const std::wstring& mimeType, std::wstring* app) = 0;
};

// The freedesktop.org store below the given data and config folders ($XDG_DATA_HOME,
// $XDG_CONFIG_HOME); system MIME types are looked up in systemDataDirs (':'-separated).
class CXdgFileAssocBackend : public CFileAssocBackend {
public:
    CXdgFileAssocBackend(std::wstring dataHome, std::wstring configHome, std::wstring systemDataDirs);
    // The folders of the user's session (XDG variables with their standard defaults).
    static std::unique_ptr<CXdgFileAssocBackend> FromEnvironment();

    std::wstring MimeTypeOf(const std::wstring& ext) override;
    std::wstring EnsureMimeType(const std::wstring& ext, const std::wstring& description) override;
    bool RemoveOwnMimeType(const std::wstring& ext) override;
    std::wstring GetDefaultApp(const std::wstring& mimeType) override;
    bool SetDefaultApp(const std::wstring& mimeType, const std::wstring& app) override;
    std::wstring InstalledEntry(const std::wstring& exePath, std::wstring* mimeTypes) override;
    bool SetAddedAssociation(const std::wstring& mimeType, const std::wstring& app, bool add) override;
    std::wstring DesktopFileName() override { return L"korvane-user.desktop"; }
    bool ReadDesktopEntry(std::wstring* exec, std::wstring* mimeTypes) override;
    bool WriteDesktopEntry(const std::wstring& exec, const std::wstring& mimeTypes) override;
    bool SavePreviousDefault(const std::wstring& mimeType, const std::wstring& app) override;
    bool TakePreviousDefault(const std::wstring& mimeType, std::wstring* app) override;

    std::wstring PackagePath() const;
    std::wstring DesktopPath() const;
    std::wstring MimeAppsPath() const;
    std::wstring PreviousDefaultsPath() const;

private:
    bool WritePackage(const std::map<std::wstring, std::wstring>& types);
    // The package's types; *readable false when a package is there but cannot be read (then it is
    // never written over).
    std::map<std::wstring, std::wstring> ReadPackage(bool* readable = nullptr);
    // The data folders the desktop searches: the user's first, then the system's.
    std::vector<std::wstring> DataFolders() const;

    std::wstring m_strDataHome;    // with trailing '/'
    std::wstring m_strConfigHome;  // with trailing '/'
    std::wstring m_strSystemDirs;
};

// The process's association store (the XDG one unless a test set another). Not owned by callers.
CFileAssocBackend* GetFileAssocBackend();
// Replaces the store (tests); nullptr goes back to the session's XDG store.
void SetFileAssocBackend(std::unique_ptr<CFileAssocBackend> backend);

// TRUE for "." followed by 1 to 15 ASCII letters or digits.
BOOL IsValidAssocExtension(const wchar_t* ext);
// The extension of the last path component ('/' or '\\' separate), with its dot; empty when it has
// none or it is not a valid extension.
CString ExtensionFromPath(const wchar_t* path);
// The command a desktop entry runs to open a file with the program.
CString BuildAssocCommand(const wchar_t* exePath);

// TRUE when the extension's files open with our program (see above).
BOOL CheckFileAssoc(const wchar_t* ext, const wchar_t* programId, const wchar_t* exePath);
// Makes our program the default for the extension; FALSE when an invalid extension or any write failed.
BOOL SetFileAssoc(const wchar_t* ext, const wchar_t* exePath, const wchar_t* programId, const wchar_t* icon,
                  const wchar_t* description);
// Removes our association of the extension and restores the default that was there before ours.
// Another program's association is left alone (TRUE, nothing to do). FALSE when a write failed.
BOOL RemoveFileAssoc(const wchar_t* ext, const wchar_t* programId, const wchar_t* exePath);
