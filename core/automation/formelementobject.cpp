/*
 * Answers the host's reads and writes of a form field by forwarding them to the form control the
 * object owns, or for list data to the DOM nodes of that control. A call first reaches the
 * document, and a change must also pass the editable check before anything is touched. Field
 * changes funnel through one shared write path that opens an undo group, while list changes use
 * the recorded edits directly. Navigation wraps each control found in a fresh object, so two
 * objects can stand for the same element and share state only through the tree.
 */
#include "core/automation/formelementobject.h"

#include "core/automation/document.h"
#include "core/automation/formedits.h"
#include "core/automation/formnodes.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undoaction.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formcontrols.h"

#include <new>

// ----- the shared slots

template <class I>
HRESULT FormFieldFace<I>::ReadText(BSTR* out, std::u16string (FORMELEMENT::*read)()) {
    // A null out pointer is settled before the document is reached, so it gives S_OK even when
    // Reach would refuse.
    if (out == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = this->Reach(doc); hr != S_OK) return hr;
    // The getter arrives as a member pointer, which lets one body serve the text properties; a
    // virtual getter still dispatches to the control's own class.
    return AnswerBstr(control_ ? (control_.get()->*read)() : std::u16string(), out);
}

// Runs the given change on the control inside one undo group. The order matters: a refused
// document returns before the group is opened, and an object without a control returns S_OK with
// no step and no move of the change count.
template <class I> template <class Change> HRESULT FormFieldFace<I>::Write(Change change) {
    DOC* doc = nullptr;
    if (HRESULT hr = this->Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = this->CheckEditable(doc); hr != S_OK) return hr;
    if (!control_) return S_OK;
    // Taken before the group opens, to be compared once it has closed. If it is 12 here and a
    // record moves it to 13, nothing more is done; if it is still 12, it is bumped by hand.
    const DWORD before = doc->ChangeCount();
    {
        // The inner braces end the group's lifetime before the count is compared, so whatever
        // closing the group does to the count is included.
        UndoGroupScope step(doc, "SetAttrUs", false);
        change(control_.get());
    }
    // A control that wrote without a record still changed the form.
    if (doc->ChangeCount() == before) doc->BumpChangeCount(false);
    return S_OK;
}

// Takes ownership of the found control at once and passes it on to the new object. No control is a
// normal result: the caller gets S_OK and a null object, which is how a walk ends.
template <class I>
HRESULT FormFieldFace<I>::HandControl(XMLVrnFormElement** out, FORMELEMENT* found) {
    FormElementPtr control(found);
    *out = nullptr;
    if (!control) return S_OK;
    FormElementI* object = FormElementI::Create(this->Document(), control.release());
    if (object == nullptr) return this->Error(E_OUTOFMEMORY);
    // Create returns a count of 0, so this first reference is the one the caller must release.
    object->AddRef();
    *out = object;
    return S_OK;
}

// The out pointer and the document are checked before the walk runs, because the walk's result is
// a control that must have an owner; HandControl becomes that owner straight away.
template <class I>
HRESULT FormFieldFace<I>::Hand(XMLVrnFormElement** out, FORMELEMENT* (FORMELEMENT::*walk)()) {
    if (out == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = this->Reach(doc); hr != S_OK) return hr;
    return HandControl(out, control_ ? (control_.get()->*walk)() : nullptr);
}

// An object without a control answers kControlDataRoot rather than failing, so this kind alone
// doesn't prove that a field stands behind the object.
template <class I> HRESULT FormFieldFace<I>::get_Type(LONG* kind) {
    if (kind == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = this->Reach(doc); hr != S_OK) return hr;
    *kind = control_ ? control_->GetKind() : kControlDataRoot;
    return S_OK;
}

template <class I> HRESULT FormFieldFace<I>::get_Value(BSTR* value) {
    return ReadText(value, &FORMELEMENT::GetValue);
}

// The lambda captures the BSTR by reference. That holds because Write calls it before returning
// and doesn't keep it; the same goes for the other setters built this way.
template <class I> HRESULT FormFieldFace<I>::put_Value(BSTR value) {
    return Write([&](FORMELEMENT* control) { control->SetValue(BstrText(value)); });
}

template <class I> HRESULT FormFieldFace<I>::get_Name(BSTR* name) {
    return ReadText(name, &FORMELEMENT::GetDataName);
}

template <class I> HRESULT FormFieldFace<I>::put_Name(BSTR name) {
    return Write([&](FORMELEMENT* control) { control->SetDataName(BstrText(name)); });
}

template <class I> HRESULT FormFieldFace<I>::get_ToolTip(BSTR* text) {
    return ReadText(text, &FORMELEMENT::GetTooltip);
}

template <class I> HRESULT FormFieldFace<I>::put_ToolTip(BSTR text) {
    return Write([&](FORMELEMENT* control) { control->SetTooltip(BstrText(text)); });
}

template <class I> HRESULT FormFieldFace<I>::get_Format(BSTR* format) {
    return ReadText(format, &FORMELEMENT::GetFormat);
}

template <class I> HRESULT FormFieldFace<I>::put_Format(BSTR format) {
    return Write([&](FORMELEMENT* control) { control->SetFormat(BstrText(format)); });
}

template <class I> HRESULT FormFieldFace<I>::get_Priority(BSTR* priority) {
    return ReadText(priority, &FORMELEMENT::GetPriority);
}

template <class I> HRESULT FormFieldFace<I>::put_Priority(BSTR priority) {
    return Write([&](FORMELEMENT* control) { control->SetPriority(BstrText(priority)); });
}

template <class I> HRESULT FormFieldFace<I>::get_Group(BSTR* group) {
    return ReadText(group, &FORMELEMENT::GetGroup);
}

template <class I> HRESULT FormFieldFace<I>::put_Group(BSTR group) {
    return Write([&](FORMELEMENT* control) { control->SetGroup(BstrText(group)); });
}

template <class I> HRESULT FormFieldFace<I>::get_NextField(XMLVrnFormElement** field) {
    return Hand(field, &FORMELEMENT::NextField);
}

template <class I> HRESULT FormFieldFace<I>::get_PreviousField(XMLVrnFormElement** field) {
    return Hand(field, &FORMELEMENT::PreviousField);
}

template <class I> HRESULT FormFieldFace<I>::get_Parent(XMLVrnFormElement** field) {
    return Hand(field, &FORMELEMENT::GetParentControl);
}

template <class I> HRESULT FormFieldFace<I>::get_FirstChild(XMLVrnFormElement** field) {
    return Hand(field, &FORMELEMENT::GetFirstChildControl);
}

// Same course as Hand, written out because this search takes an argument and so doesn't fit Hand's
// member pointer type.
template <class I> HRESULT FormFieldFace<I>::FindField(BSTR value, XMLVrnFormElement** field) {
    if (field == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = this->Reach(doc); hr != S_OK) return hr;
    return HandControl(field,
                       control_ ? control_->FindDescendantControl(BstrText(value)) : nullptr);
}

template <class I> HRESULT FormFieldFace<I>::get_XPath(BSTR* xpath) {
    return ReadText(xpath, &FORMELEMENT::GetElementXPath);
}

template <class I> HRESULT FormFieldFace<I>::get_DataValue(BSTR* value) {
    return ReadText(value, &FORMELEMENT::GetDataValue);
}

template <class I> HRESULT FormFieldFace<I>::put_DataValue(BSTR value) {
    return Write([&](FORMELEMENT* control) { control->SetDataValue(BstrText(value)); });
}

// The template bodies live in this source file, so both faces are instantiated here for other
// sources to link against. A further interface over FormFieldFace needs its own line.
template class FormFieldFace<XMLVrnFormElement>;
template class FormFieldFace<XMLVrnFormList>;

// ----- the form element object

FormElementI* FormElementI::Create(_DocumentI* document, FORMELEMENT* control) {
    // Owned before the allocation, so the control is deleted if no object comes back. The
    // constructor gets null and the control is moved in afterwards, which leaves a single owner at
    // every point.
    FormElementPtr owned(control);
    FormElementI* object = new (document) FormElementI(document, nullptr);
    if (object != nullptr) object->control_ = std::move(owned);
    return object;
}

// Only the list interface is handled here; other ids go to the base. Each successful query for it
// makes another list object, so its pointer differs from one query to the next.
HRESULT FormElementI::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid != XMLVrnFormList::iid) return base_.QueryInterface(riid, object);
    *object = nullptr;
    // Without a control the kind becomes -1, which is meant to match neither list kind, so the
    // query ends in E_NOINTERFACE with a null out pointer.
    const int kind = control_ ? control_->GetKind() : -1;
    if (kind != kControlList && kind != kControlIndexedList) return E_NOINTERFACE;
    // The list object builds its own control over the same element instead of sharing this one, so
    // either object can be released first.
    FormListI* list = FormListI::Create(Document(), control_->Element());
    if (list == nullptr) return E_OUTOFMEMORY;
    list->AddRef();
    *object = static_cast<XMLVrnFormList*>(list);
    return S_OK;
}

// ----- the form list object

FormListI* FormListI::Create(_DocumentI* document, IXMLDOMNode* element) {
    // A null document, or one without a DOC, still yields an object, but one with no control,
    // whose reads and writes then take the no-control paths.
    DOC* doc = document != nullptr ? document->Doc() : nullptr;
    FormElementPtr control(doc != nullptr ? CreateFormElement(element, doc) : nullptr);
    FormListI* object = new (document) FormListI(document, nullptr);
    if (object != nullptr) object->control_ = std::move(control);
    return object;
}

// The reverse query needs no new object: the list face already includes the form element
// operations, so it hands out itself with one more reference.
HRESULT FormListI::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid != XMLVrnFormElement::iid) return base_.QueryInterface(riid, object);
    AddRef();
    *object = static_cast<XMLVrnFormElement*>(this);
    return S_OK;
}

// Looked up afresh on every call and not cached, since an edit or an undo may replace nodes in the
// tree. Callers must expect null, for no control as well as for no list.
IXMLDOMNodePtr FormListI::List() const {
    return control_ ? FORMLIST::GetListNode(control_.get()) : nullptr;
}

HRESULT FormListI::get_IsIndexed(VARIANT_BOOL* indexed) {
    // Here a null out pointer is an error, unlike in the other getters of this class, which return
    // S_OK for it.
    if (indexed == nullptr) return Error(E_POINTER);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    *indexed = control_ && control_->GetKind() == kControlIndexedList ? 1 : 0;
    return S_OK;
}

// Shared by both item getters. S_OK alone doesn't mean the item exists: `found` is false for a
// missing list and for an index outside it. With three children, indexes 0 to 2 are found and 3 is
// not.
HRESULT FormListI::ItemAttribute(LONG index, const WCHAR* name, std::u16string* text, bool* found) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    IXMLDOMNodePtr list = List();
    *found = list != nullptr;
    if (!list) return S_OK;
    IXMLDOMNodePtr item = ChildNodeAt(list, index);
    *text = AttributeText(item, name);
    *found = item != nullptr;
    return S_OK;
}

HRESULT FormListI::get_ItemText(LONG index, BSTR* text) {
    if (text == nullptr) return S_OK;
    std::u16string found;
    bool listed = false;
    if (HRESULT hr = ItemAttribute(index, u"itemtext", &found, &listed); hr != S_OK) return hr;
    // Without a list the out value is left as it is; a missing item gives the empty text.
    return List() ? AnswerBstr(found, text) : S_OK;
}

// Differs from get_ItemText for a missing item: with three items, index 5 leaves the caller's
// VARIANT as it was, where the text getter hands out an empty string.
HRESULT FormListI::get_ItemValue(LONG index, VARIANT* value) {
    if (value == nullptr) return S_OK;
    std::u16string found;
    bool exists = false;
    if (HRESULT hr = ItemAttribute(index, u"value", &found, &exists); hr != S_OK) return hr;
    return exists ? AnswerVariantText(found, value) : S_OK;
}

HRESULT FormListI::PutItemAttribute(LONG index, const WCHAR* name, const std::u16string& value) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    IXMLDOMNodePtr item = ChildNodeAt(List(), index);
    // Indexes count child nodes of any type, so the one found may be text or a comment; only an
    // element can carry the attribute. Otherwise, and for an index out of range, the call is a
    // quiet no-op with S_OK.
    if (item && NodeType(item) == NODE_ELEMENT) RecordSetAttribute(doc, item, name, value);
    return S_OK;
}

HRESULT FormListI::put_ItemText(LONG index, BSTR text) {
    return PutItemAttribute(index, u"itemtext", BstrText(text));
}

HRESULT FormListI::put_ItemValue(LONG index, VARIANT value) {
    std::u16string text;
    // The value is converted before the document is reached, so a type mismatch is reported ahead
    // of any document state. AddItem keeps the same order.
    if (!VariantAsText(value, &text)) return Error(DISP_E_TYPEMISMATCH);
    return PutItemAttribute(index, u"value", text);
}

// Counts the same child nodes that ChildNodeAt indexes, so 0 to count - 1 are the usable indexes.
// Without a list the count is 0.
HRESULT FormListI::get_ItemCount(LONG* count) {
    if (count == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    *count = ChildNodeCount(List());
    return S_OK;
}

HRESULT FormListI::AddItem(BSTR text, VARIANT value) {
    std::u16string valueText;
    if (!VariantAsText(value, &valueText)) return Error(DISP_E_TYPEMISMATCH);
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    // The new item is only a template: a copy of it joins the list as the last child, in one
    // recorded step.
    if (IXMLDOMNodePtr list = List())
        RecordAppendChild(doc, list, NewListItem(doc, BstrText(text), valueText));
    return S_OK;
}

HRESULT FormListI::get_ListNode(IDispatch** node) {
    if (node == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerNode(List(), node);
}

HRESULT FormListI::ClearItems() {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    // Null content stands for no children, so all items go in one step and a single undo brings
    // them back. The list element itself stays.
    if (IXMLDOMNodePtr list = List()) RecordReplaceChildren(doc, list, nullptr);
    return S_OK;
}

// Adds several items as one undo step by rebuilding the whole list instead of appending one by
// one. Existing children are replaced too, so item nodes a host fetched earlier no longer belong
// to the list.
HRESULT FormListI::AppendItemsXml(BSTR xml) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    IXMLDOMNodePtr list = List();
    if (!list) return S_OK;
    // Parsed with the document's prefixes, without validation or external resources; a
    // text that is not markup is taken as text. The first node's children join the list.
    IXMLDOMDocumentFragmentPtr parsed = ParseFragment(doc, BstrText(xml).c_str());
    // Returned before the list is touched, so malformed input leaves the items unchanged.
    if (!parsed) return Error(E_INVALIDARG, u"The items are not well-formed XML.");
    // Old children are written first, then the new ones, to keep the order. A list holding A and
    // B, given a root around C and D, becomes content holding A, B, C, D; the wrapper is dropped
    // when its children replace the list's.
    std::u16string content = u"<content>";
    for (IXMLDOMNodePtr at = FirstChildNode(list); at; at = NextSiblingNode(at))
        content += NodeXml(at);
    for (IXMLDOMNodePtr at = FirstChildNode(FirstChildNode(parsed)); at; at = NextSiblingNode(at))
        content += NodeXml(at);
    RecordReplaceChildrenXml(doc, list, content + u"</content>");
    return S_OK;
}

HRESULT FormListI::ReadAttribute(const WCHAR* name, BSTR* out) {
    if (out == nullptr) return S_OK;
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerBstr(control_ ? AttributeText(control_->Element(), name) : std::u16string(), out);
}

// Doesn't go through Write: the recorded edit is a step of its own, and setting an unchanged value
// records nothing. An empty or null name or expression removes the attribute.
HRESULT FormListI::WriteAttribute(const WCHAR* name, BSTR value) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    if (control_) RecordSetAttribute(doc, control_->Element(), name, BstrText(value));
    return S_OK;
}

// This property, like the condition and the filter below, is kept on the field's own element and
// not on its list node, so it works for a field that has no list.
HRESULT FormListI::get_ListAttribute(BSTR* name) {
    return ReadAttribute(u"formVrnlistname", name);
}

HRESULT FormListI::put_ListAttribute(BSTR name) {
    return WriteAttribute(u"formVrnlistname", name);
}

HRESULT FormListI::get_Condition(BSTR* condition) {
    return ReadAttribute(u"formVrncondition", condition);
}

HRESULT FormListI::put_Condition(BSTR condition) {
    return WriteAttribute(u"formVrncondition", condition);
}

HRESULT FormListI::get_Filter(BSTR* filter) {
    return ReadAttribute(u"formVrnfilter", filter);
}

HRESULT FormListI::put_Filter(BSTR filter) {
    return WriteAttribute(u"formVrnfilter", filter);
}
