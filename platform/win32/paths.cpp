/*
 * Each store's folder comes from its own environment variable or, when that is unset or empty,
 * from a "pennet" folder below the user's configuration folder.
 */
#include "platform/win32/paths.h"

#include <cstdlib>

namespace {

std::string ConfigHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config";
    return "/tmp";
}

std::string RootFrom(const char* variable, const char* subfolder)
{
    // The variable's value is the whole path; neither "pennet" nor the subfolder is appended to
    // it.
    if (const char* value = std::getenv(variable); value && *value)
        return value;
    std::string root = ConfigHome() + "/pennet";
    if (*subfolder)
        root += std::string("/") + subfolder;
    return root;
}

} // namespace

std::string PlatformRegistryRoot() { return RootFrom(PLATFORM_ENV_REGISTRY_ROOT, "registry"); }
std::string PlatformSettingsRoot() { return RootFrom(PLATFORM_ENV_SETTINGS_ROOT, ""); }
std::string PlatformCertStoreRoot() { return RootFrom(PLATFORM_ENV_CERTSTORE_ROOT, "certstore"); }
