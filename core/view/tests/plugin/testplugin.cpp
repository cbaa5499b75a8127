// A form plug-in library for the view's tests: it reports its clean-up call and its
// unloading to the log the test hands it. Built twice, once without the clean-up entry.
using PluginLog = void (*)(const char* what);

namespace {
PluginLog pluginLog = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) void SetPluginLog(PluginLog log) {
    pluginLog = log;
}

#ifndef PLUGIN_WITHOUT_CLEANUP
extern "C" __attribute__((visibility("default"))) void CleanVrnXMLPlugin() {
    if (pluginLog != nullptr) pluginLog("clean");
}
#endif

__attribute__((destructor)) static void PluginUnloaded() {
    if (pluginLog != nullptr) pluginLog("unload");
}
