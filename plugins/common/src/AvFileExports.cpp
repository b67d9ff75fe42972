// The AVFILE_ exports shared by both plug-ins. Compiled into each plug-in (see RecExport.h).
#include "RecExport.h"

#include <memory>
#include <new>

#include <win/ByteOrder.h>

CRecSearch* GetRecSearch()
{
    // Created once, thread-safely, on first use; it lives until the plug-in is unloaded.
    static const std::unique_ptr<CRecSearch> pSearch = []() -> std::unique_ptr<CRecSearch> {
        // Only bad_alloc is caught. The static is initialised once, so a null searcher stays null
        // for every later call and is never retried.
        try {
            return std::unique_ptr<CRecSearch>(CreateRecSearch());
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }();
    return pSearch.get();
}

namespace {

// Runs fn on the open file of hFile under the file's lock; 1 for a null or unknown handle.
template <typename Fn> int WithFile(AVFILE_HANDLE hFile, Fn fn)
{
    // The shared reference keeps the reader alive even if another thread closes the handle during
    // fn.
    std::shared_ptr<CRecFile> pFile = RecHandles::Find(hFile);
    if (!pFile) return 1;
    // The lock is declared after pFile, so it is released before pFile, and the reader can only be
    // freed once it is unlocked.
    CAutoLock lock(pFile->GetLock());
    return fn(*pFile);
}

// Readers may write an information frame on any read; a caller that wants none passes null and the
// reader gets a scratch header of this thread instead.
_tagFrameHeader* InfoOrScratch(_tagFrameHeader* pInfo)
{
    // thread_local gives each thread its own scratch header, so concurrent reads never write into
    // the same scratch header.
    thread_local _tagFrameHeader scratch;
    return pInfo ? pInfo : &scratch;
}

}  // namespace

extern "C" {

// Needs no setup and always reports success.
AVFILE_API int AVFILE_Initialize(void) { return 0; }

AVFILE_API int AVFILE_UnInitialize(void) { return 0; }

// Returns 0 whether or not a searcher exists or any day was reported.
AVFILE_API int AVFILE_SearchDay(const char* pszRoot, void* pUser, AVFILE_DayCallback pfnDay)
{
    CRecSearch* pSearch = GetRecSearch();
    if (pSearch) pSearch->SearchDay(pszRoot, pUser, pfnDay);
    return 0;
}

AVFILE_API int AVFILE_SearchFile(const char* pszDayFolder, void* pUser, AVFILE_GroupCallback pfnGroup)
{
    CRecSearch* pSearch = GetRecSearch();
    // A null folder or callback makes the call do nothing, yet it still returns 0.
    if (pSearch && pszDayFolder && pfnGroup) pSearch->SearchFile(pszDayFolder, pUser, pfnGroup);
    return 0;
}

AVFILE_API int AVFILE_SearchEvent(int, int, int) { return 0; }

AVFILE_API int AVFILE_CheckFileName(const char* pszPath)
{
    CRecSearch* pSearch = GetRecSearch();
    if (!pSearch || !pszPath) return 1;
    // CheckFileName returns a pointer into the path; any non-null result means the name is
    // accepted.
    return pSearch->CheckFileName(pszPath) ? 0 : 1;
}

AVFILE_API int AVFILE_CheckFolder(const char* pszRoot, int a, int b, int c, _tagTerminalInfo* pTerminal,
                                  _tagIOName* pIOName)
{
    CRecSearch* pSearch = GetRecSearch();
    if (!pSearch || !pszRoot) return 1;
    // Any non-zero result of CheckFolder is reported as 1.
    return pSearch->CheckFolder(pszRoot, a, b, c, pTerminal, pIOName, 1) == 0 ? 0 : 1;
}

AVFILE_API int AVFILE_FEOpenFile(const char* pszPath, int nChannel, int a, int b, int c, AVFILE_HANDLE* phFile)
{
    CRecSearch* pSearch = GetRecSearch();
    if (!pSearch || !pszPath || !phFile) return 1;
    int nError = 0;
    std::unique_ptr<CRecFile> pFile(pSearch->OpenFile(pszPath, nChannel, a, b, c, &nError));
    // A reader that fails without an error code is still reported as 1, so a failed open never
    // returns 0. *phFile is written only when the open succeeds.
    if (!pFile) return nError != 0 ? nError : 1;
    *phFile = RecHandles::Add(std::move(pFile));
    return 0;
}

// Removing the handle makes later calls on it fail at once. A call already in WithFile keeps its
// reader until that call returns.
AVFILE_API int AVFILE_FECloseFile(AVFILE_HANDLE hFile) { return RecHandles::Remove(hFile) ? 0 : 1; }

AVFILE_API int AVFILE_FEGetWaveFormat(AVFILE_HANDLE hFile, _tagWaveFormat* pFormat, int* pnFrameSize, int* pnCodecType,
                                      int* pnAudioParam)
{
    return WithFile(
        hFile, [&](CRecFile& file) { return file.GetWaveFormat(pFormat, pnFrameSize, pnCodecType, pnAudioParam); });
}

AVFILE_API int AVFILE_FEGetFileInfo(AVFILE_HANDLE hFile, _tagRecFileInfo* pInfo)
{
    return WithFile(hFile, [&](CRecFile& file) { return file.GetFileInfo(pInfo); });
}

AVFILE_API int AVFILE_FEGetIOName(AVFILE_HANDLE hFile, _tagIOName* pIOName)
{
    return WithFile(hFile, [&](CRecFile& file) { return file.GetIOName(pIOName); });
}

AVFILE_API int AVFILE_FEGetTerminalInfo(AVFILE_HANDLE hFile, _tagTerminalInfo* pTerminal)
{
    return WithFile(hFile, [&](CRecFile& file) { return file.GetTerminalInfo(pTerminal); });
}

AVFILE_API int AVFILE_FESeekBegin(AVFILE_HANDLE hFile)
{
    return WithFile(hFile, [](CRecFile& file) { return file.SeekBegin(); });
}

AVFILE_API int AVFILE_FEReadFrame(AVFILE_HANDLE hFile, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    // A null frame buffer is refused before the handle is looked up.
    if (!pFrame) return 1;
    return WithFile(hFile, [&](CRecFile& file) { return file.ReadFrame(pFrame, InfoOrScratch(pInfo)); });
}

AVFILE_API int AVFILE_FESeekIFrame(AVFILE_HANDLE hFile, int64_t llTime)
{
    // The engine's time goes to SeekIFrame with its reserved argument fixed at 0.
    return WithFile(hFile, [&](CRecFile& file) { return file.SeekIFrame(llTime, 0); });
}

AVFILE_API int AVFILE_FEBackwardIFrame(AVFILE_HANDLE hFile, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    if (!pFrame) return 1;
    return WithFile(hFile, [&](CRecFile& file) { return file.BackwardIFrame(pFrame, InfoOrScratch(pInfo)); });
}

AVFILE_API int AVFILE_FEForwardIFrame(AVFILE_HANDLE hFile, _tagFrameHeader* pFrame, _tagFrameHeader* pInfo)
{
    if (!pFrame) return 1;
    return WithFile(hFile, [&](CRecFile& file) { return file.ForwardIFrame(pFrame, InfoOrScratch(pInfo)); });
}

AVFILE_API int AVFILE_CheckWaterMark(const uint8_t* pFrame, int nLength)
{
    if (!pFrame || nLength < 4) return 1;
    // The mark is the frame's last 4 bytes, read little-endian. For nLength 10 these are bytes 6
    // to 9, compared with the word derived from 10.
    const uint8_t* pTail = pFrame + nLength - 4;
    const uint32_t dwWord = winbase::LoadLe32(pTail);
    return dwWord == AvFileWaterMarkWord(static_cast<uint32_t>(nLength)) ? 0 : 1;
}

}  // extern "C"
