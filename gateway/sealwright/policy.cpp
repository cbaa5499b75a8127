/*
 * Decides from the XML alone which signatures may be processed at all. One table of algorithms
 * serves both the checks here and the transforms that signature contexts enable. SignatureAllowed
 * checks the methods, the references and the refused elements of one signature, IdsUnique checks
 * the Ids of the whole document, and CoversWhatIsRead checks that a reference points at the
 * content a reader will use. The checks stop at the first problem and log it, and none of them
 * verifies a digest or a signature value.
 */
#include "gateway/sealwright/policy.h"

#include "gateway/sealwright/log.h"

#include <openssl/evp.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <unordered_set>

namespace sealwright {

namespace {

using A = Algorithm;

// The list of everything accepted; an algorithm without an entry is refused. Canonicalizations
// also carry libxml's mode and whether comments are kept, and signature methods carry their digest
// and key type. The transforms are stored as functions and called only when a list of them is
// needed.
const Algorithm kAlgorithms[] = {
    {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", A::Canonicalization,
     xmlSecTransformInclC14NGetKlass, XML_C14N_1_0, false},
    {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", A::Canonicalization,
     xmlSecTransformInclC14NWithCommentsGetKlass, XML_C14N_1_0, true},
    {"http://www.w3.org/2006/12/xml-c14n11", A::Canonicalization, xmlSecTransformInclC14N11GetKlass,
     XML_C14N_1_1, false},
    {"http://www.w3.org/2006/12/xml-c14n11#WithComments", A::Canonicalization,
     xmlSecTransformInclC14N11WithCommentsGetKlass, XML_C14N_1_1, true},
    {"http://www.w3.org/2001/10/xml-exc-c14n#", A::Canonicalization,
     xmlSecTransformExclC14NGetKlass, XML_C14N_EXCLUSIVE_1_0, false},
    {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", A::Canonicalization,
     xmlSecTransformExclC14NWithCommentsGetKlass, XML_C14N_EXCLUSIVE_1_0, true},
    {"http://www.w3.org/2000/09/xmldsig#enveloped-signature", A::Transform,
     xmlSecTransformEnvelopedGetKlass},
    {"http://www.w3.org/2000/09/xmldsig#base64", A::Transform, xmlSecTransformBase64GetKlass},
    {"http://www.w3.org/2000/09/xmldsig#sha1", A::Digest, xmlSecOpenSSLTransformSha1GetKlass},
    {"http://www.w3.org/2001/04/xmldsig-more#sha224", A::Digest,
     xmlSecOpenSSLTransformSha224GetKlass},
    {"http://www.w3.org/2001/04/xmlenc#sha256", A::Digest, xmlSecOpenSSLTransformSha256GetKlass},
    {"http://www.w3.org/2001/04/xmldsig-more#sha384", A::Digest,
     xmlSecOpenSSLTransformSha384GetKlass},
    {"http://www.w3.org/2001/04/xmlenc#sha512", A::Digest, xmlSecOpenSSLTransformSha512GetKlass},
    {"http://www.w3.org/2001/04/xmlenc#ripemd160", A::Digest,
     xmlSecOpenSSLTransformRipemd160GetKlass},
    {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", A::SignatureMethod,
     xmlSecOpenSSLTransformRsaSha1GetKlass, 0, false, EVP_sha1, EVP_PKEY_RSA},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha224", A::SignatureMethod,
     xmlSecOpenSSLTransformRsaSha224GetKlass, 0, false, EVP_sha224, EVP_PKEY_RSA},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", A::SignatureMethod,
     xmlSecOpenSSLTransformRsaSha256GetKlass, 0, false, EVP_sha256, EVP_PKEY_RSA},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384", A::SignatureMethod,
     xmlSecOpenSSLTransformRsaSha384GetKlass, 0, false, EVP_sha384, EVP_PKEY_RSA},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", A::SignatureMethod,
     xmlSecOpenSSLTransformRsaSha512GetKlass, 0, false, EVP_sha512, EVP_PKEY_RSA},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-ripemd160", A::SignatureMethod,
     xmlSecOpenSSLTransformRsaRipemd160GetKlass, 0, false, EVP_ripemd160, EVP_PKEY_RSA},
    {"http://www.w3.org/2000/09/xmldsig#dsa-sha1", A::SignatureMethod,
     xmlSecOpenSSLTransformDsaSha1GetKlass, 0, false, EVP_sha1, EVP_PKEY_DSA},
    {"http://www.w3.org/2009/xmldsig11#dsa-sha256", A::SignatureMethod,
     xmlSecOpenSSLTransformDsaSha256GetKlass, 0, false, EVP_sha256, EVP_PKEY_DSA},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha1", A::SignatureMethod,
     xmlSecOpenSSLTransformEcdsaSha1GetKlass, 0, false, EVP_sha1, EVP_PKEY_EC},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha224", A::SignatureMethod,
     xmlSecOpenSSLTransformEcdsaSha224GetKlass, 0, false, EVP_sha224, EVP_PKEY_EC},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", A::SignatureMethod,
     xmlSecOpenSSLTransformEcdsaSha256GetKlass, 0, false, EVP_sha256, EVP_PKEY_EC},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384", A::SignatureMethod,
     xmlSecOpenSSLTransformEcdsaSha384GetKlass, 0, false, EVP_sha384, EVP_PKEY_EC},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512", A::SignatureMethod,
     xmlSecOpenSSLTransformEcdsaSha512GetKlass, 0, false, EVP_sha512, EVP_PKEY_EC},
};

// Compared with the Type attribute of a reference. That attribute is optional, so RefusedElement
// also looks for Manifest elements themselves.
const char kManifestType[] = "http://www.w3.org/2000/09/xmldsig#Manifest";

std::string Text(const xmlChar* text) {
    // Null becomes empty, so callers that must tell a missing value from an empty one have to test
    // the pointer themselves.
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The value of an attribute without namespace, or empty.
std::string Attribute(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
    std::string text = Text(value);
    // xmlGetNoNsProp returns a copy that belongs to the caller.
    xmlFree(value);
    return text;
}

bool AlgorithmAllowed(xmlNodePtr node, Algorithm::Use use, const char* what) {
    std::string uri = Attribute(node, "Algorithm");
    // A missing Algorithm attribute arrives as an empty text, which matches no entry and is
    // refused like an unknown one.
    if (FindAlgorithm(BAD_CAST uri.c_str(), use)) return true;
    LogLine(std::string("error: the signature asks for an unsupported ") + what + " (" + uri +
            "); refused");
    return false;
}

// "" or "#" followed by a plain name: the whole document or one element by its Id.
bool ReferenceUriAllowed(xmlNodePtr reference) {
    // Read directly and not through Attribute, because a missing URI and an empty one mean
    // different things here: the first is refused, the second stands for the whole document.
    xmlChar* uri = xmlGetNoNsProp(reference, xmlSecAttrURI);
    std::string text = Text(uri);
    bool present = uri != nullptr;
    xmlFree(uri);
    // "#_1" passes, since "_1" is a plain name. "#xpointer(/)" fails because of its parentheses,
    // and a lone "#" fails because an empty name is not valid.
    if (present &&
        (text.empty() || (text[0] == '#' && xmlValidateNCName(BAD_CAST text.c_str() + 1, 0) == 0)))
        return true;
    if (!present)
        LogLine("error: a reference of the signature has no URI; refused");
    else if (text[0] == '#')
        LogLine("error: the signature refers to \"" + text +
                "\", which is not a plain Id; refused");
    else
        LogLine("error: the signature refers to another document (" + text + "); refused");
    return false;
}

bool ReferenceAllowed(xmlNodePtr reference) {
    if (!ReferenceUriAllowed(reference)) return false;
    if (Attribute(reference, "Type") == kManifestType) {
        LogLine("error: the signature refers to a Manifest; refused");
        return false;
    }
    // Counted over the whole reference, so splitting transforms over several Transforms elements
    // does not raise the limit.
    int transforms = 0;
    xmlNodePtr digest = nullptr;
    for (xmlNodePtr child = reference->children; child; child = child->next) {
        if (IsDsig(child, xmlSecNodeDigestMethod)) digest = child;
        if (!IsDsig(child, xmlSecNodeTransforms)) continue;
        for (xmlNodePtr transform = child->children; transform; transform = transform->next) {
            // Whitespace and comments between the elements are skipped and do not count.
            if (transform->type != XML_ELEMENT_NODE) continue;
            // Exactly kMaxTransforms are accepted; the next one is refused before its algorithm is
            // looked at.
            if (++transforms > kMaxTransforms) {
                LogLine("error: a reference has too many transforms; refused");
                return false;
            }
            if (!IsDsig(transform, xmlSecNodeTransform)) {
                LogLine("error: a reference holds an unknown element; refused");
                return false;
            }
            std::string uri = Attribute(transform, "Algorithm");
            // A canonicalization is also a legitimate step in a transform chain, so both uses are
            // tried. A digest or signature method in this place is refused.
            if (!FindAlgorithm(BAD_CAST uri.c_str(), Algorithm::Transform) &&
                !FindAlgorithm(BAD_CAST uri.c_str(), Algorithm::Canonicalization)) {
                LogLine("error: the signature asks for an unsupported transform (" + uri +
                        "); refused");
                return false;
            }
        }
    }
    if (!digest) {
        LogLine("error: a reference has no DigestMethod; refused");
        return false;
    }
    return AlgorithmAllowed(digest, Algorithm::Digest, "digest method");
}

// The first Manifest or RetrievalMethod element of XML-DSig in the subtree, not counting
// the subtrees of nested signatures (they are checked when their turn comes); null when
// there is none.
xmlNodePtr RefusedElement(xmlNodePtr top) {
    // Walks the subtree in document order through the node links instead of recursing, so deep
    // nesting does not use up the stack. The walk is over when it climbs back to `top`.
    xmlNodePtr node = top->children;
    while (node && node != top) {
        // A nested Signature is stepped over with everything in it; only elements are entered.
        bool descend = node->type == XML_ELEMENT_NODE && !IsDsig(node, xmlSecNodeSignature);
        if (IsDsig(node, xmlSecNodeManifest) || IsDsig(node, xmlSecNodeRetrievalMethod))
            return node;
        if (descend && node->children) {
            node = node->children;
            continue;
        }
        // Climbs until an ancestor has a following sibling. The test against `top` keeps the walk
        // from leaving the subtree for the siblings of the signature itself.
        while (node != top && !node->next)
            node = node->parent;
        if (node != top) node = node->next;
    }
    return nullptr;
}

bool IsIdAttribute(xmlAttrPtr attribute) {
    // Covers attributes the parser has already marked as Ids, whatever their name.
    if (attribute->atype == XML_ATTRIBUTE_ID) return true;
    // Among attributes with a namespace only xml:id counts; without one, the three usual spellings
    // do. A prefixed attribute such as a:Id is therefore not an Id unless it is marked as one.
    if (attribute->ns)
        return xmlStrEqual(attribute->name, BAD_CAST "id") &&
               xmlStrEqual(attribute->ns->href, XML_XML_NAMESPACE);
    return xmlStrEqual(attribute->name, BAD_CAST "Id") ||
           xmlStrEqual(attribute->name, BAD_CAST "ID") ||
           xmlStrEqual(attribute->name, BAD_CAST "id");
}

} // namespace

const Algorithm* FindAlgorithm(const xmlChar* uri, Algorithm::Use use) {
    for (const Algorithm& algorithm : kAlgorithms) {
        // The use must match as well as the URI, so a known digest given as a signature method is
        // not found. The comparison is exact, including case. The pointer returned refers to the
        // static table and stays valid.
        if (algorithm.use == use && xmlStrEqual(uri, BAD_CAST algorithm.uri)) return &algorithm;
    }
    return nullptr;
}

std::vector<xmlSecTransformId> AlgorithmTransforms(Algorithm::Use use) {
    std::vector<xmlSecTransformId> transforms;
    for (const Algorithm& algorithm : kAlgorithms) {
        // Entries come out in table order. CreateSignatureContext enables exactly these, so a new
        // table entry takes effect in the checks and in xmlsec together.
        if (algorithm.use == use) transforms.push_back(algorithm.transform());
    }
    return transforms;
}

bool IsDsig(xmlNodePtr node, const xmlChar* name) {
    // The type is tested first because the other fields are meaningful only for some kinds of
    // node. Names are compared by namespace and not by prefix, so "dsig:Signature" and an
    // unprefixed Signature in the same namespace are equal. A null node is simply not a match.
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, name) && node->ns &&
           xmlStrEqual(node->ns->href, xmlSecDSigNs);
}

xmlNodePtr DsigChild(xmlNodePtr parent, const xmlChar* name) {
    // Looks at direct children only and returns the first match. A null parent gives null, so
    // lookups can be chained without a test in between.
    for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next) {
        if (IsDsig(child, name)) return child;
    }
    return nullptr;
}

bool SignatureAllowed(xmlNodePtr signature) {
    // An element of this name deeper in the signature, for example inside an Object, is not taken
    // for the signature's own.
    xmlNodePtr signedInfo = DsigChild(signature, xmlSecNodeSignedInfo);
    if (!signedInfo) {
        LogLine("error: the signature has no SignedInfo");
        return false;
    }
    xmlNodePtr method = DsigChild(signedInfo, xmlSecNodeCanonicalizationMethod);
    if (!method) {
        LogLine("error: the signature has no CanonicalizationMethod");
        return false;
    }
    if (!AlgorithmAllowed(method, Algorithm::Canonicalization, "canonicalisation")) return false;
    method = DsigChild(signedInfo, xmlSecNodeSignatureMethod);
    if (!method) {
        LogLine("error: the signature has no SignatureMethod");
        return false;
    }
    if (!AlgorithmAllowed(method, Algorithm::SignatureMethod, "signature method")) return false;
    int references = 0;
    for (xmlNodePtr reference = signedInfo->children; reference; reference = reference->next) {
        // Other children of SignedInfo, such as the two methods checked above, are passed over.
        if (!IsDsig(reference, xmlSecNodeReference)) continue;
        // The limit is applied before the reference is examined, which bounds the work a single
        // signature can cause.
        if (++references > kMaxReferences) {
            LogLine("error: the signature has too many references; refused");
            return false;
        }
        if (!ReferenceAllowed(reference)) return false;
    }
    // Without a reference the signature value would cover no content, and the loop above would
    // have accepted it for want of anything to refuse.
    if (references == 0) {
        LogLine("error: the signature has no reference");
        return false;
    }
    // Searches the whole signature, including KeyInfo and each Object, and not just what the
    // references name.
    if (xmlNodePtr refused = RefusedElement(signature)) {
        LogLine(xmlStrEqual(refused->name, xmlSecNodeManifest)
                    ? "error: the signature holds a Manifest; refused"
                    : "error: the signature holds a RetrievalMethod; refused");
        return false;
    }
    return true;
}

bool IdsUnique(xmlDocPtr document) {
    // One set for all Id spellings: Id='a' on one element and xml:id='a' on another collide. If a
    // value could occur twice, "#a" might lead the digest check to one element and a reader to
    // another.
    std::unordered_set<std::string> seen;
    // libxml's document begins with the same link fields as a node and is the parent of the
    // top-level nodes, so it can serve as the end mark of the walk.
    xmlNodePtr top = reinterpret_cast<xmlNodePtr>(document);
    xmlNodePtr node = document->children;
    while (node && node != top) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                if (!IsIdAttribute(attribute)) continue;
                // Entities are expanded, so values written differently but equal in content count
                // as the same.
                xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
                // Empty Ids are entered too, so a second empty one also makes the document fail.
                bool fresh = seen.insert(Text(value)).second;
                if (!fresh)
                    LogLine("error: the Id \"" + Text(value) +
                            "\" occurs more than once in the document; refused");
                xmlFree(value);
                if (!fresh) return false;
            }
            // Only elements are entered; comments and a document type declaration at the top are
            // stepped over.
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Climbing past the root element's last sibling arrives at the document, which ends the
        // loop.
        while (node != top && !node->next)
            node = node->parent;
        if (node != top) node = node->next;
    }
    return true;
}

bool CoversWhatIsRead(xmlNodePtr signature) {
    xmlNodePtr object = DsigChild(signature, xmlSecNodeObject);
    // An Object with Id "_1" needs a reference to "#_1". Without an Object, the reference must be
    // the empty URI, meaning the whole document.
    std::string wanted = object ? "#" + Attribute(object, "Id") : "";
    // A missing and an empty Id both leave just "#", which no accepted reference can name.
    if (object && wanted == "#") {
        LogLine("error: the signed Object has no Id; the signature does not cover it");
        return false;
    }
    xmlNodePtr signedInfo = DsigChild(signature, xmlSecNodeSignedInfo);
    for (xmlNodePtr reference = signedInfo ? signedInfo->children : nullptr; reference;
         reference = reference->next) {
        // Attribute yields empty for a missing URI as well, which would equal the whole-document
        // case. SignatureAllowed refuses such references, so both checks must pass before a
        // signature is accepted.
        if (IsDsig(reference, xmlSecNodeReference) && Attribute(reference, "URI") == wanted)
            return true;
    }
    LogLine(object ? "error: the signature does not cover its first Object; not valid"
                   : "error: the signature does not cover the document; not valid");
    return false;
}

} // namespace sealwright
