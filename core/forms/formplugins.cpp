// CallDll and CallInterface: a form's calls of plug-in libraries and in-process classes,
// under the allow-list of formplugins.h. A listed library is loaded from the core's folder
// or the list's absolute path, never by a search, and stays loaded with one reference in
// the application's plug-in list, however often forms call it.
#include "core/forms/formplugins.h"

#include "core/document/doc.h"
#include "core/forms/formfunctionset.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/layout/pluginlist.h"
#include "platform/com.h"
#include "platform/win32.h"
#include "platform/win32/registry.h"

#include <cwctype>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace {

// Longer names and paths are not plug-ins a form can mean.
constexpr size_t kMaxListedText = 1024;

// The list's value of that name: nullopt when the value is missing or not a text of a
// sensible length.
std::optional<std::u16string> ListedValue(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kFormPluginsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<std::u16string> value;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size / sizeof(WCHAR) <= kMaxListedText + 1) {
        std::u16string text(size / sizeof(WCHAR) + 1, u'\0');
        DWORD bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(text.data()), &bytes) == ERROR_SUCCESS) {
            text.resize(std::min<size_t>(text.size(), bytes / sizeof(WCHAR)));
            while (!text.empty() && text.back() == u'\0')
                text.pop_back();
            value = std::move(text);
        }
    }
    RegCloseKey(key);
    return value;
}

// A plain file name: no folder, no parent step, nothing to search.
bool IsPlainLibraryName(const std::u16string& name) {
    return !name.empty() && name.size() <= 255 &&
           name.find_first_of(u"/\\:") == std::u16string::npos && name != u"." && name != u"..";
}

std::u16string Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c < 0x80) c = char16_t(std::towupper(c));
    return text;
}

// The refusal: the debug channel always, the user once per document and name.
void Refuse(DOC* doc, const std::u16string& name) {
    const std::u16string text = u"form plug-in not allowed: " + name;
    PostDebugText(text.c_str(), 1);
    if (doc == nullptr) return;
    static std::mutex lock;
    static std::set<std::pair<ULONG_PTR, std::u16string>> told;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!told.emplace(doc->Handle().Pack(), name).second) return;
    }
    MessageBoxW(doc->window, text.c_str(), u"VrnXML", MB_OK | MB_ICONERROR);
}

// The listed library, loaded once: a module already in the plug-in list gives back the
// reference this load took.
HMODULE LoadListedLibrary(const std::u16string& location) {
    const bool absolute = !location.empty() && location.front() == u'/';
    HMODULE module =
        absolute ? LoadLibraryW(location.c_str()) : LoadLibraryBesideModule(location.c_str());
    if (module == nullptr) return nullptr;
    if (PluginList::Contains(module))
        FreeLibrary(module);
    else
        PluginList::Add(module);
    return module;
}

// The export shapes: window, output string, then one to six input texts.
using Shape1 = int(WINAPI*)(HWND, BSTR*, BSTR);
using Shape2 = int(WINAPI*)(HWND, BSTR*, BSTR, BSTR);
using Shape3 = int(WINAPI*)(HWND, BSTR*, BSTR, BSTR, BSTR);
using Shape4 = int(WINAPI*)(HWND, BSTR*, BSTR, BSTR, BSTR, BSTR);
using Shape5 = int(WINAPI*)(HWND, BSTR*, BSTR, BSTR, BSTR, BSTR, BSTR);
using Shape6 = int(WINAPI*)(HWND, BSTR*, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR);

int CallShape(FARPROC entry, int texts, HWND owner, BSTR* output, BSTR* in) {
    switch (texts) {
    case 1:
        return reinterpret_cast<Shape1>(entry)(owner, output, in[0]);
    case 2:
        return reinterpret_cast<Shape2>(entry)(owner, output, in[0], in[1]);
    case 3:
        return reinterpret_cast<Shape3>(entry)(owner, output, in[0], in[1], in[2]);
    case 4:
        return reinterpret_cast<Shape4>(entry)(owner, output, in[0], in[1], in[2], in[3]);
    case 5:
        return reinterpret_cast<Shape5>(entry)(owner, output, in[0], in[1], in[2], in[3], in[4]);
    default:
        return reinterpret_cast<Shape6>(entry)(owner, output, in[0], in[1], in[2], in[3], in[4],
                                               in[5]);
    }
}

// The number of texts a signature name passes; 0 for a name that is none of the six.
int TextsOfSignature(std::u16string_view signature) {
    static constexpr std::u16string_view kSignatures[] = {u"hwnd_ppStr_pStr",  u"hwnd_ppStr_2pStr",
                                                          u"hwnd_ppStr_3pStr", u"hwnd_ppStr_4pStr",
                                                          u"hwnd_ppStr_5pStr", u"hwnd_ppStr_6pStr"};
    for (int i = 0; i < 6; ++i)
        if (signature == kSignatures[i]) return i + 1;
    return 0;
}

// The input texts of one call, freed with it; an argument not given is a null string.
class InputTexts {
public:
    explicit InputTexts(const FORMCALL& call) {
        for (size_t i = 0; i < 6; ++i)
            texts_[i] = call.Has(i + 3) ? SysAllocString(call.Required(i + 3).c_str()) : nullptr;
    }
    ~InputTexts() {
        for (BSTR text : texts_)
            SysFreeString(text);
    }
    InputTexts(const InputTexts&) = delete;
    InputTexts& operator=(const InputTexts&) = delete;
    BSTR* Data() { return texts_; }

private:
    BSTR texts_[6] = {};
};

} // namespace

std::u16string AllowedFormLibrary(const std::u16string& name) {
    if (!IsPlainLibraryName(name)) return std::u16string();
    const std::optional<std::u16string> listed = ListedValue(name);
    if (!listed) return name == u"Specimen.dll" ? name : std::u16string();
    if (listed->empty()) return name;
    // Only an absolute path: a relative one would be found by a search.
    return listed->front() == u'/' ? *listed : std::u16string();
}

bool FormClassAllowed(const std::u16string& classId) {
    return !classId.empty() && classId.size() <= 38 && ListedValue(Upper(classId)).has_value();
}

namespace formfn {

void CallDll(FORMCALL& call) {
    if (call.Count() == 0) return;
    const std::u16string library(call.Optional(0));
    const std::u16string function(call.Optional(1));
    call.SetValue(std::u16string());
    const std::u16string location = AllowedFormLibrary(library);
    if (location.empty()) {
        Refuse(call.Document(), library);
        return;
    }
    HMODULE module = LoadListedLibrary(location);
    if (module == nullptr) return;
    FARPROC entry = GetProcAddress(module, Utf8Of(function).c_str());
    if (entry == nullptr) {
        const std::u16string text = u"funkce " + function + u"nenalezena v knihovne " + library;
        PostDebugText(text.c_str(), 1);
        return;
    }
    const int texts = TextsOfSignature(call.Optional(2));
    if (texts == 0) return;
    InputTexts inputs(call);
    BSTR output = nullptr;
    DOC* doc = call.Document();
    const int status =
        CallShape(entry, texts, doc != nullptr ? doc->window : nullptr, &output, inputs.Data());
    if (texts >= 3 && status < 0) {
        SysFreeString(output);
        throw FormExpressionStop{status};
    }
    if (output != nullptr) {
        call.SetValue(std::u16string(output, SysStringLen(output)));
        SysFreeString(output);
    }
}

void CallInterface(FORMCALL& call) {
    if (call.Count() == 0) return;
    const std::u16string& classText = call.Required(0);
    // The braced form, which a form can write only without its braces (they quote texts in
    // expressions); a ProgID would name a class by another route around the list.
    const std::u16string braced =
        !classText.empty() && classText.front() == u'{' ? classText : u"{" + classText + u"}";
    CLSID classId{};
    if (FAILED(CLSIDFromString(braced.c_str(), &classId))) return;
    WCHAR canonical[40] = {};
    StringFromGUID2(classId, canonical, 40);
    if (!FormClassAllowed(canonical)) {
        Refuse(call.Document(), classText);
        return;
    }
    IDispatch* object = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC, IID_IDispatch,
                                reinterpret_cast<void**>(&object))) ||
        object == nullptr)
        return;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    object->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    VariantClear(&result);
    object->Release();
}

} // namespace formfn
