// The mode aggregate, the faces' shared plumbing and the _XMLVrnMode face: the queries on
// the current mode's selection here, the editing commands forwarded to the mode commands.
#include "core/automation/mode.h"

#include "core/automation/document.h"
#include "core/automation/formelementobject.h"
#include "core/automation/formobject.h"
#include "core/automation/modecommands.h"
#include "core/automation/view.h"
#include "core/data/elementchoices.h"
#include "core/document/charstream.h"
#include "core/document/cssrules.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/forms/formelement.h"
#include "core/forms/sections.h"
#include "core/interaction/modes.h"
#include "core/layout/chelement.h"
#include "core/layout/stylerecord.h"
#include "core/layout/viewwindow.h"
#include "core/view/caret.h"
#include "core/view/xmltree.h"

#include <new>

// ----- the aggregate

ModeI* ModeI::Create(_ViewI* view, HWND viewWindow) {
    // One allocation covers the aggregate and its five faces, since the faces are members. The
    // result is null when memory runs out, so the caller checks it before asking for a face.
    return new (std::nothrow) ModeI(view, viewWindow);
}

// Each face is handed this aggregate as its owner and the same window handle. The pointer is
// passed while the aggregate is still being built, so a face's constructor may keep it but must
// not call through it.
ModeI::ModeI(_ViewI* view, HWND viewWindow)
    : view_(view), mode_(this, viewWindow), textMode_(this, viewWindow),
      elementSelection_(this, viewWindow), frameSelection_(this, viewWindow),
      tableMode_(this, viewWindow) {
    // Counts aggregates, not faces: one is added however many faces are later given out.
    ++live_;
}

// Picks the member face whose interface id matches and converts it to that interface, so the
// pointer handed out lies inside this object. A face is not a separate allocation and must never
// be deleted by itself.
HRESULT ModeI::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IUnknown* face = nullptr;
    if (riid == _XMLVrnMode::iid)
        face = static_cast<_XMLVrnMode*>(&mode_);
    else if (riid == XMLVrnTextMode::iid)
        face = static_cast<XMLVrnTextMode*>(&textMode_);
    else if (riid == _XMLVrnElementSelection::iid)
        face = static_cast<_XMLVrnElementSelection*>(&elementSelection_);
    else if (riid == XMLVrnFrameSelection::iid)
        face = static_cast<XMLVrnFrameSelection*>(&frameSelection_);
    else if (riid == XMLVrnTableSelection::iid)
        face = static_cast<XMLVrnTableSelection*>(&tableMode_);
    // Not even IUnknown: the aggregate is reached only through its faces.
    if (face == nullptr) return E_NOINTERFACE;
    // The reference is counted on the aggregate, because the faces have no count of their own. It
    // is taken only after a face was found, so a refused request leaves the count as it was.
    AddRef();
    *object = face;
    return S_OK;
}

// The remaining count is copied to a local first: after the delete, no member may be read, not
// even to return the count.
ULONG ModeI::Release() {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

// The document is asked of the view on each call rather than kept here, so the faces follow
// whatever the view currently holds. Null without a view, and callers have to expect that.
DOC* ModeI::ViewDoc() const {
    return view_ != nullptr ? view_->CoreDoc() : nullptr;
}

// ----- the faces' plumbing

template <class I> HRESULT ModeFace<I>::QueryInterface(REFIID riid, void** object) {
    // The face's own base answers first. Only E_NOINTERFACE passes the request on to the
    // aggregate, which can answer with a sibling face; any other result, success or failure, is
    // final. This is how a host gets from the text face to the table face, for instance.
    const HRESULT hr = this->base_.QueryInterface(riid, object);
    return hr == E_NOINTERFACE ? owner_->QueryInterface(riid, object) : hr;
}

// A reference on one face keeps the whole aggregate alive, and with it the other four faces.
template <class I> ULONG ModeFace<I>::AddRef() {
    return owner_->AddRef();
}

// The last release through any face deletes the aggregate and this face with it, so nothing may
// touch the face after this call returns 0.
template <class I> ULONG ModeFace<I>::Release() {
    return owner_->Release();
}

// The view window this face was made for, or null. Null covers a face made without a window, a
// view without a document, and a document whose view window now has another handle.
template <class I> ViewWindow* ModeFace<I>::Window() const {
    if (viewWindow_ == nullptr) return nullptr;
    DOC* doc = owner_->ViewDoc();
    ViewWindow* view = doc != nullptr ? doc->viewWindow : nullptr;
    // Comparing handles keeps a face from acting on a window that has taken the place of its own:
    // a face made for handle A gets null once the document shows in handle B.
    return view != nullptr && view->hwnd == viewWindow_ ? view : nullptr;
}

// Prefers the document shown in the face's own window, and takes it only while DOC::IsAlive
// confirms the pointer. In every other case the answer falls back to the view's document, so Doc
// can be valid while Window is null.
template <class I> DOC* ModeFace<I>::Doc() const {
    if (ViewWindow* view = Window())
        if (DOC::IsAlive(view->document)) return view->document;
    return owner_->ViewDoc();
}

// The mode is looked up afresh on each call, since the current mode changes as the user works. A
// null result means no document or no mode, and the callers treat both alike.
template <class I> SELOBJ* ModeFace<I>::Mode() const {
    DOC* doc = Doc();
    return doc != nullptr ? doc->CurrentMode() : nullptr;
}

// The member templates are defined in this source file, so other files can link against them only
// through these instantiations. A new face interface needs its own line here.
template class ModeFace<_XMLVrnMode>;
template class ModeFace<XMLVrnTextMode>;
template class ModeFace<_XMLVrnElementSelection>;
template class ModeFace<XMLVrnFrameSelection>;
template class ModeFace<XMLVrnTableSelection>;

// ----- what the faces ask of a mode

IXMLDOMNodePtr ModeSelectionNode(SELOBJ* mode, bool parentRule) {
    // Asks the mode for its selected node. With parentRule, a node the mode reports with a nonzero
    // flag is replaced by its parent; without it the node is returned as reported. The result can
    // be null in both cases, also when the parent rule finds no parent.
    if (mode == nullptr) return nullptr;
    IXMLDOMNode* raw = nullptr;
    BYTE flag = 0;
    mode->SelectionNode(&raw, &flag);
    // The false takes over the reference SelectionNode returned instead of adding a second one, so
    // the node is released exactly once.
    IXMLDOMNodePtr node(raw, false);
    if (node && flag != 0 && parentRule) node = ParentNode(node);
    return node;
}

// Finds the element around the caret: the item at the caret itself when it starts an element,
// otherwise the element that owns it. A missing document, a missing item or an item that is not
// linked counts as outside a form field.
bool CaretInFormField(DOC* doc) {
    if (doc == nullptr) return false;
    auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
    if (item == nullptr || !item->IsLinked()) return false;
    CHAROVERIDE* owner = item->IsElementStart() ? item : item->OwnerElement();
    IXMLDOMNodePtr node = owner != nullptr ? owner->Node() : nullptr;
    return node && IsFormFieldElement(node);
}

namespace {

// The working attributes the core keeps on elements, never shown to hosts.
bool IsWorkingAttribute(const std::u16string& name) {
    return name == u"di" || name == u"vti";
}

// The host-visible attributes in their original order. The count and the index-based name query
// both use this list, so their numbering agrees. A null element gives an empty list, which lets
// callers pass the selection node unchecked.
std::vector<std::pair<std::u16string, std::u16string>> HostAttributes(IXMLDOMNode* element) {
    std::vector<std::pair<std::u16string, std::u16string>> listed;
    if (element == nullptr) return listed;
    for (auto& attribute : NodeAttributes(element))
        if (!IsWorkingAttribute(attribute.first)) listed.push_back(std::move(attribute));
    return listed;
}

} // namespace

// ----- _XMLVrnMode: the clipboard and the capabilities

HRESULT _ModeI::Copy() {
    // Without a mode there is nothing to copy, and the call still succeeds.
    if (SELOBJ* mode = Mode()) mode->Copy();
    return S_OK;
}

// Shared by the four clipboard queries: test names the SELOBJ member to call on the current mode.
// Without a mode the answer is 0 and the call succeeds; only a null out pointer is an error.
HRESULT _ModeI::ModeCapability(LONG* can, bool (SELOBJ::*test)()) {
    if (can == nullptr) return Error(E_POINTER);
    SELOBJ* mode = Mode();
    *can = mode != nullptr && (mode->*test)() ? 1 : 0;
    return S_OK;
}

HRESULT _ModeI::get_CanCopy(LONG* can) {
    return ModeCapability(can, &SELOBJ::CanCopy);
}
HRESULT _ModeI::get_CanPaste(LONG* can) {
    return ModeCapability(can, &SELOBJ::CanPaste);
}
HRESULT _ModeI::get_CanCut(LONG* can) {
    return ModeCapability(can, &SELOBJ::CanCut);
}
HRESULT _ModeI::get_CanDelete(LONG* can) {
    return ModeCapability(can, &SELOBJ::CanDelete);
}

HRESULT _ModeI::AlwaysTrue(VARIANT_BOOL* can) {
    if (can == nullptr) return Error(E_POINTER);
    *can = 1;
    return S_OK;
}

// CaretInFormField answers false for a null document, so without a document this reports 1, not 0.
HRESULT _ModeI::TrueOutsideFormField(VARIANT_BOOL* can) {
    if (can == nullptr) return Error(E_POINTER);
    *can = CaretInFormField(Doc()) ? 0 : 1;
    return S_OK;
}

HRESULT _ModeI::get_CanInsertBulletedList(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanInsertNumberedList(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanInsertListItem(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanInsertParagraph(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}
HRESULT _ModeI::get_CanInsertHeading(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}
HRESULT _ModeI::get_CanInsertSection(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanSetElementId(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanClearElementId(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanJumpToTarget(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}
HRESULT _ModeI::get_CanInsertBold(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}
HRESULT _ModeI::get_CanInsertItalic(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}
HRESULT _ModeI::get_CanInsertInternalLink(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}
HRESULT _ModeI::get_CanInsertTitle(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanInsertCheckBox(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
HRESULT _ModeI::get_CanInsertListField(VARIANT_BOOL* can) {
    return AlwaysTrue(can);
}
// A null pointer is accepted with S_OK here, whereas AlwaysTrue returns E_POINTER for it.
HRESULT _ModeI::get_CanInsertDateField(VARIANT_BOOL* can) {
    if (can != nullptr) *can = 1;
    return S_OK;
}
HRESULT _ModeI::get_CanEditBarcode(VARIANT_BOOL* can) {
    return TrueOutsideFormField(can);
}

// All conditions must hold, and they are tested from left to right: the null check on the document
// has to stay first, and cloning or removal is asked about only once a mode exists and the
// document reports a repeating section. The flag clone chooses just the last test.
HRESULT _ModeI::SectionCapability(VARIANT_BOOL* can, bool clone) {
    if (can == nullptr) return Error(E_POINTER);
    DOC* doc = Doc();
    *can = doc != nullptr && (doc->Status() & kStatusSectionEditing) == 0 &&
                   !doc->IsStatusBit3or14() && doc->IsFlag20Set() &&
                   doc->CurrentMode() != nullptr && doc->InRepeatingSection() &&
                   (clone ? doc->CanCloneSection() : doc->CanRemoveSection())
               ? 1
               : 0;
    return S_OK;
}

HRESULT _ModeI::get_CanCloneSection(VARIANT_BOOL* can) {
    return SectionCapability(can, true);
}
HRESULT _ModeI::get_CanDeleteSection(VARIANT_BOOL* can) {
    return SectionCapability(can, false);
}

// Yes is -1 here, while the helpers above answer 1, so callers should compare with 0. A null
// pointer is ignored with S_OK.
HRESULT _ModeI::get_CanSetAsFormField(VARIANT_BOOL* can) {
    if (can == nullptr) return S_OK;
    DOC* doc = Doc();
    *can = doc != nullptr && doc->CurrentMode() != nullptr && doc->FormFieldTarget() ? -1 : 0;
    return S_OK;
}

HRESULT _ModeI::get_IsBarcodeSelected(VARIANT_BOOL* selected) {
    if (selected == nullptr) return Error(E_POINTER);
    *selected = 0;
    DOC* doc = Doc();
    // The parent rule is off: the selected node itself matters, not the element around it. A node
    // can only come from a mode, and a mode only from a document, so doc is not null where the
    // layout element is looked up.
    IXMLDOMNodePtr node = ModeSelectionNode(Mode(), false);
    CHELEMENT* element = node ? NodeLayoutElement(doc, node) : nullptr;
    if (element == nullptr) return S_OK;
    // The barcode is recognised in two places: as the node's own layout item, or as the item
    // directly after it.
    const CHAROVERIDE* next = element->Next();
    if (element->Class() == ItemClass::Barcode ||
        (next != nullptr && next->Class() == ItemClass::Barcode))
        *selected = -1;
    return S_OK;
}

// ----- _XMLVrnMode: where the selection is

HRESULT _ModeI::get_CurrentXPath(BSTR* xpath) {
    if (xpath == nullptr) return Error(E_INVALIDARG);
    DOC* doc = Doc();
    if (doc == nullptr) return AnswerText(u"", xpath);
    if (Window() == nullptr) {
        // Without a view window, the node the XML tree shows selected (when it shows).
        if (doc->treeWindow != nullptr) return AnswerText(XmlTreeSelectedXPath(doc), xpath);
        return S_OK;
    }
    // The kind of mode decides the answer: the element around the caret in text mode, the mode's
    // own expression for selected elements, the cursor's cell for a table. Any other mode, or
    // none, leaves the answer empty.
    SELOBJ* mode = doc->CurrentMode();
    std::u16string answer;
    if (IsTextModeObject(mode)) {
        DocPosition& active = doc->ActivePos();
        if (active.cursor.Item() != nullptr) {
            // The caret is turned into a position record, and the record's XPath is then looked up
            // in the document to get the node it refers to.
            const PositionRecord record = active.ToRecord(PositionRecord::kInside);
            IXMLDOMNodePtr node =
                record.IsEmpty() ? nullptr : SelectSingle(doc->dom, record.xpath.Text());
            // A position before or after a node lies in that node's parent. A caret after /a/b[2]
            // therefore reports the path of /a, while a caret inside b[2] reports b[2] itself.
            if (node &&
                (record.kind == PositionRecord::kAfter || record.kind == PositionRecord::kBefore))
                node = ParentNode(node);
            if (node) answer = GetNodeXPath(node).Text();
        }
    } else if (auto* elements = dynamic_cast<SELELEMENTS*>(mode)) {
        answer = elements->SelectionExpression();
    } else if (auto* table = dynamic_cast<SELTABLE*>(mode)) {
        if (IXMLDOMNodePtr cell = table->CursorCell()) answer = GetNodeXPath(cell).Text();
    }
    return AnswerText(answer, xpath);
}

// Joins the mode's steps as name[index] and adds no separator of its own: steps a with 1 and b
// with 2 give a[1]b[2]. Without a mode the text is empty.
HRESULT _ModeI::get_ElementPath(BSTR* path) {
    if (path == nullptr) return Error(E_POINTER);
    std::u16string answer;
    if (SELOBJ* mode = Mode()) {
        // The braces clear all the slots, so the first one the mode leaves unfilled has an empty
        // name and ends the loop.
        ElementPathSteps steps{};
        mode->ElementPath(steps);
        // 50 choices and the element's own command: 51 steps at most.
        for (int i = 0; i < kElementPathSteps - 1 && !steps[i].name.empty(); ++i) {
            // The number is made as narrow text and widened character by character, which is
            // correct because it holds only ASCII digits and possibly a sign.
            const std::string index = std::to_string(steps[i].index);
            answer += steps[i].name + u"[" + std::u16string(index.begin(), index.end()) + u"]";
        }
    }
    return AnswerText(answer, path);
}

HRESULT _ModeI::get_SchemaElementInfo(BSTR* info) {
    if (info == nullptr) return Error(E_INVALIDARG);
    std::u16string answer;
    DOC* doc = Doc();
    IXMLDOMNodePtr element = ModeSelectionNode(doc != nullptr ? doc->CurrentMode() : nullptr, true);
    if (element) {
        std::u16string uri = NodeNamespaceUri(element);
        // An element without a namespace is looked up under the namespace of the document's root
        // element. If the root has none either, the query runs with an empty one.
        if (uri.empty()) {
            IXMLDOMDocumentPtr owner;
            element->get_ownerDocument(&owner);
            IXMLDOMElementPtr root = owner ? DocumentElement(owner) : nullptr;
            if (root) uri = NodeNamespaceUri(root);
        }
        ElementNameSlots names{};
        SchemaElementQuery(doc, uri.c_str(), element, names);
        // The names fill the slots from the front, so the first empty slot ends the list. Each
        // name is followed by a bar, the last one too: p and table give p|table|.
        for (const std::u16string& name : names) {
            if (name.empty()) break;
            answer += name + u"|";
        }
    }
    return AnswerText(answer, info);
}

HRESULT _ModeI::get_AttributeCount(LONG* count) {
    // With nothing selected the list is empty and the count is 0, not an error.
    if (count == nullptr) return Error(E_INVALIDARG);
    *count = LONG(HostAttributes(ModeSelectionNode(Mode(), true)).size());
    return S_OK;
}

HRESULT _ModeI::GetAttributeName(LONG index, BSTR* name) {
    if (name == nullptr) return Error(E_INVALIDARG);
    // The working attributes are skipped, never taken off the element.
    const auto listed = HostAttributes(ModeSelectionNode(Mode(), true));
    // Indexes start at 0: with three listed attributes 0 to 2 are valid. A negative index or 3
    // gives an empty text with success, so hosts should take the limit from get_AttributeCount.
    const bool inside = index >= 0 && size_t(index) < listed.size();
    return AnswerText(inside ? listed[size_t(index)].first : u"", name);
}

HRESULT _ModeI::GetAttributeValue(BSTR name, VARIANT* value) {
    if (value == nullptr) return Error(E_INVALIDARG);
    // VariantInit overwrites the variant without freeing what it held, so the caller passes one
    // that owns nothing. It stays VT_EMPTY when no element is selected.
    VariantInit(value);
    IXMLDOMNodePtr element = ModeSelectionNode(Mode(), true);
    if (!element) return S_OK;
    bool present = false;
    const std::u16string text = AttributeText(element, BstrText(name).c_str(), &present);
    // The type is set before the presence is known, so a missing attribute comes back as VT_BSTR
    // with a null string. An attribute that exists but is empty gets an allocated string of length
    // 0, and the two can be told apart by the pointer.
    value->vt = VT_BSTR;
    value->bstrVal = nullptr;
    if (present) {
        value->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
        if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT _ModeI::get_MatchingCssRules(BSTR* rules) {
    if (rules == nullptr) return Error(E_INVALIDARG);
    DOC* doc = Doc();
    if (doc == nullptr || doc->CurrentMode() == nullptr) return S_OK;
    // An XSL-FO document carries its formats itself: no style-sheet rules apply.
    if (IsFoElementItem(doc)) return AnswerText(u"", rules);
    IXMLDOMNodePtr element = ModeSelectionNode(doc->CurrentMode(), true);
    if (!element) return AnswerText(u"", rules);
    // The rule's name is the answer only for a real, named rule. No match, the shared empty rule
    // and a rule without a name all fall back to the element's own name.
    const StyleRecord* rule = doc->MatchCssRules(element);
    if (rule != nullptr && rule != EmptyCssRule() && !rule->name.IsEmpty())
        return AnswerText(rule->name.Text(), rules);
    return AnswerText(NodeName(element), rules);
}

HRESULT _ModeI::get_ElementIdList(BSTR* list) {
    if (list == nullptr) return S_OK;
    DOC* doc = Doc();
    std::u16string answer;
    if (doc != nullptr && doc->dom) {
        // The document supplies the attribute's name, and the leading //@ collects that attribute
        // from every element. Duplicate values are listed as often as they occur.
        const std::u16string path = u"//@" + doc->ElementTemplate(12);
        bool first = true;
        for (const IXMLDOMNodePtr& attribute : SelectAll(doc->dom, path.c_str())) {
            // Bars stand only between values: a and b give a|b. The flag is used instead of
            // testing for an empty answer, so an empty first value still gets its bar and the list
            // reads |b.
            if (!first) answer += u"|";
            answer += NodeText(attribute);
            first = false;
        }
    }
    return AnswerText(answer, list);
}

// The page index is read as a signed 16-bit number before widening, so low bits of 0xFFFF come out
// as -1 rather than 65535. Outside text mode the answer is 0.
HRESULT _ModeI::get_CurrentPageIndex(LONG* index) {
    if (index == nullptr) return Error(E_POINTER);
    DOC* doc = Doc();
    *index = doc != nullptr && IsTextModeObject(doc->CurrentMode())
                 ? LONG(int16_t(doc->ActivePos().pageIndex))
                 : 0;
    return S_OK;
}

HRESULT _ModeI::LocateCaret() {
    if (DOC* doc = Doc()) ShowCaretLocator(doc);
    return S_OK;
}

HRESULT _ModeI::ApplyElementCommand(BSTR text, LONG code) {
    SELOBJ* mode = Mode();
    if (mode == nullptr) return S_OK;
    // The modes take the text over and free it; the caller keeps its own.
    BSTR copy = text != nullptr ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    // A null text is legitimate and goes on to the mode as null; only a null copy of a text that
    // exists means that memory ran out.
    if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    mode->ApplyElementCommand(copy, int(code));
    return S_OK;
}

// Serves both the element query and the section query; with section set, the selected element is
// first replaced by what FindRepeatSection returns for it. Finding no element, owner or form
// control is not an error: the out pointer is null and the result S_OK.
HRESULT _ModeI::FormElementOf(XMLVrnFormElement** out, bool section) {
    if (out == nullptr) return S_OK;
    *out = nullptr;
    DOC* doc = Doc();
    IXMLDOMNodePtr element = ModeSelectionNode(doc != nullptr ? doc->CurrentMode() : nullptr, true);
    if (element && section) element = FindRepeatSection(element);
    // The element is tested before the document is used: an element can only come from a
    // document's mode, so past the first test doc is known not to be null.
    if (!element || doc->Owner() == nullptr) return S_OK;
    FORMELEMENT* control = CreateFormElement(element, doc);
    if (control == nullptr) return S_OK;
    FormElementI* object = FormElementI::Create(static_cast<_DocumentI*>(doc->Owner()), control);
    if (object == nullptr) return E_OUTOFMEMORY;
    // This is the reference the caller receives and has to release.
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT _ModeI::get_CurrentFormElement(XMLVrnFormElement** element) {
    return FormElementOf(element, false);
}

HRESULT _ModeI::get_CurrentSection(XMLVrnFormElement** section) {
    return FormElementOf(section, true);
}

HRESULT _ModeI::GetCaretPoint(LONG* x, LONG* y) {
    // The point stays at -1, -1 unless the document is in text mode and shown in this face's own
    // window.
    POINT at{-1, -1};
    DOC* doc = Doc();
    ViewWindow* view = Window();
    if (doc != nullptr && view != nullptr && IsTextModeObject(doc->CurrentMode())) {
        at = POINT{doc->ActivePos().caretLeft, doc->ActivePos().caretTop};
        // The order matters: the caret is kept in logical units, LPtoDP turns them into client
        // pixels, and ClientToScreen expects those. A client point of 10, 20 in a window whose
        // client area begins at 300, 200 ends as 310, 220.
        LPtoDP(view->GetDC(), &at, 1);
        ClientToScreen(view->hwnd, &at);
    }
    // Either pointer may be null, so a caller can ask for one coordinate alone.
    if (x != nullptr) *x = at.x;
    if (y != nullptr) *y = at.y;
    return S_OK;
}

HRESULT _ModeI::get_SelectionProperty(LONG code, VARIANT* value) {
    // Codes run from 0 to 100. Outside that range, or when no laid-out element is selected, the
    // variant is left untouched and the result is still S_OK.
    if (value == nullptr || code < 0 || code > 100) return S_OK;
    DOC* doc = Doc();
    IXMLDOMNodePtr element = ModeSelectionNode(doc != nullptr ? doc->CurrentMode() : nullptr, true);
    CHELEMENT* item = element ? NodeLayoutElement(doc, element) : nullptr;
    if (item == nullptr) return S_OK;
    // Codes 18 to 99 address the block format, whose own numbering starts at 0: code 20 reads
    // block property 2. Codes below 18 read the character format under their own number, and 100
    // reads the help text.
    if (code >= 18 && code < 100) {
        BlockPropRef format;
        item->CopyOwnerBlockFormat(format);
        // VariantClear frees what the variant holds, so the caller must pass an initialised one,
        // unlike in GetAttributeValue.
        VariantClear(value);
        value->vt = VT_I4;
        value->lVal = format.Get(int(code - 18));
        return S_OK;
    }
    CharPropRef format;
    item->CopyOwnerFormat(format);
    VariantClear(value);
    if (code == kCharFontFamily || code == 100) {
        // String properties hold a raw handle of the string table.
        const int32_t raw = format.Get(code == 100 ? kCharHelpText : kCharFontFamily);
        STRHANDLE text;
        // An absent property or -1 names no string, so the handle is left as constructed instead
        // of being pointed at a bogus table entry.
        if (raw != kPropAbsent && raw != -1) text.FromIndex(HEAPHANDLE(raw));
        value->vt = VT_BSTR;
        value->bstrVal = text.ToBstr();
        return S_OK;
    }
    value->vt = VT_I4;
    value->lVal = format.Get(int(code));
    return S_OK;
}

// ----- _XMLVrnMode: the editing commands (core/automation/modecommands.h)

HRESULT _ModeI::Paste() {
    // The forwards from here on hold no logic: each calls the function of its own name in
    // modecommands with the document and window as they are at that moment. Doc may be null, so
    // the check belongs to the command.
    return modecommands::Paste(Doc(), LiveWindow());
}
HRESULT _ModeI::Cut() {
    return modecommands::Cut(Doc(), LiveWindow());
}
HRESULT _ModeI::Delete() {
    return modecommands::Delete(Doc(), LiveWindow());
}
HRESULT _ModeI::SetAttribute(BSTR name, VARIANT value) {
    // Name and value are passed on as they came; nothing is checked or copied here.
    return modecommands::SetAttribute(Doc(), LiveWindow(), name, value);
}
HRESULT _ModeI::StartCreateBarcode() {
    return modecommands::StartCreateBarcode(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertTable(LONG rows, LONG columns) {
    return modecommands::InsertTable(Doc(), LiveWindow(), rows, columns);
}
HRESULT _ModeI::FindText(BSTR text, LONG reserved, LONG flags) {
    return modecommands::FindText(Doc(), LiveWindow(), text, reserved, flags);
}
HRESULT _ModeI::CheckSpelling() {
    return modecommands::CheckSpelling(Doc(), LiveWindow());
}
HRESULT _ModeI::ShowFindDialog() {
    return modecommands::ShowFindDialog(Doc(), LiveWindow());
}
HRESULT _ModeI::ShowReplaceDialog() {
    return modecommands::ShowReplaceDialog(Doc(), LiveWindow());
}
HRESULT _ModeI::FindNext() {
    return modecommands::FindNext(Doc(), LiveWindow());
}
HRESULT _ModeI::get_HasSearchText(VARIANT_BOOL* has) {
    // The out pointer is not tested here, unlike in the capability queries above; the command
    // receives it as given.
    return modecommands::get_HasSearchText(Doc(), LiveWindow(), has);
}
HRESULT _ModeI::CloseFindDialog() {
    return modecommands::CloseFindDialog(Doc(), LiveWindow());
}
HRESULT _ModeI::ChooseLanguage() {
    return modecommands::ChooseLanguage(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertBulletedList() {
    return modecommands::InsertBulletedList(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertNumberedList() {
    return modecommands::InsertNumberedList(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertListItem() {
    return modecommands::InsertListItem(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertParagraph() {
    return modecommands::InsertParagraph(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertHeading() {
    return modecommands::InsertHeading(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertSection() {
    return modecommands::InsertSection(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertBold() {
    return modecommands::InsertBold(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertItalic() {
    return modecommands::InsertItalic(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertInternalLink(BSTR target, BSTR text) {
    return modecommands::InsertInternalLink(Doc(), LiveWindow(), target, text);
}
HRESULT _ModeI::InsertTitle() {
    return modecommands::InsertTitle(Doc(), LiveWindow());
}
HRESULT _ModeI::SetElementId(BSTR id) {
    return modecommands::SetElementId(Doc(), LiveWindow(), id);
}
HRESULT _ModeI::JumpToTarget(BSTR id) {
    return modecommands::JumpToTarget(Doc(), LiveWindow(), id);
}
HRESULT _ModeI::ClearElementId(BSTR id) {
    return modecommands::ClearElementId(Doc(), LiveWindow(), id);
}
HRESULT _ModeI::SetAsFormFieldEx(LONG kind, BSTR name, BSTR text, BSTR tooltip, BSTR type) {
    return modecommands::SetAsFormFieldEx(Doc(), LiveWindow(), kind, name, text, tooltip, type);
}
HRESULT _ModeI::SetBlockAttribute(LONG what, LONG placement, LONG value) {
    return modecommands::SetBlockAttribute(Doc(), LiveWindow(), what, placement, value);
}
HRESULT _ModeI::StartRulerMode() {
    return modecommands::StartRulerMode(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertCheckBox(BSTR name, BSTR on, BSTR off) {
    return modecommands::InsertCheckBox(Doc(), LiveWindow(), name, on, off);
}
HRESULT _ModeI::SetAsFormField(BSTR name) {
    return modecommands::SetAsFormField(Doc(), LiveWindow(), name);
}
HRESULT _ModeI::CloneSection() {
    return modecommands::CloneSection(Doc(), LiveWindow());
}
HRESULT _ModeI::DeleteSection() {
    return modecommands::DeleteSection(Doc(), LiveWindow());
}
HRESULT _ModeI::InsertDocument(VARIANT source) {
    return modecommands::InsertDocument(Doc(), LiveWindow(), source);
}
HRESULT _ModeI::InsertListField(BSTR name, VARIANT_BOOL indexed) {
    return modecommands::InsertListField(Doc(), LiveWindow(), name, indexed);
}
HRESULT _ModeI::InsertDateField(BSTR name) {
    return modecommands::InsertDateField(Doc(), LiveWindow(), name);
}
HRESULT _ModeI::SelectFormElement(XMLVrnFormElement* element) {
    // The face takes no reference on the element: it relies on the caller's for the duration of
    // the call.
    return modecommands::SelectFormElement(Doc(), LiveWindow(), element);
}
HRESULT _ModeI::InsertRadioButton(BSTR group, BSTR on) {
    return modecommands::InsertRadioButton(Doc(), LiveWindow(), group, on);
}
HRESULT _ModeI::InsertNumberField(BSTR name, BSTR format) {
    return modecommands::InsertNumberField(Doc(), LiveWindow(), name, format);
}
HRESULT _ModeI::InsertBarcode(BSTR text) {
    return modecommands::InsertBarcode(Doc(), LiveWindow(), text);
}
HRESULT _ModeI::EditBarcode() {
    return modecommands::EditBarcode(Doc(), LiveWindow());
}
HRESULT _ModeI::SetAsFormFieldNamed(BSTR name, BSTR minOccurs, BSTR maxOccurs) {
    return modecommands::SetAsFormFieldNamed(Doc(), LiveWindow(), name, minOccurs, maxOccurs);
}
HRESULT _ModeI::ReplaceAll(BSTR find, BSTR replace, LONG flags, LONG* count) {
    // The count is written by the command, if at all; this method neither sets it beforehand nor
    // looks at it.
    return modecommands::ReplaceAll(Doc(), LiveWindow(), find, replace, flags, count);
}
