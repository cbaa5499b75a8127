// Glossan bound by name, its adapters handed out under the language tools' lock, and the
// adapters that stand in when it has none.
#include "core/view/languagetools.h"

#include "core/foundation/langcodes.h"
#include "core/foundation/uitext.h"

#include <mutex>
#include <vector>

namespace {

// Accepts every word, offers nothing and is never ready.
class NullSpell final : public C_SPELL {
public:
    BOOL IsReady() override { return FALSE; }
    int CheckWord(LPCWSTR) override { return 1; }
    int CheckWordA(LPCSTR) override { return 1; }
    int CheckWordExA(LPCSTR) override { return 1; }
};

class NullHyphen final : public C_HYPHEN {
public:
    BOOL IsReady() override { return FALSE; }
};

using AdapterEntry = C_LANGINTF*(WINAPI*)(DWORD);
using ChooserEntry = BOOL(WINAPI*)(HWND, WORD*, LPCSTR);
using ChooserExEntry = BOOL(WINAPI*)(HWND, WORD*, LPCSTR, DWORD*);
using NameEntry = LPCSTR(WINAPI*)(DWORD);
using InfoEntry = int(WINAPI*)(int, WORD*, LPSTR);

// The bound library and its entries (each null when missing).
struct LanguageLibrary {
    bool bound = false; // the binding ran (a missing library is not retried)
    HMODULE module = nullptr;
    AdapterEntry spell = nullptr;
    AdapterEntry thesaurus = nullptr;
    AdapterEntry hyphenation = nullptr;
    ChooserEntry chooser = nullptr;
    ChooserExEntry chooserEx = nullptr;
    NameEntry name = nullptr;
    InfoEntry info = nullptr;
};

// Both live to the end of the process: the spelling thread may still hold an adapter
// while the process's objects are destroyed.
std::recursive_mutex& ToolsLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
LanguageLibrary& Library() {
    static auto* library = new LanguageLibrary;
    return *library;
}
std::u16string& LibraryPathForTesting() {
    static auto* path = new std::u16string;
    return *path;
}
bool gTestingPath = false;

template <class T> T Entry(HMODULE module, const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module, name));
}

void LookUpEntries(LanguageLibrary& library) {
    HMODULE m = library.module;
    library.spell = m ? Entry<AdapterEntry>(m, "_getSpellIntf@4") : nullptr;
    library.thesaurus = m ? Entry<AdapterEntry>(m, "_getThesIntf@4") : nullptr;
    library.hyphenation = m ? Entry<AdapterEntry>(m, "_getHyphIntf@4") : nullptr;
    library.chooser = m ? Entry<ChooserEntry>(m, "_chooseLanguageEx@12") : nullptr;
    library.chooserEx = m ? Entry<ChooserExEntry>(m, "_chooseLanguageExEx@16") : nullptr;
    library.name = m ? Entry<NameEntry>(m, "_getLangName@4") : nullptr;
    library.info = m ? Entry<InfoEntry>(m, "_getLangInfo@12") : nullptr;
}

// Frees the library when the process ends, so that it saves what its adapters hold (the
// user dictionaries); from then on every answer is the do-nothing one.
struct LibraryRelease {
    ~LibraryRelease() {
        std::lock_guard<std::recursive_mutex> hold(ToolsLock());
        LanguageLibrary& library = Library();
        if (library.module != nullptr && !gTestingPath) FreeLibrary(library.module);
        library.module = nullptr;
        LookUpEntries(library);
    }
};

// Binds under the lock, which the caller holds.
LanguageLibrary& BoundLibrary() {
    LanguageLibrary& library = Library();
    if (!library.bound) {
        static LibraryRelease release;
        library.bound = true;
        if (!gTestingPath)
            library.module = LoadLibraryBesideModule(u"Glossan.dll");
        else if (!LibraryPathForTesting().empty())
            library.module = LoadLibraryExW(LibraryPathForTesting().c_str(), nullptr,
                                            LOAD_WITH_ALTERED_SEARCH_PATH);
        // Looked up once: the spelling thread fetches an adapter for every word.
        LookUpEntries(library);
    }
    return library;
}

// The adapter to use for a language; the caller holds the lock.
C_SPELL* GetSpellAdapter(DWORD language) {
    LanguageLibrary& library = BoundLibrary();
    if (library.spell == nullptr) return &NullSpellAdapter();
    C_LANGINTF* answer = library.spell(language & 0xFFFF);
    auto* spell = answer != nullptr ? dynamic_cast<C_SPELL*>(answer) : nullptr;
    return spell != nullptr ? spell : &NullSpellAdapter();
}

std::string ToAnsi(const WCHAR* text) {
    if (text == nullptr) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 1)), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

bool BindLanguageLibrary() {
    std::lock_guard<std::recursive_mutex> hold(ToolsLock());
    return BoundLibrary().module != nullptr;
}

SpellAdapter::SpellAdapter(DWORD language) {
    ToolsLock().lock();
    try {
        adapter_ = GetSpellAdapter(language);
    } catch (...) {
        ToolsLock().unlock();
        throw;
    }
}

SpellAdapter::~SpellAdapter() {
    ToolsLock().unlock();
}

C_SPELL& NullSpellAdapter() {
    static auto* adapter = new NullSpell;
    return *adapter;
}

C_HYPHEN& NullHyphenAdapter() {
    static auto* adapter = new NullHyphen;
    return *adapter;
}

bool ChooseLanguage(HWND owner, DWORD* language, const WCHAR* caption, bool* flag1, bool* flag2) {
    if (language == nullptr) return false;
    ChooserEntry chooser = nullptr;
    ChooserExEntry chooserEx = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(ToolsLock());
        chooser = BoundLibrary().chooser;
        chooserEx = BoundLibrary().chooserEx;
    }
    // The dialog runs without the lock: background spelling goes on meanwhile.
    const std::string text = ToAnsi(caption);
    WORD id = WORD(*language);
    BOOL confirmed = FALSE;
    if (flag1 == nullptr && flag2 == nullptr) {
        if (chooser == nullptr) return false;
        confirmed = chooser(owner, &id, caption ? text.c_str() : nullptr);
    } else {
        if (chooserEx == nullptr) return false;
        DWORD bits = 0;
        confirmed = chooserEx(owner, &id, caption ? text.c_str() : nullptr, &bits);
        if (confirmed) {
            if (flag1) *flag1 = (bits & 1) != 0;
            if (flag2) *flag2 = (bits & 2) != 0;
        }
    }
    if (confirmed) *language = id;
    return confirmed != FALSE;
}

std::u16string GetLangName(DWORD language) {
    std::lock_guard<std::recursive_mutex> hold(ToolsLock());
    LanguageLibrary& library = BoundLibrary();
    LPCSTR name = library.name != nullptr ? library.name(language) : nullptr;
    if (name == nullptr || *name == 0) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (n <= 1) return {};
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, out.data(), n);
    out.resize(size_t(n - 1));
    return out;
}

bool LangIdToLanguageCode(DWORD language, WCHAR code[3]) {
    for (const LANGCODE& entry : kLanguageCodes) {
        if (entry.id != language) continue;
        code[0] = entry.code[0];
        code[1] = entry.code[1];
        code[2] = 0;
        return true;
    }
    return false;
}

void RebindLanguageLibraryForTesting(const WCHAR* path) {
    std::lock_guard<std::recursive_mutex> hold(ToolsLock());
    gTestingPath = path != nullptr;
    LibraryPathForTesting() = path != nullptr ? path : u"";
    Library() = LanguageLibrary{};
}
