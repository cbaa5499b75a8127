/*
 * Turns a template into a signed document: the arguments are checked, a Session takes the
 * process-wide lock, the text is parsed, its first signature is signed in place in the tree, and
 * the tree is written out. Whether outLength is null decides between a file and memory, both in
 * the early checks and in the last step. In the memory form the caller's output is set only after
 * everything else has succeeded.
 */
#include "gateway/sealwright/dsig.h"
#include "gateway/sealwright/keys.h"
#include "gateway/sealwright/log.h"
#include "gateway/sealwright/policy.h"
#include "gateway/sealwright/sealwright.h"
#include "gateway/sealwright/session.h"

#include <libxml/parser.h>

#include <memory>

using namespace sealwright;

namespace {

// Signs the document's first signature with the subject's key; the document is
// changed in place.
bool SignDocument(xmlDocPtr document, const std::string& subject) {
    xmlNodePtr root = xmlDocGetRootElement(document);
    xmlNodePtr signature = FindSignature(root);
    if (!signature) {
        LogLine("error: the template has no Signature element");
        return false;
    }
    if (!SignatureAllowed(signature)) return false;
    xmlSecDSigCtxPtr context = nullptr;
    // The context stays null when no key is found, so the one check below covers a missing key and
    // a context that could not be created.
    if (xmlSecKeyPtr key = SignerKey(subject)) context = CreateSignatureContext(key);
    if (!context) return false;
    // Manifests are refused above; none is processed.
    context->flags = XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
    bool ok = xmlSecDSigCtxSign(context, signature) >= 0;
    if (!ok) LogLine("error: signing failed");
    xmlSecDSigCtxDestroy(context);
    return ok;
}

} // namespace

extern "C" DLLEXPORT int sign(const char* templateText, int length, const char* subject,
                              void* output, int* outLength) {
    if (!templateText || !subject || !output || length < 0) {
        LogLine("error: sign called without template, subject or output");
        return -1;
    }
    if (!*subject) {
        // An empty text is contained in every subject: it would pick any certificate.
        LogLine("error: sign called without a signer");
        return -1;
    }
    // The same pointer has two meanings: without outLength it points to a file name, which is read
    // here, while with outLength it is only written to, at the end.
    const char* outputFile = outLength ? nullptr : *static_cast<const char* const*>(output);
    if (!outLength && (!outputFile || !*outputFile)) {
        LogLine("error: sign called without an output file");
        return -1;
    }
    // Declared before the document, so the document is freed first, while the lock is still held.
    Session session(true);
    if (!session.ok()) return -1;
    std::unique_ptr<xmlDoc, DocumentFree> document(ParseDocument(templateText, length));
    // ParseDocument logs its own failures; only a document without a root element still needs a
    // line here.
    if (!document || !xmlDocGetRootElement(document.get())) {
        if (document) LogLine("error: the template is empty");
        return -1;
    }
    if (!SignDocument(document.get(), subject)) return -1;
    // Written as it stands: added indentation would change the signed content.
    if (outLength) {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(document.get(), &text, &size);
        if (!text) {
            LogLine("error: the signed document cannot be written to memory");
            return -1;
        }
        *static_cast<char**>(output) = reinterpret_cast<char*>(text);
        *outLength = size;
        return 0;
    }
    if (xmlSaveFile(outputFile, document.get()) < 0) {
        LogLine(std::string("error: cannot write ") + outputFile);
        return -1;
    }
    return 0;
}
