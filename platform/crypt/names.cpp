/*
 * Turns the DER-encoded issuer and subject names of certificates into text. Decode flattens a name
 * into a list of attributes, and from that list Format writes the whole name while AttributeValue
 * picks out a single value. Inside, the text stays UTF-8; the W functions convert it to UTF-16
 * just before CopyOut, which handles buffer size, cutting and the returned count for the exported
 * functions. A failure on the way becomes an empty string, so callers see it as a count of 1.
 */
#include "platform/crypt/names.h"

#include "platform/crypt/internal.h"
#include "platform/win32/lasterror.h"

#include <QString>

#include <cstring>

namespace platform_crypt {

namespace {

struct Attribute {
    std::string oid;
    std::string value; // UTF-8
    bool joined;       // continues the previous relative name (multi-valued)
};

using Name = std::vector<Attribute>;

// Appends to out, so callers pass an empty list. An empty blob gets past the first check but fails
// in the decoder, as zero bytes hold no name.
bool Decode(const CERT_NAME_BLOB* blob, Name& out) {
    if (!blob || (!blob->pbData && blob->cbData)) return false;
    // The decoder advances the pointer it is given, so it gets a copy and the blob keeps its own.
    const unsigned char* in = blob->pbData;
    X509_NAME* name = d2i_X509_NAME(nullptr, &in, static_cast<long>(blob->cbData));
    if (!name) return false;
    // OpenSSL numbers entries by relative name, and equal neighbouring numbers mean one
    // multi-valued name. No entry has number -1, so the first is never joined.
    int previousSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        char oid[128];
        // The final 1 asks for the dotted number even where OpenSSL knows a name; X500Key and
        // AttributeValue compare against that form.
        int oidLength = OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        Attribute attribute;
        attribute.oid = oidLength > 0 ? oid : "";
        // A negative length means the conversion failed: the attribute stays in the list with an
        // empty value.
        if (length >= 0) attribute.value.assign(reinterpret_cast<char*>(utf8), length);
        OPENSSL_free(utf8);
        int set = X509_NAME_ENTRY_set(entry);
        attribute.joined = set == previousSet;
        previousSet = set;
        out.push_back(std::move(attribute));
    }
    X509_NAME_free(name);
    return true;
}

const char* X500Key(const std::string& oid) {
    static const struct {
        const char* oid;
        const char* key;
    } keys[] = {{"2.5.4.3", "CN"},
                {"2.5.4.7", "L"},
                {"2.5.4.10", "O"},
                {"2.5.4.11", "OU"},
                {"1.2.840.113549.1.9.1", "E"},
                {"2.5.4.6", "C"},
                {"2.5.4.8", "S"},
                {"2.5.4.9", "STREET"},
                {"2.5.4.12", "T"},
                {"2.5.4.42", "G"},
                {"2.5.4.43", "I"},
                {"2.5.4.4", "SN"},
                {"2.5.4.5", "SERIALNUMBER"},
                {"0.9.2342.19200300.100.1.25", "DC"}};
    for (const auto& key : keys) {
        if (oid == key.oid) return key.key;
    }
    return nullptr;
}

// Takes the whole type word of Format as flags. Quotes inside a quoted value are doubled: Acme,
// "X" becomes "Acme, ""X""".
std::string Quoted(const std::string& value, DWORD flags) {
    if (flags & CERT_NAME_STR_NO_QUOTING_FLAG) return value;
    // The test for empty must come first, since front() and back() need at least one character. An
    // empty value is written as a pair of quotes.
    bool quote = value.empty() || value.front() == ' ' || value.back() == ' ' ||
                 value.find_first_of(",+=\"\n<>#;") != std::string::npos;
    if (!quote) return value;
    std::string result = "\"";
    for (char c : value) {
        result += c;
        if (c == '"') result += '"';
    }
    return result + "\"";
}

std::string Format(const Name& name, DWORD type) {
    // The low 16 bits select the form and the high bits carry the flags. A form other than OID or
    // X.500 writes bare values. If several separator flags are set, semicolon wins over CRLF, and
    // CRLF over comma.
    DWORD form = type & 0xffff;
    const char* separator = ", ";
    if (type & CERT_NAME_STR_SEMICOLON_FLAG)
        separator = "; ";
    else if (type & CERT_NAME_STR_CRLF_FLAG)
        separator = "\r\n";
    else if (type & CERT_NAME_STR_COMMA_FLAG)
        separator = ",";
    // Relative names (runs of joined attributes) in order, reversed on request.
    std::vector<std::vector<const Attribute*>> relative;
    for (const Attribute& attribute : name) {
        // The check for an empty list guarantees that back() has a group to add to. The groups
        // hold pointers into name, which must stay unchanged meanwhile.
        if (!attribute.joined || relative.empty()) relative.emplace_back();
        relative.back().push_back(&attribute);
    }
    // Only the groups change places; attributes within one keep their order. C=US, O=Acme + OU=Dev
    // becomes O=Acme + OU=Dev, C=US.
    if (type & CERT_NAME_STR_REVERSE_FLAG) std::reverse(relative.begin(), relative.end());
    std::string text;
    for (size_t r = 0; r < relative.size(); ++r) {
        if (r) text += separator;
        for (size_t a = 0; a < relative[r].size(); ++a) {
            if (a) text += (type & CERT_NAME_STR_NO_PLUS_FLAG) ? " " : " + ";
            const Attribute& attribute = *relative[r][a];
            if (form == CERT_OID_NAME_STR) {
                text += attribute.oid + "=";
            } else if (form == CERT_X500_NAME_STR) {
                const char* key = X500Key(attribute.oid);
                text += key ? std::string(key) + "=" : "OID." + attribute.oid + "=";
            }
            text += Quoted(attribute.value, type);
        }
    }
    return text;
}

std::string NameToString(PCERT_NAME_BLOB blob, DWORD type) {
    Name name;
    if (!Decode(blob, name)) return {};
    return Format(name, type);
}

// Returns the first match in encoded order. A missing attribute and one with an empty value look
// the same to the caller.
std::string AttributeValue(const Name& name, const std::string& oid) {
    for (const Attribute& attribute : name) {
        if (attribute.oid == oid) return attribute.value;
    }
    return {};
}

std::string CertName(PCCERT_CONTEXT context, DWORD type, DWORD flags, void* parameter) {
    if (!context || !context->pCertInfo) return {};
    CERT_NAME_BLOB* blob = (flags & CERT_NAME_ISSUER_FLAG) ? &context->pCertInfo->Issuer
                                                           : &context->pCertInfo->Subject;
    Name name;
    if (!Decode(blob, name)) return {};
    switch (type) {
    case CERT_NAME_EMAIL_TYPE:
        return AttributeValue(name, szOID_RSA_emailAddr);
    case CERT_NAME_RDN_TYPE:
        // The parameter's meaning depends on the type: here a DWORD with form and flags, for
        // CERT_NAME_ATTR_TYPE a narrow OID string, even when called through the W function.
        return Format(name, parameter ? *static_cast<DWORD*>(parameter) : CERT_X500_NAME_STR);
    case CERT_NAME_ATTR_TYPE:
        return parameter ? AttributeValue(name, static_cast<const char*>(parameter))
                         : std::string();
    case CERT_NAME_SIMPLE_DISPLAY_TYPE:
    case CERT_NAME_FRIENDLY_DISPLAY_TYPE:
        for (const char* oid : {szOID_COMMON_NAME, szOID_ORGANIZATIONAL_UNIT_NAME,
                                szOID_ORGANIZATION_NAME, szOID_RSA_emailAddr}) {
            std::string value = AttributeValue(name, oid);
            // An empty value counts as missing, so the search moves on to the next attribute.
            if (!value.empty()) return value;
        }
        return {};
    default:
        // Of the empty results here, only an unknown type sets the last error, and only once the
        // name has been decoded.
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
}

} // namespace

std::string Utf8(LPCWSTR text) {
    return text ? QString::fromUtf16(text).toStdString() : std::string();
}

std::u16string Utf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// Returns the full need even when the text is cut: "Acme" with size 3 writes "Ac" and a zero and
// returns 5. A null buffer or size 0 writes nothing, which also keeps size - 1 from wrapping.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
    if (buffer && size) {
        size_t count = std::min<size_t>(text.size(), size - 1);
        std::copy(text.begin(), text.begin() + count, buffer);
        buffer[count] = 0;
    }
    return static_cast<DWORD>(text.size() + 1);
}

// Counts UTF-8 bytes, where the overload above counts UTF-16 units: "é" needs 3 here and 2 there,
// so a size obtained from one variant doesn't fit the other.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer && size) {
        size_t count = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), count);
        buffer[count] = 0;
    }
    return static_cast<DWORD>(text.size() + 1);
}

} // namespace platform_crypt

using namespace platform_crypt;

// The encoding type is ignored.
DWORD CertNameToStrW(DWORD, PCERT_NAME_BLOB pName, DWORD dwStrType, LPWSTR psz, DWORD csz) {
    return CopyOut(Utf16(NameToString(pName, dwStrType)), psz, csz);
}

DWORD CertNameToStrA(DWORD, PCERT_NAME_BLOB pName, DWORD dwStrType, LPSTR psz, DWORD csz) {
    return CopyOut(NameToString(pName, dwStrType), psz, csz);
}

DWORD CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPWSTR pszNameString, DWORD cchNameString) {
    return CopyOut(Utf16(CertName(pCertContext, dwType, dwFlags, pvTypePara)), pszNameString,
                   cchNameString);
}

DWORD CertGetNameStringA(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPSTR pszNameString, DWORD cchNameString) {
    return CopyOut(CertName(pCertContext, dwType, dwFlags, pvTypePara), pszNameString,
                   cchNameString);
}
