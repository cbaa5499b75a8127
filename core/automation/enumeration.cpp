/*
 * Lets scripts read and edit one enumeration of a form's parameters. Make finds the fm:enum and
 * notes whether it holds case lists; the three ways of opening an object build on it. A call first
 * asks Reach for the document, a writing call then CheckEditable, and the node is looked up
 * afresh, so that undo and case changes are followed. Writes go through the Record functions,
 * which keep them undoable. The current case in case_ steers every item operation, and moving it
 * does not change the form.
 */
#include "core/automation/enumeration.h"

#include "core/automation/document.h"
#include "core/automation/formedits.h"
#include "core/automation/formnodes.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/forms/listitems.h"
#include "core/forms/templateparams.h"

#include <new>

namespace {

// The fm:list or fm:condlist children of the enumeration as new XML: one empty list, or
// a case list set holding one list.
std::u16string FreshContentXml(DOC* doc, bool conditional) {
    // The content element is just a single root around the new nodes; Create drops it again when
    // it moves the children. An empty string means that a node could not be made.
    IXMLDOMElementPtr list = NewFormElement(doc, u"list");
    if (!list) return {};
    if (!conditional) return u"<content>" + NodeXml(list) + u"</content>";
    IXMLDOMElementPtr set = NewFormElement(doc, u"condlist");
    IXMLDOMNodePtr appended;
    if (!set || !XmlCall(set, set->appendChild(list, &appended))) return {};
    return u"<content>" + NodeXml(set) + u"</content>";
}

IXMLDOMNodePtr FirstChildNamed(IXMLDOMNode* node, const WCHAR* localName) {
    // Looks at direct children only, so a list inside a condlist is not taken for one of the
    // enumeration itself.
    for (IXMLDOMNodePtr at = FirstChildNode(node); at; at = NextSiblingNode(at))
        if (IsFormVocabularyElement(at, localName)) return at;
    return nullptr;
}

// The next (or previous) fm:list beside a case list.
IXMLDOMNodePtr SiblingList(IXMLDOMNode* list, bool next) {
    for (IXMLDOMNodePtr at = next ? NextSiblingNode(list) : PreviousSiblingNode(list); at;
         at = next ? NextSiblingNode(at) : PreviousSiblingNode(at))
        if (IsFormVocabularyElement(at, u"list")) return at;
    return nullptr;
}

// True when the item holds anything beyond its text, value and filter: a child element or any
// other attribute. A default mark counts as well, since formVrndefault is not among the three
// names.
bool HasExtraData(IXMLDOMNode* item) {
    for (IXMLDOMNodePtr at = FirstChildNode(item); at; at = NextSiblingNode(at))
        if (NodeType(at) == NODE_ELEMENT) return true;
    bool extra = false;
    ForEachAttribute(item, [&](std::u16string_view name, std::u16string_view) {
        // The flag is assigned anew for each attribute, so the walk has to stop at the first hit;
        // otherwise a later plain attribute would reset it.
        extra = name != u"itemtext" && name != u"value" && name != u"filter";
        return !extra;
    });
    return extra;
}

} // namespace

// ----- making

EnumerationI* EnumerationI::Make(_DocumentI* document, const std::u16string& name, bool refresh) {
    EnumerationI* object = new (document) EnumerationI(document);
    if (object == nullptr) return nullptr;
    DOC* doc = object->Doc();
    if (doc != nullptr) {
        object->element_ = FindParamItem(doc->formParamsNode, u"enum", name);
        // The refresh may exchange the lists, so it has to run before the test for a condlist
        // below.
        if (object->element_ && refresh) RefreshEnumeration(doc, object->element_);
        // Kept from here on as the object's own record; it is not worked out again when the form
        // changes later.
        object->conditional_ = object->element_ && FirstChildNamed(object->element_, u"condlist");
    }
    return object;
}

EnumerationI* EnumerationI::Open(_DocumentI* document, const std::u16string& name) {
    return Make(document, name, true);
}

EnumerationI* EnumerationI::OpenUnrefreshed(_DocumentI* document, const std::u16string& name) {
    return Make(document, name, false);
}

EnumerationI* EnumerationI::Create(_DocumentI* document, const std::u16string& name,
                                   bool conditional) {
    // No refresh: the old content is about to be replaced, so a download would be wasted.
    EnumerationI* object = Make(document, name, false);
    DOC* doc = object != nullptr ? object->Doc() : nullptr;
    // The object is returned even when the form takes no edits. It then stands for whatever was
    // found, and conditional_ keeps the value Make read.
    if (doc == nullptr || !doc->formParamsNode || !DocumentAcceptsEdits(doc)) return object;
    const std::u16string content = FreshContentXml(doc, conditional);
    if (object->element_) {
        // An enumeration already present keeps its element and has its children replaced.
        RecordReplaceChildrenXml(doc, object->element_, content);
    } else {
        // The new element gets its name and children while still outside the document, so that a
        // single recorded append brings it in and a single undo takes it out.
        IXMLDOMElementPtr made = NewFormElement(doc, u"enum");
        if (made) {
            XmlCall(made, made->setAttribute(_bstr_t(u"name"), _variant_t(name.c_str())));
            if (IXMLDOMDocumentFragmentPtr children = ParseFragment(doc, content.c_str()))
                MoveChildren(FirstChildNode(children), made);
            // The node answered by the append is the one to hold on to, as later calls test
            // whether element_ is in the document.
            object->element_ = RecordAppendChild(doc, doc->formParamsNode, made);
        }
    }
    object->conditional_ = conditional;
    return object;
}

bool EnumerationI::Exists() {
    DOC* doc = Doc();
    return doc != nullptr && Element(doc) != nullptr;
}

bool EnumerationI::DeleteEnum(DOC* doc) {
    IXMLDOMElementPtr element = Element(doc);
    // The element_ field is not cleared: Element still needs its name to find the enumeration
    // again should an undo bring it back.
    return element && RecordRemoveChild(doc, element);
}

// ----- finding the nodes

IXMLDOMElementPtr EnumerationI::Element(DOC* doc) {
    // The usual path: an element still in the document is used as it is, and an object that never
    // found one answers null.
    if (!element_ || IsInDocument(doc, element_)) return element_;
    // An undo that put the parameters back made copies: the copy of the same name is this
    // enumeration now. A deleted enumeration stays deleted.
    IXMLDOMElementPtr copy =
        FindParamItem(doc->formParamsNode, u"enum", AttributeText(element_, u"name"));
    // Without a copy the old element stays in the field, so its name is there for the next call to
    // search with.
    if (copy) element_ = copy;
    return copy;
}

IXMLDOMNodePtr EnumerationI::CurrentList(DOC* doc) {
    return FindControlList(Element(doc), case_);
}

IXMLDOMNodePtr EnumerationI::Item(DOC* doc, LONG index) {
    return ChildNodeAt(CurrentList(doc), index);
}

// ----- items

HRESULT EnumerationI::ItemAttribute(LONG index, const WCHAR* name, BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerBstr(AttributeText(Item(doc, index), name), text);
}

HRESULT EnumerationI::PutItemAttribute(LONG index, const WCHAR* name, const std::u16string& value) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    IXMLDOMNodePtr item = Item(doc, index);
    // A child node may be something other than an element, which cannot carry attributes. Such a
    // node, like an index outside the list, leaves the form unchanged and still answers S_OK.
    if (item && NodeType(item) == NODE_ELEMENT) RecordSetAttribute(doc, item, name, value);
    return S_OK;
}

HRESULT EnumerationI::get_ItemText(LONG index, BSTR* text) {
    return ItemAttribute(index, u"itemtext", text);
}

HRESULT EnumerationI::put_ItemText(LONG index, BSTR text) {
    return PutItemAttribute(index, u"itemtext", BstrText(text));
}

HRESULT EnumerationI::get_ItemFilter(LONG index, BSTR* filter) {
    return ItemAttribute(index, u"filter", filter);
}

HRESULT EnumerationI::put_ItemFilter(LONG index, BSTR filter) {
    return PutItemAttribute(index, u"filter", BstrText(filter));
}

HRESULT EnumerationI::get_ItemValue(LONG index, VARIANT* value) {
    if (value == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    // Makes the answer an empty variant first, so a missing item gives VT_EMPTY and not whatever
    // the caller's memory held.
    VariantInit(value);
    IXMLDOMNodePtr item = Item(doc, index);
    if (!item) return S_OK;
    return AnswerVariantText(AttributeText(item, u"value"), value);
}

HRESULT EnumerationI::put_ItemValue(LONG index, VARIANT value) {
    std::u16string text;
    // The value is converted before the document is looked at, so an unsuitable one fails with a
    // type mismatch whatever the state of the form.
    if (!VariantAsText(value, &text)) return Error(DISP_E_TYPEMISMATCH);
    return PutItemAttribute(index, u"value", text);
}

HRESULT EnumerationI::get_ItemDefault(LONG index, VARIANT_BOOL* isDefault) {
    // Any text in the mark counts as true, even "false"; a missing or empty mark is false.
    if (isDefault == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    *isDefault =
        AttributeText(Item(doc, index), u"formVrndefault").empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT EnumerationI::put_ItemDefault(LONG index, VARIANT_BOOL isDefault) {
    // Only -1 marks the default; any other flag takes the mark away.
    return PutItemAttribute(index, u"formVrndefault", isDefault == VARIANT_TRUE ? u"true" : u"");
}

HRESULT EnumerationI::get_Count(LONG* count) {
    if (count == nullptr) return Error(E_POINTER);
    // Counts the list of the current case, not the items of all cases together.
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    *count = ChildNodeCount(CurrentList(doc));
    return S_OK;
}

HRESULT EnumerationI::AddItem(BSTR text, VARIANT value) {
    std::u16string valueText;
    if (!VariantAsText(value, &valueText)) return Error(DISP_E_TYPEMISMATCH);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    // With no list for the current case nothing is added, and the call still succeeds.
    if (IXMLDOMNodePtr list = CurrentList(doc))
        RecordAppendChild(doc, list, NewListItem(doc, BstrText(text), valueText));
    return S_OK;
}

HRESULT EnumerationI::RemoveItem(LONG index) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    if (IXMLDOMNodePtr item = Item(doc, index)) RecordRemoveChild(doc, item);
    return S_OK;
}

HRESULT EnumerationI::Clear() {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    // A null replacement empties the list but leaves the list element standing, so its case stays
    // and items can be added again. Other cases are not touched.
    if (IXMLDOMNodePtr list = CurrentList(doc)) RecordReplaceChildren(doc, list, nullptr);
    return S_OK;
}

HRESULT EnumerationI::get_ListNode(IDispatch** node) {
    if (node == nullptr) return Error(E_POINTER);
    *node = nullptr;
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerNode(CurrentList(doc), node);
}

HRESULT EnumerationI::get_HasExtraItemData(VARIANT_BOOL* has) {
    if (has == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    // The visitor answers false at the first item with extra data, which ends the walk and makes
    // the whole visit false, hence the negation. The walk starts at the fm:enum, so the lists of
    // all cases are searched and not just the current one.
    const bool extra = !VisitDescendantElements(Element(doc), [](IXMLDOMNode* node) {
        return !(IsFormVocabularyElement(node, u"listitem") && HasExtraData(node));
    });
    *has = extra ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ----- the enumeration's own attributes

HRESULT EnumerationI::EnumAttribute(const WCHAR* name, BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerBstr(AttributeText(Element(doc), name), text);
}

HRESULT EnumerationI::PutEnumAttribute(const WCHAR* name, const std::u16string& value) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    // A deleted or never found enumeration is skipped without an error.
    if (IXMLDOMElementPtr element = Element(doc)) RecordSetAttribute(doc, element, name, value);
    return S_OK;
}

HRESULT EnumerationI::get_Name(BSTR* name) {
    return EnumAttribute(u"name", name);
}

HRESULT EnumerationI::put_Name(BSTR name) {
    // Element reads the name from the node when it searches for a copy, so no field here has to
    // follow a rename.
    return PutEnumAttribute(u"name", BstrText(name));
}

HRESULT EnumerationI::get_UpdateUrl(BSTR* url) {
    return EnumAttribute(u"updateurl", url);
}

HRESULT EnumerationI::put_UpdateUrl(BSTR url) {
    return PutEnumAttribute(u"updateurl", BstrText(url));
}

HRESULT EnumerationI::get_UpdateXsl(BSTR* xsl) {
    return EnumAttribute(u"updatexsl", xsl);
}

HRESULT EnumerationI::put_UpdateXsl(BSTR xsl) {
    return PutEnumAttribute(u"updatexsl", BstrText(xsl));
}

HRESULT EnumerationI::get_NotEmbedded(VARIANT_BOOL* notEmbedded) {
    // Only the exact text "false" in the embed attribute answers true; a missing attribute or any
    // other text counts as embedded.
    if (notEmbedded == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    *notEmbedded = AttributeText(Element(doc), u"embed") == u"false" ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT EnumerationI::put_NotEmbedded(VARIANT_BOOL notEmbedded) {
    // Embedding is the default, so it is written as an empty attribute value instead of "true".
    return PutEnumAttribute(u"embed", notEmbedded != 0 ? u"false" : u"");
}

// ----- cases

HRESULT EnumerationI::get_IsConditional(VARIANT_BOOL* conditional) {
    if (conditional == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    *conditional = conditional_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT EnumerationI::get_Case(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerBstr(case_, text);
}

HRESULT EnumerationI::put_Case(BSTR text) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    // Moves the addressing only: the form does not change.
    IXMLDOMNodePtr list = CurrentList(doc);
    // The test concerns the list of the case current until now. The new text is taken without
    // checking that a list serves it.
    if (list && ParentNode(list)) case_ = BstrText(text);
    return S_OK;
}

HRESULT EnumerationI::FirstCase() {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (!conditional_) return S_OK;
    // Cleared first so that CurrentList searches without a case; the case of the list it finds
    // then becomes the current one. An enumeration without cases is left alone above.
    case_.clear();
    case_ = AttributeText(CurrentList(doc), u"case");
    return S_OK;
}

HRESULT EnumerationI::NextCase(VARIANT_BOOL* more) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    // With lists for A and B in this order, a call at A moves to B and answers true; a call at B
    // clears the case and answers false. The caller may pass null for more when just the move
    // matters.
    IXMLDOMNodePtr next = conditional_ ? SiblingList(CurrentList(doc), true) : nullptr;
    if (conditional_) case_ = next ? AttributeText(next, u"case") : std::u16string();
    if (more != nullptr) *more = next ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT EnumerationI::AddCase(BSTR text) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    // Looks at the element itself and not at conditional_. Without a condlist there is nowhere to
    // put a case, and the call succeeds without a change.
    IXMLDOMNodePtr set = FirstChildNamed(Element(doc), u"condlist");
    IXMLDOMElementPtr list = set ? NewFormElement(doc, u"list") : nullptr;
    if (!list) return S_OK;
    // Set while the list is still outside the document, so the append below is the one recorded
    // change. The current case does not move to the new list.
    XmlCall(list, list->setAttribute(_bstr_t(u"case"), _variant_t(BstrText(text).c_str())));
    RecordAppendChild(doc, set, list);
    return S_OK;
}

HRESULT EnumerationI::RemoveCase() {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    IXMLDOMNodePtr list = conditional_ ? CurrentList(doc) : nullptr;
    if (!list || !ParentNode(list)) return S_OK;
    // The neighbour is sought before the removal, because a list taken out has no siblings any
    // more. With cases A, B and C, removing B goes on to C, and removing C falls back to B.
    IXMLDOMNodePtr beside = SiblingList(list, true);
    if (!beside) beside = SiblingList(list, false);
    // Removing the last remaining case leaves the current case empty.
    case_ = beside ? AttributeText(beside, u"case") : std::u16string();
    RecordRemoveChild(doc, list);
    return S_OK;
}
