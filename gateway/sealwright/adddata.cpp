/*
 * Puts a data document into an already signed XML document and saves the result to a file. Both
 * texts are parsed before the tree is touched, so a bad one ends with -1 and no file. Later Object
 * elements are then dropped, a copy of the data goes into a new one at the end of the root, and
 * the tree is written out.
 */
#include "gateway/sealwright/log.h"
#include "gateway/sealwright/sealwright.h"
#include "gateway/sealwright/session.h"

#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <memory>

using namespace sealwright;

namespace {

bool IsObject(xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, xmlSecNodeObject) &&
           node->ns && xmlStrEqual(node->ns->href, xmlSecDSigNs);
}

} // namespace

extern "C" DLLEXPORT int addData(const char* signedText, const char* outputFile,
                                 const char* dataText) {
    if (!signedText || !outputFile || !*outputFile || !dataText) {
        LogLine("error: addData called without envelope, data or output file");
        return -1;
    }
    Session session(false);
    std::unique_ptr<xmlDoc, DocumentFree> envelope(
        ParseDocument(signedText, static_cast<int>(strlen(signedText))));
    xmlNodePtr root = envelope ? xmlDocGetRootElement(envelope.get()) : nullptr;
    if (!root) {
        LogLine("error: the signed document has no root element");
        return -1;
    }
    // A data text that does not parse adds nothing: the file is not written.
    std::unique_ptr<xmlDoc, DocumentFree> data(
        ParseDocument(dataText, static_cast<int>(strlen(dataText))));
    xmlNodePtr dataRoot = data ? xmlDocGetRootElement(data.get()) : nullptr;
    if (!dataRoot) {
        LogLine("error: the data document cannot be added");
        return -1;
    }

    // The first Object found stays and the later ones are removed. The walk begins at the second
    // child, so the root's first child is never examined.
    bool objectKept = false;
    xmlNodePtr child = root->children ? root->children->next : nullptr;
    while (child) {
        // Read before the node may be freed.
        xmlNodePtr next = child->next;
        if (IsObject(child)) {
            if (objectKept) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            }
            objectKept = true;
        }
        child = next;
    }

    xmlNodePtr object = xmlNewChild(root, root->ns, xmlSecNodeObject, nullptr);
    // A deep copy made for the envelope's document, since each tree frees its own nodes.
    xmlNodePtr copy = object ? xmlDocCopyNode(dataRoot, envelope.get(), 1) : nullptr;
    if (!copy || !xmlAddChild(object, copy)) {
        xmlFreeNode(copy);
        LogLine("error: out of memory");
        return -1;
    }
    // The copied nodes may refer to namespaces declared in the data document, which is freed on
    // return.
    xmlReconciliateNs(envelope.get(), copy);
    // Format 0 adds no indentation, as new white space could alter signed content. Success returns
    // the number of bytes written.
    int written = xmlSaveFormatFile(outputFile, envelope.get(), 0);
    if (written < 0) LogLine(std::string("error: cannot write ") + outputFile);
    return written;
}
