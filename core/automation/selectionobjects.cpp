// The selection faces of the mode object: _XMLVrnElementSelection over the element
// selection (and its frame, image and barcode kinds), XMLVrnFrameSelection over the frame
// selection and XMLVrnTableSelection over the table selection. An operation that finds the
// current mode of another kind does nothing and answers S_OK.
#include "core/automation/formobject.h"
#include "core/automation/mode.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/selections.h"
#include "core/interaction/elementselection.h"

namespace {

// The node as an IDispatch for the caller (null for none).
HRESULT AnswerNode(IXMLDOMNode* node, IDispatch** out) {
    *out = nullptr;
    if (node == nullptr) return S_OK;
    // QueryInterface adds the reference that the caller must release.
    return node->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

// The mode's change made while it is detached from its view, so that its marks follow.
template <class Change> void Detached(SELOBJ* mode, Change change) {
    ViewWindow* view = mode->View();
    // The view is read once, before detaching, and the same pointer is used to attach again. A
    // mode without a view simply runs the change. A return inside the change leaves only the
    // change itself, so the view is still attached afterwards.
    if (view != nullptr) mode->AttachView(view, false);
    change();
    if (view != nullptr) mode->AttachView(view, true);
}

} // namespace

// ----- _XMLVrnElementSelection

void _ElementSelectionI::ShowItem(LONG n) {
    DOC* doc = Doc();
    auto* mode = dynamic_cast<SELELEMENTS*>(Mode());
    // An index outside the list shows nothing: there is no item to read there.
    if (mode == nullptr || doc->IsFlag20Set() || n < 0 || n >= mode->Count()) return;
    mode->ShowElement(n);
}

HRESULT _ElementSelectionI::get_Active(LONG* active) {
    if (active == nullptr) return Error(E_POINTER);
    *active = dynamic_cast<SELELEMENTS*>(Mode()) != nullptr ? 1 : 0;
    return S_OK;
}

HRESULT _ElementSelectionI::Select(VARIANT) {
    DOC* doc = Doc();
    // An element selection that is already active is left as it is, so calling this twice does not
    // rebuild it from the cursor.
    if (doc == nullptr || doc->CurrentMode() == nullptr ||
        dynamic_cast<SELELEMENTS*>(doc->CurrentMode()) != nullptr)
        return S_OK;
    if (doc->ActivePos().cursor.Item() == nullptr) return S_OK;
    // The cursor position is turned into a record, whose path then serves as the expression for
    // the new element selection. Without a cursor item or with an empty record the mode stays
    // unchanged.
    const PositionRecord record = doc->ActivePos().ToRecord(PositionRecord::kInside);
    if (!record.IsEmpty()) SelectElements(doc, record.xpath.Text());
    return S_OK;
}

HRESULT _ElementSelectionI::get_XPath(BSTR* xpath) {
    if (xpath == nullptr) return Error(E_POINTER);
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode()))
        return AnswerText(mode->SelectionExpression(), xpath);
    return S_OK;
}

HRESULT _ElementSelectionI::SelectByXPath(BSTR xpath) {
    auto* mode = dynamic_cast<SELELEMENTS*>(Mode());
    if (mode == nullptr) return S_OK;
    const std::u16string path = TextOf(xpath);
    Detached(mode, [&] { mode->SelectByXPath(path.c_str()); });
    // The first item is shown only after Detached has attached the view again. If the expression
    // matched nothing, the count is 0 and ShowItem turns index 0 away.
    ShowItem(0);
    return S_OK;
}

HRESULT _ElementSelectionI::get_Count(LONG* count) {
    if (count == nullptr) return Error(E_POINTER);
    auto* mode = dynamic_cast<SELELEMENTS*>(Mode());
    *count = mode != nullptr ? mode->Count() : 0;
    return S_OK;
}

HRESULT _ElementSelectionI::get_SelectedNode(IDispatch** node) {
    if (node == nullptr) return Error(E_POINTER);
    auto* mode = dynamic_cast<SELELEMENTS*>(Mode());
    return AnswerNode(mode != nullptr ? ModeSelectionNode(mode, false) : nullptr, node);
}

HRESULT _ElementSelectionI::SelectFirst() {
    // SelectNext continues from index_, so it goes back to 0 here even when ShowItem finds nothing
    // to show.
    index_ = 0;
    ShowItem(0);
    return S_OK;
}

HRESULT _ElementSelectionI::SelectNext() {
    auto* mode = dynamic_cast<SELELEMENTS*>(Mode());
    // S_OK without a move means another mode is active, while S_FALSE below means the end of the
    // list. With three items, SelectFirst sets 0, two calls of SelectNext reach 2, and a third
    // answers S_FALSE and leaves the index at 2.
    if (mode == nullptr) return S_OK;
    // The index stops at the last item.
    if (index_ < 0 || index_ + 1 >= mode->Count()) return S_FALSE;
    ShowItem(++index_);
    return S_OK;
}

HRESULT _ElementSelectionI::Rename(BSTR name) {
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->Rename(TextOf(name).c_str());
    return S_OK;
}

HRESULT _ElementSelectionI::RemoveContainerTags() {
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->RemoveContainerTags();
    return S_OK;
}

HRESULT _ElementSelectionI::Collapse() {
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->Collapse();
    return S_OK;
}

HRESULT _ElementSelectionI::Expand() {
    // Shares the mode's Expand with ExpandToDepth, which passes the caller's depth where this
    // passes 0.
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->Expand(0);
    return S_OK;
}

HRESULT _ElementSelectionI::CollapseAll() {
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->CollapseAll();
    return S_OK;
}

HRESULT _ElementSelectionI::ExpandToDepth(LONG depth) {
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->Expand(int(depth));
    return S_OK;
}

HRESULT _ElementSelectionI::Enabled(VARIANT_BOOL* enabled) {
    // A null pointer is answered with DISP_E_BADVARTYPE here, not with the E_POINTER of the
    // property getters around it; the four properties below pass that answer on.
    if (enabled == nullptr) return Error(DISP_E_BADVARTYPE);
    *enabled = 1;
    return S_OK;
}

HRESULT _ElementSelectionI::get_Enabled21(VARIANT_BOOL* enabled) {
    return Enabled(enabled);
}
HRESULT _ElementSelectionI::get_Enabled22(VARIANT_BOOL* enabled) {
    return Enabled(enabled);
}
HRESULT _ElementSelectionI::get_Enabled23(VARIANT_BOOL* enabled) {
    return Enabled(enabled);
}
// The LONG argument is ignored, so the answer is the same for each value of it.
HRESULT _ElementSelectionI::get_Enabled24(LONG, VARIANT_BOOL* enabled) {
    return Enabled(enabled);
}

HRESULT _ElementSelectionI::ReplaceContent(BSTR xml) {
    if (auto* mode = dynamic_cast<SELELEMENTS*>(Mode())) mode->ReplaceContent(TextOf(xml).c_str());
    return S_OK;
}

HRESULT _ElementSelectionI::get_SelectedText(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    auto* mode = dynamic_cast<SELELEMENTS*>(Mode());
    if (mode == nullptr) return S_OK;
    IXMLDOMNodePtr node = ModeSelectionNode(mode, false);
    // An element selection without a selected node answers the empty text rather than an error.
    return AnswerText(node ? NodeText(node) : u"", text);
}

// ----- XMLVrnFrameSelection

HRESULT FrameSelectionI::get_Active(LONG* active) {
    if (active == nullptr) return Error(E_POINTER);
    *active = dynamic_cast<SELFRAME*>(Mode()) != nullptr ? 1 : 0;
    return S_OK;
}

HRESULT FrameSelectionI::Select(VARIANT) {
    DOC* doc = Doc();
    // Builds an element selection from the expression that SelectNodes stored last; the current
    // mode is not consulted and the VARIANT is ignored.
    if (doc != nullptr) SelectElements(doc, xpath_.c_str());
    return S_OK;
}

HRESULT FrameSelectionI::get_XPath(BSTR* xpath) {
    if (xpath == nullptr) return Error(E_POINTER);
    // Answers the stored expression whatever mode is active, unlike the element selection, which
    // asks its mode for the text.
    return AnswerText(xpath_, xpath);
}

HRESULT FrameSelectionI::SelectNodes(BSTR xpath) {
    // Stored before the mode is checked, so that Select and get_XPath can use the expression even
    // when no frame selection is active at the time of this call.
    xpath_ = TextOf(xpath);
    auto* mode = dynamic_cast<SELFRAME*>(Mode());
    DOC* doc = Doc();
    if (mode == nullptr || !doc->dom) return S_OK;
    Detached(mode, [&] {
        // When the mode's list is itself a DOM selection, giving it a new expression changes it in
        // place and the mode keeps the same list object. Otherwise the nodes are queried anew,
        // starting at the document element.
        IXMLDOMSelectionPtr list(mode->nodes);
        if (list) {
            list->put_expr(_bstr_t(xpath_.c_str()));
            return;
        }
        IXMLDOMElementPtr root = DocumentElement(doc->dom);
        IXMLDOMNodeListPtr nodes;
        // The list is replaced only after a successful query; without a root element, or with an
        // expression the parser refuses, the mode keeps its previous nodes.
        if (root && SUCCEEDED(root->selectNodes(_bstr_t(xpath_.c_str()), &nodes)))
            mode->nodes = nodes;
    });
    return S_OK;
}

HRESULT FrameSelectionI::get_Count(LONG* count) {
    if (count == nullptr) return Error(E_POINTER);
    if (auto* mode = dynamic_cast<SELFRAME*>(Mode())) *count = mode->Count();
    return S_OK;
}

// The three reserved methods answer S_OK without touching the document or the mode, so their
// result says nothing about any work done.
HRESULT FrameSelectionI::Reserved12(VARIANT) {
    return S_OK;
}
HRESULT FrameSelectionI::Reserved13() {
    return S_OK;
}
HRESULT FrameSelectionI::Reserved14() {
    return S_OK;
}

// ----- XMLVrnTableSelection

HRESULT TableModeI::get_Active(LONG* active) {
    // Besides the mode, this asks for a window: a table selection without one reads as inactive,
    // whereas the element and frame selections look at the mode alone.
    if (active == nullptr) return Error(E_POINTER);
    *active = WindowHandle() != nullptr && dynamic_cast<SELTABLE*>(Mode()) != nullptr ? 1 : 0;
    return S_OK;
}

HRESULT TableModeI::Activate(VARIANT) {
    if (DOC* doc = Doc()) doc->TableMode();
    return S_OK;
}

HRESULT TableModeI::get_CursorCell(IDispatch** cell) {
    if (cell == nullptr) return Error(E_POINTER);
    auto* mode = dynamic_cast<SELTABLE*>(Mode());
    if (mode == nullptr) return S_OK;
    // In a table selection without a cursor cell, AnswerNode sets the answer to null and returns
    // S_OK.
    return AnswerNode(mode->CursorCell(), cell);
}

HRESULT TableModeI::SelectSpan(LONG kind) {
    if (auto* mode = dynamic_cast<SELTABLE*>(Mode())) mode->SelectSpan(int(kind));
    return S_OK;
}
