#include "gateway/sealwright/session.h"

#include "gateway/sealwright/log.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <cstring>

namespace sealwright {

namespace {

std::mutex operationMutex;

// What the parser's hooks found while parsing one document.
struct ParseGuard {
    bool externalEntity = false;
};

void RefuseExternalEntities(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                            const xmlChar* systemId, xmlChar* content) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY) {
        static_cast<ParseGuard*>(parser->_private)->externalEntity = true;
        xmlStopParser(parser);
        return;
    }
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

} // namespace

Session::Session(bool withSecurity) : lock_(operationMutex) {
    xmlCheckVersion(20607);
    xmlInitParser();
    if (!withSecurity) {
        ok_ = true;
        return;
    }
    RouteSecurityErrorsToLog();
    if (xmlSecInit() < 0) {
        LogLine("error: the XML security library cannot start");
        return;
    }
    security_ = true;
    if (xmlSecCheckVersionExt(1, 2, 4, xmlSecCheckVersionABICompatible) != 1) {
        LogLine("error: the XML security library is not compatible");
        return;
    }
    if (xmlSecCryptoAppInit(nullptr) < 0) {
        LogLine("error: the crypto engine's application layer cannot start");
        return;
    }
    if (xmlSecCryptoInit() < 0) {
        xmlSecCryptoAppShutdown();
        LogLine("error: the crypto engine cannot start");
        return;
    }
    ok_ = true;
}

Session::~Session() {
    // Shut down whatever started, after a failure as after a success. libxml2's and
    // libxslt's own globals stay: the process shares them with the platform's XML layer.
    if (security_) {
        if (ok_) {
            xmlSecCryptoShutdown();
            xmlSecCryptoAppShutdown();
        }
        xmlSecShutdown();
        xmlSecErrorsSetCallback(xmlSecErrorsDefaultCallback);
    }
}

xmlDocPtr ParseDocument(const char* text, int length) {
    if (!text || length < 0) {
        LogLine("error: no document");
        return nullptr;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) {
        LogLine("error: out of memory");
        return nullptr;
    }
    ParseGuard guard;
    parser->_private = &guard;
    parser->sax->entityDecl = RefuseExternalEntities;
    parser->sax->externalSubset = IgnoreExternalSubset;
    const int options = XML_PARSE_NOENT | XML_PARSE_NONET;
    xmlDocPtr document = length > 0
                             ? xmlCtxtReadMemory(parser, text, length, nullptr, nullptr, options)
                             : xmlCtxtReadFile(parser, text, nullptr, options);
    bool wellFormed = parser->wellFormed != 0;
    std::string reason;
    if (const xmlError* error = xmlCtxtGetLastError(parser); error && error->message)
        reason = error->message;
    xmlFreeParserCtxt(parser);
    if (guard.externalEntity) {
        LogLine("error: the document declares an external entity; refused");
    } else if (!document || !wellFormed) {
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        LogLine("error: the document cannot be parsed: " + reason);
    } else {
        return document;
    }
    xmlFreeDoc(document);
    return nullptr;
}

} // namespace sealwright
