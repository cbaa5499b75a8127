#include "gateway/sealwright/session.h"

#include "gateway/sealwright/log.h"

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
    bool entity = false;
};

// Signed forms never declare entities; a document that does is refused before any
// entity is expanded (internal ones can multiply a small text into a huge one).
void RefuseEntities(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseGuard*>(parser->_private)->entity = true;
    xmlStopParser(parser);
}

// The security libraries, started once for the process and kept running: starting
// them costs far more than verifying a form. Called under the operation lock.
bool SecurityStarted() {
    static bool started = false;
    if (started) return true;
    // The security library installs its own external entity loader for the whole process;
    // the loader that was there stays (the process's XML layer reads through it, and the
    // documents parsed here refuse entities on their own).
    struct KeepLoader {
        xmlExternalEntityLoader loader = xmlGetExternalEntityLoader();
        ~KeepLoader() { xmlSetExternalEntityLoader(loader); }
    } keep;
    if (xmlSecInit() < 0) {
        LogLine("error: the XML security library cannot start");
        return false;
    }
    if (xmlSecCheckVersionExt(1, 2, 4, xmlSecCheckVersionABICompatible) != 1) {
        LogLine("error: the XML security library is not compatible");
    } else if (xmlSecCryptoAppInit(nullptr) < 0) {
        LogLine("error: the crypto engine's application layer cannot start");
    } else if (xmlSecCryptoInit() < 0) {
        xmlSecCryptoAppShutdown();
        LogLine("error: the crypto engine cannot start");
    } else {
        // Installed once everything has started: start-up resets the callback.
        RouteSecurityErrorsToLog();
        started = true;
        return true;
    }
    xmlSecShutdown();
    return false;
}

void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

} // namespace

Session::Session(bool withSecurity) : lock_(operationMutex) {
    xmlCheckVersion(20607);
    xmlInitParser();
    ok_ = !withSecurity || SecurityStarted();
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
    parser->sax->entityDecl = RefuseEntities;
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
    if (guard.entity) {
        LogLine("error: the document declares an entity; refused");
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
