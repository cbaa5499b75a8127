/*
 * Keeps one process-wide table of function pointers through which editing code reaches the caret,
 * the modes, the field editor and the data model. The table starts as a copy of a constant plain
 * set, whose functions either forward to other code or do nothing and give a fixed answer.
 * SetEditServices rebuilds it member by member, putting the plain function wherever the caller
 * gives null, so a member can be called without a null check. SelectionFragment looks the table up
 * on each call, so a replacement takes effect at once.
 */
#include "core/document/editservices.h"

#include "core/data/schematree.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selectionxml.h"
#include "core/document/selobj.h"
#include "core/document/undolayout.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/imagecache.h"
#include "core/layout/llitem.h"
#include "core/view/typing.h"

namespace {

bool PlainAcceptsText(DOC* doc, DocPosition& end) {
    return CursorAcceptsText(doc, end);
}

// Turns a null text into an empty string, so a record without a path compares equal to one whose
// path is empty, and no string is built from a null pointer.
std::u16string HandleText(const STRHANDLE& handle) {
    const WCHAR* text = handle.Text();
    return text != nullptr ? text : u"";
}

bool SameRecord(const PositionRecord& a, const PositionRecord& b) {
    return a.kind == b.kind && a.count == b.count && HandleText(a.xpath) == HandleText(b.xpath);
}

// An item on either end is enough to leave the answer to Equals; kept records count only when both
// ends lack an item. Two ends with neither item nor record are the same spot, while a record on
// one end alone makes them differ.
bool PlainSameSpot(DOC*, DocPosition& a, DocPosition& b) {
    if (a.cursor.Item() != nullptr || b.cursor.Item() != nullptr) return a.Equals(b);
    if (!a.hasRecord || !b.hasRecord) return a.hasRecord == b.hasRecord;
    return SameRecord(a.record, b.record);
}

bool PlainCheckEditable(DOC* doc, DocPosition& end) {
    return PositionIsEditable(doc, end);
}

bool PlainCanTypeAtCaret(DOC* doc) {
    return doc->CanTypeAtCaret();
}

void PlainUpdatePositionView(DOC*, DocPosition&, bool, bool) {}

// The point is ignored, so the whole form counts as one frame. The origin is optional and is
// zeroed before the lookup, so it is set even when no element is found.
PositionRecord PlainFindFrameAt(DOC* doc, POINT, POINT* origin) {
    if (origin != nullptr) *origin = POINT{0, 0};
    IXMLDOMNodePtr frame = doc->dom ? SelectSingle(doc->dom, u"//fo:flow") : nullptr;
    if (!frame && doc->dom) frame = DocumentElement(doc->dom);
    STRHANDLE xpath = GetNodeXPath(frame);
    return MakePosition(xpath.Text(), 0, 1);
}

// Changes the end it is given: when there is an item, the kept record is marked absent before a
// new one is made, and the new one is not stored back. With neither item nor record, a default
// PositionRecord comes back.
PositionRecord PlainRecordInside(DOC*, DocPosition& end) {
    if (end.cursor.Item() != nullptr) {
        end.hasRecord = 0;
        return end.ToRecord(PositionRecord::kInside);
    }
    return end.hasRecord ? end.record : PositionRecord{};
}

void PlainSelectElements(DOC*, const WCHAR*) {}

void PlainResetModeStack(DOC* doc) {
    doc->ResetModeStack();
}

bool PlainPasteIntoField(DOC*, int, const WCHAR*) {
    return true;
}

void PlainActivateDropWindow(HWND) {}

bool PlainIsFormFillingMode(DOC* doc) {
    return doc->IsFlag20Set();
}

bool PlainInsertRepeatedData(SELOBJ* mode) {
    return mode != nullptr && mode->InsertRepeatedData();
}

FORMELEMENT* PlainSelectionFormElement(SELOBJ* mode) {
    return mode != nullptr ? mode->SelectionFormElement() : nullptr;
}

// The plain editor functions agree with one another: creating opens nothing, so hasFieldEditor
// answers false and fieldEditorNode null. Replace them together, or an editor that was really
// opened would be denied by these two.
void PlainCreateFieldEditor(DOC*, IXMLDOMNode*) {}
void PlainDestroyFieldEditor(DOC*) {}
bool PlainHasFieldEditor(DOC*) {
    return false;
}
void PlainCommitFieldEditor(DOC*, int) {}
void PlainApplyFieldEditor(DOC*, bool) {}
void PlainCloseFieldEditorPopup(DOC*) {}
IXMLDOMNode* PlainFieldEditorNode(DOC*) {
    return nullptr;
}

bool PlainElementKindName(DOC* doc, const WCHAR* localName, const WCHAR* namespaceUri) {
    return ElementAcceptsText(doc, localName, namespaceUri);
}

std::vector<IXMLDOMNodePtr> PlainFillList(DOC* doc, IXMLDOMNode* field) {
    return doc->GetListItems(field);
}

std::u16string PlainAddPictureBytes(const BYTE* bytes, size_t size) {
    return ImageCache::AddBytes(bytes, size);
}

IXMLDOMDocumentFragmentPtr PlainSelectionToXml(DOC* doc) {
    return SelectionToXml(doc);
}

// Filled by position, so the order must match the declaration order in EDITSERVICES. Several
// members share a signature, such as canTypeAtCaret and isFormFillingMode, and swapping those
// would still compile.
const EDITSERVICES kPlain{PlainAcceptsText,        PlainSameSpot,
                          PlainCheckEditable,      PlainCanTypeAtCaret,
                          PlainUpdatePositionView, PlainFindFrameAt,
                          PlainRecordInside,       PlainSelectElements,
                          PlainResetModeStack,     PlainPasteIntoField,
                          PlainActivateDropWindow, PlainIsFormFillingMode,
                          PlainInsertRepeatedData, PlainSelectionFormElement,
                          PlainCreateFieldEditor,  PlainDestroyFieldEditor,
                          PlainHasFieldEditor,     PlainCommitFieldEditor,
                          PlainApplyFieldEditor,   PlainCloseFieldEditorPopup,
                          PlainFieldEditorNode,    PlainElementKindName,
                          PlainFillList,           PlainAddPictureBytes,
                          PlainSelectionToXml};

// The copy is made on first use. kPlain itself stays unchanged, because it remains the fallback
// for later replacements.
EDITSERVICES& Services() {
    static EDITSERVICES services = kPlain;
    return services;
}

template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

// Null means plain, not "leave as it is": setting only sameSpot and then, in a second call, only
// fillList puts sameSpot back to plain. The old table is copied before the first write, so passing
// the result back in restores it fully. A new member needs a line here as well as an entry in
// kPlain.
EDITSERVICES SetEditServices(const EDITSERVICES& given) {
    EDITSERVICES previous = Services();
    EDITSERVICES& s = Services();
    Take(s.acceptsText, given.acceptsText, kPlain.acceptsText);
    Take(s.sameSpot, given.sameSpot, kPlain.sameSpot);
    Take(s.checkEditable, given.checkEditable, kPlain.checkEditable);
    Take(s.canTypeAtCaret, given.canTypeAtCaret, kPlain.canTypeAtCaret);
    Take(s.updatePositionView, given.updatePositionView, kPlain.updatePositionView);
    Take(s.findFrameAt, given.findFrameAt, kPlain.findFrameAt);
    Take(s.recordInside, given.recordInside, kPlain.recordInside);
    Take(s.selectElements, given.selectElements, kPlain.selectElements);
    Take(s.resetModeStack, given.resetModeStack, kPlain.resetModeStack);
    Take(s.pasteIntoField, given.pasteIntoField, kPlain.pasteIntoField);
    Take(s.activateDropWindow, given.activateDropWindow, kPlain.activateDropWindow);
    Take(s.isFormFillingMode, given.isFormFillingMode, kPlain.isFormFillingMode);
    Take(s.insertRepeatedData, given.insertRepeatedData, kPlain.insertRepeatedData);
    Take(s.selectionFormElement, given.selectionFormElement, kPlain.selectionFormElement);
    Take(s.createFieldEditor, given.createFieldEditor, kPlain.createFieldEditor);
    Take(s.destroyFieldEditor, given.destroyFieldEditor, kPlain.destroyFieldEditor);
    Take(s.hasFieldEditor, given.hasFieldEditor, kPlain.hasFieldEditor);
    Take(s.commitFieldEditor, given.commitFieldEditor, kPlain.commitFieldEditor);
    Take(s.applyFieldEditor, given.applyFieldEditor, kPlain.applyFieldEditor);
    Take(s.closeFieldEditorPopup, given.closeFieldEditorPopup, kPlain.closeFieldEditorPopup);
    Take(s.fieldEditorNode, given.fieldEditorNode, kPlain.fieldEditorNode);
    Take(s.elementKindName, given.elementKindName, kPlain.elementKindName);
    Take(s.fillList, given.fillList, kPlain.fillList);
    Take(s.addPictureBytes, given.addPictureBytes, kPlain.addPictureBytes);
    Take(s.selectionToXml, given.selectionToXml, kPlain.selectionToXml);
    return previous;
}

// Refers to the live table, so a reference held across SetEditServices sees the new functions;
// copy the struct to keep a set.
const EDITSERVICES& EditServices() {
    return Services();
}

IXMLDOMDocumentFragmentPtr SelectionFragment(DOC* doc) {
    return Services().selectionToXml(doc);
}
