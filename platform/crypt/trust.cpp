#include "platform/crypt/trust.h"

#include <cstdlib>
#include <filesystem>

std::string PlatformSystemCaBundle() {
    if (const char* moved = std::getenv(PLATFORM_ENV_CA_BUNDLE)) return moved;
    for (const char* candidate :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}
