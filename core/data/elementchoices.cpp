/*
 * Works out which element commands a place in the form can offer, as a list of command codes with
 * element names. Each mode function for structural editing clears its list, gathers namespace,
 * names and schema answer through PlaceOf, and stops at the schema's names when the namespace has
 * a tree; the fixed rules by local name apply only without one. SchemaRule does the schema part by
 * comparing the children already present with the occurrence limits, and it also serves the
 * functions that return plain names. Form filling uses neither and depends only on the open
 * editor.
 */
#include "core/data/elementchoices.h"

#include "core/data/bindstates.h"
#include "core/data/schematree.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/foundation/namespaces.h"

#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace {

// Comparisons here go by this name, without a prefix, while the element's own command carries the
// full NodeName.
std::u16string LocalName(IXMLDOMNode* node) {
    std::u16string name = NodeBaseName(node);
    return name.empty() ? NodeName(node) : name;
}

// The namespace the choices for an element follow: its own, else its document element's.
std::u16string ChoiceNamespace(IXMLDOMNode* element) {
    std::u16string uri = NodeNamespaceUri(element);
    if (!uri.empty() || !element) return uri;
    IXMLDOMDocumentPtr owner;
    element->get_ownerDocument(&owner);
    // MSXML gives a document node no owner document, so the node itself is then asked for its
    // document interface.
    if (!owner) owner = IXMLDOMDocumentPtr(element); // the node is a document itself
    IXMLDOMElementPtr root = owner ? DocumentElement(owner) : nullptr;
    return root ? NodeNamespaceUri(root) : std::u16string();
}

// How many child elements of each local name the context element has.
std::unordered_map<std::u16string, int> ChildCounts(IXMLDOMNode* parent) {
    std::unordered_map<std::u16string, int> counts;
    IXMLDOMNodePtr child;
    if (parent) parent->get_firstChild(&child);
    while (child) {
        // Text and comments are not counted. Elements that differ only in prefix share one count,
        // because the schema tree is searched by local name too.
        if (NodeType(child) == NODE_ELEMENT) ++counts[LocalName(child)];
        IXMLDOMNodePtr next;
        child->get_nextSibling(&next);
        child = next;
    }
    return counts;
}

// The schema's names for the place; false when the namespace has no tree.
bool SchemaRule(DOC* doc, IXMLDOMNode* element, bool outside, const std::u16string& uri,
                std::vector<std::u16string>& names) {
    names.clear();
    const schemaTree* tree = SchemaForNamespace(doc, uri.c_str());
    if (!tree) return false;
    if (!element) return true;
    // Outside, the new element would become a sibling, so the parent's content rules and children
    // count; inside, those of the element itself.
    IXMLDOMNodePtr context = outside ? ParentNode(element) : IXMLDOMNodePtr(element);
    const std::u16string ownName = LocalName(element);
    const std::unordered_map<std::u16string, int> counts = ChildCounts(context);
    // True while one more child of that name still fits. With maxOccurs 2 and one such child
    // present, 1 < 2 allows another; with two present it is refused. A maxOccurs of -1 means no
    // limit.
    auto fewerThanMost = [&](const SchemaChildRef& ref, const std::u16string& name) {
        if (ref.maxOccurs == -1) return true;
        auto found = counts.find(name);
        return (found == counts.end() ? 0 : found->second) < ref.maxOccurs;
    };
    // Held until the function returns, since parent, children and the name references below point
    // into the tree. What leaves the function is copied into names.
    auto lock = ReadSchemaTrees();
    const ELEMENT* parent = context ? tree->Find(LocalName(context)) : nullptr;
    // A context the tree does not know gives no names but still answers true, so the mode
    // functions stay on the schema route and offer just the element's own command.
    if (!parent) return true;
    const std::vector<SchemaChildRef>& children = parent->children;
    // Inside the element: a required first member of its sequence.
    if (!outside && !children.empty() && children[0].groupKind == kSchemaGroupSequence &&
        children[0].minOccurs > 0)
        names.push_back(tree->At(children[0].element).name);
    // The element's own place in a sequence: another of it, else the next member.
    for (size_t i = 0; i < children.size(); ++i) {
        const SchemaChildRef& ref = children[i];
        const std::u16string& name = tree->At(ref.element).name;
        // When the place is inside the element, this matches only if the element may contain a
        // child of its own name.
        if (name != ownName || ref.groupKind != kSchemaGroupSequence) continue;
        if (fewerThanMost(ref, name)) names.push_back(name);
        // The next member is tried only when nothing was found so far. Take a sequence of a and b,
        // each at most once, with the place next to an existing a: a is full (1 < 1 fails), b is
        // absent (0 < 1), so b alone is offered. If b is present as well, names stays empty and
        // the general list below decides.
        if (names.empty() && i + 1 < children.size()) {
            const std::u16string& next = tree->At(children[i + 1].element).name;
            if (fewerThanMost(children[i + 1], next)) names.push_back(next);
        }
        // Only the first sequence member with the element's name counts, even when the name occurs
        // again later in the children.
        break;
    }
    if (!names.empty()) return true;
    // Otherwise every child the element may still take.
    for (const SchemaChildRef& ref : children) {
        if (int(names.size()) >= kMaxSchemaChoices) break;
        const std::u16string& name = tree->At(ref.element).name;
        if (fewerThanMost(ref, name)) names.push_back(name);
    }
    return true;
}

// Fills the steps from the start; the last entry stays free for the empty end.
class ChoiceList {
public:
    explicit ChoiceList(ElementPathSteps& steps) : steps_(steps) { steps_ = ElementPathSteps{}; }
    void Add(int code, std::u16string name) {
        // With 52 entries the last index filled is 50: fifty schema names and the element's own
        // command just fit, and entry 51 stays empty as the end mark. Further choices are dropped
        // silently.
        if (count_ + 1 >= kElementPathSteps) return;
        steps_[count_].name = std::move(name);
        steps_[count_].index = code;
        ++count_;
    }
    // With a schema: its names with `code`, then the element's own command.
    template <class Place> bool FromSchema(const Place& place, int code, int own) {
        // True means the schema has decided, even if it allowed no names; the own command is then
        // the sole entry and the caller must not add the fixed rules.
        if (!place.schema) return false;
        for (const std::u16string& name : place.names)
            Add(code, name);
        Add(own, place.name);
        return true;
    }
    bool Done() const { return count_ > 0; }

private:
    ElementPathSteps& steps_;
    int count_ = 0;
};

bool IsFo(const std::u16string& uri) {
    return uri == kFoNamespace;
}

bool OneOf(const std::u16string& name, std::initializer_list<const char16_t*> names) {
    for (const char16_t* candidate : names)
        if (name == candidate) return true;
    return false;
}

// What may be inserted into a block-like element without a schema.
constexpr const char16_t* kBlockContent[] = {u"fo:table",           u"fo:list-block", u"fo:block",
                                             u"fo:character",       u"fo:inline",     u"fo:leader",
                                             u"fo:external-graphic"};

// What the lists of the modes start from: the element's namespace, its name and local
// name, and the schema's names for the place when the namespace has a tree.
struct Place {
    std::u16string uri, name, local;
    std::vector<std::u16string> names;
    bool schema = false;
};

Place PlaceOf(DOC* doc, IXMLDOMNode* element, bool outside) {
    Place place;
    place.uri = ChoiceNamespace(element);
    place.name = NodeName(element);
    place.local = LocalName(element);
    place.schema = SchemaRule(doc, element, outside, place.uri, place.names);
    return place;
}

} // namespace

int SchemaElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementNameSlots& names,
                         const WCHAR* namespaceUri) {
    names = ElementNameSlots{};
    // Only a null pointer selects the element's own namespace; an empty string is looked up as it
    // stands.
    const std::u16string uri =
        namespaceUri ? std::u16string(namespaceUri) : ChoiceNamespace(element);
    std::vector<std::u16string> found;
    // The answer can be ignored because SchemaRule clears found first: no tree and nothing allowed
    // both give a count of 0.
    SchemaRule(doc, element, outside, uri, found);
    const int count = std::min<int>(int(found.size()), kMaxSchemaChoices);
    for (int i = 0; i < count; ++i)
        names[i] = found[i];
    return count;
}

int AllowedElementNames(DOC* doc, IXMLDOMNode* element, bool parent, ElementNameSlots& names,
                        const WCHAR* namespaceUri) {
    return SchemaElementChoices(doc, element, parent, names, namespaceUri);
}

int SchemaElementQuery(DOC* doc, const WCHAR* namespaceUri, IXMLDOMNode* element,
                       ElementNameSlots& names) {
    return SchemaElementChoices(doc, element, false, names, namespaceUri);
}

IXMLDOMNodePtr ChoiceElementOfRecord(DOC* doc, const PositionRecord& record, bool* outside) {
    // Set before the early return, so the caller's flag is defined even when no node is found.
    if (outside) *outside = false;
    if (!doc || !doc->dom || record.IsEmpty()) return nullptr;
    IXMLDOMNodePtr node = FindKeptNode(doc->dom, record.xpath, record.element);
    if (node && outside)
        *outside = record.kind == PositionRecord::kAfter || record.kind == PositionRecord::kBefore;
    return node;
}

bool SelectionElementChoices(DOC* doc, IXMLDOMNode* element, bool outside,
                             ElementPathSteps& steps) {
    // Constructed before the null check because the constructor empties steps; a caller that gets
    // false still holds a properly ended list.
    ChoiceList list(steps);
    if (!element) return false;
    const Place place = PlaceOf(doc, element, outside);
    // With a schema that allows two names, the list is those two with code 2, then the element
    // itself with code 8.
    if (list.FromSchema(place, kWrapSelection, kElementItself)) return list.Done();
    const std::u16string& name = place.name;
    const std::u16string& local = place.local;
    if (IsFo(place.uri)) {
        if (OneOf(local, {u"block", u"block-container"})) {
            list.Add(kElementItself, name);
            list.Add(kWrapSelection, u"fo:block");
            list.Add(kWrapSelection, u"fo:inline");
        } else if (local == u"inline") {
            // An inline is offered only as a wrapper of its own kind under its full name, without
            // a command on the element itself.
            list.Add(kWrapSelection, name);
        } else if (OneOf(local, {u"list-item-body", u"list-item-label", u"table-cell", u"flow"})) {
            list.Add(kWrapSelection, u"fo:block");
            list.Add(kWrapSelection, u"fo:inline");
        }
    }
    return list.Done();
}

bool CaretElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementPathSteps& steps) {
    ChoiceList list(steps);
    if (!element) return false;
    const Place place = PlaceOf(doc, element, outside);
    if (list.FromSchema(place, kInsertAtCaret, kElementAtCaret)) return list.Done();
    const std::u16string& name = place.name;
    const std::u16string& local = place.local;
    // Without a schema, an element outside XSL-FO offers nothing to insert, just the command on
    // itself. This return also keeps such elements away from the form field test below.
    if (!IsFo(place.uri)) {
        list.Add(kOtherVocabularyElement, name);
        return list.Done();
    }
    // A form field: what kind it is decides.
    for (const WCHAR* kind :
         {u"formVrn", u"formVrnlist", u"formVrnchkbx", u"formVrnradio", u"formVrnindexlist",
          u"formVrndate", u"formVrnnumber", u"formVrntime", u"formVrnbinfile"}) {
        bool present = false;
        AttributeText(element, kind, &present);
        // Presence alone decides, not the attribute's value, and the first kind found in list
        // order wins: an element with both formVrn and formVrnchkbx is treated as formVrn.
        if (!present) continue;
        if (std::u16string_view(kind) != u"formVrnchkbx" &&
            std::u16string_view(kind) != u"formVrnradio")
            list.Add(kFieldElement, name);
        // Ends here for every field, so a field on an fo:inline never gets the inline commands
        // below. A check box or radio button leaves the list empty and the answer is false.
        return list.Done();
    }
    // Adds the seven block contents after whatever the list already holds, so the element's own
    // command must be added first to stay at the top.
    auto blockContent = [&] {
        for (const char16_t* inner : kBlockContent)
            list.Add(kInsertAtCaret, inner);
    };
    if (local == u"list-block") {
        list.Add(kStructureElement, name);
        list.Add(kInsertAtCaret, u"fo:list-item");
    } else if (local == u"list-item") {
        list.Add(kStructureElement, name);
        list.Add(kInsertAtCaret, u"fo:list-item-label");
        list.Add(kInsertAtCaret, u"fo:list-item-body");
    } else if (OneOf(local,
                     {u"list-item-body", u"list-item-label", u"block", u"block-container"})) {
        list.Add(kElementAtCaret, name);
        blockContent();
    } else if (OneOf(local, {u"table", u"table-column", u"table-row"})) {
        list.Add(kStructureElement, name);
    } else if (local == u"table-cell") {
        list.Add(kStructureElement, name);
        blockContent();
    } else if (local == u"inline") {
        list.Add(kElementAtCaret, name);
        list.Add(kInsertAtCaret, u"fo:character");
        list.Add(kInsertAtCaret, u"fo:inline");
    } else if (local == u"flow") {
        // The flow gets no command on itself, only what can be inserted into it.
        list.Add(kInsertAtCaret, u"fo:table");
        list.Add(kInsertAtCaret, u"fo:list-block");
        list.Add(kInsertAtCaret, u"fo:block");
    } else if (local != u"character") {
        // The remaining XSL-FO elements offer just themselves; fo:character offers nothing and the
        // answer is false.
        list.Add(kElementAtCaret, name);
    }
    return list.Done();
}

bool SelectedElementChoices(DOC* doc, IXMLDOMNode* element, bool outside, ElementPathSteps& steps) {
    ChoiceList list(steps);
    if (!element) return false;
    const Place place = PlaceOf(doc, element, outside);
    if (list.FromSchema(place, kChangeSelectedElement, kElementItself)) return list.Done();
    const std::u16string& name = place.name;
    const std::u16string& local = place.local;
    if (!IsFo(place.uri)) {
        // Unlike at the caret, an element of another vocabulary is treated here as a structure
        // element.
        list.Add(kStructureElement, name);
    } else {
        // A local name in neither group, such as table-column or list-item-body, leaves the list
        // empty.
        if (OneOf(local,
                  {u"list-block", u"list-item", u"table", u"table-row", u"table-cell", u"flow"}))
            list.Add(kStructureElement, name);
        else if (OneOf(local, {u"inline", u"block", u"block-container"}))
            list.Add(kTextElement, name);
    }
    return list.Done();
}

bool FormFillChoices(DOC* doc, FORMELEMENT* editing, ElementPathSteps& steps) {
    ChoiceList list(steps);
    // The null test must come first, so that BindStateFlag is asked only about an open field. When
    // it answers true, nothing is offered; otherwise the list holds one command with a fixed name,
    // not the field's.
    if (editing && !FieldEditorState::BindStateFlag(doc, editing)) list.Add(kFillField, u"aa");
    return list.Done();
}
