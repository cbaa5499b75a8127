// The libraries the core loaded for its features and for forms (the CSS parser among
// them): each is kept loaded once listed, and the list frees them all when the
// application object ends, after each library's own clean-up entry.
#pragma once

#include "platform/win32/types.h"

#include <vector>

class PluginList {
public:
    // Adds the module unless it is listed already.
    static void Add(HMODULE module);
    static bool Contains(HMODULE module);
    static std::vector<HMODULE> Modules();
    // From the first entry on: calls the library's "CleanVrnXMLPlugin" when it exports one,
    // then frees it; the list is empty afterwards.
    static void ReleaseAll();
};
