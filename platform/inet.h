// The WinINet subset of the platform layer (HTTP, HTTPS and FTP over libcurl).
#pragma once

#include "platform/inet/wininet.h"
