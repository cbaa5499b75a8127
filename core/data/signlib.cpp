/*
 * Signs XML text, verifies the signatures of a document and adds data to a signed text, each
 * through one entry of the library Sealwright. Every public call but the folder setter builds a
 * SignLibrary, takes its entry by name and gives up before any other work when that is null. Text
 * goes out as UTF-8 or code page bytes, and buffers the library hands back are copied into a
 * std::string and released with xmlFree.
 */
#include "core/data/signlib.h"

#include "core/data/sidelibrary.h"

#include "core/foundation/uitext.h"
#include "platform/win32.h"
#include "platform/win32/replacefile.h"

#include <libxml/xmlmemory.h>


namespace {

using SignProc = int (*)(const char*, int, const char*, void*, int*);
using AddDataProc = int (*)(const char*, const char*, const char*);
using VerifyAllProc = int (*)(const char*, char**);
using VerifyProc = int (*)(const char*, int);

// One place for all calls, built on first use, so that a folder set once holds for each later
// SignLibrary.
SideLibraryPlace& SignLibraryPlace() {
    static SideLibraryPlace place;
    return place;
}

// The library for one call, freed at its end (Sealwright stays mapped once loaded).
class SignLibrary : public SideLibraryCall {
public:
    SignLibrary() : SideLibraryCall(u"Sealwright.dll", SignLibraryPlace()) {}
};

std::string ToCodePage(UINT codePage, const std::u16string& text) {
    return TextInCodePage(codePage, text);
}

} // namespace

void SetSignLibraryFolder(const std::u16string& folder) {
    SignLibraryPlace().Set(folder);
}

HRESULT SignLibSign(const std::u16string& xmlText, const std::u16string& signer,
                    std::string* signedText) {
    signedText->clear();
    SignLibrary library;
    // Told apart from a missing entry here: Entry gives null in both cases, so without this check
    // a missing library would be reported as a missing procedure.
    if (!library.Loaded()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto sign = library.Entry<SignProc>("_sign@20");
    if (!sign) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    // Signed exactly as typed: tab characters stay, as they do when data are added.
    const std::string utf8 = ToCodePage(CP_UTF8, xmlText);
    const std::string subject = ToCodePage(CP_UTF8, signer);
    char* out = nullptr;
    int length = 0;
    int result = sign(utf8.c_str(), int(utf8.size()), subject.c_str(), &out, &length);
    if (result < 0 || !out || length <= 0) {
        // A buffer may come back even with a failing result or a zero length, and is released all
        // the same.
        if (out) xmlFree(out);
        return E_FAIL;
    }
    signedText->assign(out, size_t(length));
    xmlFree(out);
    return S_OK;
}

namespace {

// The bytes of a document held in memory: a byte array, or a stream read from its start.
bool SourceBytes(const VARIANT& value, std::string* bytes) {
    if (value.vt == (VT_ARRAY | VT_UI1) && value.parray) {
        // These start values describe an empty array, which is refused below before its data are
        // locked. Bounds 0 and 9 give 9 - 0 + 1 = 10 bytes.
        LONG low = 0, high = -1;
        SafeArrayGetLBound(value.parray, 1, &low);
        SafeArrayGetUBound(value.parray, 1, &high);
        void* data = nullptr;
        if (high < low || FAILED(SafeArrayAccessData(value.parray, &data)) || !data) return false;
        bytes->assign(static_cast<const char*>(data), size_t(high - low + 1));
        SafeArrayUnaccessData(value.parray);
        return true;
    }
    IUnknown* object = value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH ? value.punkVal : nullptr;
    IStream* stream = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) ||
        !stream)
        return false;
    LARGE_INTEGER start{};
    bool read = SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
    // Starting at 1 lets the loop begin; it ends on a read that yields no bytes or on a failed
    // one, which makes the whole source unreadable.
    for (ULONG got = 1; read && got;) {
        char chunk[64 * 1024];
        got = 0;
        read = SUCCEEDED(stream->Read(chunk, sizeof chunk, &got));
        bytes->append(chunk, got);
    }
    stream->Release();
    return read;
}

} // namespace

LONG SignLibVerifyAll(const VARIANT& source, std::string* keptText) {
    keptText->clear();
    SignLibrary library;
    auto verifyAll = library.Entry<VerifyAllProc>("_verifyAll@8");
    if (!verifyAll) return -1;
    const VARIANT& value =
        source.vt == (VT_VARIANT | VT_BYREF) && source.pvarVal ? *source.pvarVal : source;
    // The string is borrowed from the variant and not freed here. A null one leaves text null;
    // SourceBytes then refuses the variant and the answer is -1.
    BSTR text = value.vt == VT_BSTR                                  ? value.bstrVal
                : value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal ? *value.pbstrVal
                                                                     : nullptr;
    std::string narrow;
    if (text) {
        const std::u16string wide(text, SysStringLen(text));
        // Text is sent as UTF-8, a path in the code page of file names (UTF-8 here too).
        narrow = ToCodePage(!wide.empty() && wide[0] == u'<' ? CP_UTF8 : CP_ACP, wide);
    } else {
        // A document opened from bytes goes to the library as its text: never as a path.
        if (!SourceBytes(value, &narrow)) return -1;
        // The byte order mark goes first, since otherwise 0xEF would be the first byte that is no
        // blank and the check for "<" would fail.
        if (narrow.rfind("\xEF\xBB\xBF", 0) == 0) narrow.erase(0, 3);
        const size_t start = narrow.find_first_not_of(" \t\r\n");
        // A zero byte is refused because the text is passed by c_str(): the library would see only
        // what stands before it.
        if (start == std::string::npos || narrow[start] != '<' ||
            narrow.find('\0') != std::string::npos)
            return -1;
        narrow.erase(0, start);
    }
    char* out = nullptr;
    int code = verifyAll(narrow.c_str(), &out);
    // The text is kept whatever the code says, so that the caller has it after a failed
    // verification too.
    if (out) {
        keptText->assign(out);
        xmlFree(out);
    }
    return code;
}

LONG SignLibVerify(const std::u16string& path) {
    SignLibrary library;
    auto verify = library.Entry<VerifyProc>("_verify@8");
    if (!verify || path.empty()) return -1;
    return verify(ToCodePage(CP_ACP, path).c_str(), 0);
}

int SignLibAddData(const std::string& keptText, const std::string& path,
                   const std::string& dataText) {
    SignLibrary library;
    auto addData = library.Entry<AddDataProc>("_addData@12");
    if (!addData || path.empty()) return -1;
    ReplacingFile file(path);
    const std::string& temporary = file.TemporaryPath();
    if (temporary.empty()) return -1;
    int written = addData(keptText.c_str(), temporary.c_str(), dataText.c_str());
    // The order matters: Commit is reached only after a count that is not negative, so a refusal
    // by the library never replaces the file at path.
    if (written < 0 || !file.Commit()) return -1;
    return written;
}
