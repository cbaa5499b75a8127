// Documents, node lifetime, tree edits, namespaces and serialisation of the XML core.
#include "platform/msxml/xmlcore.h"

#include <libxml/xmlsave.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <unordered_map>

namespace msxml_core {

// ----- text helpers ---------------------------------------------------------------------

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // For U+1F600 the units are D83D and DE00: 0x3D << 10 is 0xF400, plus 0x200 and
            // 0x10000 gives 0x1F600. The extra step of i skips the second unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // An unpaired surrogate has no valid UTF-8 form, so the replacement character takes
            // its place.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+017D, for example, becomes C5 BD: 0x17D >> 6 is 5 and the low six bits are 0x3D.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// Decodes UTF-8 (a broken sequence gives U+FFFD; a truncated one ends the text) and
// returns the number of UTF-16 units; writes them only when Write. Runs of ASCII are
// taken eight bytes at a time: documents are mostly markup.
template <bool Write> size_t DecodeUtf8(std::string_view text, char16_t* out) {
    // The counting and the writing form share this one body, so a buffer sized by the first fits
    // the second exactly. A change to how o advances must hold for both.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A set top bit in one of the eight bytes means that not all are ASCII. The code below
            // then decodes one character and the loop tries the fast path again. The memcpy allows
            // the read at an unaligned position.
            if (word & 0x8080808080808080ull) break;
            if constexpr (Write) {
                for (int k = 0; k < 8; ++k)
                    out[o + k] = p[i + k];
            }
            o += 8;
            i += 8;
        }
        if (i >= n) break;
        uint32_t c = p[i];
        int extra = 0;
        // An ASCII byte left by the fast loop needs no work here: extra stays 0 and the byte is
        // stored at the bottom.
        if (c < 0x80) {
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07, extra = 3;
        } else {
            if constexpr (Write) out[o] = u'\uFFFD';
            ++o;
            ++i;
            continue;
        }
        // The last byte of the sequence sits at i + extra and must lie before n. For E2 82 at the
        // end of the text, extra is 2, so one U+FFFD stands for both bytes.
        if (extra && i + extra >= n) {
            if constexpr (Write) out[o] = u'\uFFFD';
            ++o;
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Only the lead byte is skipped and the next one is looked at afresh. E2 41 42 therefore
        // gives U+FFFD, A and B, and no good character is swallowed.
        if (!ok) {
            if constexpr (Write) out[o] = u'\uFFFD';
            ++o;
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            if constexpr (Write) {
                out[o] = static_cast<char16_t>(0xD800 + (c >> 10));
                out[o + 1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            }
            o += 2;
        } else {
            if constexpr (Write) out[o] = static_cast<char16_t>(c);
            ++o;
        }
    }
    return o;
}

} // namespace

size_t Utf16Length(std::string_view text) {
    return DecodeUtf8<false>(text, nullptr);
}

// The buffer must have room for Utf16Length(text) units. No terminating zero is written.
void ToUtf16(std::string_view text, char16_t* out) {
    DecodeUtf8<true>(text, out);
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out(Utf16Length(text), u'\0');
    ToUtf16(text, out.data());
    return out;
}

// These four characters are what XML counts as white space. The test does not depend on the
// locale, and a no-break space is not among them.
bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsXmlSpace(text[b]))
        ++b;
    while (e > b && IsXmlSpace(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

// ----- documents ------------------------------------------------------------------------

DocCore::DocCore() : xpath(std::make_unique<XPathCache>()) {}

static void FreeDetached(xmlNodePtr node) {
    if (node->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
    else
        xmlFreeNode(node);
}

DocCore::~DocCore() {
    // Orphans hang on no document node, so xmlFreeDoc would not reach them. They go first because
    // they may still use names and namespaces that belong to the document.
    for (xmlNodePtr orphan : orphans)
        FreeDetached(orphan);
    orphans.clear();
    // The cache is dropped while the tree still exists, in case its entries refer to it.
    xpath.reset();
    if (doc) {
        doc->_private = nullptr;
        xmlFreeDoc(doc);
    }
}

void DocCore::Release() {
    // The acquire and release ordering makes the writes of other holders visible to the thread
    // that deletes the core.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

DocCore* CoreOf(xmlDocPtr doc) {
    return doc ? static_cast<DocCore*>(doc->_private) : nullptr;
}

xmlDocPtr NewEmptyDoc() {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    return doc;
}

template <typename F> static void ForEachProxy(xmlNodePtr root, F&& f);

// Puts a new tree under the same core, so holders of the document see the new content. References
// to old nodes stay usable, because the old tree, its orphans and its implicit declarations move
// together to another core.
void DocCore::ReplaceTree(xmlDocPtr fresh) {
    xmlDocPtr old = doc;
    doc = fresh;
    fresh->_private = this;
    TreeChanged();
    ElementsChanged();
    xpath->Clear();
    if (!old) return;
    // The old tree goes to a retired core that lives as long as references into it.
    auto* retired = new DocCore();
    retired->doc = old;
    old->_private = retired;
    retired->orphans = std::move(orphans);
    retired->implicitNs = std::move(implicitNs);
    orphans.clear();
    implicitNs.clear();
    std::vector<NodeProxy*> moving;
    auto collect = [&](void* p) {
        // The document's own proxy stays with this core and now stands for the new tree.
        if (p && p != documentProxy) moving.push_back(static_cast<NodeProxy*>(p));
    };
    for (xmlNodePtr child = old->children; child; child = child->next)
        ForEachProxy(child, collect);
    for (xmlNodePtr orphan : retired->orphans)
        ForEachProxy(orphan, collect);
    // The proxies are gathered first and moved afterwards, so the walk is finished before
    // MoveToCore touches them.
    for (NodeProxy* proxy : moving)
        proxy->MoveToCore(retired);
    // Gives up this function's hold. From here on the retired core depends on the references that
    // moved to it.
    retired->Release();
}

void DocCore::AddOrphan(xmlNodePtr root) {
    // The node must already be unlinked. Having lost the declarations of its former ancestors, the
    // subtree is given its own by the call that follows.
    orphans.insert(root);
    ReconcileNamespaces(this, root);
}

void DocCore::CollectOrphanOf(xmlNodePtr node) {
    if (orphans.empty()) return; // the common case: nothing detached is kept
    xmlNodePtr root = SubtreeRoot(node);
    auto it = orphans.find(root);
    // A root that is not in the set belongs to the document or to someone else and is left alone.
    // One remaining proxy anywhere in the fragment keeps the whole fragment, since its holder can
    // still walk to the other nodes.
    if (it == orphans.end() || SubtreeHasProxy(root)) return;
    orphans.erase(it);
    FreeDetached(root);
}

// The mutexes are taken in address order, so two threads that pass the same cores in opposite
// order cannot block each other. If both are the same core, it is locked once.
DualLock::DualLock(DocCore* a, DocCore* b) : first_(a < b ? a : b), second_(a < b ? b : a) {
    first_->mutex.lock();
    if (second_ != first_) second_->mutex.lock();
}

DualLock::~DualLock() {
    if (second_ != first_) second_->mutex.unlock();
    first_->mutex.unlock();
}

// ----- walking --------------------------------------------------------------------------

// Calls f with the _private of every node, attribute and declaration in the subtree.
template <typename F> static void ForEachProxy(xmlNodePtr root, F&& f) {
    // An explicit stack instead of recursion keeps deeply nested documents from exhausting the
    // call stack. The order of the visits is not document order.
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        f(n->_private);
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
                f(ns->_private);
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        }
        if (n->type == XML_ENTITY_REF_NODE)
            continue; // its children belong to the entity declaration
        for (xmlNodePtr c = n->children; c; c = c->next)
            stack.push_back(c);
    }
}

bool SubtreeHasProxy(xmlNodePtr root) {
    // Stops at the first reference found: a released node of a large detached fragment
    // asks this of the fragment, whose own reference is usually still held.
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (n->_private) return true;
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
                if (ns->_private) return true;
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        }
        if (n->type == XML_ENTITY_REF_NODE) continue;
        for (xmlNodePtr c = n->children; c; c = c->next)
            stack.push_back(c);
    }
    return false;
}

// A non-null _private reads as a live reference in SubtreeHasProxy, so a copy must start with none
// of them set.
void ClearPrivate(xmlNodePtr root) {
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        n->_private = nullptr;
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
                ns->_private = nullptr;
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        }
        if (n->type == XML_ENTITY_REF_NODE) continue;
        for (xmlNodePtr c = n->children; c; c = c->next)
            stack.push_back(c);
    }
}

xmlNodePtr SubtreeRoot(xmlNodePtr node) {
    while (node->parent && node->type != XML_DOCUMENT_NODE)
        node = node->parent;
    return node;
}

// Elements (and their attributes) of a subtree, in document order.
template <typename F> static void ForEachElement(xmlNodePtr root, F&& f) {
    // Children are pushed from last to first, so the first child is taken next and the order is
    // that of the document. Attributes follow directly after their element.
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) f(n);
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                f(reinterpret_cast<xmlNodePtr>(a));
        }
        if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_FRAG_NODE) continue;
        for (xmlNodePtr c = n->last; c; c = c->prev) {
            if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
        }
    }
}

// ----- namespaces -----------------------------------------------------------------------

static bool SameText(const xmlChar* a, const xmlChar* b) {
    // A null and an empty string count as equal, so a missing prefix matches an empty one and a
    // missing URI matches xmlns="".
    return xmlStrEqual(a ? a : BAD_CAST "", b ? b : BAD_CAST "");
}

// The namespace in scope for prefix at element (its own declarations and its ancestors').
static xmlNsPtr InScope(xmlNodePtr element, const xmlChar* prefix) {
    // The xml prefix is bound without a declaration, so there is nothing to find for it.
    if (prefix && xmlStrEqual(prefix, BAD_CAST "xml")) return nullptr;
    for (xmlNodePtr n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
            // The nearest declaration wins. It may be xmlns="" with an empty URI, so callers have
            // to look at href as well as at null.
            if (SameText(ns->prefix, prefix)) return ns;
        }
    }
    return nullptr;
}

static xmlNsPtr Declare(DocCore* core, xmlNodePtr element, const xmlChar* prefix,
                        const xmlChar* href) {
    xmlNsPtr ns = xmlNewNs(element, href ? href : BAD_CAST "", prefix);
    // Marks the declaration as made by this layer and not written in the document.
    // ReconcileNamespaces may remove only such ones.
    if (ns) core->implicitNs.insert(ns);
    return ns;
}

static xmlNsPtr DeclareInDocument(DocCore* core, const xmlChar* prefix, const xmlChar* href) {
    xmlDocPtr doc = core->doc;
    // An existing entry with the same prefix and URI is reused, so repeated requests do not
    // lengthen the list. The entries belong to the document and are not tied to an element.
    for (xmlNsPtr ns = doc->oldNs; ns; ns = ns->next) {
        if (SameText(ns->prefix, prefix) && SameText(ns->href, href)) return ns;
    }
    xmlNsPtr ns = xmlNewNs(nullptr, href, prefix);
    if (!ns) return nullptr;
    ns->next = doc->oldNs;
    doc->oldNs = ns;
    return ns;
}

static bool IsXmlNamespace(xmlNsPtr ns) {
    return ns && ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml");
}

// Makes each namespace used in the subtree reachable from where the node now stands. It must run
// after the node is linked or unlinked, as scopes are found through the parents. Taking p:b out of
// an element with xmlns:p gives b its own declaration; putting it back drops that again.
void ReconcileNamespaces(DocCore* core, xmlNodePtr root) {
    if (root->type != XML_ELEMENT_NODE && root->type != XML_ATTRIBUTE_NODE &&
        root->type != XML_DOCUMENT_FRAG_NODE)
        return;
    // Maps a declaration that was dropped from the root to the outer one that replaces it.
    std::unordered_map<xmlNsPtr, xmlNsPtr> replace;
    // Declarations the layer made on the root that the new scope already provides.
    if (root->type == XML_ELEMENT_NODE && root->parent && root->parent->type == XML_ELEMENT_NODE) {
        xmlNsPtr* link = &root->nsDef;
        while (*link) {
            xmlNsPtr ns = *link;
            xmlNsPtr outer = InScope(root->parent, ns->prefix);
            // With nothing outside, an empty default declaration is redundant too. It is then
            // mapped to null, which means no namespace.
            bool redundant = outer ? SameText(outer->href, ns->href)
                                   : (!ns->prefix && (!ns->href || !*ns->href));
            // A declaration that the document wrote itself, or that a proxy still refers to, stays
            // even when it is redundant.
            if (redundant && core->implicitNs.count(ns) && !ns->_private) {
                *link = ns->next;
                ns->next = nullptr;
                core->implicitNs.erase(ns);
                replace[ns] = outer;
                xmlFreeNs(ns);
                continue;
            }
            link = &ns->next;
        }
    }
    // For an attribute the walk covers the attribute alone, so a new declaration goes to the
    // element that carries it, if there is one.
    xmlNodePtr scopeTop = root->type == XML_ATTRIBUTE_NODE ? root->parent : root;
    ForEachElement(root, [&](xmlNodePtr n) {
        // This comes before ns is read, because pointers to a dropped declaration lead to freed
        // memory. The freed address serves merely as a key for the lookup.
        if (auto it = replace.find(n->ns); n->ns && it != replace.end()) n->ns = it->second;
        xmlNodePtr element = n->type == XML_ATTRIBUTE_NODE ? n->parent : n;
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                if (auto it = replace.find(a->ns); a->ns && it != replace.end()) a->ns = it->second;
            }
        }
        xmlNsPtr ns = n->ns;
        if (!ns) {
            // An element in no namespace under a default namespace needs xmlns="".
            if (n->type == XML_ELEMENT_NODE) {
                xmlNsPtr outer = InScope(n, nullptr);
                if (outer && outer->href && *outer->href) Declare(core, n, nullptr, BAD_CAST "");
            }
            return;
        }
        if (IsXmlNamespace(ns)) return;
        if (!element) {
            // A detached attribute: its namespace is kept by the document.
            n->ns = DeclareInDocument(core, ns->prefix, ns->href);
            return;
        }
        xmlNsPtr found = InScope(element, ns->prefix);
        if (found == ns) return;
        // Same prefix and same URI, but another declaration object: the node is pointed at the one
        // in scope, so that it no longer depends on a declaration elsewhere.
        if (found && SameText(found->href, ns->href)) {
            n->ns = found;
            return;
        }
        // Declare it at the top of the subtree when the prefix is free there, else on the
        // node's own element.
        xmlNodePtr target = scopeTop && scopeTop->type == XML_ELEMENT_NODE ? scopeTop : element;
        xmlNsPtr made = nullptr;
        // A declaration at the top serves later nodes of the subtree with the same prefix, which
        // then find it in scope. If the prefix already has a meaning there, the node's own element
        // gets the declaration and the outer meaning is left as it is.
        if (!InScope(target, ns->prefix) || target == element)
            made = Declare(core, target, ns->prefix, ns->href);
        if (!made && target != element) made = Declare(core, element, ns->prefix, ns->href);
        if (made)
            n->ns = made;
        else if (found == nullptr)
            n->ns = DeclareInDocument(core, ns->prefix, ns->href);
    });
}

// Looks at this element's own declarations and, unlike InScope, not at its ancestors.
xmlNsPtr FindDeclaration(xmlNodePtr element, const xmlChar* prefix) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (SameText(ns->prefix, prefix)) return ns;
    }
    return nullptr;
}

bool IsDeclarationName(std::string_view qname, std::string* prefix) {
    if (qname == "xmlns") {
        prefix->clear();
        return true;
    }
    // "xmlns:p" yields the prefix p and plain "xmlns" an empty one. "xmlns:" with nothing after
    // the colon is not taken as a declaration.
    if (qname.substr(0, 6) == "xmlns:" && qname.size() > 6) {
        *prefix = std::string(qname.substr(6));
        return true;
    }
    return false;
}

static bool NamespaceInUse(xmlNodePtr element, xmlNsPtr ns) {
    bool used = false;
    // Compares the pointers, not the URIs, so another declaration with the same URI does not count
    // as a use of this one.
    ForEachElement(element, [&](xmlNodePtr n) { used = used || n->ns == ns; });
    return used;
}

bool SetDeclaration(DocCore* core, xmlNodePtr element, const std::string& prefix,
                    const std::string& uri) {
    const xmlChar* p = prefix.empty() ? nullptr : X(prefix);
    if (xmlNsPtr ns = FindDeclaration(element, p)) {
        if (SameText(ns->href, X(uri))) return true;
        // Nodes share the declaration by pointer, so a new URI would silently change their names.
        // The call is refused and nothing has been changed.
        if (NamespaceInUse(element, ns)) return false;
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(X(uri));
        // Once set by a caller, the declaration counts as the document's own, and
        // ReconcileNamespaces may no longer remove it.
        core->implicitNs.erase(ns);
        return true;
    }
    xmlNsPtr made = xmlNewNs(element, X(uri), p);
    return made != nullptr;
}

void RemoveDeclaration(DocCore* core, xmlNodePtr element, xmlNsPtr ns) {
    xmlNsPtr* link = &element->nsDef;
    while (*link && *link != ns)
        link = &(*link)->next;
    if (!*link) return;
    *link = ns->next;
    // The proxy is told while the declaration is off the element's list but still allocated.
    if (ns->_private) static_cast<NodeProxy*>(ns->_private)->DeclarationRemoved();
    // Elements may still point at it: the document keeps it until it is freed.
    ns->next = core->doc->oldNs;
    core->doc->oldNs = ns;
    core->implicitNs.erase(ns);
}

// Finds or makes a declaration that binds prefix to uri for this element. Null means that no
// binding could be made, so a caller must check before creating a node with it.
xmlNsPtr EnsureNamespace(DocCore* core, xmlNodePtr element, const std::string& prefix,
                         const std::string& uri) {
    const xmlChar* p = prefix.empty() ? nullptr : X(prefix);
    if (p && prefix == "xml")
        return xmlSearchNs(core->doc, element ? element : xmlDocGetRootElement(core->doc), p);
    if (!element) return DeclareInDocument(core, p, X(uri));
    xmlNsPtr found = InScope(element, p);
    // A match on an ancestor is enough. If an ancestor binds the prefix to another URI, a new
    // declaration on this element overrides it from here down.
    if (found && SameText(found->href, X(uri))) return found;
    if (FindDeclaration(element, p))
        return nullptr; // the prefix is bound to another namespace on this very element
    return Declare(core, element, p, X(uri));
}

// ----- tree edits -----------------------------------------------------------------------

void DetachNode(DocCore* core, xmlNodePtr node) {
    // A node in the set is already detached and owned by the core, so nothing is left to do.
    if (core->orphans.count(node)) return;
    xmlUnlinkNode(node);
    core->TreeChanged();
    core->ElementsChangedBy(node);
    // The node is unlinked by now, so the namespaces are settled without its former ancestors.
    core->AddOrphan(node);
}

static bool MayHoldChildren(xmlElementType t) {
    return t == XML_ELEMENT_NODE || t == XML_DOCUMENT_FRAG_NODE || t == XML_DOCUMENT_NODE;
}

static std::string CheckOne(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr leaving,
                            int* elementsAdded) {
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
        if (parent->type == XML_DOCUMENT_NODE)
            return "This operation cannot be performed with a node of type TEXT.";
        break;
    default:
        return "Insert of this node type is not allowed here.";
    }
    // Climbs from the parent to the top. Meeting the child on the way, or as the parent itself,
    // means that the insert would make a cycle.
    for (xmlNodePtr p = parent; p; p = p->parent) {
        if (p == child) return "This operation cannot be performed: the node would contain itself.";
    }
    if (parent->type == XML_DOCUMENT_NODE && child->type == XML_ELEMENT_NODE) {
        ++*elementsAdded;
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        // The present root is no obstacle if it is the node being moved or the one being replaced.
        // The count catches a fragment with two elements that goes into a document without a root.
        if ((root && root != child && root != leaving) || *elementsAdded > 1)
            return "Only one top level element is allowed in an XML document.";
    }
    return {};
}

// Returns the reason for a refusal, or an empty string if the insert may go ahead. It changes
// nothing, while InsertChild makes no checks of its own, so this has to be called first.
std::string CheckInsert(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr leaving) {
    if (!MayHoldChildren(parent->type))
        return "This operation cannot be performed with a node of this type.";
    int elements = 0;
    if (child->type == XML_DOCUMENT_FRAG_NODE) {
        // The children are checked before one of them moves, so a fragment goes in as a whole or
        // not at all.
        for (xmlNodePtr c = child->children; c; c = c->next) {
            std::string why = CheckOne(parent, c, leaving, &elements);
            if (!why.empty()) return why;
        }
        return {};
    }
    return CheckOne(parent, child, leaving, &elements);
}

static void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref) {
    // The pointers are set by hand because xmlAddChild and its relatives merge neighbouring text
    // nodes and free one of them, which would leave a proxy on freed memory. The child must
    // already be unlinked; a null ref appends.
    child->parent = parent;
    if (ref) {
        child->next = ref;
        child->prev = ref->prev;
        if (ref->prev)
            ref->prev->next = child;
        else
            parent->children = child;
        ref->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

xmlNodePtr InsertChild(DocCore* core, xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref) {
    // Inserting a node before itself would make ref a node that is about to be unlinked, so its
    // next sibling marks the place instead.
    if (ref == child) ref = child->next;
    core->TreeChanged();
    core->ElementsChangedBy(child);
    if (child->type == XML_DOCUMENT_FRAG_NODE) {
        xmlNodePtr first = child->children;
        // Unlinking moves the next child to the front of the fragment. Since each one goes before
        // the same ref, their order is kept. The fragment ends up empty, and for one that was
        // empty before the result is null.
        while (xmlNodePtr c = child->children) {
            xmlUnlinkNode(c);
            Link(parent, c, ref);
            ReconcileNamespaces(core, c);
        }
        return first;
    }
    if (core->orphans.erase(child) == 0 && (child->parent || child->prev || child->next))
        xmlUnlinkNode(child);
    Link(parent, child, ref);
    // Reconciling has to wait for Link, because scopes are looked up through the new parent.
    ReconcileNamespaces(core, child);
    return child;
}

// Moves a subtree with its proxies to another document and leaves it there as an orphan, ready to
// be inserted.
void AdoptIntoCore(DocCore* target, DocCore* source, xmlNodePtr node) {
    if (source->orphans.erase(node) == 0) xmlUnlinkNode(node);
    source->TreeChanged();
    target->TreeChanged();
    source->ElementsChangedBy(node);
    target->ElementsChangedBy(node);
    // Still within the source, the subtree is made to carry the declarations it needs, so that the
    // move does not depend on former ancestors.
    ReconcileNamespaces(source, node);
    std::vector<xmlNsPtr> implicit;
    ForEachElement(node, [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE) return;
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
            // The marks of implicit declarations are taken out of the source and given to the
            // target after the move, so that ReconcileNamespaces can still remove these
            // declarations there.
            if (source->implicitNs.erase(ns)) implicit.push_back(ns);
        }
    });
    xmlDOMWrapAdoptNode(nullptr, source->doc, node, target->doc, nullptr, 0);
    for (xmlNsPtr ns : implicit)
        target->implicitNs.insert(ns);
    std::vector<NodeProxy*> moving;
    ForEachProxy(node, [&](void* p) {
        if (p) moving.push_back(static_cast<NodeProxy*>(p));
    });
    for (NodeProxy* proxy : moving)
        proxy->MoveToCore(target);
    target->orphans.insert(node);
    ReconcileNamespaces(target, node);
}

static void DropChild(DocCore* core, xmlNodePtr child) {
    xmlUnlinkNode(child);
    // A child that someone still refers to is kept as an orphan; otherwise it is freed at once.
    if (SubtreeHasProxy(child))
        core->AddOrphan(child);
    else
        xmlFreeNode(child);
}

void SetElementText(DocCore* core, xmlNodePtr element, const std::string& text) {
    core->TreeChanged();
    // The element order is declared out of date only if an element child is about to go. Replacing
    // plain text leaves it valid.
    for (xmlNodePtr c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            core->ElementsChanged();
            break;
        }
    while (xmlNodePtr c = element->children)
        DropChild(core, c);
    // An empty text leaves the element without children instead of with an empty text node.
    if (!text.empty())
        Link(element, xmlNewDocTextLen(element->doc, X(text), static_cast<int>(text.size())),
             nullptr);
}

xmlNodePtr CopyNode(DocCore* core, xmlNodePtr node, bool deep) {
    xmlNodePtr copy = nullptr;
    if (node->type == XML_ATTRIBUTE_NODE) {
        auto* attr = reinterpret_cast<xmlAttrPtr>(node);
        // The value is read as one string with entity references expanded, so the copy holds plain
        // text.
        xmlChar* value = xmlNodeListGetString(node->doc, node->children, 1);
        xmlAttrPtr made = xmlNewDocProp(core->doc, attr->name, value);
        xmlFree(value);
        if (attr->ns) made->ns = DeclareInDocument(core, attr->ns->prefix, attr->ns->href);
        copy = reinterpret_cast<xmlNodePtr>(made);
    } else {
        // For libxml2 the value 2 means a copy with attributes and namespace declarations but
        // without children.
        copy = xmlDocCopyNode(node, core->doc, deep ? 1 : 2);
        if (copy) ClearPrivate(copy);
    }
    // The copy has no parent, so the orphan set owns it until it is inserted or collected.
    if (copy) core->AddOrphan(copy);
    return copy;
}

static bool IsBlank(const xmlChar* s) {
    if (!s) return true;
    for (; *s; ++s) {
        if (!IsXmlSpace(static_cast<char>(*s))) return false;
    }
    return true;
}

// Returns 1 for preserve, 0 for default and -1 if xml:space is missing or has another value. On -1
// the caller keeps the setting inherited from above.
static int SpaceAttribute(xmlNodePtr element) {
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns && IsXmlNamespace(a->ns) && xmlStrEqual(a->name, BAD_CAST "space")) {
            xmlChar* v = xmlNodeListGetString(element->doc, a->children, 1);
            int r = xmlStrEqual(v, BAD_CAST "preserve")  ? 1
                    : xmlStrEqual(v, BAD_CAST "default") ? 0
                                                         : -1;
            xmlFree(v);
            return r;
        }
    }
    return -1;
}

void StripBlankText(xmlNodePtr root, bool preserve, bool spaceAttributes) {
    struct Item {
        xmlNodePtr node;
        bool preserve;
    };
    std::vector<Item> stack{{root, preserve}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        bool keep = item.preserve;
        if (spaceAttributes && item.node->type == XML_ELEMENT_NODE) {
            int space = SpaceAttribute(item.node);
            // The nearest xml:space decides, so an inner "default" allows stripping again below an
            // outer "preserve".
            if (space >= 0) keep = space == 1;
        }
        xmlNodePtr c = item.node->children;
        while (c) {
            xmlNodePtr next = c->next;
            // CDATA sections have another node type and stay even when blank. The nodes are freed
            // without a look at _private, so this must run before references to them are handed
            // out.
            if (c->type == XML_TEXT_NODE && !keep && IsBlank(c->content)) {
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            } else if (c->type == XML_ELEMENT_NODE) {
                stack.push_back({c, keep});
            }
            c = next;
        }
    }
}

static void CollectText(xmlNodePtr node, std::vector<std::string_view>* pieces) {
    std::vector<xmlNodePtr> stack{node};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            // The pieces are views into the nodes' own text, so they hold only as long as the tree
            // is not changed.
            if (n->content) pieces->emplace_back(Cstr(n->content));
            continue;
        }
        if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_FRAG_NODE ||
            n->type == XML_DOCUMENT_NODE || n->type == XML_ENTITY_REF_NODE) {
            for (xmlNodePtr c = n->last; c; c = c->prev)
                stack.push_back(c);
        }
    }
}

std::string NodeText(xmlNodePtr node, bool preserve) {
    switch (node->type) {
    case XML_ATTRIBUTE_NODE: {
        xmlChar* v = xmlNodeListGetString(node->doc, node->children, 1);
        std::string s = Cstr(v);
        xmlFree(v);
        return s;
    }
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return Cstr(node->content);
    default:
        break;
    }
    std::vector<std::string_view> pieces;
    CollectText(node, &pieces);
    std::string out;
    if (preserve) {
        for (auto p : pieces)
            out += p;
        return out;
    }
    // Each piece is trimmed, and those left are joined by a single space. The content a <b>b</b>c
    // thus gives "a b c", where the preserving branch gives "a bc".
    for (auto p : pieces) {
        std::string t = Trim(p);
        if (t.empty()) continue;
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

// ----- serialisation --------------------------------------------------------------------

std::string EscapeText(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\n':
            // A parser turns a literal line break or tab in an attribute into a space, so in
            // attributes they are written as character references.
            out += attribute ? "&#10;" : "\n";
            break;
        case '\r':
            // A literal carriage return would be read back as a line feed, in text as well as in
            // attributes, so it is escaped in both.
            out += "&#13;";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

MissingNamespaces::MissingNamespaces(xmlNodePtr root) {
    // The prefixes declared on the root count as taken from the start, since missing declarations
    // are to be added to that same element.
    for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next)
        prefixes_.insert(Cstr(ns->prefix));
}

// An element must be passed before its attributes and descendants, so that its declarations are
// known when they are referenced.
void MissingNamespaces::Element(xmlNodePtr element) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        declared_.insert(ns);
    Reference(element->ns);
}

void MissingNamespaces::Reference(xmlNsPtr ns) {
    // Neighbouring nodes mostly share a namespace, so remembering the last one found saves a
    // lookup in the set.
    if (!ns || ns == lastDeclared_) return;
    if (declared_.count(ns)) {
        lastDeclared_ = ns;
        return;
    }
    if (IsXmlNamespace(ns)) return;
    // The first namespace to claim a prefix is recorded. A later one with the same prefix is not,
    // because one element cannot declare a prefix twice.
    if (prefixes_.insert(Cstr(ns->prefix)).second) missing_.push_back(ns);
}

// Namespaces referenced in the subtree whose declarations lie outside it.
static std::vector<xmlNsPtr> MissingDeclarations(xmlNodePtr root) {
    MissingNamespaces missing(root);
    ForEachElement(root, [&](xmlNodePtr n) {
        if (n->type == XML_ELEMENT_NODE)
            missing.Element(n);
        else
            missing.Reference(n->ns);
    });
    return missing.Missing();
}

// Writes an element with the declarations of the namespaces its subtree references from
// outside it (gathered here unless the caller's walk gathered them already).
static void DumpElement(xmlOutputBufferPtr out, xmlNodePtr element,
                        const std::vector<xmlNsPtr>* gathered) {
    const std::vector<xmlNsPtr> missing = gathered ? *gathered : MissingDeclarations(element);
    xmlNsPtr saved = element->nsDef;
    std::vector<xmlNsPtr> temporary;
    // Going backwards while adding at the front leaves the copies in the order in which they were
    // found, ahead of the element's own declarations.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        xmlNsPtr copy = xmlNewNs(nullptr, (*it)->href, (*it)->prefix);
        copy->next = element->nsDef;
        element->nsDef = copy;
        temporary.push_back(copy);
    }
    xmlNodeDumpOutput(out, element->doc, element, 0, 0, nullptr);
    // The declarations are put back as they were before the copies are freed. In between the tree
    // is altered, so no other thread may walk it during the write.
    element->nsDef = saved;
    for (xmlNsPtr ns : temporary) {
        ns->next = nullptr;
        xmlFreeNs(ns);
    }
}

static std::string DeclarationData(const std::string& data, bool forSave) {
    // Drops (text) or rewrites (file, always UTF-8) the encoding pseudo-attribute.
    size_t at = data.find("encoding");
    std::string out = data;
    if (at != std::string::npos) {
        size_t q = data.find_first_of("'\"", at);
        // The value ends at the same kind of quote that opened it. Without a complete pair of
        // quotes the data is returned unchanged.
        size_t end = q == std::string::npos ? std::string::npos : data.find(data[q], q + 1);
        if (end != std::string::npos) {
            size_t start = at;
            while (start > 0 && IsXmlSpace(data[start - 1]))
                --start;
            // From version="1.0" encoding="x" standalone="no" this leaves version="1.0"
            // standalone="no": the space before the name goes and the one after the value stays.
            // For saving, the next line puts encoding="UTF-8" at the same place.
            out = data.substr(0, start) + data.substr(end + 1);
            if (forSave) out = data.substr(0, at) + "encoding=\"UTF-8\"" + data.substr(end + 1);
        }
    }
    return out;
}

// Hands the buffer's text to take (no copy is made) and closes the buffer.
static void Hand(xmlOutputBufferPtr out, const std::function<void(std::string_view)>& take) {
    xmlOutputBufferFlush(out);
    // The view points into the buffer that is closed right afterwards, so take must copy what it
    // wants to keep.
    take(std::string_view(reinterpret_cast<const char*>(xmlBufContent(out->buffer)),
                          xmlBufUse(out->buffer)));
    xmlOutputBufferClose(out);
}

static std::string Flush(xmlOutputBufferPtr out) {
    std::string s;
    Hand(out, [&](std::string_view text) { s.assign(text); });
    return s;
}

static void DumpNode(xmlOutputBufferPtr out, xmlNodePtr node, bool forSave,
                     const std::vector<xmlNsPtr>* gathered = nullptr) {
    if (node->type == XML_PI_NODE && xmlStrEqual(node->name, BAD_CAST "xml") && node->parent &&
        node->parent->type == XML_DOCUMENT_NODE) {
        std::string decl = "<?xml " + DeclarationData(Cstr(node->content), forSave) + "?>";
        xmlOutputBufferWrite(out, static_cast<int>(decl.size()), decl.c_str());
    } else if (node->type == XML_ELEMENT_NODE) {
        DumpElement(out, node, gathered);
    } else {
        xmlNodeDumpOutput(out, node->doc, node, 0, 0, nullptr);
    }
}

std::string SerializeNode(xmlNodePtr node) {
    std::string s;
    SerializeNode(node, [&](std::string_view text) { s.assign(text); });
    return s;
}

void SerializeNode(xmlNodePtr node, const std::function<void(std::string_view)>& take) {
    switch (node->type) {
    case XML_ATTRIBUTE_NODE: {
        std::string name = Cstr(node->name);
        if (node->ns && node->ns->prefix) name = std::string(Cstr(node->ns->prefix)) + ":" + name;
        // The string is a temporary that lives until take returns, so the rule about copying holds
        // here as well.
        take(name + "=\"" + EscapeText(NodeText(node, true), true) + "\"");
        return;
    }
    case XML_TEXT_NODE:
        take(EscapeText(Cstr(node->content), false));
        return;
    default:
        break;
    }
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    if (node->type == XML_DOCUMENT_NODE) {
        // Each top-level node is followed by a line break, the last one included. The children of
        // a fragment are written without separators.
        for (xmlNodePtr c = node->children; c; c = c->next) {
            DumpNode(out, c, false);
            xmlOutputBufferWrite(out, 2, "\r\n");
        }
    } else if (node->type == XML_DOCUMENT_FRAG_NODE) {
        for (xmlNodePtr c = node->children; c; c = c->next)
            DumpNode(out, c, false);
    } else {
        DumpNode(out, node, false);
    }
    Hand(out, take);
}

static void DumpForSave(xmlOutputBufferPtr out, xmlDocPtr doc,
                        const std::vector<xmlNsPtr>* rootMissing = nullptr) {
    const xmlNodePtr root = xmlDocGetRootElement(doc);
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        // The gathered list describes the root element alone; comments and other top-level nodes
        // get null.
        DumpNode(out, c, true, c == root ? rootMissing : nullptr);
        xmlOutputBufferWrite(out, 2, "\r\n");
    }
}

std::string SerializeForSave(xmlDocPtr doc) {
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    DumpForSave(out, doc);
    return Flush(out);
}

// Closes the buffer whether or not the write succeeded, so the caller must not use it again. A
// given rootMissing must come from a walk over the same, unchanged tree.
bool WriteForSave(xmlDocPtr doc, xmlOutputBufferPtr out, const std::vector<xmlNsPtr>* rootMissing) {
    DumpForSave(out, doc, rootMissing);
    xmlOutputBufferFlush(out);
    // The error is read before the close, which frees the buffer.
    const bool failed = out->error != 0;
    return xmlOutputBufferClose(out) >= 0 && !failed;
}

} // namespace msxml_core
