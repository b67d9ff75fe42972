#include "RecExport.h"

#include <win/HandleTable.h>

namespace {

// The kind tag keeps every handle clear of null and of small integers.
constexpr unsigned kFileTag = 0x5;

winbase::HandleTable<AVFILE_HANDLE, CRecFile>& Table()
{
    // Destroyed when the plug-in is unloaded; files still open then are closed with it.
    static winbase::HandleTable<AVFILE_HANDLE, CRecFile> table(kFileTag);
    return table;
}

}  // namespace

namespace RecHandles {

AVFILE_HANDLE Add(std::unique_ptr<CRecFile> pFile) { return Table().Add(std::move(pFile)); }

std::shared_ptr<CRecFile> Find(AVFILE_HANDLE hFile) { return Table().Find(hFile); }

BOOL Remove(AVFILE_HANDLE hFile)
{
    // The reader is deleted here, outside the table lock, unless a call on it is still running.
    return Table().Remove(hFile) ? TRUE : FALSE;
}

size_t Count() { return Table().Size(); }

}  // namespace RecHandles
