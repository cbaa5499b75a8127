#include "core/layout/pluginlist.h"

#include "platform/win32/module.h"

#include <algorithm>
#include <mutex>

namespace {

struct ModuleRecord {
    std::mutex lock;
    std::vector<HMODULE> modules;
    ~ModuleRecord() {
        for (HMODULE module : modules) FreeLibrary(module);
    }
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
    if (std::find(list.modules.begin(), list.modules.end(), module) == list.modules.end())
        list.modules.push_back(module);
}

bool PluginList::Contains(HMODULE module) {
    ModuleRecord& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    return std::find(list.modules.begin(), list.modules.end(), module) != list.modules.end();
}

std::vector<HMODULE> PluginList::Modules() {
    ModuleRecord& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.modules;
}
