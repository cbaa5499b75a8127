// Where trust in certificates comes from: the user's "ROOT" store and the system's CA
// bundle are the trust anchors; "CA" holds intermediate certificates.
#pragma once

#include <string>

// The system's CA bundle file, or the empty text when the system has none. The
// environment variable PENNET_CA_BUNDLE moves it (an empty value means none).
#define PLATFORM_ENV_CA_BUNDLE "PENNET_CA_BUNDLE"
std::string PlatformSystemCaBundle();
