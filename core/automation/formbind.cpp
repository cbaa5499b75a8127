// The bind object.
#include "core/automation/formbind.h"

#include "core/automation/dataitem.h"
#include "core/automation/formundo.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"

#include <new>

namespace {

// The attribute setters, AddBind and RemoveBind all record under this one key, so every edit made
// through a bind is described alike.
const char kChangeModelKey[] = "ChangeModelUs";

// The test uses the local name and the namespace, so a bind is recognised whatever prefix it
// carries.
bool IsBindElement(IXMLDOMNode* node) {
    return NodeType(node) == NODE_ELEMENT && NodeBaseName(node) == u"bind" &&
           NodeNamespaceUri(node) == kFormNamespace;
}

// The first fm:bind from the node on among its siblings, up to (not including) the end.
IXMLDOMNodePtr BindFrom(IXMLDOMNodePtr node, IXMLDOMNode* end = nullptr) {
    for (; node && !SameNode(node, end); node = NextSiblingOf(node))
        if (IsBindElement(node)) return node;
    return nullptr;
}

} // namespace

// Brackets and what they enclose are dropped in one pass, so "/a[1]/b[2]" becomes "/a/b". A "["
// that is never closed drops the rest of the text. DeriveNodeset uses this to turn the path of one
// data node into a path without positions.
std::u16string StripBracketedParts(const std::u16string& text) {
    std::u16string kept;
    bool inside = false;
    for (char16_t c : text) {
        if (!inside && c == u'[')
            inside = true;
        else if (inside && c == u']')
            inside = false;
        else if (!inside)
            kept += c;
    }
    return kept;
}

FormBindI* FormBindI::Create(_DocumentI* document, IXMLDOMNode* element, bool model) {
    if (element == nullptr) return nullptr;
    return new (document) FormBindI(document, element, model);
}

HRESULT FormBindI::QueryInterface(REFIID riid, void** object) {
    // The class's own id yields the implementation pointer, with a reference the caller has to
    // release. A null object pointer is left to the base class to answer.
    if (riid == kClassIid && object != nullptr) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return FormObject::QueryInterface(riid, object);
}

// The end of the tree is not an error: a null element stores null and still returns S_OK. Objects
// made here never have model_ set, even when the element is fm:model, which is why get_ParentBind
// also looks at the element's name.
HRESULT FormBindI::Answer(IXMLDOMNode* element, XMLVrnFormBind** out) const {
    *out = element != nullptr ? Create(Document(), element) : nullptr;
    return S_OK;
}

// ----- the ten attributes (an empty text is written as an empty value: the attribute
// stays)

#define BIND_TEXT_PROPERTY(Name, attribute)                                                        \
    HRESULT FormBindI::get_##Name(BSTR* out) {                                                     \
        return AnswerAttribute(node_, attribute, out);                                             \
    }                                                                                              \
    HRESULT FormBindI::put_##Name(BSTR value) {                                                    \
        return WriteAttribute(node_, attribute, TextOf(value), kChangeModelKey);                   \
    }

// Each line expands to a getter and a setter. XML names are case-sensitive, and AddBind,
// get_DataXPath and SelectData use the same spelling "Id", so it has to change in all of them
// together.
BIND_TEXT_PROPERTY(Id, u"Id")
BIND_TEXT_PROPERTY(Nodeset, u"nodeset")
BIND_TEXT_PROPERTY(Type, u"type")
BIND_TEXT_PROPERTY(ReadOnly, u"readonly")
BIND_TEXT_PROPERTY(Required, u"required")
BIND_TEXT_PROPERTY(Relevant, u"relevant")
BIND_TEXT_PROPERTY(Calculate, u"calculate")
BIND_TEXT_PROPERTY(Depends, u"depends")
BIND_TEXT_PROPERTY(Constraint, u"constraint")
BIND_TEXT_PROPERTY(ConstraintComment, u"constraintcomment")

#undef BIND_TEXT_PROPERTY

// ----- the tree

HRESULT FormBindI::get_NextBind(XMLVrnFormBind** bind) {
    DOC* doc = nullptr;
    // Reach comes before any use of node_, because DocumentGone sets node_ to null. The same order
    // holds in the other methods of the tree.
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return bind != nullptr ? Answer(BindFrom(NextSiblingOf(node_)), bind) : S_OK;
}

HRESULT FormBindI::get_PreviousBind(XMLVrnFormBind** bind) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (bind == nullptr) return S_OK;
    // The first preceding fm:bind in document order, as the tree has always answered.
    IXMLDOMNodePtr parent = ParentNode(node_);
    // With sibling binds A, B and C, asking C gives A, not B. Passing node_ as the end makes the
    // first bind answer null instead of finding itself.
    return Answer(parent ? BindFrom(FirstChildOf(parent), node_) : nullptr, bind);
}

HRESULT FormBindI::get_FirstChildBind(XMLVrnFormBind** bind) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return bind != nullptr ? Answer(BindFrom(FirstChildOf(node_)), bind) : S_OK;
}

HRESULT FormBindI::get_ParentBind(XMLVrnFormBind** bind) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (bind == nullptr) return S_OK;
    *bind = nullptr;
    // The upward walk ends at fm:model, which SelectData's recursion relies on. The flag covers
    // the object created as the root, the name covers an fm:model reached from one of its
    // children.
    if (model_ || NodeName(node_) == u"fm:model") return S_OK;
    IXMLDOMNodePtr parent = ParentNode(node_);
    // The parent need not be an fm:bind, as any element is handed out; the document node above the
    // root element is not.
    return Answer(NodeType(parent) == NODE_ELEMENT ? parent : nullptr, bind);
}

// ----- edits

HRESULT FormBindI::AddBind(BSTR id, XMLVrnFormDataItem* item, LONG mode, XMLVrnFormBind** bind) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (bind == nullptr) return S_OK;
    *bind = nullptr;
    if (HRESULT hr = ReachForEdit(doc, node_); hr != S_OK) return hr;
    IXMLDOMDocumentPtr owner;
    IXMLDOMNodePtr made;
    XmlCall(node_, node_->get_ownerDocument(&owner));
    // createNode is used because it takes the namespace; without it IsBindElement would not
    // recognise the new element. If creation fails the caller gets S_OK and a null bind.
    if (!owner ||
        !XmlCall(owner, owner->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:bind"),
                                          _bstr_t(kFormNamespace), &made)))
        return S_OK;
    IXMLDOMElementPtr element(made);
    if (!element) return S_OK;
    // Set before the insertion is recorded, the Id belongs to the new node and needs no undo
    // record of its own.
    XmlCall(element, element->setAttribute(_bstr_t(u"Id"), _variant_t(TextOf(id).c_str())));

    // The new bind and its nodeset are one step.
    FormEdit edit(doc, kChangeModelKey);
    const DomSpace space = SpaceOfNode(doc, node_);
    if (!edit.Record(new UndoNodeInsert(doc, space, node_, -1, made), space)) return S_OK;
    FormBindI* added = Create(Document(), made);
    *bind = added;
    std::u16string nodeset;
    // The nodeset is derived by this bind, not by the added one, since it must be relative to the
    // data that the parent selects.
    if (added != nullptr && item != nullptr && DeriveNodeset(item, mode, nodeset)) {
        const _bstr_t text(nodeset.c_str());
        added->put_Nodeset(text);
    }
    return S_OK;
}

bool FormBindI::DeriveNodeset(XMLVrnFormDataItem* item, LONG mode, std::u16string& nodeset) {
    FormDataItemI* data = OwnObject<FormDataItemI>(item);
    if (data == nullptr || data->Element() == nullptr) return false;
    // In a relative path this step goes only on the item's own element, never on its ancestors,
    // and an attribute's path does not receive it at all.
    const std::u16string step = mode == -1 ? data->SiblingIndexStep() : std::u16string();
    XMLVrnFormDataItem* selected = nullptr;
    SelectData(&selected);
    FormDataItemI* context = OwnObject<FormDataItemI>(selected);
    bool derived = false;
    if (context == nullptr) {
        // No data for this bind (the model root): the item's own path without positions.
        BSTR xpath = nullptr;
        data->get_XPath(&xpath);
        nodeset = StripBracketedParts(TextOf(xpath)) + step;
        SysFreeString(xpath);
        derived = true;
    } else if (!context->IsAttribute()) {
        // The item's path relative to the element this bind selects.
        IXMLDOMNode* contextElement = context->Element();
        IXMLDOMNodePtr current(data->Element());
        std::u16string path;
        bool done = false;
        if (data->IsAttribute()) {
            path = u"@" + data->AttributeName();
            done = SameNode(current, contextElement);
        }
        // The climb prepends one name per level until the parent is the context element. For a
        // context "order" and an item order/lines/line, path is first "line" plus step, then
        // "lines/line" plus step. An attribute starts as "@qty" and grows to "line/@qty"; one on
        // the context element itself skips the loop.
        while (!done) {
            IXMLDOMNodePtr parent = ParentNode(current);
            if (!parent) break;
            path = path.empty() ? NodeName(current) + step : NodeName(current) + u"/" + path;
            if (SameNode(parent, contextElement)) break;
            current = parent;
        }
        nodeset = path;
        derived = true;
    }
    // Released last, because context and contextElement are plain pointers obtained through this
    // item.
    if (selected != nullptr) selected->Release();
    return derived;
}

HRESULT FormBindI::RemoveBind(XMLVrnFormBind* child) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    FormBindI* removed = OwnObject<FormBindI>(child);
    // An object that is not a FormBindI, or one whose node is already gone, is ignored with S_OK.
    if (removed == nullptr || !removed->node_) return S_OK;
    // Only a child of this element is removed, and only a removal counts as a change.
    if (!SameNode(ParentNode(removed->node_), node_)) return S_OK;
    if (HRESULT hr = ReachForEdit(doc, node_); hr != S_OK) return hr;
    const DomSpace space = SpaceOfNode(doc, node_);
    FormEdit edit(doc, kChangeModelKey);
    edit.Record(new UndoNodeRemove(doc, space, removed->node_), space);
    return S_OK;
}

// ----- data

HRESULT FormBindI::get_DataXPath(BSTR* xpath) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (xpath == nullptr) return S_OK;
    return AnswerText(doc->GetBindXPath(AttributeText(node_, u"Id")), xpath);
}

// Works by recursion: the parent bind selects its data first, and this bind's expression is then
// evaluated from that node. The recursion ends at the bind without a parent, which answers with
// the root of the model instance. So "order" below the model selects that root's order child, and
// "line" in a nested bind selects a line within it.
HRESULT FormBindI::SelectData(XMLVrnFormDataItem** item) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (item == nullptr) return S_OK;
    *item = nullptr;
    // The object created as the model root selects nothing, which sends DeriveNodeset to its
    // branch without a context. An fm:model reached through get_ParentBind lacks the flag, so it
    // goes on and yields the instance root that its child binds need.
    if (model_ || !doc->HasDataModel()) return S_OK;
    XMLVrnFormBind* parent = nullptr;
    get_ParentBind(&parent);
    if (parent == nullptr) {
        IXMLDOMElementPtr root(doc->GetModelInstance(false, false));
        if (root) *item = FormDataItemI::Create(Document(), root);
        return S_OK;
    }
    XMLVrnFormDataItem* contextItem = nullptr;
    parent->SelectData(&contextItem);
    parent->Release();
    FormDataItemI* context = OwnObject<FormDataItemI>(contextItem);
    const std::u16string id = AttributeText(node_, u"Id");
    const std::u16string nodeset = doc->GetBindName(id);
    IXMLDOMNodePtr contextNode = context != nullptr ? context->NodeOf() : nullptr;
    // A parent without data or an empty expression leaves found null, which ends in the debug
    // message below and a null item, still with S_OK.
    IXMLDOMNodePtr found =
        contextNode && !nodeset.empty() ? SelectSingle(contextNode, nodeset.c_str()) : nullptr;
    if (NodeType(found) == NODE_ELEMENT) {
        *item = FormDataItemI::Create(Document(), IXMLDOMElementPtr(found));
    } else if (found) {
        // An attribute: its element is what the nodeset names before the "@".
        size_t at = nodeset.find(u'@');
        if (at == std::u16string::npos) at = nodeset.size();
        // Cuts the slash before the "@" as well: in "line/@qty" the "@" is at 5, end becomes 4 and
        // the element part is "line". For "@qty" the part is empty and the context node itself is
        // the owner.
        const size_t end = at > 0 && nodeset[at - 1] == u'/' ? at - 1 : at;
        const std::u16string elementPart = nodeset.substr(0, end);
        IXMLDOMNodePtr owner = elementPart.empty()
                                   ? nullptr
                                   : SelectSingle(ParentNode(contextNode), elementPart.c_str());
        if (NodeType(owner) != NODE_ELEMENT) owner = contextNode;
        *item = FormDataItemI::Create(Document(), IXMLDOMElementPtr(owner), NodeName(found));
    } else {
        const std::u16string text = u"bind: '" + id + u"' canot select data: '" + nodeset + u"'";
        PostDebugText(text.c_str(), 0);
    }
    if (contextItem != nullptr) contextItem->Release();
    return S_OK;
}
