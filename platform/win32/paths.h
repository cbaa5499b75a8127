// Where the platform layer keeps its per-user stores. Each root can be moved by an
// environment variable (the tests point them at a temporary folder per test); the
// value is read on every call, so a moved root takes effect at once.
#pragma once

#include <string>

// Environment variables that move the stores.
#define PLATFORM_ENV_REGISTRY_ROOT "PENNET_REGISTRY_ROOT"
#define PLATFORM_ENV_SETTINGS_ROOT "PENNET_SETTINGS_ROOT"
#define PLATFORM_ENV_CERTSTORE_ROOT "PENNET_CERTSTORE_ROOT"

// The folder holding one file per registry hive.
std::string PlatformRegistryRoot();
// The folder for settings and per-user data of the programs.
std::string PlatformSettingsRoot();
// The folder holding one sub-folder per certificate store ("MY", "ROOT", ...).
std::string PlatformCertStoreRoot();
