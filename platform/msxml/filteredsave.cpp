// The attributes are unlinked from their elements for the time of the write and linked back
// in the same places afterwards, all under the document's lock, so no reader ever sees the
// document without them.
#include "platform/msxml/filteredsave.h"

#include "platform/msxml/nodeimpl.h"
#include "platform/win32/replacefile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace msxml_core;
using namespace msxml_impl;

namespace {

// An attribute taken out of its element's list, and the one it followed.
struct Unlinked {
    xmlNodePtr element;
    xmlAttrPtr attribute;
    // Null when the attribute stood first in its list at that moment, so the list head has to be
    // set again.
    xmlAttrPtr previous;
};

// Takes the attribute out of the list without freeing it. With p, q, r in the list and p and q
// dropped in turn, both are recorded with no predecessor, since q is already first when its turn
// comes.
void Unlink(xmlNodePtr element, xmlAttrPtr a, std::vector<Unlinked>* held) {
    held->push_back({element, a, a->prev});
    if (a->prev)
        a->prev->next = a->next;
    else
        element->properties = a->next;
    if (a->next) a->next->prev = a->prev;
}

// Links the attributes back, the last taken first: each one finds its list as it was
// right after it was taken out.
void LinkBack(std::vector<Unlinked>& held) {
    // For p and q dropped from p, q, r, the list holds only r here: q goes back before r, then p
    // before q. Going forwards would put p before r and then q before p, swapping them.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        xmlAttrPtr a = it->attribute;
        a->prev = it->previous;
        a->next = it->previous ? it->previous->next : it->element->properties;
        if (it->previous)
            it->previous->next = a;
        else
            it->element->properties = a;
        if (a->next) a->next->prev = a;
    }
    held.clear();
}

// The root's attribute with its value replaced (or added) for the write.
class RootValue {
public:
    ~RootValue() { Restore(); }
    // Sets the old value nodes aside in this object without freeing them; until Restore runs, the
    // attribute owns only the temporary text node.
    void Replace(xmlAttrPtr a, const std::string& value) {
        attribute_ = a;
        children_ = a->children;
        last_ = a->last;
        xmlNodePtr text = xmlNewDocText(a->doc, X(value));
        text->parent = reinterpret_cast<xmlNodePtr>(a);
        a->children = a->last = text;
    }
    // Adds the attribute under the namespace its prefix is bound to at the root. For "a:b" with no
    // declaration of "a" in scope it adds nothing and answers null, and the write goes on without
    // it.
    xmlAttrPtr Add(xmlNodePtr root, const std::string& qname, const std::string& value) {
        const size_t colon = qname.find(':');
        xmlNsPtr ns = colon == std::string::npos
                          ? nullptr
                          : xmlSearchNs(root->doc, root, X(qname.substr(0, colon)));
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        added_ = colon != std::string::npos && !ns ? nullptr
                                                   : xmlNewNsProp(root, ns, X(local), X(value));
        return added_;
    }
    // Clears what it has undone, so the explicit call and the later one from the destructor do not
    // free anything twice.
    void Restore() {
        if (attribute_) {
            // The children are still the text node made by Replace here, so the original value is
            // not what gets freed.
            xmlFreeNode(attribute_->children);
            attribute_->children = children_;
            attribute_->last = last_;
            attribute_ = nullptr;
        }
        if (added_) {
            xmlRemoveProp(added_);
            added_ = nullptr;
        }
    }

private:
    xmlAttrPtr attribute_ = nullptr;
    xmlNodePtr children_ = nullptr;
    xmlNodePtr last_ = nullptr;
    xmlAttrPtr added_ = nullptr;
};

// A qualified name split once, compared with each attribute without building any text.
struct AttributeName {
    // Splits at the first colon: "a:b" gives prefix "a" and local "b", while "b" gives an empty
    // prefix.
    explicit AttributeName(std::u16string_view qname) {
        const std::string text = ToUtf8(qname);
        const size_t colon = text.find(':');
        prefix = colon == std::string::npos ? "" : text.substr(0, colon);
        local = colon == std::string::npos ? text : text.substr(colon + 1);
    }
    // Compares the prefix as written, not the namespace URI, so the same namespace under another
    // prefix does not match. An empty name matches no attribute, which lets an unset filter name
    // pass through harmlessly.
    bool Names(xmlAttrPtr a) const {
        const char* name = reinterpret_cast<const char*>(a->name);
        if (local.empty() || name[0] != local[0] || std::strcmp(name, local.c_str()) != 0)
            return false;
        const xmlChar* own = a->ns != nullptr ? a->ns->prefix : nullptr;
        return prefix == (own != nullptr ? reinterpret_cast<const char*>(own) : "");
    }
    std::string prefix, local;
};

// The output buffer takes a negative count as a failed write.
int WriteToFile(void* context, const char* bytes, int length) {
    return static_cast<ReplacingFile*>(context)->Write(bytes, size_t(length)) ? length : -1;
}

// Leaves the file open when the buffer is closed, because Commit still has to run on it.
int CloseNothing(void*) {
    return 0;
}

} // namespace

// Answers S_OK when the file is committed, S_FALSE when an attribute named by declineOn is met, in
// which case nothing is written, and a failure code otherwise.
HRESULT SaveXmlFiltered(IXMLDOMDocument* dom, const std::string& target,
                        const XmlSaveFilter& filter) {
    NodeBase* base = Internals(dom);
    if (base == nullptr || base->IsDeclaration() || base->node() == nullptr ||
        base->node()->type != XML_DOCUMENT_NODE)
        return E_NOINTERFACE;
    std::string path = target;
    if (path.compare(0, 7, "file://") == 0) path = path.substr(7);
    if (path.empty())
        return Fail(E_INVALIDARG, "The destination of save must be a path or a document.");
    const std::vector<AttributeName> dropped(filter.dropped.begin(), filter.dropped.end());
    const AttributeName rootName(filter.rootAttribute), declineOn(filter.declineOn);
    const std::string rootQualified = ToUtf8(filter.rootAttribute);

    ReplacingFile file(path);
    auto cannotWrite = [&] {
        return Fail(E_ACCESSDENIED, "The file " + path + " cannot be written: " + file.Error());
    };
    if (file.TemporaryPath().empty()) return cannotWrite();
    bool written = false;
    {
        DocCore* core = base->core();
        // Held from before the first Unlink until after LinkBack; Commit runs once it is released.
        Lock lock(core->mutex);
        xmlDocPtr doc = core->doc;
        xmlNodePtr root = xmlDocGetRootElement(doc);
        std::vector<Unlinked> held;
        RootValue rootValue;
        bool declined = false;
        // One walk over the elements in document order, which also gathers the namespaces
        // the written tree references from outside the root.
        std::optional<MissingNamespaces> missing;
        // A document without a root element skips the walk and is written with no namespace list.
        if (root != nullptr) missing.emplace(root);
        for (xmlNodePtr n = root; n != nullptr && !declined;) {
            if (n->type == XML_ELEMENT_NODE) {
                missing->Element(n);
                bool rootSeen = false;
                for (xmlAttrPtr a = n->properties, next; a; a = next) {
                    next = a->next;
                    // Tested before the other names, so it wins even for an attribute that is also
                    // to be dropped. Attributes already unlinked by then are put back below.
                    if (declineOn.Names(a)) {
                        declined = true;
                        break;
                    }
                    // On the root this name takes precedence over the dropped list: with a value
                    // to write the attribute stays, without one it is taken out.
                    if (n == root && rootName.Names(a)) {
                        rootSeen = true;
                        if (filter.rootValue) {
                            rootValue.Replace(a, ToUtf8(*filter.rootValue));
                            missing->Reference(a->ns);
                        } else
                            Unlink(n, a, &held);
                        continue;
                    }
                    if (std::any_of(dropped.begin(), dropped.end(),
                                    [a](const AttributeName& name) { return name.Names(a); }))
                        Unlink(n, a, &held);
                    else
                        missing->Reference(a->ns);
                }
                // Runs after the attribute loop, so the new attribute is not itself tested against
                // the dropped names.
                if (n == root && !rootSeen && filter.rootValue && !rootQualified.empty())
                    if (xmlAttrPtr added =
                            rootValue.Add(root, rootQualified, ToUtf8(*filter.rootValue)))
                        missing->Reference(added->ns);
                if (n->children) {
                    n = n->children;
                    continue;
                }
            }
            // Climbs until a node has a next sibling. Stopping at the root keeps the walk away
            // from comments and instructions that follow it in the document.
            while (n != root && n->next == nullptr)
                n = n->parent;
            n = n == root ? nullptr : n->next;
        }
        if (!declined) {
            // Written straight into the temporary file: no copy of the text is kept.
            xmlOutputBufferPtr out =
                xmlOutputBufferCreateIO(WriteToFile, CloseNothing, &file, nullptr);
            written =
                out != nullptr && WriteForSave(doc, out, missing ? &missing->Missing() : nullptr);
        }
        // The added attribute goes before the others return, so LinkBack meets each list as Unlink
        // left it.
        rootValue.Restore();
        LinkBack(held);
        if (declined) return S_FALSE;
    }
    // A failed write ends here before Commit is tried.
    if (!written || !file.Commit()) return cannotWrite();
    return S_OK;
}
