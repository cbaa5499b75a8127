#include "gateway/sealwright/dsig.h"

#include "gateway/sealwright/log.h"

#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmltree.h>

#include <cstdio>
#include <cstring>

namespace sealwright {

namespace {

bool Is(xmlNodePtr node, const xmlChar* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, name) && node->ns &&
           xmlStrEqual(node->ns->href, xmlSecDSigNs);
}

const char kXslt[] = "http://www.w3.org/TR/1999/REC-xslt-19991116";

} // namespace

xmlNodePtr FindSignature(xmlNodePtr from) {
    return from ? xmlSecFindNode(from, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
}

bool ReferencesAllowed(xmlNodePtr signature) {
    xmlNodePtr signedInfo = xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
    if (!signedInfo) {
        LogLine("error: the signature has no SignedInfo");
        return false;
    }
    int references = 0;
    for (xmlNodePtr reference = signedInfo->children; reference; reference = reference->next) {
        if (!Is(reference, xmlSecNodeReference)) continue;
        if (++references > kMaxReferences) {
            LogLine("error: the signature has too many references; refused");
            return false;
        }
        xmlChar* uri = xmlGetProp(reference, xmlSecAttrURI);
        bool local = !uri || !*uri || uri[0] == '#';
        std::string text = uri ? reinterpret_cast<const char*>(uri) : "";
        xmlFree(uri);
        if (!local) {
            LogLine("error: the signature refers to another document (" + text + "); refused");
            return false;
        }
        int transforms = 0;
        for (xmlNodePtr group = reference->children; group; group = group->next) {
            if (!Is(group, xmlSecNodeTransforms)) continue;
            for (xmlNodePtr transform = group->children; transform; transform = transform->next) {
                if (!Is(transform, xmlSecNodeTransform)) continue;
                if (++transforms > kMaxTransforms) {
                    LogLine("error: a reference has too many transforms; refused");
                    return false;
                }
                xmlChar* algorithm = xmlGetProp(transform, xmlSecAttrAlgorithm);
                bool xslt = algorithm && strcmp(reinterpret_cast<char*>(algorithm), kXslt) == 0;
                xmlFree(algorithm);
                if (xslt) {
                    LogLine("error: the signature asks for an XSLT transform; refused");
                    return false;
                }
            }
        }
    }
    return true;
}

xmlSecDSigCtxPtr CreateSignatureContext(xmlSecKeysMngrPtr manager) {
    xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(manager);
    if (!context) return nullptr;
    context->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);
    // Keys come from certificates only, which the manager's store must trust.
    if (xmlSecPtrListAdd(&context->keyInfoReadCtx.enabledKeyData,
                         (xmlSecPtr)xmlSecOpenSSLKeyDataX509Id) < 0) {
        xmlSecDSigCtxDestroy(context);
        return nullptr;
    }
    context->keyInfoReadCtx.maxRetrievalMethodLevel = 0;
    return context;
}

Verdict VerifySignature(xmlSecKeysMngrPtr manager, xmlNodePtr signature) {
    if (!ReferencesAllowed(signature)) return Verdict::Invalid;
    xmlSecDSigCtxPtr context = CreateSignatureContext(manager);
    if (!context) {
        fputs("Error: failed to create signature context\n", stderr);
        LogLine("error: failed to create signature context");
        return Verdict::Error;
    }
    // Keep the references and the signature for inspection, and leave manifests alone.
    context->flags = XMLSEC_DSIG_FLAGS_STORE_SIGNEDINFO_REFERENCES |
                     XMLSEC_DSIG_FLAGS_STORE_MANIFEST_REFERENCES |
                     XMLSEC_DSIG_FLAGS_STORE_SIGNATURE | XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
    Verdict verdict;
    if (xmlSecDSigCtxVerify(context, signature) < 0) {
        if (!context->signKey) {
            // No key that the stores trust: the signature is not valid.
            LogLine("error: the signature's certificate is missing or does not chain to a "
                    "trust anchor");
            verdict = Verdict::Invalid;
        } else {
            fputs("Error: signature verification failed\n", stderr);
            LogLine("error: signature verification failed");
            verdict = Verdict::Error;
        }
    } else if (context->status == xmlSecDSigStatusSucceeded) {
        verdict = Verdict::Valid;
    } else {
        LogLine("error: the signature is not valid");
        verdict = Verdict::Invalid;
    }
    xmlSecDSigCtxDestroy(context);
    return verdict;
}

} // namespace sealwright
