// Loading libraries by name, binding their entries, reference counts and file names.
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Cuts the program's path at its last slash, so the result has none at the end and callers add
// their own.
std::u16string ProgramFolder() {
    WCHAR path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    std::u16string text(path, n);
    return text.substr(0, text.rfind(u'/'));
}

TEST(Module, LoadsBesideTheCallerAndBindsEveryKindOfName) {
    // The Windows name stands for libmodulesample.so, as the path check below shows.
    HMODULE module = LoadLibraryW(u"ModuleSample.dll");
    ASSERT_NE(module, nullptr);
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "ModuleSampleAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // A name from the sample's alias table: getString(4, 2) returns 4 * 100 + 2 = 402.
    auto decorated = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "_getString@8"));
    ASSERT_NE(decorated, nullptr);
    EXPECT_EQ(decorated(4, 2), 402);
    // A small integer in place of the name pointer asks for an ordinal; 2 is in the same table row
    // as the decorated name.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, reinterpret_cast<LPCSTR>(2))),
              reinterpret_cast<void*>(decorated));
    auto ordinalOnly =
        reinterpret_cast<int (*)()>(GetProcAddress(module, reinterpret_cast<LPCSTR>(5)));
    ASSERT_NE(ordinalOnly, nullptr);
    EXPECT_EQ(ordinalOnly(), 77);

    // Missing entries: null and the reason. Entries of the libraries it uses do not count.
    SetLastError(0);
    // The function is internal to the sample, and the table lists it only under its decorated
    // name.
    EXPECT_EQ(GetProcAddress(module, "getString"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(9)), nullptr);
    EXPECT_EQ(GetProcAddress(module, "GetLastError"), nullptr);

    // The library's file name, asked from outside and by the library itself.
    WCHAR path[1024];
    DWORD n = GetModuleFileNameW(module, path, 1024);
    EXPECT_EQ(std::u16string(path, n), ProgramFolder() + u"/libmodulesample.so");
    auto ownPath =
        reinterpret_cast<DWORD (*)(WCHAR*, DWORD)>(GetProcAddress(module, "ModuleSampleOwnPath"));
    WCHAR own[1024];
    ASSERT_NE(ownPath, nullptr);
    // The call fills own while the constructor's arguments are evaluated, so the text is there
    // when it is copied.
    EXPECT_EQ(std::u16string(own, ownPath(own, 1024)), std::u16string(path, n));
    WCHAR small[8];
    // A path that does not fit is cut: the result is the buffer size, and the last place holds the
    // terminator.
    EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[7], 0);

    // Looking up a handle adds no reference, so the single FreeLibrary below balances the load.
    EXPECT_EQ(GetModuleHandleW(u"ModuleSample.dll"), module);
    EXPECT_EQ(GetModuleHandleW(u"libmodulesample.so"), module);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Module, CountsReferencesAndUnloadsWithTheLast) {
    HMODULE first = LoadLibraryW(u"ModuleSample.dll");
    ASSERT_NE(first, nullptr);
    // Points into the library, so it must not be called after the last FreeLibrary.
    auto attachments =
        reinterpret_cast<int (*)()>(GetProcAddress(first, "ModuleSampleAttachments"));
    EXPECT_EQ(attachments(), 1);
    // Another spelling, without extension and in lower case, reaches the same module and adds a
    // reference.
    HMODULE second = LoadLibraryW(u"modulesample");
    EXPECT_EQ(second, first);
    EXPECT_EQ(attachments(), 1); // DllMain runs once per load of the file
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_NE(GetModuleHandleW(u"ModuleSample.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(u"ModuleSample.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Module, FailuresSayWhy) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"NoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // A file that is no library.
    std::u16string notLibrary = ProgramFolder() + u"/../CMakeCache.txt";
    EXPECT_EQ(LoadLibraryW(notLibrary.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

    // The sample's DllMain returns FALSE while this variable exists, whatever its value. The
    // library must not be loaded already, since DllMain runs once per load, and after the refusal
    // it must be gone again.
    setenv("MODULE_SAMPLE_REFUSE", "1", 1);
    EXPECT_EQ(LoadLibraryW(u"ModuleSample.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    unsetenv("MODULE_SAMPLE_REFUSE");
    EXPECT_EQ(GetModuleHandleW(u"ModuleSample.dll"), nullptr);
}

TEST(Module, AlteredSearchPathFindsDependenciesBesideTheLibrary) {
    std::u16string child = ProgramFolder() + u"/module_altered/ModuleSampleChild.dll";
    SetLastError(0);
    // The child itself exists; its dependency, which lies only beside it, is what cannot be found.
    EXPECT_EQ(LoadLibraryW(child.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    HMODULE module = LoadLibraryExW(child.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr);
    auto value = reinterpret_cast<int (*)()>(GetProcAddress(module, "ModuleSampleChildValue"));
    ASSERT_NE(value, nullptr);
    // The child adds 1 to the 41 of its dependency, so 42 shows that both were loaded.
    EXPECT_EQ(value(), 42);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Module, TheProgramItself) {
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    HMODULE fromAddress = nullptr;
    // The address of a function in this program is passed where a name would go. The unchanged
    // reference count means there is nothing to free afterwards.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&ProgramFolder), &fromAddress));
    EXPECT_EQ(fromAddress, program);
    EXPECT_EQ(PlatformCurrentModule(), program);
    // A made-up handle that belongs to no loaded module gives 0.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10), nullptr, 0), 0u);
}

} // namespace
