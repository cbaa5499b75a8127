// OLE drag and drop of the modes' selections and the clipboard checks shared with paste.
#include "core/interaction/dragdrop.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/foundation/namespaces.h"
#include "core/interaction/datasource.h"
#include "core/interaction/dragsource.h"
#include "core/interaction/textmode.h"
#include "core/view/inputservices.h"

#include <memory>
#include <vector>

namespace {

constexpr const WCHAR* kTextSourcePath = u"//fm:ddsource";

// Takes the selection marks and the drag marks out of the DOM (they were set without undo
// records and are no part of the form).
void RemoveDragMarks(DOC* doc) {
    if (!doc->dom) return;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//*[@smaz]"))
        if (IXMLDOMElementPtr element = node) element->removeAttribute(_bstr_t(u"smaz"));
}

// The wrappers of dragged text lose their tags; their content stays where it is.
void UnwrapTextSources(DOC* doc) {
    // Each removal changes the tree, so the search starts anew every time. The loop ends when no
    // wrapper is left or one cannot be removed, and the bound stops it in any case.
    for (int guard = 0; guard < 1000; ++guard) {
        IXMLDOMNodePtr wrapper = SelectSingle(doc->dom, kTextSourcePath);
        if (!wrapper || !doc->RemoveContainerTag(wrapper)) return;
    }
}

} // namespace

void BeginDragSource(DOC* doc) {
    if (doc != nullptr) doc->SetStateFlags(kDocDragSource);
}

void EndDragSource(DOC* doc) {
    if (doc != nullptr) doc->ClearStateFlags(kDocDragSource);
}

bool IsDragSource(DOC* doc) {
    return InputServices().isDragSource(doc);
}

// Moving is the default. Holding Ctrl, or a source that does not permit a move, makes it a copy.
DWORD DropEffectFor(DWORD keyState, DWORD allowed) {
    return (keyState & MK_CONTROL) == 0 && (allowed & DROPEFFECT_MOVE) != 0 ? DROPEFFECT_MOVE
                                                                            : DROPEFFECT_COPY;
}

// The kind is a bit set: 1 for ANSI, 2 for Unicode, 3 for both. It is written even when nothing
// was found, while the format is then left as it was.
bool ClipboardHasData(IDataObject* data, int* kind, FORMATETC* format) {
    int found = 0;
    if (data != nullptr) {
        for (const auto& [clip, bit] :
             {std::pair{CLIPFORMAT(CF_TEXT), 1}, std::pair{CLIPFORMAT(CF_UNICODETEXT), 2}}) {
            FORMATETC wanted{clip, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            if (data->QueryGetData(&wanted) == S_OK) found |= bit;
        }
    }
    if (kind != nullptr) *kind = found;
    // Unicode wins when both are present, since ANSI text may have lost characters.
    if (format != nullptr && found != 0)
        *format = FORMATETC{CLIPFORMAT((found & 2) != 0 ? CF_UNICODETEXT : CF_TEXT), nullptr,
                            DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return found != 0;
}

bool CanPasteFromClipboard(DOC* doc, int acceptedKinds) {
    if (doc == nullptr || doc->IsStatusBit3or14()) return false;
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || data == nullptr) return false;
    int kind = 0;
    ClipboardHasData(data, &kind, nullptr);
    // OleGetClipboard handed over a reference, which has to be given back on this path.
    data->Release();
    // With an accepted mask of 2, a clipboard holding only ANSI text gives 1 & 2 = 0 and is
    // refused.
    return (kind & acceptedKinds) != 0;
}

bool PasteDataObject(IDataObject* data, DOC* doc, int kind, bool drop) {
    if (data == nullptr || doc == nullptr || (kind & 3) == 0) return false;
    HWND view = doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
    // Hiding the caret is counted by Windows, so the ShowCaret below must match it whether or not
    // the paste succeeded.
    if (view != nullptr) HideCaret(view);
    const bool pasted = doc->PasteXml(data, drop);
    if (pasted) doc->BumpChangeCount(true);
    if (view != nullptr) ShowCaret(view);
    return pasted;
}

void ActivateDropWindow(HWND view) {
    HWND top = view;
    // Climbs to the outermost window, because SetForegroundWindow works on top-level windows and
    // not on a child view.
    for (HWND parent = top != nullptr ? GetParent(top) : nullptr; parent != nullptr;
         parent = GetParent(parent))
        top = parent;
    if (top != nullptr) SetForegroundWindow(top);
}

void DeleteDragSource(const DRAGSOURCE& source, DOC* doc) {
    if (doc == nullptr || !doc->dom) return;
    // Dragged text sits in a wrapper element and goes together with it. Other kinds are found by
    // the path recorded when they were marked.
    if (source.kind == 0) {
        if (IXMLDOMNodePtr wrapper = SelectSingle(doc->dom, kTextSourcePath))
            doc->DeleteNode(wrapper);
        return;
    }
    doc->DeleteNodes(SelectAll(doc->dom, source.xpath.c_str()));
}

void RunSelectionDrag(SELOBJ* mode) {
    DOC* doc = mode != nullptr ? mode->Document() : nullptr;
    if (doc == nullptr || !doc->dom) return;
    // The prefix has to be bound before the queries for fm:ddsource, which cannot be evaluated
    // without it.
    if (doc->LookupPrefixUri(u"fm").length() == 0)
        doc->AddSelectionNamespace(u"fm", kFormNamespace);
    doc->ClearSelectionMarks();
    std::unique_ptr<CLIPPAYLOAD> payload(mode->SelectionPayload());
    if (payload == nullptr || payload->block == nullptr) return;
    // The block leaves the payload object here; the data object owns it from now on and frees it.
    auto* data = new CDataSource(payload->Take());
    // The data object counts from 0, so this makes the reference that is released after the drag.
    data->AddRef();
    auto* source = new CDropSource;
    // DoDragDrop runs its own message loop, in which the document may be closed. The handle lets
    // that be checked without touching the pointer.
    const LIVEHANDLE alive = doc->Handle();
    BeginDragSource(doc);
    HRESULT result = DRAGDROP_S_CANCEL;
    DWORD effect = DROPEFFECT_NONE;
    std::unique_ptr<DRAGSOURCE> mark;
    {
        // The marking, a drop into this document and the source's removal: one step.
        UndoGroupScope group(doc, "DragDropUs", true);
        mark.reset(mode->MarkDragSource()); // the mode may not outlive the drop
        result = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        if (DOC::IsAlive(alive) && mark != nullptr && result == DRAGDROP_S_DROP) {
            // A move deletes the source. After a copy only text needs work, as its wrapper must go
            // while its content stays; the other kinds were not wrapped.
            if ((effect & DROPEFFECT_MOVE) != 0)
                DeleteDragSource(*mark, doc);
            else if (mark->kind == 0)
                UnwrapTextSources(doc);
        }
    }
    // Both objects are released before the check that can return early, so they are not leaked
    // when the document is gone.
    source->Release();
    data->Release();
    if (!DOC::IsAlive(alive)) return;
    EndDragSource(doc);
    // A drag that ended without a drop takes the wrapping back.
    if (result != DRAGDROP_S_DROP && mark != nullptr && mark->kind == 0) doc->Undo();
    // Catches wrappers that are still in the tree after the steps above and removes them as an
    // undo step of its own.
    if (SelectSingle(doc->dom, kTextSourcePath)) {
        UndoGroupScope group(doc, "DragDropUs", true);
        UnwrapTextSources(doc);
    }
    RemoveDragMarks(doc);
}

// ----- the drop source

HRESULT CDropSource::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IUnknown::iid || riid == IDropSource::iid) {
        *object = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropSource::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT CDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    // Escape is tested first, so it cancels even if the button is released at the same moment.
    if (escapePressed) return DRAGDROP_S_CANCEL;
    // The drag lives as long as the left button is held; letting it go is the drop.
    if ((keyState & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT CDropSource::GiveFeedback(DWORD) {
    // Lets OLE show its standard cursors for the current effect.
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

namespace {

// The constant exists for its initializer, which installs the hooks during static initialization.
// Each table is read, changed in one entry and stored again, so entries set by others are kept.
const bool kDragDropInstalled = [] {
    TEXTMODEHOOKS hooks = TextModeHooks();
    hooks.startTextDrag = RunSelectionDrag;
    SetTextModeHooks(hooks);
    EDITSERVICES services = EditServices();
    services.activateDropWindow = ActivateDropWindow;
    SetEditServices(services);
    return true;
}();

} // namespace
