#include "RecExport.h"

#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<CRecFile>> files;
    uintptr_t nNext = 0;
};

HandleTable& Table()
{
    // Destroyed when the plug-in is unloaded; files still open then are closed with it.
    static HandleTable table;
    return table;
}

// Handles are tokens, not addresses, so a stale handle never reaches a new object at the same
// address. The low bits are set so that no token looks like a small integer or a null pointer.
constexpr uintptr_t kTokenStep = 0x10;
constexpr uintptr_t kTokenTag = 0x5;

} // namespace

namespace RecHandles {

AVFILE_HANDLE Add(std::unique_ptr<CRecFile> pFile)
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.nNext += kTokenStep;
    const uintptr_t nToken = table.nNext | kTokenTag;
    table.files.emplace(nToken, std::shared_ptr<CRecFile>(std::move(pFile)));
    return reinterpret_cast<AVFILE_HANDLE>(nToken);
}

std::shared_ptr<CRecFile> Find(AVFILE_HANDLE hFile)
{
    if (!hFile)
        return nullptr;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.files.find(reinterpret_cast<uintptr_t>(hFile));
    return it == table.files.end() ? nullptr : it->second;
}

BOOL Remove(AVFILE_HANDLE hFile)
{
    if (!hFile)
        return FALSE;
    std::shared_ptr<CRecFile> pFile;
    {
        HandleTable& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.files.find(reinterpret_cast<uintptr_t>(hFile));
        if (it == table.files.end())
            return FALSE;
        pFile = std::move(it->second);
        table.files.erase(it);
    }
    // The reader is deleted here, outside the table lock, unless a call on it is still running.
    return TRUE;
}

size_t Count()
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.files.size();
}

} // namespace RecHandles
