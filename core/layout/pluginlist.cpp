/*
 * Keeps one process-wide list of module handles behind a mutex, in the order added, until
 * ReleaseAll takes the whole list and unloads it.
 */
#include "core/layout/pluginlist.h"

#include "platform/win32/module.h"

#include <algorithm>
#include <mutex>

namespace {

// Libraries still listed at static destruction stay loaded: their code may be gone or
// still in use by then, and the process ends anyway.
struct ModuleRecord {
    std::mutex lock;
    std::vector<HMODULE> modules;
};

ModuleRecord& List() {
    static ModuleRecord list;
    return list;
}

} // namespace

void PluginList::Add(HMODULE module) {
    if (module == nullptr) return;
    ModuleRecord& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    // A handle added twice is stored once, so ReleaseAll calls FreeLibrary once for it.
    if (std::find(list.modules.begin(), list.modules.end(), module) == list.modules.end())
        list.modules.push_back(module);
}

bool PluginList::Contains(HMODULE module) {
    ModuleRecord& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    return std::find(list.modules.begin(), list.modules.end(), module) != list.modules.end();
}

void PluginList::ReleaseAll() {
    std::vector<HMODULE> modules;
    {
        ModuleRecord& list = List();
        std::lock_guard<std::mutex> guard(list.lock);
        // Emptying the list here lets the clean-up entries run without the non-recursive lock, so
        // one that calls back into this class doesn't deadlock.
        modules.swap(list.modules);
    }
    using CleanEntry = void (*)();
    for (HMODULE module : modules) {
        if (auto clean = reinterpret_cast<CleanEntry>(GetProcAddress(module, "CleanVrnXMLPlugin")))
            clean();
        FreeLibrary(module);
    }
}

// The copy is made under the lock but doesn't keep its modules loaded.
std::vector<HMODULE> PluginList::Modules() {
    ModuleRecord& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.modules;
}
