/*
 * Checks XML signatures for callers that use a plain C interface. Both entry points open a
 * Session, parse the text into a document freed on return, and search from its root for a
 * signature. One answers 0 for a valid signature and -1 otherwise; the other goes on from a
 * signature to those nested in it and packs the outcomes into a bit mask.
 */
#include "gateway/sealwright/dsig.h"
#include "gateway/sealwright/log.h"
#include "gateway/sealwright/policy.h"
#include "gateway/sealwright/sealwright.h"
#include "gateway/sealwright/session.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace sealwright;

namespace {

// The document and its root, or null with "Error: empty document" when it has no root.
xmlDocPtr ParseWithRoot(const char* text, int length) {
    xmlDocPtr document = ParseDocument(text, length);
    if (document && !xmlDocGetRootElement(document)) {
        fputs("Error: empty document\n", stderr);
        LogLine("error: empty document");
        xmlFreeDoc(document);
        return nullptr;
    }
    return document;
}

} // namespace

extern "C" DLLEXPORT int verify(const char* document, int length) {
    if (!document || length < 0) return -1;
    Session session(true);
    if (!session.ok()) return -1;
    std::unique_ptr<xmlDoc, DocumentFree> parsed(ParseWithRoot(document, length));
    if (!parsed) return -1;
    xmlNodePtr signature = FindSignature(xmlDocGetRootElement(parsed.get()));
    if (!signature) return -1;
    return VerifySignature(signature, IdsUnique(parsed.get())) == Verdict::Valid ? 0 : -1;
}

extern "C" DLLEXPORT int verifyAll(const char* document, char** output) {
    if (!document) return -1;
    Session session(true);
    if (!session.ok()) return -1;
    int length = document[0] == '<' ? static_cast<int>(strlen(document)) : 0;
    std::unique_ptr<xmlDoc, DocumentFree> parsed(ParseWithRoot(document, length));
    if (!parsed) return -1;
    // The text is handed out before a signature is checked, so a filled output says nothing about
    // validity. The buffer comes from libxml2 and passes to the caller.
    if (output) {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(parsed.get(), &text, &size);
        *output = reinterpret_cast<char*>(text);
    }
    int result = -1;
    uint32_t mask = 0;
    int visited = 0;
    xmlNodePtr signature = FindSignature(xmlDocGetRootElement(parsed.get()));
    bool idsUnique = signature && IdsUnique(parsed.get());
    while (signature) {
        if (visited == kMaxSignatures) {
            // What lies deeper is not verified: that is a failure, never success.
            LogLine("error: too many nested signatures; the deeper ones are not valid");
            mask |= (1u << visited) | 0x80000000u;
            break;
        }
        Verdict verdict = VerifySignature(signature, idsUnique);
        if (verdict == Verdict::Error) break;
        if (verdict == Verdict::Valid)
            result = 0;
        else
            mask |= (1u << visited) | 0x80000000u;
        ++visited;
        signature = FindSignature(signature->children);
    }
    // With no failure, the one bit set gives the number of signatures: none gives 1, two valid
    // ones give 4. A failed one sets its own bit and bit 31, which makes the answer negative.
    if (!signature && mask == 0) mask = 1u << visited;
    return mask ? static_cast<int>(mask) : result;
}
