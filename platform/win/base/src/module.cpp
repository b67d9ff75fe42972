/*
 * Maps the Windows module calls onto the dynamic loader, with an HMODULE being a dlopen handle.
 * File names come from the module's link map, and a null handle or an empty link-map name stands
 * for the main program. GetModuleHandle and GetModuleFromAddress look up modules that are already
 * loaded and drop the reference they take at once. LoadLibrary takes a reference that FreeLibrary
 * releases. Each failure is reported through SetLastError.
 */
#include "win/module.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/error.h"
#include "win/text.h"

// An HMODULE is the dlopen handle of the module.

namespace {

std::string ProgramPath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    // The sizeof buf - 1 limit leaves room for this terminator.
    buf[n] = 0;
    return buf;
}

std::string ModulePath(HMODULE h)
{
    if (!h) return ProgramPath();
    struct link_map* lm = nullptr;
    if (dlinfo(reinterpret_cast<void*>(h), RTLD_DI_LINKMAP, &lm) != 0 || !lm) return std::string();
    if (!lm->l_name || !*lm->l_name) return ProgramPath();  // the main program has no name here
    char resolved[PATH_MAX];
    // realpath resolves relative names and links; when it fails, the name as recorded is returned.
    if (realpath(lm->l_name, resolved)) return resolved;
    return lm->l_name;
}

template <typename C> DWORD CopyTruncated(const std::basic_string<C>& s, C* buf, DWORD n)
{
    if (!buf || n == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // For s = "abcdef" and n = 4, "abc" and a NUL are copied and 4 is returned with
    // ERROR_INSUFFICIENT_BUFFER. A fitting string returns its length without the NUL.
    if (s.size() >= n) {
        std::memcpy(buf, s.data(), (n - 1) * sizeof(C));
        buf[n - 1] = C(0);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return n;
    }
    std::memcpy(buf, s.c_str(), (s.size() + 1) * sizeof(C));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE h, LPSTR buf, DWORD n)
{
    std::string p = ModulePath(h);
    if (p.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return CopyTruncated(p, buf, n);
}

DWORD GetModuleFileNameW(HMODULE h, LPWSTR buf, DWORD n)
{
    std::string p = ModulePath(h);
    if (p.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The path is converted before copying, so n and the result count wide characters.
    return CopyTruncated(winbase::Utf8ToWide(p), buf, n);
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    void* h = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(h);  // no new reference: the module stays loaded by whoever loaded it
    return reinterpret_cast<HMODULE>(h);
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    // A null name reaches dlopen(NULL), which gives the main program's handle.
    if (!name) return GetModuleHandleA(nullptr);
    return GetModuleHandleA(winbase::WideToUtf8(name).c_str());
}

HMODULE GetModuleFromAddress(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The main program's dli_fname is its argv[0]; a handle of it comes from dlopen(NULL).
    void* mainHandle = dlopen(nullptr, RTLD_LAZY);
    struct link_map* lm = nullptr;
    // The main program is recognised by comparing the load base in its link map with the dli_fbase
    // from dladdr.
    if (mainHandle && dlinfo(mainHandle, RTLD_DI_LINKMAP, &lm) == 0 && lm &&
        reinterpret_cast<void*>(lm->l_addr) == info.dli_fbase) {
        dlclose(mainHandle);
        return reinterpret_cast<HMODULE>(mainHandle);
    }
    if (mainHandle) dlclose(mainHandle);
    // RTLD_NOLOAD only finds a module already loaded; it never loads the file named by dli_fname.
    void* h = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) {
        // A non-PIE main program has l_addr 0: then the address is in the program itself.
        void* m = dlopen(nullptr, RTLD_LAZY);
        if (m) dlclose(m);
        return reinterpret_cast<HMODULE>(m);
    }
    dlclose(h);
    return reinterpret_cast<HMODULE>(h);
}

HMODULE LoadLibraryA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than at a later call.
    // RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(h);
}

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryA(winbase::WideToUtf8(name).c_str());
}

void* GetProcAddress(HMODULE h, LPCSTR name)
{
    if (!h || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A symbol whose value is null is indistinguishable here and is reported as not found.
    void* p = dlsym(reinterpret_cast<void*>(h), name);
    if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
    return p;
}

BOOL FreeLibrary(HMODULE h)
{
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return dlclose(reinterpret_cast<void*>(h)) == 0 ? TRUE : FALSE;
}
