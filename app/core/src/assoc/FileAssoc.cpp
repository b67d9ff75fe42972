// File associations through the freedesktop.org desktop entry, MIME package and mimeapps.list.
#include "FileAssoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "CommonFunc.h"
#include "LogFile.h"
#include "Utils.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/tchar.h"
#include "win/text.h"
#include "win/ui/App.h"

namespace {

// Recording extensions that get a MIME type of our own even where the system might guess one.
const wchar_t* const kOwnTypeExtensions[] = {L".264", L".h264", L".grec", L".kvd", L".kvdx"};

// Lowercases character by character with winbase::ToLowerChar, so ".KVD" and ".kvd" become the
// same map key and the same comparison value throughout this file.
std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = winbase::ToLowerChar(c);
    return s;
}

// Appends a slash only when one is missing, so "/usr/share" becomes "/usr/share/" and an empty
// string becomes "/"; paths below are then built by plain concatenation.
std::wstring WithSlash(std::wstring s)
{
    if (s.empty() || s.back() != L'/') s += L'/';
    return s;
}

std::string Narrow(const std::wstring& s) { return winbase::WideToUtf8(s); }
std::wstring Wide(const std::string& s) { return winbase::Utf8ToWide(s); }

// Exact, case-sensitive match against the fixed list, so callers pass the already lowercased
// extension.
bool IsOwnTypeExtension(const std::wstring& ext)
{
    for (const wchar_t* e : kOwnTypeExtensions)
        if (ext == e) return true;
    return false;
}

// Builds the program's own type from a fixed prefix and the extension without its leading dot,
// e.g. ".264" gives the prefix followed by "264"; it expects an extension that starts with a dot.
std::wstring OwnMimeType(const std::wstring& ext) { return L"video/x-korvane-" + ext.substr(1); }

// Replaces a small text file atomically; the desktop's files are readable by everyone.
bool WriteTextAtomic(const std::wstring& path, const std::string& text)
{
    // The folder part runs up to and including the last slash; it is created first because the
    // data or config folder may not exist yet.
    std::wstring folder = path.substr(0, path.rfind(L'/') + 1);
    if (!CreateDirTree(folder.c_str())) return false;
    // 0644 leaves the file writable by its owner and readable by everyone else.
    return winbase::WriteFileAtomic(Narrow(path), text, 0644);
}

// A desktop file read whole; false with errno set when it is missing, unreadable or too large to be
// one (a pipe or device in its place is refused without waiting on it).
bool ReadText(const std::wstring& path, std::string* out)
{
    return winbase::ReadRegularFile(Narrow(path).c_str(), winbase::kMaxWholeFileBytes, out);
}

// Splits on '\n' and drops one trailing '\r' per line, so files with CRLF endings compare like LF
// ones; a last line without a newline is still returned.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Strips only leading spaces and tabs, so indented XML elements start at index 0 and the
// rfind(..., 0) prefix tests work; a blank line becomes empty and trailing whitespace is kept.
std::vector<std::string> TrimmedLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& raw : Lines(text)) {
        size_t b = raw.find_first_not_of(" \t");
        lines.push_back(b == std::string::npos ? std::string() : raw.substr(b));
    }
    return lines;
}

// Whether the recording types an installed program brings (share/mime/packages/korvane.xml in one of
// the data folders) give the extension our type.
bool InstalledDefinitionHas(const std::vector<std::wstring>& dataFolders, const std::wstring& ext)
{
    // Both strings are line prefixes: the glob's closing is left out so that "/>" or further
    // attributes may follow it.
    const std::string type = "<mime-type type=\"" + Narrow(OwnMimeType(ext)) + "\"";
    const std::string glob = "<glob pattern=\"*" + Narrow(ext) + "\"";
    for (const std::wstring& folder : dataFolders) {
        std::string text;
        // A folder without the file, or where it cannot be read, is skipped; the first folder
        // whose definition has the glob answers true.
        if (!ReadText(folder + L"mime/packages/korvane.xml", &text)) continue;
        bool inType = false;
        for (const std::string& line : TrimmedLines(text)) {
            // inType is recomputed at every <mime-type line, so a glob counts only inside the
            // element for the own type; the glob itself is compared without case.
            if (line.rfind("<mime-type ", 0) == 0) inType = line.rfind(type, 0) == 0;
            if (inType && _stricmp(line.substr(0, glob.size()).c_str(), glob.c_str()) == 0) return true;
        }
    }
    return false;
}

// Decodes only &amp;, &lt;, &gt; and &quot;; any other '&' sequence, such as a numeric reference,
// is copied through unchanged.
std::string XmlUnescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
            bool done = false;
            for (const auto& [name, ch] : kEntities) {
                size_t n = std::char_traits<char>::length(name);
                if (s.compare(i, n, name) == 0) {
                    out += ch;
                    // n - 1 because the loop's own ++i then steps past the entity's last
                    // character.
                    i += n - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += s[i];
    }
    return out;
}

// Desktop entry values escape backslashes and control characters.
std::string EscapeDesktopValue(const std::string& s)
{
    // Writes the four escapes that UnescapeDesktopValue reads back, so a round trip returns the
    // input, e.g. a single backslash becomes two; spaces are left as they are.
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeDesktopValue(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash followed by s, n, t or r becomes that character; any other escaped character
        // stands for itself (two backslashes give one), and a lone backslash at the very end is
        // kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            switch (n) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += n;
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

// Drops empty pieces, so "a.desktop;b.desktop;" and ";a.desktop;;b.desktop" both give the same two
// items.
std::vector<std::wstring> SplitList(const std::wstring& s)
{
    std::vector<std::wstring> out;
    std::vector<std::wstring> pieces;
    SplitString(s.c_str(), L';', &pieces);
    for (auto& p : pieces)
        if (!p.empty()) out.push_back(p);
    return out;
}

// Ends every item with ';' as desktop lists are written, so {"a", "b"} gives "a;b;" and an empty
// list gives an empty string.
std::wstring JoinList(const std::vector<std::wstring>& items)
{
    std::wstring out;
    for (const auto& i : items)
        out += i + L";";
    return out;
}

// The command and the MIME types of a desktop entry's main group.
bool ReadEntryFile(const std::wstring& path, std::wstring* exec, std::wstring* mimeTypes)
{
    std::string text;
    // Returns before touching the outputs when the file cannot be read, so they keep what the
    // caller had; on success both are cleared and filled only from the main group, a later
    // duplicate key winning.
    if (!ReadText(path, &text)) return false;
    exec->clear();
    mimeTypes->clear();
    bool inMain = false;
    for (const std::string& line : Lines(text)) {
        // Any line starting with '[' opens a group; only the exact header, without surrounding
        // spaces, turns reading on, so keys of other groups such as actions are ignored.
        if (!line.empty() && line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        // Keys are matched exactly at the line start, so a spaced variant such as "Exec =" is not
        // read.
        if (line.rfind("Exec=", 0) == 0) *exec = Wide(UnescapeDesktopValue(line.substr(5)));
        if (line.rfind("MimeType=", 0) == 0) *mimeTypes = Wide(UnescapeDesktopValue(line.substr(9)));
    }
    return true;
}

// A folder's path with links resolved, empty when it does not exist.
std::string RealFolder(const std::string& path)
{
    // realpath with a null buffer allocates the result, which is freed after copying; a missing
    // path makes it fail and gives the empty string.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

// Lets the desktop see a changed MIME package; without the tool the package still takes effect at
// the next update of the database. Started like every child of the program (no shell, nothing
// inherited) and not waited for: nothing here needs its result.
void UpdateMimeDatabase(const std::wstring& mimeDir)
{
    const std::wstring line = L"update-mime-database " + AfxQuoteCommandLineArg(mimeDir);
    StartProcess(line.c_str());
}

// Guards only the creation and replacement of g_backend; calls made through the returned pointer
// are not serialized by it.
std::mutex g_backendLock;
std::unique_ptr<CFileAssocBackend> g_backend;

// Uses the variable only when it holds an absolute path; otherwise HOME plus the relative default,
// e.g. HOME=/home/u gives "/home/u/.local/share/".
std::wstring EnvFolder(const char* name, const char* homeRelative)
{
    const char* v = ::getenv(name);
    if (v != nullptr && v[0] == '/') return WithSlash(Wide(v));
    const char* home = ::getenv("HOME");
    return WithSlash(Wide(home != nullptr ? home : "") + Wide(homeRelative));
}

}  // namespace

// ---- the XDG store ----

CXdgFileAssocBackend::CXdgFileAssocBackend(std::wstring dataHome, std::wstring configHome, std::wstring systemDataDirs)
    : m_strDataHome(WithSlash(std::move(dataHome))), m_strConfigHome(WithSlash(std::move(configHome))),
      m_strSystemDirs(std::move(systemDataDirs))
{
}

std::unique_ptr<CXdgFileAssocBackend> CXdgFileAssocBackend::FromEnvironment()
{
    // An unset or empty XDG_DATA_DIRS falls back to "/usr/local/share:/usr/share"; the list is
    // kept colon-separated and split when needed by DataFolders and MimeTypeOf.
    const char* dirs = ::getenv("XDG_DATA_DIRS");
    std::wstring systemDirs = (dirs != nullptr && dirs[0] != 0) ? Wide(dirs) : L"/usr/local/share:/usr/share";
    return std::make_unique<CXdgFileAssocBackend>(EnvFolder("XDG_DATA_HOME", "/.local/share"),
                                                  EnvFolder("XDG_CONFIG_HOME", "/.config"), systemDirs);
}

// Names of their own: an installed program's entry and MIME definition (korvane.desktop, korvane.xml)
// may be in the user's data folder too (cmake --install --prefix ~/.local).
std::wstring CXdgFileAssocBackend::PackagePath() const { return m_strDataHome + L"mime/packages/korvane-user.xml"; }
std::wstring CXdgFileAssocBackend::DesktopPath() const { return m_strDataHome + L"applications/korvane-user.desktop"; }
// Both [Default Applications] and [Added Associations] below are read and written in this file as
// INI groups through the profile functions.
std::wstring CXdgFileAssocBackend::MimeAppsPath() const { return m_strConfigHome + L"mimeapps.list"; }
// Earlier defaults are kept in a file of the program's own under the config folder, outside
// mimeapps.list.
std::wstring CXdgFileAssocBackend::PreviousDefaultsPath() const { return m_strConfigHome + L"player/FileAssoc.ini"; }

std::map<std::wstring, std::wstring> CXdgFileAssocBackend::ReadPackage(bool* readable)
{
    // The package is ours: one <mime-type> with one <comment> and one <glob> per extension.
    std::map<std::wstring, std::wstring> types;
    std::string text;
    // *readable starts true and becomes false only when the read fails for a reason other than the
    // file or a folder on its path being absent; callers that rewrite the package then refuse,
    // since the empty map would wipe the types it holds.
    if (readable != nullptr) *readable = true;
    if (!ReadText(PackagePath(), &text)) {
        if (readable != nullptr) *readable = errno == ENOENT || errno == ENOTDIR;
        return types;
    }
    std::string comment;
    // Each <comment> line sets the description for the next <glob>; the comment is cleared after
    // every glob, so a glob without a comment of its own gets an empty description.
    for (const std::string& line : TrimmedLines(text)) {
        if (line.rfind("<comment>", 0) == 0) {
            size_t e = line.find("</comment>");
            // 9 is the length of "<comment>"; a comment whose closing tag is not on the same line
            // runs to the line end.
            comment = XmlUnescape(line.substr(9, e == std::string::npos ? std::string::npos : e - 9));
        } else if (line.rfind("<glob pattern=\"*", 0) == 0) {
            // 16 is the length of '<glob pattern="*', so the extension is the text up to the next
            // quote, e.g. '<glob pattern="*.264"/>' gives ".264".
            size_t e = line.find('"', 16);
            if (e != std::string::npos) {
                std::wstring ext = Lower(Wide(XmlUnescape(line.substr(16, e - 16))));
                // Extensions are lowercased and checked again, so a hand-edited glob that is not a
                // valid extension is dropped; a repeated glob overwrites the earlier description.
                if (IsValidAssocExtension(ext.c_str())) types[ext] = Wide(comment);
            }
            comment.clear();
        }
    }
    return types;
}

// The user's data folder comes first, then each non-empty entry of the system list, all ending in
// a slash, in the order the XDG base directory rules search them.
std::vector<std::wstring> CXdgFileAssocBackend::DataFolders() const
{
    std::vector<std::wstring> folders{m_strDataHome};
    std::vector<std::wstring> dirs;
    SplitString(m_strSystemDirs.c_str(), L':', &dirs);
    for (const std::wstring& dir : dirs)
        if (!dir.empty()) folders.push_back(WithSlash(dir));
    return folders;
}

bool CXdgFileAssocBackend::WritePackage(const std::map<std::wstring, std::wstring>& types)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // The map iterates in key order, so the extensions are written sorted; every value is
    // XML-escaped, which XmlUnescape in ReadPackage undoes.
    for (const auto& [ext, description] : types) {
        xml += "  <mime-type type=\"" + winbase::XmlEscape(Narrow(OwnMimeType(ext))) + "\">\n";
        xml += "    <comment>" + winbase::XmlEscape(Narrow(description)) + "</comment>\n";
        xml += "    <glob pattern=\"*" + winbase::XmlEscape(Narrow(ext)) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    // The database tool runs only after the package was replaced; a failed write leaves the old
    // package in place and returns false.
    if (!WriteTextAtomic(PackagePath(), xml)) return false;
    UpdateMimeDatabase(m_strDataHome + L"mime");
    return true;
}

std::wstring CXdgFileAssocBackend::MimeTypeOf(const std::wstring& extIn)
{
    std::wstring ext = Lower(extIn);
    // Invalid extensions get no type. The user package is consulted first; extensions on the fixed
    // own list get the own type only from an installed definition and otherwise none, so
    // EnsureMimeType writes one into the user package instead of taking a system guess.
    if (!IsValidAssocExtension(ext.c_str())) return L"";
    if (ReadPackage().count(ext) != 0) return OwnMimeType(ext);
    if (IsOwnTypeExtension(ext)) return InstalledDefinitionHas(DataFolders(), ext) ? OwnMimeType(ext) : L"";
    // The system's type: the heaviest glob of the shared MIME database that names the extension.
    std::vector<std::wstring> dirs;
    // Only the system folders are searched for the shared database here, not the user's data
    // folder.
    SplitString(m_strSystemDirs.c_str(), L':', &dirs);
    std::string pattern = Narrow(ext);
    // The pattern is "*" followed by the lowercased extension, e.g. "*.mp4".
    pattern.insert(pattern.begin(), '*');
    int bestWeight = -1;
    std::wstring best;
    for (const std::wstring& dir : dirs) {
        if (dir.empty()) continue;
        std::string text;
        if (!ReadText(WithSlash(dir) + L"mime/globs2", &text)) continue;
        for (const std::string& line : Lines(text)) {
            if (line.empty() || line[0] == '#') continue;
            // globs2 lines read weight:type:glob with optional further fields, e.g.
            // "50:video/mp4:*.mp4" gives c1 = 2, the type "video/mp4" and the glob "*.mp4"; lines
            // with fewer than two colons are skipped.
            size_t c1 = line.find(':');
            size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
            if (c2 == std::string::npos) continue;
            size_t c3 = line.find(':', c2 + 1);
            std::string glob = line.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
            // Compared without case, so a database glob "*.MP4" matches too.
            if (_stricmp(glob.c_str(), pattern.c_str()) != 0) continue;
            // atoi gives 0 for a non-numeric weight, which still beats the starting -1; among
            // equal weights the first line seen is kept because the test is strictly greater.
            int weight = std::atoi(line.substr(0, c1).c_str());
            if (weight > bestWeight) {
                bestWeight = weight;
                best = Wide(line.substr(c1 + 1, c2 - c1 - 1));
            }
        }
        if (bestWeight >= 0) break;  // earlier folders take precedence
    }
    return best;
}

std::wstring CXdgFileAssocBackend::EnsureMimeType(const std::wstring& extIn, const std::wstring& description)
{
    std::wstring ext = Lower(extIn);
    std::wstring type = MimeTypeOf(ext);
    // An existing type, the system's or the own one, is returned and nothing is written; only
    // otherwise is the extension added to the user package.
    if (!type.empty()) return type;
    bool readable = true;
    auto types = ReadPackage(&readable);
    if (!readable) return L"";  // the types it holds would be lost
    // Without a description one is made from the extension, e.g. ".264" gives "Vehicle recording
    // (.264)".
    types[ext] = description.empty() ? L"Vehicle recording (" + ext + L")" : description;
    if (!WritePackage(types)) return L"";
    return OwnMimeType(ext);
}

bool CXdgFileAssocBackend::RemoveOwnMimeType(const std::wstring& extIn)
{
    std::wstring ext = Lower(extIn);
    bool readable = true;
    auto types = ReadPackage(&readable);
    if (!readable) return false;
    // An extension the package does not hold counts as success and leaves the file and the MIME
    // database untouched; an unreadable package is reported as failure rather than rewritten.
    if (types.erase(ext) == 0) return true;
    return WritePackage(types);
}

std::wstring CXdgFileAssocBackend::GetDefaultApp(const std::wstring& mimeType)
{
    wchar_t buffer[1024] = {};
    // The first item of the type's [Default Applications] list is the default, e.g.
    // "a.desktop;b.desktop;" gives "a.desktop".
    GetPrivateProfileStringW(L"Default Applications", mimeType.c_str(), L"", buffer, 1024, MimeAppsPath().c_str());
    std::vector<std::wstring> apps = SplitList(buffer);
    return apps.empty() ? std::wstring() : apps.front();
}

bool CXdgFileAssocBackend::SetDefaultApp(const std::wstring& mimeType, const std::wstring& app)
{
    if (!CreateDirTree(m_strConfigHome.c_str())) return false;
    // An empty app deletes the key through a null value, which is how RemoveFileAssoc restores "no
    // default"; otherwise the app is written as the one-item list "app;", replacing any others.
    std::wstring value = app.empty() ? std::wstring() : app + L";";
    return WritePrivateProfileStringW(L"Default Applications", mimeType.c_str(), app.empty() ? nullptr : value.c_str(),
                                      MimeAppsPath().c_str()) != FALSE;
}

bool CXdgFileAssocBackend::ReadDesktopEntry(std::wstring* exec, std::wstring* mimeTypes)
{
    return ReadEntryFile(DesktopPath(), exec, mimeTypes);
}

std::wstring CXdgFileAssocBackend::InstalledEntry(const std::wstring& exePath, std::wstring* mimeTypes)
{
    // Cleared first, so a caller sees an empty list whenever no entry is found.
    mimeTypes->clear();
    // <prefix>/bin/korvane with <prefix>/share/applications/korvane.desktop, where <prefix>/share is
    // a data folder the desktop searches: else the desktop would not find the entry by its name.
    const std::string exe = Narrow(exePath);
    const size_t slash = exe.rfind('/');
    // Requires the executable's expected name directly inside a folder named "bin", so
    // "<prefix>/bin/<name>" leads to "<prefix>/share" with links resolved; any other layout gives
    // no installed entry.
    if (slash == std::string::npos || exe.substr(slash + 1) != "korvane") return L"";
    const std::string bin = exe.substr(0, slash);
    const size_t binSlash = bin.rfind('/');
    if (binSlash == std::string::npos || bin.substr(binSlash + 1) != "bin") return L"";
    const std::string share = RealFolder(bin.substr(0, binSlash) + "/share");
    if (share.empty()) return L"";
    const std::wstring name = L"korvane.desktop";
    std::wstring exec;
    bool found = false;
    for (const std::wstring& folder : DataFolders()) {
        // The first folder that has the entry is the one the desktop uses.
        if (::access(Narrow(folder + L"applications/" + name).c_str(), F_OK) != 0) continue;
        // Folders are compared after resolving links on both sides; when the first folder holding
        // the entry belongs to another prefix, the search stops there and reports none.
        found =
            RealFolder(Narrow(folder)) == share && ReadEntryFile(folder + L"applications/" + name, &exec, mimeTypes);
        break;
    }
    if (!found) return L"";
    wchar_t buffer[4096] = {};
    // Types added to it by an earlier association (those its own list lacks).
    std::vector<wchar_t> keys(65536);
    GetPrivateProfileStringW(L"Added Associations", nullptr, L"", keys.data(), static_cast<DWORD>(keys.size()),
                             MimeAppsPath().c_str());
    for (const wchar_t* key = keys.data(); *key != 0; key += wcslen(key) + 1) {
        GetPrivateProfileStringW(L"Added Associations", key, L"", buffer, 4096, MimeAppsPath().c_str());
        // Each type whose added list names the entry is appended to the entry's own MimeType list
        // as "type;", so ListsType sees both.
        for (const std::wstring& app : SplitList(buffer))
            if (app == name) *mimeTypes += std::wstring(key) + L";";
    }
    return name;
}

bool CXdgFileAssocBackend::SetAddedAssociation(const std::wstring& mimeType, const std::wstring& app, bool add)
{
    wchar_t buffer[4096] = {};
    GetPrivateProfileStringW(L"Added Associations", mimeType.c_str(), L"", buffer, 4096, MimeAppsPath().c_str());
    std::vector<std::wstring> apps;
    bool had = false;
    // Drops every occurrence of app while noting whether it was there, keeping the other apps in
    // their order.
    for (const std::wstring& a : SplitList(buffer)) {
        if (a == app)
            had = true;
        else
            apps.push_back(a);
    }
    // Already in the wanted state: nothing is written and it counts as success.
    if (had == add) return true;
    if (add) {
        // An added app goes to the front of the list; a list left empty deletes the key instead of
        // writing an empty value.
        apps.insert(apps.begin(), app);
        if (!CreateDirTree(m_strConfigHome.c_str())) return false;
    }
    const std::wstring value = JoinList(apps);
    return WritePrivateProfileStringW(L"Added Associations", mimeType.c_str(), apps.empty() ? nullptr : value.c_str(),
                                      MimeAppsPath().c_str()) != FALSE;
}

bool CXdgFileAssocBackend::WriteDesktopEntry(const std::wstring& exec, const std::wstring& mimeTypes)
{
    // The whole file is regenerated on each write, so keys or groups written into it by hand are
    // dropped; both values are escaped so that ReadEntryFile gives them back unchanged.
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Korvane\n"
                       "Comment=Play vehicle recorder recordings\n"
                       "Exec=" +
                       EscapeDesktopValue(Narrow(exec)) +
                       "\n"
                       "Terminal=false\n"
                       "Icon=korvane\n"
                       // Only for opening files: the menu shows the installed program's entry.
                       "NoDisplay=true\n"
                       "MimeType=" +
                       EscapeDesktopValue(Narrow(mimeTypes)) + "\n";
    return WriteTextAtomic(DesktopPath(), text);
}

bool CXdgFileAssocBackend::SavePreviousDefault(const std::wstring& mimeType, const std::wstring& app)
{
    std::wstring path = PreviousDefaultsPath();
    // The INI file's folder is created first because it may not exist yet.
    if (!CreateDirTree(path.substr(0, path.rfind(L'/') + 1).c_str())) return false;
    // "-" stands for "no default", which an empty value could not tell from a missing key.
    std::wstring value = app.empty() ? L"-" : app;
    return WritePrivateProfileStringW(L"PREVIOUS", mimeType.c_str(), value.c_str(), path.c_str()) != FALSE;
}

bool CXdgFileAssocBackend::TakePreviousDefault(const std::wstring& mimeType, std::wstring* app)
{
    std::wstring path = PreviousDefaultsPath();
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(L"PREVIOUS", mimeType.c_str(), L"", buffer, 1024, path.c_str());
    // A missing key reads back as empty and means nothing was saved; a stored "-" gives back an
    // empty default.
    if (buffer[0] == 0) return false;
    *app = wcscmp(buffer, L"-") == 0 ? std::wstring() : std::wstring(buffer);
    // The key is deleted once read, so each saved default is restored at most once.
    WritePrivateProfileStringW(L"PREVIOUS", mimeType.c_str(), nullptr, path.c_str());
    return true;
}

// ---- the process's store ----

CFileAssocBackend* GetFileAssocBackend()
{
    std::lock_guard<std::mutex> guard(g_backendLock);
    // Created from the environment on the first call only; the pointer stays owned by g_backend.
    if (!g_backend) g_backend = CXdgFileAssocBackend::FromEnvironment();
    return g_backend.get();
}

void SetFileAssocBackend(std::unique_ptr<CFileAssocBackend> backend)
{
    std::lock_guard<std::mutex> guard(g_backendLock);
    // Replacing destroys the previous store, so pointers from earlier GetFileAssocBackend calls
    // must not be used afterwards.
    g_backend = std::move(backend);
}

// ---- the calls of the program ----

BOOL IsValidAssocExtension(const wchar_t* ext)
{
    if (ext == nullptr || ext[0] != L'.') return FALSE;
    size_t n = 0;
    // Accepts a dot followed by 1 to 15 ASCII letters or digits: ".mp4" passes, while ".", "mp4",
    // ".tar.gz" and ".a-b" fail; n counts the characters already accepted, so a sixteenth one is
    // refused.
    for (const wchar_t* p = ext + 1; *p; ++p, ++n) {
        wchar_t c = *p;
        bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        if (!ok || n >= 15) return FALSE;
    }
    return n >= 1 ? TRUE : FALSE;
}

CString ExtensionFromPath(const wchar_t* path)
{
    if (path == nullptr) return CString();
    CString p(path);
    // The last '/' or '\' ends the folder part (-1 when neither exists, so Mid(0) keeps the whole
    // string); the extension runs from the last dot of the name with its case kept, e.g.
    // "/x/clip.v2.KVD" gives ".KVD" and "dir.d/file" gives nothing.
    int slash = std::max(p.ReverseFind(L'/'), p.ReverseFind(L'\\'));
    CString name = p.Mid(slash + 1);
    int dot = name.ReverseFind(L'.');
    if (dot < 0) return CString();
    CString ext = name.Mid(dot);
    return IsValidAssocExtension(ext) ? ext : CString();
}

CString BuildAssocCommand(const wchar_t* exePath)
{
    // Inside a quoted argument of a desktop entry, '"', '`', '$' and '\' are escaped; '%' starts a
    // field code anywhere in the line, so a literal one is doubled.
    CString cmd(L"\"");
    for (const wchar_t* p = exePath ? exePath : L""; *p; ++p) {
        // Each character is copied with the escapes named above, so /opt/50%/p becomes
        // "/opt/50%%/p" %f including the quotes, and a null path gives "" %f.
        if (*p == L'"' || *p == L'`' || *p == L'$' || *p == L'\\') cmd += L'\\';
        if (*p == L'%') cmd += L'%';
        cmd += *p;
    }
    cmd += L"\" %f";
    return cmd;
}

namespace {

// Case-insensitive membership test against a ';'-separated list.
bool ListsType(const std::wstring& types, const std::wstring& mime)
{
    for (const std::wstring& t : SplitList(types))
        if (_wcsicmp(t.c_str(), mime.c_str()) == 0) return true;
    return false;
}

// Makes app the default of the MIME type, keeping the default that was there before it.
bool TakeDefault(CFileAssocBackend* store, const std::wstring& mime, const std::wstring& app)
{
    std::wstring previous = store->GetDefaultApp(mime);
    // The current default is saved only when it differs from app, so a repeated association does
    // not overwrite the saved earlier default with this program's own entry; an empty previous is
    // saved as "no default".
    if (_wcsicmp(previous.c_str(), app.c_str()) != 0 && !store->SavePreviousDefault(mime, previous)) {
        WRITE_LOG(L"File association: keeping the previous default of %s failed", mime.c_str());
        return false;
    }
    if (!store->SetDefaultApp(mime, app)) {
        WRITE_LOG(L"File association: writing the default application of %s failed", mime.c_str());
        return false;
    }
    return true;
}

}  // namespace

BOOL CheckFileAssoc(const wchar_t* ext, const wchar_t* programId, const wchar_t* exePath)
{
    (void)programId;
    if (!IsValidAssocExtension(ext)) return FALSE;
    CFileAssocBackend* store = GetFileAssocBackend();
    std::wstring mime = store->MimeTypeOf(Lower(ext));
    if (mime.empty()) return FALSE;
    std::wstring types;
    // With an installed entry only that entry is checked: it must be the default and list the
    // type, directly or through an added association.
    const std::wstring installed = store->InstalledEntry(exePath != nullptr ? exePath : L"", &types);
    if (!installed.empty())
        return _wcsicmp(store->GetDefaultApp(mime).c_str(), installed.c_str()) == 0 && ListsType(types, mime);
    // Otherwise the program's own entry must be the default, and its Exec must equal, ignoring
    // case, the command built for exePath, so the same entry written for another executable path
    // does not count.
    if (_wcsicmp(store->GetDefaultApp(mime).c_str(), store->DesktopFileName().c_str()) != 0) return FALSE;
    std::wstring exec;
    if (!store->ReadDesktopEntry(&exec, &types)) return FALSE;
    if (_wcsicmp(exec.c_str(), BuildAssocCommand(exePath)) != 0) return FALSE;
    return ListsType(types, mime) ? TRUE : FALSE;
}

BOOL SetFileAssoc(const wchar_t* ext, const wchar_t* exePath, const wchar_t* programId, const wchar_t* icon,
                  const wchar_t* description)
{
    (void)programId;
    (void)icon;  // the desktop entry names the installed icon
    if (!IsValidAssocExtension(ext) || exePath == nullptr || exePath[0] == 0) return FALSE;
    CFileAssocBackend* store = GetFileAssocBackend();
    std::wstring lower = Lower(ext);
    // The type is created in the user package when neither the system nor the own package has one,
    // so it exists before any default names it.
    std::wstring mime = store->EnsureMimeType(lower, description ? description : L"");
    if (mime.empty()) {
        WRITE_LOG(L"File association: no MIME type for %s", lower.c_str());
        return FALSE;
    }
    std::wstring types;
    // The installed entry is preferred; only when none matches exePath is the program's own entry
    // written.
    const std::wstring installed = store->InstalledEntry(exePath, &types);
    if (!installed.empty()) {
        // The installed entry stays as it is; a type it does not list is added to it in mimeapps.list.
        if (!ListsType(types, mime) && !store->SetAddedAssociation(mime, installed, true)) {
            WRITE_LOG(L"File association: adding %s to %s failed", mime.c_str(), installed.c_str());
            return FALSE;
        }
        return TakeDefault(store, mime, installed) ? TRUE : FALSE;
    }
    std::wstring exec;
    // The result is not checked: InstalledEntry cleared types, so a missing entry leaves an empty
    // list and a new file is written with this one type.
    store->ReadDesktopEntry(&exec, &types);
    std::vector<std::wstring> list = SplitList(types);
    if (!ListsType(types, mime)) list.push_back(mime);
    // Exec is rewritten for the current exePath every time, while the types already listed for
    // other extensions are kept.
    if (!store->WriteDesktopEntry(BuildAssocCommand(exePath).str(), JoinList(list))) {
        WRITE_LOG(L"File association: writing the desktop entry failed");
        return FALSE;
    }
    return TakeDefault(store, mime, store->DesktopFileName()) ? TRUE : FALSE;
}

BOOL RemoveFileAssoc(const wchar_t* ext, const wchar_t* programId, const wchar_t* exePath)
{
    if (!IsValidAssocExtension(ext)) return FALSE;
    // Ends with success and without changes when the association is not this program's, so another
    // program's default is never reset here.
    if (!CheckFileAssoc(ext, programId, exePath)) return TRUE;  // another program's: left alone
    CFileAssocBackend* store = GetFileAssocBackend();
    std::wstring lower = Lower(ext);
    std::wstring mime = store->MimeTypeOf(lower);
    std::wstring previous;
    // When nothing was saved, previous stays empty and SetDefaultApp deletes the default key.
    store->TakePreviousDefault(mime, &previous);
    bool ok = store->SetDefaultApp(mime, previous);
    std::wstring exec, types;
    const std::wstring installed = store->InstalledEntry(exePath, &types);
    if (!installed.empty()) {
        // Each step runs even after an earlier one failed because the call comes before "&& ok";
        // the result is true only when all of them succeeded.
        ok = store->SetAddedAssociation(mime, installed, false) && ok;
    } else if (store->ReadDesktopEntry(&exec, &types)) {
        std::vector<std::wstring> list;
        for (const auto& t : SplitList(types))
            if (_wcsicmp(t.c_str(), mime.c_str()) != 0) list.push_back(t);
        // Only the removed type leaves the own entry's list; the Exec read from the entry is
        // written back unchanged.
        ok = store->WriteDesktopEntry(exec, JoinList(list)) && ok;
    }
    // The own MIME type goes last, once the default and the entry no longer name it; for a system
    // type the package holds no entry and this succeeds without writing.
    ok = store->RemoveOwnMimeType(lower) && ok;
    if (!ok) WRITE_LOG(L"File association: removing %s failed", lower.c_str());
    return ok ? TRUE : FALSE;
}
