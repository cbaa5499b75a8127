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

#include <filesystem>
#include <string>

namespace spelltest {

inline bool HaveHunspell(const char* locale) {
    return std::filesystem::exists(std::string("/usr/share/hunspell/") + locale + ".dic");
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
        const std::string narrow(path);
        const std::u16string wide(narrow.begin(), narrow.end());
        RebindLanguageLibraryForTesting(wide.c_str());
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
