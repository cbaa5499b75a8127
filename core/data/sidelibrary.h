// A side library of the core bound for one call: loaded by file name from the core's own
// folder (or from a folder that replaces it, which the tests use to take the library
// away), its entries taken by name, and released when the call ends.
#pragma once

#include "platform/win32/types.h"

#include <mutex>
#include <string>

// Where a side library is looked for: empty means beside the core.
class SideLibraryPlace {
public:
    void Set(const std::u16string& folder);
    std::u16string Get();
    // The library beside the core, loaded on first use and kept for the rest of the
    // process; null when a folder replaces that place or the library is missing.
    HMODULE Mapped(const WCHAR* fileName);

private:
    std::mutex lock_;
    std::u16string folder_;
    HMODULE kept_ = nullptr;
};

class SideLibraryCall {
public:
    // stayMapped: the library from the core's folder is kept mapped after its first load
    // (one reference held for the process), so that each call binds it without loading
    // and initialising it again; a replaced folder is always loaded afresh.
    SideLibraryCall(const WCHAR* fileName, SideLibraryPlace& place, bool stayMapped = false);
    ~SideLibraryCall();
    SideLibraryCall(const SideLibraryCall&) = delete;
    SideLibraryCall& operator=(const SideLibraryCall&) = delete;
    bool Loaded() const { return module_ != nullptr; }
    template <class Proc> Proc Entry(const char* name) const {
        return reinterpret_cast<Proc>(EntryAddress(name));
    }

private:
    void* EntryAddress(const char* name) const;
    HMODULE module_ = nullptr;
    bool borrowed_ = false; // the place's kept mapping: not freed here
};

// The text in the code page (CP_ACP for the 8-bit texts side libraries read, CP_UTF8).
std::string TextInCodePage(UINT codePage, const std::u16string& text);
