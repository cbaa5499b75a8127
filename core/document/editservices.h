// What the editing commands need of the caret, the interaction modes, the form logic and
// the data model, which come with their own parts of the core. Each service has a plain
// behaviour here that works on the DOM and the selection ends' kept records alone, and
// can be replaced as a whole (by those parts, and by tests that script the calls).
#pragma once

#include "core/document/position.h"
#include "platform/msxml.h"

#include <string>
#include <vector>

class DOC;
class FORMELEMENT;
class SELOBJ;

struct EDITSERVICES {
    // ----- the caret
    // CharCursor::AcceptsText of an end: false inside an element where nothing can be
    // typed (core/view/typing.h: CursorAcceptsText).
    bool (*acceptsText)(DOC*, DocPosition&) = nullptr;
    // DocPosition::SameSpot. Plain: the same item and offset (ends without items: equal
    // kept records).
    bool (*sameSpot)(DOC*, DocPosition&, DocPosition&) = nullptr;
    // DocPosition::CheckEditable: the schema (or the element rules) let the element at
    // the place hold text (core/view/typing.h: PositionIsEditable).
    bool (*checkEditable)(DOC*, DocPosition&) = nullptr;
    // DOC::CanTypeAtCaret: the active end stands in text or next to it.
    bool (*canTypeAtCaret)(DOC*) = nullptr;
    // DOC::UpdatePositionView after an end moved. Plain: nothing.
    void (*updatePositionView)(DOC*, DocPosition&, bool repaint, bool caret) = nullptr;
    // PAGE::FindFrameAt: the record (kind 1, count 0) of the page's or frame's element
    // under a point of page twips, and that box's origin. Plain: the form's first
    // fo:flow (else the document element) at origin (0, 0).
    PositionRecord (*findFrameAt)(DOC*, POINT point, POINT* origin) = nullptr;
    // DocPosition::ToRecord with kind 1 (inside the element, from its start). Plain: that
    // record (an end without an item: its kept record).
    PositionRecord (*recordInside)(DOC*, DocPosition&) = nullptr;

    // ----- the interaction modes
    // DOC::SelectElements: the element selection of the nodes an XPath selects becomes
    // the current mode. Plain: nothing.
    void (*selectElements)(DOC*, const WCHAR* xpath) = nullptr;
    // DOC::ResetModeStack: the default mode becomes the only mode. Plain: that call.
    void (*resetModeStack)(DOC*) = nullptr;
    // SELFORMFILL::PasteIntoField: asks the host whether the text may be pasted into the
    // field being filled. Plain: yes.
    bool (*pasteIntoField)(DOC*, int code, const WCHAR* text) = nullptr;
    // ActivateDropWindow: the view's top-level window to the foreground. Plain: nothing.
    void (*activateDropWindow)(HWND view) = nullptr;
    // The current mode is the form-filling mode. Plain: the document is in form filling.
    bool (*isFormFillingMode)(DOC*) = nullptr;
    // SELOBJ::InsertRepeatedData: the data model's clearing of the mode's field. Plain:
    // that call.
    bool (*insertRepeatedData)(SELOBJ*) = nullptr;
    // SELOBJ::SelectionFormElement: the form control of the element the mode's selection
    // names, owned by the caller. Plain: the mode's own (SELOBJ::SelectionFormElement).
    FORMELEMENT* (*selectionFormElement)(SELOBJ*) = nullptr;

    // ----- the in-place field editor
    // CreateFieldEditor: opens the editor on a field (the field at the caret without a
    // node) and puts the caret into it. Plain: nothing.
    void (*createFieldEditor)(DOC*, IXMLDOMNode* field) = nullptr;
    // DOC::DestroyFieldEditor: deletes the open editor, if any. Plain: nothing.
    void (*destroyFieldEditor)(DOC*) = nullptr;
    // Whether the document holds an open field editor. Plain: no.
    bool (*hasFieldEditor)(DOC*) = nullptr;
    // The open editor's Commit (flag): its text into the field. Plain: nothing.
    void (*commitFieldEditor)(DOC*, int flag) = nullptr;
    // The open editor applies its control's value to the field. Plain: nothing.
    void (*applyFieldEditor)(DOC*, bool apply) = nullptr;
    // The open editor closes its pop-up window (list box, calendar). Plain: nothing.
    void (*closeFieldEditorPopup)(DOC*) = nullptr;
    // The open editor's field (not a new reference), null without one. Plain: null.
    IXMLDOMNode* (*fieldEditorNode)(DOC*) = nullptr;

    // ----- the data model and the form logic
    // ElementKindName: whether the element may hold typed text. Plain: what its schema
    // allows, else the rules for elements without one (core/data/schematree.h).
    bool (*elementKindName)(DOC*, const WCHAR* localName, const WCHAR* namespaceUri) = nullptr;
    // DOC::FillList: the field's list items. Plain: DOC::GetListItems (core/forms/lists.h).
    std::vector<IXMLDOMNodePtr> (*fillList)(DOC*, IXMLDOMNode* field) = nullptr;

    // ImageCache::AddBytes: keeps picture bytes in the image cache and answers their key
    // (the Base64 text of their SHA-1 digest). Plain: the process-wide image cache.
    std::u16string (*addPictureBytes)(const BYTE* bytes, size_t size) = nullptr;

    // ----- the selection fragment
    // SelectionToXml: the selected range as a fragment of the form's DOM. Plain: the
    // fragment made from the laid-out items (core/document/selectionxml.h).
    IXMLDOMDocumentFragmentPtr (*selectionToXml)(DOC*) = nullptr;
};

// Replaces the services that are set (null members keep the plain behaviour); answers
// the previous set.
EDITSERVICES SetEditServices(const EDITSERVICES& services);
// The services in force (every member set).
const EDITSERVICES& EditServices();

// The selection's fragment (the service in force); an empty fragment without a range.
IXMLDOMDocumentFragmentPtr SelectionFragment(DOC* doc);
