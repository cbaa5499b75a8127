// Reading PKCS#12 files bag by bag, so that what is not encrypted (usually the key's
// bag attributes, sometimes the certificates) can be read without asking for the
// password, and the password is asked only when something locked is needed.
#include "platform/crypt/internal.h"
#include "platform/crypt/password.h"
#include "platform/crypt/store.h"

#include <openssl/crypto.h>
#include <openssl/pkcs12.h>

#include <cstdlib>
#include <cstring>

namespace platform_crypt {

namespace {

// Key derivation runs as many rounds as the file states. A file that asks for more
// rounds than the limit is refused before anything is derived, so that opening a
// hostile file ends quickly; the default (about a second to open a file) lies far above
// what the tools write (openssl: 2048).
long IterationLimit() {
    const char* setting = std::getenv(PLATFORM_ENV_PKCS12_MAX_ITERATIONS);
    char* end = nullptr;
    long value = setting && *setting ? std::strtol(setting, &end, 10) : 0;
    return end && *end == 0 && value > 0 ? value : kDefaultPkcs12MaxIterations;
}

bool CountAllowed(const ASN1_INTEGER* count) {
    if (!count) return true; // absent: one round
    long value = ASN1_INTEGER_get(count);
    return value > 0 && value <= IterationLimit();
}

// Whether deriving the key of an encryption algorithm stays within the limit: PKCS#12
// and PKCS#5 v1 schemes carry the count in their parameters, PKCS#5 v2 in its PBKDF2
// parameters; other key derivations (scrypt) are not offered.
bool PbeAllowed(const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* oid = nullptr;
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(&oid, &type, &value, algorithm);
    if (type != V_ASN1_SEQUENCE) return false;
    const ASN1_TYPE* parameter = algorithm->parameter;
    if (OBJ_obj2nid(oid) != NID_pbes2) {
        PBEPARAM* pbe =
            static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), parameter));
        bool ok = pbe && CountAllowed(pbe->iter);
        PBEPARAM_free(pbe);
        return ok;
    }
    PBE2PARAM* pbe2 =
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), parameter));
    bool ok = false;
    if (pbe2 && pbe2->keyfunc && OBJ_obj2nid(pbe2->keyfunc->algorithm) == NID_id_pbkdf2 &&
        pbe2->keyfunc->parameter && pbe2->keyfunc->parameter->type == V_ASN1_SEQUENCE) {
        PBKDF2PARAM* kdf = static_cast<PBKDF2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
        ok = kdf && CountAllowed(kdf->iter);
        PBKDF2PARAM_free(kdf);
    }
    PBE2PARAM_free(pbe2);
    return ok;
}

std::vector<unsigned char> LocalKeyId(const PKCS12_SAFEBAG* bag) {
    const ASN1_TYPE* attribute = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
    if (!attribute || attribute->type != V_ASN1_OCTET_STRING) return {};
    const ASN1_OCTET_STRING* id = attribute->value.octet_string;
    const unsigned char* data = ASN1_STRING_get0_data(id);
    return std::vector<unsigned char>(data, data + ASN1_STRING_length(id));
}

struct Reading {
    Pkcs12Contents& out;
    bool locked;          // no password: read only what is open
    const char* password; // may be null for the empty password spelt as none
    int passwordLength;
    bool refused = false; // asks for more key derivation than allowed
};

bool ReadBags(Reading& reading, const STACK_OF(PKCS12_SAFEBAG) * bags, int depth = 0) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_certBag:
            if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
                X509* x509 = PKCS12_SAFEBAG_get1_cert(bag);
                if (!x509) return false;
                reading.out.certificates.push_back({x509, LocalKeyId(bag)});
            }
            break;
        case NID_keyBag: {
            EVP_PKEY* key = EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag));
            if (!key) return false;
            reading.out.keys.push_back({LocalKeyId(bag), key});
            break;
        }
        case NID_pkcs8ShroudedKeyBag: {
            EVP_PKEY* key = nullptr;
            if (!reading.locked) {
                const X509_ALGOR* algorithm = nullptr;
                X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
                if (!algorithm || !PbeAllowed(algorithm)) {
                    reading.refused = true;
                    return false;
                }
                PKCS8_PRIV_KEY_INFO* info =
                    PKCS12_decrypt_skey(bag, reading.password, reading.passwordLength);
                if (!info) return false;
                key = EVP_PKCS82PKEY(info);
                PKCS8_PRIV_KEY_INFO_free(info);
                if (!key) return false;
            }
            reading.out.keys.push_back({LocalKeyId(bag), key});
            break;
        }
        case NID_safeContentsBag:
            if (depth < 4 && !ReadBags(reading, PKCS12_SAFEBAG_get0_safes(bag), depth + 1))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Reads the file's bags; with a password the MAC is checked first.
Pkcs12Result Read(const std::vector<unsigned char>& der, const char* password,
                  Pkcs12Contents& out) {
    const unsigned char* in = der.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &in, static_cast<long>(der.size()));
    if (!p12) return Pkcs12Result::BadFormat;
    const ASN1_INTEGER* macIterations = nullptr;
    if (PKCS12_mac_present(p12)) PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, p12);
    if (!CountAllowed(macIterations)) {
        PKCS12_free(p12);
        return Pkcs12Result::BadFormat;
    }
    bool locked = password == nullptr;
    int length = password ? static_cast<int>(strlen(password)) : 0;
    if (!locked && PKCS12_mac_present(p12) && !PKCS12_verify_mac(p12, password, length)) {
        // The empty password is spelt two ways by the tools that write these files.
        if (length || !PKCS12_verify_mac(p12, nullptr, 0)) {
            PKCS12_free(p12);
            return Pkcs12Result::BadPassword;
        }
        password = nullptr;
    }
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    Pkcs12Result result = safes ? Pkcs12Result::Ok : Pkcs12Result::BadFormat;
    Reading reading{out, locked, password, length};
    for (int i = 0; safes && i < sk_PKCS7_num(safes) && result == Pkcs12Result::Ok; ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
        int type = OBJ_obj2nid(safe->type);
        if (type == NID_pkcs7_data) {
            bags = PKCS12_unpack_p7data(safe);
        } else if (type == NID_pkcs7_encrypted) {
            if (locked) {
                out.encryptedCertificates = true;
                continue;
            }
            if (!safe->d.encrypted || !safe->d.encrypted->enc_data ||
                !PbeAllowed(safe->d.encrypted->enc_data->algorithm)) {
                result = Pkcs12Result::BadFormat;
                break;
            }
            bags = PKCS12_unpack_p7encdata(safe, password, length);
            if (!bags) {
                result = Pkcs12Result::BadPassword;
                break;
            }
        } else {
            continue;
        }
        if (!bags || !ReadBags(reading, bags))
            result =
                locked || reading.refused ? Pkcs12Result::BadFormat : Pkcs12Result::BadPassword;
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(p12);
    return result;
}

void Clear(Pkcs12Contents& out) {
    for (auto& certificate : out.certificates)
        X509_free(certificate.x509);
    for (auto& key : out.keys)
        EVP_PKEY_free(key.key);
    out.certificates.clear();
    out.keys.clear();
    out.encryptedCertificates = false;
}

} // namespace

Pkcs12Contents::~Pkcs12Contents() {
    Clear(*this);
}

Pkcs12Result ReadPkcs12Open(const std::vector<unsigned char>& der, Pkcs12Contents& out) {
    Pkcs12Result result = Read(der, nullptr, out);
    if (result != Pkcs12Result::Ok) Clear(out);
    return result;
}

Pkcs12Result ReadPkcs12Decrypted(const std::string& path, const std::vector<unsigned char>& der,
                                 bool silent, Pkcs12Contents& out) {
    Pkcs12Result result = Read(der, "", out);
    if (result == Pkcs12Result::Ok || result == Pkcs12Result::BadFormat) {
        if (result != Pkcs12Result::Ok) Clear(out);
        return result;
    }
    Clear(out);
    if (silent) return Pkcs12Result::Cancelled;
    for (DWORD attempt = 1; attempt <= 3; ++attempt) {
        std::string password;
        if (!AskPassword(path, attempt, password)) return Pkcs12Result::Cancelled;
        result = Read(der, password.c_str(), out);
        OPENSSL_cleanse(password.data(), password.size());
        if (result == Pkcs12Result::Ok) return result;
        Clear(out);
        if (result == Pkcs12Result::BadFormat) return result;
    }
    return Pkcs12Result::BadPassword;
}

} // namespace platform_crypt
