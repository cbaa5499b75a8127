// A language-selection library for the view's spelling tests: what real dictionaries
// cannot give. Language 1033 has a ready adapter that knows every word without "qq",
// throws for "Throwword", suggests two words and records what it is told to add or skip;
// 1031 answers with an adapter of another class, 1036 with none, and 1050 with an adapter
// that is not ready. It names languages and has a chooser that picks German.
#include "lang/select/langintf.h"
#include "platform/win32/exports.h"
#include "platform/win32/kernel_heap.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

std::mutex gLogLock;
std::u16string gLog;

void Note(const char16_t* what, LPCWSTR word) {
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog += what;
    gLog += word != nullptr ? word : u"(null)";
    gLog += u";";
}

LPWSTR OnHeap(HANDLE heap, const std::u16string& text) {
    auto* out = static_cast<LPWSTR>(HeapAlloc(heap, 0, (text.size() + 1) * sizeof(WCHAR)));
    if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return out;
}

class FakeSpell final : public C_SPELL {
public:
    explicit FakeSpell(bool ready) : ready_(ready) {}
    BOOL IsReady() override { return ready_; }
    int CheckWord(LPCWSTR word) override {
        std::u16string text(word);
        if (text == u"Throwword") throw std::runtime_error("the fake adapter throws");
        return text.find(u"qq") == std::u16string::npos ? 1 : 0;
    }
    int Suggest(HANDLE heap, LPCWSTR word, LPWSTR** list) override {
        Note(u"suggest:", word);
        auto** out = static_cast<LPWSTR*>(HeapAlloc(heap, 0, 4 * sizeof(LPWSTR)));
        out[0] = OnHeap(heap, u"quest");
        out[1] = OnHeap(heap, u"queen");
        out[2] = OnHeap(heap, u"quest");
        out[3] = nullptr;
        *list = out;
        return 3;
    }
    int Reserved10(void* word) override { // skip everywhere
        Note(u"skip:", static_cast<LPCWSTR>(word));
        return 0;
    }
    int AddUserWord(LPCWSTR word, int flag) override {
        Note(flag == 1 ? u"add:" : u"add?:", word);
        return 0;
    }

private:
    bool ready_;
};

class OtherKind final : public C_HYPHEN {};

} // namespace

extern "C" {

DLLEXPORT C_LANGINTF* WINAPI fakeSpellIntf(DWORD langId) {
    static FakeSpell ready(true), unready(false);
    static OtherKind other;
    switch (langId) {
    case 1033:
        return &ready;
    case 1050:
        return &unready;
    case 1031:
        return &other;
    default:
        return nullptr;
    }
}

DLLEXPORT LPCSTR WINAPI fakeLangName(DWORD langId) {
    switch (langId) {
    case 1033:
        return "Fakish";
    case 1036:
        return "French";
    case 1031:
        return "German";
    case 1050:
        return "Croatian";
    default:
        return nullptr;
    }
}

DLLEXPORT BOOL WINAPI fakeChooseEx(HWND, WORD* langId, LPCSTR caption) {
    Note(u"choose:", caption ? u"text" : nullptr);
    *langId = 1031;
    return TRUE;
}

DLLEXPORT BOOL WINAPI fakeChooseExEx(HWND, WORD* langId, LPCSTR, DWORD* bits) {
    *langId = 1036;
    if (bits) *bits = 2;
    return TRUE;
}

// What the adapter was told, emptied by reading.
DLLEXPORT const char16_t* FakeGlossanLog() {
    static std::u16string taken;
    std::lock_guard<std::mutex> hold(gLogLock);
    taken = gLog;
    gLog.clear();
    return taken.c_str();
}

} // extern "C"

PLATFORM_EXPORT_ALIASES({"_getSpellIntf@4", 0, reinterpret_cast<void*>(&fakeSpellIntf)},
                        {"_getLangName@4", 0, reinterpret_cast<void*>(&fakeLangName)},
                        {"_chooseLanguageEx@12", 0, reinterpret_cast<void*>(&fakeChooseEx)},
                        {"_chooseLanguageExEx@16", 0, reinterpret_cast<void*>(&fakeChooseExEx)});
