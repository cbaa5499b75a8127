// The libraries the core loaded for its features and for forms (the CSS parser among
// them): each is kept loaded once listed, and the list frees them all at shutdown.
#pragma once

#include "platform/win32/types.h"

#include <vector>

class PluginList {
public:
    // Adds the module unless it is listed already.
    static void Add(HMODULE module);
    static bool Contains(HMODULE module);
    static std::vector<HMODULE> Modules();
};
