/*
 * Checks the module layer against what the system itself reports: the program's path against
 * /proc/self/exe, truncation into a short buffer, the module that holds a given address, and
 * loading libm to resolve cos, with the error codes each failure sets.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "win/error.h"
#include "win/module.h"
#include "win/text.h"

namespace {
std::string SelfPath()
{
    char buf[PATH_MAX];
    // readlink adds no terminator and returns the byte count, so the string is built from n; on
    // failure (-1) the result is empty.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
int LocalFunction() { return 1; }
}  // namespace

TEST(Module, ProgramPathAndTruncation)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(winbase::WideToUtf8(path), SelfPath());
    wchar_t small[5];
    // With room for 5 wide characters, the call returns 5 and keeps the first 4 plus a terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(path).substr(0, 4));

    // A function of this program resolves to the program's own module, so its narrow path matches
    // too.
    HMODULE self = GetModuleFromAddress(reinterpret_cast<const void*>(&LocalFunction));
    ASSERT_NE(self, nullptr);
    char narrow[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(self, narrow, MAX_PATH), 0u);
    EXPECT_EQ(std::string(narrow), SelfPath());
}

TEST(Module, SharedLibrariesLoadAndResolve)
{
    HMODULE m = LoadLibraryA("libm.so.6");
    ASSERT_NE(m, nullptr);
    typedef double (*CosFn)(double);
    auto fn = reinterpret_cast<CosFn>(GetProcAddress(m, "cos"));
    ASSERT_NE(fn, nullptr);
    EXPECT_DOUBLE_EQ(fn(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(m, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    // The resolved cos pointer lies inside libm, so its owner's path is absolute and names it.
    HMODULE owner = GetModuleFromAddress(reinterpret_cast<const void*>(fn));
    ASSERT_NE(owner, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(owner, path, MAX_PATH), 0u);
    std::wstring p(path);
    EXPECT_EQ(p.front(), L'/');
    EXPECT_NE(p.find(L"libm"), std::wstring::npos);
    EXPECT_TRUE(FreeLibrary(m));

    EXPECT_EQ(LoadLibraryW(L"/no/such/library.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}
