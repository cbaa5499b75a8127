// PKCS#7 message bytes through the signature check of the platform's cryptography: the
// size query, the content and signer handed out, and a buffer too small.
#include "fuzz/fuzzsupport.h"
#include "platform/crypt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    DWORD length = 0;
    if (!CryptVerifyMessageSignature(&para, 0, data, DWORD(size), nullptr, &length, nullptr))
        return 0;
    std::vector<BYTE> content(size_t(length) + 1);
    PCCERT_CONTEXT signer = nullptr;
    if (CryptVerifyMessageSignature(&para, 0, data, DWORD(size), content.data(), &length,
                                    &signer)) {
        char name[128];
        CertGetNameStringA(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
        CertFreeCertificateContext(signer);
    }
    if (length > 1) {
        DWORD small = length / 2;
        CryptVerifyMessageSignature(&para, 0, data, DWORD(size), content.data(), &small, nullptr);
    }
    return 0;
}
