// What the spelling tests share: which Hunspell dictionaries are installed, the language
// library bound for one test (the real one beside the core, a fake one, or none), and the
// first text run of an element.
#pragma once

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/view/languagetools.h"
#include "platform/win32/registry.h"

#include <filesystem>
#include <string>

namespace spelltest {

inline bool HaveHunspell(const char* locale) {
    return std::filesystem::exists(std::string("/usr/share/hunspell/") + locale + ".dic");
}

inline std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The user dictionary file of a language, as the language library reads it.
inline void SetUserDictionary(WORD language, const std::string& path) {
    const std::string number = std::to_string(language);
    const std::u16string key = u"Software\\Velmaris\\Dicts\\" + Widen(number);
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::u16string wide = Widen(path);
    RegSetValueExW(h, u"UserDict", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   DWORD((wide.size() + 1) * 2));
    RegCloseKey(h);
}

// Binds the library at path for the object's life (null: the one beside the core; empty:
// none), then the usual one again.
class WithLibrary {
public:
    explicit WithLibrary(const char* path) {
        if (path == nullptr) {
            RebindLanguageLibraryForTesting(nullptr);
            return;
        }
        RebindLanguageLibraryForTesting(Widen(path).c_str());
    }
    ~WithLibrary() { RebindLanguageLibraryForTesting(nullptr); }
    WithLibrary(const WithLibrary&) = delete;
    WithLibrary& operator=(const WithLibrary&) = delete;
};

// The first text run of the node's element (of the parent for a text node).
inline CHTEXT* FirstTextRun(DOC* doc, IXMLDOMNode* node) {
    IXMLDOMNodePtr element = NodeType(node) == NODE_TEXT ? ParentNode(node) : IXMLDOMNodePtr(node);
    CHELEMENT* item = NodeLayoutElement(doc, element);
    if (item == nullptr) return nullptr;
    return static_cast<CHTEXT*>(item->FirstTextInElement());
}

} // namespace spelltest
