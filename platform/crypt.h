// The CryptoAPI subset of the platform layer, backed by OpenSSL: certificate stores
// kept as folders of certificate and PKCS#12 files, certificate names and dates,
// private keys behind the password hook.
#pragma once

#include "platform/crypt/types.h"
#include "platform/crypt/store.h"
#include "platform/crypt/names.h"
#include "platform/crypt/key.h"
#include "platform/crypt/password.h"
#include "platform/crypt/trust.h"
#include "platform/crypt/hash.h"
#include "platform/crypt/certificate.h"
#include "platform/crypt/message.h"
#include "platform/crypt/chain.h"
