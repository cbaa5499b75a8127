// The string-set client the gateway libraries share: each library keeps its own language
// code (initially "cz"), finds Babelset beside itself, in the maker's shared folder or by
// bare name, opens its own set file (its module path with the extension replaced by the
// language code) on the first lookup, and answers "ID: <key>" for a key the set lacks.
// The state is the library's own; the libraries are called from one thread at a time.
#pragma once

#include "foundation/uitext.h"

#include <string>

class GatewayStrings {
public:
    // modulePath: the library whose set files are read (empty: the library itself);
    // babelset: the file name Babelset is looked up by.
    explicit GatewayStrings(const std::string& modulePath = {},
                            const WCHAR* babelset = u"Babelset.dll");
    ~GatewayStrings();
    GatewayStrings(const GatewayStrings&) = delete;
    GatewayStrings& operator=(const GatewayStrings&) = delete;

    // A code equal to the current one (case ignored) changes nothing; another releases
    // the open set. A null code or one longer than 11 characters is refused (false) and
    // the current code and set stay.
    bool SetLanguage(const char* code);
    const char* Language() const { return language_; }
    // The text of a key: Babelset's, or "ID: " and the key when the set lacks it. Valid
    // until the next lookup that falls back, or until the set is released.
    const WCHAR* Lookup(const char* key);
    // Frees the open set; the next lookup opens it again.
    void Release();
    // The open set, 0 when none is open.
    HSTRINGSET OpenSet() const { return set_; }
    // The set file of the current language.
    std::string SetFilePath() const;

private:
    static constexpr size_t kCodeField = 12;
    static constexpr size_t kFallbackSize = 1024;
    std::string modulePath_;
    StringSetBinding binding_;
    char language_[kCodeField] = "cz";
    HSTRINGSET set_ = nullptr;
    WCHAR fallback_[kFallbackSize] = {};
};

// The instance of the library this is compiled into.
GatewayStrings& LibraryStrings();
