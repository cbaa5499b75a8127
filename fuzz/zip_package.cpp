// Zip package bytes through the package library: open, every entry's name and
// encryption, and each entry unpacked (with a password when it asks for one).
#include "fuzz/fuzzsupport.h"
#include "platform/zip/vrnzip.h"

extern "C" {
// The linker does not compare parameter types for C functions, so these declarations must be kept
// equal to the library's definitions.
int WINAPI UnZipOpen(LPCWSTR packagePath, VRNZIP_HANDLE* archive);
int WINAPI UnZipFindFirst(VRNZIP_HANDLE archive, LPCWSTR pattern, DWORD flags, VRNZIP_HANDLE* find,
                          VRNZIP_HANDLE* entry);
int WINAPI UnZipFindNext(VRNZIP_HANDLE find, VRNZIP_HANDLE* entry);
int WINAPI UnZipGetFileName(VRNZIP_HANDLE archive, VRNZIP_HANDLE entry, LPWSTR name, int size);
BOOL WINAPI UnZipIsEncrypted(VRNZIP_HANDLE archive, VRNZIP_HANDLE entry);
int WINAPI UnZipSetPassword(VRNZIP_HANDLE archive, LPCWSTR password);
int WINAPI UnZipFile(VRNZIP_HANDLE archive, VRNZIP_HANDLE entry, LPCWSTR destination);
int WINAPI UnZipClose(VRNZIP_HANDLE archive);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    // Small entries only: the limits themselves are part of what runs.
    setenv(VRNZIP_ENV_MAX_ENTRY_SIZE, "4194304", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path package = FuzzFolder() / "package.zip";
    const std::filesystem::path out = FuzzFolder() / "entry.out";
    WriteBytes(package, std::string(reinterpret_cast<const char*>(data), size));
    const std::u16string packageName = FromUtf8(package.string());
    const std::u16string outName = FromUtf8(out.string());
    VRNZIP_HANDLE archive = 0;
    // Bytes that do not open as a package end the input here, before there is a handle to close.
    if (UnZipOpen(packageName.c_str(), &archive) != VRNZIP_OK) return 0;
    VRNZIP_HANDLE find = 0, entry = 0;
    int result = UnZipFindFirst(archive, nullptr, 0, &find, &entry);
    // Stops at the first result other than VRNZIP_OK or after 64 entries, which bounds the time
    // one input can take.
    for (int n = 0; result == VRNZIP_OK && n < 64; ++n) {
        WCHAR name[300];
        UnZipGetFileName(archive, entry, name, 300);
        // The second call offers room for four characters only, so longer names meet a buffer that
        // is too short.
        UnZipGetFileName(archive, entry, name, 4);
        if (UnZipIsEncrypted(archive, entry)) UnZipSetPassword(archive, u"password");
        // The result is not looked at: an entry that fails to unpack does not keep the following
        // ones from being tried. All entries share one output path.
        UnZipFile(archive, entry, outName.c_str());
        result = UnZipFindNext(find, &entry);
    }
    UnZipClose(archive);
    // With an error code remove does not throw, for instance when the file cannot be deleted.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return 0;
}
