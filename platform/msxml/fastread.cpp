// Cheap attribute reading over the node's own libxml2 element.
#include "platform/msxml/fastread.h"

#include "platform/msxml/nodeimpl.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace msxml_core;
using namespace msxml_impl;

bool VisitXmlAttributes(
    IXMLDOMNode* node, const std::function<bool(std::u16string_view, std::u16string_view)>& visit) {
    NodeBase* base = Internals(node);
    if (base == nullptr) return false;
    // Internals answers an unowned pointer: the caller's reference keeps the node alive.
    if (base->IsDeclaration() || base->node() == nullptr || base->node()->type != XML_ELEMENT_NODE)
        return false;
    DocCore* core = base->core();
    Lock lock(core->mutex);
    xmlNodePtr element = base->node();
    std::u16string name, value; // reused: one allocation for the whole element at most
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        name = u"xmlns";
        if (ns->prefix) name += u":" + ToUtf16(Cstr(ns->prefix));
        value = ToUtf16(Cstr(ns->href));
        if (!visit(name, value)) return true;
    }
    const bool preserve = core->settings.preserveWhiteSpace;
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        auto* n = reinterpret_cast<xmlNodePtr>(a);
        name.clear();
        if (a->ns && a->ns->prefix) {
            name = ToUtf16(Cstr(a->ns->prefix));
            name += u':';
        }
        name += ToUtf16(Cstr(a->name));
        value = ToUtf16(NodeText(n, preserve));
        if (!visit(name, value)) return true;
    }
    return true;
}

bool ReadXmlName(IXMLDOMNode* node, XmlNamePart part, std::u16string* out) {
    NodeBase* base = Internals(node);
    if (base == nullptr || out == nullptr) return false;
    Lock lock(base->core()->mutex);
    *out = ToUtf16(NamePart(base, part));
    return true;
}

namespace {

bool SameNamespace(xmlNsPtr a, xmlNsPtr b) {
    if (a == b) return true;
    const xmlChar* ha = a ? a->href : nullptr;
    const xmlChar* hb = b ? b->href : nullptr;
    return xmlStrEqual(ha ? ha : BAD_CAST "", hb ? hb : BAD_CAST "") != 0;
}

bool PassesSiblingTest(xmlNodePtr sibling, xmlNodePtr node, XmlSiblingTest test) {
    switch (test) {
    case XmlSiblingTest::SameName:
        // Parsed names share the document's dictionary: equal names are mostly one pointer.
        return sibling->type == XML_ELEMENT_NODE &&
               (sibling->name == node->name || xmlStrEqual(sibling->name, node->name)) &&
               SameNamespace(sibling->ns, node->ns);
    case XmlSiblingTest::Element:
        return sibling->type == XML_ELEMENT_NODE;
    case XmlSiblingTest::Text:
        return sibling->type == XML_TEXT_NODE || sibling->type == XML_CDATA_SECTION_NODE;
    case XmlSiblingTest::Comment:
        return sibling->type == XML_COMMENT_NODE;
    case XmlSiblingTest::Instruction:
        return sibling->type == XML_PI_NODE;
    }
    return false;
}

// The node of a layer object that stands in a tree (no attribute, no declaration).
xmlNodePtr TreeNodeOf(NodeBase* base) {
    if (base == nullptr || base->IsDeclaration()) return nullptr;
    xmlNodePtr node = base->node();
    return node != nullptr && node->type != XML_ATTRIBUTE_NODE ? node : nullptr;
}

// Whether node stands in the document's present tree, outside any attribute: such a node
// is freed only after a removal, which gives the tree another revision.
bool InPresentTree(DocCore* core, xmlNodePtr node) {
    for (; node->parent != nullptr; node = node->parent)
        if (node->type == XML_ATTRIBUTE_NODE) return false;
    return node == reinterpret_cast<xmlNodePtr>(core->doc);
}

// Positions kept at most; a walk naming every node of a large tree starts again.
constexpr std::size_t kKeptPositions = 4096;

} // namespace

long XmlSiblingPosition(IXMLDOMNode* node, XmlSiblingTest test) {
    NodeBase* base = Internals(node);
    if (base == nullptr) return -1;
    DocCore* core = base->core();
    Lock lock(core->mutex);
    xmlNodePtr self = TreeNodeOf(base);
    if (self == nullptr) return -1;
    // Nodes are aligned: the low bits of the address hold the test.
    static_assert(alignof(xmlNode) >= 8);
    const std::uintptr_t key =
        reinterpret_cast<std::uintptr_t>(self) | static_cast<std::uintptr_t>(test);
    const bool keep = InPresentTree(core, self);
    if (keep) {
        if (core->positionsRevision != core->treeRevision ||
            core->siblingPositions.size() >= kKeptPositions) {
            core->siblingPositions.clear();
            core->positionsRevision = core->treeRevision;
        } else if (auto found = core->siblingPositions.find(key);
                   found != core->siblingPositions.end()) {
            return found->second;
        }
    }
    long position = 1;
    for (xmlNodePtr at = self->prev; at != nullptr; at = at->prev)
        if (PassesSiblingTest(at, self, test)) ++position;
    if (keep) core->siblingPositions.emplace(key, position);
    return position;
}

bool XmlChildPlace(IXMLDOMNode* parent, IXMLDOMNode* node, long* others, long* chars) {
    NodeBase* holder = Internals(parent);
    if (holder == nullptr || others == nullptr || chars == nullptr) return false;
    NodeBase* base = nullptr;
    if (node != nullptr && (base = Internals(node)) == nullptr) return false;
    DocCore* core = holder->core();
    Lock lock(core->mutex);
    xmlNodePtr owner = TreeNodeOf(holder);
    if (owner == nullptr) return false;
    xmlNodePtr at = nullptr;
    if (base != nullptr) {
        xmlNodePtr self = TreeNodeOf(base);
        if (self == nullptr || self->parent != owner) return false;
        at = self->prev;
    } else if (owner->type != XML_ENTITY_REF_NODE) { // its children are the entity's
        at = owner->last;
    }
    long text = 0;
    for (; at != nullptr && at->type == XML_TEXT_NODE; at = at->prev)
        text += long(ToUtf16(Cstr(at->content)).size());
    long count = 0;
    for (; at != nullptr; at = at->prev)
        if (at->type != XML_TEXT_NODE) ++count;
    *others = count;
    *chars = text;
    return true;
}

bool XmlChildAfterOthers(IXMLDOMNode* parent, long others, IXMLDOMNode** child, bool* found) {
    NodeBase* holder = Internals(parent);
    if (holder == nullptr || child == nullptr || found == nullptr) return false;
    DocCore* core = holder->core();
    Lock lock(core->mutex);
    xmlNodePtr owner = TreeNodeOf(holder);
    if (owner == nullptr) return false;
    *child = nullptr;
    xmlNodePtr at = owner->type != XML_ENTITY_REF_NODE ? owner->children : nullptr;
    for (long passed = 0; passed < others; at = at->next) {
        if (at == nullptr) {
            *found = false;
            return true;
        }
        if (at->type != XML_TEXT_NODE) ++passed;
    }
    *found = true;
    if (at != nullptr) *child = Wrap(core, at);
    return true;
}

bool XmlIsChildInTree(IXMLDOMNode* node, IXMLDOMNode* parent, IXMLDOMNode* document) {
    NodeBase* child = Internals(node);
    NodeBase* holder = Internals(parent);
    NodeBase* owner = Internals(document);
    if (child == nullptr || holder == nullptr || owner == nullptr) return false;
    // A node of a tree the document replaced lives on in a core of its own.
    DocCore* core = owner->core();
    if (child->core() != core || holder->core() != core ||
        owner->node() != reinterpret_cast<xmlNodePtr>(core->doc))
        return false;
    Lock lock(core->mutex);
    xmlNodePtr self = TreeNodeOf(child);
    if (self == nullptr || self->parent == nullptr || self->parent != holder->node()) return false;
    xmlNodePtr top = self->parent;
    while (top->parent != nullptr)
        top = top->parent;
    return top == reinterpret_cast<xmlNodePtr>(core->doc);
}

namespace {

// One of the document's revision counters, read under its lock; -1 for another node.
std::int64_t ReadRevision(IXMLDOMNode* document, std::uint64_t DocCore::*counter) {
    NodeBase* base = Internals(document);
    if (base == nullptr) return -1;
    DocCore* core = base->core();
    Lock lock(core->mutex);
    return static_cast<std::int64_t>(core->*counter & INT64_MAX);
}

} // namespace

std::int64_t XmlTreeRevision(IXMLDOMNode* document) {
    return ReadRevision(document, &DocCore::treeRevision);
}

std::int64_t XmlElementRevision(IXMLDOMNode* document) {
    return ReadRevision(document, &DocCore::elementRevision);
}

namespace {

bool IsBlankText(const xmlChar* text) {
    if (text == nullptr) return true;
    for (; *text != 0; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// Whether the element's xml:space keeps white space: 1 (preserve), 0 (any other value),
// -1 when it has none.
int SpaceOf(xmlNodePtr element) {
    for (xmlAttrPtr a = element->properties; a; a = a->next)
        if (a->ns != nullptr && xmlStrEqual(a->ns->prefix, BAD_CAST "xml") &&
            xmlStrEqual(a->name, BAD_CAST "space"))
            return NodeText(reinterpret_cast<xmlNodePtr>(a), true) == "preserve" ? 1 : 0;
    return -1;
}

} // namespace

bool VisitXmlBlankText(IXMLDOMNode* element, const std::function<void(IXMLDOMNode* text)>& visit) {
    NodeBase* base = Internals(element);
    if (base == nullptr) return false;
    DocCore* core = base->core();
    std::vector<IXMLDOMNode*> found;
    {
        Lock lock(core->mutex);
        xmlNodePtr top = TreeNodeOf(base);
        if (top == nullptr || top->type != XML_ELEMENT_NODE) return false;
        // Whether each element on the way down from top keeps white space.
        std::vector<bool> preserve;
        xmlNodePtr n = top;
        while (n != nullptr) {
            if (n->type == XML_ELEMENT_NODE) {
                const int space = SpaceOf(n);
                preserve.push_back(space < 0 ? !preserve.empty() && preserve.back() : space > 0);
                if (n->children != nullptr) {
                    n = n->children;
                    continue;
                }
                preserve.pop_back();
            } else if (n->type == XML_TEXT_NODE && !preserve.back() && IsBlankText(n->content)) {
                found.push_back(Wrap(core, n));
            }
            // Up past the last children, closing their elements.
            while (n != top && n->next == nullptr) {
                n = n->parent;
                preserve.pop_back();
            }
            n = n == top ? nullptr : n->next;
        }
    }
    for (IXMLDOMNode* text : found) {
        visit(text);
        text->Release();
    }
    return true;
}

namespace {

// The attribute of that qualified name (UTF-8), or null.
xmlAttrPtr FindQualifiedAttribute(xmlNodePtr element, const std::string& qname) {
    const auto* wanted = reinterpret_cast<const xmlChar*>(qname.c_str());
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns != nullptr && a->ns->prefix != nullptr) {
            const std::string_view prefix = Cstr(a->ns->prefix);
            const std::string_view local = Cstr(a->name);
            if (qname.size() != prefix.size() + 1 + local.size() ||
                qname.compare(0, prefix.size(), prefix) != 0 || qname[prefix.size()] != ':' ||
                qname.compare(prefix.size() + 1, std::string::npos, local) != 0)
                continue;
        } else if (a->name == nullptr || a->name[0] != wanted[0] || !xmlStrEqual(a->name, wanted)) {
            continue;
        }
        return a;
    }
    return nullptr;
}

// The attribute has that value (UTF-8).
bool HasValue(xmlAttrPtr a, const std::string& value, bool preserve) {
    // A value of one text node is compared where it lies, without a copy.
    const xmlNodePtr text = a->children;
    if (text != nullptr && text->next == nullptr && text->type == XML_TEXT_NODE)
        return value == Cstr(text->content != nullptr ? text->content : BAD_CAST "");
    return NodeText(reinterpret_cast<xmlNodePtr>(a), preserve) == value;
}

// Walks the elements below root's node up to until's (both of this layer, under the
// document's lock) and calls match for those that carry the attribute value. Without
// intoCarriers the walk does not go below an element that carries the attribute at all.
template <class Match>
bool WalkAttributeMatches(IXMLDOMNode* root, std::u16string_view name, std::u16string_view value,
                          IXMLDOMNode* until, bool intoCarriers, Match match) {
    NodeBase* base = Internals(root);
    if (base == nullptr) return false;
    DocCore* core = base->core();
    Lock lock(core->mutex);
    xmlNodePtr top = base->IsDeclaration() ? nullptr : base->node();
    if (top == nullptr || top->type == XML_ATTRIBUTE_NODE) return false;
    xmlNodePtr stop = nullptr;
    if (until != nullptr) {
        NodeBase* untilBase = Internals(until);
        stop = untilBase != nullptr ? TreeNodeOf(untilBase) : nullptr;
    }
    const std::string qname = ToUtf8(name), wanted = ToUtf8(value);
    const bool preserve = core->settings.preserveWhiteSpace;
    xmlNodePtr n = top->children;
    while (n != nullptr) {
        if (n->type == XML_ELEMENT_NODE) {
            const xmlAttrPtr attribute = FindQualifiedAttribute(n, qname);
            if (attribute != nullptr && HasValue(attribute, wanted, preserve))
                match(core, n, n == stop);
            if (n == stop) break;
            if (n->children != nullptr && (intoCarriers || attribute == nullptr)) {
                n = n->children;
                continue;
            }
        }
        while (n != top && n->next == nullptr)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
    return true;
}

} // namespace

bool VisitXmlElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                   std::u16string_view value, IXMLDOMNode* until,
                                   const std::function<void(IXMLDOMNode* element)>& visit) {
    std::vector<IXMLDOMNode*> found;
    if (!WalkAttributeMatches(
            root, name, value, until, true,
            [&](DocCore* core, xmlNodePtr n, bool) { found.push_back(Wrap(core, n)); }))
        return false;
    for (IXMLDOMNode* element : found) {
        visit(element);
        element->Release();
    }
    return true;
}

long CountXmlElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                   std::u16string_view value, IXMLDOMNode* until,
                                   bool* untilMatched, bool intoCarriers) {
    long count = 0;
    bool matched = false;
    if (!WalkAttributeMatches(root, name, value, until, intoCarriers,
                              [&](DocCore*, xmlNodePtr, bool isUntil) {
                                  ++count;
                                  matched = matched || isUntil;
                              }))
        return -1;
    if (untilMatched != nullptr) *untilMatched = matched;
    return count;
}

std::uintptr_t XmlNodeKey(IXMLDOMNode* node) {
    NodeBase* base = Internals(node);
    if (base == nullptr) return 0;
    Lock lock(base->core()->mutex);
    return reinterpret_cast<std::uintptr_t>(TreeNodeOf(base));
}

bool NumberXmlElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                    std::u16string_view value,
                                    std::unordered_map<std::uintptr_t, long>* numbers,
                                    bool intoCarriers) {
    if (numbers == nullptr) return false;
    std::unordered_map<std::uintptr_t, long> found;
    if (!WalkAttributeMatches(root, name, value, nullptr, intoCarriers,
                              [&](DocCore*, xmlNodePtr n, bool) {
                                  const long number = long(found.size()) + 1;
                                  found.emplace(reinterpret_cast<std::uintptr_t>(n), number);
                              }))
        return false;
    *numbers = std::move(found);
    return true;
}

// ----- simple paths

namespace {

// One step of a simple path: an unprefixed element name with an optional position, or an
// unprefixed attribute name.
struct SimpleStep {
    std::string name;
    bool attribute = false;
    long position = 0; // 0: none
};

bool IsSimpleNameChar(char16_t c, bool first) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_') return true;
    return !first && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.');
}

// The steps of the path, false when a step is anything else (the XPath engine answers it).
bool ParseSimplePath(std::u16string_view path, bool* absolute, std::vector<SimpleStep>* steps) {
    *absolute = !path.empty() && path[0] == u'/';
    if (*absolute) path.remove_prefix(1);
    if (path.empty()) return false;
    while (true) {
        const size_t slash = path.find(u'/');
        std::u16string_view text = path.substr(0, slash);
        SimpleStep step;
        if (!text.empty() && text[0] == u'@') {
            step.attribute = true;
            text.remove_prefix(1);
        }
        size_t end = 0;
        while (end < text.size() && IsSimpleNameChar(text[end], end == 0))
            ++end;
        if (end == 0) return false;
        step.name.assign(text.begin(), text.begin() + end); // ASCII only
        std::u16string_view rest = text.substr(end);
        if (!rest.empty()) {
            if (step.attribute || rest.size() < 3 || rest.size() > 11 || rest.front() != u'[' ||
                rest.back() != u']' || rest[1] == u'0')
                return false;
            for (char16_t c : rest.substr(1, rest.size() - 2)) {
                if (c < u'0' || c > u'9') return false;
                step.position = step.position * 10 + (c - u'0');
            }
        }
        steps->push_back(std::move(step));
        if (slash == std::u16string_view::npos) break;
        // An attribute has no children to step into.
        if (steps->back().attribute) return false;
        path.remove_prefix(slash + 1);
        if (path.empty()) return false;
    }
    return true;
}

bool IsUnprefixedName(xmlNodePtr node, const std::string& name) {
    return node->ns == nullptr && node->name != nullptr &&
           std::strcmp(Cstr(node->name), name.c_str()) == 0;
}

// The first node in document order that the steps from `first` on select below at: the
// candidates of a step in order, each followed down before the next (the subtrees of
// siblings follow each other in document order).
xmlNodePtr MatchSimpleSteps(xmlNodePtr at, const std::vector<SimpleStep>& steps, size_t first) {
    if (first == steps.size()) return at;
    const SimpleStep& step = steps[first];
    if (step.attribute) {
        if (at->type != XML_ELEMENT_NODE) return nullptr;
        for (xmlAttrPtr a = at->properties; a != nullptr; a = a->next)
            if (IsUnprefixedName(reinterpret_cast<xmlNodePtr>(a), step.name))
                return reinterpret_cast<xmlNodePtr>(a);
        return nullptr;
    }
    if (at->type != XML_ELEMENT_NODE && at->type != XML_DOCUMENT_NODE) return nullptr;
    long seen = 0;
    for (xmlNodePtr child = at->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !IsUnprefixedName(child, step.name)) continue;
        ++seen;
        if (step.position != 0) {
            if (seen == step.position) return MatchSimpleSteps(child, steps, first + 1);
            continue;
        }
        if (xmlNodePtr found = MatchSimpleSteps(child, steps, first + 1)) return found;
    }
    return nullptr;
}

} // namespace

int XmlSelectSimplePath(IXMLDOMNode* node, std::u16string_view path, IXMLDOMNode** found) {
    if (found == nullptr) return 0;
    *found = nullptr;
    NodeBase* base = Internals(node);
    if (base == nullptr) return -1;
    bool absolute = false;
    std::vector<SimpleStep> steps;
    if (!ParseSimplePath(path, &absolute, &steps)) return 0;
    DocCore* core = base->core();
    Lock lock(core->mutex);
    xmlNodePtr at = base->IsDeclaration() ? nullptr : base->node();
    if (at == nullptr || (absolute && at->doc == nullptr)) return 0;
    // What the query keeps for the path at this revision of the tree, else what this
    // answer kept (under a key no query uses): a node looked up again costs no walk.
    const std::string expr = ToUtf8(path), firstKey = "\x01" + expr;
    xmlNodePtr match = nullptr;
    if (const std::vector<Selected>* kept = core->xpath->KeptResult(core->treeRevision, at, expr)) {
        match = kept->empty() ? nullptr : kept->front().node;
    } else if (const std::vector<Selected>* first =
                   core->xpath->KeptResult(core->treeRevision, at, firstKey)) {
        match = first->empty() ? nullptr : first->front().node;
    } else {
        match = MatchSimpleSteps(absolute ? reinterpret_cast<xmlNodePtr>(at->doc) : at, steps, 0);
        std::vector<Selected> answer;
        if (match != nullptr) answer.push_back({match, nullptr, nullptr});
        core->xpath->KeepResult(core->treeRevision, at, firstKey, answer);
    }
    if (match != nullptr) *found = Wrap(core, match);
    return 1;
}
