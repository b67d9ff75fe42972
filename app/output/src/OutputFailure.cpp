/*
 * Turns errno values into the reason text the user reads, and builds the failure messages of
 * outputs and pictures. FolderFailureReason inspects the folder itself with statvfs and access,
 * and FailureReason prefers what it finds over the failing call's errno. The text builders then
 * put the reason, the folder and the kept files into language strings.
 */
#include "OutputFailure.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Language.h"
#include "OutputChoice.h"
#include "win/text.h"

CString WriteFailureReason(int error)
{
    // Several errno values share one text: quota and file-too-big read as no space, EPERM as no
    // permission, and ENOTDIR as no such folder.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return LangString(12285);
    case EACCES:
    case EPERM:
        return LangString(12286);
    case EROFS:
        return LangString(12287);
    case ENOENT:
    case ENOTDIR:
        return LangString(12288);
    case ENAMETOOLONG:
        return LangString(12289);
    // 0 means the reason is not known, and that case has its own text.
    case 0:
        return LangString(12290);
    default: {
        char buffer[256] = {};
        // The GNU strerror_r: the text may be its own rather than the buffer.
        const char* text = strerror_r(error, buffer, sizeof(buffer));
        return Utf8ToCString(text);
    }
    }
}

int FolderFailureReason(const CString& folder)
{
    std::string path = winbase::WideToUtf8(folder.GetString());
    // Trailing slashes are trimmed, but a lone "/" stays, so the root folder is still asked.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct statvfs fs {};
    // A folder that cannot be asked reports statvfs's errno. It reports ENOENT when errno is 0 or
    // the path is empty.
    if (path.empty() || ::statvfs(path.c_str(), &fs) != 0) return errno != 0 ? errno : ENOENT;
    if ((fs.f_flag & ST_RDONLY) != 0) return EROFS;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    // Only the blocks free to unprivileged users count, so a disk with nothing but reserved blocks
    // left reads as full.
    if (fs.f_bavail == 0) return ENOSPC;
    return 0;
}

int FailureReason(int callError, const CString& folder)
{
    const int shown = FolderFailureReason(folder);
    return shown != 0 ? shown : callError;
}

CString OutputFailureText(int error, const CString& folder, const std::vector<CString>& kept)
{
    CString head;
    head.Format(LangString(12281).GetString(), WriteFailureReason(error).GetString());
    // The folder on a line of its own, as in the finished message.
    CString text = head + L"\n\n" + LangString(12283) + L"\n" + folder + L"\n\n";
    if (kept.empty()) return text + LangString(12282);
    text += LangString(12284);
    for (const CString& file : kept)
        text += L"\n" + file;
    return text;
}

CString PictureFailureText(int error, const CString& path)
{
    CString head;
    head.Format(LangString(12291).GetString(), WriteFailureReason(error).GetString());
    return head + L"\n\n" + LangString(12283) + L"\n" + FolderOfPath(path);
}
