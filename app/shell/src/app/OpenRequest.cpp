// A second start's request as it travels to the running program: a small record of fixed head and
// the path's bytes (UTF-8 where the name is), checked whole before it is believed.
#include <cstring>

#include "KorvaneApp.h"
#include "WindowMessages.h"
#include "win/ByteOrder.h"
#include "win/text.h"

namespace {

constexpr uint32_t kMagic = 0x524F564Bu;  // "KVOR"
constexpr size_t kHead = 12;              // magic, type, path bytes

void PutU32(std::vector<BYTE>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    winbase::StoreLe32(out.data() + out.size() - 4, v);
}

}  // namespace

std::vector<BYTE> WriteOpenRequest(int type, const wchar_t* path)
{
    const std::string utf8 = winbase::WideToUtf8(path != nullptr ? path : L"");
    std::vector<BYTE> out;
    out.reserve(kHead + utf8.size());
    PutU32(out, kMagic);
    PutU32(out, static_cast<uint32_t>(type));
    PutU32(out, static_cast<uint32_t>(utf8.size()));
    out.insert(out.end(), utf8.begin(), utf8.end());
    return out;
}

BOOL ReadOpenRequest(const void* pData, size_t nBytes, int* pType, CString& path)
{
    if (pType != nullptr) *pType = 0;
    path.Empty();
    if (pData == nullptr || pType == nullptr || nBytes < kHead || nBytes > kMaxRemoteCopyData) return FALSE;
    const auto* p = static_cast<const BYTE*>(pData);
    const uint32_t type = winbase::LoadLe32(p + 4);
    const uint32_t length = winbase::LoadLe32(p + 8);
    if (winbase::LoadLe32(p) != kMagic || (type != 1 && type != 2) || length == 0 || length != nBytes - kHead)
        return FALSE;
    const std::string_view utf8(reinterpret_cast<const char*>(p + kHead), length);
    // A path is any bytes but NUL: a name that is not UTF-8 comes through as the bytes it has.
    if (utf8.find('\0') != std::string_view::npos) return FALSE;
    *pType = static_cast<int>(type);
    path = CString(winbase::Utf8ToWide(utf8));
    return TRUE;
}

BOOL ReadOpenRequest(const COPYDATASTRUCT* pCopyData, int* pType, CString& path)
{
    if (pCopyData == nullptr || pCopyData->dwData != WM_OPENFROMINSTANCE) {
        if (pType != nullptr) *pType = 0;
        path.Empty();
        return FALSE;
    }
    return ReadOpenRequest(pCopyData->lpData, pCopyData->cbData, pType, path);
}
